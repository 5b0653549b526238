#pragma once

#include "layout/ScanSimulation.h"
#include "platform/db/Connection.h"
#include "reading/ReadingSession.h"

#include <QString>
#include <QStringList>

#include <utility>
#include <vector>

namespace vendrel::test {

// Writes a grey JPEG of the built-in layout `sheetId` (231 or 232) with
// `formId` marked right-aligned in its "Info" block, `testId` in its "Info1"
// block and the first `answers` questions answered (question q with option
// (q - 1) % 4), at 300 dpi unless a test that needs many sheets draws them
// at a lower resolution.
void writeFormSheet(const QString& path, int sheetId, const QString& formId, int answers = 3,
                    const QString& testId = {}, int dotsPerInch = 300);

// A data database at the current version in `file`, opened into `db` (and
// left as the run state's data connection for the caller to clear), with the
// given program settings (setting number, value) written.
void makeDataDatabase(const QString& file, const std::vector<std::pair<int, QString>>& settings,
                      Connection& db);

// The forms session of a layout of the data database (the built-in 231
// unless named), as the reading window opens it.
Result<ReadingSession> openFormsSession(const Connection& db, qint64 sheetId = 231);

// Writes the sheet of writeFormSheet, first put through `scan`.
// Without `statesResolution` the file carries no resolution, as some
// scanner drivers and converters leave it.
void writeScannedFormSheet(const QString& path, int sheetId, const QString& formId, int answers,
                           const ScanDistortion& scan, int jpegQuality = 85, bool statesResolution = true);

// From now on every write of a T603ANSWER row's VAL in `db` is written
// down, in order (a trigger), for templateValueWrites to list.
void logTemplateValueWrites(const Connection& db);

// The writes logged since logTemplateValueWrites, each as "BLOCKID=VAL"
// ("BLOCKID=<null>" for a Null), of the template rows (EXID 0) alone.
QStringList templateValueWrites(const Connection& db);

} // namespace vendrel::test
