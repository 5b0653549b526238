/*
 * Finds the pages of a TIFF by walking its directory offsets itself, and decodes one page by
 * making it the file's first. tiffLayout settles byte order and field widths, which the other
 * offset helpers rely on. decodeTiffPage takes the page's offset from the chain, writes it into
 * the header through FirstDirectory, then reads the header, checks damage and budget, and decodes,
 * in that order. The caller's buffer is changed meanwhile, so nothing else may use it during the
 * call.
 */
#include "platform/image/TiffPages.h"

#include "platform/image/DecoderInput.h"
#include "platform/image/HeaderBytes.h"
#include "platform/image/ImageLoader.h"
#include "platform/image/ImageMessages.h"
#include "platform/image/PictureDataChecks.h"
#include "platform/image/TiffMemoryClient.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include <tiffio.h>

namespace vendrel {

using namespace header_bytes;

namespace {

// The byte order and field widths that differ between classic TIFF and BigTIFF; the walk and the
// header patch take their positions from here.
struct TiffLayout
{
    bool little = true;
    bool bigTiff = false;
    std::int64_t countBytes() const { return bigTiff ? 8 : 2; }
    std::int64_t entryBytes() const { return bigTiff ? 20 : 12; }
    // Classic TIFF has its first directory offset right after the 2-byte order mark and 2-byte
    // version; BigTIFF puts 4 more bytes before it.
    qsizetype firstOffsetAt() const { return bigTiff ? 8 : 4; }
    int offsetBytes() const { return bigTiff ? 8 : 4; }
};

std::optional<TiffLayout> tiffLayout(const QByteArray& b)
{
    // Eight bytes are the whole classic header, and enough to read the order mark and version of
    // either kind.
    if (!holds(b, 0, 8)) return std::nullopt;
    TiffLayout layout;
    layout.little = b.startsWith("II");
    if (!layout.little && !b.startsWith("MM")) return std::nullopt;
    const std::uint32_t version = layout.little ? littleEndian16(b, 2) : bigEndian16(b, 2);
    if (version != 42 && version != 43) return std::nullopt;
    layout.bigTiff = version == 43;
    // Only BigTIFF can fail here, as its header takes 8 + 8 = 16 bytes. Passing it means the first
    // offset can be read and written without another check.
    if (!holds(b, 0, layout.firstOffsetAt() + layout.offsetBytes())) return std::nullopt;
    return layout;
}

// Reads 8 bytes for BigTIFF and 4 for classic, with no bounds check of its own: callers make sure
// first that the bytes are there.
std::uint64_t readOffset(const QByteArray& b, const TiffLayout& layout, qsizetype at)
{
    if (layout.bigTiff) return layout.little ? littleEndian64(b, at) : bigEndian64(b, at);
    return layout.little ? littleEndian32(b, at) : bigEndian32(b, at);
}

void writeOffset(QByteArray& b, const TiffLayout& layout, qsizetype at, std::uint64_t value)
{
    const int count = layout.offsetBytes();
    for (int i = 0; i < count; ++i) {
        // The low byte comes first in little endian and last in big endian: 0x1234 in 4 bytes
        // becomes 34 12 00 00 or 00 00 12 34.
        const int shift = 8 * (layout.little ? i : count - 1 - i);
        b[at + i] = char((value >> shift) & 0xFF);
    }
}

// Sets the header's first directory to `offset` while it lives, then puts
// back what was there.
class FirstDirectory
{
public:
    FirstDirectory(QByteArray& bytes, const TiffLayout& layout, std::uint64_t offset)
        : m_bytes(bytes), m_layout(layout), m_was(readOffset(bytes, layout, layout.firstOffsetAt()))
    {
        // Writing to a QByteArray detaches it when its data is shared, so a page that is already
        // the first costs no copy.
        if (offset != m_was) writeOffset(m_bytes, m_layout, m_layout.firstOffsetAt(), offset);
    }
    ~FirstDirectory()
    {
        if (readOffset(m_bytes, m_layout, m_layout.firstOffsetAt()) != m_was)
            writeOffset(m_bytes, m_layout, m_layout.firstOffsetAt(), m_was);
    }
    // A copy would put the old offset back at its own end, while the original still needs the new
    // one.
    FirstDirectory(const FirstDirectory&) = delete;
    FirstDirectory& operator=(const FirstDirectory&) = delete;

private:
    QByteArray& m_bytes;
    const TiffLayout& m_layout;
    std::uint64_t m_was;
};

// The first page of the bytes when it is a tiled grey page with extra
// samples (an alpha) as 8-bit grey, of its grey sample; the resolution as
// FreeImage sets it. Null for any other page, and when libtiff cannot read
// a tile.
FreeImageBitmap decodeTiledGreyWithExtraSamples(const QByteArray& bytes)
{
    // Declared before the handle, so it is destroyed after it: libtiff still goes through this
    // position while closing.
    tiff_memory::Position position{&bytes};
    const tiff_memory::Handle tiff = tiff_memory::open(position);
    if (!tiff) return {};
    TIFF* t = tiff.get();
    std::uint32_t width = 0, height = 0, tileWidth = 0, tileHeight = 0;
    // A tag that is missing leaves its starting value here, so a page without a photometric tag is
    // taken as white-is-zero and inverted below.
    std::uint16_t bits = 1, samples = 1, planar = PLANARCONFIG_CONTIG, photometric = PHOTOMETRIC_MINISWHITE;
    TIFFGetFieldDefaulted(t, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(t, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetFieldDefaulted(t, TIFFTAG_PLANARCONFIG, &planar);
    TIFFGetField(t, TIFFTAG_PHOTOMETRIC, &photometric);
    const bool grey = photometric == PHOTOMETRIC_MINISBLACK || photometric == PHOTOMETRIC_MINISWHITE;
    // Contiguous samples are required because the copy below steps from grey to grey over the
    // extras; separate planes would hold each sample in tiles of its own.
    if (!TIFFIsTiled(t) || !grey || bits != 8 || samples < 2 || planar != PLANARCONFIG_CONTIG ||
        !TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &width) || !TIFFGetField(t, TIFFTAG_IMAGELENGTH, &height) ||
        !TIFFGetField(t, TIFFTAG_TILEWIDTH, &tileWidth) ||
        !TIFFGetField(t, TIFFTAG_TILELENGTH, &tileHeight) || width == 0 || height == 0 || tileWidth == 0 ||
        tileHeight == 0)
        return {};
    const tmsize_t tileBytes = TIFFTileSize(t);
    // The copy indexes up to width x height x samples bytes of a tile, for example 256 x 256 x 2 =
    // 131072, so a smaller tile size is refused.
    if (tileBytes < tmsize_t(std::uint64_t(tileWidth) * tileHeight * samples)) return {};
    FreeImageBitmap bitmap(FreeImage_Allocate(int(width), int(height), 8));
    if (!bitmap) return {};
    std::vector<std::uint8_t> tile(static_cast<std::size_t>(tileBytes));
    for (std::uint32_t top = 0; top < height; top += tileHeight)
        for (std::uint32_t left = 0; left < width; left += tileWidth) {
            // One unreadable tile gives up the whole page rather than leaving a hole in the
            // picture.
            if (TIFFReadTile(t, tile.data(), left, top, 0, 0) < 0) return {};
            // Tiles at the right and bottom edges are stored whole but reach past the image. With
            // a width of 600 and tiles of 256, the third starts at 512 and gives only 88 columns.
            const std::uint32_t rows = std::min(tileHeight, height - top),
                                columns = std::min(tileWidth, width - left);
            for (std::uint32_t r = 0; r < rows; ++r) {
                // FreeImage keeps its rows bottom up, so image row 0 goes to scan line height - 1.
                BYTE* into = FreeImage_GetScanLine(bitmap.get(), int(height - 1 - (top + r))) + left;
                // The row stride is the full tile width, also where fewer columns are copied.
                const std::uint8_t* from = tile.data() + std::size_t(r) * tileWidth * samples;
                for (std::uint32_t c = 0; c < columns; ++c) {
                    const std::uint8_t value = from[std::size_t(c) * samples];
                    // FreeImage's grey has 0 as black, so a white-is-zero page is inverted: 0
                    // becomes 255.
                    into[c] = photometric == PHOTOMETRIC_MINISWHITE ? BYTE(255 - value) : value;
                }
            }
        }
    float across = 0, down = 0;
    std::uint16_t unit = RESUNIT_INCH;
    TIFFGetFieldDefaulted(t, TIFFTAG_RESOLUTIONUNIT, &unit);
    // Converts to dots per metre: 300 dpi is 300 / 0.0254, rounded to 11811. A resolution without
    // an absolute unit gives 0 and counts as not stated.
    const double perMetre = unit == RESUNIT_CENTIMETER ? 100.0 : unit == RESUNIT_INCH ? 1 / 0.0254 : 0.0;
    const bool stated = TIFFGetField(t, TIFFTAG_XRESOLUTION, &across) == 1 && across > 0 && perMetre > 0;
    // A missing vertical resolution is taken as equal to the horizontal one.
    if (TIFFGetField(t, TIFFTAG_YRESOLUTION, &down) != 1 || down <= 0) down = across;
    // FreeImage's own for a TIFF without one: 300 dpi.
    FreeImage_SetDotsPerMeterX(bitmap.get(), stated ? unsigned(across * perMetre + 0.5) : 11811);
    FreeImage_SetDotsPerMeterY(bitmap.get(), stated ? unsigned(down * perMetre + 0.5) : 11811);
    return bitmap;
}

Error onPage(const Error& error, int page, int pages)
{
    if (pages < 2) return error;
    // The description is put in last, so a % sign in it is not taken for a place marker.
    return Error(error.number,
                 QStringLiteral("Page %1 of %2: %3").arg(page + 1).arg(pages).arg(error.description));
}

} // namespace

std::vector<std::uint64_t> tiffDirectoryChain(const QByteArray& b)
{
    std::vector<std::uint64_t> chain;
    const std::optional<TiffLayout> layout = tiffLayout(b);
    if (!layout) return chain;
    std::set<std::uint64_t> seen;
    std::uint64_t directory = readOffset(b, *layout, layout->firstOffsetAt());
    while (directory != 0 && int(chain.size()) < MaxTiffPages) {
        // A 64-bit offset could turn negative in the signed cast; cutting it to one past the size
        // keeps it outside the file.
        const std::int64_t at = std::int64_t(std::min<std::uint64_t>(directory, std::uint64_t(b.size()) + 1));
        if (!holds(b, at, layout->countBytes())) break; // outside the file
        if (!seen.insert(directory).second) break;      // a loop
        // Added before its entries are checked, so a directory that is cut short still counts as a
        // page.
        chain.push_back(directory);
        // BigTIFF's entry count is 8 bytes wide like its offsets, so the same reader serves.
        const std::uint64_t entries = layout->bigTiff
                                          ? readOffset(b, *layout, at)
                                          : (layout->little ? littleEndian16(b, at) : bigEndian16(b, at));
        const std::int64_t first = at + layout->countBytes();
        // The count is compared with the file size first, which keeps the multiplication after it
        // from overflowing on a wild value.
        if (entries > std::uint64_t(b.size()) ||
            !holds(b, first, std::int64_t(entries) * layout->entryBytes() + layout->offsetBytes()))
            break; // its entries run past the end: no page follows it
        // The next offset follows the last entry: a classic directory at 8 with 10 entries has it
        // at 8 + 2 + 120 = 130.
        directory = readOffset(b, *layout, qsizetype(first + std::int64_t(entries) * layout->entryBytes()));
    }
    return chain;
}

int tiffPageCountOf(const QByteArray& bytes)
{
    return int(tiffDirectoryChain(bytes).size());
}

Result<TiffPageDecoded> decodeTiffPage(QByteArray& bytes, int page, TiffPageBudget budget,
                                       const std::vector<std::uint64_t>* knownChain)
{
    installImageMessageHandlers();
    const std::optional<TiffLayout> layout = tiffLayout(bytes);
    // A chain handed in must come from these same bytes: its offsets go into the header unchecked.
    const std::vector<std::uint64_t> chain = knownChain ? *knownChain : tiffDirectoryChain(bytes);
    const int pages = int(chain.size());
    if (!layout || pages == 0)
        return Error(ImageErrorNoPicture, QStringLiteral("The TIFF file holds no page"));
    if (page < 0 || page >= pages)
        return Error(ImageErrorNoPage,
                     QStringLiteral("Subscript out of range: page %1 of %2").arg(page + 1).arg(pages));
    // The decoders read the first page of what they are handed: the header
    // points at the page's own directory while it is read.
    const FirstDirectory pointed(bytes, *layout, chain[std::size_t(page)]);
    TiffPageDecoded decoded;
    // Index 0 here and in the calls below means the requested page, which the header now names as
    // the first. Every return from here on restores the header.
    const Result<FrameHeader> header = readFrameHeader(FIF_TIFF, bytes, 0);
    if (!header) return onPage(header.error(), page, pages);
    decoded.header = *header;
    if (const QString damage = tiffPageDamage(bytes, 0); !damage.isEmpty())
        return onPage(
            Error(ImageErrorInvalidPicture, QStringLiteral("The TIFF file is damaged (%1)").arg(damage)),
            page, pages);
    // Checked on the header's figures, before the decoder allocates any pixels.
    const Status fits =
        budget == TiffPageBudget::Sheet ? checkDecodeBudget(*header) : checkFileToolBudget(*header);
    if (!fits) return onPage(fits.error(), page, pages);
    // Stays alive over both decoding attempts, so damage met in the tile reader is reported too.
    ImageMessageCapture capture;
    decoded.bitmap = decodeBitmap(FIF_TIFF, bytes, 0);
    // FreeImage reads no tiled page of grey with an extra sample (an alpha,
    // as libtiff's tools keep it from the page they copy): its grey is read
    // here, tile by tile.
    if (!decoded.bitmap && capture.damageReported().isEmpty())
        decoded.bitmap = decodeTiledGreyWithExtraSamples(bytes);
    // libtiff's decoders only warn when a strip ends before its rows (a fax
    // page cut short), and FreeImage keeps a page whose strips failed to
    // decode, white or black where they were. What the decoder said is the
    // reason of a page that gave no picture too.
    if (const QString damage = capture.damageReported(); !damage.isEmpty())
        return onPage(
            Error(ImageErrorInvalidPicture, QStringLiteral("The TIFF file is damaged (%1)").arg(damage)),
            page, pages);
    // Neither decoder gave a picture nor reported damage, so there is no more exact reason to pass
    // on.
    if (!decoded.bitmap)
        return onPage(Error(ImageErrorNoPicture, QStringLiteral("The TIFF page cannot be decoded")), page,
                      pages);
    FIBITMAP* image = decoded.bitmap.get();
    if (!FreeImage_HasPixels(image) || FreeImage_GetWidth(image) == 0 || FreeImage_GetHeight(image) == 0)
        return onPage(Error(ImageErrorNoPicture, QStringLiteral("The image has no pixels")), page, pages);
    return decoded;
}

} // namespace vendrel
