#pragma once

#include "platform/image/ImageHeader.h"

#include <QByteArray>

namespace vendrel {

// The headers of the formats FreeImage reads whose decoders trust what the
// file says: each reader checks what the decoder would take on trust before
// it sees the data, and refuses (ImageErrorNoPicture, with the reason) what
// would make it write outside its picture, ask for memory the file cannot
// fill, or loop without end. Called by readFrameHeader.

// Photoshop (PSD, PSB): the channels, depth and colour mode the decoder
// reads, every section's length against the bytes left, each thumbnail it
// would decode (a JPEG, checked as one; the raw kind is refused), and every
// run-length coded row: each decodes to exactly its row's bytes from exactly
// the bytes its length gives, inside the file. The memory counts the copy
// a CMYK or multichannel picture is made RGB through.
Result<FrameHeader> photoshopHeader(const QByteArray& bytes);

// OpenEXR: one part of scan lines or tiles (several parts and deep data are
// refused), every attribute's size against the bytes left, the channels,
// compression, data window and preview; the least data is the chunk offset
// table and the chunks' own headers, and what the compression can shrink
// the pixels to.
Result<FrameHeader> openExrHeader(const QByteArray& bytes);

// Sun raster: depth, type, colour map and size as the decoder's 16-bit
// counters take them; the least data as stored or run-length coded.
Result<FrameHeader> sunRasterHeader(const QByteArray& bytes);

// Dr. Halo CUT: every run of the file walked as the decoder walks it: the
// data must fill the picture without a row beyond its height.
Result<FrameHeader> haloCutHeader(const QByteArray& bytes);

// X pixmap (XPM): the size, colours and characters a pixel of its first
// string; the least data is a string of width x characters for each row.
Result<FrameHeader> pixmapHeader(const QByteArray& bytes);

// Windows icon: its first picture, a PNG (checked as one) or a bitmap whose
// depth the decoder takes and whose pixels the file holds.
Result<FrameHeader> iconHeader(const QByteArray& bytes);

} // namespace vendrel
