#pragma once

#include "platform/barcode/BarcodeDecoder.h"

namespace vendrel {

// BarcodeDecoder over ZXing-C++. It decodes the given field only and asks
// ZXing for one symbol at a time: ZXing 1.4 can abort the process when it
// searches a whole page holding a Code 128 with try-harder for several
// symbols.
class ZXingBarcodeDecoder final : public BarcodeDecoder
{
public:
    Result<QString> decode(const GreyImage& field, const BarcodeOptions& options = {}) const override;
};

} // namespace vendrel
