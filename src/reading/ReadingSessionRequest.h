#pragma once

#include "recognition/ReadingTemplate.h"

#include <QString>

namespace vendrel {

// What the operator chose to read: a test (answer sheets) or a sheet layout
// (forms), or a series of tests.
struct ReadingSessionRequest
{
    ReaderType readerType = ReaderType::Forms;
    qint64 testId = 0;        // answer sheets: the chosen test (EXID)
    qint64 sheetId = 0;       // forms and series: the chosen layout (SHEETID); for a test 0 = its key's sheet
    QString series;           // series mode: the chosen series (T605TEST.EXTYPE), else empty
    bool duplex = false;      // the sheet and the next one are read as front and back page
    int recognitionLevel = 0; // installation's character engines (GRECOGLEVEL): 1 ICR, 2 OCR, 3 both
};

} // namespace vendrel
