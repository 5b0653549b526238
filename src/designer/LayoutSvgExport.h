#pragma once

#include "designer/LayoutDocument.h"
#include "designer/LayoutOperator.h"
#include "layout/export/ExportSupport.h"
#include "platform/Error.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <functional>
#include <utility>

namespace vendrel {

// The designer's settings an SVG run reads besides the layout.
struct SvgRunOptions
{
    QString fontName = QStringLiteral("Courier New"); // bubble characters (setting 35)
    int fontSize = 5;
    bool twoColour = false; // "Two Color": magenta bubbles
    bool textLabel = false; // "Text Label": characters in the bubbles
    QString backgroundFile; // the trace background picture; empty for none
    // "Two Color" and "Text Label" as they stand when a block is written, for
    // an export during which the window lets the boxes change; without it
    // the two fields above serve every block.
    std::function<std::pair<bool, bool>()> currentPrintChoices;
};

// The layout as an SVG document (LayoutSvgWriter): styles, the four index
// marks, the blocks in block order, then the labels and pictures in their
// order, with the trace background behind them. Canvas elements are written
// at 0.3 SVG pixels per dot. The stop flag is tested before every element
// and every cell; after a stop or a failing block the document holds what
// was finished before it. A failing block is returned with stop set.
// Label text is measured in its font, which needs a QGuiApplication.
// `steps` takes one step once the writer is made, one after the styles, one
// after the index marks, then one for each of the three element templates
// (block, label, picture) and for every element walked.
// `failureMessage` takes what the failing block tells the operator:
// "Error ", its number, CR (CR LF for a bubble block) and its description.
QByteArray layoutSvgDocument(const LayoutDocument& doc, const SvgRunOptions& options, bool& stop,
                             ProgressObserver* cellProgress = nullptr, Status* failure = nullptr,
                             ExportSteps* steps = nullptr, QString* failureMessage = nullptr);

// The steps of an SVG export's progress: 30 besides the element templates
// and the elements.
int svgExportSteps(const LayoutDocument& doc);

// The save's run, built in memory, counting each block's cells on
// `cellProgress`: the whole document; after a block that cannot be written,
// the document finished before it, with what that block tells the operator
// (as layoutSvgDocument's `failureMessage`).
struct LayoutSvgText
{
    QString text;
    QString failureMessage; // empty when every element was written
};
LayoutSvgText layoutSvgText(const LayoutDocument& doc, const SvgRunOptions& options,
                            ProgressObserver* cellProgress = nullptr);

// The file of a layout export in the data folder: the identifier, the title
// (trimmed, without the characters a file name cannot hold), the day as
// "ddMM" and the extension (".svg", ".docx"); when that file exists,
// "ddMM HHmm", which a later export in the same minute replaces.
QString layoutExportPath(const QString& dataFolder, const LayoutDocument& doc, const QDateTime& now,
                         const QString& extension);
QString svgExportPath(const QString& dataFolder, const LayoutDocument& doc, const QDateTime& now);

struct SvgExportResult
{
    QString path;               // the file written; empty when nothing was
    bool openRequested = false; // the operator asked to open it
};

// The export's file: the whole document, or what was finished before a
// stop, written under a temporary name that replaces the file only when
// complete. Gives the file written. `steps` takes one step once the file's
// name is chosen and those of layoutSvgDocument.
Result<QString> writeLayoutSvgExport(const LayoutDocument& doc, const SvgRunOptions& options,
                                     const QString& dataFolder, const QDateTime& now, bool& stop,
                                     ProgressObserver* cellProgress = nullptr, ExportSteps* steps = nullptr,
                                     QString* failureMessage = nullptr);

// The export's run: refuses an unsaved layout ("DESIGN NOT SAVED!"), writes
// the document under a temporary name that replaces the file only when
// complete, and asks whether to open it. A stop still writes what was
// finished. The operator is told and asked through who.
Result<SvgExportResult> exportLayoutSvg(const LayoutDocument& doc, bool saved, const SvgRunOptions& options,
                                        const QString& dataFolder, const QDateTime& now, bool& stop,
                                        LayoutOperator& who, ProgressObserver* cellProgress = nullptr);

// The closing question of every layout export: "SHEET LAYOUT EXPORTED!", the
// file and "DO YOU WANT OPEN FILE?"; true unless the operator answered No.
bool askToOpenExportedFile(const QString& path, LayoutOperator& who);

} // namespace vendrel
