#pragma once

#include "platform/Error.h"
#include "platform/image/FreeImageHandles.h"
#include "platform/image/ImageHeader.h"

#include <QByteArray>

#include <cstdint>
#include <vector>

namespace vendrel {

// The pages of a TIFF as the file holds them. The image library counts and
// reaches pages through libtiff's directory reader, which stops at the first
// page it cannot read: a page of width 0 hid every page after it, and the
// file counted as having fewer pages (or none, when it was the first).
// Here the chain of directories is walked from the header, and a page is
// decoded alone, by pointing the header at its directory.

// More pages than any scanner writes into one file: the walk stops there.
inline constexpr int MaxTiffPages = 10000;

// The offsets of the directories of the file's chain, in order: each one
// whose entry count lies inside the file is a page, whatever its entries
// say. The walk ends at an offset of 0 or outside the file, at a directory
// already met (a loop), at one whose entries run past the end of the file
// (it is counted, as the page the file says it holds) and at MaxTiffPages.
// Empty for bytes that are no TIFF.
std::vector<std::uint64_t> tiffDirectoryChain(const QByteArray& bytes);

// The number of pages of the TIFF in `bytes` (0 when it is none).
int tiffPageCountOf(const QByteArray& bytes);

// What decoding a page is checked against before it is decoded.
enum class TiffPageBudget
{
    Sheet,   // the largest sheet and the loader's memory (checkDecodeBudget)
    FileTool // the whole-file tools' memory alone (checkFileToolBudget)
};

struct TiffPageDecoded
{
    FreeImageBitmap bitmap;
    FrameHeader header;
};

// Page `page` (from 0) of the TIFF in `bytes` (as decoderInput made them)
// decoded as every path decodes a TIFF page: its header read and checked,
// a palette page without its colour map refused, and decoded with libtiff's
// messages watched, so that a page whose decoder reported missing or
// damaged data is an error (ImageErrorInvalidPicture), never a picture of
// what it could make of it (a black or white page). `bytes` are changed
// while the page is decoded and given back as they were. When the file
// holds several pages, an error's description begins "Page 2 of 3: ".
// Errors: ImageErrorNoPage beyond the last page, ImageErrorNoPicture for a
// page that cannot be read or decoded, the header check's and the budget's.
// `chain`, the file's tiffDirectoryChain, saves walking it again for each
// page of a file whose pages are all decoded.
Result<TiffPageDecoded> decodeTiffPage(QByteArray& bytes, int page, TiffPageBudget budget,
                                       const std::vector<std::uint64_t>* chain = nullptr);

} // namespace vendrel
