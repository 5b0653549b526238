#pragma once

#include "platform/Error.h"
#include "platform/db/Connection.h"
#include "recognition/ReadingTemplate.h"

#include <QString>

namespace vendrel {

// The four arguments of a margin update: the new bar position for the bar
// let go, 0 ("unchanged") for the others.
struct MarginUpdate
{
    int left = 0, right = 0, top = 0, bottom = 0;
    bool operator==(const MarginUpdate&) const = default;
};

struct Margins
{
    int left = 0, right = 0, top = 0, bottom = 0;
    bool operator==(const Margins&) const = default;
};

// The margins after a margin update: each changed bar position turned into
// its margin. A negative left or top margin becomes 1; a left or top bar let
// go at 0, or a right or bottom bar let go at 0 or less, changes nothing.
Margins updateMargins(const Margins& current, const MarginUpdate& update, int pictureWidth,
                      int pictureHeight);

// The margins a dragged margin line leaves: the update applied to the
// margins in force (pixels of the working image), and no margin below 0.
Margins marginsAfterDrag(const Margins& current, const MarginUpdate& update, int pictureWidth,
                         int pictureHeight);

// The page's margins (hundredths of an inch) for margins in pixels of an
// image at the working resolution.
void setPageMargins(PageGeometry& page, const Margins& pixels, double workingDpi);

// The SHEETDPI text of a page: "top,bottom,left,right;width,height;flag".
QString sheetDpiText(const PageGeometry& page);

// Stores the page's margins, index size and flag as the SHEETDPI text of the
// sheet's T600SHEET row; a sheet without a row (a built-in layout) keeps
// them for the reading window only.
Status storeSheetMargins(const Connection& dataDb, qint64 sheetId, const PageGeometry& page);

} // namespace vendrel
