#pragma once

#include <QString>
#include <QtGlobal>

namespace vendrel {

// Colours are 0x00BBGGRR values; a value with the high bit set refers to a
// system colour by its index in the low byte (0x8000000F: button face).

// The RGB value a colour stands for now: a system colour is resolved through
// the system colour table, an RGB value is kept; anything else gives 0 (black).
qint32 systemColorToRgb(qint32 color);

// Six upper-case hexadecimal digits, red first ("FF0000" for pure red); a
// negative colour is resolved by systemColorToRgb first.
QString rgbToHex(qint32 color);

// A colour given as cyan, magenta, yellow and black percentages.
struct CmykColor
{
    int c = 0, m = 0, y = 0, k = 0;

    // The RGB value that shows it on screen (0x00BBGGRR).
    qint32 toRgb() const;
    friend bool operator==(const CmykColor&, const CmykColor&) = default;
};

} // namespace vendrel
