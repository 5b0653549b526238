#include "recognition/fields/BarcodeFieldReader.h"

#include "recognition/fields/FieldGeometry.h"
#include "recognition/fields/FieldValues.h"

#include <algorithm>
#include <cstring>

namespace vendrel::fields {

namespace {

// The field with white paper round it: the decoder looks for a quiet zone
// beside the bars, which a barcode printed up to its block's edges lacks
// once the field is cut inside them.
GreyImage withQuietZone(const GreyImage& field)
{
    const int pad = std::max(10, field.height / 2);
    GreyImage out;
    out.width = field.width + 2 * pad;
    out.height = field.height + 2 * pad;
    out.dpi = field.dpi;
    out.pixels.assign(std::size_t(out.width) * std::size_t(out.height), 255);
    for (int y = 0; y < field.height; ++y)
        std::memcpy(out.row(y + pad) + pad, field.row(y), std::size_t(field.width));
    return out;
}

} // namespace

BarcodeFieldReading readBarcodeField(const BarcodeDecoder& decoder, const GreyImage& sheet,
                                     const BarcodeFieldRequest& request)
{
    BarcodeFieldReading reading;
    const GreyImage cut = cutField(sheet, request.rect);
    if (cut.isNull()) return reading;
    const GreyImage field = withQuietZone(cut);
    for (int threshold : barcodeThresholds(request.threshold)) {
        const Result<QString> decoded = decoder.decode(thresholded(field, threshold));
        if (!decoded) {
            reading.failed = true;
            reading.failure = decoded.error();
            continue;
        }
        QString text = textBeforeNull(*decoded);
        if (text.isEmpty()) continue;
        if (!request.keepCharacters) text = withoutFileNameCharacters(text);
        reading.text = text;
        break;
    }
    return reading;
}

} // namespace vendrel::fields
