#pragma once

#include "platform/Error.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QVariantList>

namespace vendrel {

// General services: the program-wide error log and plain log files, the
// scramblers, zip archives and form posts, and small shared utilities.
class CMGEN
{
public:
    // Appends one line to debug.log in the program folder: date and time,
    // tag, error number, description and system error joined by tabs, then
    // the extra fields each after ", ". Never fails.
    void ErrorLog(const QString& sProc, const Error* oErr, const QVariantList& FLDS = {});
    void ErrorLog(const QString& sProc, const Error& oErr, const QVariantList& FLDS = {})
    {
        ErrorLog(sProc, &oErr, FLDS);
    }

    // Appends the fields joined by ", " as one line to the named file.
    Status WriteToLogFile(const QString& sLogFileWithPath, const QVariantList& FLDS);

    // The line ErrorLog writes, without its line end (for the log and its tests).
    static QString errorLine(const QString& sProc, const Error* oErr, const QVariantList& FLDS,
                             const QString& timestamp);

    // Scramblers. Their output is stored in per-user values, in the shared
    // exchange server's tables and in web addresses read by other
    // installations, so the procedure and the key must never change.

    // Exclusive-or of each character's Windows-1252 code with the code of the
    // repeating key; the same call with the same key restores the text. An
    // empty key takes the installation's scramble key (Online/ScrambleKey of
    // install.ini).
    QString Encrypt(const QString& Data, const QString& PASSWD = {});
    // The installation's scramble key.
    static QString ScrambleKey();
    // A text of decimal digits as upper-case letters, four per digit, with a
    // random part.
    QString EncryptNumber2String(const QString& s);
    // The digits back from EncryptNumber2String; an error for a text it
    // cannot have made.
    Result<QString> DecryptString2Number(const QString& s);

    // Zip archives and a form post.

    // Writes the 22-byte empty archive; false (after a message) on failure.
    bool CreateEmptyZip(const QString& sZipFile);
    // Adds a file to an archive (created when missing) unless an entry of the
    // same name, in any letter case, is there; false (after a message) on failure.
    bool WindowsZip(const QString& sFile, const QString& sZipFile);
    // Copies every entry of an archive into a folder (created when missing);
    // files already there are kept. Failures pass silently.
    bool WindowsUnZip(const QString& sUnzipFileName, const QString& sUnzipDestination);
    // Posts a form-encoded body. True when the server answered 200, with the
    // body in Response; StatusText receives the status, ErrorText the reason
    // of a failed request (which also goes to the error log).
    bool PostURL(const QString& URL, const QString& PostData, QString& Response, QString& StatusText,
                 QString& ErrorText);

    // General utilities.

    // Marks to a whole number: rounded to 3, 2, 1 and 0 decimals in turn,
    // each time after adding 0.00001, halves to even (2.4445 -> 3, -2.5 -> -2).
    static double RoundUp(double dVal);
    // Elapsed time as "hh:mm:ss"; "" when the start is after the end.
    static QString GetTimeDiff(const QDateTime& StartD, const QDateTime& EndD);
    // Estimated time left after RCNT of TCNT items, as "hh:mm:ss".
    static QString GetLeftTime(const QDateTime& ST, const QDateTime& ET, int RCNT, int TCNT);
    // Shuffles the array in place, every order equally likely; Array2, when
    // given, gets the same permutation (it must be at least as long).
    Status ShuffleArray(QVariantList& InArray, QVariantList* Array2 = nullptr);
    // The text after the last "." of the name, or "".
    static QString GetExtension(const QString& FileName);
    // A whole number from Lowerbound to Upperbound, both included; an
    // overflow of the 16-bit count is an error.
    Result<qint16> Random(qint16 Lowerbound, qint16 Upperbound);
    // Seeds the run's random generator (it is seeded once at first use).
    static void SeedRandom(quint32 seed);
    // Removes the ASCII digits (D), letters (A) and punctuation (S).
    static QString REMOVECHARS(const QString& PSTR, bool D, bool A, bool S);
    // The bytes of a file; one zero byte for a missing or empty file.
    static Result<QByteArray> ReadPhotoData(const QString& SourceFile);
    // Sorts vArray[inLow..inHi] ascending: numbers by value, texts by their
    // character codes, a number before a text.
    static Status QuickSort(QVariantList& vArray, int inLow, int inHi);
};

// The shared instance.
CMGEN& GCMGEN();

// Appends one line, ended by CR LF, to a text file (created when missing);
// false when it cannot be written.
bool appendLine(const QString& path, const QString& line);

// Short form of GCMGEN().ErrorLog.
void ErrorLog(const QString& sProc, const Error& oErr, const QVariantList& FLDS = {});

} // namespace vendrel
