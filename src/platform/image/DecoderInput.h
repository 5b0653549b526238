#pragma once

#include "platform/image/FreeImageHandles.h"

#include <FreeImage.h>

#include <QByteArray>
#include <QString>

namespace vendrel {

// A PNG colour profile larger than this is dropped before decoding: libpng
// inflates it, and the program draws nothing from it. Profiles of scanners
// and screens are a few kilobytes.
inline constexpr qsizetype MaxKeptProfileBytes = 256 * 1024;

// The bytes FreeImage is handed for a picture of `format`, made from the
// file's, so that every path decodes the same thing:
// - a BMP of a newer info header (V2 to V5: 52, 56, 108 or 124 bytes, as
//   ImageMagick and GIMP write it), which this FreeImage refuses, with the
//   40-byte header it reads and the colour masks after it;
// - a PNG (or the PNG an icon holds) without its text chunks (tEXt, zTXt,
//   iTXt) and without a colour profile over MaxKeptProfileBytes: libpng
//   would inflate each for nothing the program uses, some seconds for a
//   file of a few megabytes of them;
// - a JPEG without its Exif and IPTC segments (APP1, APP13), whose
//   directories FreeImage would parse trusting the counts they state (an
//   orientation is read from the file's own bytes, never from these).
// Other bytes, and those these do not apply to, come back as they are.
QByteArray decoderInput(FREE_IMAGE_FORMAT format, const QByteArray& bytes);

// The first picture of a file, decoded from decoderInput of its bytes, for
// the whole-file tools once their budget check passed; null when the file
// cannot be read or decoded.
FreeImageBitmap loadDecoderInput(FREE_IMAGE_FORMAT format, const QString& path);

} // namespace vendrel
