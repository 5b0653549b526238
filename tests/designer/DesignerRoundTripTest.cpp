// A layout started from a page preset in the designer's way, given 40
// questions and a candidate block, saved, drawn as printed at 300 dpi,
// filled, scanned-like (turned, shifted, JPEG) and read through the reading
// path: every mark comes back. (The designer's canvas will place the blocks;
// here they are placed on the document directly.)

#include "core/Database.h"
#include "core/RunState.h"
#include "designer/DesignerTestSupport.h"
#include "designer/LayoutStore.h"
#include "layout/LayoutModel.h"
#include "layout/ScanSimulation.h"
#include "layout/SheetImage.h"
#include "platform/image/ImageWriter.h"
#include "platform/image/RasterConversion.h"
#include "reading/BatchReader.h"
#include "reading/ReadSheetStores.h"
#include "reading/ReadingSession.h"
#include "reading/SheetPictures.h"
#include "reading/ValueStoreNames.h"

#include <QDir>
#include <QSqlQuery>

namespace vendrel {
namespace {

using test::blockAtCell;

class RoundTrip : public test::DesignerDatabaseTest
{
};

class Outcomes : public BatchObserver
{
public:
    void sheetFinished(const SheetOutcome& o) override { outcomes.push_back(o); }
    std::vector<SheetOutcome> outcomes;
};

TEST_P(RoundTrip, APresetLayoutSavedPrintedFilledAndReadBack)
{
    LayoutDocument doc = newLayoutDocument(*pagePreset(0), 100, 100);
    doc.geometry.title = "Round trip";
    doc.blocks.push_back(blockAtCell(doc, 1, "FORM ID", 1, 2, 2, 10, 6));
    doc.blocks.push_back(blockAtCell(doc, 2, "QUESTION", 0, 2, 16, 20, 4));
    doc.blocks.push_back(blockAtCell(doc, 3, "QUESTION", 0, 12, 16, 20, 4));
    LayoutSaveOptions save;
    save.siteCode = 1234;
    save.quiet = true;
    const LayoutSaveResult saved = saveLayout(data.db, doc, who, save);
    ASSERT_EQ(saved.outcome, SaveOutcome::Saved) << saved.message.toStdString();
    EXPECT_TRUE(saved.cornersOutside.isEmpty()) << saved.cornersOutside.join(", ").toStdString();
    const qint64 sheetId = doc.geometry.sheetId;

    // Drawn from the stored rows, filled and scanned.
    auto sheetRows = database().query("SELECT * FROM T600SHEET WHERE SHEETID=?", data.db, {sheetId});
    ASSERT_TRUE(sheetRows.ok() && !sheetRows->eof());
    const LayoutSheet sheet = LayoutSheet::fromRecord(*sheetRows);
    std::vector<LayoutBlock> blocks;
    auto blockRows =
        database().query("SELECT * FROM T600BLOCK WHERE SHEETID=? ORDER BY BLOCKID", data.db, {sheetId});
    ASSERT_TRUE(blockRows.ok());
    for (; !blockRows->eof(); blockRows->moveNext())
        blocks.push_back(LayoutBlock::fromRecord(*blockRows));
    ASSERT_EQ(blocks.size(), 3u);
    const int idBlock = [&] {
        for (const LayoutBlock& b : blocks)
            if (b.name == "Info") return b.BlockID;
        return 0;
    }();
    SheetImageOptions draw;
    const QString candidate = "407215";
    for (int i = 0; i < candidate.size(); ++i) {
        const int digit = candidate.at(i).digitValue();
        draw.filledBubbles.push_back({idBlock, i, digit == 0 ? 9 : digit - 1});
    }
    QStringList answers;
    for (int q = 0; q < 40; ++q) {
        draw.filledBubbles.push_back({q < 20 ? 1 : 2, (q * 7) % 4, q % 20});
        answers << QString(QChar('A' + (q * 7) % 4));
    }
    auto drawn = drawSheetImage(sheet, blocks, draw);
    ASSERT_TRUE(drawn.ok()) << drawn.error().description.toStdString();
    ScanDistortion scan;
    scan.turnDegrees = 0.4;
    scan.shiftXmm = 1.5;
    scan.shiftYmm = -1;
    GreyImage grey = greyFromQImage(simulateScan(drawn->image, 300, scan));
    grey.dpi = 300;
    const QString scans = data.folder + "scans/";
    ASSERT_TRUE(QDir().mkpath(scans));
    JpegSaveOptions jpeg;
    jpeg.quality = 80;
    jpeg.dpi = 300;
    ASSERT_TRUE(saveJpeg(grey, scans + "sheet1.jpg", jpeg).ok());

    // Read as the reading station reads a folder of forms.
    ReadingSessionRequest request;
    request.readerType = ReaderType::Forms;
    request.sheetId = sheetId;
    auto session = openReadingSession(data.db, request);
    ASSERT_TRUE(session.ok()) << session.error().description.toStdString();
    auto names = valueStoreNames(request, sheetId);
    ASSERT_TRUE(names.ok());
    Connection valueDb = Connection::openSqlite(data.folder + names->databaseFile, nullptr, true);
    ASSERT_TRUE(valueDb.isOpen());
    AutoModePrompt prompt;
    EmptyFieldReader fields;
    ValueDatabaseStore store(valueDb, StoreTemplate::from(session->readingTemplate, false),
                             sheetPictureOptions(session->settings, session->readingTemplate, data.folder));
    ASSERT_TRUE(store.ensureTables().ok());
    BatchReader reader(*session, prompt, fields, &store);
    BatchOptions options;
    options.folder = scans;
    options.fileList = imageFolderEntries(scans);
    options.logPath = data.folder + names->logFile;
    Outcomes outcomes;
    const BatchCounts counts = reader.run(options, outcomes);
    ASSERT_EQ(outcomes.outcomes.size(), 1u);
    EXPECT_EQ(counts.good, 1) << outcomes.outcomes[0].issueText.toStdString();

    QSqlQuery q(valueDb.database());
    ASSERT_TRUE(q.exec("SELECT BLKNM, READVAL FROM TBLDATA"));
    std::map<QString, QString> read;
    while (q.next())
        read[q.value(0).toString()] = q.value(1).toString();
    EXPECT_EQ(read["Info"], candidate);
    // A form's question block reads its rows joined by "-".
    EXPECT_EQ(read["1"], answers.mid(0, 20).join('-'));
    EXPECT_EQ(read["2"], answers.mid(20, 20).join('-'));
    valueDb.close();
}

// The layout's value database is an SQLite file whatever the engine; the
// data database is one too here.
INSTANTIATE_TEST_SUITE_P(Engines, RoundTrip, ::testing::Values(SqlEngine::Sqlite),
                         [](const auto& info) { return test::engineName(info.param); });

} // namespace
} // namespace vendrel
