#pragma once

#include "recognition/SheetReader.h"
#include "recognition/fields/SheetFieldReader.h"

#include <QStringList>

namespace vendrel::fields {

// The sheet reader's reader of alphanumeric grids (3), printed-text fields
// (4), picture (5), barcode (6) and header (7) blocks and hand-printed boxes
// (41 to 45). The batch tells it which engines it loaded and where the field
// pictures go. Character and barcode fields are cut from the grey picture of
// the sheet that the sheet reader is given (SheetReadRequest::grey: the
// working image before it was made black and white); without it they read
// empty.
class SheetFieldBlockReader final : public FieldBlockReader
{
public:
    SheetFieldBlockReader(CharacterRecognizer* recognizer, const BarcodeDecoder* decoder)
        : m_fields(recognizer, decoder)
    {
    }

    // Once per batch: the engines loaded (loadFieldEngines) and the data
    // folder, whose "FRMPHOTO/" receives the field pictures (empty: none kept).
    void setBatch(const FieldEngineUse& engines, const QString& dataFolder);
    Result<BlockReadResult> readField(const TemplateRow& row, const SheetRaster& workingImage,
                                      const FieldContext& context) override;

    // The value shown after the last printed-text or hand-printed field.
    const QString& lastCharacterValue() const { return m_lastCharacterValue; }

private:
    SheetFieldReader m_fields;
    FieldEngineUse m_engines;
    QString m_dataFolder;
    QString m_lastCharacterValue;
};

} // namespace vendrel::fields
