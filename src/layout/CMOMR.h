#pragma once

#include "layout/SheetCanvas.h"
#include "layout/SheetGeometry.h"
#include "layout/SheetUnits.h"
#include "platform/Error.h"
#include "platform/db/Connection.h"
#include "platform/db/Recordset.h"

#include <QColor>
#include <QString>

#include <vector>

namespace vendrel {

// Which bubbles of a block the answer-key printout shows filled: one entry
// per bubble, addressed by column and row, both from 0. An entry of 1 fills.
class BubbleFillKey
{
public:
    BubbleFillKey(int cols, int rows)
        : m_cols(cols), m_rows(rows), m_entries(size_t(cols > 0 && rows > 0 ? cols * rows : 0), 0)
    {
    }
    int cols() const { return m_cols; }
    int rows() const { return m_rows; }
    // 0 outside the key.
    int at(int col, int row) const;
    void set(int col, int row, int value);

private:
    int m_cols;
    int m_rows;
    std::vector<int> m_entries;
};

// The sheet layout service: unit conversions, drawing of a layout on a
// canvas, the per-sheet settings texts, the built-in layouts and the turning
// of image files. One shared instance (GCMOMR) holds the screen's units and
// the geometry of the layout being drawn.
class CMOMR
{
public:
    explicit CMOMR(SheetUnits units = SheetUnits(SheetUnits::screenTwipsPerPixelX()));

    // --- Units (see SheetUnits) ---
    const SheetUnits& units() const { return m_units; }
    float PX2TW(float PX) const { return m_units.PX2TW(PX); }
    float TW2PX(float TW) const { return m_units.TW2PX(TW); }
    float IN2PX(float inc) const { return m_units.IN2PX(inc); }
    float PX2IN(float PX) const { return m_units.PX2IN(PX); }

    // --- The geometry of the layout being drawn ---
    const SheetGeometry& geometry() const { return m_geometry; }
    SheetGeometry& geometry() { return m_geometry; }
    void setGeometry(const SheetGeometry& geometry) { m_geometry = geometry; }

    // --- Drawing; positions in dots unless said otherwise ---

    // Outline of a box in the canvas's pen colour and line style.
    void DrawRect(SheetCanvas& SRC, float X, float Y, float W, float h) const;
    // A box filled and outlined in colour C.
    void DrawFillRect(SheetCanvas& SRC, float X, float Y, float W, float h, const QColor& C) const;
    // The four corner index marks, IW x IH dots, centred half a cell outside
    // the grid's corners: blue with the grey frame of the grid when BOX (the
    // designer's canvas), black without a frame otherwise (print, thumbnail).
    void DrawEdge(SheetCanvas& SRC, bool BOX, int IW, int IH) const;
    // Clears the canvas and draws the dotted grid, light grey or red when a
    // spacing is below 40 dots; nothing but the clearing for a spacing not above 0.
    void DrawGrid(SheetCanvas& SRC) const;
    // ROWS x COLS bubbles of a block whose top-left corner is at (SX, SY)
    // twips, one centred in each grid cell, outlined in magenta: shape 0
    // ellipse, 1 circle, 2 box, any other nothing. With a key, bubbles whose
    // entry is 1 are filled (black inside an ellipse, a solid magenta box).
    void PrintBubble(SheetCanvas& SRC, int ROWS, int COLS, float SX, float SY, int SHAPE,
                     const BubbleFillKey* FILLKEY = nullptr) const;
    // ROWS x COLS cell boxes from (SX, SY) twips: black for writing boxes
    // (block type 7), magenta otherwise.
    void PrintBOX(SheetCanvas& SRC, int ROWS, int COLS, float SX, float SY, int BTYPE) const;

    // --- Per-sheet settings (T600SHEET.SHEETOPTS and SHEETDPI) ---
    // The live settings are the T000MASTER rows with MSTID 602. Statements
    // run on MCON (GCONN or the settings window's connection); the live
    // settings list is always composed from the data database GCONN.

    // The sheet's settings become the live ones (with LoadDPI also settings
    // 21, 33 and 1 from its SHEETDPI); global settings are never set.
    Status LoadSheetSettings(int XSHID, const Connection& MCON, bool LoadDPI);
    // The sheet's settings text, or the live list when the sheet has none;
    // with GetDPI also its SHEETDPI text (or the fallback). Live rows untouched.
    Result<QString> GetSheetSettings(int XSHID, const Connection& MCON, QString& SHEETDPI, bool GetDPI);
    // With SaveDPI: built-in defaults into the live rows and, for a sheet
    // above 0, into the sheet's two texts. Without it nothing happens.
    Status SetDefaultSheetSettings(int XSHID, const Connection& MCON, bool SaveDPI);
    // The live settings into the sheet's texts (SHEETDPI only with SaveDPI).
    // Nothing happens for a sheet of 0 or below.
    Status SaveSheetSettings(int XSHID, const Connection& MCON, bool SaveDPI);

    // --- Built-in layouts (in-memory recordsets with the T600 columns) ---

    // The built-in sheet rows whose SheetID is the identifier, all five for 0.
    Result<Recordset> fSHEET(int SHEETID) const;
    // The built-in block rows of the sheet whose identifier is the numeric
    // value of the text; no rows for any other value.
    Result<Recordset> fBLOCKOMR(const QString& SHEETID) const;

    // --- Image files ---

    // Turns an image file in place by the angle in degrees (positive turns
    // counter-clockwise), keeping its format, resolution and bit depth.
    // True when the turned image was saved over the file; false leaves the
    // file as it was. A file of several pages is refused (an error).
    Result<bool> RotateImageFile(const QString& fileName, double angle) const;

private:
    // The live settings list: items of the live rows outside the global
    // list, each followed by "¦" (empty without rows).
    Result<QString> liveSettingsList() const;
    Status applySettingItems(const QString& text, const Connection& MCON) const;

    SheetUnits m_units;
    SheetGeometry m_geometry;
};

// The shared instance, created on first use with the screen's units.
CMOMR& GCMOMR();

} // namespace vendrel
