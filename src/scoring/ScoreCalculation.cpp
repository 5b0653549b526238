#include "scoring/ScoreCalculation.h"

#include "core/Database.h"
#include "core/ErrorLog.h"
#include "core/Language.h"
#include "core/ValueDatabaseFiles.h"
#include "platform/db/BoundLists.h"
#include "platform/db/BulkStatement.h"
#include "platform/db/SqlDialect.h"
#include "platform/db/TransactionGuard.h"
#include "scoring/CandidateFilter.h"
#include "scoring/SeriesSplit.h"
#include "scoring/TestKey.h"
#include "scoring/TestScorer.h"
#include "scoring/ValueDatabase.h"

#include <QDateTime>

#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace vendrel::scoring {

namespace {

// Above this many sheets the operator is asked before a test is scored and
// told when the run is done.
constexpr int kLargeTestSheets = 100;

Result<std::optional<QSet<QString>>> registeredCandidates(const CalculationOptions& options)
{
    QSet<QString> ids;
    const MemberLink* link = options.memberLink ? &*options.memberLink : nullptr;
    BulkStatement q(
        link ? link->db : options.db,
        link ? QStringLiteral("SELECT S.REFID FROM T007MEMBER AS S INNER JOIN (SELECT * FROM T000MASTER "
                              "WHERE MSTID=? AND ID<>0) AS P ON S.%1 = P.ID WHERE S.MODID=?")
                   .arg(SqlDialect::ident(QStringLiteral("C%1N").arg(link->groupColumn)))
             : QStringLiteral("SELECT STID FROM T609STUDENT"));
    if (Status st = link ? q.start({link->groupMasterId, link->moduleId}) : q.start({}); !st)
        return st.error();
    while (q.next())
        if (!q.isNull(0)) ids.insert(q.value(0).toString());
    return std::optional<QSet<QString>>{ids};
}

// The score-row identifiers (STID) of a test's calculated and manual rows.
Result<QSet<QString>> scoredSheets(const Connection& db, qint64 test)
{
    BulkStatement q(db, QStringLiteral("SELECT DISTINCT STID FROM T601DATA WHERE RECTYPID=0 AND EXID=?"));
    if (Status st = q.start({test}); !st) return st.error();
    QSet<QString> ids;
    while (q.next())
        ids.insert(q.value(0).toString());
    return ids;
}

// The columns a read row keeps in the data database's working table; its
// ID is the table's own.
constexpr const char* kStagedColumns =
    "SHEETID,FRMID,STN,STS,C1N,C1S,C2N,C2S,C3N,C3S,FILENM,READTIME,BLKNM,READVAL,SHEETREADID";
constexpr int kStagedColumnCount = 15;
// Where the columns the key writes stand among them.
constexpr int kStagedQuestion = 3, kStagedKey = 5, kStagedSubject = 6, kStagedCode = 7, kStagedScheme = 8,
              kStagedMark = 9;

// What the answer key writes into the staged rows of one question: the key,
// ";" and the block type, the subject and the scheme; the question's result
// and mark are cleared.
struct KeyStamp
{
    QString keyAndType;
    QVariant subject;
    QVariant scheme;
    bool operator==(const KeyStamp&) const = default;
};

struct KeyStamps
{
    // By question (BLOCKID). Where the key names a question twice its last
    // row holds, as it would with one statement per row.
    std::map<QString, KeyStamp> questions;
    int keyRows = 0;
    bool operator==(const KeyStamps&) const = default;
};

Result<KeyStamps> readKeyStamps(const Connection& db, qint64 test)
{
    auto key = database().query(
        QStringLiteral(
            "SELECT BLOCKID, BASICANS, BLOCKTYPE, SUBID, QTYPEID FROM T603ANSWER WHERE BLOCKID NOT "
            "IN ('Info','Info1','Info2','Info3') AND EXID=? ORDER BY ID"),
        db, {test});
    if (!key) return key.error();
    KeyStamps stamps;
    for (; !key->eof(); key->moveNext()) {
        ++stamps.keyRows;
        stamps.questions[key->value(0).toString()] =
            KeyStamp{key->value(1).toString() + QLatin1Char(';') + key->value(2).toString(), key->value(3),
                     key->value(4)};
    }
    return stamps;
}

// The key's questions as a temporary table of the connection, for the one
// statement that writes them into every staged row of the test.
Status makeKeyStampTable(const Connection& db, const KeyStamps& stamps)
{
    if (Status st =
            database().execute(QStringLiteral("CREATE TEMP TABLE CALCKEYSTAMP (STS VARCHAR(255) PRIMARY KEY, "
                                              "C1S VARCHAR(255), C2N INTEGER, C3N INTEGER)"),
                               db);
        !st)
        return st;
    BulkStatement insert(db, QStringLiteral("INSERT INTO CALCKEYSTAMP (STS,C1S,C2N,C3N) VALUES (?,?,?,?)"));
    for (const auto& [question, stamp] : stamps.questions)
        if (Status st = insert.run({question, stamp.keyAndType, stamp.subject, stamp.scheme}); !st) return st;
    return {};
}

// Empties the staging table, or the rows of one test. The rows are copies
// of read rows their value database keeps: the engine is spared writing
// zeros over every page they free (the library's default here), which took
// most of the time of emptying 2,000,000 rows and journalled each page.
Status emptyStagedRows(const Connection& db, std::optional<qint64> test = std::nullopt)
{
    const QString remove =
        test ? QStringLiteral("DELETE FROM TBLDATA WHERE C1N=?") : QStringLiteral("DELETE FROM TBLDATA");
    const QVariantList params = test ? QVariantList{*test} : QVariantList{};
    if (db.engine() != SqlEngine::Sqlite) return database().execute(remove, db, params);
    int overwrite = 1;
    {
        auto before = database().query(QStringLiteral("PRAGMA main.secure_delete"), db);
        if (!before) return before.error();
        if (!before->eof()) overwrite = before->value(0).toInt();
    }
    if (Status st = database().executeDirect(QStringLiteral("PRAGMA main.secure_delete=FAST"), db); !st)
        return st;
    const Status removed = database().execute(remove, db, params);
    // The pragma reads 2 for FAST but takes a number as a yes or no.
    const Status restored = database().executeDirect(
        QStringLiteral("PRAGMA main.secure_delete=%1")
            .arg(overwrite == 2 ? QStringLiteral("FAST") : QString::number(overwrite)),
        db);
    return removed ? restored : removed;
}

// Copies the read rows of a test that the run takes (the typed candidates,
// without those already scored when only new ones are calculated; the
// registered list is applied later) from its value database into the data
// database's TBLDATA, where they stay until the run ends normally or the
// next run begins. An attached value database is copied by one statement.
// With stamps the rows take the key on the way in: one statement where a
// copy and then an update of every row took twice as long.
Status stageReadRows(const Connection& db, const ValueDatabase& values, qint64 test,
                     const CandidateFilter& filter, const KeyStamps* stamps = nullptr)
{
    const QString columns = QLatin1String(kStagedColumns);
    if (values.sharesDataConnection() && stamps) {
        TransactionGuard guard(db);
        if (Status st = makeKeyStampTable(db, *stamps); !st) return st;
        // A row of a question of the key takes its stamp; any other keeps what was read.
        const auto stamped = [](const char* column, const char* stamp) {
            return QStringLiteral("CASE WHEN K.STS IS NULL THEN D.%1 ELSE %2 END")
                .arg(QLatin1String(column), QLatin1String(stamp));
        };
        const QStringList select{
            QStringLiteral("D.SHEETID"), QStringLiteral("D.FRMID"),   QStringLiteral("D.STN"),
            QStringLiteral("D.STS"),     QStringLiteral("D.C1N"),     stamped("C1S", "K.C1S"),
            stamped("C2N", "K.C2N"),     stamped("C2S", "NULL"),      stamped("C3N", "K.C3N"),
            stamped("C3S", "NULL"),      QStringLiteral("D.FILENM"),  QStringLiteral("D.READTIME"),
            QStringLiteral("D.BLKNM"),   QStringLiteral("D.READVAL"), QStringLiteral("D.SHEETREADID")};
        if (Status st = database().execute(
                QStringLiteral(
                    "INSERT INTO TBLDATA (%1) SELECT %2 FROM %3 AS D LEFT JOIN CALCKEYSTAMP AS K ON "
                    "K.STS=D.STS WHERE D.C1N=? ORDER BY D.ID")
                    .arg(columns, select.join(QLatin1Char(',')), values.table()),
                db, {test});
            !st)
            return st;
        if (Status st = database().execute(QStringLiteral("DROP TABLE CALCKEYSTAMP"), db); !st) return st;
        if (!guard.commit()) return guard.error();
    } else if (values.sharesDataConnection()) {
        if (Status st = database().execute(QStringLiteral("INSERT INTO TBLDATA (%1) SELECT %1 FROM %2 WHERE "
                                                          "C1N=? ORDER BY ID")
                                               .arg(columns, values.table()),
                                           db, {test});
            !st)
            return st;
    } else {
        TransactionGuard guard(db);
        BulkStatement read(
            values.db(),
            QStringLiteral("SELECT %1 FROM %2 WHERE C1N=? ORDER BY ID").arg(columns, values.table()));
        BulkStatement write(db, QStringLiteral("INSERT INTO TBLDATA (%1) VALUES (%2)")
                                    .arg(columns, placeholders(kStagedColumnCount)));
        if (Status st = read.start({test}); !st) return st;
        QVariantList row;
        const QVariant null{QMetaType(QMetaType::QString)};
        while (read.next()) {
            row.clear();
            for (int i = 0; i < kStagedColumnCount; ++i)
                row << read.value(i);
            if (stamps && !read.isNull(kStagedQuestion)) {
                const auto it = stamps->questions.find(read.text(kStagedQuestion));
                if (it != stamps->questions.end()) {
                    row[kStagedKey] = it->second.keyAndType;
                    row[kStagedSubject] = it->second.subject;
                    row[kStagedScheme] = it->second.scheme;
                    row[kStagedCode] = null;
                    row[kStagedMark] = null;
                }
            }
            if (Status st = write.run(row); !st) return st;
        }
        if (Status st = read.failure(); !st) return st;
        if (!guard.commit()) return guard.error();
    }
    if (!filter.typed && filter.alreadyScored.isEmpty()) return {};
    // The sheets the run does not take leave again.
    std::vector<std::pair<QString, int>> left;
    {
        BulkStatement sheets(db, QStringLiteral("SELECT DISTINCT FRMID,STN FROM TBLDATA WHERE C1N=?"));
        if (Status st = sheets.start({test}); !st) return st;
        while (sheets.next())
            if (!filter.takesSheet(sheets.value(0).toString(), sheets.value(1).toInt()))
                left.emplace_back(sheets.value(0).toString(), sheets.value(1).toInt());
    }
    TransactionGuard guard(db);
    BulkStatement remove(db, QStringLiteral("DELETE FROM TBLDATA WHERE C1N=? AND FRMID=? AND STN=?"));
    for (const auto& [form, copy] : left)
        if (Status st = remove.run({test, form, copy}); !st) return st;
    if (!guard.commit()) return guard.error();
    return {};
}

// Writes the answer key into the staged rows of its questions, clearing
// their results, as the scoring starts from it: a run that ends before the
// test is written leaves them so. The rows were staged with the key they
// hold; only a key changed since is written again, by one statement over
// the staged rows: a statement per question would search every staged row
// once per question (200 questions of 10,000 sheets took some 40 s), and
// the staging table has no index to spare it.
Status stampStagedRows(const Connection& db, qint64 test, KeyStamps& inRows, ProgressObserver* questionBar)
{
    auto stamps = readKeyStamps(db, test);
    if (!stamps) return stamps.error();
    // The question bar counts the key rows; a question named twice counts
    // its rows with its one stamp.
    if (questionBar) {
        const int keyRows = stamps->keyRows;
        const int questions = int(stamps->questions.size());
        questionBar->progress(0, keyRows, {});
        for (int stamped = 1; stamped <= questions; ++stamped)
            questionBar->progress(stamped == questions ? keyRows : stamped, keyRows, {});
        questionBar->finished();
    }
    if (*stamps == inRows) return {};
    TransactionGuard guard(db);
    if (Status st = makeKeyStampTable(db, *stamps); !st) return st;
    if (Status st = database().execute(
            QStringLiteral(
                "UPDATE TBLDATA SET C1S=K.C1S, C2N=K.C2N, C3N=K.C3N, C2S=NULL, C3S=NULL FROM CALCKEYSTAMP K "
                "WHERE TBLDATA.C1N=? AND TBLDATA.STS=K.STS"),
            db, {test});
        !st)
        return st;
    if (Status st = database().execute(QStringLiteral("DROP TABLE CALCKEYSTAMP"), db); !st) return st;
    if (!guard.commit()) return guard.error();
    inRows = std::move(*stamps);
    return {};
}

CalculationOutcome ended(CalculationOutcome::Ending ending, const QString& message, MessageIcon icon,
                         CalculationOutcome outcome)
{
    outcome.ending = ending;
    outcome.message = message;
    outcome.messageIcon = icon;
    return outcome;
}

CalculationOutcome failedWith(const Error& error, CalculationOutcome outcome)
{
    return ended(CalculationOutcome::Ending::Failed,
                 QStringLiteral("ERROR#%1\r%2").arg(error.number).arg(error.description),
                 MessageIcon::Critical, std::move(outcome));
}

// Opens a test's value database and checks that it holds the read-values
// table; the outcome to end the run with when it does not.
std::optional<CalculationOutcome> openValueDatabase(ValueDatabase& values, const Connection& db,
                                                    const QString& file, qint64 test,
                                                    const CalculationOutcome& outcome)
{
    if (Status st = values.open(db, file); !st) return failedWith(st.error(), outcome);
    auto hasTable = values.hasDataTable();
    if (!hasTable) return failedWith(hasTable.error(), outcome);
    if (!*hasTable)
        return ended(CalculationOutcome::Ending::Failed,
                     languageText(1353, QStringLiteral("OMRVALUE DATABASE NOT VALID FOR TEST")) +
                         QStringLiteral(" [%1]").arg(test),
                     MessageIcon::Warning, outcome);
    return std::nullopt;
}

} // namespace

