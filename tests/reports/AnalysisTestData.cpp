/*
 * Writes small data sets whose results can be worked out by hand. Keys, subjects, students and
 * score rows go into the given database through runSql; read answers go through writeValueDatabase
 * into an SQLite file named after the sheet. The two sides must agree on candidate, question and
 * test numbers. Folder and file name are simply joined, so dataFolder has to end in a slash.
 */
#include "AnalysisTestData.h"

#include "core/Database.h"
#include "platform/db/TransactionGuard.h"

#include <gtest/gtest.h>

namespace vendrel::test {

// ASSERT returns from this function only: after a failure the caller carries on with its next
// statement unless it asks HasFatalFailure.
void runSql(const Connection& db, const QString& sql, const QVariantList& params)
{
    const Status st = database().execute(sql, db, params);
    ASSERT_TRUE(st.ok()) << sql.toStdString() << ": " << st.error().description.toStdString();
}

// The table is created only when absent and rows are appended, so a second call on the same file
// adds to it. The file is SQLite whatever its extension says. ID and SHEETID are given no value
// and stay Null.
void writeValueDatabase(const QString& file, const std::vector<ReadRow>& rows)
{
    QString error;
    Connection values = Connection::openSqlite(file, &error, true, false);
    ASSERT_TRUE(values.isOpen()) << error.toStdString();
    runSql(values, QStringLiteral(
                       "CREATE TABLE IF NOT EXISTS TBLDATA (ID INTEGER, SHEETID INTEGER, FRMID TEXT, "
                       "STN INTEGER, STS TEXT, C1N INTEGER, C2S TEXT, C3S TEXT, READVAL TEXT, BLKNM TEXT)"));
    {
        // One transaction: fixtures of many sheets are written in a moment.
        TransactionGuard guard(values);
        // The parameters follow the column list, not the field order of ReadRow. C3S is "1" for
        // code R and "0" for any other, an empty one included; an empty code or block name is
        // stored as Null, not as empty text.
        for (const ReadRow& r : rows)
            runSql(
                values,
                QStringLiteral("INSERT INTO TBLDATA (FRMID, STN, STS, C1N, C2S, C3S, READVAL, BLKNM) VALUES "
                               "(?,?,?,?,?,?,?,?)"),
                {r.candidate, r.duplicate, r.question, r.test,
                 r.code.isEmpty() ? QVariant() : QVariant(r.code), r.code == QLatin1String("R") ? "1" : "0",
                 r.readValue, r.blockName.isEmpty() ? QVariant() : QVariant(r.blockName)});
        EXPECT_TRUE(guard.commit()) << guard.error().description.toStdString();
    }
    values.close();
}

void fillFiveCandidates(const Connection& db, const QString& dataFolder)
{
    runSql(db,
           QStringLiteral("INSERT INTO T605TEST (EXID, EXNAME, EXDT) VALUES (1, 'Item Test', '2026-05-04')"));
    runSql(db,
           QStringLiteral("INSERT INTO T000MASTER (ID, NAME, MSTID, CRIT1) VALUES (1, 'Physics', 600, 0)"));
    runSql(db, QStringLiteral("INSERT INTO T606SUBJECT (EXID, SUBID, MAXMK, MINMK) VALUES (1, 1, 4, 0)"));
    for (int q = 1; q <= 4; ++q)
        runSql(db,
               QStringLiteral(
                   "INSERT INTO T603ANSWER (ID, EXID, SHEETID, BLOCKID, MQNO, SUBID, QTYPEID, BLOCKTYPE, "
                   "BASICANS) VALUES (?, 1, 231, ?, ?, 1, 0, 0, 'A')"),
               {q, QString::number(q), QString::number(q)});
    // One string per candidate, one letter per question: index 3 is candidate 104, whose WRLW
    // holds one R and so gives the mark 1.
    const QStringList codes{"RRRR", "RRWR", "RWRL", "WRLW", "WWWR"};
    std::vector<ReadRow> rows;
    for (int c = 0; c < codes.size(); ++c) {
        const QString id = QString::number(101 + c);
        runSql(db,
               QStringLiteral(
                   "INSERT INTO T601DATA (ID, EXID, SUBID, STID, MARK, QTYPEID) VALUES (?, 1, 1, ?, ?, 0)"),
               {c + 1, id, double(codes[c].count(QLatin1Char('R')))});
        // READVAL is A for wrong and left answers too, so here only the code tells the outcomes
        // apart.
        for (int q = 0; q < 4; ++q)
            rows.push_back({id, QString::number(q + 1), 1, QString(codes[c][q]), QStringLiteral("A")});
    }
    writeValueDatabase(dataFolder + QStringLiteral("OMRVALUE_231.mdb"), rows);
}

// Call it after fillFiveCandidates, because the name of subject 1 is not written here. Ids 11 to
// 14 and 50 keep clear of those used there. ReadRow::test defaults to 1, so reads meant for this
// test must set 2.
void addSecondItemTest(const Connection& db, const QString& valueFile, const int (&masters)[4],
                       const QString& candidate, double mark, const std::vector<ReadRow>& reads)
{
    runSql(db, QStringLiteral("INSERT INTO T605TEST (EXID, EXNAME) VALUES (2, 'Item Test B')"));
    runSql(db, QStringLiteral("INSERT INTO T606SUBJECT (EXID, SUBID, MAXMK, MINMK) VALUES (2, 1, 4, 0)"));
    // BLOCKID is the question's own number, MQNO its master question: masters {2, 1, 3, 4} would
    // swap the first two questions against test 1.
    for (int q = 1; q <= 4; ++q)
        runSql(db,
               QStringLiteral("INSERT INTO T603ANSWER (ID, EXID, SHEETID, BLOCKID, MQNO, SUBID, QTYPEID, "
                              "BLOCKTYPE, BASICANS) VALUES (?, 2, 231, ?, ?, 1, 0, 0, 'A')"),
               {10 + q, QString::number(q), QString::number(masters[q - 1])});
    runSql(db,
           QStringLiteral(
               "INSERT INTO T601DATA (ID, EXID, SUBID, STID, MARK, QTYPEID) VALUES (50, 2, 1, ?, ?, 0)"),
           {candidate, mark});
    writeValueDatabase(valueFile, reads);
}

void fillOptionTest(const Connection& db, const QString& dataFolder)
{
    runSql(db, QStringLiteral(
                   "INSERT INTO T605TEST (EXID, EXNAME, EXDT) VALUES (3, 'Options Test', '2026-06-01')"));
    runSql(db,
           QStringLiteral("INSERT INTO T000MASTER (ID, NAME, MSTID, CRIT1) VALUES (3, 'Chemistry', 600, 0)"));
    runSql(db, QStringLiteral("INSERT INTO T606SUBJECT (EXID, SUBID, MAXMK, MINMK) VALUES (3, 3, 2, 0)"));
    for (int q = 1; q <= 2; ++q)
        runSql(db,
               QStringLiteral(
                   "INSERT INTO T603ANSWER (ID, EXID, SHEETID, BLOCKID, MQNO, SUBID, QTYPEID, BLOCKTYPE, "
                   "BASICANS) VALUES (?, 3, 300, ?, ?, 3, 0, 0, ?)"),
               {30 + q, QString::number(q), QString::number(q), q == 1 ? "A" : "D"});
    // C of question 1 has a mark although nobody chooses it, while the B that 104 reads in
    // question 2 has none.
    runSql(db, QStringLiteral(
                   "INSERT INTO QVALUE (ID, TESTID, SUBID, QNO, OPT, OPTMARK) VALUES (1, 3, 3, 1, 'A', '2'), "
                   "(2, 3, 3, 1, 'B', '1'), (3, 3, 3, 1, 'C', '0'), (4, 3, 3, 2, 'A', '0'), "
                   "(5, 3, 3, 2, 'D', '2')"));
    runSql(db, QStringLiteral(
                   "INSERT INTO T609STUDENT (ID, STID, NAME, CLASS) VALUES (1, '101', 'Asha Rao', '9-A'), "
                   "(2, '102', 'Ben Ode', '9-A'), (3, '103', 'Cleo Park', '9-B')"));
    // The sixth value is the duplicate number: the rows with 1 are the second sheet of 104, which
    // would raise B of question 1 from 1 to 2 if it were counted. The Info row is not a question;
    // its code is empty and its read value is the candidate number.
    writeValueDatabase(dataFolder + QStringLiteral("OMRVALUE_300(3).mdb"), {{"101", "1", 3, "R", "A"},
                                                                            {"101", "2", 3, "R", "D"},
                                                                            {"102", "1", 3, "W", "B"},
                                                                            {"102", "2", 3, "R", "D"},
                                                                            {"103", "1", 3, "W", "AB"},
                                                                            {"103", "2", 3, "R", "D"},
                                                                            {"104", "1", 3, "R", "A"},
                                                                            {"104", "2", 3, "W", "B"},
                                                                            {"104", "1", 3, "W", "B", 1},
                                                                            {"104", "2", 3, "R", "D", 1},
                                                                            {"101", "Info", 3, "", "101"}});
}

void fillAttendance(const Connection& db)
{
    runSql(db,
           QStringLiteral("INSERT INTO T605TEST (EXID, EXTYPE, EXNAME, EXDT) VALUES (11, '1', 'Term One', "
                          "'2026-02-01'), (12, '1', 'Term Two', '2026-03-01')"));
    runSql(db, QStringLiteral(
                   "INSERT INTO T609STUDENT (ID, STID, NAME, FATHER, CLASS, PHONE) VALUES "
                   "(11, '201', 'Ada Lin', 'Max Lin', '9-A', '555-01'), (12, '202', 'Bo Kim', NULL, '9-A', "
                   "NULL), (13, '203', 'Cy Diaz', NULL, '9-A', '555-03'), (14, '204', 'Di Fox', NULL, "
                   "'9-B', NULL)"));
    // A score row means that the candidate sat the test, and no value database is needed. 203 and
    // 204 both have none, but 203 shares a class with candidates who sat, while nobody of 9-B did.
    runSql(db,
           QStringLiteral("INSERT INTO T601DATA (ID, EXID, SUBID, STID, MARK, QTYPEID) VALUES (201, 11, 1, "
                          "'201', 5, 0), (202, 12, 1, '201', 6, 0), (203, 11, 1, '202', 7, 0)"));
}

void fillSurvey(const Connection& db, const QString& dataFolder)
{
    runSql(db, QStringLiteral(
                   "INSERT INTO T605TEST (EXID, EXNAME, EXDT) VALUES (21, 'Opinion Poll', '2026-07-01')"));
    runSql(db,
           QStringLiteral("INSERT INTO T000MASTER (ID, NAME, MSTID, CRIT1) VALUES (1, 'Physics', 600, 0)"));
    // The Info block has no key, subject 0 and block type 1, which sets it apart from the two
    // questions; their HOR of 4 is the number of options.
    runSql(db, QStringLiteral(
                   "INSERT INTO T603ANSWER (ID, EXID, SHEETID, BLOCKID, HOR, SUBID, QTYPEID, BLOCKTYPE, "
                   "BASICANS, TAGID) VALUES (60, 21, 400, 'Info', 10, 0, 0, 1, NULL, 0), "
                   "(61, 21, 400, '1', 4, 1, 0, 0, 'A', 0), (62, 21, 400, '2', 4, 1, 0, 0, 'B', 0)"));
    runSql(db, QStringLiteral(
                   "INSERT INTO T609STUDENT (ID, STID, NAME, CLASS) VALUES (31, '301', 'P One', 'S-1'), "
                   "(32, '302', 'P Two', 'S-1'), (33, '303', 'P Three', 'S-2')"));
    std::vector<ReadRow> rows;
    // 304 gets reads like the others but has no T609STUDENT row.
    for (const char* id : {"301", "302", "303", "304"})
        rows.push_back({id, "0", 21, "", id, 0, "Info"});
    // Entries are candidate, read value, code, whereas ReadRow takes the code first, hence r[2]
    // ahead of r[1] below.
    const char* q1[][3] = {{"301", "A", "R"}, {"302", "AB", "W"}, {"303", "", "L"}, {"304", "C", "C"}};
    // 301 reads the key's B with an empty code: counting R codes alone finds 2 right, comparing
    // with the key finds 3.
    const char* q2[][3] = {{"301", "B", ""}, {"302", "B", "R"}, {"303", "D", "W"}, {"304", "B", "R"}};
    for (const auto& r : q1)
        rows.push_back({r[0], "1", 21, r[2], r[1], 0, "Q1"});
    for (const auto& r : q2)
        rows.push_back({r[0], "2", 21, r[2], r[1], 0, "Q2"});
    writeValueDatabase(dataFolder + QStringLiteral("OMRVALUE_400.mdb"), rows);
}

} // namespace vendrel::test
