#pragma once

namespace vendrel {

// Lengths of a sheet layout. Positions and sizes are kept in sheet dots; a
// dot is 1/3.125 of a screen pixel, so on the usual screen of 15 twips per
// pixel 300 dots make an inch. Canvases are addressed in twips (1/1440 inch).
//
// The screen's horizontal twips per pixel is taken once, when the units are
// made, and serves horizontal and vertical lengths alike. Every conversion
// is computed in double precision and rounded to single once, at the end.
class SheetUnits
{
public:
    static constexpr double DotsPerPixel = 3.125;
    static constexpr double TwipsPerInch = 1440.0;

    explicit SheetUnits(float twipsPerPixel = 15.0f);

    // 1440 / the logical resolution of the primary screen; 15 when the
    // program runs without a screen (no QGuiApplication).
    static float screenTwipsPerPixel();

    float twipsPerPixel() const { return m_twipsPerPixel; }

    // Dots to twips: PX / 3.125 * twipsPerPixel.
    float dotsToTwips(float PX) const;
    // Twips to dots: TW * 3.125 / twipsPerPixel.
    float twipsToDots(float TW) const;
    // Inches to dots: twipsToDots(inc * 1440), the product first rounded to single.
    float inchesToDots(float inc) const;
    // Dots to inches: dotsToTwips(PX) / 1440.
    float dotsToInches(float PX) const;

private:
    float m_twipsPerPixel;
};

} // namespace vendrel
