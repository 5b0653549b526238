#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <map>
#include <optional>

namespace vendrel {

// Continuous reading: the image folder is watched while a scanner keeps
// adding files, and the new files are read as they come.

// The image extensions the reading window lists, lower case.
const QStringList& readableImageExtensions();

// Finds the image files of a watched folder that begin with the prefix
// (letter case aside) and are completely written: a file is taken only when
// a later look finds it with the same size and modification time as the
// look before, it is not empty, and its own structure says it is whole
// (imageFileLooksComplete). A scanner that writes a file in several steps,
// however long it pauses between them, is therefore never read half-way.
class NewFileWatch
{
public:
    explicit NewFileWatch(QString prefix = {}) : m_prefix(std::move(prefix)) {}
    const QString& prefix() const { return m_prefix; }

    // The names (without folder) of the ready files, sorted by name; each
    // look remembers what it saw for the next one.
    QStringList readyFiles(const QString& folder);
    // Whether any file of the prefix is there at all, ready or not.
    bool anyCandidate(const QString& folder) const;
    // Forgets what was seen (another folder, another prefix).
    void reset() { m_seen.clear(); }

private:
    struct Seen
    {
        qint64 size = -1;
        QDateTime modified;
    };
    QStringList candidates(const QString& folder) const;
    QString m_prefix;
    std::map<QString, Seen> m_seen;
};

// Whether an image file's own structure says it is whole: a JPEG ends with
// its end-of-image marker, a BMP is as long as its header says, a TIFF's
// directories and every strip or tile lie within the file, a PNG ends with
// its end chunk. A file that is none of these inside is left to the reader
// (true). False for a missing or empty file.
bool imageFileLooksComplete(const QString& path);

// The online-test file name: prefix, "-", test number, "-", form number,
// "." extension (OLT-1205-000731.jpg).
struct OnlineTestFileName
{
    qint64 testId = 0; // the leading number of the test part; 0 when it has none
    QString formPart;  // the third part, extension included when it ends the name
};
OnlineTestFileName parseOnlineTestFileName(const QString& fileName);

// What continuous reading does with an online-test file whose test cannot
// be read: "ILT_" when the test part is no positive number, "IVT_" when it
// is but no such test is listed; nothing when the test is usable.
enum class OnlineTestFileFault
{
    None,
    InvalidTest, // IVT_
    IllegalTest, // ILT_
};
OnlineTestFileFault onlineTestFileFault(const OnlineTestFileName& name, bool testListed);
QString onlineTestFaultPrefix(OnlineTestFileFault fault);

} // namespace vendrel
