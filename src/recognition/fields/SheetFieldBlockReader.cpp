/*
 * Reads one field block of a sheet by sending it to the reader for its type. Alphanumeric grids go
 * straight to the bubble reader; for the other field types the template row, the sheet's transform
 * and the settings are gathered into a block and handed to m_fields with the grey image. The
 * engines and data folder of the latest setBatch call go into these later reads.
 */
#include "recognition/fields/SheetFieldBlockReader.h"

#include "recognition/ReadingSettings.h"
#include "recognition/fields/AlphanumericGrid.h"

namespace vendrel::fields {

void SheetFieldBlockReader::setBatch(const FieldEngineUse& engines, const QString& dataFolder)
{
    m_engines = engines;
    m_dataFolder = dataFolder;
}

Result<BlockReadResult> SheetFieldBlockReader::readField(const TemplateRow& row, const SheetRaster&,
                                                         const FieldContext& context)
{
    BlockReadResult result;
    if (row.blockType == BlockType::AlphaNumeric) return readAlphanumericGrid(context.bubbles, row);
    const BlockReadContext& bubbles = context.bubbles;
    // A type that is no field, or a sheet without a grey image, gives an empty result and not an
    // error; the grey pointer is dereferenced further down.
    if (!isFieldBlockType(row.blockType) || !bubbles.grey) return result;

    FieldBlock block;
    block.blockId = row.blockId;
    block.blockType = row.blockType;
    // The field's corner through the sheet's transform: the block origin
    // corrected for skew. The field keeps its printed size.
    bubbles.transform.map(row.boxX / 3.0, row.boxY / 3.0, block.placement.blockX, block.placement.blockY);
    // The slopes and stretches of the placement are not set, because the corner mapped above
    // already carries the skew correction.
    block.placement.width = row.hor;
    block.placement.height = row.ver;
    block.placement.scale = bubbles.settings.scale();
    if (row.blockType == BlockType::IcrCustom && context.allowedCharacters)
        block.allowedCharacters = context.allowedCharacters->forBlock(row.sheetId, row.blockId);

    FieldReadingSettings settings;
    settings.engines = m_engines;
    settings.printedTextAngle = bubbles.settings.ocrAngle;
    settings.printedBlankThreshold = bubbles.settings.ocrElimination;
    settings.handPrintBlankThreshold = bubbles.settings.icrElimination;
    settings.blackWhiteThreshold = bubbles.settings.blackWhiteThreshold;
    settings.scale = bubbles.settings.scale();
    settings.dataFolder = m_dataFolder;
    settings.pictureShown = context.showFieldPicture;

    const FieldReading reading = m_fields.read(block, *bubbles.grey, &bubbles.raster, settings,
                                               SheetIdentity{context.formId, context.duplicateSerial});
    if (!reading.status) return reading.status.error();
    // An error status has ended the read above, whereas a failure travels in the result together
    // with the value.
    if (reading.failure) {
        result.failure = reading.failure;
        result.failureTag = reading.logTag;
    }
    // The remembered value outlives this call: a barcode, a field without an outline or an
    // alphanumeric grid leaves the earlier one in place.
    if (!reading.outline.isNull() && row.blockType != BlockType::Barcode) {
        m_lastCharacterValue = reading.value;
        result.characterField = true;
    }
    result.value = reading.value;
    return result;
}

} // namespace vendrel::fields
