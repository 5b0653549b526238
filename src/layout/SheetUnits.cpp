#include "layout/SheetUnits.h"

#include <QGuiApplication>
#include <QScreen>

namespace vendrel {

SheetUnits::SheetUnits(float twipsPerPixel) : m_twipsPerPixel(twipsPerPixel > 0 ? twipsPerPixel : 15.0f) {}

float SheetUnits::screenTwipsPerPixel()
{
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return 15.0f;
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen || screen->logicalDotsPerInchX() <= 0) return 15.0f;
    return float(TwipsPerInch / screen->logicalDotsPerInchX());
}

float SheetUnits::dotsToTwips(float PX) const
{
    return float(double(PX) / DotsPerPixel * double(m_twipsPerPixel));
}

float SheetUnits::twipsToDots(float TW) const
{
    return float(double(TW) * DotsPerPixel / double(m_twipsPerPixel));
}

float SheetUnits::inchesToDots(float inc) const
{
    return twipsToDots(float(double(inc) * TwipsPerInch));
}

float SheetUnits::dotsToInches(float PX) const
{
    return float(double(dotsToTwips(PX)) / TwipsPerInch);
}

} // namespace vendrel
