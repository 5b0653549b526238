/*
 * Turns a sheet layout into an SVG document, kept in memory or written to a file in the data
 * folder. One SvgRun builds one document: it feeds styles, index marks, canvas elements and the
 * background to a LayoutSvgWriter in that order, then asks it for the bytes. The caller's stop
 * flag is shared by reference, read between elements and passed down into the cell and bubble
 * blocks. A stop or a failing block ends the walk but not the document, so callers get bytes
 * either way and learn of the failure through a separate Status and message.
 */
#include "designer/LayoutSvgExport.h"

#include "core/ErrorLog.h"
#include "core/Language.h"
#include "layout/SheetUnits.h"
#include "layout/export/ExportLabels.h"
#include "layout/export/LayoutColors.h"
#include "layout/export/LayoutSvgWriter.h"
#include "platform/WholeFile.h"
#include "platform/image/Picture.h"

#include <QFile>
#include <QFontMetricsF>

#include <optional>

namespace vendrel {

namespace {

// Canvas lengths: a dot is 4.8 twips on the designer's canvas, which the
// writer turns into 0.3 SVG pixels.
float twips(double dots)
{
    return SheetUnits::dotsToTwips(float(dots));
}

// Asked anew for each bubble block, so a choice changed during the export applies from the next
// such block on. The callback, when set, overrides both fields: if it answers {true, false} while
// the fields are {false, true}, the block is Magenta, not Characters.
BubblePrintMode printMode(const SvgRunOptions& o)
{
    const auto [twoColour, textLabel] =
        o.currentPrintChoices ? o.currentPrintChoices() : std::pair{o.twoColour, o.textLabel};
    if (twoColour) return textLabel ? BubblePrintMode::MagentaWithCharacters : BubblePrintMode::Magenta;
    return textLabel ? BubblePrintMode::Characters : BubblePrintMode::Plain;
}

// Holds references to the document, the options and the stop flag, so all three must outlive it.
// It reads the flag but does not set it itself.
class SvgRun
{
public:
    SvgRun(const LayoutDocument& doc, const SvgRunOptions& options, bool& stop, ProgressObserver* progress,
           ExportSteps* steps)
        : m_doc(doc), m_options(options), m_stop(stop), m_progress(progress), m_steps(steps),
          m_writer(SvgSheetGeometry::fromSheet(doc.geometry))
    {
        step();
    }

    QByteArray write(Status* failure, QString* failureMessage)
    {
        m_writer.addStyles(m_options.fontName, m_options.fontSize);
        step();
        m_writer.addIndexMarks(float(m_doc.indexWidth), float(m_doc.indexHeight));
        step();
        // The walk meets the three element templates (block, label,
        // picture) before the elements: never written, each takes its step.
        bool walking = true;
        for (int templ = 0; templ < ElementTemplates && walking; ++templ) {
            walking = !m_stop;
            if (walking) step();
        }
        for (const CanvasElementRef& e : elementsInCanvasOrder(m_doc)) {
            if (!walking || m_stop) break;
            // A position counts within the list of its own kind: position 2 means blocks[2],
            // labels[2] or images[2], depending on the kind.
            const size_t at = size_t(e.position);
            if (e.kind == CanvasElementKind::Label) {
                writeLabel(m_doc.labels[at]);
            } else if (e.kind == CanvasElementKind::Image) {
                writeImage(m_doc.images[at]);
            } else if (Status s = writeBlock(m_doc.blocks[at]); !s) {
                // %1 is filled first, then %2 and %3 in one call, so a percent sign and digit
                // inside the description are not taken for a placeholder. Error 5 of a type 7
                // block gives "Error 5", CR and the description.
                if (failure) *failure = s;
                // The cell block's message breaks with CR, the bubble block's with CR LF.
                if (failureMessage)
                    *failureMessage = QStringLiteral("Error %1%2%3")
                                          .arg(s.error().number)
                                          .arg(m_doc.blocks[at].blockType == 7 ? QStringLiteral("\r")
                                                                               : QStringLiteral("\r\n"),
                                               s.error().description);
                // Ends the walk before the next element; the failing one still takes its step
                // below.
                walking = false;
            }
            step();
        }
        // Read as the canvas read it: by the same decoder within the same
        // budget, and only while it is still a file (a pipe put in its place
        // since would hold the export for ever).
        QImage background;
        // A picture that cannot be loaded leaves the image null and the export goes on; neither
        // the failure status nor the message mentions it.
        if (!m_options.backgroundFile.isEmpty())
            if (auto loaded =
                    Picture::load(m_options.backgroundFile, FormatDetection::Contents, DecodeBudget::Shown))
                background = loaded->toImage();
        return m_writer.finish(background);
    }

