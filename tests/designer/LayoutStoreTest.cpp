// Loading and saving layouts on both engines: what a save writes, the
// renumbering of blocks with their settings rows, broken stored layouts,
// a save that fails part-way, the stored pictures and SVG text, and the
// index mark check.

#include "designer/LayoutStore.h"

#include "designer/BlockOverlaps.h"
#include "designer/DesignerTestSupport.h"
#include "designer/ElementOptions.h"
#include "designer/IndexMarkPlacement.h"
#include "designer/LayoutPictures.h"
#include "support/PgServer.h"

#include <QPainter>
#include <QRegularExpression>
#include <QSvgRenderer>

namespace vendrel {
namespace {

using test::blockAtCell;
using test::DesignerDatabaseTest;

class LayoutStore : public DesignerDatabaseTest
{
protected:
    LayoutSaveOptions options()
    {
        LayoutSaveOptions o;
        o.siteCode = 1234;
        o.now = QDateTime(QDate(2026, 12, 3), QTime(14, 5));
        o.quiet = true;
        return o;
    }
    LayoutDocument load(qint64 id)
    {
        auto doc = loadLayout(data.db, id, 100, 100);
        EXPECT_TRUE(doc.ok()) << doc.error().description.toStdString();
        return doc.ok() ? *doc : LayoutDocument();
    }
    // A new layout of the A4 60x70 preset, 47 rows deep so that its bottom
    // marks lie in the reader's default bottom windows, holding an element
    // of every kind.
    LayoutDocument sampleDocument()
    {
        LayoutDocument doc = test::presetLayoutAt(1, 100, 100);
        doc.geometry.gridRows = 47;
        doc.geometry.deriveSizes();
        doc.geometry.title = "  Exam 'A'  ";
        doc.blocks.push_back(blockAtCell(doc, 1, "Pupil's name", 3, 1, 1, 26, 10));
        doc.blocks.push_back(blockAtCell(doc, 2, "FORM ID", 1, 12, 1, 10, 6));
        doc.blocks.push_back(blockAtCell(doc, 3, "QUESTION", 0, 20, 1, 20, 4, 2));
        DesignBlock ocr = blockAtCell(doc, 4, "NAME", 4, 1, 30, 120, 900);
        ocr.left += 12.25; // box blocks need not lie on the grid
        doc.blocks.push_back(ocr);
        doc.blocks.push_back(blockAtCell(doc, 6, "CODE", 7, 26, 30, 1, 8));
        doc.labels.push_back({2, "Name <& 'quoted'>",
                              QString::fromUtf8("|FontName¡Arial|FontSize¡8.25|BorderStyle¡1|BackStyle¡0|"),
                              250.5, 1000, 400, 60});
        QImage picture(40, 20, QImage::Format_ARGB32);
        picture.fill(QColor(10, 200, 30));
        doc.images.push_back(
            {1, QString::fromUtf8("|Strech¡True|FileName¡logo.png|"), picture, 1500, 120, 40, 20});
        doc.images.push_back({3, QString::fromUtf8("|Strech¡False|FileName¡|"), QImage(), 1500, 300, 30, 30});
        return doc;
    }
};

// Blocks are numbered others first, then FORM ID, then SORTER; the field
// value maps, output columns and value lists of each block follow it, those
// of blocks no longer there go.
TEST_P(LayoutStore, SaveRenumbersBlocksAndTheirSettingsRows)
{
    addSheet(1234001, "Renumbered");
    addBlock(1234001, 1, "A", 60, 70, 2, 5, 0);
    addBlock(1234001, 2, "Info", 120, 70, 6, 10, 1);
    addBlock(1234001, 3, "B", 300, 700, 600, 100, 45);
    addBlock(1234001, 5, "Info1", 600, 70, 2, 10, 1);
    addSettingsRow(611, 1234001, 21, "1", "A");
    addSettingsRow(611, 1234001, 22, "3", "B");
    addSettingsRow(611, 1234001, 23, "4", "GONE");
    addSettingsRow(611, 1234002, 24, "3", "OTHER LAYOUT");
    addSettingsRow(612, 1234001, 1, "Info", "Info-[Info][HEADER]");
    addSettingsRow(612, 1234001, 2, "3", "3-[B][ICR]");
    addSettingsRow(613, 1234001, 3, "B", "A,B,C");
    addSettingsRow(613, 1234001, 4, "GONE", "1,2");

    LayoutDocument doc = load(1234001);
    ASSERT_EQ(doc.blocks.size(), 4u);
    EXPECT_EQ(doc.blocks[1].title, "FORM ID");
    EXPECT_EQ(doc.blocks[3].title, "SORTER");
    LayoutSaveOptions overlapping = options(); // A and Info share ground here
    overlapping.overlapsAccepted = true;
    const LayoutSaveResult saved = saveLayout(data.db, doc, who, overlapping);
    ASSERT_EQ(saved.outcome, SaveOutcome::Saved) << saved.message.toStdString();

    EXPECT_EQ(
        data.rows("SELECT BLOCKID, BLKNM, BLOCKTYPE FROM T600BLOCK WHERE SHEETID=1234001 ORDER BY BLOCKID"),
        (QStringList{"1|A|0", "2|B|45", "3|Info|1", "4|Info1|1"}));
    EXPECT_EQ(data.scalar("SELECT MAXBLOCK FROM T600SHEET WHERE SHEETID=1234001").toInt(), 4);
    EXPECT_EQ(data.rows("SELECT MSTID, NAME, ID, DESCR FROM T000MASTER WHERE MSTID IN (611,612,613) "
                        "ORDER BY MSTID, CRIT1, ID"),
              (QStringList{"611|1|21|A", "611|2|22|B", "611|3|24|OTHER LAYOUT",
                           "612|Info|1|Info-[Info][HEADER]", "612|2|2|3-[B][ICR]", "613|B|2|A,B,C"}));
    // The document now carries the stored numbers; a reload gives the same.
    QList<int> numbers;
    for (const DesignBlock& b : doc.blocks)
        numbers << b.index;
    EXPECT_EQ(numbers, (QList<int>{1, 2, 3, 4}));
    EXPECT_EQ(doc.blocks[1].title, "B");
    EXPECT_EQ(load(1234001).blocks, doc.blocks);
}

// A layout saved and loaded again is the same layout, on both engines:
// geometry, every block, label and picture, titles with apostrophes.
TEST_P(LayoutStore, SavedAndLoadedLayoutsAreEqual)
{
    LayoutDocument doc = sampleDocument();
    const LayoutSaveResult saved = saveLayout(data.db, doc, who, options());
    ASSERT_EQ(saved.outcome, SaveOutcome::Saved) << saved.message.toStdString();
    EXPECT_EQ(doc.geometry.sheetId, 1234001);
    EXPECT_EQ(doc.geometry.title, "Exam 'A'");
    EXPECT_TRUE(saved.cornersOutside.isEmpty()) << saved.cornersOutside.join(", ").toStdString();

    const LayoutDocument loaded = load(1234001);
    EXPECT_EQ(loaded.geometry.title, "Exam 'A'");
    EXPECT_EQ(loaded.geometry.gridColumns, 37);
    EXPECT_EQ(loaded.geometry.gridRows, 47);
    EXPECT_FLOAT_EQ(loaded.geometry.spacingY, 70);
    EXPECT_EQ(loaded.geometry.bubbleHeight, 49);
    EXPECT_EQ(loaded.geometry.maxBlock, 5);
    EXPECT_EQ(loaded.geometry.sheetType, 1);
    EXPECT_EQ(loaded.geometry.marginsText, "10,10,10,10;7,7;1");
    EXPECT_EQ(loaded.blocks, doc.blocks);
    EXPECT_EQ(loaded.labels, doc.labels);
    EXPECT_EQ(loaded.images, doc.images);

    // Others first, FORM ID last; names and stored positions.
    EXPECT_EQ(
        data.rows("SELECT BLOCKID, BLKNM, BOXX, BOXY, HOR, VER, SHAPE FROM T600BLOCK ORDER BY BLOCKID"),
        (QStringList{"1|Pupil's name|120|140|10|26|0", "2|QUESTION|1260|140|4|20|2",
                     "3|NAME|102.25|2135|900|120|0", "4|CODE|1620|2170|8|1|0", "5|Info|780|140|6|10|0"}));
    EXPECT_EQ(data.rows("SELECT BLOCKTYPE, BLOCKID, BLKNM, BOXX, BOXY, HOR, VER FROM T600DESIGN ORDER BY "
                        "BLOCKTYPE, BLOCKID"),
              (QStringList{"90|2|LABEL|180.5|935|400|60", "91|1|IMAGE|1430|55|40|20",
                           "91|3|IMAGE|1430|235|30|30"}));
    // The header block got its value list; the picture without one is Null, never a zero byte.
    EXPECT_EQ(data.rows("SELECT ID, NAME, DESCR FROM T000MASTER WHERE MSTID=613"),
              QStringList{"4|CODE|0,1,2,3,4,5,6,7,8,9"});
    EXPECT_EQ(data.scalar("SELECT COUNT(*) FROM T600DESIGN WHERE BLOCKID=3 AND BLKIMAGE IS NULL").toInt(), 1);
    EXPECT_EQ(data.scalar("SELECT SHEETNM FROM T600SHEET").toString(), "Exam 'A'");
    EXPECT_TRUE(data.scalar("SELECT SHEETOPTS FROM T600SHEET").toString().contains(QChar(0x00A1)))
        << "a new layout keeps its own settings";
    EXPECT_EQ(data.scalar("SELECT DTCREAT FROM T600SHEET").toString(), layoutTimeText(options().now));

    // Saving again rewrites the same rows under the same identifier.
    ASSERT_EQ(saveLayout(data.db, doc, who, options()).outcome, SaveOutcome::Saved);
    EXPECT_EQ(data.scalar("SELECT COUNT(*) FROM T600SHEET").toInt(), 1);
    EXPECT_EQ(data.scalar("SELECT COUNT(*) FROM T600BLOCK").toInt(), 5);
    EXPECT_EQ(load(1234001).blocks, doc.blocks);
}

// The page picture is a GIF of an A4 page; the stored SVG renders, with
// the index marks where the grid puts them.
TEST_P(LayoutStore, StoredThumbnailAndSvgShowTheLayout)
{
    LayoutDocument doc = sampleDocument();
    ASSERT_EQ(saveLayout(data.db, doc, who, options()).outcome, SaveOutcome::Saved);

    const QByteArray gif = data.scalar("SELECT SHTIMG1 FROM T600SHEET").toByteArray();
    ASSERT_TRUE(gif.startsWith("GIF8")) << gif.left(8).toStdString();
    const QImage thumbnail = decodePicture(gif);
    ASSERT_EQ(thumbnail.size(), QSize(794, 1122));
    // The top-left index mark (21 x 21 dots centred at 70, 65) is black.
    EXPECT_EQ(QColor(thumbnail.pixel(22, 21)), QColor(Qt::black));
    EXPECT_EQ(QColor(thumbnail.pixel(5, 5)), QColor(Qt::white));

    const QByteArray svg = data.scalar("SELECT SHTSVG FROM T600SHEET").toString().toUtf8();
    ASSERT_TRUE(svg.startsWith("<?xml")) << svg.left(40).toStdString();
    QSvgRenderer renderer(svg);
    ASSERT_TRUE(renderer.isValid());
    QImage page(745, 1053, QImage::Format_RGB32);
    page.fill(Qt::white);
    QPainter painter(&page);
    renderer.render(&painter, QRectF(0, 0, 744.09448, 1052.3622));
    painter.end();
    // Marks centred at the grid's corners less half a cell: x 21 and 705,
    // y 19.5 and 1027.5 pixels; 6 pixels wide.
    for (const QPoint centre : {QPoint(21, 20), QPoint(705, 20), QPoint(21, 1027), QPoint(705, 1027)}) {
        EXPECT_LT(qGray(page.pixel(centre)), 60) << centre.x() << "," << centre.y();
        EXPECT_GT(qGray(page.pixel(centre + QPoint(8, 0))), 200) << centre.x() << "," << centre.y();
    }
    EXPECT_TRUE(svg.contains("id=\"blk15\"")) << "the FORM ID block carries its stored number";
    EXPECT_TRUE(svg.contains("id=\"rect43\""));
    EXPECT_TRUE(svg.contains("id=\"box74\""));
}

// A block of more cells than the save's cell bar counts (32767) ends the
// stored SVG there: the blocks before it are kept, the failure is told
// before the save is, and every row of the layout is written.
TEST_P(LayoutStore, ABlockTheSvgCannotHoldEndsTheStoredSvgThere)
{
    const struct
    {
        int type;
        const char* message;
    } cases[] = {{7, "Error 6\rOverflow"}, {0, "Error 6\r\nOverflow"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        messages.shown.clear();
        LayoutDocument doc = test::presetLayoutAt(1, 100, 100);
        doc.geometry.title = "Huge";
        doc.blocks.push_back(blockAtCell(doc, 1, "QUESTION", 0, 1, 1, 1, 4));
        DesignBlock huge = blockAtCell(doc, 2, "NAME", c.type, 1, 3, 2, 2);
        huge.rows = 200;
        huge.columns = 200;
        doc.blocks.push_back(huge);
        doc.blocks.push_back(blockAtCell(doc, 3, "QUESTION", 0, 20, 20, 1, 4));
        LayoutSaveOptions o = options();
        o.quiet = false;
        o.overlapsAccepted = true;
        struct : ProgressObserver
        {
            bool shown = false;
            int reports = 0;
            void progress(int, int, const QString&) override
            {
                shown = true;
                ++reports;
            }
            void finished() override { shown = false; }
        } cells;
        o.svgCells = &cells;
        ASSERT_EQ(saveLayout(data.db, doc, who, o).outcome, SaveOutcome::Saved);
        ASSERT_GE(messages.texts().size(), 2);
        EXPECT_EQ(messages.texts().first(), c.message);
        EXPECT_EQ(messages.texts().last(), "SHEET LAYOUT SAVED!");
        EXPECT_GT(cells.reports, 0) << "the save counts the cells on its bar";
        EXPECT_FALSE(cells.shown) << "the bar goes with the failure";
        const qint64 id = doc.geometry.sheetId;
        EXPECT_EQ(data.scalar("SELECT COUNT(*) FROM T600BLOCK WHERE SHEETID=?", {id}).toInt(), 3);
        const QByteArray svg =
            data.scalar("SELECT SHTSVG FROM T600SHEET WHERE SHEETID=?", {id}).toString().toUtf8();
        EXPECT_TRUE(QSvgRenderer(svg).isValid()) << "the document so far is whole";
        EXPECT_TRUE(svg.contains("id=\"blk01\"")) << "the block before it";
        EXPECT_FALSE(svg.contains("blk03")) << "nothing after it";
    }
}

// A stored layout keeps its identifier, a standard one (prefix 112) too;
// a layout whose row went meanwhile is stored anew.
TEST_P(LayoutStore, StoredLayoutsKeepTheirIdentifier)
{
    addSheet(112004, "Standard");
    addBlock(112004, 1, "A", 60, 70, 2, 5, 0);
    LayoutDocument standard = load(112004);
    ASSERT_EQ(saveLayout(data.db, standard, who, options()).outcome, SaveOutcome::Saved);
    EXPECT_EQ(standard.geometry.sheetId, 112004);
    EXPECT_EQ(data.rows("SELECT SHEETID FROM T600SHEET"), QStringList{"112004"});
    EXPECT_EQ(data.rows("SELECT SHEETID, BLOCKID FROM T600BLOCK"), QStringList{"112004|1"});

    ASSERT_TRUE(data.exec("DELETE FROM T600SHEET"));
    ASSERT_EQ(saveLayout(data.db, standard, who, options()).outcome, SaveOutcome::Saved);
    EXPECT_EQ(standard.geometry.sheetId, 1234001);
    EXPECT_EQ(data.scalar("SELECT COUNT(*) FROM T600BLOCK WHERE SHEETID=1234001").toInt(), 1);
}

// A broken stored layout is refused with a message naming it and the value.
TEST_P(LayoutStore, BrokenLayoutsAreRefusedByName)
{
    const struct
    {
        const char* change;
        const char* expected;
    } cases[] = {
        {"DELETE FROM T600SHEET", "Layout 1234001 is not stored"},
        {"UPDATE T600SHEET SET SHTWD=NULL", "Layout 1234001-Broken: SHTWD is empty"},
        {"UPDATE T600SHEET SET BXDISTV=NULL", "BXDISTV is empty"},
        {"UPDATE T600SHEET SET MAXBLOCK=NULL", "MAXBLOCK is empty"},
        {"UPDATE T600SHEET SET BXDISTH=0", "the horizontal spacing BxDistH is 0"},
        {"UPDATE T600SHEET SET SHEETDPI='10,10,10,10'", "SHEETDPI \"10,10,10,10\""},
        {"UPDATE T600SHEET SET SHEETDPI='10,10,10,10;7;1'", "SHEETDPI \"10,10,10,10;7;1\""},
        {"UPDATE T600BLOCK SET BLOCKID=1", "two blocks have the number 1"},
        {"UPDATE T600BLOCK SET BOXX=NULL WHERE BLOCKID=2", "block 2: BOXX is empty"},
        {"UPDATE T600DESIGN SET BLOCKID=7", "two labels have the number 7"},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(data.exec("DELETE FROM T600SHEET"));
        ASSERT_TRUE(data.exec("DELETE FROM T600BLOCK"));
        ASSERT_TRUE(data.exec("DELETE FROM T600DESIGN"));
        addSheet(1234001, "Broken");
        addBlock(1234001, 1, "A", 60, 70, 2, 5, 0);
        addBlock(1234001, 2, "B", 60, 140, 2, 5, 0);
        for (int label : {1, 2})
            ASSERT_TRUE(
                data.exec("INSERT INTO T600DESIGN(SHEETID,BLOCKID,BLKNM,BOXX,BOXY,HOR,VER,BLOCKTYPE,SHAPE) "
                          "VALUES(1234001,?,'LABEL',30,35,100,40,90,0)",
                          {label}));
        ASSERT_TRUE(data.exec(c.change));
        auto doc = loadLayout(data.db, 1234001, 100, 100);
        ASSERT_FALSE(doc.ok()) << c.change;
        EXPECT_TRUE(doc.error().description.contains(c.expected))
            << c.change << ": " << doc.error().description.toStdString();
    }
}

// Nulls that read as defaults: a block without a title, a label without a
// text, rows of other types skipped.
TEST_P(LayoutStore, MissingNamesReadAsDefaults)
{
    addSheet(1234001);
    addBlock(1234001, 1, QVariant(), 60, 70, 2, 5, 0);
    ASSERT_TRUE(
        data.exec("INSERT INTO T600DESIGN(SHEETID,BLOCKID,BLKNM,BOXX,BOXY,HOR,VER,BLOCKTYPE,SHAPE) VALUES "
                  "(1234001,1,NULL,30,35,100,40,90,0), (1234001,2,'X',30,35,100,40,92,0)"));
    // A stored picture that cannot be decoded leaves the element without one.
    ASSERT_TRUE(
        data.exec("INSERT INTO T600DESIGN(SHEETID,BLOCKID,BLKNM,BOXX,BOXY,HOR,VER,BLOCKTYPE,SHAPE,BLKIMAGE) "
                  "VALUES(1234001,1,'IMAGE',30,35,10,10,91,0,?)",
                  {QByteArray("not a picture")}));
    const LayoutDocument doc = load(1234001);
    ASSERT_EQ(doc.blocks.size(), 1u);
    EXPECT_EQ(doc.blocks[0].title, "BLOCK");
    ASSERT_EQ(doc.labels.size(), 1u);
    EXPECT_EQ(doc.labels[0].text, "LABEL");
    ASSERT_EQ(doc.images.size(), 1u);
    EXPECT_TRUE(doc.images[0].picture.isNull());
}

// Image options: old positional ones (stretch flag, then file name) are read
// by their place, named ones by their name, whatever their order.
// A save writes a label's fourteen option items in their order, those the
// label did not set at the values every reader takes for them, and a
// picture's two items, whatever order or spelling of True it was read in.
TEST_P(LayoutStore, SavedOptionsTextsHoldEveryItemInOrder)
{
    LayoutDocument doc = sampleDocument();
    doc.images[1].options = QString::fromUtf8("|FileName¡b.png|Strech¡true|");
    doc.images.push_back({4, QString(), QImage(), 1500, 500, 30, 30});
    ASSERT_EQ(saveLayout(data.db, doc, who, options()).outcome, SaveOutcome::Saved);
    EXPECT_EQ(
        data.rows("SELECT BLOCKID, BLKOPTS FROM T600DESIGN ORDER BY BLOCKTYPE, BLOCKID"),
        (QStringList{QString::fromUtf8("2||FontName¡Arial|FontBold¡False|FontItalic¡False|FontSize¡8.25|"
                                       "FontStrikethrough¡False|FontUnderline¡False|BackColor¡16777215|"
                                       "ForeColor¡0|CaptionAlignment¡2064|BackStyle¡0|BorderStyle¡1|"
                                       "ToolTipForeColor¡0|ToolTipMaxWidth¡0|AutoSize¡False|"),
                     QString::fromUtf8("1||Strech¡True|FileName¡logo.png|"),
                     QString::fromUtf8("3||Strech¡True|FileName¡b.png|"),
                     QString::fromUtf8("4||Strech¡False|FileName¡|")}));
    EXPECT_EQ(load(1234001).labels, doc.labels) << "the document holds what was stored";
}

TEST_P(LayoutStore, ImageOptionsReadByPlaceOrByName)
{
    addSheet(1234001);
    addBlock(1234001, 1, "A", 60, 70, 2, 5, 0);
    const struct
    {
        const char* stored;
        const char* stretch;
        const char* file;
    } cases[] = {
        {"True|/old.png", "True", "/old.png"},
        {"False", "False", ""},
        {"|/only file.png", "", "/only file.png"},
        {"|FileName\u00a1/new.png|Strech\u00a1True|", "True", "/new.png"},
        {"True|/old.png|ignored", "True", "/old.png"},
    };
    int number = 0;
    for (const auto& c : cases)
        ASSERT_TRUE(data.exec(
            "INSERT INTO T600DESIGN(SHEETID,BLOCKID,BLKNM,BOXX,BOXY,HOR,VER,BLOCKTYPE,SHAPE,BLKOPTS) "
            "VALUES(1234001,?,'IMAGE',30,35,10,10,91,0,?)",
            {++number, QString::fromUtf8(c.stored)}));
    const LayoutDocument doc = load(1234001);
    ASSERT_EQ(doc.images.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        const QString& options = doc.images[i].options;
        EXPECT_EQ(optionItem(options, "Strech"), cases[i].stretch) << cases[i].stored;
        EXPECT_EQ(optionItem(options, "FileName"), QString::fromUtf8(cases[i].file)) << cases[i].stored;
    }
}

// A save that fails part-way (here: the printed-element table is missing,
// after the blocks were rewritten) leaves the stored layout whole and the
// document as it was.
TEST_P(LayoutStore, ASaveFailingPartWayLeavesTheOldLayoutWhole)
{
    LayoutDocument doc = sampleDocument();
    ASSERT_EQ(saveLayout(data.db, doc, who, options()).outcome, SaveOutcome::Saved);
    addSettingsRow(611, 1234001, 40, "1", "Pupil's name");
    const auto everything = [&] {
        return data.rows("SELECT SHEETNM, MAXBLOCK, DTMODIF FROM T600SHEET") +
               data.rows("SELECT BLKNM, BLOCKID, BOXX FROM T600BLOCK ORDER BY BLOCKID") +
               data.rows(
                   "SELECT NAME, ID, DESCR FROM T000MASTER WHERE MSTID IN (611,612,613) ORDER BY MSTID, ID");
    };
    const QStringList before = everything();

    LayoutDocument changed = doc;
    changed.geometry.title = "Changed";
    changed.blocks.erase(changed.blocks.begin());
    changed.blocks[0].title = "SORTER";
    ASSERT_TRUE(data.exec("ALTER TABLE T600DESIGN RENAME TO T600DESIGNX"));
    messages.shown.clear();
    LayoutSaveOptions later = options();
    later.now = later.now.addDays(1);
    const LayoutSaveResult result = saveLayout(data.db, changed, who, later);
    ASSERT_TRUE(data.exec("ALTER TABLE T600DESIGNX RENAME TO T600DESIGN"));

    EXPECT_EQ(result.outcome, SaveOutcome::Failed);
    ASSERT_EQ(messages.shown.size(), 1) << "the failure is told";
    // As a failed statement is told: "ERROR# ", its number, a line break and
    // the database's reason.
    const QString told = messages.texts()[0];
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^ERROR# -?\\d+\r\n\\S")).match(told).hasMatch())
        << told.toStdString();
    EXPECT_TRUE(told.contains(QStringLiteral("T600DESIGN"), Qt::CaseInsensitive)) << told.toStdString();
    EXPECT_EQ(everything(), before);
    EXPECT_EQ(changed.geometry.title, "Changed");
    EXPECT_EQ(changed.blocks.size(), doc.blocks.size() - 1);
    EXPECT_EQ(load(1234001).labels, doc.labels);
}

TEST_P(LayoutStore, RefusedSaves)
{
    LayoutDocument old = sampleDocument();
    old.geometry.sheetType = 2;
    EXPECT_EQ(saveLayout(data.db, old, who, options()).outcome, SaveOutcome::Refused);
    ASSERT_EQ(messages.texts(), QStringList{"Old Version Changes cannot be Saved!"});

    LayoutDocument untitled = sampleDocument();
    untitled.geometry.title = "   ";
    EXPECT_EQ(saveLayout(data.db, untitled, who, options()).outcome, SaveOutcome::TitleNeeded);

    LayoutDocument wordy = sampleDocument();
    wordy.geometry.title = QString(256, 'x');
    EXPECT_EQ(saveLayout(data.db, wordy, who, options()).outcome, SaveOutcome::Refused);
    EXPECT_EQ(messages.shown.size(), 2);
    EXPECT_EQ(data.scalar("SELECT COUNT(*) FROM T600SHEET").toInt(), 0);

    // A completed save says so unless it was asked to be quiet.
    LayoutDocument doc = sampleDocument();
    LayoutSaveOptions told = options();
    told.quiet = false;
    ASSERT_EQ(saveLayout(data.db, doc, who, told).outcome, SaveOutcome::Saved);
    EXPECT_EQ(messages.texts().last(), "SHEET LAYOUT SAVED!");
}

// Index marks must stay within the reader's search windows on a sheet
// shifted by 3 mm; a layout whose marks would not is saved with a warning
// naming the corners.
TEST_P(LayoutStore, IndexMarksOutsideTheSearchWindowsAreWarnedOf)
{
    LayoutDocument doc = sampleDocument();
    doc.geometry.gridRows = 30; // bottom marks at 2235 dots, above the bottom windows
    doc.geometry.deriveSizes();
    LayoutSaveOptions told = options();
    const LayoutSaveResult saved = saveLayout(data.db, doc, who, told);
    ASSERT_EQ(saved.outcome, SaveOutcome::Saved);
    EXPECT_EQ(saved.cornersOutside, (QStringList{"left bottom", "right bottom"}));
    ASSERT_EQ(messages.shown.size(), 1);
    EXPECT_TRUE(messages.texts()[0].contains("1234001-Exam 'A'"));
    EXPECT_TRUE(messages.texts()[0].contains("index marks at the left bottom and right bottom corners"))
        << messages.texts()[0].toStdString();

    // The same check straight: small windows (setting 60) miss the bottom
    // marks of a grid ending 1.4 inches above the paper's edge; the default
    // windows hold them.
    LayoutDocument full = newLayoutDocument(*pagePreset(1), 100, 100);
    full.geometry.gridRows = 42;
    full.geometry.deriveSizes();
    IndexMarkSearch search;
    EXPECT_TRUE(cornersOutsideSearch(full, search).isEmpty());
    search.searchWindow = {60, 60, 60, 60, 60, 60, 60, 60};
    EXPECT_EQ(cornersOutsideSearch(full, search), (QStringList{"left bottom", "right bottom"}));
    // A grid pushed right puts the right marks beyond the page's search margin.
    full.moveMargins(300, 100);
    EXPECT_EQ(cornersOutsideSearch(full, IndexMarkSearch{}), (QStringList{"right top", "right bottom"}));
}

// A layout that tests use, or that has field settings, is marked as such;
// its reading template alone does not count.
TEST_P(LayoutStore, UseNotice)
{
    const QString notice = "Sheet layout used in further process, should not be modified!";
    const struct
    {
        const char* use;
        bool noted;
    } cases[] = {{"INSERT INTO T603ANSWER(EXID,SHEETID,BLOCKID) VALUES(0,1234001,'1')", false},
                 {"INSERT INTO T603ANSWER(EXID,SHEETID,BLOCKID) VALUES(12,1234001,'1')", true},
                 {"INSERT INTO T000MASTER(ID,NAME,MSTID,CRIT1) VALUES(1,'3',611,1234001)", true},
                 {"INSERT INTO T000MASTER(ID,NAME,MSTID,CRIT1) VALUES(1,'3',612,1234001)", true},
                 {"INSERT INTO T000MASTER(ID,NAME,MSTID,CRIT1) VALUES(3,'B',613,1234001)", false},
                 {"INSERT INTO T603ANSWER(EXID,SHEETID,BLOCKID) VALUES(12,1234002,'1')", false}};
    for (const auto& c : cases) {
        ASSERT_TRUE(data.exec("DELETE FROM T603ANSWER"));
        ASSERT_TRUE(data.exec("DELETE FROM T000MASTER WHERE MSTID IN (611,612,613)"));
        ASSERT_TRUE(data.exec(c.use));
        auto note = layoutUseNotice(data.db, 1234001);
        ASSERT_TRUE(note.ok()) << note.error().description.toStdString();
        EXPECT_EQ(*note, c.noted ? notice : QString()) << c.use;
    }
}

// Blocks whose bubbles lie on one another are named before anything is
// written; saved only once the operator accepts them.
TEST_P(LayoutStore, OverlappingBlocksAreNamedBeforeTheSave)
{
    LayoutDocument doc = sampleDocument();
    // A question block dropped exactly on the other one.
    doc.blocks.push_back(blockAtCell(doc, 7, "QUESTION", 0, 20, 1, 20, 4, 2));
    LayoutSaveOptions o = options();
    const LayoutSaveResult asked = saveLayout(data.db, doc, who, o);
    ASSERT_EQ(asked.outcome, SaveOutcome::OverlapsFound);
    EXPECT_TRUE(
        asked.message.contains("QUESTION (block 3, column 21, row 2) and QUESTION (block 7, column 21, "
                               "row 2)"))
        << asked.message.toStdString();
    EXPECT_TRUE(asked.message.endsWith("Save the layout all the same?"));
    EXPECT_TRUE(messages.shown.isEmpty()) << "the window asks, not the save";
    EXPECT_EQ(data.scalar("SELECT COUNT(*) FROM T600SHEET").toInt(), 0);
    EXPECT_EQ(doc.geometry.sheetId, 0);

    o.overlapsAccepted = true;
    ASSERT_EQ(saveLayout(data.db, doc, who, o).outcome, SaveOutcome::Saved);
    EXPECT_EQ(data.scalar("SELECT COUNT(*) FROM T600BLOCK").toInt(), 6);
}

TEST(BlockOverlaps, OnlySharedReadAreasCount)
{
    LayoutDocument doc = test::presetLayoutAt(0, 100, 100);
    const auto question = [&](int index, double column, double row) {
        DesignBlock b = blockAtCell(doc, index, "QUESTION", 0, 0, 0, 10, 4);
        b.left += column * 60;
        b.top += row * 60;
        return b;
    };
    const struct
    {
        const char* what;
        std::vector<DesignBlock> blocks;
        size_t overlaps;
    } cases[] = {
        {"side by side", {question(1, 0, 0), question(2, 4, 0)}, 0},
        {"one under the other", {question(1, 0, 0), question(2, 0, 10)}, 0},
        {"on one another", {question(1, 0, 0), question(2, 0, 0)}, 1},
        {"half a cell aside", {question(1, 0, 0), question(2, 3.5, 0)}, 1},
        {"bubbles' gaps only", {question(1, 0, 0), question(2, 3.8, 0)}, 0},
        {"an OCR field over bubbles",
         {question(1, 0, 0),
          [&] {
              DesignBlock ocr = blockAtCell(doc, 2, "NAME", 4, 2, 5, 60, 300);
              return ocr;
          }()},
         1},
        {"three in one place", {question(1, 0, 0), question(2, 0, 0), question(3, 0, 0)}, 3},
    };
    for (const auto& c : cases) {
        doc.blocks = c.blocks;
        EXPECT_EQ(overlappingBlocks(doc).size(), c.overlaps) << c.what;
    }
}

// Two stations on one data database: the second station's save since the
// first loaded the layout is not overwritten; the first is told when it was
// made, and saves once it has loaded the layout again.
TEST_P(LayoutStore, ASaveKeepsAnotherStationsSave)
{
    LayoutDocument first = sampleDocument();
    ASSERT_EQ(saveLayout(data.db, first, who, options()).outcome, SaveOutcome::Saved);
    const qint64 id = first.geometry.sheetId;

    Connection other = GetParam() == SqlEngine::Postgres
                           ? test::PgServer::instance().connect(data.db.database().databaseName())
                           : Connection::openSqlite(data.folder + QStringLiteral("DBOMR12.mdb"));
    ASSERT_TRUE(other.isOpen());
    {
        auto loaded = loadLayout(other, id, 100, 100);
        ASSERT_TRUE(loaded.ok()) << loaded.error().description.toStdString();
        LayoutDocument second = *loaded;
        second.blocks[0].top += 60;
        LayoutSaveOptions later = options();
        later.now = later.now.addSecs(95);
        ASSERT_EQ(saveLayout(other, second, who, later).outcome, SaveOutcome::Saved);
    }
    const QStringList theirs = data.rows("SELECT BLOCKID, BOXX, BOXY FROM T600BLOCK ORDER BY BLOCKID");

    first.blocks[1].left += 120;
    LayoutSaveOptions mine = options();
    mine.now = mine.now.addSecs(200);
    const LayoutSaveResult refused = saveLayout(data.db, first, who, mine);
    ASSERT_EQ(refused.outcome, SaveOutcome::ChangedElsewhere);
    EXPECT_TRUE(refused.message.contains(layoutTimeText(options().now.addSecs(95))))
        << refused.message.toStdString();
    EXPECT_TRUE(refused.message.contains("another station"));
    EXPECT_EQ(data.rows("SELECT BLOCKID, BOXX, BOXY FROM T600BLOCK ORDER BY BLOCKID"), theirs);
    EXPECT_EQ(data.scalar("SELECT DTMODIF FROM T600SHEET").toString(),
              layoutTimeText(options().now.addSecs(95)));

    // Loaded again, the layout saves; the other station is now the one refused.
    LayoutDocument reloaded = load(id);
    ASSERT_EQ(saveLayout(data.db, reloaded, who, mine).outcome, SaveOutcome::Saved);
    auto stale = loadLayout(other, id, 100, 100);
    ASSERT_TRUE(stale.ok());
    stale->savedAt = layoutTimeText(options().now.addSecs(95));
    EXPECT_EQ(saveLayout(other, *stale, who, options()).outcome, SaveOutcome::ChangedElsewhere);
    other.close();
}

INSTANTIATE_TEST_SUITE_P(Engines, LayoutStore, ::testing::Values(SqlEngine::Sqlite, SqlEngine::Postgres),
                         [](const auto& info) { return test::engineName(info.param); });

} // namespace
} // namespace vendrel
