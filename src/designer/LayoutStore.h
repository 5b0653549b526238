#pragma once

#include "designer/DesignerSettings.h"
#include "designer/LayoutDocument.h"
#include "designer/LayoutOperator.h"
#include "designer/LayoutSvgExport.h"
#include "platform/Error.h"
#include "platform/db/Connection.h"

#include <QDateTime>
#include <QStringList>

namespace vendrel {

// A stored layout as a document, at the designer's margins: the sheet row
// of T600SHEET, its blocks (T600BLOCK) in block order and its labels and
// pictures (T600DESIGN) in their order. A block's index is its stored
// number; "Info" and "Info1" become the FORM ID and SORTER blocks.
//
// A broken layout is refused with a message naming the layout and the
// value: no sheet row, an empty (Null) number, a number out of range, a
// SHEETDPI text without its three items, or two blocks (labels, pictures)
// with one number.
Result<LayoutDocument> loadLayout(const Connection& db, qint64 sheetId, int marginLeft, int marginTop);

// A stored layout as the designer opens it: the designer's settings with the
// layout's own options over them (its margins among them), and the layout
// loaded at those margins.
struct OpenedLayout
{
    DesignerSettings settings;
    LayoutDocument doc;
};
Result<OpenedLayout> openStoredLayout(const Connection& db, qint64 sheetId, const DesignerSettings& settings);

// The note a loaded layout shows when changing it could upset work done
// with it: tests keep answer keys on it, or it has field value maps or
// output columns. Empty when neither; the layout stays editable.
Result<QString> layoutUseNotice(const Connection& db, qint64 sheetId);

struct LayoutSaveOptions
{
    int siteCode = 1000; // prefix of a new layout's identifier
    QDateTime now = QDateTime::currentDateTime();
    SvgRunOptions svg; // how the stored SVG text is drawn
    // The bar that counts each block's cells while the SVG text is drawn;
    // a block of more cells than it can count (32767) ends the text there.
    ProgressObserver* svgCells = nullptr;
    // No "SHEET LAYOUT SAVED!" (a save the property panel runs itself).
    bool quiet = false;
    // The operator was told of overlapping blocks and saves them all the same.
    bool overlapsAccepted = false;
};

enum class SaveOutcome
{
    Saved,
    Refused,     // an old layout, or a title too long: told, nothing written
    TitleNeeded, // no title: the window asks for one; nothing written
    // Blocks overlap: the window asks the message (a question naming them)
    // and saves again with overlapsAccepted; nothing written.
    OverlapsFound,
    // Another station saved the layout since it was loaded here: the message
    // says when; the window offers to load it again; nothing written.
    ChangedElsewhere,
    Failed // a database failure: told and logged, the stored layout as it was
};

struct LayoutSaveResult
{
    SaveOutcome outcome = SaveOutcome::Failed;
    QString message;            // what the operator was told (or is to be asked)
    QStringList cornersOutside; // index marks not well inside their search windows (warned)
    // Edges of the paper the index marks lie within 5 mm of (warned for a
    // new layout and for margins moved since the layout was loaded).
    QStringList edgesTooNear;
};

// Stores the layout in one transaction: its sheet row (a new one takes a
// new identifier of the site), every block renumbered (others in their
// order, then FORM ID as "Info", then SORTER as "Info1"), with the settings
// rows keyed by block number moving with their block (field value maps and
// output columns by NAME, value lists by ID) and those of removed blocks
// going; every label and picture (pictures as PNG, or Null and logged when
// one cannot be encoded); the page picture as GIF and the SVG text, built
// in memory. A failure anywhere leaves the stored layout as it was. On
// success the document carries its identifier, the blocks their stored
// numbers and savedAt the time written. Before anything is written, blocks
// whose bubbles overlap are named for the window to ask about, and a stored
// layout whose DTMODIF is no longer the document's savedAt (another station
// saved it) is refused. Margins moved since the layout was loaded are
// stored in its settings text (item 41) with the rest. The operator is told
// of refusals, failures and the completed save; index marks outside the
// reader's search windows, and those of a new layout or of moved margins
// closer than 5 mm to the paper's edge, are warned of, the layout saved.
LayoutSaveResult saveLayout(const Connection& db, LayoutDocument& doc, LayoutOperator& who,
                            const LayoutSaveOptions& options = {});

// The date and time text of DTCREAT and DTMODIF: the short date and long
// time of the system's language.
QString layoutTimeText(const QDateTime& moment);

} // namespace vendrel
