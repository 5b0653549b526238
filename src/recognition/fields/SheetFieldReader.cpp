/*
 * Reads one field block of a sheet by cutting its rectangle from the grey image and giving it to
 * the character recognizer or the barcode decoder. read() picks the path from the block type and
 * the batch's engine switches. Both character paths then keep one order: show the cut, set its
 * resolution, save it, test it for blankness and only then recognize it. loadFieldEngines()
 * belongs before the first read(), because it clears the switch of an engine that did not load.
 * Outlines go last, into the working image, so they never touch the grey image being read.
 */
#include "recognition/fields/SheetFieldReader.h"

#include "recognition/fields/BarcodeFieldReader.h"
#include "recognition/fields/BlankFieldTest.h"
#include "recognition/fields/FieldPicture.h"
#include "recognition/fields/FieldValues.h"

#include <cmath>

namespace vendrel::fields {

namespace {

// Used by readHandPrint() when a Listed box has no allowed characters of its own; it is passed on
// in the place of the block's list.
constexpr char DefaultAllowedCharacters[] = "0,1,2,3,4,5,6,7,8,9";

// A scale of 2.0 gives 200 dpi. Rounding matters because a product such as 1.15 * 100 lies just
// below 115 in floating point and would be cut to 114 by a plain conversion.
int pictureDpi(double scale)
{
    return int(std::lround(scale * 100));
}

// Keeps the field picture in the photo folder when there is a data folder;
// returns its path (empty when none was kept) and notes a failure.
QString keepFieldPicture(const GreyImage& field, const FieldBlock& block,
                         const FieldReadingSettings& settings, const SheetIdentity& identity,
                         FieldReading& reading)
{
    // A field of no size (a layout block smaller than its margins) has no picture.
    if (settings.dataFolder.isEmpty() || field.isNull()) return {};
    PictureFileName name;
    name.dataFolder = settings.dataFolder;
    name.folder = QString::fromLatin1(PhotoFolderName);
    name.identifier = identity.formId;
    name.duplicateSerial = identity.duplicateSerial;
    name.blockName = block.blockId;
    name.extension = QStringLiteral(".jpg");
    name.chooseFree = true;
    const QString path = pictureFilePath(name);
    const Status saved = saveFieldPicture(field, path, pictureDpi(settings.scale));
    if (!saved) {
        // A failed save does not end the reading. The empty path sends fieldIsBlank() to the image
        // in memory and recognition goes on, while the status carries the error to the caller.
        reading.status = saved;
        return {};
    }
    return path;
}

// The blank test of the saved picture, as the engine would see it after
// saving; of the field itself when no picture was kept.
bool fieldIsBlank(const GreyImage& field, const QString& picturePath, int threshold)
{
    return picturePath.isEmpty() ? isBlankField(field, threshold)
                                 : isBlankFieldPicture(picturePath, threshold);
}

void showPicture(const FieldReadingSettings& settings, const GreyImage& picture)
{
    // The callback is optional, and calling an empty std::function would throw. A field of no size
    // gives a null cut, which is not shown.
    if (settings.pictureShown && !picture.isNull()) settings.pictureShown(picture);
}

} // namespace

bool isHandPrintBlockType(int blockType)
{
    return blockType >= blocktype::HandPrintFirst && blockType <= blocktype::HandPrintLast;
}

// Tells which blocks belong to this reader, not which give a value: picture and header types are
// accepted here although read() returns an empty reading for them.
bool isFieldBlockType(int blockType)
{
    return blockType == blocktype::PrintedText || blockType == blocktype::Picture ||
           blockType == blocktype::Barcode || blockType == blocktype::Header ||
           isHandPrintBlockType(blockType);
}

// The numeric model overrides the box type, so a type 41 box gives Digits instead of Letters. Type
// 45 has no case of its own and reaches the default, the one mode that needs a character list.
HandPrintMode handPrintModeOf(int blockType, HandPrintUse use)
{
    if (use == HandPrintUse::Numeric) return HandPrintMode::Digits;
    switch (blockType) {
    case 41:
        return HandPrintMode::Letters;
    case 42:
        return HandPrintMode::LettersAndDigits;
    case 43:
        return HandPrintMode::Digits;
    case 44:
        return HandPrintMode::AnyCharacter;
    default:
        return HandPrintMode::Listed;
    }
}

// The two engines are loaded independently, so a printed-text failure does not keep hand print
// from loading. When both fail, the printed-text error is the one returned.
Status loadFieldEngines(CharacterRecognizer& recognizer, FieldEngineUse& use)
{
    Status result;
    if (use.printedText) {
        const Status loaded = recognizer.loadPrintedText();
        if (!loaded) {
            use.printedText = false;
            result = loaded;
        }
    }
    if (use.handPrint != HandPrintUse::None) {
        const HandPrintModel model =
            use.handPrint == HandPrintUse::Numeric ? HandPrintModel::Numeric : HandPrintModel::General;
        // A model kept from an earlier batch is reused when it is the one wanted. Otherwise it is
        // freed before the other is loaded, for example on a change from Numeric to General.
        if (recognizer.handPrintModel() != model) {
            recognizer.freeHandPrint();
            const Status loaded = recognizer.loadHandPrint(model);
            if (!loaded) {
                use.handPrint = HandPrintUse::None;
                // Both fail for the same missing folder: one message says it.
                if (result) result = loaded;
            }
        }
    }
    return result;
}

void freeFieldEngines(CharacterRecognizer& recognizer)
{
    recognizer.freeHandPrint();
    recognizer.freePrintedText();
}

FieldReading SheetFieldReader::read(const FieldBlock& block, const GreyImage& sheet, SheetRaster* working,
                                    const FieldReadingSettings& settings, const SheetIdentity& identity) const
{
    if (block.blockType == blocktype::PrintedText && settings.engines.printedText)
        return readPrintedText(block, sheet, working, settings, identity);
    if (isHandPrintBlockType(block.blockType) && settings.engines.handPrint != HandPrintUse::None)
        return readHandPrint(block, sheet, working, settings, identity);
    // Barcodes have no engine switch; readBarcode() itself checks whether there is a decoder.
    if (block.blockType == blocktype::Barcode) return readBarcode(block, sheet, working, settings);
    // Picture and header blocks, and character fields whose engine the batch
    // does not use: no value. Pictures are cut when the sheet is stored.
    return {};
}

FieldReading SheetFieldReader::readPrintedText(const FieldBlock& block, const GreyImage& sheet,
                                               SheetRaster* working, const FieldReadingSettings& settings,
                                               const SheetIdentity& identity) const
{
    FieldReading reading;
    reading.outline = fieldRectangle(block.placement, FieldCut::Inside);
    const GreyImage cut = cutField(sheet, reading.outline);
    showPicture(settings, cut);
    // The rotation is applied after the cut, so the outline stays in sheet coordinates and can be
    // drawn as it is.
    GreyImage field = rotatedField(cut, settings.printedTextAngle);
    field.dpi = pictureDpi(settings.scale);
    reading.picturePath = keepFieldPicture(field, block, settings, identity, reading);
    // The picture has to be saved before this test, because the path decides whether the file or
    // the image in memory is tested.
    reading.blank = fieldIsBlank(field, reading.picturePath, settings.printedBlankThreshold);
    if (!reading.blank && m_recognizer) {
        // The limit counts the raw text, before the cut at the null and the trimming: with 10
        // leading blanks at most 245 further characters remain.
        const QString text = m_recognizer->readPrintedLine(field).left(MaxPrintedTextLength);
        const QString value = textBeforeNull(text).trimmed();
        reading.value = value.isEmpty() ? value : lettersAndDigitsOnly(value);
    }
    if (working && !reading.outline.isNull()) drawFieldOutline(*working, reading.outline, SheetRaster::Blue);
    return reading;
}

FieldReading SheetFieldReader::readHandPrint(const FieldBlock& block, const GreyImage& sheet,
                                             SheetRaster* working, const FieldReadingSettings& settings,
                                             const SheetIdentity& identity) const
{
    FieldReading reading;
    reading.outline = fieldRectangle(block.placement, FieldCut::WithFrame);
    GreyImage box = cutField(sheet, reading.outline);
    showPicture(settings, box);
    box.dpi = pictureDpi(settings.scale);
    reading.picturePath = keepFieldPicture(box, block, settings, identity, reading);
    reading.blank = fieldIsBlank(box, reading.picturePath, settings.handPrintBlankThreshold);
    // Stays -1 for a blank box or without a recognizer. handPrintValue() is called even then, so
    // it alone decides what such a box shows.
    int code = -1;
    if (!reading.blank && m_recognizer) {
        const HandPrintMode mode = handPrintModeOf(block.blockType, settings.engines.handPrint);
        // Filled for Listed boxes only; the other modes pass an empty list.
        QString allowed;
        if (mode == HandPrintMode::Listed)
            allowed = block.allowedCharacters.isEmpty() ? QString::fromLatin1(DefaultAllowedCharacters)
                                                        : block.allowedCharacters;
        code = m_recognizer->readHandPrintedCharacter(box, mode, allowed);
    }
    reading.value = handPrintValue(code);
    if (working && !reading.outline.isNull()) drawFieldOutline(*working, reading.outline, SheetRaster::Green);
    return reading;
}

FieldReading SheetFieldReader::readBarcode(const FieldBlock& block, const GreyImage& sheet,
                                           SheetRaster* working, const FieldReadingSettings& settings) const
{
    FieldReading reading;
    reading.outline = fieldRectangle(block.placement, FieldCut::Inside);
    // What lies outside the block, moved in by 0.02 in, is not read: a
    // barcode sticking out of its block reads empty.
    const QRect cut = reading.outline.intersected(QRect(0, 0, sheet.width, sheet.height));
    // The decoder gets the whole sheet and a rectangle, so this cut is needed only for showing and
    // is skipped when nobody watches.
    if (settings.pictureShown) showPicture(settings, cutField(sheet, cut));
    if (m_decoder) {
        BarcodeFieldRequest request;
        request.rect = cut;
        request.threshold = settings.blackWhiteThreshold;
        // The comparison is of the whole identifier and case-sensitive: "Info" turns the flag off,
        // while "Info1" keeps it on.
        request.keepCharacters = block.blockId != QLatin1String("Info");
        const BarcodeFieldReading barcode = readBarcodeField(*m_decoder, sheet, request);
        reading.value = barcode.text;
        if (barcode.failed) {
            reading.failure = barcode.failure;
            reading.logTag = QString::fromLatin1(BarcodeReadLogTag);
        }
    }
    if (working && !reading.outline.isNull()) drawFieldOutline(*working, reading.outline, SheetRaster::Blue);
    return reading;
}

} // namespace vendrel::fields
