#pragma once

#include "platform/image/SheetRaster.h"

#include <QString>

#include <array>
#include <memory>
#include <vector>

namespace vendrel {

// Corners in the order used everywhere: 1 left-top, 2 right-top, 3 left-bottom, 4 right-bottom.
enum class Corner
{
    LeftTop = 1,
    RightTop = 2,
    LeftBottom = 3,
    RightBottom = 4
};

// How a pixel passed the mark test: not at all, with a full cross of black
// arms, or with arms one pixel short (a mark printed at an even size).
enum class MarkKind
{
    Rejected = 0,
    Exact = 1,
    Tolerant = 2
};

struct CornerMark
{
    int x = 0, y = 0; // the corner's point in image pixels; (0, 0) = not found
    MarkKind kind = MarkKind::Rejected;
    double centreX = 0, centreY = 0; // the mark's measured centre (sub-pixel)
    bool found() const { return x != 0 && y != 0; }
};

// The four corner marks of one sheet. A default value is the cleared state
// the reader starts each sheet with.
struct IndexMarks
{
    std::array<CornerMark, 4> corners{}; // indexed by corner number - 1
    CornerMark& at(Corner c) { return corners[size_t(int(c) - 1)]; }
    const CornerMark& at(Corner c) const { return corners[size_t(int(c) - 1)]; }
    bool allFound() const;
    void clear() { *this = IndexMarks{}; }
    // The corner numbers whose x or y is below 1, joined by commas ("1,3").
    QString missingCorners() const;
};

struct IndexSearchOptions
{
    int markWidth = 7, markHeight = 7; // expected mark size in image pixels
    int marginTop = 50, marginBottom = 50, marginLeft = 10,
        marginRight = 10;              // right/bottom from the far edges
    std::array<int, 8> searchWindow{}; // w,h per corner; below 1 = a fifth of the inner size
    std::array<int, 4> scanVertical{}; // 1 = row by row, else column by column
    // Robust search (what the reader uses): specks of one or two pixels are
    // not black, a scan line goes on past rejected dark objects, and an
    // accepted point must belong to a compact, isolated blob about the
    // expected size; the corner's point is then the blob's centre. Off, the
    // search is the plain arm test of each black pixel in scan order.
    bool robust = true;
    // The plain search passes over a point whose blob is shaped like a
    // filled bubble (an ellipse about as full as one), so that a pencil mark
    // never stands for a mark the page edge cut off.
    bool refuseFilledBubbles = false;
    // With robust off: the plain arm test, made only inside solid blocks
    // that may stand for a mark (an L-shaped block, a bar: see
    // findLayoutMarks), with specks, filled bubbles and black areas larger
    // than such a block (a page border, a shadow) passed over, and the scan
    // line going on past them.
    bool solidBlocks = false;
};

// The scales a sheet may be printed at other than its own, as a whole: a
// viewer's "fit to page" shrinks a page by up to a tenth (A4 fitted to
// Letter by 94 %), a borderless print enlarges it by a few percent.
constexpr double SmallestPrintScale = 0.90, LargestPrintScale = 1.03;

// A corner's search window: columns and rows in scan order (both ends included).
struct SearchWindow
{
    int xStart = 0, xEnd = 0, xStep = 1;
    int yStart = 0, yEnd = 0, yStep = 1;
    bool empty() const { return (xEnd - xStart) * xStep < 0 || (yEnd - yStart) * yStep < 0; }
};

class IndexMarkFinder
{
public:
    // The arm test of one pixel for a corner's mark: arms of markWidth / 2
    // and markHeight / 2 pixels left, right, up and down, all black (exact),
    // or one short with the arms towards the sheet corner at least as long as
    // the opposite ones (tolerant).
    static MarkKind checkIndexPoint(const SheetRaster& raster, int x, int y, Corner corner, int markWidth,
                                    int markHeight);

