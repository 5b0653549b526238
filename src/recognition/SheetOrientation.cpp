#include "recognition/SheetOrientation.h"

#include "recognition/BlockReaders.h"
#include "recognition/PrintedRows.h"
#include "recognition/SheetMarkDecision.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace vendrel {

namespace {

constexpr double kPi = 3.14159265358979323846;

bool isBubbleBlock(int type)
{
    return type == BlockType::General || type == BlockType::Numeric || type == BlockType::NumericDecimal ||
           type == BlockType::Litho || type == BlockType::XMatrix || type == BlockType::YMatrix;
}

bool isNumericHeader(const TemplateRow& row)
{
    return row.blockId.startsWith(QLatin1String("Info")) &&
           (row.blockType == BlockType::Numeric || row.blockType == BlockType::NumericDecimal);
}

// Whether an ellipse of the bubble's size is inked round (x, y): most rays
// from the centre meet ink near the outline. A printed outline and a filled
// bubble both pass; blank paper does not, and text seldom does.
constexpr int kRays = 16;
// A ray's three points near the outline (at 0.85, 1 and 1.15 of the
// radius), as pixel steps from the centre: worked out once a sheet.
using Rays = std::array<std::array<std::pair<int, int>, 3>, kRays>;

Rays raysFor(double halfW, double halfH)
{
    Rays rays{};
    for (int i = 0; i < kRays; ++i) {
        const double a = 2 * kPi * i / kRays;
        const double dx = halfW * std::cos(a), dy = halfH * std::sin(a);
        int k = 0;
        for (double f : {0.85, 1.0, 1.15})
            rays[size_t(i)][size_t(k++)] = {int(std::lround(f * dx)), int(std::lround(f * dy))};
    }
    return rays;
}

bool ellipseInked(const SheetRaster& r, double x, double y, const Rays& rays)
{
    constexpr int kNeeded = kRays * 3 / 4;
    const int cx = int(std::lround(x)), cy = int(std::lround(y));
    int inked = 0;
    for (int i = 0; i < kRays && inked < kNeeded && i - inked <= kRays - kNeeded; ++i) {
        for (const auto& [dx, dy] : rays[size_t(i)]) {
            if (r.isDark(cx + dx, cy + dy)) {
                ++inked;
                break;
            }
        }
    }
    return inked >= kNeeded;
}

// Whether the bubble round (x, y) is filled: nine points of its inner half
// nearly all inked. Far cheaper than measuring the bubble, and enough to
// count marks one way round against the other.
bool ellipseFilled(const SheetRaster& r, double x, double y, double halfW, double halfH)
{
    int inked = 0;
    for (double fy : {-0.45, 0.0, 0.45})
        for (double fx : {-0.45, 0.0, 0.45})
            inked += r.isDark(int(std::lround(x + fx * halfW)), int(std::lround(y + fy * halfH)));
    return inked >= 8;
}

// Whether the place round (x, y) holds something of a bubble's size and
// shape: paper just beyond its outline on most sides. A filled bubble has
// paper round it; a bold question number, a word or any other solid print a
// place happens to lie on runs on past the outline, at least along its line.
// Three rays of sixteen may meet a neighbour's outline or a fill that ran
// over, and a square bubble's corners reach past the ellipse on four more.
bool bubbleSized(const SheetRaster& r, double x, double y, const Rays& beyond)
{
    constexpr int kClearNeeded = kRays - 6;
    const int cx = int(std::lround(x)), cy = int(std::lround(y));
    int clear = 0;
    for (int i = 0; i < kRays; ++i) {
        bool inked = false;
        for (const auto& [dx, dy] : beyond[size_t(i)])
            inked = inked || r.isDark(cx + dx, cy + dy);
        clear += !inked;
    }
    return clear >= kClearNeeded;
}

// How dark the picture is at a point, 0 (paper) to 255 (black): the grey
// picture where there is one, which shows a light print the black-and-white
// picture loses, else the black-and-white picture's ink; outside, paper.
class Darkness
{
public:
    Darkness(const SheetRaster& raster, const GreyImage* grey) : m_raster(raster), m_grey(grey) {}
    int at(int x, int y) const
    {
        if (m_grey) {
            if (unsigned(x) >= unsigned(m_grey->width) || unsigned(y) >= unsigned(m_grey->height)) return 0;
            return 255 - m_grey->row(y)[x];
        }
        return m_raster.isDark(x, y) ? 255 : 0;
    }

private:
    const SheetRaster& m_raster;
    const GreyImage* m_grey;
};

// Whether a bubble's outline shows round (x, y) against the paper just
// beyond it: on most rays from the centre a point near the outline is
// plainly darker than the point past it on the same ray. A printed outline,
// light or dark, passes on white or tinted paper alike, as does a filled
// bubble; blank paper does not, nor a place half a bubble off a printed
// one, whose outline crosses the rays elsewhere.
constexpr int kOutlineContrast = 10;
bool outlineShows(const Darkness& dark, double x, double y, const Rays& rays, const Rays& beyond)
{
    constexpr int kNeeded = kRays * 3 / 4;
    const int cx = int(std::lround(x)), cy = int(std::lround(y));
    int shown = 0;
    for (int i = 0; i < kRays && shown < kNeeded && i - shown <= kRays - kNeeded; ++i) {
        const auto& [bx, by] = beyond[size_t(i)][2];
        const int paper = dark.at(cx + bx, cy + by);
        for (const auto& [dx, dy] : rays[size_t(i)]) {
            if (dark.at(cx + dx, cy + dy) >= paper + kOutlineContrast) {
                ++shown;
                break;
            }
        }
    }
    return shown >= kNeeded;
}

// Fills that tell a picture without print mirrored: at least this many on
// the layout's places mirrored, and this many times those as it lies.
constexpr int kFewestTellingFills = 8, kFillsMirroredOverStraight = 3;

// The layout's places whose outline shows (see outlineShows) with the
// marks taken as `marks`.
int outlinesShown(const OrientationInput& in, const IndexMarks& marks, const std::vector<TemplateRow>& rows)
{
    const SheetTransform transform(marks, in.page.sheetWidth, in.page.sheetHeight);
    const Rays rays = raysFor(in.page.bubbleWidth / 2, in.page.bubbleHeight / 2);
    const Rays beyond = raysFor(1.35 * in.page.bubbleWidth / 2, 1.35 * in.page.bubbleHeight / 2);
    const Darkness dark(in.raster, in.grey);
    int shown = 0;
    for (const TemplateRow& row : rows) {
        if (!isBubbleBlock(row.blockType) || row.hor <= 0 || row.ver <= 0) continue;
        for (int c = 1; c <= row.hor; ++c)
            for (int r = 1; r <= row.ver; ++r) {
                double x = 0, y = 0;
                transform.map(row.boxX / 3.0 + in.page.hStep * (c - 1),
                              row.boxY / 3.0 + in.page.vStep * (r - 1), x, y);
                shown += outlineShows(dark, x, y, rays, beyond);
            }
    }
    return shown;
}

enum class CueKind
{
    Print,      // printedBubbles only
    QuickMarks, // markedBubbles only, from filled bubbles on the black-and-white
                // picture
    Marks       // markedBubbles, the header columns and the marked places
};

// What one way round reads: the cue, and which places (numbered in
// template order) hold a mark, to tell whether the two ways read alike.
struct WayRead
{
    OrientationCue cue;
    std::vector<int> markedPlaces;
};

// Which marks a way round counts: every one, or only those that are of a
// bubble's size and shape where they lie (see bubbleSized).
enum class MarkShape
{
    Any,
    BubbleSized
};

WayRead readWay(const OrientationInput& in, const IndexMarks& marks, const std::vector<TemplateRow>& rows,
                CueKind kind, MarkShape shape = MarkShape::Any)
{
    WayRead way;
    OrientationCue& cue = way.cue;
    const SheetTransform transform(marks, in.page.sheetWidth, in.page.sheetHeight);
    const Rays rays = raysFor(in.page.bubbleWidth / 2, in.page.bubbleHeight / 2);
    // Beyond the outline and its thickness, short of a neighbour's outline.
    const Rays beyond = raysFor(1.35 * in.page.bubbleWidth / 2, 1.35 * in.page.bubbleHeight / 2);
    SheetTallies tallies;
    // The bubbles are only measured here, never painted.
    BlockReadContext ctx{const_cast<SheetRaster&>(in.raster),
                         in.page,
                         in.settings,
                         in.decisionSettings,
                         transform,
                         ReadMode::Auto,
                         false,
                         tallies,
                         {},
                         in.grey,
                         in.greyDarkLevel};
    int place = 0;
    for (const TemplateRow& row : rows) {
        if (!isBubbleBlock(row.blockType) || row.hor <= 0 || row.ver <= 0) continue;
        const bool header = isNumericHeader(row);
        BlockBubble bubble(ctx, row);
        for (int c = 1; c <= row.hor; ++c) {
            int columnMarks = 0;
            for (int r = 1; r <= row.ver; ++r, ++place) {
                double x = 0, y = 0;
                transform.map(row.boxX / 3.0 + in.page.hStep * (c - 1),
                              row.boxY / 3.0 + in.page.vStep * (r - 1), x, y);
                if (kind == CueKind::Print) {
                    cue.printedBubbles += ellipseInked(in.raster, x, y, rays);
                    continue;
                }
                if (kind == CueKind::QuickMarks) {
                    if (!ellipseFilled(in.raster, x, y, in.page.bubbleWidth / 2, in.page.bubbleHeight / 2))
                        continue;
                } else {
                    bubble.place(c, r);
                    if (judgeBubble(bubble.measure(), in.decisionSettings) != BubbleState::Marked) continue;
                }
                if (shape == MarkShape::BubbleSized && !bubbleSized(in.raster, x, y, beyond)) continue;
                ++cue.markedBubbles;
                way.markedPlaces.push_back(place);
                columnMarks += header;
            }
            if (columnMarks == 1) ++cue.singleColumns;
            if (columnMarks > 1) ++cue.crowdedColumns;
        }
    }
    return way;
}

// How many places one way round holds marked by the sheet's own mark
// decision, as the blocks will read it: each place judged against the print
// every bubble of its place shows, so that print a way puts on a place (a
// row's bold number, the letters inside the bubbles) is no mark; and only
// marks of a bubble's size, with paper round them (a tick or a cross runs
// on past the bubble, and another sheet's print lies anywhere).
int judgedMarks(const OrientationInput& in, const IndexMarks& marks, const std::vector<TemplateRow>& rows)
{
    const SheetTransform transform(marks, in.page.sheetWidth, in.page.sheetHeight);
    const SheetMarkDecision decision({in.raster, in.grey, marks}, in.page, in.decisionSettings, transform,
                                     rows);
    const Rays beyond = raysFor(1.35 * in.page.bubbleWidth / 2, 1.35 * in.page.bubbleHeight / 2);
    int marked = 0;
    for (const TemplateRow& row : rows) {
        if (!isBubbleBlock(row.blockType) || row.hor <= 0 || row.ver <= 0) continue;
        const BubbleJudgement* judged = decision.blockJudgements(row);
        if (!judged) continue;
        for (int r = 1; r <= row.ver; ++r)
            for (int c = 1; c <= row.hor; ++c) {
                if (judged[size_t((r - 1) * row.hor + (c - 1))].state != BubbleState::Marked) continue;
                double x = 0, y = 0;
                transform.map(row.boxX / 3.0 + in.page.hStep * (c - 1),
                              row.boxY / 3.0 + in.page.vStep * (r - 1), x, y);
                marked += bubbleSized(in.raster, x, y, beyond);
            }
    }
    return marked;
}

// The marks a sheet with every question answered carries: one a row of
// options (or a column of a number's digits).
int marksOfAFilledSheet(const std::vector<TemplateRow>& rows)
{
    int n = 0;
    for (const TemplateRow& row : rows)
        if (isBubbleBlock(row.blockType) && row.hor > 0 && row.ver > 0) n += std::min(row.hor, row.ver);
    return n;
}

int placesOf(const std::vector<TemplateRow>& rows)
{
    int n = 0;
    for (const TemplateRow& row : rows)
        if (isBubbleBlock(row.blockType) && row.hor > 0 && row.ver > 0) n += row.hor * row.ver;
    return n;
}

SheetTurn byPrint(const OrientationVerdict& v)
{
    const int margin = std::max(4, v.bubblePlaces / 5);
    const int up = v.upright.printedBubbles, turned = v.halfTurn.printedBubbles;
    if (up >= turned + margin && 2 * up >= v.bubblePlaces) return SheetTurn::Upright;
    if (turned >= up + margin && 2 * turned >= v.bubblePlaces) return SheetTurn::HalfTurn;
    return SheetTurn::Unknown;
}

// Marks sit on bubble places the right way round; the wrong way round a
// mark lands on a place only where the layout has a bubble in the turned
// place as well. A layout much like itself turned (most of its places
// have a turned twin) shows nearly as many marks both ways: those tell
// nothing.
SheetTurn byMarks(const OrientationCue& up, const OrientationCue& turned)
{
    auto clearlyMore = [](int a, int b) { return a > b && a - b >= std::max(2, a / 5); };
    if (clearlyMore(up.markedBubbles, turned.markedBubbles)) return SheetTurn::Upright;
    if (clearlyMore(turned.markedBubbles, up.markedBubbles)) return SheetTurn::HalfTurn;
    return SheetTurn::Unknown;
}

// Numeric header columns hold one mark at most the right way round. More
// single columns one way tells nothing (the wrong way round the header
// blocks lie over answers, whose marks make columns of one as readily as
// a short identifier leaves columns blank); a crowded column one way and
// none the other does.
SheetTurn byHeader(const OrientationCue& up, const OrientationCue& turned)
{
    auto wellFormed = [](const OrientationCue& c) { return c.crowdedColumns == 0 && c.singleColumns > 0; };
    if (wellFormed(up) && turned.crowdedColumns > 0) return SheetTurn::Upright;
    if (wellFormed(turned) && up.crowdedColumns > 0 && turned.singleColumns >= up.singleColumns)
        return SheetTurn::HalfTurn;
    return SheetTurn::Unknown;
}

} // namespace

