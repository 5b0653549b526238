#include "layout/export/LayoutColors.h"

#include <QGuiApplication>
#include <QPalette>

#include <algorithm>
#include <array>
#include <cmath>

namespace vendrel {

namespace {

constexpr qint32 rgb(int r, int g, int b)
{
    return r | (g << 8) | (b << 16);
}

// The system colours, by index, as a desktop shows them by default: what a
// colour is when the desktop's palette has no part that stands for it (the
// captions, the borders, the desktop), or when no palette is at hand.
constexpr std::array<qint32, 31> kSystemColors = {
    rgb(200, 200, 200), // 0 scroll bar
    rgb(0, 0, 0),       // 1 desktop
    rgb(153, 180, 209), // 2 active caption
    rgb(191, 205, 219), // 3 inactive caption
    rgb(240, 240, 240), // 4 menu
    rgb(255, 255, 255), // 5 window
    rgb(100, 100, 100), // 6 window frame
    rgb(0, 0, 0),       // 7 menu text
    rgb(0, 0, 0),       // 8 window text
    rgb(0, 0, 0),       // 9 caption text
    rgb(180, 180, 180), // 10 active border
    rgb(244, 247, 252), // 11 inactive border
    rgb(171, 171, 171), // 12 application workspace
    rgb(0, 120, 215),   // 13 highlight
    rgb(255, 255, 255), // 14 highlight text
    rgb(240, 240, 240), // 15 button face
    rgb(160, 160, 160), // 16 button shadow
    rgb(109, 109, 109), // 17 grey text
    rgb(0, 0, 0),       // 18 button text
    rgb(0, 0, 0),       // 19 inactive caption text
    rgb(255, 255, 255), // 20 button highlight
    rgb(105, 105, 105), // 21 3-D dark shadow
    rgb(227, 227, 227), // 22 3-D light
    rgb(0, 0, 0),       // 23 tooltip text
    rgb(255, 255, 225), // 24 tooltip background
    rgb(0, 0, 0),       // 25 (unused)
    rgb(0, 102, 204),   // 26 hot-tracked item
    rgb(185, 209, 234), // 27 active caption gradient
    rgb(215, 228, 242), // 28 inactive caption gradient
    rgb(51, 153, 255),  // 29 menu highlight
    rgb(240, 240, 240), // 30 menu bar
};

// The part of the desktop's palette that a system colour is, by index; -1
// where the palette has none.
constexpr std::array<int, 31> kPaletteRoles = {
    QPalette::Button,          // 0 scroll bar
    -1,                        // 1 desktop
    -1,                        // 2 active caption
    -1,                        // 3 inactive caption
    QPalette::Window,          // 4 menu
    QPalette::Base,            // 5 window
    QPalette::Shadow,          // 6 window frame
    QPalette::WindowText,      // 7 menu text
    QPalette::Text,            // 8 window text
    -1,                        // 9 caption text
    -1,                        // 10 active border
    -1,                        // 11 inactive border
    QPalette::Dark,            // 12 application workspace
    QPalette::Highlight,       // 13 highlight
    QPalette::HighlightedText, // 14 highlight text
    QPalette::Button,          // 15 button face
    QPalette::Dark,            // 16 button shadow
    -2,                        // 17 grey text: the disabled text
    QPalette::ButtonText,      // 18 button text
    -1,                        // 19 inactive caption text
    QPalette::Light,           // 20 button highlight
    QPalette::Shadow,          // 21 3-D dark shadow
    QPalette::Midlight,        // 22 3-D light
    QPalette::ToolTipText,     // 23 tooltip text
    QPalette::ToolTipBase,     // 24 tooltip background
    -1,                        // 25 (unused)
    QPalette::Link,            // 26 hot-tracked item
    -1,                        // 27 active caption gradient
    -1,                        // 28 inactive caption gradient
    QPalette::Highlight,       // 29 menu highlight
    QPalette::Window,          // 30 menu bar
};

// The desktop's current colour of a system colour index, as the running
// application's palette gives it (it follows the desktop's theme).
qint32 currentSystemColor(quint32 index)
{
    const int role = kPaletteRoles[index];
    if (role == -1 || !qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return kSystemColors[index];
    const QPalette palette = QGuiApplication::palette();
    const QColor c = role == -2 ? palette.color(QPalette::Disabled, QPalette::Text)
                                : palette.color(QPalette::Active, QPalette::ColorRole(role));
    return rgb(c.red(), c.green(), c.blue());
}

} // namespace

qint32 systemColorToRgb(qint32 color)
{
    const quint32 value = quint32(color);
    qint32 translated = 0;
    switch (value >> 24) {
    case 0x00: // plain RGB
    case 0x02: // RGB marked for the palette
        translated = qint32(value & 0xFFFFFFu);
        break;
    case 0x80: // system colour
        if ((value & 0xFFFF00u) == 0 && (value & 0xFFu) < kSystemColors.size())
            translated = currentSystemColor(value & 0xFFu);
        break;
    default: // palette index without a palette, or no colour at all
        break;
    }
    const int red = translated & 0xFF, green = (translated >> 8) & 0xFF, blue = (translated >> 16) & 0xFF;
    return red + 256 * green + 65536 * blue;
}

QString rgbToHex(qint32 color)
{
    if (color < 0) color = systemColorToRgb(color);
    const auto hex2 = [](int v) {
        return QStringLiteral("%1").arg(v & 0xFF, 2, 16, QLatin1Char('0')).toUpper();
    };
    return hex2(color) + hex2(color >> 8) + hex2(color >> 16);
}

qint32 CmykColor::toRgb() const
{
    const auto part = [](int v) { return std::clamp(v, 0, 100) / 100.0; };
    const double black = 1.0 - part(k);
    const auto channel = [&](int v) { return int(std::lround(255.0 * (1.0 - part(v)) * black)); };
    return rgb(channel(c), channel(m), channel(y));
}

} // namespace vendrel
