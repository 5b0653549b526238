#pragma once

#include "platform/Error.h"

#include <QByteArray>
#include <QString>

class QFileDevice;
class QSaveFile;

namespace vendrel {

// Every file the program writes is told written only once all of its bytes
// are on the disk. Qt's QSaveFile (6.4) buffers small writes and reports
// them written; its commit() then puts the file in place even when the
// flush of those last bytes failed (a full disk), so a file cut short stood
// under the export's name, told exported. Each writer therefore ends
// through here: the buffered bytes are flushed and the flush is checked,
// the file's size on the disk must cover what was written, and the file is
// synced before it is renamed into place (a network or thin-provisioned
// disk may refuse the bytes only then).

// Puts the file of an open QSaveFile in place when every byte written to it
// reached the disk. Otherwise the unfinished file is dropped, the file
// under the name (if any) stays as it was, and the error names the file and
// the cause ("No space left on device"); *cause, when given, receives the
// cause alone, for a caller that words the failure itself.
Status commitWholeFile(QSaveFile& file, QString* cause = nullptr);

// Writes `bytes` as the whole of `path` (through commitWholeFile).
Status writeWholeFile(const QString& path, const QByteArray& bytes);

// For a file another library wrote by name (libzip, libtiff,
// libxlsxwriter, SQLite) or a temporary that is renamed into place later:
// its size must be at least `expectedSize` (when that is not negative) and
// it is synced to the disk. A failure names `shownAs` (the file the
// operator asked for, never a hidden temporary).
Status syncWrittenFile(const QString& path, const QString& shownAs, qint64 expectedSize = -1);

// The cause of a write to `file` that just failed or fell short: the
// system's (Qt tells a short write as "Unknown error"), else Qt's text.
// Call it before anything else can change errno.
QString writeFailureCause(const QFileDevice& file);

// syncWrittenFile for a zip package (a workbook) another library wrote,
// whose size is not known beforehand: it must end with its whole central
// directory record, which a writer that lost its last bytes lacks, and each
// part whose name starts with `partPrefix` and ends with ".xml" must end
// with `partEnd` (a library that lost bytes of a part it kept in a
// temporary file of its own packs the part cut short all the same).
Status syncWrittenPackage(const QString& path, const QString& shownAs, const QString& partPrefix = {},
                          const QByteArray& partEnd = {});

// 75 "Path/File access error: cannot write <file> (<cause>)".
Error cannotWriteFile(const QString& path, const QString& cause, int systemError = 0);

// Whether a failed write failed for want of room: a full disk, a quota or a
// file size limit, told by the error's system number or its text (Qt and
// SQLite pass on only the text).
bool isOutOfSpace(const Error& error);

} // namespace vendrel
