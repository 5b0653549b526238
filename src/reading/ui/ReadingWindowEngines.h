#pragma once

#include "platform/barcode/ZXingBarcodeDecoder.h"
#include "platform/ocr/TesseractRecognizer.h"
#include "reading/ui/ReadingWindow.h"
#include "recognition/fields/SheetFieldBlockReader.h"

namespace vendrel {

// The character engines of the chosen layout, loaded at the first batch
// that needs them and freed when the layout changes or the window closes.
struct ReadingWindow::Engines
{
    TesseractRecognizer recognizer;
    ZXingBarcodeDecoder decoder;
    fields::SheetFieldBlockReader fieldReader{&recognizer, &decoder};
    fields::FieldEngineUse use; // what the chosen layout needs, as loaded
    bool loaded = false;
};

} // namespace vendrel
