// Reading a filled answer sheet as the answer key of a test.

#include "reading/KeyReading.h"
#include "../recognition/SheetGenerator.h"
#include "recognition/ReadingSettings.h"

#include <QSqlQuery>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace vendrel;
using namespace vendrel::testing;

namespace {

std::map<QString, QString> storedKey(const Connection& db)
{
    std::map<QString, QString> key;
    QSqlQuery q(db.database());
    EXPECT_TRUE(runQuery(q, QStringLiteral("SELECT BLOCKID,BASICANS FROM T603ANSWER WHERE EXID=5")));
    while (q.next())
        key[q.value(0).toString()] = q.value(1).toString();
    return key;
}

} // namespace

TEST(KeyReading, TheKeyIsStoredWholeOrNotAtAll)
{
    QTemporaryDir dir;
    Connection db = Connection::openSqlite(dir.filePath(QStringLiteral("DBOMR12.mdb")), nullptr, true, false);
    ASSERT_TRUE(db.isOpen());
    QSqlQuery q(db.database());
    ASSERT_TRUE(
        runQuery(q, QStringLiteral("CREATE TABLE T603ANSWER (ID INTEGER PRIMARY KEY, EXID INTEGER, "
                                   "SHEETID INTEGER, BLOCKID TEXT, BOXX REAL, BOXY REAL, HOR INTEGER, "
                                   "VER INTEGER, BASICANS TEXT, BLOCKTYPE INTEGER)")));

    // The key skeleton of test 5: the rows of the layout, answers still "OLD".
    SheetDrawing d;
    d.layout = answerSheetLayout(6);
    TemplateSource src;
    src.sheets = {d.layout.sheet};
    src.blocks = d.layout.blocks;
    auto tmpl = buildReadingTemplate(src);
    ASSERT_TRUE(tmpl.ok());
    for (const TemplateRow& r : tmpl->rowsOfPage(7001))
        ASSERT_TRUE(
            runQuery(q,
                     QStringLiteral("INSERT INTO T603ANSWER (EXID,SHEETID,BLOCKID,BOXX,BOXY,HOR,VER,BASICANS,"
                                    "BLOCKTYPE) VALUES (5,7001,?,?,?,?,?,'OLD',?)"),
                     {r.blockId, r.boxX, r.boxY, r.hor, r.ver, r.blockType}));
    const std::map<QString, QString> old = storedKey(db);

    // The key sheet: answers C, A, E, B, D, A; test block "05".
    const char* answers = "CAEBDA";
    for (int qn = 1; qn <= 6; ++qn)
        d.marks.push_back({qn, answers[qn - 1] - 'A' + 1, 1, 20, 1.0});
    d.marks.push_back({202, 1, 10, 20, 1.0});
    d.marks.push_back({202, 2, 5, 20, 1.0});

    ReadingSettings s;
    KeyReadingRequest req;
    req.testId = 5;
    req.sheetId = 7001;
    req.read.settings = &s;
    req.read.page = pageFieldsFor(s, tmpl->pages[0]);
    req.read.mode = ReadMode::Auto;
    req.read.fileName = QStringLiteral("key.tif");
    AutoModePrompt prompt;
    EmptyFieldReader fields;
    SheetReader reader(prompt, fields);

    // A key sheet that fails (its index marks torn off) leaves the old key whole.
    SheetDrawing torn = d;
    torn.missingCorners = {1, 2};
    SheetRaster bad = thresholdImage(drawSheet(torn));
    auto failed = readAnswerKey(db, reader, bad, req);
    ASSERT_TRUE(failed.ok());
    EXPECT_EQ(failed->issueCode, IssueCode::NoIndexMarks);
    EXPECT_EQ(storedKey(db), old);

    SheetRaster good = thresholdImage(drawSheet(d));
    auto read = readAnswerKey(db, reader, good, req);
    ASSERT_TRUE(read.ok()) << read.error().description.toStdString();
    EXPECT_EQ(read->issueCode, 0) << read->issueText.toStdString();
    const std::map<QString, QString> key = storedKey(db);
    for (int qn = 1; qn <= 6; ++qn)
        EXPECT_EQ(key.at(QString::number(qn)), QString(QChar(answers[qn - 1]))) << qn;
    EXPECT_EQ(key.at(QStringLiteral("Info1")), QStringLiteral("5"));
    EXPECT_EQ(key.at(QStringLiteral("Info")), QStringLiteral("OLD")); // the candidate row is not read
}
