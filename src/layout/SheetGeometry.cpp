#include "layout/SheetGeometry.h"

#include "layout/LayoutModel.h"
#include "layout/LayoutValidation.h"
#include "platform/db/Recordset.h"

#include <cfenv>
#include <cmath>

namespace vendrel {

double roundHalfEven(double value)
{
    // nearbyint follows the current rounding mode, which is to-nearest-even
    // unless someone changed it; do not rely on that.
    const int previous = std::fegetround();
    std::fesetround(FE_TONEAREST);
    const double r = std::nearbyint(value);
    std::fesetround(previous);
    return r;
}

double roundHalfEven(double value, int decimals)
{
    const double scale = std::pow(10.0, decimals);
    // The value as written in decimals (a single such as 40.125f is exact,
    // 40.115 is not): round the scaled value after removing binary noise.
    const double scaled = value * scale;
    const double nearest = std::round(scaled * 1e6) / 1e6;
    return roundHalfEven(nearest) / scale;
}

namespace {
// A whole number of dots; an impossible value (not a number, beyond the
// range of int) becomes -1, which validateGeometry refuses.
int wholeDots(double value)
{
    const double r = std::isfinite(value) ? roundHalfEven(value) : -1;
    return r >= -1e9 && r <= 1e9 ? int(r) : -1;
}
} // namespace

void SheetGeometry::deriveSizes()
{
    gridWidth = float(double(gridColumns) * double(spacingX));
    gridHeight = float(double(gridRows) * double(spacingY));
    bubbleWidth = wholeDots(double(bubblePercent[0]) * double(spacingX) / 100.0);
    bubbleHeight = wholeDots(double(bubblePercent[1]) * double(spacingY) / 100.0);
}

Result<SheetGeometry> SheetGeometry::fromSheetRecord(const Recordset& row, int marginLeft, int marginTop)
{
    return fromSheet(LayoutSheet::fromRecord(row), marginLeft, marginTop);
}

Result<SheetGeometry> SheetGeometry::fromSheet(const LayoutSheet& sheet, int marginLeft, int marginTop)
{
    if (Status s = validateSheet(sheet); !s) return s.error();
    SheetGeometry g;
    g.sheetId = int(sheet.SheetID);
    g.title = sheet.SheetNm.trimmed();
    g.marginLeft = marginLeft;
    g.marginTop = marginTop;
    g.gridColumns = int(roundHalfEven(sheet.ShtWd));
    g.gridRows = int(roundHalfEven(sheet.ShtHt));
    g.spacingX = float(roundHalfEven(sheet.BxDistH, 2));
    g.spacingY = float(roundHalfEven(sheet.BxDistV, 2));
    g.maxBlock = sheet.MaxBlock;
    g.sheetType = sheet.SheetType;
    g.marginsText = sheet.SheetDPI;
    g.bubblePercent = {float(sheet.BxWdth), float(sheet.BxHght)};
    g.deriveSizes();
    return g;
}

} // namespace vendrel
