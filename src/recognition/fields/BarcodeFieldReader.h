#pragma once

#include "platform/barcode/BarcodeDecoder.h"

#include <QRect>
#include <QString>

namespace vendrel::fields {

// The error-log tag of a failed barcode read.
inline constexpr char BarcodeReadLogTag[] = "MBC-READBC";

struct BarcodeFieldRequest
{
    QRect rect;                 // the field in pixels of the sheet image
    int threshold = 128;        // first black-and-white threshold (setting 42)
    bool keepCharacters = true; // false for the candidate identifier "Info"
};

struct BarcodeFieldReading
{
    QString text;        // empty when nothing was read
    bool failed = false; // the decoder failed on some try: log one line under BarcodeReadLogTag
    Error failure;       // the last failure
};

// Reads the barcode of one field of the grey sheet image: the field is cut out
// unscaled, given white paper round it, made black and white and decoded, with the thresholds t, t + 10
// and t - 10 (barcodeThresholds) until a try gives text. The text is cut at a
// NUL and trimmed; without keepCharacters the characters a file name cannot
// hold are taken out (a text that is left empty ends the tries all the same).
// The field is decoded from memory: no temporary file is written.
BarcodeFieldReading readBarcodeField(const BarcodeDecoder& decoder, const GreyImage& sheet,
                                     const BarcodeFieldRequest& request);

} // namespace vendrel::fields
