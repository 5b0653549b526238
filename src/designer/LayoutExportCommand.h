#pragma once

#include "designer/LayoutDocument.h"
#include "designer/LayoutSvgExport.h"
#include "layout/SheetUnits.h"
#include "layout/export/ExportSupport.h"
#include "layout/export/LayoutDocumentExport.h"
#include "layout/export/LayoutExportInput.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>

namespace vendrel {

// The kinds of document the export button writes (setting 602/52, or item
// 52 of the layout's own settings): the designer's SVG document, a Word
// document, and every other value a drawing, which is written as SVG too.
namespace LayoutExportKinds {
constexpr int Svg = 0;
constexpr int Word = 1;
constexpr int Drawing = 2; // and every other value
} // namespace LayoutExportKinds

// What the designer holds besides the layout when the button is clicked.
struct LayoutExportOptions
{
    int exportKind = LayoutExportKinds::Svg;
    SvgRunOptions svg;     // font, "Two Color", "Text Label", trace background
    bool timeline = false; // "Timeline": timeline marks (drawing only)
    QString paperSize;     // the canvas's paper ("B5" gives B5 paper; Word only)
    QString dataFolder;    // ends with "/"
    QDateTime now = QDateTime::currentDateTime();
};

// The print mode of the document exports from the two check boxes: 1 both,
// 2 "Two Color" only, 3 "Text Label" only, 0 neither.
int exportLabelStyle(bool twoColour, bool textLabel);

// The layout as the Word and drawing exports take it: positions and sizes in
// twips of the given units, blocks in block order, then the labels (the
// drawing leaves labels out). Pictures and question captions are not part
// of either document; the export names the pictures (and the drawing's
// labels) it leaves out.
LayoutExportInput layoutExportInput(const LayoutDocument& doc, const LayoutExportOptions& options,
                                    const SheetUnits& units = SheetUnits(15.0f));

// The maximum of the export's progress bar: the SVG document's
// (svgExportSteps), else the blocks, their template and 20.
int exportProgressMaximum(const LayoutDocument& doc, int exportKind);

struct LayoutExportResult
{
    enum class Outcome
    {
        NotSaved, // refused: "DESIGN NOT SAVED!"
        Stopping, // the click asked the running export to stop
        Written,  // a file was written (after a stop, what was drawn until then)
        Failed    // told to the operator; no file
    };
    Outcome outcome = Outcome::Failed;
    QString path;               // the file written
    bool openRequested = false; // the operator asked to open it
};

// The export button of the designer. A click refuses an unsaved layout,
// even while an export runs; otherwise, while no export runs, it writes
// the document of the export kind to the data folder (layoutExportPath)
// and asks whether to open it; a click while one runs (the button reads
// "STOP") only sets the stop flag, which the running export tests before
// every element and cell. The layout progress is stepped at the moments
// the window may answer a click (ExportSteps): the SVG document's after
// each element, the drawing's after each block, the Word document's only
// before and after its elements. Elements the
// document could not draw or has no place for are named, and the closing
// question is asked,
// once the export has ended (the button reads EXPORT again). The window lets
// pending events run from its progress indicators, so that the second click
// can arrive, and disables the rest of the window while running() is true.
class LayoutExportCommand
{
public:
    LayoutExportResult click(const LayoutDocument& doc, bool saved, const LayoutExportOptions& options,
                             LayoutOperator& who, ProgressObserver* layoutProgress = nullptr,
                             ProgressObserver* cellProgress = nullptr);

    bool running() const { return m_running; }
    // "STOP" (text 459) while an export runs, else "EXPORT" (text 453).
    QString buttonCaption() const;
    // Called with true when an export starts and false when it has ended,
    // however it ended, so that the window sets the caption and its controls.
    std::function<void(bool running)> runningChanged;

private:
    LayoutExportResult run(const LayoutDocument& doc, const LayoutExportOptions& options, ExportSteps& steps,
                           ProgressObserver* cellProgress, QStringList& leftOut,
                           std::vector<ExportFailure>& failures);

    bool m_running = false;
    bool m_stop = false;
};

} // namespace vendrel
