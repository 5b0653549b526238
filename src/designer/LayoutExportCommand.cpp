#include "designer/LayoutExportCommand.h"

#include "core/ErrorLog.h"
#include "core/Language.h"
#include "layout/SheetDrawing.h"

namespace vendrel {

namespace {

// Ends the running state however the export ends, so that the button
// always returns to "EXPORT".
class RunningScope
{
public:
    RunningScope(bool& running, const std::function<void(bool)>& changed)
        : m_running(running), m_changed(changed)
    {
        m_running = true;
        if (m_changed) m_changed(true);
    }
    ~RunningScope()
    {
        m_running = false;
        if (m_changed) m_changed(false);
    }

private:
    bool& m_running;
    const std::function<void(bool)>& m_changed;
};

} // namespace

int exportLabelStyle(bool twoColour, bool textLabel)
{
    if (twoColour && textLabel) return 1;
    if (twoColour) return 2;
    if (textLabel) return 3;
    return 0;
}

LayoutExportInput layoutExportInput(const LayoutDocument& doc, const LayoutExportOptions& options,
                                    const SheetUnits& units)
{
    const auto twips = [&](double dots) { return units.dotsToTwips(float(dots)); };
    LayoutExportInput input;
    input.paperSize = options.paperSize;
    input.labelStyle = exportLabelStyle(options.svg.twoColour, options.svg.textLabel);
    if (const auto current = options.svg.currentPrintChoices)
        input.currentLabelStyle = [current] {
            const auto [twoColour, textLabel] = current();
            return exportLabelStyle(twoColour, textLabel);
        };
    input.indexMarkWidth = doc.indexWidth * 3;
    input.indexMarkHeight = doc.indexHeight * 3;
    input.timelineMarks = options.timeline;
    input.numericFromOne = doc.numericStart != 0;
    input.labelFontName = options.svg.fontName;
    input.labelFontSize = options.svg.fontSize;
    for (const CanvasElementRef& element : elementsInCanvasOrder(doc)) {
        const size_t at = size_t(element.position);
        if (element.kind == CanvasElementKind::Label) {
            const DesignLabel& l = doc.labels[at];
            input.elements.emplace_back(ExportLabelElement{
                l.index, twips(l.left), twips(l.top), twips(l.width), twips(l.height), l.text, l.options});
            continue;
        }
        if (element.kind != CanvasElementKind::Block) continue; // the documents hold no pictures
        const DesignBlock& b = doc.blocks[at];
        ExportBlockElement e;
        e.index = b.index;
        e.rows = b.rows;
        e.columns = b.columns;
        e.blockType = b.blockType;
        e.shape = b.shape;
        e.left = twips(b.left);
        e.top = twips(b.top);
        e.width = twips(b.width(doc.geometry));
        e.height = twips(b.height(doc.geometry));
        input.elements.emplace_back(e);
    }
    return input;
}

int exportProgressMaximum(const LayoutDocument& doc, int exportKind)
{
    if (exportKind == LayoutExportKinds::Svg) return svgExportSteps(doc);
    return int(doc.blocks.size()) + 1 + 20; // the block template counts
}

QString LayoutExportCommand::buttonCaption() const
{
    return m_running ? languageText(459, QStringLiteral("STOP"))
                     : languageText(453, QStringLiteral("EXPORT"));
}

LayoutExportResult LayoutExportCommand::click(const LayoutDocument& doc, bool saved,
                                              const LayoutExportOptions& options, LayoutOperator& who,
                                              ProgressObserver* layoutProgress,
                                              ProgressObserver* cellProgress)
{
    using Outcome = LayoutExportResult::Outcome;
    // A layout edited since it was stored is refused before a click can
    // stop a running export: such a click does not stop it.
    if (!saved) {
        who.tell(languageText(372, QStringLiteral("DESIGN NOT SAVED!")), MessageIcon::Warning);
        return {Outcome::NotSaved, {}, false};
    }
    if (m_running) {
        m_stop = true;
        return {Outcome::Stopping, {}, false};
    }
    QStringList leftOut;
    std::vector<ExportFailure> failures;
    LayoutExportResult result;
    {
        RunningScope scope(m_running, runningChanged);
        m_stop = false;
        ExportSteps steps(layoutProgress, exportProgressMaximum(doc, options.exportKind));
        result = run(doc, options, steps, cellProgress, leftOut, failures);
        // A failed drawing step is told while the button still reads STOP,
        // as the step that failed ended the walk; the bar then ends as after
        // a stop.
        for (const ExportFailure& failure : failures)
            who.tellPlain(failure.text());
        steps.end();
        hideProgress(cellProgress);
    }
    // The export has ended (the button reads EXPORT again) before the
    // operator is told what could not be drawn and asked about the file.
    if (result.outcome != Outcome::Written) return result;
    for (const QString& notice : leftOut)
        logError(QStringLiteral("DGN-EXPORT"), Error(-1, notice), {doc.geometry.sheetId});
    // Only what failed to be drawn is named: the Word document and the
    // drawing hold no pictures, the drawing no labels, by their kind.
    if (!leftOut.isEmpty())
        who.tell(QStringLiteral("%1 was written without what could not be drawn:\r\n%2")
                     .arg(result.path, leftOut.join(QStringLiteral("\r\n"))),
                 MessageIcon::Warning);
    result.openRequested = askToOpenExportedFile(result.path, who);
    return result;
}

LayoutExportResult LayoutExportCommand::run(const LayoutDocument& doc, const LayoutExportOptions& options,
                                            ExportSteps& steps, ProgressObserver* cellProgress,
                                            QStringList& leftOut, std::vector<ExportFailure>& failures)
{
    using Outcome = LayoutExportResult::Outcome;
    if (options.exportKind == LayoutExportKinds::Svg) {
        QString blockFailure;
        auto written = writeLayoutSvgExport(doc, options.svg, options.dataFolder, options.now, m_stop,
                                            cellProgress, &steps, &blockFailure);
        // A block that failed ended the walk; the document so far is kept.
        if (!blockFailure.isEmpty()) failures.push_back({Error(), QString(), blockFailure});
        if (!written) {
            logError(QStringLiteral("DGN-EXPORT"), written.error(), {doc.geometry.sheetId});
            failures.push_back({written.error(), QStringLiteral("Export2SVG")});
            return {Outcome::Failed, {}, false};
        }
        return {Outcome::Written, *written, false};
    }

    const bool word = options.exportKind == LayoutExportKinds::Word;
    // The steps of making the document and its save options, which the
    // drawing has and the Word document lacks the last of.
    steps.step(word ? 3 : 4);
    // The drawing is an SVG document: a ".cdr" name would promise a format it is not.
    const QString path = layoutExportPath(options.dataFolder, doc, options.now,
                                          word ? QStringLiteral(".docx") : QStringLiteral(".svg"));
    steps.step(); // the document is saved under its name before anything is drawn
    SheetDrawing sheet(SheetUnits(15.0f), doc.geometry);
    const LayoutExportInput input = layoutExportInput(doc, options, sheet.units());
    const LayoutExportOutcome outcome =
        word ? exportLayoutToWord(sheet, input, path, m_stop, cellProgress, &leftOut, &failures, &steps)
             : exportLayoutToSvg(sheet, input, path, m_stop, cellProgress, &failures, &steps);
    switch (outcome) {
    case LayoutExportOutcome::Written:
        return {Outcome::Written, path, false};
    case LayoutExportOutcome::Failed:
        break;
    }
    logError(QStringLiteral("DGN-EXPORT"), Error(-1, QStringLiteral("%1 was not written").arg(path)),
             {doc.geometry.sheetId});
    return {Outcome::Failed, {}, false};
}

} // namespace vendrel
