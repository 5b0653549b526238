/*
 * Builds a layout in memory through the designer's own placing and copying calls, then runs it
 * through the store and the exporters, so a test can hold the results against each other. The
 * layout is saved three times: once as designed and once after each of two reopenings, with the
 * stored rows captured after the second and third. Bubble positions come from the last reopened
 * document, not the one first built. One result object collects everything, and the first step
 * that fails ends the run with its reason.
 */
#include "DesignedLayout.h"

#include "designer/BlockPanelRules.h"
#include "designer/CanvasEdits.h"
#include "designer/DesignerTestSupport.h"
#include "designer/ElementSizes.h"
#include "designer/LayoutExportCommand.h"
#include "designer/LayoutStore.h"
#include "designer/LayoutSvgExport.h"
#include "designer/ui/MessageBoxLayoutOperator.h"
#include "layout/SheetFrame.h"

namespace vendrel::e2e {

namespace {

// A label with every option of its options text.
const QString kStyledLabel = QString::fromUtf8(
    "|FontName¡Arial|FontBold¡True|FontItalic¡True|FontSize¡14|FontStrikethrough¡False|FontUnderline¡True|"
    "BackColor¡16777215|ForeColor¡0|CaptionAlignment¡2065|BackStyle¡1|BorderStyle¡1|"
    "ToolTipForeColor¡255|ToolTipMaxWidth¡1|AutoSize¡False|");

// Columns and rows count from zero, so cell(doc, 0, 0) is the margin corner itself. The document
// needs its margins and spacing before anything is placed.
QPointF cell(const LayoutDocument& doc, int column, int row)
{
    return {doc.geometry.marginLeft + column * double(doc.geometry.spacingX),
            doc.geometry.marginTop + row * double(doc.geometry.spacingY)};
}

// The bubble centres of a block, by column then row.
std::vector<std::vector<BubbleCentre>> bubbleCentres(const DesignBlock& b, const SheetGeometry& g,
                                                     bool byColumn)
{
    std::vector<std::vector<BubbleCentre>> out(size_t(byColumn ? b.columns : b.rows));
    const CellGrid<double> cells = CellGrid<double>::inDots(g, b.left, b.top);
    for (int c = 0; c < b.columns; ++c)
        for (int r = 0; r < b.rows; ++r) {
            const FramePoint<double> centre = cells.centre(r, c);
            // Points are appended, so the loop order sets the inner order: by column, each list
            // runs down the rows; by row, each runs across the columns. A block 5 wide and 1 high
            // gives one list of five by row, but five lists of one by column.
            out[size_t(byColumn ? c : r)].push_back({centre.x, centre.y});
        }
    return out;
}

// Places a question block of five options at a cell and 14 copies below it.
QString placeQuestions(LayoutDocument& doc, DesignerState& state, int column)
{
    const CanvasElementRef placed = placeElement(doc, state, 0, BlockTitles::Question, cell(doc, column, 12));
    // Set before the copies are made from this block, so that they start from five options. One
    // block and 14 copies give 15 questions a call, 30 for the two calls.
    doc.blocks[size_t(placed.position)].columns = 5; // the block panel's "columns" box
    auto copies = insertBlockCopies(doc, size_t(placed.position), QStringLiteral("14"), CopyDirection::Down);
    return copies ? QString() : copies.error().description;
}

} // namespace

DesignedLayout designLayoutAsTheWindowDoes(const Connection& db, const QString& dataFolder, bool textLabel,
                                           bool twoColour)
{
    DesignedLayout out;
    // Returns a copy of the result as filled so far, so a late failure still carries the sheet id
    // and the rows gathered before it.
    const auto fail = [&out](const QString& why) {
        out.failure = why;
        return out;
    };
    auto settings = loadDesignerSettings(db);
    if (!settings) return fail(settings.error().description);
    const PagePreset* preset = pagePreset(0);
    // The preset is fetched by position, so its text is checked too: the cell numbers below are
    // chosen for this grid.
    if (!preset || !preset->text.startsWith(QLatin1String("A4 60x60"))) return fail("no preset A4 60x60");
    LayoutDocument doc = newLayoutDocument(*preset, settings->marginLeft, settings->marginTop);
    doc.geometry.title = QStringLiteral("Mock \"exam\" of Ann's class");
    DesignerState state;

    // The candidate number: a numeric FORM ID block of 7 columns.
    const CanvasElementRef id = placeElement(doc, state, 1, BlockTitles::FormId, cell(doc, 2, 1));
    doc.blocks[size_t(id.position)].columns = 7;
    if (const QString why = placeQuestions(doc, state, 14); !why.isEmpty()) return fail(why);
    if (const QString why = placeQuestions(doc, state, 24); !why.isEmpty()) return fail(why);

    // Two labels dragged below the blocks, clear of every bubble, and a picture.
    const CanvasElementRef styled = placeElement(doc, state, LabelElementType, {}, cell(doc, 2, 30));
    // This reference is used up before the next placeElement, which may add to the same list and
    // leave it dangling.
    DesignLabel& first = doc.labels[size_t(styled.position)];
    first.text = QStringLiteral("Candidate's \"name\" & class");
    first.options = kStyledLabel;
    // Sized by hand to hold its text, as SAVE asks.
    const QSizeF needed = printedLabelSize(first.text, first.options);
    first.width = needed.width();
    first.height = needed.height();
    placeElement(doc, state, LabelElementType, {}, cell(doc, 2, 34));
    placeElement(doc, state, ImageElementType, {}, cell(doc, 30, 13),
                 imagePlaceholder(1, 50, 50, QColor(200, 220, 180)));
    for (const DesignLabel& l : doc.labels)
        out.labelTexts << l.text;

    MessageBoxLayoutOperator who;
    LayoutSaveOptions save;
    save.siteCode = 1234;
    save.quiet = true;
    // One fixed time serves all three saves and both exports, so the running clock cannot make
    // them differ.
    save.now = QDateTime(QDate(2026, 12, 14), QTime(9, 30));
    save.svg.fontName = settings->labelFontName;
    save.svg.fontSize = settings->labelFontSize;
    save.svg.textLabel = textLabel;
    save.svg.twoColour = twoColour;
    const LayoutSaveResult first_ = saveLayout(db, doc, who, save);
    if (first_.outcome != SaveOutcome::Saved) return fail(QStringLiteral("first save: ") + first_.message);
    // A save can succeed and still report corners outside, so the outcome alone is not enough.
    if (!first_.cornersOutside.isEmpty())
        return fail(QStringLiteral("corners outside: ") + first_.cornersOutside.join(QStringLiteral(", ")));
    out.sheetId = doc.geometry.sheetId;

    // The first save writes the elements in the order they were placed, a
    // stored layout's save in stored order: from the first reload on,
    // saving again changes nothing.
    auto settled = openStoredLayout(db, out.sheetId, *settings);
    if (!settled) return fail(settled.error().description);
    LayoutDocument stored = settled->doc;
    const LayoutSaveResult resaved = saveLayout(db, stored, who, save);
    if (resaved.outcome != SaveOutcome::Saved)
        return fail(QStringLiteral("first reload's save: ") + resaved.message);
    // Taken after the second save, not the first, whose element order may differ; rowsSavedAgain
    // follows the third.
    out.rowsSavedFirst = test::storedLayoutRows(db, out.sheetId);

    auto opened = openStoredLayout(db, out.sheetId, *settings);
    if (!opened) return fail(opened.error().description);
    LayoutDocument again = opened->doc;
    const LayoutSaveResult second = saveLayout(db, again, who, save);
    if (second.outcome != SaveOutcome::Saved) return fail(QStringLiteral("second save: ") + second.message);
    out.rowsSavedAgain = test::storedLayoutRows(db, out.sheetId);

    const SheetGeometry& g = again.geometry;
    out.bubbleWidth = g.bubbleWidth;
    out.bubbleHeight = g.bubbleHeight;
    for (const DesignBlock& b : again.blocks) {
        if (b.title == BlockTitles::FormId)
            out.idDigits = bubbleCentres(b, g, true);
        else if (b.title == BlockTitles::Question)
            out.options.push_back(bubbleCentres(b, g, false).front());
    }

    // The exports, as the export button writes them.
    LayoutExportOptions exported;
    // The same print options as the saves, so both boxes act alike on the stored layout and on the
    // exports.
    exported.svg = save.svg;
    exported.dataFolder = dataFolder;
    exported.now = save.now;
    LayoutExportCommand button;
    // SVG goes first: the calling test queues one answer for each export's question, in this
    // order.
    for (const int kind : {LayoutExportKinds::Svg, LayoutExportKinds::Word}) {
        exported.exportKind = kind;
        const LayoutExportResult written = button.click(again, true, exported, who);
        if (written.outcome != LayoutExportResult::Outcome::Written)
            return fail(QStringLiteral("export %1 was not written").arg(kind));
        (kind == LayoutExportKinds::Svg ? out.svgFile : out.wordFile) = written.path;
    }
    return out;
}

} // namespace vendrel::e2e
