// Reading a filled answer sheet as the answer key of a test.

#include "reading/KeyReading.h"
#include "../recognition/SheetGenerator.h"
#include "recognition/ReadingSettings.h"
#include "support/TempProgramFolder.h"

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

// A data database holding the key skeleton of test 5 on sheet 7001 (the
// rows of `layout`, answers still "OLD"), and the request that reads a key
// sheet of that layout into it.
struct KeyDatabase
{
    QTemporaryDir dir;
    Connection db;
    ReadingSettings settings;
    KeyReadingRequest request;

    explicit KeyDatabase(const TestLayout& layout)
        : db(Connection::openSqlite(dir.filePath(QStringLiteral("DBOMR12.mdb")), nullptr, true, false))
    {
        EXPECT_TRUE(db.isOpen());
        QSqlQuery q(db.database());
        EXPECT_TRUE(
            runQuery(q, QStringLiteral("CREATE TABLE T603ANSWER (ID INTEGER PRIMARY KEY, EXID INTEGER, "
                                       "SHEETID INTEGER, BLOCKID TEXT, BOXX REAL, BOXY REAL, HOR INTEGER, "
                                       "VER INTEGER, BASICANS TEXT, BLOCKTYPE INTEGER)")));
        TemplateSource src;
        src.sheets = {layout.sheet};
        src.blocks = layout.blocks;
        auto tmpl = buildReadingTemplate(src);
        EXPECT_TRUE(tmpl.ok());
        if (!tmpl.ok()) return;
        for (const TemplateRow& r : tmpl->rowsOfPage(7001))
            EXPECT_TRUE(runQuery(
                q,
                QStringLiteral("INSERT INTO T603ANSWER (EXID,SHEETID,BLOCKID,BOXX,BOXY,HOR,VER,BASICANS,"
                               "BLOCKTYPE) VALUES (5,7001,?,?,?,?,?,'OLD',?)"),
                {r.blockId, r.boxX, r.boxY, r.hor, r.ver, r.blockType}));
        request.testId = 5;
        request.sheetId = 7001;
        request.read.settings = &settings;
        request.read.page = pageFieldsFor(settings, tmpl->pages[0]);
        request.read.mode = ReadMode::Auto;
        request.read.fileName = QStringLiteral("key.tif");
    }
};
} // namespace

TEST(KeyReading, TheKeyIsStoredWholeOrNotAtAll)
{
    // The key skeleton of test 5: the rows of the layout, answers still "OLD".
    SheetDrawing d;
    d.layout = answerSheetLayout(6);
    KeyDatabase keys(d.layout);
    ASSERT_FALSE(::testing::Test::HasFailure());
    const Connection& db = keys.db;
    const KeyReadingRequest& req = keys.request;
    const std::map<QString, QString> old = storedKey(db);

    // The key sheet: answers C, A, E, B, D, A; test block "05".
    const char* answers = "CAEBDA";
    for (int qn = 1; qn <= 6; ++qn)
        d.marks.push_back({qn, answers[qn - 1] - 'A' + 1, 1, 20, 1.0});
    d.marks.push_back({202, 1, 10, 20, 1.0});
    d.marks.push_back({202, 2, 5, 20, 1.0});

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

namespace {

// Barcode fields whose decoder broke: they read empty.
class FailingBarcodeFields : public FieldBlockReader
{
public:
    Result<BlockReadResult> readField(const TemplateRow& row, const SheetRaster&,
                                      const FieldContext&) override
    {
        BlockReadResult result;
        if (row.blockType != BlockType::Barcode) return result;
        result.failure = Error(-3, QStringLiteral("decoder broke"));
        result.failureTag = QStringLiteral("MBC-READBC");
        return result;
    }
};

} // namespace

// A key sheet whose barcode field fails to read is still read as the key;
// the failure leaves its line in the error log.
TEST(KeyReading, AFailedBarcodeOfTheKeySheetIsWrittenToTheErrorLog)
{
    test::TempProgramFolder program;
    SheetDrawing d;
    d.layout = answerSheetLayout(2);
    addBlock(d.layout, 301, QStringLiteral("CODE"), 1000, 120, 1200, 240, BlockType::Barcode);
    KeyDatabase keys(d.layout);
    ASSERT_FALSE(::testing::Test::HasFailure());
    const Connection& db = keys.db;
    const KeyReadingRequest& req = keys.request;
    d.marks = {{1, 2, 1, 20, 1.0}, {2, 4, 1, 20, 1.0}, {202, 1, 10, 20, 1.0}, {202, 2, 5, 20, 1.0}};

    AutoModePrompt prompt;
    FailingBarcodeFields fields;
    SheetReader reader(prompt, fields);
    SheetRaster sheet = thresholdImage(drawSheet(d));
    auto read = readAnswerKey(db, reader, sheet, req);
    ASSERT_TRUE(read.ok()) << read.error().description.toStdString();
    EXPECT_EQ(read->issueCode, 0) << read->issueText.toStdString();
    const std::map<QString, QString> key = storedKey(db);
    EXPECT_EQ(key.at(QStringLiteral("1")), QStringLiteral("B"));
    EXPECT_EQ(key.at(QStringLiteral("2")), QStringLiteral("D"));
    EXPECT_EQ(key.at(QStringLiteral("301")), QString());
    const QStringList lines =
        program.readText(QStringLiteral("debug.log")).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 1);
    EXPECT_EQ(lines[0].section(QLatin1Char('\t'), 1), QStringLiteral("MBC-READBC\t-3\tdecoder broke\t0"));
}