OrientationVerdict tellOrientation(const OrientationInput& in, const std::vector<TemplateRow>& rows)
{
    OrientationVerdict v;
    v.bubblePlaces = placesOf(rows);
    if (v.bubblePlaces == 0) return v; // nothing to tell by: read as it lies
    const IndexMarks turnedMarks = halfTurnedMarks(in.marks);
    v.upright = readWay(in, in.marks, rows, CueKind::Print).cue;
    v.halfTurn = readWay(in, turnedMarks, rows, CueKind::Print).cue;
    const SheetTurn byOutlines = byPrint(v);
    // Upright is how nearly every sheet comes: the print saying so is enough.
    if (byOutlines == SheetTurn::Upright) return v;
    auto takeMarks = [&v](const OrientationCue& up, const OrientationCue& turned) {
        v.upright.markedBubbles = up.markedBubbles;
        v.upright.singleColumns = up.singleColumns;
        v.upright.crowdedColumns = up.crowdedColumns;
        v.halfTurn.markedBubbles = turned.markedBubbles;
        v.halfTurn.singleColumns = turned.singleColumns;
        v.halfTurn.crowdedColumns = turned.crowdedColumns;
    };
    if (byOutlines == SheetTurn::Unknown) {
        // Well-filled marks saying the sheet lies upright are enough, and
        // costly to measure bubble by bubble on a large page: the filled
        // centres are counted first.
        const OrientationCue up = readWay(in, in.marks, rows, CueKind::QuickMarks).cue;
        const OrientationCue turned = readWay(in, turnedMarks, rows, CueKind::QuickMarks).cue;
        if (byMarks(up, turned) == SheetTurn::Upright) {
            v.upright.markedBubbles = up.markedBubbles;
            v.halfTurn.markedBubbles = turned.markedBubbles;
            return v;
        }
    }
    if (in.grey && byOutlines == SheetTurn::Unknown) {
        // Judged on the black-and-white picture alone a bubble costs a
        // fifth of its grey judgement; dark marks saying the sheet lies
        // upright are enough. Anything else is judged as the blocks will
        // be, light pencil included.
        const OrientationInput blackAndWhite{.raster = in.raster,
                                             .marks = in.marks,
                                             .page = in.page,
                                             .settings = in.settings,
                                             .decisionSettings = in.decisionSettings};
        const OrientationCue up = readWay(blackAndWhite, in.marks, rows, CueKind::Marks).cue;
        const OrientationCue turned = readWay(blackAndWhite, turnedMarks, rows, CueKind::Marks).cue;
        if (byMarks(up, turned) == SheetTurn::Upright) {
            takeMarks(up, turned);
            return v;
        }
    }
    const WayRead up = readWay(in, in.marks, rows, CueKind::Marks);
    const WayRead turned = readWay(in, turnedMarks, rows, CueKind::Marks);
    takeMarks(up.cue, turned.cue);
    const SheetTurn byMarkPlaces = byMarks(v.upright, v.halfTurn);
    const SheetTurn byHeaderColumns = byHeader(v.upright, v.halfTurn);
    v.turn = byOutlines != SheetTurn::Unknown     ? byOutlines
             : byMarkPlaces != SheetTurn::Unknown ? byMarkPlaces
                                                  : byHeaderColumns;
    const bool moreMarksAsItLies = v.upright.markedBubbles > v.halfTurn.markedBubbles;
    // A sheet is turned only on cues nothing speaks against: turned, its
    // marks cannot sit on fewer places than as it lies, nor its header be
    // well formed only as it lies.
    if (v.turn == SheetTurn::HalfTurn && (moreMarksAsItLies || byHeaderColumns == SheetTurn::Upright))
        v.turn = SheetTurn::Unknown;
    // Nothing tells clearly (a sheet with a few marks). Upright is how
    // nearly every sheet comes: more marks on places as it lies are enough.
    // As many or fewer, it is read as it lies only when it reads the same
    // both ways round (no marks at all, or the same places marked either
    // way); otherwise it is doubtful.
    const bool noCue = byOutlines == SheetTurn::Unknown && byMarkPlaces == SheetTurn::Unknown &&
                       byHeaderColumns == SheetTurn::Unknown;
    if (noCue && (moreMarksAsItLies || up.markedPlaces == turned.markedPlaces)) v.turn = SheetTurn::Upright;
    return v;
}

