#include "layout/SheetUnits.h"

#include <QGuiApplication>
#include <QScreen>

namespace vendrel {

SheetUnits::SheetUnits(float twipsPerPixelX) : m_twipsPerPixelX(twipsPerPixelX > 0 ? twipsPerPixelX : 15.0f)
{
}

float SheetUnits::screenTwipsPerPixelX()
{
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return 15.0f;
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen || screen->logicalDotsPerInchX() <= 0) return 15.0f;
    return float(TwipsPerInch / screen->logicalDotsPerInchX());
}

float SheetUnits::PX2TW(float PX) const
{
    return float(double(PX) / DotsPerPixel * double(m_twipsPerPixelX));
}

float SheetUnits::TW2PX(float TW) const
{
    return float(double(TW) * DotsPerPixel / double(m_twipsPerPixelX));
}

float SheetUnits::IN2PX(float inc) const
{
    return TW2PX(float(double(inc) * TwipsPerInch));
}

float SheetUnits::PX2IN(float PX) const
{
    return float(double(PX2TW(PX)) / TwipsPerInch);
}

} // namespace vendrel
