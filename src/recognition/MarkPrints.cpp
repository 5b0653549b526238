#include "recognition/MarkDecisionStages.h"

#include <array>
#include <cmath>

namespace vendrel::markdecision {

namespace {

// A print that gives an unfilled bubble this share of mark pixels, or this
// body, is subtracted from its bubbles; less is the scanner's grain.
constexpr double kLeastPrint = 5;
constexpr double kMostPrint = 90;
constexpr double kLeastPrintInk = 0.05;
// A place tells its print from this many bubbles, and only where its
// lighter bubbles are lighter than this share of the sheet's darkest fills.
constexpr int kLeastPlaceBubbles = 4;
constexpr double kPrintOfFill = 0.8;
// Where a letter is printed in the bubbles, a bubble's inks are compared
// with its letter's at this many points of their spread (lightest to
// darkest). A point is ink beyond the letter when it is plain ink and this
// much darker than the letter's there; the letter leaves room for ink at
// the points it is no darker than kLetterRoom, and a place whose letter
// leaves room at fewer than kLeastLetterRoom of them says nothing by it.
constexpr int kSpreadPoints = 20;
constexpr double kBeyondLetter = 0.3;
constexpr double kLetterRoom = 0.6;
constexpr int kLeastLetterRoom = 4;
// Ink beyond a letter is plain ink.
constexpr double kLetterInk = 0.4;

// Step 3, the print of each place: the ink its bubbles show unfilled, of
// one measure of a bubble (its body, its floor). A place's lighter bubbles
// are unfilled ones (a fill only adds ink), unless the place is filled
// nearly everywhere, which its print never is; such a place takes the
// print of the sheet's other places.
template <typename InkOf> std::vector<double> findPlacePrints(const SheetBubbles& sheet, InkOf inkOf)
{
    std::vector<std::vector<double>> groupInks(sheet.places);
    std::vector<double> allInks;
    for (const MeasuredBubble& b : sheet.bubbles) {
        groupInks[size_t(b.labelGroup)].push_back(inkOf(b));
        allInks.push_back(inkOf(b));
    }
    const double darkest = percentile(allInks, 0.98);
    std::vector<double> prints(sheet.places, -1), knownPrints;
    for (size_t g = 0; g < groupInks.size(); ++g) {
        if (groupInks[g].size() < size_t(kLeastPlaceBubbles)) continue;
        const double print = percentile(groupInks[g], 0.2);
        if (print >= kPrintOfFill * darkest) continue;
        prints[g] = print;
        knownPrints.push_back(print);
    }
    const double sheetPrint = median(knownPrints);
    for (double& print : prints) {
        if (print < 0) print = sheetPrint;
        if (print < kLeastPrintInk) print = 0;
    }
    return prints;
}

// Ink beyond a print: what a fill of this ink over the print leaves, as ink
// filters the light (a fill of 0.5 over a print of 0.4 gives 0.7).
double beyondPrint(double ink, double print)
{
    return print < 1 ? (ink - print) / (1 - print) : 0;
}

} // namespace

// Step 3 too: each bubble's fill, its body beyond the print of its place,
// and its floor beyond the print; returns the print bodies.
std::vector<double> findPrintBodies(SheetBubbles& sheet)
{
    const std::vector<double> bodies = findPlacePrints(sheet, [](const MeasuredBubble& b) { return b.body; });
    const std::vector<double> floors =
        findPlacePrints(sheet, [](const MeasuredBubble& b) { return b.floor; });
    for (MeasuredBubble& b : sheet.bubbles) {
        b.fill = beyondPrint(b.body, bodies[size_t(b.labelGroup)]);
        b.floorFill = beyondPrint(b.floor, floors[size_t(b.labelGroup)]);
    }
    return bodies;
}

// Step 3 too: the share of a measure (mark pixels, plain pixels) that the
// print gives an unfilled bubble of each place; `filled` tells the bubbles
// filled `filledFrom` or more, filled or nearly, say nothing of the print.
std::vector<double> findPrintShares(const SheetBubbles& sheet, double MeasuredBubble::*share,
                                    double filledFrom)
{
    std::vector<std::vector<double>> groupShares(sheet.places);
    std::vector<double> allShares;
    for (const MeasuredBubble& b : sheet.bubbles) {
        if (b.fill >= filledFrom) continue;
        groupShares[size_t(b.labelGroup)].push_back(b.*share);
        allShares.push_back(b.*share);
    }
    auto printShareOf = [](const std::vector<double>& shares) {
        const double share = median(shares);
        return share < kLeastPrint ? 0 : std::min(share, kMostPrint);
    };
    std::vector<double> printShares(sheet.places, printShareOf(allShares));
    for (size_t g = 0; g < printShares.size(); ++g)
        if (groupShares[g].size() >= 3) printShares[g] = printShareOf(groupShares[g]);
    return printShares;
}

// Step 3 too, where a letter is printed in the bubbles. A letter is its
// own shape wherever in the bubble it lies, and it lies a pixel this way
// or that from bubble to bubble, so a place's print is the spread of inks
// its bubbles show, lightest to darkest, not their pixels one by one: the
// middle of its bubbles' spreads. A bubble's ink beyond its letter is the
// share of the room the letter leaves (the points of its spread where the
// letter is light) at which the bubble is inked plainly and far darker
// than the letter: a pen's oval or a pencil fill over or beside the
// letter, not the letter itself, an erasure or the scanner's grain.
void findInkBeyondLetters(SheetBubbles& sheet, const std::vector<double>& printBodies)
{
    using Spread = std::array<std::int16_t, kSpreadPoints>;
    std::vector<Spread> spreads(sheet.bubbles.size());
    std::vector<std::vector<size_t>> placeBubbles(sheet.places);
    std::vector<std::int16_t> inks;
    for (size_t i = 0; i < sheet.bubbles.size(); ++i) {
        const MeasuredBubble& b = sheet.bubbles[i];
        if (b.count == 0 || printBodies[size_t(b.labelGroup)] <= 0) continue;
        inks.resize(b.count);
        for (size_t k = 0; k < b.count; ++k)
            inks[k] = sheet.samples[b.first + k].raw;
        std::sort(inks.begin(), inks.end());
        for (int k = 0; k < kSpreadPoints; ++k)
            spreads[i][size_t(k)] =
                inks[std::min(b.count - 1, size_t((k + 0.5) * double(b.count) / kSpreadPoints))];
        placeBubbles[size_t(b.labelGroup)].push_back(i);
    }
    const int plainUnits = int(std::lround(kLetterInk * kInkScale));
    const int beyondUnits = int(std::lround(kBeyondLetter * kInkScale));
    const int roomUnits = int(std::lround(kLetterRoom * kInkScale));
    std::vector<std::int16_t> atPoint;
    for (const std::vector<size_t>& bubbles : placeBubbles) {
        if (bubbles.size() < size_t(kLeastPlaceBubbles)) continue;
        Spread letter{};
        for (int k = 0; k < kSpreadPoints; ++k) {
            atPoint.clear();
            for (const size_t i : bubbles)
                atPoint.push_back(spreads[i][size_t(k)]);
            const auto middle = atPoint.begin() + std::ptrdiff_t(atPoint.size() / 2);
            std::nth_element(atPoint.begin(), middle, atPoint.end());
            letter[size_t(k)] = *middle;
        }
        int room = 0;
        for (const std::int16_t v : letter)
            room += v <= roomUnits;
        if (room < kLeastLetterRoom) continue;
        for (const size_t i : bubbles) {
            int beyond = 0;
            for (int k = 0; k < kSpreadPoints; ++k) {
                const int own = spreads[i][size_t(k)], print = letter[size_t(k)];
                beyond += print <= roomUnits && own >= plainUnits && own - print >= beyondUnits;
            }
            sheet.bubbles[i].beyondLetter = 100.0 * beyond / room;
        }
    }
}

} // namespace vendrel::markdecision
