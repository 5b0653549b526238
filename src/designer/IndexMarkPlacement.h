#pragma once

#include "designer/LayoutDocument.h"
#include "layout/SheetFrame.h"
#include "platform/Error.h"
#include "platform/db/Connection.h"

#include <QStringList>

#include <array>

namespace vendrel {

// Where the reader looks for the corner index marks of a scanned sheet:
// its working resolution (setting 47), the search window of each corner
// (setting 60: width and height per corner in working pixels, below 1 the
// default) and the search margins from the page's edges in 100-dpi pixels
// (the first item of SHEETDPI: top, bottom, left, right).
struct IndexMarkSearch
{
    double dpi = 100;
    std::array<int, 8> searchWindow{};
    int marginTop = 10, marginBottom = 10, marginLeft = 10, marginRight = 10;
};

// The corners ("left top", "right top", "left bottom", "right bottom")
// whose index mark would not keep at least half of itself inside the
// reader's search window of that corner on a sheet shifted by up to 3 mm.
QStringList cornersOutsideSearch(const LayoutDocument& doc, const IndexMarkSearch& search);

// The search of the layout as the reader will set it up: the layout's own
// settings text (or, when it has none, the program settings) and its
// search margins. A settings value the reader would refuse is an error.
Result<IndexMarkSearch> indexMarkSearchOf(const Connection& db, const LayoutDocument& doc);

// The warning for corners outside their windows, naming the layout and them.
QString indexMarkWarning(const LayoutDocument& doc, const QStringList& corners);

// How far the corner marks' outer edges lie inside each edge of the
// layout's paper (A4 when it has none), in millimetres.
MarkEdgeDistances markEdgeDistances(const LayoutDocument& doc);

// The edges ("left", "top", "right", "bottom") whose corner marks lie
// closer than SmallestMarkEdgeMillimetres to the paper's edge.
QStringList edgesTooNearTheMarks(const LayoutDocument& doc);

// The warning for marks too near the paper's edge, naming the layout, the
// edges and how near the marks are.
QString markEdgeWarning(const LayoutDocument& doc, const QStringList& edges);

} // namespace vendrel
