#include "platform/barcode/ZXingBarcodeDecoder.h"

#include <ZXing/ReadBarcode.h>

#include <algorithm>
#include <cstdint>
#include <exception>
#include <vector>

namespace vendrel {

namespace {

ZXing::BarcodeFormats formatsOf(const BarcodeOptions& options)
{
    using F = ZXing::BarcodeFormat;
    ZXing::BarcodeFormats formats;
    const std::pair<BarcodeSymbology, F> table[] = {
        {BarcodeSymbology::Code128, F::Code128},
        {BarcodeSymbology::Code39, F::Code39},
        {BarcodeSymbology::Interleaved2of5, F::ITF},
        {BarcodeSymbology::Ean13, F::EAN13},
        {BarcodeSymbology::Ean8, F::EAN8},
        {BarcodeSymbology::UpcA, F::UPCA},
        {BarcodeSymbology::UpcE, F::UPCE},
        {BarcodeSymbology::Codabar, F::Codabar},
        {BarcodeSymbology::Pdf417, F::PDF417},
        {BarcodeSymbology::QrCode, F::QRCode},
        {BarcodeSymbology::DataMatrix, F::DataMatrix},
    };
    for (const auto& [ours, theirs] : table)
        if (options.reads(ours)) formats |= theirs;
    return formats;
}

// ZXing wants a few pixels of each edge of a symbol and gives up below that.
constexpr int MinimumSide = 8;

// A field holds a few symbols at most; the search stops here whatever it finds.
constexpr int MostSymbolsOfAField = 8;

// Whether line `other` of the symbol's span shows the same bars as line
// `reference`: nine in ten of its pixels on the same side of grey.
bool sameBars(const std::vector<std::uint8_t>& pixels, int width, bool rows, int reference, int other,
              int from, int to)
{
    int same = 0;
    for (int i = from; i <= to; ++i) {
        const std::size_t a = rows ? std::size_t(reference) * width + i : std::size_t(i) * width + reference;
        const std::size_t b = rows ? std::size_t(other) * width + i : std::size_t(i) * width + other;
        same += (pixels[a] < 128) == (pixels[b] < 128);
    }
    return same * 10 >= (to - from + 1) * 9;
}

// Paints the symbol ZXing found white, so that the next search finds
// another. A linear symbol is given as the line it was read on: it reaches
// across that line (down, for a symbol turned on its side) as far as the
// lines show the same bars. Returns false when nothing could be painted.
bool whiteOut(std::vector<std::uint8_t>& pixels, int width, int height, const ZXing::Position& position)
{
    int minX = width, maxX = -1, minY = height, maxY = -1;
    for (const ZXing::PointI& p : position) {
        minX = std::min(minX, p.x);
        maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
    }
    minX = std::clamp(minX, 0, width - 1);
    maxX = std::clamp(maxX, 0, width - 1);
    minY = std::clamp(minY, 0, height - 1);
    maxY = std::clamp(maxY, 0, height - 1);
    if (maxX < minX || maxY < minY) return false;
    const bool rows = maxX - minX >= maxY - minY; // bars standing up, read along rows
    const int lines = rows ? height : width;
    const int from = rows ? minX : minY, to = rows ? maxX : maxY;
    int first = rows ? minY : minX, last = rows ? maxY : maxX;
    const int reference = (first + last) / 2;
    while (first > 0 && sameBars(pixels, width, rows, reference, first - 1, from, to))
        --first;
    while (last < lines - 1 && sameBars(pixels, width, rows, reference, last + 1, from, to))
        ++last;
    constexpr int margin = 2; // the outer edges of the first and last bars
    const int x0 = rows ? std::max(0, from - margin) : first,
              x1 = rows ? std::min(width - 1, to + margin) : last;
    const int y0 = rows ? first : std::max(0, from - margin),
              y1 = rows ? last : std::min(height - 1, to + margin);
    for (int y = y0; y <= y1; ++y)
        std::fill_n(pixels.begin() + std::ptrdiff_t(y) * width + x0, x1 - x0 + 1, std::uint8_t(255));
    return true;
}

} // namespace

Result<QString> ZXingBarcodeDecoder::decode(const GreyImage& field, const BarcodeOptions& options) const
{
    if (field.isNull() || field.width < MinimumSide || field.height < MinimumSide ||
        field.pixels.size() < std::size_t(field.width) * std::size_t(field.height))
        return QString();
    const ZXing::BarcodeFormats formats = formatsOf(options);
    if (formats.empty()) return QString(); // ZXing would read every format
    ZXing::DecodeHints hints;
    hints.setFormats(formats)
        .setTryHarder(true) // safe on a field: at most one symbol is looked for
        .setTryRotate(options.allDirections)
        .setMaxNumberOfSymbols(1)
        .setEanAddOnSymbol(ZXing::EanAddOnSymbol::Ignore);
    // Several symbols are found one at a time, each painted out before the
    // next search, and the last one found is the field's text.
    std::vector<std::uint8_t> pixels(field.pixels.begin(),
                                     field.pixels.begin() + std::ptrdiff_t(field.width) * field.height);
    QString text;
    try {
        for (int found = 0; found < (options.multipleRead ? MostSymbolsOfAField : 1); ++found) {
            const ZXing::ImageView view(pixels.data(), field.width, field.height, ZXing::ImageFormat::Lum);
            const ZXing::Result result = ZXing::ReadBarcode(view, hints);
            if (!result.isValid()) break;
            QString symbol = QString::fromStdString(result.text());
            // A UPC-A symbol is an EAN-13 one whose first digit is 0, and ZXing
            // names it UPC-A whenever both are looked for: a field that asks
            // for EAN-13 keeps that 0.
            if (result.format() == ZXing::BarcodeFormat::UPCA && options.reads(BarcodeSymbology::Ean13))
                symbol.prepend(QLatin1Char('0'));
            if (symbol.size() >= options.minLength && symbol.size() <= options.maxLength) text = symbol;
            if (!whiteOut(pixels, field.width, field.height, result.position())) break;
        }
    } catch (const std::exception& e) {
        return Error(-1, QStringLiteral("Barcode decoding failed: %1").arg(QString::fromLocal8Bit(e.what())));
    }
    return text;
}

} // namespace vendrel
