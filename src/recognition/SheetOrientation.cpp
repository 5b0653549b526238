#include "recognition/SheetOrientation.h"

#include "recognition/BlockReaders.h"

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
        for (const auto [dx, dy] : rays[size_t(i)]) {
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

enum class CueKind
{
    Print,      // printedBubbles only
    QuickMarks, // markedBubbles only, from filled bubbles on the black-and-white picture
    Marks       // markedBubbles, the header columns and the marked places
};

// What one way round reads: the cue, and which places (numbered in
// template order) hold a mark, to tell whether the two ways read alike.
struct WayRead
{
    OrientationCue cue;
    std::vector<int> markedPlaces;
};

WayRead readWay(const OrientationInput& in, const IndexMarks& marks, const std::vector<TemplateRow>& rows,
                CueKind kind)
{
    WayRead way;
    OrientationCue& cue = way.cue;
    const SheetTransform transform(marks, in.page.sheetWidth, in.page.sheetHeight);
    const Rays rays = raysFor(in.page.bubbleWidth / 2, in.page.bubbleHeight / 2);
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
                if (kind != CueKind::Marks) {
                    double x = 0, y = 0;
                    transform.map(row.boxX / 3.0 + in.page.hStep * (c - 1),
                                  row.boxY / 3.0 + in.page.vStep * (r - 1), x, y);
                    if (kind == CueKind::Print)
                        cue.printedBubbles += ellipseInked(in.raster, x, y, rays);
                    else
                        cue.markedBubbles +=
                            ellipseFilled(in.raster, x, y, in.page.bubbleWidth / 2, in.page.bubbleHeight / 2);
                    continue;
                }
                bubble.place(c, r);
                if (judgeBubble(bubble.measure(), in.decisionSettings) != BubbleState::Marked) continue;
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
