#pragma once

#include <QString>

namespace vendrel::test {

// Writes a 300-dpi grey JPEG of the built-in layout `sheetId` (231 or 232)
// with `formId` marked right-aligned in its "Info" block, `testId` in its
// "Info1" block and the first `answers` questions answered (question q with
// option (q - 1) % 4).
void writeFormSheet(const QString& path, int sheetId, const QString& formId, int answers = 3,
                    const QString& testId = {});

} // namespace vendrel::test
