#pragma once

// libtiff reading a TIFF from bytes in memory: the image library's own files
// only, never a path, so nothing but the bytes already read is touched.

#include <QByteArray>

#include <tiffio.h>

#include <memory>

namespace vendrel::tiff_memory {

struct Closer
{
    void operator()(TIFF* t) const { TIFFClose(t); }
};
using Handle = std::unique_ptr<TIFF, Closer>;

// Where libtiff reads in the bytes; it and the bytes must outlive the handle.
struct Position
{
    const QByteArray* bytes;
    toff_t at = 0;
};

// Opens the bytes on their first directory; null when libtiff cannot read
// them.
Handle open(Position& position);

} // namespace vendrel::tiff_memory
