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
// - a JPEG as a stream built here of its frame and scan segments and its
//   entropy-coded data alone, with no application segment or comment
//   anywhere (FreeImage would parse Exif directories trusting the counts
//   they state, and decode a JFIF thumbnail as a JPEG of its own), but an
//   Adobe segment written here where the frame's colours need one; what the
//   program takes from the dropped segments (the orientation, the
//   resolution: jpegDensity) is read from the file's own bytes;
// - a TIFF whose SubIFD, Exif directory and Photoshop resource tags are
//   ignored, so that FreeImage decodes no thumbnail beside the page asked
//   for (a 60,000 x 60,000 SubIFD under a small page passes every size check
//   of the page).
// Other bytes, and those these do not apply to, come back as they are.
QByteArray decoderInput(FREE_IMAGE_FORMAT format, const QByteArray& bytes);

// The resolution a JPEG's JFIF segment states (the last before its first
// scan, as libjpeg reads it), in dots per metre as FreeImage sets them from
// it; none without a JFIF segment or with one of an aspect ratio alone.
struct JpegDensity
{
    unsigned acrossDpm = 0;
    unsigned downDpm = 0;
    bool stated() const { return acrossDpm > 0 && downDpm > 0; }
};
JpegDensity jpegDensity(const QByteArray& bytes);

// A picture decoded from `input`, bytes decoderInput made: by FreeImage with
// `flags`, a run-length coded BMP by the decoder of RunLengthBmp.h. Null
// when it cannot be decoded.
FreeImageBitmap decodeBitmap(FREE_IMAGE_FORMAT format, const QByteArray& input, int flags = 0);

// A picture FreeImage decodes from decoderInput of `bytes` with `flags`; a
// JPEG given the resolution its own JFIF segment states, which the stream
// built for the decoder does not carry. Null when it cannot be decoded.
FreeImageBitmap decodeDecoderInput(FREE_IMAGE_FORMAT format, const QByteArray& bytes, int flags = 0);

// The first picture of a file, decoded from decoderInput of its bytes, for
// the whole-file tools once their budget check passed; null when the file
// cannot be read or decoded.
FreeImageBitmap loadDecoderInput(FREE_IMAGE_FORMAT format, const QString& path);

} // namespace vendrel