bool fitsOnlyMirrored(const OrientationInput& in, const std::vector<TemplateRow>& rows,
                      const OrientationVerdict& told)
{
    const int places = placesOf(rows);
    if (places == 0) return false;
    // The print where the marks put it, as the picture lies or turned: a
    // mirrored picture shows that only of a layout alike both ways.
    if (2 * std::max(told.upright.printedBubbles, told.halfTurn.printedBubbles) >= places) return false;
    const IndexMarks ways[4] = {in.marks, halfTurnedMarks(in.marks), mirroredMarks(in.marks, true),
                                mirroredMarks(in.marks, false)};
    // The first two ways read straight, the last two mirrored; one of them
    // clearly more than the other.
    const auto clearly = [](int a, int b, int margin) { return a > b && a - b >= margin; };
    // The print first, as the grey picture shows it (a light print the
    // black-and-white picture loses): the layout's outlines on most of its
    // places mirrored, and clearly fewer as it lies or turned, whatever is
    // filled in. A print the scan does not show (a drop-out colour, a
    // black-and-white scan that lost it) leaves the marks to tell.
    const int printStraight = std::max(outlinesShown(in, ways[0], rows), outlinesShown(in, ways[1], rows));
    const int printMirrored = std::max(outlinesShown(in, ways[2], rows), outlinesShown(in, ways[3], rows));
    const int printMargin = std::max(4, places / 5);
    if (2 * printMirrored >= places && clearly(printMirrored, printStraight, printMargin)) return true;
    if (2 * printStraight >= places && clearly(printStraight, printMirrored, printMargin)) return false;
    // No print either way: what shows on the places is the filled bubbles
    // (each with paper round it). Mirrored they sit on the places, as it
    // lies or turned hardly any do: a few more one way by chance (ticks,
    // crosses, another sheet's print) never make that.
    if (2 * printStraight < places && 2 * printMirrored < places && printMirrored >= kFewestTellingFills &&
        printMirrored >= kFillsMirroredOverStraight * printStraight)
        return true;
    // Only marks of a bubble's size count either way: mirrored, the places
    // of a row's last bubbles may lie on its bold printed number.
    const auto best = [&](CueKind kind, size_t first) {
        WayRead a = readWay(in, ways[first], rows, kind, MarkShape::BubbleSized);
        WayRead b = readWay(in, ways[first + 1], rows, kind, MarkShape::BubbleSized);
        return a.cue.markedBubbles >= b.cue.markedBubbles ? a : b;
    };
    // The filled centres cost least and tell a sheet that lies straight,
    // where they are at least half the marks a filled sheet carries. Alone
    // they never tell it mirrored: pencil leaves the paper's grain, and at
    // the working resolution its fills pass as filled centres only in part.
    const int filledSheet = marksOfAFilledSheet(rows);
    const int quickStraight = best(CueKind::QuickMarks, 0).cue.markedBubbles;
    const int quickMirrored = best(CueKind::QuickMarks, 2).cue.markedBubbles;
    if (2 * quickStraight >= filledSheet &&
        clearly(quickStraight, quickMirrored, std::max(2, quickStraight / 5)))
        return false;
    if (clearly(quickMirrored, quickStraight, std::max(2, quickMirrored / 5))) {
        // The marks as the blocks will judge them, each place against the
        // print every bubble of its place shows, must say so too: mirrored
        // clearly more than straight, and at least half as many as a filled
        // sheet carries (ticks, crosses and the print of another sheet make
        // a few marks either way, more one way by chance).
        const int marksStraight = std::max(judgedMarks(in, ways[0], rows), judgedMarks(in, ways[1], rows));
        const int marksMirrored = std::max(judgedMarks(in, ways[2], rows), judgedMarks(in, ways[3], rows));
        if (2 * marksMirrored >= filledSheet &&
            clearly(marksMirrored, marksStraight, std::max(2, marksMirrored / 5)))
            return true;
        if (clearly(marksStraight, marksMirrored, std::max(2, marksStraight / 5))) return false;
    }
    // Nothing marked tells: the print alone, where the marks tell nothing
    // against it.
    const int straightPrint = std::max(told.upright.printedBubbles, told.halfTurn.printedBubbles);
    const int mirroredPrint = std::max(readWay(in, ways[2], rows, CueKind::Print).cue.printedBubbles,
                                       readWay(in, ways[3], rows, CueKind::Print).cue.printedBubbles);
    return 2 * mirroredPrint >= places && clearly(mirroredPrint, straightPrint, std::max(4, places / 5));
}

