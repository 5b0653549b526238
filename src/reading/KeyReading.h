#pragma once

#include "platform/Error.h"
#include "platform/db/Connection.h"
#include "recognition/SheetReader.h"

namespace vendrel {

struct KeyReadingRequest
{
    qint64 testId = 0;  // the test whose key is read (EXID)
    qint64 sheetId = 0; // the page read (SHEETID)
    // Settings, page, mode, file name and texts of the read; its purpose is
    // set to key reading.
    SheetReadRequest read;
};

// Reads a filled answer sheet as the answer key of a test: the key rows of
// the test's page (all but "Info", "Info2" and "Info3") are read from the
// image and each value is written into its row's BasicAns. The key is
// written in one transaction and only when the whole sheet was read without
// an issue: a sheet that stops leaves the old key whole. An Error for a
// failed statement; otherwise the reader's result (issue code 0: stored).
Result<SheetReadResult> readAnswerKey(const Connection& dataDb, SheetReader& reader, SheetRaster& image,
                                      const KeyReadingRequest& request);

} // namespace vendrel
