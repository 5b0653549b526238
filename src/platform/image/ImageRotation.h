#pragma once

#include "platform/Error.h"

#include <QString>

namespace vendrel {

// Turns an image file in place by the angle in degrees (positive turns
// counter-clockwise), keeping its format, resolution and bit depth. True
// when the turned image was saved over the file; false leaves the file as it
// was. A file of several pages is refused (an error).
Result<bool> rotateImageFile(const QString& fileName, double angle);

} // namespace vendrel
