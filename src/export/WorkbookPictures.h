#pragma once

#include <QByteArray>

#include <optional>

namespace vendrel::exports {

// A picture from a byte field, ready for a cell: PNG bytes at 96 dpi, the
// scale that keeps it at most 400 points high, and the row height and
// column width (in characters) it then takes.
struct PreparedPicture
{
    QByteArray png;
    double scale = 1.0;
    double widthPoints = 0;  // as shown
    double heightPoints = 0; // as shown
    double columnWidth = 0;
};

inline constexpr double MaxPictureHeightPoints = 400;

// Nothing when the bytes are no picture FreeImage can decode (or one too
// large to decode).
std::optional<PreparedPicture> preparePicture(const QByteArray& bytes);

} // namespace vendrel::exports