    // Public because svgExportSteps counts these steps without making a run.
    static constexpr int ElementTemplates = 3;

private:
    void step()
    {
        if (m_steps) m_steps->step();
    }

    QString px(double dots) const { return svgNumber(m_writer.twipsToPixels(twips(dots))); }

    // Box blocks become a rectangle, with a caption unless they are of type 5, and always report
    // success. Type 7 goes to the cell writer and the rest to the bubble writer, whose status is
    // returned. A box block's columns and rows are its width and height in dots; for the others
    // they are passed on unconverted.
    Status writeBlock(const DesignBlock& b)
    {
        const QString type = QString::number(b.blockType), index = QString::number(b.index);
        if (b.isBoxBlock()) {
            const QString id = QStringLiteral("rect") + type + index;
            m_writer.addRect(id, px(b.left), px(b.top), px(b.columns), px(b.rows),
                             {QStringLiteral("none"), QStringLiteral("#000000"), QStringLiteral(".3px")});
            const bool barcode = b.blockType == 6;
            if (b.blockType == 5) return {};
            const float x =
                m_writer.twipsToPixels(twips(b.left)) + m_writer.twipsToPixels(twips(b.columns)) / 2;
            // The y of SVG text is its baseline, so it lies below the box's middle, further down
            // for the larger barcode font. With a top of 30 and a height of 20 pixels, the
            // barcode's baseline is 30 + 15 + 10 = 55 and the other's 30 + 9 + 10 = 49.
            const float y = m_writer.twipsToPixels(twips(b.top)) + (barcode ? 15 : 9) +
                            m_writer.twipsToPixels(twips(b.rows)) / 2;
            m_writer.addText((barcode ? QStringLiteral("bt") : QStringLiteral("ot")) + index,
                             (barcode ? QStringLiteral("*BAR") : QStringLiteral("*OCR")) + index +
                                 QLatin1Char('*'),
                             svgNumber(x), svgNumber(y),
                             barcode ? QStringLiteral("C39HrP48DlTt") : QStringLiteral("Arial"),
                             barcode ? QStringLiteral("34") : QStringLiteral("14"), {},
                             QStringLiteral("text-align:center;text-anchor:middle"));
            return {};
        }
        if (b.blockType == 7)
            return m_writer.addCellBlock(QStringLiteral("box7") + index, b.rows, b.columns, twips(b.left),
                                         twips(b.top), m_stop, m_progress);
        SvgBubbleBlock block;
        block.id = QStringLiteral("blk") + type + index;
        block.rows = b.rows;
        block.columns = b.columns;
        block.leftTwips = twips(b.left);
        block.topTwips = twips(b.top);
        block.mode = printMode(m_options);
        block.shape = b.shape;
        block.blockType = b.blockType;
        block.numericFromOne = m_doc.numericStart != 0;
        block.fontSize = m_options.fontSize;
        return m_writer.addBubbleBlock(block, m_stop, m_progress);
    }