namespace {

// Where ink of the layout belongs: round each bubble it prints, a little
// beyond the outline (a fill runs over it), and its field blocks. Asked at
// the few points where a blot lies, so the bubbles are kept in cells of the
// page rather than painted into a mask of the whole picture.
class LayoutPlaces
{
public:
    LayoutPlaces(const OrientationInput& in, const std::vector<TemplateRow>& rows,
                 const SheetTransform& transform)
        : m_rx(kReach * (in.page.bubbleWidth / 2)), m_ry(kReach * (in.page.bubbleHeight / 2)),
          m_reachX(int(std::ceil(m_rx))), m_reachY(int(std::ceil(m_ry))),
          m_columns(std::max(1, in.raster.width() / kCell + 1)),
          m_cellRows(std::max(1, in.raster.height() / kCell + 1))
    {
        // Every bubble the layout prints is a place a pen fills, an
        // alphanumeric grid's too.
        for (const TemplateRow& row : rows) {
            if (!isBubbleBlockType(row.blockType) || row.hor <= 0 || row.ver <= 0) continue;
            for (int c = 1; c <= row.hor; ++c)
                for (int k = 1; k <= row.ver; ++k) {
                    Bubble b;
                    transform.map(row.boxX / 3.0 + in.page.hStep * (c - 1),
                                  row.boxY / 3.0 + in.page.vStep * (k - 1), b.x, b.y);
                    b.left = int(b.x) - m_reachX;
                    b.top = int(b.y) - m_reachY;
                    m_bubbles.push_back(b);
                }
        }
        // Each bubble listed in every cell its box touches.
        m_firstInCell.assign(size_t(m_columns) * size_t(m_cellRows) + 1, 0);
        forEachCell([this](size_t cell, size_t) { ++m_firstInCell[cell + 1]; });
        for (size_t i = 1; i < m_firstInCell.size(); ++i)
            m_firstInCell[i] += m_firstInCell[i - 1];
        m_inCell.resize(m_firstInCell.back());
        std::vector<size_t> next(m_firstInCell.begin(), m_firstInCell.end() - 1);
        forEachCell([&](size_t cell, size_t bubble) { m_inCell[next[cell]++] = std::uint32_t(bubble); });
        // Text, a barcode or a picture in the layout's own fields is no
        // fill off its places.
        m_fields = fieldBlockAreas(rows, transform, std::max(in.page.bubbleWidth, in.page.bubbleHeight));
    }

