// Sheets drawn, read by the batch reader into the test's value database,
// then scored: the totals the drawn marks must give.

#include "../reading/BatchSheetFiles.h"
#include "ScoringFixture.h"
#include "layout/BuiltInLayouts.h"
#include "reading/BatchReader.h"
#include "reading/ReadSheetStores.h"
#include "reading/ReadingSession.h"
#include "reading/SheetPictures.h"
#include "support/ScriptedMessages.h"

#include <QDir>

using namespace vendrel;
using namespace vendrel::scoring;

namespace {

using ScoredBatch = test::ScoringFixture;

// Question numbers start at 1 and the letters repeat every four: 1 gives A, 4 gives D, 5 gives A
// again.
QString optionLetter(int question)
{
    return QString(QChar(u'A' + (question - 1) % 4));
}

// Control runs from key rows through drawn pictures and the batch reader to calculate(), and the
// checks then read both databases: totals per sheet from db(), marks per question from valueDb.
// ASSERT guards each stage that later ones build on, so a failed read stops the test before
// scoring.
TEST_F(ScoredBatch, GeneratedSheetsReadAndScored)
{
    test::ScriptedMessages messages;
    exec(db(),
         QStringLiteral("UPDATE T000MASTER SET DESCR='1' WHERE MSTID=602 AND ID=26")); // built-in layouts
    // The expected totals below rest on the first two numbers: a right answer adds 1 and a wrong
    // one takes off 0.25.
    addScheme(0, QStringLiteral("BASIC_0"), {1, 0.25, 0, 0, 0, 0});

    // Test 12 on layout 231: key rows for its header and question blocks.
    // The drawn sheets answer question q with option (q - 1) % 4; the key of
    // question 2 expects another option.
    exec(db(), QStringLiteral("INSERT INTO T605TEST(EXID,EXNAME,EXTYPE) VALUES(12,'TERM TEST','S')"));
    auto blocks = BuiltInLayouts::blockRows(QStringLiteral("231"));
    ASSERT_TRUE(blocks.ok());
    // Numbers the QUESTION rows in the order blockRows returns them; the total later feeds QCOUNT
    // and the expected count of unattempted questions.
    int questions = 0;
    for (blocks->moveFirst(); !blocks->eof(); blocks->moveNext()) {
        const BlockRow b = blockRowOf(*blocks);
        QString blockId = b.name;
        QVariant key;
        if (b.name == QLatin1String("QUESTION")) {
            // Question blocks all share one name, so the running number becomes their id. Info
            // blocks keep their own name and leave the key null.
            blockId = QString::number(++questions);
            key = questions == 2 ? QStringLiteral("C") : optionLetter(questions);
        } else if (!b.name.startsWith(QLatin1String("Info"))) {
            continue;
        }
        // blockId is bound twice, for BLOCKID and for MQNO.
        exec(db(),
             QStringLiteral(
                 "INSERT INTO T603ANSWER(EXID,SHEETID,BLOCKID,BOXX,BOXY,HOR,VER,BASICANS,SUBID,QTYPEID,"
                 "BLOCKTYPE,TAGID,MQNO) VALUES(12,231,?,?,?,?,?,?,1,0,?,0,?)"),
             {blockId, b.boxX, b.boxY, b.hor, b.ver, key, b.blockType, blockId});
    }
    // At least six questions are needed: sheet 701 answers five, and the last check expects
    // question 6 to be blank.
    ASSERT_GT(questions, 5);
    exec(db(),
         QStringLiteral("INSERT INTO T606SUBJECT(EXID,SUBID,QCOUNT,STARTQ,MAXMK,MINMK) VALUES(12,1,?,1,0,0)"),
         {questions});

    ReadingSessionRequest request;
    request.readerType = ReaderType::AnswerSheets;
    request.testId = 12;
    auto session = openReadingSession(db(), request);
    ASSERT_TRUE(session.ok()) << session.error().description.toStdString();

    QDir(folder()).mkdir(QStringLiteral("scans"));
    const QString scans = folder() + QStringLiteral("scans/");
    // Marks follow from the key: 701 answers A, B, C, D, A, misses only question 2, and so gets 4
    // - 0.25 = 3.75.
    const struct
    {
        const char* form;
        int answered;
        double mark;
        int right, wrong;
    } sheets[] = {{"701", 5, 3.75, 4, 1}, {"702", 1, 1, 1, 0}, {"703", 0, 0, 0, 0}};
    for (const auto& s : sheets)
        test::writeFormSheet(scans + QStringLiteral("f%1.jpg").arg(QLatin1String(s.form)), 231,
                             QLatin1String(s.form), s.answered, QStringLiteral("12"));

    // The name carries layout 231 and test 12. calculate() is later handed only the test number,
    // not this connection.
    Connection valueDb =
        Connection::openSqlite(folder() + QStringLiteral("OMRVALUE_231(12).mdb"), nullptr, true);
    ASSERT_TRUE(valueDb.isOpen());
    {
        // The inner scope destroys the store and reader before scoring starts, while valueDb stays
        // open for the final query.
        ValueDatabaseStore store(valueDb, StoreTemplate::from(session->readingTemplate, false),
                                 sheetPictureOptions(session->settings, session->readingTemplate, folder()));
        ASSERT_TRUE(store.ensureTables().ok());
        AutoModePrompt prompt;
        EmptyFieldReader fields;
        BatchReader reader(*session, prompt, fields, &store);
        BatchOptions opt;
        opt.folder = scans;
        opt.fileList = imageFolderEntries(scans);
        opt.testId = 12;
        BatchObserver observer;
        const BatchCounts counts = reader.run(opt, observer);
        // The unanswered sheet 703 must count as good too.
        ASSERT_EQ(counts.good, 3);
    }

    CalculationRequest calc;
    calc.testIds = {12};
    const CalculationOutcome out = calculate(calc);
    ASSERT_EQ(out.ending, CalculationOutcome::Ending::Done) << out.message.toStdString();
    for (const auto& s : sheets) {
        SCOPED_TRACE(s.form);
        const QStringList row =
            rows(db(),
                 QStringLiteral("SELECT MARK,CORR,INCORR,UNATTMP,CANC FROM T601DATA WHERE EXID=12 "
                                "AND STID=?"),
                 {QLatin1String(s.form)});
        // Exactly one result row per form; this also guards row[0] below.
        ASSERT_EQ(row.size(), 1);
        // With n questions, 701 must give 3.75|4|1|n-5|0.
        EXPECT_EQ(row[0], QStringLiteral("%1|%2|%3|%4|0")
                              .arg(s.mark)
                              .arg(s.right)
                              .arg(s.wrong)
                              .arg(questions - s.right - s.wrong));
    }
    // The blank answer is read into empty text (not Null) and scored as left.
    EXPECT_EQ(rows(valueDb,
                   QStringLiteral("SELECT STS,READVAL,C1S,C2S,C3S FROM TBLDATA WHERE FRMID='701' AND STS IN "
                                  "('1','2','6') ORDER BY ID")),
              (QStringList{"1|A|A|R|1", "2|B|C|W|-0.25", "6||B|L|0"}));
}

} // namespace