QString unfinishedCalculationText(qint64 testId)
{
    return QStringLiteral("THE LAST CALCULATION OF TEST [%1] DID NOT FINISH: ITS SCORES MAY NOT MATCH ITS "
                          "QUESTION RESULTS. CALCULATE THE TEST AGAIN.")
        .arg(testId);
}

void tellUnfinishedCalculations(const QString& programFolder,
                                const std::function<void(const QString& text)>& tell)
{
    for (const qint64 test : unfinishedCalculations(programFolder)) {
        const QString text = unfinishedCalculationText(test);
        logError(QStringLiteral("RPT-CALC"), Error(0, text));
        if (tell) tell(text);
    }
}

CalculationOutcome calculateScores(const CalculationRequest& request, const CalculationOptions& options,
                                   ProgressObserver& progress)
{
    using Ending = CalculationOutcome::Ending;
    CalculationOutcome outcome;
    if (request.testIds.isEmpty())
        return ended(Ending::NothingSelected, languageText(343, QStringLiteral("Select Test First!")),
                     MessageIcon::Warning, outcome);

    for (const QString& series : request.seriesCodes) {
        SeriesSplitReport split = splitSeriesDatabase(options.db, options.dataFolder, series);
        if (split.failure) return failedWith(*split.failure, outcome);
    }

    CandidateFilter filter;
    if (!request.typedCandidateIds.isEmpty()) {
        const QStringList typed = parseCandidateIds(request.typedCandidateIds);
        filter.typed = QSet<QString>(typed.begin(), typed.end());
    }
    // Every test must have its value database before any is scored; the
    // rows each test takes wait in the data database's TBLDATA meanwhile.
    struct Target
    {
        qint64 test;
        QString valueFile;
        CandidateFilter staged;
        KeyStamps stamps; // what its staged rows hold of the key
    };
    std::vector<Target> targets;
    // Each test's rows are staged with the key already in them. A run that
    // ends before it comes to a test's key puts that test's rows back as
    // they were read.
    size_t keysReached = 0;
    struct StagedAhead
    {
        std::function<void()> putBack;
        ~StagedAhead()
        {
            if (putBack) putBack();
        }
    } stagedAhead{[&] {
        for (size_t i = keysReached; i < targets.size(); ++i) {
            const Target& target = targets[i];
            ValueDatabase values;
            Status st = values.open(options.db, target.valueFile);
            if (st) st = emptyStagedRows(options.db, target.test);
            if (st) st = stageReadRows(options.db, values, target.test, target.staged);
            if (!st) logError(QStringLiteral("RPT-CALC"), st.error());
        }
    }};
    if (Status st = emptyStagedRows(options.db); !st) return failedWith(st.error(), outcome);
    for (const qint64 test : request.testIds) {
        // The maximum marks are brought up to date before the test's rows
        // are staged, and again when it is scored: a key that cannot give
        // them ends the run before any test is scored.
        if (options.recomputeMaximumMarks)
            if (Status st = options.recomputeMaximumMarks(test); !st) return failedWith(st.error(), outcome);
        progress.progress(0, 0, calculationCaption(test, QStringLiteral("Importing Data...")));
        auto file = testValueDatabaseFile(options.db, options.dataFolder, test);
        if (!file) return failedWith(file.error(), outcome);
        if (file->isEmpty())
            return ended(Ending::ValueDatabaseMissing,
                         languageText(1150, QStringLiteral("OMRVALUE DATABASE NOT FOUND FOR TEST")) +
                             QStringLiteral(" [%1]!").arg(test),
                         MessageIcon::Warning, outcome);
        CandidateFilter staged;
        staged.typed = filter.typed;
        if (request.newCandidatesOnly) {
            auto scored = scoredSheets(options.db, test);
            if (!scored) return failedWith(scored.error(), outcome);
            staged.alreadyScored = *scored;
        }
        ValueDatabase values;
        if (auto refused = openValueDatabase(values, options.db, *file, test, outcome)) return *refused;
        auto stamps = readKeyStamps(options.db, test);
        if (!stamps) return failedWith(stamps.error(), outcome);
        targets.push_back({test, *file, staged, std::move(*stamps)});
        if (Status st = stageReadRows(options.db, values, test, staged, &targets.back().stamps); !st)
            return failedWith(st.error(), outcome);
    }
    if (request.registeredOnly) {
        auto registered = registeredCandidates(options);
        if (!registered) return failedWith(registered.error(), outcome);
        filter.registered = *registered;
    }
    // With nobody to take, every test would end as if it had no sheets; the
    // run stops before the first instead, as a failure the operator can act on.
    if (filter.registered && filter.registered->isEmpty())
        return failedWith(Error(-1, options.memberLink
                                        ? QStringLiteral("No member of the member module is registered")
                                        : QStringLiteral("No candidate is registered")),
                          outcome);

    for (Target& target : targets) {
        const qint64 test = target.test;
        if (progress.stopRequested()) return ended(Ending::Stopped, {}, MessageIcon::None, outcome);
        progress.progress(0, 0, calculationCaption(test, QStringLiteral("Checking Data...")));
        if (options.recomputeMaximumMarks)
            if (Status st = options.recomputeMaximumMarks(test); !st) return failedWith(st.error(), outcome);

        CandidateFilter testFilter = filter;
        auto scored = scoredSheets(options.db, test);
        if (!scored) return failedWith(scored.error(), outcome);
        if (request.newCandidatesOnly) testFilter.alreadyScored = *scored;

        ValueDatabase values;
        if (auto refused = openValueDatabase(values, options.db, target.valueFile, test, outcome))
            return *refused;

        // The sheets this run takes, and the candidates already scored among
        // them. Each sheet has one header row, which the store indexes: a
        // search of every row would take a good part of the calculation.
        int stagedSheets = 0;
        {
            BulkStatement sheets(
                values.db(), QStringLiteral("SELECT DISTINCT FRMID,STN FROM %1 WHERE BLKNM='Info' AND C1N=?")
                                 .arg(values.table()));
            if (Status st = sheets.start({test}); !st) return failedWith(st.error(), outcome);
            while (sheets.next())
                if (testFilter.takesSheet(sheets.value(0).toString(), sheets.value(1).toInt()))
                    ++stagedSheets;
        }
        int scoredCandidates = 0;
        for (const QString& id : *scored)
            if (filter.coversScoreRow(id)) ++scoredCandidates;
        outcome.lastStagedSheets = stagedSheets;

        const auto confirm = [&](const QString& question) {
            return !options.questions || options.questions->confirm(question);
        };
        if (stagedSheets > kLargeTestSheets &&
            !confirm(languageText(1136, QStringLiteral("DO YOU WISH TO CALCULATE RESULT FOR TESTID?")) +
                     QStringLiteral(" [%1]").arg(test)))
            return ended(Ending::Declined, {}, MessageIcon::None, outcome);
        if (!request.newCandidatesOnly && scoredCandidates > 0 && scoredCandidates != stagedSheets &&
            !confirm(
                QStringLiteral("%1 %2\r%3 %4")
                    .arg(scoredCandidates)
                    .arg(languageText(1130, QStringLiteral("CANDIDATE RECORDS EXIST")))
                    .arg(stagedSheets)
                    .arg(languageText(1172, QStringLiteral("WILL BE CREATED AFTER CALCULATION, CONTINUE?")))))
            return ended(Ending::Declined, {}, MessageIcon::None, outcome);

        // The time left of each pass is estimated from the test's start,
        // and the window's clock counts from it too.
        const QDateTime started = QDateTime::currentDateTime();
        if (options.testStarted) options.testStarted(test);
        // Scored without a lock and written under it: records that changed
        // in between are scored again.
        constexpr int kAttempts = 3;
        bool written = false;
        QStringList notices;
        for (int attempt = 0; attempt < kAttempts && !written; ++attempt) {
            notices.clear();
            progress.progress(0, 0, calculationCaption(test, QStringLiteral("Updating Data...")));
            keysReached = size_t(&target - targets.data()) + 1;
            if (Status st = stampStagedRows(options.db, test, target.stamps, options.questionProgress); !st)
                return failedWith(st.error(), outcome);
            auto key = loadTestKey(options.db, test, notices);
            if (!key) return failedWith(key.error(), outcome);
            if (!key->incompleteRows.isEmpty())
                return failedWith(Error(-1, QStringLiteral("The answer key of test [%1] has no subject or no "
                                                           "marking scheme for question %2")
                                                .arg(test)
                                                .arg(key->incompleteRows.join(QStringLiteral(", ")))),
                                  outcome);
            if (!key->schemeWithoutMethodRows.isEmpty())
                return failedWith(
                    Error(-1, QStringLiteral("The marking scheme of test [%1] question %2 has no "
                                             "evaluation method digit at the end of its name")
                                  .arg(test)
                                  .arg(key->schemeWithoutMethodRows.join(QStringLiteral(", ")))),
                    outcome);
            if (const QStringList missing =
                    questionsWithMissingSchemeValue(*key, options.settings.scoredSchemesOnly);
                !missing.isEmpty())
                return failedWith(
                    Error(-1, QStringLiteral("The marking scheme of test [%1] question %2 has a "
                                             "value that is empty or no number")
                                  .arg(test)
                                  .arg(missing.join(QStringLiteral(", ")))),
                    outcome);
            // The linked questions are read whenever the test has some, also
            // when each names a question the key lacks and is skipped.
            if (key->linkRows > 0)
                progress.progress(0, 0, calculationCaption(test, QStringLiteral("Updating Linked Ques...")));

            progress.progress(0, stagedSheets,
                              calculationCaption(test, QStringLiteral("Starting Calculation...")));
            TestScorer scorer(options, test, *key, testFilter, values, !request.newCandidatesOnly);
            scorer.setStartTime(started);
            if (Status st = scorer.scoreSheets(progress, stagedSheets); !st)
                return failedWith(st.error(), outcome);
            if (scorer.groupsFound() == 0) {
                // The earlier score rows went before the test was scored,
                // and none take their place.
                if (Status st = scorer.removeReplacedScoreRows(); !st) return failedWith(st.error(), outcome);
                outcome.notices << notices;
                return ended(Ending::NoRecordsFound, languageText(700, QStringLiteral("NO RECORDS FOUND!")),
                             MessageIcon::Warning, outcome);
            }
            if (!key->unknownSchemeRows.isEmpty())
                return failedWith(Error(-1, QStringLiteral("The marking scheme of test [%1] question %2 does "
                                                           "not exist")
                                                .arg(test)
                                                .arg(key->unknownSchemeRows.join(QStringLiteral(", ")))),
                                  outcome);
            auto end = scorer.write(progress);
            if (!end) return failedWith(end.error(), outcome);
            written = *end == WriteEnd::Written;
        }
        outcome.notices << notices;
        if (!written)
            return ended(Ending::ReadDataChanged,
                         QStringLiteral("THE READ DATA OF TEST [%1] CHANGED WHILE IT WAS CALCULATED: NOTHING "
                                        "WAS WRITTEN. CALCULATE IT AGAIN.")
                             .arg(test),
                         MessageIcon::Warning, outcome);
        // The staged rows take what was written back, for a run that ends
        // early in a later test; after the last test a normal end empties
        // the table anyway, so its rows are not copied a second time.
        if (&target != &targets.back()) {
            if (Status st = emptyStagedRows(options.db, test); !st) return failedWith(st.error(), outcome);
            if (Status st = stageReadRows(options.db, values, test, target.staged); !st)
                return failedWith(st.error(), outcome);
        }
        outcome.testsCalculated << test;
        progress.progress(stagedSheets, stagedSheets,
                          calculationCaption(test, QStringLiteral("Calculation Done...")));
    }
    if (Status st = emptyStagedRows(options.db); !st) return failedWith(st.error(), outcome);
    if (outcome.lastStagedSheets > kLargeTestSheets) {
        outcome.message = languageText(1157, QStringLiteral("RESULT CALCULATION DONE!"));
        outcome.messageIcon = MessageIcon::Warning;
    }
    return outcome;
}

} // namespace vendrel::scoring
