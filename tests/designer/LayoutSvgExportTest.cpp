// The SVG of a layout from the designer's elements: box blocks and their
// placeholders, labels with their borders, the printing modes, and the
// export's file in the data folder.

#include "designer/LayoutSvgExport.h"

#include "core/MessagePresenter.h"
#include "designer/BlockPanelRules.h"
#include "designer/CanvasEdits.h"
#include "designer/DesignerState.h"
#include "designer/DesignerTestSupport.h"

#include "../platform/ChildRun.h"
#include "support/NonRegularFiles.h"

#include <QDir>
#include <QFile>
#include <QSvgRenderer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace vendrel {
namespace {

using test::blockAtCell;

LayoutDocument sampleLayout()
{
    LayoutDocument doc = newLayoutDocument(*pagePreset(0), 100, 100);
    doc.geometry.sheetId = 1234005;
    doc.geometry.title = " Exam A ";
    return doc;
}

QString svgOf(const LayoutDocument& doc, const SvgRunOptions& options = {})
{
    bool stop = false;
    return QString::fromUtf8(layoutSvgDocument(doc, options, stop));
}

// The element of that id, as written.
QString element(const QString& svg, const QString& id)
{
    const qsizetype at = svg.indexOf(QStringLiteral("id=\"%1\"").arg(id));
    if (at < 0) return {};
    const qsizetype start = svg.lastIndexOf(QLatin1Char('<'), at);
    return svg.mid(start, svg.indexOf(QLatin1Char('>'), at) - start + 1);
}

// A block at canvas twips 1600, 3200 (333.3 and 666.7 dots) lies at 100,
// 200 pixels; its 333 x 100 dots are 99.9 x 30 pixels.
TEST(LayoutSvgExport, BoxBlocksAndTheirPlaceholders)
{
    LayoutDocument doc = sampleLayout();
    doc.blocks.push_back({12, "NAME", 4, 0, 100, 333, 1600 / 4.8, 3200 / 4.8});
    doc.blocks.push_back({13, "CODE", 6, 0, 100, 333, 1600 / 4.8, 1000});
    doc.blocks.push_back({14, "PHOTO", 5, 0, 300, 300, 100, 1500});
    const QString svg = svgOf(doc);
    EXPECT_EQ(element(svg, "rect412"),
              "<rect id=\"rect412\" x=\"100px\" y=\"200px\" width=\"99.9px\" "
              "height=\"30px\" fill=\"none\" stroke=\"#000000\" stroke-width=\".3px\"/>");
    EXPECT_EQ(element(svg, "ot12"), "<text id=\"ot12\" x=\"149.95px\" y=\"224px\" font-family=\"Arial\" "
                                    "font-size=\"17.5px\" style=\"text-align:center;text-anchor:middle\">");
    EXPECT_TRUE(svg.contains(">*OCR12*</text>"));
    EXPECT_TRUE(element(svg, "bt13").contains("y=\"330px\"")); // 300 + 15 + 15
    EXPECT_TRUE(svg.contains(">*BAR13*</text>"));
    EXPECT_FALSE(element(svg, "rect514").isEmpty());
    EXPECT_TRUE(element(svg, "ot14").isEmpty()) << "a picture block has no placeholder";
}

// Elements partly or wholly beyond the paper are written where they stand:
// nothing is clipped or left out for lying there.
TEST(LayoutSvgExport, ElementsBeyondThePaperAreWrittenWhereTheyStand)
{
    LayoutDocument doc = sampleLayout();
    // 2400 and 3600 dots (canvas twips 11520 and 17280): the box runs over
    // the right edge of the A4 paper (2481 dots; 744 of the page's 744 x 1052
    // units), the label lies below its foot (3507 dots; 1052 units).
    doc.blocks.push_back({12, "NAME", 4, 0, 100, 333, 11520 / 4.8, 1000});
    doc.labels.push_back(
        {1, "FOOT", QString::fromUtf8("|BorderStyle¡1|BackStyle¡0|"), 300, 17280 / 4.8, 200, 50});
    const QString svg = svgOf(doc);
    EXPECT_TRUE(element(svg, "rect412").contains(QStringLiteral("x=\"720px\"")))
        << element(svg, "rect412").toStdString();
    EXPECT_TRUE(element(svg, "rect412").contains(QStringLiteral("width=\"99.9px\"")));
    EXPECT_TRUE(svg.contains(QStringLiteral(">*OCR12*</text>")));
    EXPECT_TRUE(element(svg, "lblrect1").contains(QStringLiteral("y=\"1080px\"")))
        << element(svg, "lblrect1").toStdString();
    EXPECT_TRUE(svg.contains(QStringLiteral(">FOOT</text>")));
}

// Border widths scale by 0.3; the look follows border and back style.
TEST(LayoutSvgExport, LabelRectanglesFollowTheirBorderAndBackground)
{
    const struct
    {
        int border, back, width;
        const char* rect; // "" for none
    } cases[] = {
        {1, 1, 1, "fill=\"#FF0000\" stroke=\"#0000FF\" stroke-width=\"0.3px\""},
        {1, 0, 2, "fill=\"none\" stroke=\"#0000FF\" stroke-width=\"0.6px\""},
        {1, 0, 5, "fill=\"none\" stroke=\"#0000FF\" stroke-width=\"1.5px\""},
        {1, 0, 10, "fill=\"none\" stroke=\"#0000FF\" stroke-width=\"3px\""},
        {0, 1, 5, "fill=\"#FF0000\" stroke=\"none\" stroke-width=\"0px\""},
        {0, 0, 5, ""},
    };
    for (const auto& c : cases) {
        LayoutDocument doc = sampleLayout();
        const QString options = QString::fromUtf8("|FontName¡Arial|FontSize¡12|BackColor¡255|ForeColor¡65280|"
                                                  "BorderStyle¡%1|BackStyle¡%2|ToolTipForeColor¡16711680|"
                                                  "ToolTipMaxWidth¡%3|")
                                    .arg(c.border)
                                    .arg(c.back)
                                    .arg(c.width);
        doc.labels.push_back({7, "Hello", options, 1000, 2000, 200, 50});
        const QString svg = svgOf(doc);
        const QString rect = element(svg, "lblrect7");
        if (*c.rect) {
            EXPECT_TRUE(rect.startsWith(
                "<rect id=\"lblrect7\" x=\"300px\" y=\"600px\" width=\"60px\" height=\"15px\""))
                << rect.toStdString();
            EXPECT_TRUE(rect.contains(c.rect)) << rect.toStdString();
        } else {
            EXPECT_TRUE(rect.isEmpty()) << rect.toStdString();
        }
        const QString text = element(svg, "lbl7");
        EXPECT_TRUE(text.contains("font-family=\"Arial\" font-size=\"15px\" fill=\"#00FF00\""))
            << text.toStdString();
        EXPECT_TRUE(text.contains("x=\"300px\""));
    }
}

// Labels print their text one font height below their top; two lines, two heights.
TEST(LayoutSvgExport, LabelTextSitsBelowItsTop)
{
    const auto baseline = [](const QString& text) {
        LayoutDocument doc = sampleLayout();
        doc.labels.push_back(
            {1, text, QString::fromUtf8("|FontName¡Arial|FontSize¡10|"), 1000, 2000, 200, 50});
        const QString e = element(svgOf(doc), "lbl1");
        const qsizetype at = e.indexOf(" y=\"") + 4;
        return e.mid(at, e.indexOf("px", at) - at).toDouble();
    };
    const double one = baseline("one line") - 600, two = baseline("two\nlines") - 600;
    EXPECT_GT(one, 8);
    EXPECT_LT(one, 20);
    EXPECT_NEAR(two, 2 * one, 0.01);
}

TEST(LayoutSvgExport, ModesFromTheTwoColourAndTextLabelBoxes)
{
    LayoutDocument doc = sampleLayout();
    doc.blocks.push_back(blockAtCell(doc, 3, "AGE", 1, 0, 0, 10, 2));
    const struct
    {
        bool twoColour, textLabel;
        const char* bubbleClass;
        const char* character; // of row 0
    } cases[] = {{true, true, "gbblmgt", ">1<"},
                 {true, false, "gbblmgt", "></"},
                 {false, true, "gbblblk", ">1<"},
                 {false, false, "gbblblk", "></"}};
    for (const auto& c : cases) {
        SvgRunOptions options;
        options.twoColour = c.twoColour;
        options.textLabel = c.textLabel;
        const QString svg = svgOf(doc, options);
        EXPECT_TRUE(element(svg, "blk13").contains(c.bubbleClass)) << c.twoColour << c.textLabel;
        // Characters print magenta only in two colours, black otherwise.
        EXPECT_TRUE(element(svg, "blk13t").contains(c.twoColour && c.textLabel ? "gtxtmgt" : "gtxtblk"))
            << c.twoColour << c.textLabel;
        EXPECT_FALSE(svg.contains("gtxtgry"));
        const qsizetype at = svg.indexOf("id=\"blk13tr0c0\"");
        EXPECT_TRUE(svg.mid(at, 60).contains(c.character)) << svg.mid(at, 60).toStdString();
    }
    // Digits from 0 when the layout says so.
    doc.numericStart = 0;
    SvgRunOptions text;
    text.textLabel = true;
    const QString svg = svgOf(doc, text);
    EXPECT_TRUE(svg.mid(svg.indexOf("id=\"blk13tr0c0\""), 60).contains(">0<"));
}

// The document follows the order in which the elements came onto the canvas:
// the stored layout's blocks, then its labels and pictures, then what was
// placed since, of any kind, in the order of placing; the blocks a copy
// moves up count as placed anew, the highest first, before the copies.
TEST(LayoutSvgExport, ElementsPlacedSinceTheLoadComeLast)
{
    LayoutDocument doc = sampleLayout();
    doc.blocks.push_back(blockAtCell(doc, 1, "AGE", 1, 0, 0, 10, 2));
    doc.blocks.push_back(blockAtCell(doc, 2, "CLASS", 1, 5, 0, 10, 2));
    doc.labels.push_back({1, "TITLE", {}, 400, 300, 200, 50});
    DesignImage logo;
    logo.index = 1;
    logo.picture = QImage(10, 10, QImage::Format_RGB32);
    logo.picture.fill(Qt::red);
    logo.left = 700;
    logo.top = 300;
    logo.width = logo.height = 10;
    doc.images.push_back(logo);
    DesignerState state;
    placeElement(doc, state, 0, "Q", QPointF(400, 1200));                   // block 3
    placeElement(doc, state, LabelElementType, {}, QPointF(400, 2000));     // label 2
    ASSERT_TRUE(insertBlockCopies(doc, 0, "1", CopyDirection::Right).ok()); // 2 -> 3, 3 -> 4, copy 2

    const QString svg = svgOf(doc);
    const QStringList expected = {"blk11", "lbl1", "image1", "lbl2", "blk04", "blk13", "blk12"};
    qsizetype last = -1;
    for (const QString& id : expected) {
        const qsizetype at = svg.indexOf(QStringLiteral("id=\"%1\"").arg(id));
        ASSERT_GE(at, 0) << id.toStdString();
        EXPECT_GT(at, last) << id.toStdString() << " is out of order";
        last = at;
    }
}

// The export's file: identifier, title and day; the time once a file of
// the day exists; a title cut to what a file name holds.
// The trace background goes into the SVG as the canvas showed it; a path
// that no longer names a picture file (a pipe, a device, a folder put in its
// place) leaves it out at once. Each export runs in a child stopped after a
// few seconds.
TEST(LayoutSvgExport, TheBackgroundIsTakenOnlyFromAPictureFile)
{
    QTemporaryDir dir;
    QImage picture(200, 280, QImage::Format_RGB32);
    picture.fill(Qt::gray);
    const QString bmp = dir.filePath("trace.bmp");
    ASSERT_TRUE(picture.save(bmp, "BMP"));
    std::vector<std::pair<QString, bool>> cases{{bmp, true}, {dir.filePath("missing.bmp"), false}};
    int made = 0;
    for (const test::SpecialFile& special : test::specialFiles()) {
        const QString path = dir.filePath(QStringLiteral("special%1.bmp").arg(made++));
        ASSERT_TRUE(special.make(path)) << special.name;
        cases.emplace_back(path, false);
    }
    for (const auto& [path, taken] : cases) {
        SCOPED_TRACE(path.toStdString());
        SvgRunOptions options;
        options.backgroundFile = path;
        const test::ChildOutcome o = test::runInChild(
            [&](test::ChildOutcome& out) {
                const QString svg = svgOf(sampleLayout(), options);
                out.succeeded = svg.contains(QStringLiteral("</svg>"));
                out.numbers[0] = svg.contains(QStringLiteral("<image id=\"image1234005\"")) ? 1 : 0;
            },
            5);
        ASSERT_TRUE(o.finished) << "it waited or read without end";
        EXPECT_TRUE(o.succeeded);
        EXPECT_EQ(o.numbers[0] == 1, taken);
        EXPECT_LT(o.wallSeconds, 2.0);
    }
}

TEST(LayoutSvgExport, ExportFileNames)
{
    QTemporaryDir dir;
    const QString folder = dir.path() + QLatin1Char('/');
    const LayoutDocument doc = sampleLayout();
    const QDateTime december3(QDate(2026, 12, 3), QTime(14, 5));
    EXPECT_EQ(svgExportPath(folder, doc, december3), folder + "1234005 Exam A 0312.svg");
    QFile day(folder + "1234005 Exam A 0312.svg");
    ASSERT_TRUE(day.open(QIODevice::WriteOnly));
    day.close();
    EXPECT_EQ(svgExportPath(folder, doc, december3), folder + "1234005 Exam A 0312 1405.svg");

    LayoutDocument escaping = doc;
    escaping.geometry.title = "../../etc/passwd: a*b?";
    EXPECT_EQ(svgExportPath(folder, escaping, december3), folder + "1234005 ....etcpasswd ab 0312.svg");
}

TEST(LayoutSvgExport, ExportRunWritesTheFileAndOffersToOpenIt)
{
    test::ScriptedMessages messages;
    MessageBoxLayoutOperator who;
    QTemporaryDir dir;
    const QString folder = dir.path() + QLatin1Char('/');
    LayoutDocument doc = sampleLayout();
    doc.blocks.push_back(blockAtCell(doc, 1, "AGE", 1, 0, 0, 10, 2));
    const QDateTime now(QDate(2026, 12, 3), QTime(14, 5));
    bool stop = true; // left over from an earlier run

    auto unsaved = exportLayoutSvg(doc, false, {}, folder, now, stop, who);
    ASSERT_TRUE(unsaved.ok());
    EXPECT_TRUE(unsaved->path.isEmpty());
    EXPECT_EQ(messages.texts(), QStringList{"DESIGN NOT SAVED!"});
    EXPECT_TRUE(QDir(folder).entryList(QDir::Files).isEmpty());

    messages.answer(MessageAnswer::No);
    auto first = exportLayoutSvg(doc, true, {}, folder, now, stop, who);
    ASSERT_TRUE(first.ok()) << first.error().description.toStdString();
    EXPECT_EQ(first->path, folder + "1234005 Exam A 0312.svg");
    EXPECT_FALSE(first->openRequested);
    EXPECT_EQ(messages.texts().last(), "SHEET LAYOUT EXPORTED!\r" + first->path + "\rDO YOU WANT OPEN FILE?");
    QFile file(first->path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray written = file.readAll();
    EXPECT_TRUE(QSvgRenderer(written).isValid());
    EXPECT_TRUE(written.contains("id=\"blk11\""));

    messages.answer(MessageAnswer::Yes);
    auto second = exportLayoutSvg(doc, true, {}, folder, now, stop, who);
    ASSERT_TRUE(second.ok());
    EXPECT_EQ(second->path, folder + "1234005 Exam A 0312 1405.svg");
    EXPECT_TRUE(second->openRequested);
    EXPECT_EQ(QDir(folder).entryList(QDir::Files).size(), 2) << "no temporary file is left";
}

// A stop part-way still writes the file with what was finished before it.
TEST(LayoutSvgExport, AStoppedExportKeepsTheFinishedBlocks)
{
    test::ScriptedMessages messages;
    MessageBoxLayoutOperator who;
    QTemporaryDir dir;
    LayoutDocument doc = sampleLayout();
    doc.blocks.push_back(blockAtCell(doc, 1, "AGE", 1, 0, 0, 10, 2));
    doc.blocks.push_back(blockAtCell(doc, 2, "SEX", 0, 5, 0, 1, 2));
    doc.blocks.push_back(blockAtCell(doc, 3, "CLASS", 1, 10, 0, 10, 2));

    class StopAtThirdBlock : public ProgressObserver
    {
    public:
        bool* stop = nullptr;
        int started = 0;
        void progress(int done, int, const QString&) override
        {
            if (done == 0) ++started;
            if (started == 3 && done == 4) *stop = true;
        }
    } progress;
    bool stop = false;
    progress.stop = &stop;
    auto result = exportLayoutSvg(doc, true, {}, dir.path() + "/", QDateTime(QDate(2026, 12, 3), QTime(9, 0)),
                                  stop, who, &progress);
    ASSERT_TRUE(result.ok());
    EXPECT_TRUE(stop);
    QFile file(result->path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray written = file.readAll();
    EXPECT_TRUE(QSvgRenderer(written).isValid());
    EXPECT_TRUE(written.contains("id=\"blk11\"") && written.contains("id=\"blk02\""));
    EXPECT_FALSE(written.contains("id=\"blk13")) << "the stopped block leaves nothing";
    EXPECT_TRUE(written.contains("id=\"index4\""));
}

} // namespace
} // namespace vendrel
