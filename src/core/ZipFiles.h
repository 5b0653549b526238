#pragma once

#include "platform/Error.h"

#include <QString>

namespace vendrel {

// Zip archives as the program exchanges them with other installations.
class ZipFiles
{
public:
    // Writes the 22-byte empty archive. A failure is shown in the plain
    // message box (caption "Error") and handed back.
    static Status createEmpty(const QString& zipFile);
    // Adds a file to an archive (created when missing) unless an entry of the
    // same name, in any letter case, is there; then pauses by the file's size
    // (settleMilliseconds). A failure is shown as createEmpty shows it.
    static Status addFile(const QString& file, const QString& zipFile);
    // The pause after adding a file of that many bytes: 100 ms below 0.1 MB,
    // 500 below 1 MB, 1000 below 5 MB, 2000 from there.
    static int settleMilliseconds(qint64 bytes);
    // Copies every entry of an archive into a folder (created when missing);
    // files already there are kept, entries that would land outside the
    // folder are skipped. Failures pass silently.
    static void extractAll(const QString& zipFile, const QString& folder);
};

// What a form post brought back.
struct FormPostReply
{
    bool ok = false; // the server answered 200
    QString body;    // the answer's text when ok
    QString status;  // the HTTP status as text, when the server answered
    QString error;   // why the request failed (also in the error log)
};

// Posts form-encoded data ("a=1&b=2") to a web address.
class FormPost
{
public:
    static FormPostReply post(const QString& url, const QString& formData);
};

} // namespace vendrel
