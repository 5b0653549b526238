#include "platform/barcode/ZXingBarcodeDecoder.h"

#include <ZXing/ReadBarcode.h>

#include <exception>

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

} // namespace

Result<QString> ZXingBarcodeDecoder::decode(const GreyImage& field, const BarcodeOptions& options) const
{
    if (field.isNull() || field.width < MinimumSide || field.height < MinimumSide ||
        field.pixels.size() < std::size_t(field.width) * std::size_t(field.height))
        return QString();
    const ZXing::BarcodeFormats formats = formatsOf(options);
    if (formats.empty()) return QString(); // ZXing would read every format
    const ZXing::ImageView view(field.pixels.data(), field.width, field.height, ZXing::ImageFormat::Lum);
    ZXing::DecodeHints hints;
    hints.setFormats(formats)
        .setTryHarder(true) // safe on a field: at most one symbol is looked for
        .setTryRotate(options.allDirections)
        .setMaxNumberOfSymbols(1)
        .setEanAddOnSymbol(ZXing::EanAddOnSymbol::Ignore);
    QString text;
    try {
        const ZXing::Result result = ZXing::ReadBarcode(view, hints);
        if (!result.isValid()) return QString();
        text = QString::fromStdString(result.text());
        // A UPC-A symbol is an EAN-13 one whose first digit is 0, and ZXing
        // names it UPC-A whenever both are looked for: a field that asks
        // for EAN-13 keeps that 0.
        if (result.format() == ZXing::BarcodeFormat::UPCA && options.reads(BarcodeSymbology::Ean13))
            text.prepend(QLatin1Char('0'));
    } catch (const std::exception& e) {
        return Error(-1, QStringLiteral("Barcode decoding failed: %1").arg(QString::fromLocal8Bit(e.what())));
    }
    if (text.size() < options.minLength || text.size() > options.maxLength) return QString();
    return text;
}

} // namespace vendrel