    static SearchWindow searchWindow(const SheetRaster& raster, Corner corner,
                                     const IndexSearchOptions& options);

    // A corner's window widened to wherever its mark may lie on a sheet
    // printed at any scale from SmallestPrintScale to LargestPrintScale
    // about the page's centre, and shifted by up to `shift` pixels either
    // way; cut at the picture's edges, in the corner's scan order.
    static SearchWindow wideSearchWindow(const SheetRaster& raster, Corner corner,
                                         const IndexSearchOptions& options, int shift);

    // Searches the four corner windows, each independently.
    static IndexMarks findIndexMarks(const SheetRaster& raster, const IndexSearchOptions& options);
    // Searches one corner's mark in the given window.
    static CornerMark findCornerMark(const SheetRaster& raster, Corner corner, const SearchWindow& window,
                                     const IndexSearchOptions& options);
};

// The stretch and skew of a sheet from its four marks, and the skew test.
struct SkewMeasure
{
    bool valid = false;                // false when a span is 0 (marks on one line)
    int spanX = 0, spanY = 0;          // measured mark spans in image pixels
    double stretchX = 0, stretchY = 0; // (span - expected) / expected, expected at 100 dpi
    int driftLeft = 0, driftRight = 0, driftTop = 0, driftBottom = 0; // LB-LT x, RB-RT x, RT-LT y, RB-LB y
    double slopeXLeft = 0, slopeXMiddle = 0, slopeXRight = 0;
    double slopeYTop = 0, slopeYMiddle = 0, slopeYBottom = 0;
    QString details; // "LEFT-X:21, TOP-Y:-12"; empty when within tolerance
    bool withinTolerance() const { return details.isEmpty(); }
};

// Measures a sheet: expected spans in 100-dpi pixels, scale = working dpi / 100,
// tolerance = maximumSkew * scale (a drift equal to it passes).
SkewMeasure measureSkew(const IndexMarks& marks, double expectedWidth, double expectedHeight, double scale,
                        int maximumSkew);

// Whether four found marks can be the layout's marks: the sides agree with
// the expected spans (100-dpi pixels, times scale) within a few percent of
// scale, or the sheet was printed smaller or larger as a whole (both
// directions at one scale between SmallestPrintScale and
// LargestPrintScale, which is no skew); opposite sides agree with each
// other, and each corner is a right angle within the skew tolerance
// (maximumSkew * scale pixels of drift over a side). Anything else means
// one of them is not a mark.
bool marksFormLayoutRectangle(const IndexMarks& marks, double expectedWidth, double expectedHeight,
                              double scale, int maximumSkew);

// How many skew tolerances four marks may stand off the layout's rectangle
// and still be the sheet's own marks, read as skewed: further out, one of
// them is something else (a filled bubble or a blot beside a torn corner).
constexpr double SkewedMarksReach = 2.0;

// Whether four found marks are the layout's but for a skew beyond the
// tolerance: their sides the layout's as marksFormLayoutRectangle takes
// them, each corner a right angle, opposite sides alike and each mark where
// the other three put it, all within SkewedMarksReach tolerances.
bool marksFormSkewedLayoutRectangle(const IndexMarks& marks, double expectedWidth, double expectedHeight,
                                    double scale, int maximumSkew);

// The four marks' spans over the layout's (expected spans in 100-dpi
// pixels, times scale): across from the top and bottom sides, down from the
// left and right ones; 0 where they cannot be measured.
struct SpanRatios
{
    double across = 0, down = 0;
    // How far the two differ, as a share of the larger: a sheet printed or
    // scanned at one scale keeps them together.
    double disagreement() const;
};
SpanRatios spanRatios(const IndexMarks& marks, double expectedWidth, double expectedHeight, double scale);

// The scale the sheet was printed at, from its four marks: the mean of the
// measured spans over the expected ones (1 when they cannot be measured).
double printScale(const IndexMarks& marks, double expectedWidth, double expectedHeight, double scale);

// The rectangle the four marks of a layout form: the expected spans in
// 100-dpi pixels, the working resolution's scale (dpi / 100) and the skew
// tolerance (setting 25).
struct LayoutRectangle
{
    double expectedWidth = 0, expectedHeight = 0;
    double scale = 1;
    int maximumSkew = 10;
};

// What the corner search may look at besides the black-and-white page: the
// grey page it was made from (same size) and the fixed threshold (setting
// 42) that made it.
struct MarkSearchGrey
{
    const GreyImage* grey = nullptr;
    int threshold = 128;
};

// The corner marks as the reader takes them: the robust search's when the
// four form the layout's rectangle. Where they do not, each corner's other
// candidates stand in for its mark, as long as the four then form the
// rectangle, the fewest and nearest stand-ins first:
// - a solid mark of another shape that the plain arm test finds (a bar
//   where squares were laid out, an L-shaped block at a corner), also past
//   dark objects on its scan line;
// - with the grey page, the marks of its own black and white against the
//   paper round each pixel (thresholdToLocalPaper): a mark in the shadow of
//   an open lid, or on the darker side of a page lit unevenly, that the
//   page's one threshold made part of a black area;
// - the marks in the widened windows (wideSearchWindow) of a sheet printed
//   "fit to page" or shifted further than its windows allow.
// Otherwise: the robust search's marks when some corner had none (the
// operator may place the rest), none at all when it found four that do not
// fit together.
IndexMarks findLayoutMarks(const SheetRaster& raster, const IndexSearchOptions& options,
                           const LayoutRectangle& layout, const MarkSearchGrey& grey = {});

// Each corner's mark sought over its quarter of the page inside the
// margins (the robust search): where a page laid crooked on a wide platen,
// or one whose corner is folded over, has its marks, whatever the corner
// windows hold.
IndexMarks findMarksInQuarters(const SheetRaster& raster, IndexSearchOptions options);

// Two spans of the marks that agree within this share of each other are
// one scale.
constexpr double OneScaleAgreement = 0.02;

// Four marks that form a rectangle (right angles, opposite sides alike,
// marks of one size) at a scale the reader does not follow by itself: a
// file that states no resolution or a wrong one, read at another than it
// was scanned at, or a sheet of another layout.
struct MarksAtScale
{
    IndexMarks marks; // none found: all cleared
    SpanRatios ratios;
    bool sought = false; // the scales were searched (not when the page shows the working scale)
    bool found() const { return marks.allFound(); }
    // The layout's rectangle at one scale: read at the working resolution
    // times scale(), the sheet is the layout.
    bool oneScale() const { return found() && ratios.disagreement() <= OneScaleAgreement; }
    double scale() const { return (ratios.across + ratios.down) / 2; }
};

// The scales of the working image the marks are sought at when the page's
// resolution is not known: from a page scanned at 60 % of the working
// resolution to one read at 72 dpi that was scanned at 165.
constexpr double SmallestFileScale = 0.6, LargestFileScale = 2.3;

// The resolutions pages are scanned at, from a screen's to a document
// scanner's usual finest: a page of unknown resolution was taken at one of
// them.
constexpr int LeastScanDpi = 72, MostScanDpi = 300;

// The scales of the working image a page read as scanned at `readAtDpi`
// (0: not known, the working resolution `workingDpi`) may have its marks
// at: those of every scan from LeastScanDpi to MostScanDpi, and at least
// SmallestFileScale to LargestFileScale.
struct FileScales
{
    double smallest = SmallestFileScale, largest = LargestFileScale;
};
FileScales fileScalesFor(int readAtDpi, int workingDpi);

// Seeks the four marks in the quarters of the page with marks of every size
// from `scales.smallest` to `scales.largest` times the expected one, and
// takes four that form a rectangle, with marks of the size its spans show:
// the first at one scale, else the first at any. Four that form the
// layout's rectangle as the reader takes it (marksFormLayoutRectangle) are
// no such marks: they are the reader's own.
MarksAtScale findMarksAtAnyScale(const SheetRaster& raster, const IndexSearchOptions& options,
                                 const LayoutRectangle& layout, FileScales scales = {});

// The corners whose marks lie between the picture's edges and the search
// margins, where no search looks (margins typed wider than the sheet's
// border, a scan cut close to the marks): the corners whose marks found
// there, with the marks found in the windows, form the layout's rectangle,
// where the windows' marks form none, or one whose spans disagree by at
// least twice as much. Empty when there are none.
std::vector<Corner> marksInsideMargins(const SheetRaster& raster, const IndexSearchOptions& options,
                                       const LayoutRectangle& layout, const IndexMarks& found);

// Where the printed bubbles of a sheet lie off the place its four marks
// give them: a band of the page stretched by a slipping feeder moves every
// row below it, marks whose fit is off at one end move the rows near that
// end. Each area of the layout (a bubble block, 100-dpi pixels) carries the
// shift of each of its rows down and of the whole block across, in image
// pixels; a place in no area is not moved.
class LocalShifts
{
public:
    struct Area
    {
        double u0 = 0, u1 = 0, v0 = 0, v1 = 0; // the layout rectangle the shifts hold for
        double firstRowV = 0, rowStep = 1;     // the first row's centre and the step between rows
        std::vector<double> rowDy;             // each row's shift down; between rows in proportion
        double dx = 0;                         // the block's shift to the right
    };

