#pragma once

#include <QString>

namespace vendrel::test {

// The value of a short or long tag of a TIFF file's first directory, read
// from the bytes themselves (not through the image library whose writing a
// test checks); -1 when the file is no TIFF or the directory lacks the tag.
// 258 BitsPerSample, 277 SamplesPerPixel, 338 ExtraSamples.
long tiffTag(const QString& path, int tag);

} // namespace vendrel::test
