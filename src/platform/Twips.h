#pragma once

namespace vendrel {

// Places and sizes of the windows' design are in twips (1440 per inch; 15
// per pixel on the screens the program runs on).
inline constexpr int TwipsPerPixel = 15;

// A control's place within its parent, in twips.
struct TwipRect
{
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    int right() const { return left + width; }
    int bottom() const { return top + height; }
    bool operator==(const TwipRect&) const = default;
};

constexpr int pixelsToTwips(int px)
{
    return px * TwipsPerPixel;
}
// Rounds to the nearest pixel.
constexpr int twipsToPixels(int tw)
{
    return tw >= 0 ? (tw + TwipsPerPixel / 2) / TwipsPerPixel : -((-tw + TwipsPerPixel / 2) / TwipsPerPixel);
}

} // namespace vendrel
