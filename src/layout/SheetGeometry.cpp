#include "layout/SheetGeometry.h"

#include "layout/LayoutModel.h"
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

void SheetGeometry::derive()
{
    GGRIDWD = float(double(GSHTWD) * double(GBXDISTH));
    GGRIDHT = float(double(GSHTHT) * double(GBXDISTV));
    GBUBWD = int(roundHalfEven(double(GBXWDTH[0]) * double(GBXDISTH) / 100.0));
    GBUBHT = int(roundHalfEven(double(GBXWDTH[1]) * double(GBXDISTV) / 100.0));
}

SheetGeometry SheetGeometry::fromSheetRow(const Recordset& row, int marginLeft, int marginTop)
{
    return fromSheet(LayoutSheet::fromRecord(row), marginLeft, marginTop);
}

SheetGeometry SheetGeometry::fromSheet(const LayoutSheet& sheet, int marginLeft, int marginTop)
{
    SheetGeometry g;
    g.GSHID = int(sheet.SheetID);
    g.GSHNM = sheet.SheetNm.trimmed();
    g.GSHMRGL = marginLeft;
    g.GSHMRGT = marginTop;
    g.GSHTWD = int(roundHalfEven(sheet.ShtWd));
    g.GSHTHT = int(roundHalfEven(sheet.ShtHt));
    g.GBXDISTH = float(roundHalfEven(sheet.BxDistH, 2));
    g.GBXDISTV = float(roundHalfEven(sheet.BxDistV, 2));
    g.GMAXBLOCK = sheet.MaxBlock;
    g.GSHEETTYPE = sheet.SheetType;
    g.GSHEETDPI = sheet.SheetDPI;
    g.GBXWDTH = {float(sheet.BxWdth), float(sheet.BxHght)};
    g.derive();
    return g;
}

} // namespace vendrel
