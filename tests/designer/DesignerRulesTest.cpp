// The designer window's rules without a window: its lists, captions and
// caption text, the layout property panel's checks and conversions, the
// canvas's extent, the reading settings it shows, the page presets against
// the reader's search windows and the placing of gallery tiles.

#include "designer/CanvasFrame.h"
#include "designer/DesignerCaptions.h"
#include "designer/DesignerLists.h"
#include "designer/DesignerSettings.h"
#include "designer/DesignerState.h"
#include "designer/DesignerTestSupport.h"
#include "designer/ElementSizes.h"
#include "designer/IndexMarkPlacement.h"
#include "designer/LayoutGallery.h"
#include "designer/LayoutPictures.h"
#include "designer/LayoutProperties.h"

#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>

#include <map>

using namespace vendrel;

namespace {

TEST(DesignerLists, DefaultChoicesAndNames)
{
    const struct
    {
        const char* list;
        const char* chosen; // nullptr: nothing chosen
        size_t size;
    } cases[] = {{"KEY", "DUZ NUMERIC", 9},
                 {"KEY1", "DUZ NUMERIC", 5},
                 {"BLK", "DUZ GENERAL", 15},
                 {"QUE", "DUZ GENERAL", 7},
                 {"BLOCK", "BLOCK", 3},
                 {"SHAPE", "CIRCLE", 2},
                 {"NEW", "A4 60x60 [37x54]", 4},
                 {"QUESTION", nullptr, 1},
                 {"ALIGN", nullptr, 9},
                 {"block", nullptr, 0},
                 {"", nullptr, 0}};
    for (const auto& c : cases) {
        const DesignerList list = designerList(QString::fromLatin1(c.list));
        EXPECT_EQ(list.entries.size(), c.size) << c.list;
        const auto chosen = list.defaultEntry();
        if (c.chosen)
            EXPECT_EQ(chosen ? chosen->name : QString(), QString::fromLatin1(c.chosen)) << c.list;
        else
            EXPECT_FALSE(chosen.has_value()) << c.list;
    }
    const DesignerList align = designerList(QStringLiteral("ALIGN"));
    const auto middle = std::find_if(align.entries.begin(), align.entries.end(),
                                     [](const DesignerListEntry& e) { return e.name == "Middle - Center"; });
    ASSERT_NE(middle, align.entries.end());
    EXPECT_EQ(middle->code, 2069);
    // The litho code and the letter types are offered for FORM ID, not SORTER;
    // code 1 is named by its list.
    const DesignerList key = designerList(QStringLiteral("KEY")), key1 = designerList(QStringLiteral("KEY1"));
    for (qint64 code : {10, 3, 41, 42}) {
        EXPECT_GE(key.rowOf(code), 0) << code;
        EXPECT_LT(key1.rowOf(code), 0) << code;
    }
    EXPECT_EQ(designerList(QStringLiteral("QUE")).entries[1].name, "DUZ NUMERIC INTEGER");
    EXPECT_EQ(designerList(QStringLiteral("BLK")).entries[1].name, "DUZ NUMERIC");
}

// Text 402 serves Close, Cancel and Revert; 408 Update and Apply; 708
// Clear, Remove and the Home button; only the check boxes pass their
// English caption as the default.
TEST(DesignerCaptions, SharedTextsKeepTheirOwnEnglishCaptions)
{
    std::map<int, QStringList> english;
    for (const DesignerCaption& c : designerCaptions()) {
        english[c.text] << QString::fromLatin1(c.english);
        EXPECT_EQ(c.defaultGiven,
                  QByteArray(c.control).startsWith("Check") || QByteArray(c.control).startsWith("chk"))
            << c.control;
    }
    EXPECT_EQ(english[402], (QStringList{"Close", "Cancel", "Cancel", "Revert", "Close"}));
    EXPECT_EQ(english[408], (QStringList{"Update", "Update", "Update", "Apply", "Apply"}));
    EXPECT_EQ(english[708], (QStringList{"Clear", "Remove", "&HOME"}));
    EXPECT_EQ(english[1643], (QStringList{"Please wait Loading Thumbnails....."}));
}

TEST(DesignerState, CaptionAndCounts)
{
    LayoutDocument doc;
    EXPECT_EQ(designerCaption(true, true, doc, true), "SHEET LAYOUT DESIGN");
    EXPECT_EQ(designerCaption(false, true, doc, false), "SHEET LAYOUT DESIGN (Untitled*)");
    doc.geometry.sheetId = 1234001;
    doc.geometry.title = "Exam A";
    EXPECT_EQ(designerCaption(false, true, doc, true), "SHEET LAYOUT DESIGN (1234001-Exam A)");
    EXPECT_EQ(designerCaption(false, true, doc, false), "SHEET LAYOUT DESIGN (1234001-Exam A*)");
    EXPECT_EQ(designerCaption(false, false, doc, false), "SHEET LAYOUT DESIGN");

    for (const char* title : {"QUESTION", "QUESTION", "FORM ID", "NAME", "SORTER", "CODE"})
        doc.blocks.push_back(DesignBlock{0, QString::fromLatin1(title)});
    const BlockCounts c = countBlocks(doc);
    EXPECT_EQ(c.formId, 1);
    EXPECT_EQ(c.sorter, 1);
    EXPECT_EQ(c.blocks, 2);
    EXPECT_EQ(c.questions, 2);
}

// Apply tests the boxes in order and stops at the first out of range.
TEST(LayoutPanel, ChecksAndConversions)
{
    const LayoutPanelText good{"Exam", "60", "60", "37", "50", "70", "70", "7", "7", 1};
    struct Case
    {
        const char* what;
        QString LayoutPanelText::*box;
        QString value;
        std::optional<LayoutPanelBox> refused;
        const char* message;
    };
    const QString thousand(1000, QLatin1Char('x'));
    const Case cases[] = {
        {"index letters", &LayoutPanelText::indexWidth, "abc", LayoutPanelBox::IndexWidth,
         "VALUE SHOULD BE BETWEEN 1-20!"},
        {"index 7a", &LayoutPanelText::indexWidth, "7a", {}, nullptr},
        {"spacing 0.5", &LayoutPanelText::spacingX, "0.5", LayoutPanelBox::SpacingX,
         "VALUE SHOULD BE BETWEEN 1-999!"},
        {"spacing 999", &LayoutPanelText::spacingX, "999", {}, nullptr},
        {"spacing 999.5", &LayoutPanelText::spacingY, "999.5", LayoutPanelBox::SpacingY,
         "VALUE SHOULD BE BETWEEN 1-999!"},
        {"spacing 6.0.1", &LayoutPanelText::spacingX, "6.0.1", {}, nullptr},
        {"rows 200", &LayoutPanelText::rows, "200", LayoutPanelBox::Rows, "VALUE SHOULD BE BETWEEN 1-199!"},
        {"rows 199", &LayoutPanelText::rows, "199", {}, nullptr},
        {"bubble 0", &LayoutPanelText::bubbleHeight, "0", LayoutPanelBox::BubbleHeight,
         "VALUE SHOULD BE BETWEEN 1-100!"},
        {"columns emptied", &LayoutPanelText::columns, "", LayoutPanelBox::Columns,
         "VALUE SHOULD BE BETWEEN 1-199!"},
        {"title blanks", &LayoutPanelText::title, "   ", LayoutPanelBox::Title, "ENTER SHEET LAYOUT TITLE!"},
        {"title 1,000 characters", &LayoutPanelText::title, thousand, LayoutPanelBox::Title,
         "The layout title can hold at most 50 characters."},
    };
    for (const Case& c : cases) {
        LayoutPanelText text = good;
        text.*c.box = c.value;
        LayoutProperties out;
        const auto refusal = checkLayoutPanel(text, &out);
        EXPECT_EQ(refusal.has_value(), c.refused.has_value()) << c.what;
        if (refusal && c.refused) {
            EXPECT_EQ(refusal->box, *c.refused) << c.what;
            EXPECT_EQ(refusal->message, QString::fromLatin1(c.message)) << c.what;
        }
    }
    // Two boxes out of range: only the first is told.
    LayoutPanelText both = good;
    both.spacingX = "0";
    both.columns = "0";
    EXPECT_EQ(checkLayoutPanel(both, nullptr)->box, LayoutPanelBox::SpacingX);

    const struct
    {
        const char* typed;
        int whole;
    } rounding[] = {{"7.5", 8}, {"6.5", 6}, {"7a", 7}, {" 12 ", 12}};
    for (const auto& r : rounding) {
        LayoutPanelText text = good;
        text.indexHeight = QString::fromLatin1(r.typed);
        text.rows = QString::fromLatin1(r.typed);
        LayoutProperties out;
        ASSERT_FALSE(checkLayoutPanel(text, &out)) << r.typed;
        EXPECT_EQ(out.indexHeight, r.whole) << r.typed;
        EXPECT_EQ(out.rows, r.whole) << r.typed;
    }
    LayoutPanelText padded = good;
    padded.title = "  Exam B  ";
    padded.spacingX = "60.25";
    LayoutProperties out;
    ASSERT_FALSE(checkLayoutPanel(padded, &out));
    EXPECT_EQ(out.title, "Exam B");
    EXPECT_FLOAT_EQ(out.spacingX, 60.25f);
}

TEST(LayoutPanel, BoxTextsSpansAndIndexSize)
{
    const struct
    {
        const char* typed;
        const char* shown;
    } leave[] = {{"60.125", "60.12"}, {"60.375", "60.38"}, {"6.0.1", "6"},
                 {"", "0"},           {"007", "7"},        {"59.75", "59.75"}};
    for (const auto& l : leave)
        EXPECT_EQ(spacingTextOnLeave(QString::fromLatin1(l.typed)), QString::fromLatin1(l.shown)) << l.typed;
    EXPECT_EQ(spanMillimetres(60, 37), 193); // 2280 dots, 193.04 mm
    EXPECT_EQ(spanMillimetres(70, 42), 255); // 3010 dots, 254.85 mm
    EXPECT_EQ(sheetDpiWithIndex("10,10,10,10;7,7;1", 9, 8, 1), "10,10,10,10;9,8;1");
    EXPECT_EQ(sheetDpiWithIndex("10,10,10,10;7,7;1", 7, 7, 1), "10,10,10,10;7,7;1");
    EXPECT_EQ(panelNumberText(60), "60");
    EXPECT_EQ(panelNumberText(59.75), "59.75");
}

// A block grid cell takes any number its single-precision field holds.
TEST(LayoutPanel, BlockGridCellsTakeWhatTheFieldHolds)
{
    const struct
    {
        QString typed;
        const char* refusal; // nullptr: taken
    } cases[] = {{"", "INVALID VALUE!"},
                 {"  ", "INVALID VALUE!"},
                 {"abc", "Invalid Input!"},
                 {"12a", "Invalid Input!"},
                 {"1" + QString(39, QLatin1Char('0')), "Invalid Input!"},
                 {"-1e39", "Invalid Input!"},
                 {"3.4e38", nullptr},
                 {" 120.5 ", nullptr},
                 {"-40", nullptr}};
    for (const auto& c : cases) {
        const auto refusal = blockGridCellRefusal(c.typed);
        EXPECT_EQ(refusal.value_or(QString()), QString::fromLatin1(c.refusal ? c.refusal : ""))
            << c.typed.toStdString();
    }
}

// The 16-bit scroll range: down the extent less the area plus the left
// margin at 5 twips a dot, across the extent less the area.
TEST(CanvasFrame, ScrollRangesPastSixteenBits)
{
    const struct
    {
        QSizeF extent;
        QSizeF area;
        int margin;
        bool overflows;
    } cases[] = {{{17334, 17334}, {15000, 10000}, 100, false},
                 {{17334, 10000 + 32767 - 500}, {15000, 10000}, 100, false},
                 {{17334, 10000 + 32767 - 499}, {15000, 10000}, 100, true},
                 {{15000 + 32768, 17334}, {15000, 10000}, 0, true},
                 {{15000 + 32767, 17334}, {15000, 10000}, 0, false}};
    for (const auto& c : cases)
        EXPECT_EQ(scrollRangeOverflows(c.extent, c.area, c.margin), c.overflows)
            << c.extent.width() << " x " << c.extent.height();
}

TEST(CanvasFrame, ExtentAndIndexHandle)
{
    const auto geometryOf = [](int rows, float spacingY) {
        SheetGeometry g;
        g.marginLeft = g.marginTop = 100;
        g.gridColumns = 37;
        g.gridRows = rows;
        g.spacingX = 60;
        g.spacingY = spacingY;
        g.deriveSizes();
        return g;
    };
    const struct
    {
        PaperSize paper;
        SheetGeometry geometry;
        double height;
    } cases[] = {{PaperSize::A4, test::presetLayoutAt(0, 100, 100).geometry, 17334},
                 {PaperSize::A4, test::presetLayoutAt(1, 100, 100).geometry, 17334},
                 {PaperSize::A4, geometryOf(50, 60), 17334},
                 {PaperSize::A4, geometryOf(60, 70), 21755},
                 {PaperSize::B5, test::presetLayoutAt(2, 100, 100).geometry, 14670},
                 {PaperSize::None, SheetGeometry{}, 255},
                 // 199 x 199 cells at 999 dots: far beyond 16-bit scroll ranges.
                 {PaperSize::A4,
                  [] {
                      SheetGeometry g;
                      g.marginLeft = g.marginTop = 100;
                      g.gridColumns = g.gridRows = 199;
                      g.spacingX = g.spacingY = 999;
                      g.deriveSizes();
                      return g;
                  }(),
                  (199 * 999 + 100) * 5 + 255}};
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(canvasExtent(c.paper, c.geometry).height, c.height) << c.geometry.gridRows;
    EXPECT_DOUBLE_EQ(canvasExtent(PaperSize::A4, geometryOf(50, 60)).pageWidth, 11909);
    EXPECT_DOUBLE_EQ(canvasExtent(PaperSize::B5, geometryOf(44, 60)).pageWidth, 9979);
    // The box round the paper stays on the canvas: its right line too.
    EXPECT_NEAR(paperOuterBox(PaperSize::A4).width(), 11928, 1e-9);
    EXPECT_NEAR(paperOuterBox(PaperSize::B5).height(), 14592, 1e-9);
    for (PaperSize paper : {PaperSize::A4, PaperSize::B5})
        EXPECT_GE(canvasExtent(paper, geometryOf(30, 60)).width, paperOuterBox(paper).width() + 15);

    const QRectF handle = indexMarkHandle(geometryOf(50, 60), 7, 7);
    EXPECT_NEAR(handle.left(), 285.6, 1e-3);
    EXPECT_NEAR(handle.top(), 285.6, 1e-3);
    EXPECT_NEAR(handle.width(), 100.8, 1e-3);
    EXPECT_NEAR(handle.height(), 100.8, 1e-3);
}

TEST(DesignerSettings, ReadingSettingsTheDesignerShows)
{
    const QString base = "1,5,6,7,13,21,24,25,30,32,33,36,37,38,39,40,42,47,59,60,64,65,74";
    EXPECT_EQ(readingSettingIds(3, true), base + ",71,72,75,76");
    EXPECT_EQ(readingSettingIds(3, false), base + ",71,72");
    EXPECT_EQ(readingSettingIds(1, false), base + ",71");
    EXPECT_EQ(readingSettingIds(2, true), base + ",72,75,76");
    EXPECT_EQ(readingSettingIds(0, false), base);
    EXPECT_EQ(designerSettingIds(), "19,35,41,52,54");
}

// With the reader's default search windows (setting 60: 60 pixels at the
// default search margins of 10) every preset's corner marks lie inside
// their windows on the preset's paper, also on a sheet shifted by 3 mm;
// the grids the presets had before left the bottom marks out.
TEST(PagePresets, CornerMarksLieInTheDefaultSearchWindows)
{
    IndexMarkSearch search;
    search.searchWindow = {60, 60, 60, 60, 60, 60, 60, 60};
    for (const PagePreset& preset : pagePresets()) {
        const LayoutDocument doc = newLayoutDocument(preset, 100, 100);
        EXPECT_TRUE(cornersOutsideSearch(doc, search).isEmpty())
            << preset.text.toStdString() << ": "
            << cornersOutsideSearch(doc, search).join(", ").toStdString();
    }
    // Margins below the centred ones are raised to them (a new database has
    // 50, 50: the marks would lie 20 dots from the paper's edge); larger ones
    // stay, and move the search margin of a side whose marks the default
    // window misses.
    EXPECT_EQ(smallestMarkMargin(60, 7), 85);
    EXPECT_EQ(smallestMarkMargin(70, 7), 90);
    EXPECT_EQ(newLayoutDocument(*pagePreset(0), 100, 100).geometry.marginsText, "10,10,10,10;7,7;1");
    const struct
    {
        int code, marginLeft, marginTop;
        int placedLeft, placedTop;
        const char* searchMargins;
    } margins[] = {{0, 50, 50, 130, 134, "10,10,10,10"},
                   {1, 50, 50, 130, 108, "10,10,10,10"},
                   {0, 100, 200, 130, 200, "10,1,10,10"},
                   {3, 160, 90, 160, 118, "10,10,10,10"}};
    for (const auto& m : margins) {
        const LayoutDocument doc = newLayoutDocument(*pagePreset(m.code), m.marginLeft, m.marginTop);
        EXPECT_EQ(doc.geometry.marginLeft, m.placedLeft) << m.code;
        EXPECT_EQ(doc.geometry.marginTop, m.placedTop) << m.code;
        EXPECT_EQ(doc.geometry.marginsText, QString::fromLatin1(m.searchMargins) + ";7,7;1") << m.code;
        IndexMarkSearch placed = search;
        const QStringList items = doc.geometry.marginsText.section(';', 0, 0).split(',');
        placed.marginTop = items[0].toInt();
        placed.marginBottom = items[1].toInt();
        placed.marginLeft = items[2].toInt();
        placed.marginRight = items[3].toInt();
        EXPECT_TRUE(cornersOutsideSearch(doc, placed).isEmpty())
            << m.code << ": " << cornersOutsideSearch(doc, placed).join(", ").toStdString();
    }

    const struct
    {
        int code, columns, rows;
    } before[] = {{0, 37, 50}, {1, 37, 42}, {2, 30, 44}, {3, 30, 38}};
    for (const auto& b : before) {
        LayoutDocument doc = newLayoutDocument(*pagePreset(b.code), 100, 100);
        doc.geometry.gridColumns = b.columns;
        doc.geometry.gridRows = b.rows;
        doc.geometry.deriveSizes();
        EXPECT_TRUE(cornersOutsideSearch(doc, search).contains("left bottom")) << b.code;
    }
}

// A new layout's corner marks lie in the middle of its paper, at least
// 5 mm inside every edge, whatever preset and whatever smaller margins the
// designer's setting holds; the marks of the presets' grids at the old
// margins (85 dots) lay 3.8 mm from the top and left edges and 11.5 and
// 12.0 mm from the right and bottom ones.
TEST(PagePresets, EveryPresetCentresItsMarksWellInsideThePaper)
{
    for (const PagePreset& preset : pagePresets()) {
        for (const int setting : {50, 100}) {
            SCOPED_TRACE(preset.text.toStdString() + " at " + std::to_string(setting));
            const LayoutDocument doc = newLayoutDocument(preset, setting, setting);
            const MarkEdgeDistances d = markEdgeDistances(doc);
            for (const double mm : {d.left, d.top, d.right, d.bottom})
                EXPECT_GE(mm, SmallestMarkEdgeMillimetres);
            // Evenly: within a dot (0.085 mm) of the opposite edge's distance.
            EXPECT_NEAR(d.left, d.right, 0.09);
            EXPECT_NEAR(d.top, d.bottom, 0.09);
            EXPECT_TRUE(edgesTooNearTheMarks(doc).isEmpty());
        }
    }
    LayoutDocument old = newLayoutDocument(*pagePreset(0), 100, 100);
    old.moveMargins(85, 85);
    const MarkEdgeDistances d = markEdgeDistances(old);
    EXPECT_NEAR(d.left, 3.77, 0.01);
    EXPECT_NEAR(d.right, 11.47, 0.01);
    EXPECT_NEAR(d.bottom, 11.98, 0.01);
    EXPECT_EQ(edgesTooNearTheMarks(old), (QStringList{"left", "top"}));
    EXPECT_TRUE(
        markEdgeWarning(old, edgesTooNearTheMarks(old)).contains("3.8 mm from the left edge, 3.8 mm"));
    // A mark dragged against the right edge.
    old.moveMargins(300, 150);
    EXPECT_EQ(edgesTooNearTheMarks(old), (QStringList{"right"}));
}

// The ink of a text painted at the sheet's 300 dots an inch, as a printer
// lays it out: the width and height up to its last inked dot.
QSize inkAt300Dpi(const QString& text, const QString& family, double points, bool bold, bool italic)
{
    QImage page(4000, 600, QImage::Format_RGB32);
    const int dotsPerMetre = qRound(300 / 0.0254);
    page.setDotsPerMeterX(dotsPerMetre);
    page.setDotsPerMeterY(dotsPerMetre);
    page.fill(Qt::white);
    QFont font(family);
    font.setPointSizeF(points);
    font.setBold(bold);
    font.setItalic(italic);
    {
        QPainter painter(&page);
        painter.setFont(font);
        painter.setPen(Qt::black);
        painter.drawText(QRectF(0, 0, page.width(), page.height()), Qt::AlignLeft | Qt::AlignTop, text);
    }
    int right = 0, bottom = 0;
    for (int y = 0; y < page.height(); ++y)
        for (int x = 0; x < page.width(); ++x)
            if (qGray(page.pixel(x, y)) < 200) {
                right = std::max(right, x + 1);
                bottom = std::max(bottom, y + 1);
            }
    return {right, bottom};
}

// The widest line of a text set letter by letter without kerning, as some
// word processors set it, at 300 dots an inch.
double unkernedWidthAt300Dpi(const QString& text, const QString& family, double points, bool bold,
                             bool italic)
{
    QImage page(1, 1, QImage::Format_RGB32);
    const int dotsPerMetre = qRound(300 / 0.0254);
    page.setDotsPerMeterX(dotsPerMetre);
    page.setDotsPerMeterY(dotsPerMetre);
    QFont font(family);
    font.setPointSizeF(points);
    font.setBold(bold);
    font.setItalic(italic);
    font.setKerning(false);
    font.setHintingPreference(QFont::PreferNoHinting);
    const QFontMetricsF metrics(font, &page);
    double widest = 0;
    for (const QString& line : text.split('\n')) {
        double width = 0;
        for (const QChar letter : line)
            width += metrics.horizontalAdvance(letter);
        widest = std::max(widest, width);
    }
    return widest;
}

// A label sized to its text is sized as the text prints at 300 dots an
// inch, with room to spare, so that no export's box cuts the end of it (a
// bold line of underscores measured on the screen came out short of its
// print, and a word processor needed half a percent more than the print's
// own measure).
TEST(LabelSize, ALabelHoldsItsTextAsPrinted)
{
    const struct
    {
        const char* text;
        const char* family;
        double points;
        bool bold, italic;
    } cases[] = {
        {"Name: ____________", "Arial", 14, true, false},
        {"____________", "Arial", 16, true, false},
        {"Candidate's \"name\" & class", "Times New Roman", 12, false, true},
        {"Roll number\nClass", "Courier New", 10, false, false},
        {"W", "Arial", 40, true, true},
        {"Candidate signature: ____________________", "Times New Roman", 14, true, false},
        {"Candidate signature: ____________________", "Times New Roman", 14, false, false},
        {"Candidate signature: ____________________", "Times New Roman", 12, true, false},
        {"AVAVAVAV Wolf's Toy: TTT.yyy", "Times New Roman", 16, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const QString options =
            QString::fromUtf8("|FontName¡%1|FontSize¡%2|FontBold¡%3|FontItalic¡%4|AutoSize¡True|")
                .arg(QLatin1String(c.family))
                .arg(c.points)
                .arg(c.bold ? "True" : "False")
                .arg(c.italic ? "True" : "False");
        const QSizeF box = printedLabelSize(QString::fromUtf8(c.text), options);
        const QSize ink =
            inkAt300Dpi(QString::fromUtf8(c.text), QLatin1String(c.family), c.points, c.bold, c.italic);
        const double unkerned = unkernedWidthAt300Dpi(QString::fromUtf8(c.text), QLatin1String(c.family),
                                                      c.points, c.bold, c.italic);
        // The print's ink and the letters set without kerning, each with
        // two percent to spare at least.
        EXPECT_GE(box.width(), 1.02 * ink.width());
        EXPECT_GE(box.width(), 1.02 * unkerned);
        EXPECT_GE(box.height(), ink.height());
        // Whole dots, and no wider than the print needs, its spare and a letter.
        EXPECT_EQ(box.width(), std::ceil(box.width()));
        EXPECT_LT(box.width(), 1.05 * std::max<double>(ink.width(), unkerned) + c.points * 300 / 72);
    }
    // An empty text keeps a blank's size.
    EXPECT_GT(printedLabelSize(QString(), QString::fromUtf8("|FontSize¡12|")).width(), 0);
}

// The page picture stored with a layout shows its index marks and blocks;
// its labels and pictures are not drawn on it.
TEST(LayoutGallery, ThePagePictureLeavesLabelsAndPicturesOut)
{
    LayoutDocument doc = newLayoutDocument(*pagePreset(0), 100, 100);
    const QString options =
        QString::fromUtf8("|FontName¡Times New Roman|FontSize¡16|FontBold¡True|ForeColor¡0|");
    const QString text = QStringLiteral("Candidate signature: ____________");
    const QSizeF size = printedLabelSize(text, options);
    doc.labels.push_back({1, text, options, 600, 600, size.width(), size.height()});
    QImage picture(200, 100, QImage::Format_RGB32);
    picture.fill(Qt::black);
    DesignImage image;
    image.index = 1;
    image.picture = picture;
    image.left = 600;
    image.top = 1200;
    image.width = 200;
    image.height = 100;
    doc.images.push_back(image);
    const QImage page = decodePicture(*encodeGif(drawLayoutThumbnail(doc)));
    ASSERT_FALSE(page.isNull());
    const double pixelsPerDot = 96.0 / 300;
    // Nothing but white where the label and the picture stand.
    int ink = 0;
    for (int y = int(600 * pixelsPerDot); y < int((1200 + 100 * 3.125) * pixelsPerDot); ++y)
        for (int x = int(600 * pixelsPerDot); x < int((600 + 200 * 3.125) * pixelsPerDot); ++x)
            if (page.pixel(x, y) != qRgb(255, 255, 255)) ++ink;
    EXPECT_EQ(ink, 0);
}

TEST(LayoutGallery, TilesWrapAtTheWidth)
{
    const std::vector<QSize> four(4, QSize(100, 150));
    TileRows rows = arrangeTiles(four, {8, 8}, 330, 8);
    EXPECT_EQ(rows.positions, (std::vector<QPoint>{{8, 8}, {116, 8}, {224, 8}, {8, 166}}));
    EXPECT_EQ(rows.height, 308);
    EXPECT_EQ(rows.wraps, 1);
    // No room for a second tile: one tile a row.
    rows = arrangeTiles(four, {8, 8}, 150, 8);
    EXPECT_EQ(rows.positions, (std::vector<QPoint>{{8, 8}, {8, 166}, {8, 324}, {8, 482}}));
    EXPECT_EQ(rows.wraps, 3);
    EXPECT_EQ(arrangeTiles(four, {8, 8}, 1000, 8).wraps, 0);
    // A new row starts below the tallest tile of the row before it.
    rows = arrangeTiles({QSize(100, 300), QSize(100, 150), QSize(100, 150)}, {8, 8}, 220, 8);
    EXPECT_EQ(rows.positions, (std::vector<QPoint>{{8, 8}, {116, 8}, {8, 316}}));
    EXPECT_EQ(rows.height, 458);
}

TEST(LayoutGallery, OfferedPrefixes)
{
    EXPECT_TRUE(isOfferedLayout(1234001, 1234));
    EXPECT_TRUE(isOfferedLayout(101005, 1234));
    EXPECT_TRUE(isOfferedLayout(112003, 1234));
    EXPECT_FALSE(isOfferedLayout(1000001, 1234));
    EXPECT_FALSE(isOfferedLayout(231, 1234));
    EXPECT_FALSE(isOfferedLayout(0, 1234));
}

} // namespace
