/*
 * Converts layout lengths between sheet dots, twips, inches and screen pixels. Only the two pixel
 * conversions depend on the object's stored scale; the others are fixed ratios.
 */
#include "layout/SheetUnits.h"

#include <QGuiApplication>
#include <QScreen>

namespace vendrel {

// Zero, negative and NaN scales all fail the comparison and become 15, so dotsToScreenPixels never
// divides by zero.
SheetUnits::SheetUnits(float twipsPerPixel) : m_twipsPerPixel(twipsPerPixel > 0 ? twipsPerPixel : 15.0f) {}

float SheetUnits::screenTwipsPerPixel()
{
    // The cast also gives null when no application object exists yet.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return 15.0f;
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen || screen->logicalDotsPerInchX() <= 0) return 15.0f;
    // A screen of 96 logical dots per inch gives 1440 / 96 = 15.
    return float(TwipsPerInch / screen->logicalDotsPerInchX());
}

float SheetUnits::dotsToTwips(float dots)
{
    return float(double(dots) * TwipsPerDot);
}

float SheetUnits::twipsToDots(float twips)
{
    return float(double(twips) / TwipsPerDot);
}

float SheetUnits::inchesToDots(float inches)
{
    return float(double(inches) * DotsPerInch);
}

float SheetUnits::dotsToInches(float dots)
{
    return float(double(dots) / DotsPerInch);
}

float SheetUnits::dotsToScreenPixels(float dots) const
{
    return float(double(dots) * TwipsPerDot / double(m_twipsPerPixel));
}

float SheetUnits::screenPixelsToDots(float pixels) const
{
    return float(double(pixels) * double(m_twipsPerPixel) / TwipsPerDot);
}

} // namespace vendrel
