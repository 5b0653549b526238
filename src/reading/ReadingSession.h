#pragma once

#include "platform/Error.h"
#include "platform/db/Connection.h"
#include "recognition/ReadingSettings.h"
#include "recognition/ReadingTemplate.h"

#include <QString>

#include <map>

namespace vendrel {

// What the operator chose to read: a test (answer sheets) or a sheet layout
// (forms), or a series of tests.
struct ReadingSessionRequest
{
    ReaderType readerType = ReaderType::Forms;
    qint64 testId = 0;  // answer sheets: the chosen test (EXID)
    qint64 sheetId = 0; // forms: the chosen layout (SHEETID)
    QString series;     // series mode: the chosen series, else empty
};

// Everything one reading session reads with, loaded once when the test or
// layout is chosen and held by that session alone: two sessions on one data
// database never share a template, settings or values.
struct ReadingSession
{
    ReadingSessionRequest request;
    qint64 sheetId = 0;                     // the layout read (front page of a duplex pair)
    qint64 firstSheetId = 0;                // equals sheetId; the back page is firstSheetId + 1
    qint64 testId = 0;                      // the test the sheets are stored under (0 for forms)
    ReadingSettings settings;               // of the front page
    ReadingSettings backSettings;           // of the back page (duplex), else = settings
    ReadMode defaultMode = ReadMode::Alert; // setting 55
    ReadingTemplate readingTemplate;
    std::map<QString, QString> doubleMarkSuffixes; // block id -> suffix
    bool builtInLayouts = false;                   // the layout rows came from the built-in layouts
};

// Loads the session's settings and template from the data database without
// writing anything to it (the live settings rows of other stations stay as
// they are). A clear error names the sheet and the setting or row at fault.
Result<ReadingSession> openReadingSession(const Connection& dataDb, const ReadingSessionRequest& request);

} // namespace vendrel
