#pragma once

namespace vendrel {

// Lengths of a sheet layout. Positions and sizes are kept in sheet dots of
// 1/300 inch: the unit the designer stores, the reading settings use and the
// index-mark search expects. Canvases are addressed in twips (1/1440 inch),
// so a dot is 4.8 twips on every canvas: a sheet printed, exported or drawn
// for reading is at 300 dots per inch whatever the screen is.
//
// The screen's twips per pixel only scales the designer's on-screen view
// (dotsToScreenPixels): at 15 twips per pixel 300 dots are 96 pixels, at 12
// twips per pixel 120 pixels. It is taken when the units are made and serves
// horizontal and vertical lengths alike. Every conversion is computed in
// double precision and rounded to single once, at the end.
class SheetUnits
{
public:
    static constexpr double DotsPerInch = 300.0;
    static constexpr double TwipsPerInch = 1440.0;
    static constexpr double TwipsPerDot = TwipsPerInch / DotsPerInch; // 4.8

    explicit SheetUnits(float twipsPerPixel = 15.0f);

    // 1440 / the logical resolution of the primary screen; 15 when the
    // program runs without a screen (no QGuiApplication).
    static float screenTwipsPerPixel();

    // The screen's twips per pixel these units were made with.
    float twipsPerPixel() const { return m_twipsPerPixel; }

    // Dots to twips: dots * 4.8.
    static float dotsToTwips(float dots);
    // Twips to dots: twips / 4.8.
    static float twipsToDots(float twips);
    // Inches to dots: inches * 300.
    static float inchesToDots(float inches);
    // Dots to inches: dots / 300.
    static float dotsToInches(float dots);

    // Dots to pixels of the screen, for the designer's view: dotsToTwips / twipsPerPixel.
    float dotsToScreenPixels(float dots) const;
    // Pixels of the screen to dots.
    float screenPixelsToDots(float pixels) const;

private:
    float m_twipsPerPixel;
};

} // namespace vendrel