    // The rectangle, if there is one, is added before the text because SVG paints later elements
    // over earlier ones.
    void writeLabel(const DesignLabel& label)
    {
        const LabelOptions o = LabelOptions::parse(namedLabelOptions(label.options));
        // A slot without a readable number counts as 0, so a label that has neither style set gets
        // no rectangle, only its text.
        const auto number = [&](LabelOptions::Slot slot) { return o.number(slot).valueOr(0.0); };
        const auto colour = [&](LabelOptions::Slot slot) {
            return QLatin1Char('#') + rgbToHex(qint32(number(slot)));
        };
        const QString index = QString::number(label.index);
        const int border = int(number(LabelOptions::BorderStyle));
        const int back = int(number(LabelOptions::BackStyle));
        // The slots named after tool tips carry the outline here: ToolTipMaxWidth its width and
        // ToolTipForeColor its colour. A width of 3 gives 3 * 0.3 = 0.9, written "0.9px".
        const QString strokeWidth =
            svgNumber(roundHalfEven(number(LabelOptions::ToolTipMaxWidth) * 0.3, 1)) + QStringLiteral("px");
        std::optional<SvgPaint> paint;
        if (border == 1 && back == 1)
            paint = SvgPaint{colour(LabelOptions::BackColor), colour(LabelOptions::ToolTipForeColor),
                             strokeWidth};
        else if (border == 0 && back == 1)
            paint = SvgPaint{colour(LabelOptions::BackColor), QStringLiteral("none"), QStringLiteral("0px")};
        else if (border == 1 && back == 0)
            paint = SvgPaint{QStringLiteral("none"), colour(LabelOptions::ToolTipForeColor), strokeWidth};
        if (paint)
            m_writer.addRect(QStringLiteral("lblrect") + index, px(label.left), px(label.top),
                             px(label.width), px(label.height), *paint);

        const QString fontName = o.text(LabelOptions::FontName);
        const float fontSize = float(number(LabelOptions::FontSize));
        const float y =
            m_writer.twipsToPixels(twips(label.top)) + textHeightPixels(label.text, fontName, fontSize);
        m_writer.addText(QStringLiteral("lbl") + index, label.text, px(label.left), svgNumber(y), fontName,
                         svgNumber(fontSize), {colour(LabelOptions::ForeColor), {}, {}},
                         QStringLiteral("text-align:left;text-anchor:top"));
    }

    // The height of all the text's lines in the label's font, in SVG pixels
    // (measured at 96 pixels per inch, one pixel being 15 twips).
    float textHeightPixels(const QString& text, const QString& fontName, float pointSize) const
    {
        // QFont accepts only point sizes above 0; otherwise the font keeps its default size.
        QFont font(fontName);
        if (pointSize > 0) font.setPointSizeF(pointSize);
        // Measuring against a one-pixel image keeps the heights independent of the screen's
        // resolution. Qt takes the resolution in dots per metre: 96 / 0.0254 rounds to 3780. The
        // image is made once and shared by later calls.
        static const QImage device = [] {
            QImage image(1, 1, QImage::Format_RGB32);
            const int dotsPerMetre = qRound(96 / 0.0254);
            image.setDotsPerMeterX(dotsPerMetre);
            image.setDotsPerMeterY(dotsPerMetre);
            return image;
        }();
        const QFontMetricsF metrics(font, &device);
        // Only LF is counted, so CR LF is one break: "a\nb" has 2 lines and an empty text has 1.
        const qsizetype lines = std::max<qsizetype>(1, text.count(QLatin1Char('\n')) + 1);
        // Goes through twips to share the scale of the positions: 2 lines of 16 pixels are 2 * 16
        // * 15 = 480 twips.
        return m_writer.twipsToPixels(float(lines * metrics.height() * 15.0));
    }

    void writeImage(const DesignImage& image)
    {
        m_writer.addImage(QStringLiteral("image") + QString::number(image.index), image.picture,
                          px(image.left), px(image.top), image.width, image.height);
    }

