/*
 * Fills a data database and a shared value file with two small tests and then scores one of them,
 * so that upload and clearing tests start from real results. Keys, links, names and candidates go
 * in first, then the sheets as read, and last the calculation, which is given test 1042 alone. The
 * numbering of rows and readings follows from the order of the sheets, and the tests rely on those
 * numbers.
 */
#include "ResultFixture.h"

#include "reading/DuplexPairMove.h"
#include "scoring/ScoreCalculation.h"

#include <QSqlError>
#include <QSqlQuery>

namespace vendrel::test {

void addCalculatedTest(DataDatabase& data)
{
    data.addScheme(5, "ONE_0", 1);
    data.addScheme(6, "UNUSED_0", 2);
    for (qint64 test : {qint64(1042), qint64(77)}) {
        data.addTest(test, test == 1042 ? "PHYSICS" : "OTHER", {{1, 3}});
        data.addHeaderRow(int(test), "Info");
        // The last argument runs A, B, C for questions 1 to 3.
        for (int q = 1; q <= 3; ++q)
            data.addKeyRow(test, QString::number(q), 0, 4, 1, test == 1042 ? 5 : 6, 231,
                           QString(QChar('A' + q - 1)));
    }
    data.exec("UPDATE T603ANSWER SET TAGID=7 WHERE EXID=1042 AND BLOCKID='2'");
    data.exec("INSERT INTO T604LINKQ (EXID,QNO,LQNO) VALUES (1042,3,1), (77,2,1)");
    data.exec("INSERT INTO T000MASTER (MSTID,ID,NAME,CRIT1) VALUES (600,1,'SCIENCE',0), (600,2,'ARTS',0), "
              "(603,7,'OPTICS',0), (603,8,'POETRY',0)");
    for (int candidate : {1001, 1002, 2001, 3001})
        data.exec("INSERT INTO T609STUDENT (ID,STID,NAME) VALUES (?,?,?)",
                  {candidate, QString::number(candidate), QStringLiteral("CANDIDATE %1").arg(candidate)});

    Connection values = Connection::openSqlite(data.folder + "OMRVALUE_231.mdb", nullptr, true);
    ASSERT_TRUE(values.isOpen());
    ASSERT_TRUE(ensureValueTables(values).ok());
    qint64 row = 100, reading = 10;
    // Each call uses one reading number and, with three answers, four row numbers: a header row
    // with STS 0, then one row a question. The fourth call therefore writes rows 113 to 116 of
    // reading 14.
    auto readSheet = [&](qint64 test, const QString& form, const QStringList& answers, int copy = 0) {
        QSqlQuery q(values.database());
        const QString insert = "INSERT INTO TBLDATA (ID,SHEETID,FRMID,STN,STS,C1N,BLKNM,READVAL,SHEETREADID) "
                               "VALUES (?,231,?,?,?,?,?,?,?)";
        ++reading;
        EXPECT_TRUE(runQuery(q, insert, {++row, form, copy, "0", test, "Info", form, reading}))
            << q.lastError().text().toStdString();
        for (int i = 0; i < answers.size(); ++i)
            EXPECT_TRUE(runQuery(q, insert,
                                 {++row, form, copy, QString::number(i + 1), test, QString::number(i + 1),
                                  answers[i], reading}));
    };
    // Put new sheets after these, as one placed earlier would shift the row numbers the tests
    // expect.
    readSheet(1042, "1001", {"A", "B", "D"});
    readSheet(1042, "1002", {"A", "C", "C"});
    readSheet(77, "2001", {"A", "B", "C"});
    readSheet(1042, "1001", {"A", "B", "C"}, 1);
    values.close();

    StopFlag progress;
    scoring::CalculationOptions options;
    options.db = data.db;
    options.dataFolder = data.folder;
    const auto outcome = scoring::calculateScores({{1042}}, options, progress);
    ASSERT_EQ(outcome.ending, scoring::CalculationOutcome::Ending::Done) << outcome.message.toStdString();
}

} // namespace vendrel::test
