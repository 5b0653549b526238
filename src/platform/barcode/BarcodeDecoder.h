#pragma once

#include "platform/Error.h"
#include "platform/image/SheetRaster.h"

#include <QString>

namespace vendrel {

// The symbologies a barcode field may hold.
enum class BarcodeSymbology : unsigned
{
    Code128 = 1u << 0,
    Code39 = 1u << 1,
    Interleaved2of5 = 1u << 2,
    Ean13 = 1u << 3,
    Ean8 = 1u << 4,
    UpcA = 1u << 5,
    UpcE = 1u << 6,
    Codabar = 1u << 7,
    Pdf417 = 1u << 8,
    QrCode = 1u << 9,
    DataMatrix = 1u << 10,
};

// What the decoder looks for: the sheet reader's barcode fields read the
// linear codes of the table below, Codabar and PDF417 off, texts of 1 to 50
// characters.
struct BarcodeOptions
{
    unsigned symbologies = unsigned(BarcodeSymbology::Code128) | unsigned(BarcodeSymbology::Code39) |
                           unsigned(BarcodeSymbology::Interleaved2of5) | unsigned(BarcodeSymbology::Ean13) |
                           unsigned(BarcodeSymbology::Ean8) | unsigned(BarcodeSymbology::UpcA) |
                           unsigned(BarcodeSymbology::UpcE);
    int minLength = 1;
    int maxLength = 50;
    // Also look for symbols turned by 90, 180 or 270 degrees (all four scan directions).
    bool allDirections = true;
    // Look for every symbol of the field, not only the first: the text is
    // that of the last one found.
    bool multipleRead = true;

    bool reads(BarcodeSymbology s) const { return (symbologies & unsigned(s)) != 0; }
};

// Decodes the barcodes of a small image: the field cut from a sheet, never a
// whole page. The image may be grey or already black and white
// (0 black, 255 white).
class BarcodeDecoder
{
public:
    virtual ~BarcodeDecoder() = default;
    // The text of the (last) barcode found, or empty text when there is none, or
    // one of a symbology not asked for, or of a length outside the options;
    // an Error when the decoding library failed.
    virtual Result<QString> decode(const GreyImage& field, const BarcodeOptions& options = {}) const = 0;
};

} // namespace vendrel
