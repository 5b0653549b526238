#pragma once

#include "platform/Error.h"
#include "platform/barcode/BarcodeDecoder.h"
#include "platform/image/SheetRaster.h"
#include "platform/ocr/CharacterRecognizer.h"
#include "recognition/fields/FieldGeometry.h"

#include <QRect>
#include <QString>

#include <functional>
#include <optional>

namespace vendrel::fields {

// Block types read here.
namespace blocktype {
constexpr int PrintedText = 4; // "OCR"
constexpr int Picture = 5;
constexpr int Barcode = 6;
constexpr int Header = 7;
constexpr int HandPrintFirst = 41; // 41 "ICR ALPHABET", 42 "ICR ALPHANUM", 43 numeric, 44, 45 "ICR CUSTOM"
constexpr int HandPrintLast = 45;
constexpr int HandPrintNumeric = 43;
constexpr int HandPrintListed = 45;
} // namespace blocktype

bool isFieldBlockType(int blockType);
bool isHandPrintBlockType(int blockType);

// Which hand-print reading a batch uses: none, the numeric model (all boxes
// read as digits) or the general one.
enum class HandPrintUse
{
    None = 0,
    Numeric = 3,
    General = 4
};

// The engines a batch needs, from its reading template.
struct FieldEngineUse
{
    bool printedText = false;
    HandPrintUse handPrint = HandPrintUse::None;
};

// Loads what the batch needs once, before its first sheet. What cannot be
// loaded is taken out of `use` (those fields then read empty, the other blocks
// are read as usual) and its Error is returned: one message per batch, naming
// the setting and the folder. Models already loaded stay loaded.
Status loadFieldEngines(CharacterRecognizer& recognizer, FieldEngineUse& use);
// Frees the models at the end of the batch (or when the window closes).
void freeFieldEngines(CharacterRecognizer& recognizer);

// The values of one batch that the field readers use.
struct FieldReadingSettings
{
    FieldEngineUse engines;
    int printedTextAngle = 0;          // setting 24 "OCR READ ANGLE [0,90,270]"
    int printedBlankThreshold = 100;   // setting 72; 0 turns the blank test off
    int handPrintBlankThreshold = 100; // setting 71
    int blackWhiteThreshold = 128;     // setting 42
    double scale = 1;                  // working resolution / 100
    // Where the field pictures go ("FRMPHOTO/" of it); empty keeps none.
    QString dataFolder;
    // Given each field's cut-out as it is read, for the operator to watch.
    std::function<void(const GreyImage&)> pictureShown;
};

// The identifier read so far for the sheet and its duplicate serial: they name
// the field pictures.
struct SheetIdentity
{
    QString formId;
    int duplicateSerial = 0;
};

// One field block of the reading template.
struct FieldBlock
{
    QString blockId; // "Info", "Info1", …, or the layout's block identifier
    int blockType = 0;
    FieldPlacement placement;
    // The box's allowed characters (for type 45; empty: the digits).
    QString allowedCharacters;
};

struct FieldReading
{
    QString value;       // the block's value ("BLOCKVAL")
    QRect outline;       // the rectangle cut and outlined (null when the block was not read)
    QString picturePath; // the field picture kept in the photo folder, if any
    bool blank = false;  // the blank-field test found nothing written
    // A field picture that could not be saved: the sheet cannot be read as
    // a whole (the value is still what could be read).
    Status status;
    // A barcode decoder failure: logged under logTag; the value is empty or
    // what a later try read.
    std::optional<Error> failure;
    QString logTag;
};

// Reads the field blocks of a sheet: printed-text fields (one line through the
// recognizer), hand-printed boxes (one character), barcodes; picture and header
// blocks give no value here. The sheet image is the grey image at the working
// resolution before it was made black and white; outlines are drawn into the
// working image when one is given.
class SheetFieldReader
{
public:
    SheetFieldReader(CharacterRecognizer* recognizer, const BarcodeDecoder* decoder)
        : m_recognizer(recognizer), m_decoder(decoder)
    {
    }

    FieldReading read(const FieldBlock& block, const GreyImage& sheet, SheetRaster* working,
                      const FieldReadingSettings& settings, const SheetIdentity& identity) const;

private:
    FieldReading readPrintedText(const FieldBlock& block, const GreyImage& sheet, SheetRaster* working,
                                 const FieldReadingSettings& settings, const SheetIdentity& identity) const;
    FieldReading readHandPrint(const FieldBlock& block, const GreyImage& sheet, SheetRaster* working,
                               const FieldReadingSettings& settings, const SheetIdentity& identity) const;
    FieldReading readBarcode(const FieldBlock& block, const GreyImage& sheet, SheetRaster* working,
                             const FieldReadingSettings& settings) const;

    CharacterRecognizer* m_recognizer;
    const BarcodeDecoder* m_decoder;
};

// The hand-print mode of a box: its type's mode, or digits while the batch
// reads with the numeric model.
HandPrintMode handPrintModeOf(int blockType, HandPrintUse use);

// The longest text the printed-text reader hands on, as the engine's buffer held.
inline constexpr int MaxPrintedTextLength = 255;

} // namespace vendrel::fields