    bool holds(int px, int py) const
    {
        for (const QRect& f : m_fields)
            if (f.contains(px, py)) return true;
        const size_t cell = size_t(std::clamp(py / kCell, 0, m_cellRows - 1)) * size_t(m_columns) +
                            size_t(std::clamp(px / kCell, 0, m_columns - 1));
        for (size_t i = m_firstInCell[cell]; i < m_firstInCell[cell + 1]; ++i) {
            const Bubble& b = m_bubbles[m_inCell[i]];
            if (px < b.left || py < b.top || px > b.left + 2 * m_reachX + 1 || py > b.top + 2 * m_reachY + 1)
                continue;
            const double du = (px - b.x) / m_rx, dv = (py - b.y) / m_ry;
            if (du * du + dv * dv <= 1) return true;
        }
        return false;
    }

private:
    static constexpr double kReach = 1.3;
    static constexpr int kCell = 32;
    struct Bubble
    {
        double x = 0, y = 0;
        int left = 0, top = 0; // of the box round the ellipse
    };

    template <typename Visit> void forEachCell(Visit visit) const
    {
        for (size_t i = 0; i < m_bubbles.size(); ++i) {
            const Bubble& b = m_bubbles[i];
            const int c0 = std::clamp(b.left / kCell, 0, m_columns - 1),
                      c1 = std::clamp((b.left + 2 * m_reachX + 1) / kCell, 0, m_columns - 1);
            const int r0 = std::clamp(b.top / kCell, 0, m_cellRows - 1),
                      r1 = std::clamp((b.top + 2 * m_reachY + 1) / kCell, 0, m_cellRows - 1);
            for (int r = r0; r <= r1; ++r)
                for (int c = c0; c <= c1; ++c)
                    visit(size_t(r) * size_t(m_columns) + size_t(c), i);
        }
    }