    // `binHeight`: the layout height of the bins that index the areas (a row step).
    LocalShifts(std::vector<Area> areas, double binHeight);
    bool empty() const { return m_areas.empty(); }
    const std::vector<Area>& areas() const { return m_areas; }
    // Moves (x, y), the image place of layout place (u, v), by its area's shift.
    void adjust(double u, double v, double& x, double& y) const;

private:
    double m_binHeight;
    double m_firstBinV = 0;
    std::vector<Area> m_areas;
    std::vector<std::vector<int>> m_bins; // area indices overlapping each bin of v
};

// Maps a layout position (100-dpi pixels from the left-top index mark) to
// the image through the four marks: bilinear between the corners, so shift,
// rotation, stretch and an uneven feed are all followed, and every block gets
// the skew of its own place on the sheet.
class SheetTransform
{
public:
    SheetTransform() = default;
    SheetTransform(const IndexMarks& marks, double expectedWidth, double expectedHeight);

    void map(double u, double v, double& x, double& y) const
    {
        const double s = u * m_invW, t = v * m_invH;
        x = m_x0 + s * m_xu + t * m_xv + s * t * m_xuv;
        y = m_y0 + s * m_yu + t * m_yv + s * t * m_yuv;
        if (m_shifts) m_shifts->adjust(u, v, x, y);
    }
    // The same place as the four marks alone put it, before any local shift.
    void mapByMarks(double u, double v, double& x, double& y) const
    {
        const double s = u * m_invW, t = v * m_invH;
        x = m_x0 + s * m_xu + t * m_xv + s * t * m_xuv;
        y = m_y0 + s * m_yu + t * m_yv + s * t * m_yuv;
    }
    // Places found from the sheet's own print override the marks' fit there.
    void setLocalShifts(std::shared_ptr<const LocalShifts> shifts) { m_shifts = std::move(shifts); }
    const LocalShifts* localShifts() const { return m_shifts.get(); }
    // Image pixels per layout pixel at a place (x and y directions).
    double scaleX() const { return m_xu * m_invW; }
    double scaleY() const { return m_yv * m_invH; }

private:
    double m_invW = 1, m_invH = 1;
    double m_x0 = 0, m_xu = 0, m_xv = 0, m_xuv = 0;
    double m_y0 = 0, m_yu = 0, m_yv = 0, m_yuv = 0;
    std::shared_ptr<const LocalShifts> m_shifts;
};

} // namespace vendrel