    const LayoutDocument& m_doc;
    const SvgRunOptions& m_options;
    bool& m_stop;
    ProgressObserver* m_progress;
    ExportSteps* m_steps;
    LayoutSvgWriter m_writer;
};

// Trimming comes before dropping, so a space next to a dropped character survives: " A/B: 1 "
// gives "AB 1", and "A ?" gives "A ". A title made only of refused characters gives an empty text.
QString fileNameTitle(const QString& title)
{
    static const QString refused = QStringLiteral("/\\:*?\"<>|");
    QString out;
    for (const QChar c : title.trimmed())
        if (!refused.contains(c) && c.unicode() >= 0x20) out += c;
    return out;
}

} // namespace

QByteArray layoutSvgDocument(const LayoutDocument& doc, const SvgRunOptions& options, bool& stop,
                             ProgressObserver* cellProgress, Status* failure, ExportSteps* steps,
                             QString* failureMessage)
{
    return SvgRun(doc, options, stop, cellProgress, steps).write(failure, failureMessage);
}

// A layout of 4 blocks, 2 labels and 1 picture gives 7 + 3 + 30 = 40.
int svgExportSteps(const LayoutDocument& doc)
{
    return int(doc.blocks.size() + doc.labels.size() + doc.images.size()) + SvgRun::ElementTemplates + 30;
}

LayoutSvgText layoutSvgText(const LayoutDocument& doc, const SvgRunOptions& options,
                            ProgressObserver* cellProgress)
{
    bool stop = false;
    Status failure;
    LayoutSvgText out;
    const QByteArray document =
        layoutSvgDocument(doc, options, stop, cellProgress, &failure, nullptr, &out.failureMessage);
    // A Status left unassigned counts as success, so this logs only after a failing block; the
    // text finished before it is still returned.
    if (!failure) logError(QStringLiteral("DGN-SVG"), failure.error(), {doc.geometry.sheetId});
    out.text = QString::fromUtf8(document);
    return out;
}

// The folder is joined as it stands, so it must end in its separator. Sheet 1000012 titled "Math"
// on 5 March at 14:07 gives "1000012 Math 0503.svg", or "1000012 Math 0503 1407.svg" when that
// exists. The day carries no year, so a file from the same day of an earlier year counts as
// existing too.
QString layoutExportPath(const QString& dataFolder, const LayoutDocument& doc, const QDateTime& now,
                         const QString& extension)
{
    const QString stem = dataFolder + QString::number(doc.geometry.sheetId) + QLatin1Char(' ') +
                         fileNameTitle(doc.geometry.title) + QLatin1Char(' ');
    const QString byDay = stem + now.toString(QStringLiteral("ddMM")) + extension;
    if (!QFile::exists(byDay)) return byDay;
    return stem + now.toString(QStringLiteral("ddMM HHmm")) + extension;
}

QString svgExportPath(const QString& dataFolder, const LayoutDocument& doc, const QDateTime& now)
{
    return layoutExportPath(dataFolder, doc, now, QStringLiteral(".svg"));
}

Result<QString> writeLayoutSvgExport(const LayoutDocument& doc, const SvgRunOptions& options,
                                     const QString& dataFolder, const QDateTime& now, bool& stop,
                                     ProgressObserver* cellProgress, ExportSteps* steps,
                                     QString* failureMessage)
{
    // Clears a stop left over from an earlier run; a stop requested before this call is dropped
    // with it.
    stop = false;
    const QString path = svgExportPath(dataFolder, doc, now);
    if (steps) steps->step();
    Status failure;
    const QByteArray document =
        layoutSvgDocument(doc, options, stop, cellProgress, &failure, steps, failureMessage);
    // A failing block does not fail the export: it is logged, told through failureMessage if
    // given, and the partial document is still written. An error comes back only when the file
    // cannot be written.
    if (!failure) logError(QStringLiteral("DGN-SVG"), failure.error(), {doc.geometry.sheetId});

    if (Status written = writeWholeFile(path, document); !written) return written.error();
    return path;
}

Result<SvgExportResult> exportLayoutSvg(const LayoutDocument& doc, bool saved, const SvgRunOptions& options,
                                        const QString& dataFolder, const QDateTime& now, bool& stop,
                                        LayoutOperator& who, ProgressObserver* cellProgress)
{
    // An unsaved layout is not an error: the result is a success with an empty path, which callers
    // must test before using it.
    if (!saved) {
        who.tell(languageText(372, QStringLiteral("DESIGN NOT SAVED!")), MessageIcon::Warning);
        return SvgExportResult{};
    }
    auto path = writeLayoutSvgExport(doc, options, dataFolder, now, stop, cellProgress);
    if (!path) return path.error();
    return SvgExportResult{*path, askToOpenExportedFile(*path, who)};
}

bool askToOpenExportedFile(const QString& path, LayoutOperator& who)
{
    // The whole question is one language text: a translation of it replaces
    // the file's name too.
    const QString question = languageText(373, QStringLiteral("SHEET LAYOUT EXPORTED!\r") + path +
                                                   QStringLiteral("\rDO YOU WANT OPEN FILE?"));
    return who.askYesNo(question, MessageDefaultButton::First) != MessageAnswer::No;
}

} // namespace vendrel