    double m_rx, m_ry;
    int m_reachX, m_reachY;
    int m_columns, m_cellRows;
    std::vector<Bubble> m_bubbles;
    std::vector<size_t> m_firstInCell;
    std::vector<std::uint32_t> m_inCell;
    std::vector<QRect> m_fields;
};

} // namespace

bool marksLieOffTheLayout(const OrientationInput& in, const std::vector<TemplateRow>& rows)
{
    const SheetRaster& r = in.raster;
    const int width = r.width(), height = r.height();
    if (width <= 0 || height <= 0) return false;
    const double halfW = in.page.bubbleWidth / 2, halfH = in.page.bubbleHeight / 2;
    // Inside the marks' rectangle, clear of the marks themselves.
    int left = width, right = 0, top = height, bottom = 0;
    for (const CornerMark& m : in.marks.corners) {
        left = std::min(left, int(m.centreX));
        right = std::max(right, int(m.centreX));
        top = std::min(top, int(m.centreY));
        bottom = std::max(bottom, int(m.centreY));
    }
    const int markW = std::max(in.page.indexWidth, 2), markH = std::max(in.page.indexHeight, 2);
    left = std::max(0, left + markW);
    right = std::min(width - 1, right - markW);
    top = std::max(0, top + markH);
    bottom = std::min(height - 1, bottom - markH);
    // A blot: nine points over the middle third of a bubble's size all
    // dark (a fill of a sheet printed at 70 % fills it), looked for every
    // other pixel.
    const int sx = std::max(1, int(std::lround(0.3 * halfW))),
              sy = std::max(1, int(std::lround(0.3 * halfH)));
    std::vector<std::pair<int, int>> blots;
    for (int y = top + sy; y <= bottom - sy; y += 2)
        for (int x = left + sx; x <= right - sx; x += 2) {
            if (!r.isDark(x, y)) continue;
            bool blot = true;
            for (int dy = -sy; dy <= sy && blot; dy += sy)
                for (int dx = -sx; dx <= sx && blot; dx += sx)
                    blot = r.isDark(x + dx, y + dy);
            if (blot) blots.emplace_back(x, y);
        }
    // Points of blots, in bubbles: the pattern fits a fill of the layout's
    // size at (2 halfW - 2 sx) by (2 halfH - 2 sy) places, every other
    // pixel of which is looked at.
    const double pointsPerFill = std::max(1.0, (2 * (halfW - sx)) * (2 * (halfH - sy)) / 4);
    constexpr double kFewestOffFills = 6;
    // Too few blots anywhere to be fills off the places: nothing to sort.
    if (double(blots.size()) / pointsPerFill < kFewestOffFills) return false;
    const LayoutPlaces places(in, rows, SheetTransform(in.marks, in.page.sheetWidth, in.page.sheetHeight));
    long off = 0;
    for (const auto& [x, y] : blots)
        off += !places.holds(x, y);
    const double offFills = double(off) / pointsPerFill;
    if (offFills < kFewestOffFills) return false;
    const int onPlaces = readWay(in, in.marks, rows, CueKind::QuickMarks).cue.markedBubbles;
    return offFills >= 2.0 * onPlaces;
}

