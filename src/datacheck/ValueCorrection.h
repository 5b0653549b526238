#pragma once

#include "datacheck/RecordList.h"
#include "datacheck/ValueStoreAccess.h"
#include "platform/Error.h"

#include <QString>

namespace vendrel {

// One edited value of the read shown.
struct ValueEdit
{
    qint64 sheetId = 0;
    ReadRecord read;  // the read's identity (the view's tag)
    QString block;    // BLKNM of the edited row
    qint64 rowId = 0; // ID (value database) or VLID (server) of the edited row
    QString value;    // the new text
};

// Message numbers of a refused edit.
namespace CorrectionMessage {
inline constexpr int DuplicateFormNo = 1191; // "DUPLICATE FORM NO!"
inline constexpr int InvalidFormNo = 1198;   // "INVALID FORM NO!"
inline constexpr int InvalidTestId = 801;    // "INVALID TEST ID!"
inline constexpr int TextTooLarge = 388;     // "Text too large!"
inline constexpr int ReadGone = -2;          // the read is no longer stored as listed
} // namespace CorrectionMessage

// The most characters a stored value holds (READVAL of a value database,
// RVAL of the server's tables): a longer text is refused as too large.
inline constexpr int ValueColumnSize = 255;

// Writes the value, and for the Info row the form number (the read becomes
// the primary read of that number, its pictures follow) or for the Info1 row
// the test identifier, all in one transaction. A form number already carried
// by another read of the sheet is refused whenever the edit makes this read
// the primary one; a test identifier must be a positive whole number. Gives
// the read's identity after the edit; a refusal (error with the message
// number and text) writes nothing.
Result<ReadRecord> applyValueEdit(const OpenedValueStore& store, const ValueEdit& edit);

} // namespace vendrel
