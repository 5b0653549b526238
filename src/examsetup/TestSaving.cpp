/*
 * Checks the test held in the window and stores it, deletes or detaches stored tests, and hands
 * out identifiers for new ones. A save runs in a fixed order: entry checks, change detection and
 * the operator's consent, then one transaction for the test row, its subjects, the removal of
 * dependent rows and the new skeleton, and last the value database files. Deleting and detaching
 * also remove rows before files. New identifiers depend on the stored tests and on a mark in
 * T000MASTER, which has to be raised while the tests to be retired still have their rows.
 */
#include "examsetup/TestSaving.h"

#include "core/Database.h"
#include "examsetup/TestCatalog.h"
#include "examsetup/TestDataRemoval.h"
#include "examsetup/TestSeries.h"
#include "platform/db/TransactionGuard.h"

#include <cmath>
#include <limits>

namespace vendrel {

namespace {

// A question count: a whole number above 0 (blanks around it ignored).
std::optional<qint64> parseCount(const QString& text)
{
    const QString t = text.trimmed();
    // Nine digits at most keep the conversion and the sum over five subjects far from overflow.
    // The limit is on length, so "0000000010" is refused although its value is 10.
    if (t.isEmpty() || t.size() > 9) return std::nullopt;
    // isDigit also accepts digits of other scripts; the second test keeps to ASCII.
    for (const QChar c : t)
        if (!c.isDigit() || c.unicode() > 127) return std::nullopt;
    const qint64 n = t.toLongLong();
    if (n < 1) return std::nullopt;
    return n;
}

// A mark: a finite decimal number; an empty text counts as 0.
std::optional<double> parseMark(const QString& text)
{
    const QString t = text.trimmed();
    if (t.isEmpty()) return 0.0;
    bool ok = false;
    const double v = t.toDouble(&ok);
    if (!ok || !std::isfinite(v) || std::abs(v) > 1e9) return std::nullopt;
    return v;
}

SaveOutcome refused(int number, const char* english, EntryField focus, int row = -1)
{
    SaveOutcome o;
    o.kind = SaveOutcome::Kind::Refused;
    o.messageNumber = number;
    o.english = QString::fromUtf8(english);
    o.focus = focus;
    o.focusRow = row;
    return o;
}

SaveOutcome failed(const Error& e)
{
    SaveOutcome o;
    o.kind = SaveOutcome::Kind::Failed;
    o.error = e;
    return o;
}

// Tells whether the statement finds at least one row; it must take the test identifier as its
// single parameter.
Result<bool> hasRows(const Connection& db, const QString& sql, qint64 testId)
{
    auto rs = database().query(sql, db, {testId});
    if (!rs.ok()) return rs.error();
    return !rs->eof();
}

Status writeTestRow(const Connection& db, qint64 testId, bool exists, const QString& series,
                    const TestEntry& e)
{
    // An invalid date becomes a typed null, so the column is stored empty; a valid one is stored
    // as the start of that day.
    const QVariant date =
        e.date.isValid() ? QVariant(e.date.startOfDay()) : QVariant(QMetaType(QMetaType::QDateTime));
    if (exists)
        return database().execute(
            QStringLiteral("UPDATE T605TEST SET EXTYPE=?, EXDT=?, EXNAME=? WHERE EXID=?"), db,
            {series, date, e.title, testId});
    return database().execute(
        QStringLiteral("INSERT INTO T605TEST (EXID, EXTYPE, EXDT, EXNAME) VALUES (?,?,?,?)"), db,
        {testId, series, date, e.title});
}

// Replaces the whole mapping instead of updating it row by row. It needs the caller's transaction,
// or a failed insert would leave the test with part of its subjects.
Status writeSubjectRows(const Connection& db, qint64 testId, const TestEntry& e)
{
    Status st = database().execute(QStringLiteral("DELETE FROM T606SUBJECT WHERE EXID=?"), db, {testId});
    if (!st.ok()) return st;
    // STARTQ is the number of a subject's first question: counts of 30, 20 and 25 give starts of
    // 1, 31 and 51.
    qint64 start = 1;
    for (const SubjectEntry& s : e.subjects) {
        if (!s.subjectId) break;
        const qint64 count = parseCount(s.questionCount).value_or(0);
        const QVariant note = s.note.isEmpty() ? QVariant(QMetaType(QMetaType::QString)) : QVariant(s.note);
        // saveTest has already refused a count or cut-off that does not parse, so those fallbacks
        // do not come into play. The maximum marks are not checked there and become 0 when
        // unreadable.
        st = database().execute(
            QStringLiteral("INSERT INTO T606SUBJECT (EXID, SUBID, QCOUNT, STARTQ, MAXMK, MINMK, "
                           "NOTE) VALUES (?,?,?,?,?,?,?)"),
            db,
            {testId, *s.subjectId, count, start, parseMark(s.maxMarks).value_or(0.0),
             parseMark(s.cutOff).value_or(0.0), note});
        if (!st.ok()) return st;
        start += count;
    }
    return {};
}

} // namespace

Result<qint64> retiredTestIdMark(const Connection& db)
{
    // MAX returns a row even when no mark is stored; its null value then reads as 0. CRIT1 is
    // written and read as a double, which holds every 32-bit identifier exactly.
    auto rs = database().query(QStringLiteral("SELECT MAX(CRIT1) FROM T000MASTER WHERE MSTID=? AND ID=0"), db,
                               {kRetiredTestIdGroup});
    if (!rs.ok()) return rs.error();
    return rs->eof() ? 0 : qint64(rs->value(0).toDouble());
}

Status retireCurrentTestIds(const Connection& db)
{
    // Answers and scores are searched as well as tests, so an identifier that survives only in
    // those tables is retired too. With all three empty the result is null and counts as 0.
    auto rs = database().query(
        QStringLiteral(
            "SELECT MAX(M) FROM (SELECT MAX(EXID) AS M FROM T605TEST UNION ALL SELECT MAX(EXID) FROM "
            "T603ANSWER UNION ALL SELECT MAX(EXID) FROM T601DATA) X"),
        db);
    if (!rs.ok()) return rs.error();
    const qint64 highest = rs->eof() ? 0 : rs->value(0).toLongLong();
    const auto mark = retiredTestIdMark(db);
    if (!mark.ok()) return mark.error();
    // The mark only ever rises: with a mark of 57 and a highest identifier of 40 nothing is
    // written.
    if (highest <= *mark) return {};
    TransactionGuard tx(db);
    if (!tx.active()) return tx.error();
    // Deleting and inserting works whether or not a mark exists. The transaction keeps the old
    // mark from being lost if the insert fails.
    Status st = database().execute(QStringLiteral("DELETE FROM T000MASTER WHERE MSTID=? AND ID=0"), db,
                                   {kRetiredTestIdGroup});
    if (st.ok())
        st = database().execute(
            QStringLiteral("INSERT INTO T000MASTER (ID, NAME, MSTID, CRIT1) VALUES (0, ?, ?, ?)"), db,
            {QStringLiteral("RETIRED TEST IDS"), kRetiredTestIdGroup, double(highest)});
    if (!st.ok()) return st;
    if (!tx.commit()) return tx.error();
    return {};
}

Result<qint64> nextTestId(const Connection& db)
{
    const auto next = database().nextId(QStringLiteral("T605TEST"), QStringLiteral("EXID"), db);
    if (!next.ok()) return next.error();
    const auto mark = retiredTestIdMark(db);
    if (!mark.ok()) return mark.error();
    // The larger one wins: if nextId gives 41 and the mark is 57, the new test gets 58.
    return std::max(qint64(*next), *mark + 1);
}

Result<bool> mappingChanged(const Connection& db, qint64 testId, const TestEntry& e)
{
    auto stored = TestCatalog(db).loadTest(testId);
    if (!stored.ok()) return stored.error();
    // Both layouts come from the window: the one chosen now and the one the test was loaded with.
    if (e.layoutId != e.savedLayoutId) return true;
    if (!stored->has_value()) return false;
    const QList<StoredSubject>& rows = (*stored)->subjects;
    const int n = int(rows.size());
    // A row counts as filled only when it has a subject and its list is open. The bound on i comes
    // first because n, a stored count, may lie past the five window rows.
    auto has = [&](int i) {
        return i < 5 && e.subjects[i].subjectId.has_value() && e.subjects[i].choiceEnabled;
    };
    // Looking at the last stored place and the one after it is enough here, since the loop
    // compares the rest. With 3 stored subjects, an empty third row means a removal and a filled
    // fourth an addition.
    if (n > 0 && n <= 5 && !has(n - 1)) return true; // a subject was removed
    if (n >= 1 && n <= 4 && has(n)) return true;     // a subject was added
    // Each stored row against the window row at the same place.
    for (int k = 0; k < n && k < 5; ++k) {
        const SubjectEntry& s = e.subjects[k];
        // Place matters: two subjects that swap rows count as a change, because their question
        // ranges move.
        if (!s.subjectId || *s.subjectId != rows[k].subjectId) return true;
        // As texts: "010" for a stored 10 counts as a change.
        if (s.questionCount != rows[k].questionCount.toString()) return true;
    }
    // Marks, cut-off and note are not compared, so editing them alone does not cost the test its
    // keys and scores.
    return false;
}

SaveOutcome saveTest(const Connection& db, const TestEntry& e, const SaveContext& context)
{
    // Entries.
    if (e.title.isEmpty()) return refused(322, "Test Title cannot be empty!", EntryField::Title);
    if (e.title.size() > 255) return refused(387, "INVALID VALUE!", EntryField::Title);
    // After these checks typedId is empty only for a new test with a blank box. The edit branch
    // below can therefore read *typedId without testing it.
    std::optional<qint64> typedId;
    if (!e.testIdText.trimmed().isEmpty()) {
        typedId = parseTestId(e.testIdText);
        if (!typedId) return refused(330, "Test No cannot be empty!", EntryField::TestId);
    } else if (!e.newTest) {
        return refused(343, "Select Test First!", EntryField::None);
    }
    if (e.seriesText.size() > 50) return refused(387, "INVALID VALUE!", EntryField::None);

    qint64 total = 0;
    for (int i = 0; i < 5; ++i) {
        const SubjectEntry& s = e.subjects[i];
        if (!s.subjectId) continue;
        // Together with the first-subject check below, this lets a test have both a layout and
        // subjects or neither; a test with neither can be saved.
        if (!e.layoutId) return refused(374, "Select Sheet Layout!", EntryField::Layout);
        const auto count = parseCount(s.questionCount);
        if (!count) return refused(802, "Invalid Value of Questions!", EntryField::QuestionCount, i);
        if (!parseMark(s.cutOff)) return refused(387, "INVALID VALUE!", EntryField::CutOff, i);
        if (s.note.size() > 100) return refused(387, "INVALID VALUE!", EntryField::Note, i);
        total += *count;
    }
    if (e.layoutId) {
        if (!e.subjects[0].subjectId) return refused(803, "Select Subject/Section!", EntryField::Subject, 0);
        const auto blocks = TestCatalog(db).usableQuestionBlocks(*e.layoutId);
        if (!blocks.ok()) return failed(blocks.error());
        // The layout may have blocks to spare: 100 usable blocks accept 90 questions but not 101.
        if (*blocks < total)
            return refused(804, "INVALID SHEET LAYOUT [QUESTIONS COUNT MISMATCH]!", EntryField::Layout);
    }

    // Change detection: only a test whose keys or scores would go is asked about.
    bool changed = false;
    if (!e.newTest) {
        const auto c = mappingChanged(db, *typedId, e);
        if (!c.ok()) return failed(c.error());
        changed = *c;
        if (changed) {
            const auto scores =
                hasRows(db, QStringLiteral("SELECT EXID FROM T601DATA WHERE EXID = ?"), *typedId);
            if (!scores.ok()) return failed(scores.error());
            bool keyed = *scores;
            if (!keyed) {
                const auto keys =
                    hasRows(db, QStringLiteral("SELECT EXID FROM T603ANSWER WHERE EXID = ?"), *typedId);
                if (!keys.ok()) return failed(keys.error());
                keyed = *keys;
            }
            // From here on, changed means that the mapping differs and there are scores or answer
            // rows to lose.
            changed = keyed;
        }
        // A missing callback counts as a no. The question comes before the transaction opens, so
        // no lock is held while the operator decides.
        if (changed && (!context.confirmMappingChange || !context.confirmMappingChange())) {
            SaveOutcome o;
            o.kind = SaveOutcome::Kind::Cancelled;
            return o;
        }
    }
    // A layout that differs is enough even when nothing is keyed: a new test with a layout has no
    // saved one and so gets its skeleton.
    const bool layDown = changed || e.layoutId != e.savedLayoutId;

    // Everything below is written together or not at all, but for a
    // skeleton that cannot be laid down (see there).
    TransactionGuard tx(db, TransactionMode::Immediate);
    if (!tx.active()) return failed(tx.error());
    qint64 testId = 0;
    bool exists = false;
    if (typedId) {
        testId = *typedId;
        // Looked up inside the transaction, so the answer still holds when writeTestRow chooses
        // between UPDATE and INSERT.
        const auto found = hasRows(db, QStringLiteral("SELECT EXID FROM T605TEST WHERE EXID = ?"), testId);
        if (!found.ok()) return failed(found.error());
        exists = *found;
        if (e.newTest && exists) {
            SaveOutcome o = refused(806, "TEST ID ALREADY IN USE!", EntryField::TestId);
            o.clearTestId = true;
            return o;
        }
    } else {
        const auto next = nextTestId(db);
        if (!next.ok()) return failed(next.error());
        testId = *next;
    }
    // A loaded test keeps its stored series even if the digits setting has changed since;
    // otherwise the series is derived from the identifier.
    const QString series =
        (typedId && !e.seriesText.isEmpty()) ? e.seriesText : testSeries(testId, context.seriesDigits);
    // A loaded test whose row is gone meanwhile gets no new one: only its mapping is written.
    Status st = (e.newTest || exists) ? writeTestRow(db, testId, exists, series, e) : Status{};
    if (st.ok()) st = writeSubjectRows(db, testId, e);
    // The removal has to come before the skeleton, since it deletes the test's T603ANSWER rows. It
    // joins the transaction already open here.
    if (st.ok() && layDown) st = removeTestRows(db, testId, TestRemoval::Change);
    if (!st.ok()) return failed(st.error());
    // When the layout was cleared, the old rows are removed and no skeleton follows.
    if (layDown && e.layoutId) {
        // Two results are kept apart: a failed status abandons the whole save, while a problem
        // with a message number still commits the rows written so far.
        SkeletonProblem problem;
        st = layAnswerKeySkeleton(db, testId, *e.layoutId, &problem);
        if (!st.ok()) return failed(st.error());
        if (problem.messageNumber != 0) {
            // The layout or the mapping changed under the save (another
            // station): the test row, its mapping and the removal the
            // operator agreed to stay, so that the operator can mend the
            // layout and save the same test again; only the skeleton is missing.
            if (!tx.commit()) return failed(tx.error());
            removeValueDatabases(context.dataFolder, testId, context.seriesDigits);
            SaveOutcome o;
            o.kind = SaveOutcome::Kind::Refused;
            o.messageNumber = problem.messageNumber;
            o.english = problem.english;
            o.testId = testId;
            // The caller needs this flag and testId to go on with the test as a stored one: saving
            // it again as new under the same identifier would be refused as already in use.
            o.testStored = true;
            return o;
        }
    }
    if (!tx.commit()) return failed(tx.error());
    // Files cannot be part of the transaction: they go once the rows are gone.
    if (layDown) removeValueDatabases(context.dataFolder, testId, context.seriesDigits);
    SaveOutcome o;
    o.testId = testId;
    return o;
}

Status deleteTest(const Connection& db, qint64 testId, int seriesDigits, const QString& dataFolder,
                  bool* filesFailed)
{
    // If the rows cannot be removed, the files are left untouched and *filesFailed is not set.
    const Status st = removeTestRows(db, testId, TestRemoval::Delete);
    if (!st.ok()) return st;
    const bool ok = removeValueDatabases(dataFolder, testId, seriesDigits);
    // Files left behind do not turn the result into an error, because the rows are already gone;
    // this flag, which may be null, is the only sign.
    if (filesFailed) *filesFailed = !ok;
    return {};
}

Status removeTestMapping(const Connection& db, qint64 testId, int seriesDigits, const QString& dataFolder,
                         bool* filesFailed)
{
    // Works like deleteTest, but the Mapping form spares the T605TEST row and the report work
    // tables.
    const Status st = removeTestRows(db, testId, TestRemoval::Mapping);
    if (!st.ok()) return st;
    const bool ok = removeValueDatabases(dataFolder, testId, seriesDigits);
    if (filesFailed) *filesFailed = !ok;
    return {};
}

} // namespace vendrel