IndexMarks mirroredMarks(const IndexMarks& m, bool leftRight)
{
    IndexMarks t;
    if (leftRight) {
        t.at(Corner::LeftTop) = m.at(Corner::RightTop);
        t.at(Corner::RightTop) = m.at(Corner::LeftTop);
        t.at(Corner::LeftBottom) = m.at(Corner::RightBottom);
        t.at(Corner::RightBottom) = m.at(Corner::LeftBottom);
    } else {
        t.at(Corner::LeftTop) = m.at(Corner::LeftBottom);
        t.at(Corner::RightTop) = m.at(Corner::RightBottom);
        t.at(Corner::LeftBottom) = m.at(Corner::LeftTop);
        t.at(Corner::RightBottom) = m.at(Corner::RightTop);
    }
    return t;
}

IndexMarks halfTurnedMarks(const IndexMarks& m)
{
    IndexMarks t;
    t.at(Corner::LeftTop) = m.at(Corner::RightBottom);
    t.at(Corner::RightTop) = m.at(Corner::LeftBottom);
    t.at(Corner::LeftBottom) = m.at(Corner::RightTop);
    t.at(Corner::RightBottom) = m.at(Corner::LeftTop);
    return t;
}

void turnHalf(SheetRaster& raster)
{
    if (raster.isNull()) return;
    // Rows are stored without padding, so reversing the pixels turns the picture.
    std::uint8_t* first = raster.row(0);
    std::reverse(first, first + size_t(raster.width()) * size_t(raster.height()));
}

void turnHalf(GreyImage& grey)
{
    std::reverse(grey.pixels.begin(), grey.pixels.end());
    std::reverse(grey.offPrintHue.begin(), grey.offPrintHue.end());
}

} // namespace vendrel
