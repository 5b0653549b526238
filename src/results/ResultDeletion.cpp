/*
 * Removes the processed results of the chosen tests: first their score rows in the main database,
 * then, test by test, their reading rows in separate value database files. The typed candidate
 * text is parsed once, and that one restriction filters the score rows and the reading rows alike.
 * Each value file is opened, changed in one transaction and closed again before anything is done
 * to the file itself. A failed statement on the score rows ends the run with an error, whereas a
 * value file that fails is noted in the outcome and the run goes on.
 */
#include "results/ResultDeletion.h"

#include "core/Database.h"
#include "core/ErrorLog.h"
#include "core/TestSheet.h"
#include "core/ValueDatabaseFiles.h"
#include "platform/db/BoundLists.h"
#include "platform/db/FileUseLock.h"
#include "platform/db/TransactionGuard.h"

#include <QFile>
#include <QFileInfo>

namespace vendrel::results {

namespace {

// The statements of one value database: the test's reading rows, of the
// listed candidates only when restricted, and the named repeated sheets.
Status deleteReadingRows(const Connection& valueDb, qint64 testId, const CandidateRestriction& r)
{
    // Both tables are changed under one transaction. The commit at the end is reached only when
    // every delete before it succeeded.
    TransactionGuard guard(valueDb);
    if (!guard.active()) return guard.error();
    const QString testText = QString::number(testId);
    QString candidateClause;
    QVariantList candidateParams;
    if (r.restricted) {
        if (r.candidateIds.isEmpty()) {
            // Typed text such as "," restricts the deletion but names nobody. Leaving the clause
            // out would delete the whole test, so a condition that matches no row stands in.
            candidateClause = QStringLiteral(" AND 1=0");
        } else {
            candidateClause = QStringLiteral(" AND FRMID IN (%1)").arg(placeholders(r.candidateIds.size()));
            for (const QString& id : r.candidateIds)
                candidateParams << id;
        }
    }
    Database& data = database();
    // The test ID comes first in the parameters because its placeholder precedes those of the
    // candidate clause. TBLDATA takes the ID as a number, TBLPHOTO below takes it as text.
    if (Status s = data.execute(QStringLiteral("DELETE FROM TBLDATA WHERE C1N=?") + candidateClause, valueDb,
                                QVariantList{testId} + candidateParams);
        !s)
        return s;
    if (Status s = data.execute(QStringLiteral("DELETE FROM TBLPHOTO WHERE STS=?") + candidateClause, valueDb,
                                QVariantList{testText} + candidateParams);
        !s)
        return s;
    // A repeated sheet is the candidate's ID exactly and its duplicate
    // index: "12_3" leaves the sheets of candidates "012" and "12A".
    for (const auto& sheet : r.repeatedSheets) {
        // The clause above compared "12_3" with FRMID as a whole. Here the same entry is taken
        // apart, so candidate "12" loses only the rows whose STN is 3. Without a restriction the
        // list is empty and the loop does nothing.
        if (Status s = data.execute(QStringLiteral("DELETE FROM TBLDATA WHERE C1N=? AND FRMID=? AND STN=?"),
                                    valueDb, {testId, sheet.candidateId, sheet.duplicateIndex});
            !s)
            return s;
        if (Status s = data.execute(QStringLiteral("DELETE FROM TBLPHOTO WHERE STS=? AND FRMID=? AND STN=?"),
                                    valueDb, {testText, sheet.candidateId, sheet.duplicateIndex});
            !s)
            return s;
    }
    if (!guard.commit()) return guard.error();
    return {};
}

// Opens a value database and deletes the test's rows from it. False when
// it did not open or the deletion failed (why in *why).
bool cleanValueDatabase(const QString& file, qint64 testId, const CandidateRestriction& r, QString* why)
{
    QString openError;
    Connection valueDb = Connection::openSqlite(file, &openError);
    if (!valueDb.isOpen()) {
        *why = openError.isEmpty() ? QStringLiteral("did not open") : openError;
        return false;
    }
    const Status s = deleteReadingRows(valueDb, testId, r);
    // Closed on success and failure alike, since the caller may go on to delete this file and must
    // not be holding it open itself.
    valueDb.close();
    if (!s) {
        *why = s.error().description;
        return false;
    }
    return true;
}

} // namespace

CandidateRestriction candidateRestriction(const QString& typed)
{
    CandidateRestriction r;
    // The test is on the raw text, before blanks are removed. A box holding only a blank therefore
    // counts as restricted with no candidates and deletes nothing, instead of counting as "all
    // candidates".
    if (typed.isEmpty()) return r;
    r.restricted = true;
    QString text = typed;
    text.remove(QLatin1Char(' '));
    text.remove(QLatin1Char('\''));
    for (const QString& entry : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        // The whole entry is kept even when it has an underscore, because a candidate ID may
        // itself be "12_3". Blanks inside an entry are gone by now, so "12 3" arrives as "123".
        r.candidateIds << entry;
        const qsizetype underscore = entry.indexOf(QLatin1Char('_'));
        if (underscore < 0) continue;
        const QString candidate = entry.left(underscore);
        // Only the part up to the next underscore counts: "12_3_9" gives candidate "12" and index
        // 3. "12_x" and "_3" add no repeated sheet and remain plain candidate IDs.
        const QString index = entry.mid(underscore + 1).section(QLatin1Char('_'), 0, 0);
        bool ok = false;
        const int duplicate = index.toInt(&ok);
        if (ok && !candidate.isEmpty()) r.repeatedSheets.append({candidate, duplicate});
    }
    return r;
}

ValueDatabaseFiles valueDatabaseFiles(const QString& dataFolder, qint64 sheetId, qint64 testId,
                                      int seriesDigits)
{
    const QString test = QString::number(testId);
    // With two series digits, test 12345 belongs to series "123", while test 12 is too short and
    // falls to "0". A negative digit count also gives "0"; zero digits keep the whole ID.
    const QString series = seriesDigits >= 0 && test.size() > seriesDigits
                               ? test.left(test.size() - seriesDigits)
                               : QStringLiteral("0");
    // The order must match the fields of ValueDatabaseFiles, which are filled by position.
    return {valueDatabaseFile(dataFolder, testValueDatabaseName(sheetId, testId)),
            valueDatabaseFile(dataFolder, sheetValueDatabaseName(sheetId)),
            valueDatabaseFile(dataFolder, seriesValueDatabaseName(sheetId, series))};
}

Result<DeletionOutcome> deleteResults(const Connection& db, const DeletionRequest& request,
                                      DeletionQuestions& questions)
{
    DeletionOutcome outcome;
    if (request.testIds.isEmpty()) {
        questions.tellNoTestSelected();
        outcome.ending = DeletionOutcome::Ending::NoTestSelected;
        return outcome;
    }
    if (!questions.confirmDeletion()) {
        outcome.ending = DeletionOutcome::Ending::Declined;
        return outcome;
    }
    const CandidateRestriction restriction = candidateRestriction(request.typedCandidates);
    Database& data = database();

    // The score rows of every ticked test at once.
    QVariantList params;
    for (qint64 id : request.testIds)
        params << id;
    // The placeholder count is taken while params holds the test IDs alone. Candidates are
    // appended afterwards, in the order of their own placeholders.
    QString sql = QStringLiteral("DELETE FROM T601DATA WHERE EXID IN (%1)").arg(placeholders(params.size()));
    if (restriction.restricted) {
        if (restriction.candidateIds.isEmpty()) {
            sql += QStringLiteral(" AND 1=0");
        } else {
            sql += QStringLiteral(" AND STID IN (%1)").arg(placeholders(restriction.candidateIds.size()));
            for (const QString& id : restriction.candidateIds)
                params << id;
        }
    }
    // The number reported is the difference between two counts of the whole table. If either count
    // fails it stays 0, and the deletion still stands.
    auto before = data.query(QStringLiteral("SELECT COUNT(*) AS N FROM T601DATA"), db);
    if (Status s = data.execute(sql, db, params); !s) return s.error();
    auto after = data.query(QStringLiteral("SELECT COUNT(*) AS N FROM T601DATA"), db);
    if (before && after)
        outcome.scoreRowsDeleted =
            before->value(QStringLiteral("N")).toInt() - after->value(QStringLiteral("N")).toInt();
    if (request.readDataOnServer) return outcome;

    // Then the reading data, test by test, each after its own question.
    for (qint64 testId : request.testIds) {
        // A failed lookup ends the run with an error. A test without a sheet is merely passed
        // over, as the file names below are built from the sheet ID.
        const auto sheet = sheetOfTest(db, testId);
        if (!sheet) return sheet.error();
        if (!sheet->has_value()) continue;
        const qint64 sheetId = **sheet;
        const ValueDatabaseFiles files =
            valueDatabaseFiles(request.dataFolder, sheetId, testId, request.seriesDigits);
        // The test's own file is preferred to the sheet's. Which one was taken is remembered,
        // because the sheet's file can hold rows of other tests and must not be removed below.
        const bool ownFile = QFileInfo::exists(files.testFile);
        const QString file = ownFile ? files.testFile : files.sheetFile;
        if (!QFileInfo::exists(file)) continue;
        // Declining affects this test's reading data only: its score rows are already deleted, and
        // the loop goes on to the next test.
        if (!questions.confirmReadingData(testId)) continue;

        QString why;
        if (cleanValueDatabase(file, testId, restriction, &why)) {
            outcome.valueDatabasesChanged << QFileInfo(file).fileName();
            // The rows went first, so a file that cannot be removed is at least left without this
            // test's rows. It then appears among both the changed and the skipped files.
            if (!restriction.restricted && ownFile) {
                if (removeDatabaseFileNotInUse(file))
                    outcome.filesDeleted << QFileInfo(file).fileName();
                else
                    outcome.skipped << QFileInfo(file).fileName() +
                                           QStringLiteral(": not deleted: it is open at another station, or "
                                                          "the folder does not allow it");
            }
        } else {
            outcome.skipped << QFileInfo(file).fileName() + QStringLiteral(": ") + why;
        }
        // The series file is cleaned whether or not the first file could be, but it is never
        // removed, since tests of the same series share it.
        if (QFileInfo::exists(files.seriesFile)) {
            if (cleanValueDatabase(files.seriesFile, testId, restriction, &why))
                outcome.valueDatabasesChanged << QFileInfo(files.seriesFile).fileName();
            else
                outcome.skipped << QFileInfo(files.seriesFile).fileName() + QStringLiteral(": ") + why;
        }
    }
    return outcome;
}

} // namespace vendrel::results
