#include "recognition/fields/BarcodeFieldReader.h"

#include "recognition/fields/FieldGeometry.h"
#include "recognition/fields/FieldValues.h"

namespace vendrel::fields {

BarcodeFieldReading readBarcodeField(const BarcodeDecoder& decoder, const GreyImage& sheet,
                                     const BarcodeFieldRequest& request)
{
    BarcodeFieldReading reading;
    const GreyImage field = cutField(sheet, request.rect);
    if (field.isNull()) return reading;
    for (int threshold : barcodeThresholds(request.threshold)) {
        const Result<QString> decoded = decoder.decode(thresholded(field, threshold));
        if (!decoded) {
            reading.failed = true;
            reading.failure = decoded.error().description;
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
