#pragma once

#include "platform/Error.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

struct zip;

namespace vendrel {

// Why libzip could not open the archive at `path`, from its error code.
// libzip says "No such file" also for an entry whose size or place is
// marked as stored in a zip64 field the entry lacks; for a file that is
// there, that is a damaged archive, and the text says so.
QString zipOpenFailure(const QString& path, int code);

// A zip archive opened with libzip. Changes are written by close(), which
// must be called and checked; an archive dropped without close() is left as
// it was on disk.
class ZipArchive
{
public:
    enum class Mode
    {
        ReadOnly,
        Update,
        CreateOrUpdate
    };

    static Result<ZipArchive> open(const QString& path, Mode mode);

    ZipArchive(ZipArchive&&) noexcept;
    ZipArchive& operator=(ZipArchive&&) noexcept;
    ~ZipArchive();

    bool isOpen() const { return m_zip != nullptr; }
    // The names of the entries, in archive order.
    QStringList entryNames() const;
    // Adds a file under the entry name; the file is read when the archive is closed.
    Status addFile(const QString& entryName, const QString& sourceFile);
    // Puts `bytes` in place of an existing entry; the other entries are
    // copied as they are stored when the archive is closed. Fails for an
    // entry the archive does not hold.
    Status replaceEntry(const QString& entryName, const QByteArray& bytes);
    // The same with the bytes of a file, read when the archive is closed
    // (so never held in memory whole); the file must stay until then.
    Status replaceEntryFromFile(const QString& entryName, const QString& sourceFile);
    // Writes entry index to a file (replacing it only once all bytes are
    // written). Fails, writing nothing, for an entry that inflates beyond a
    // hundred times its stored size once past 16 MB, or once the entries
    // extracted from this archive inflate to more than 2 GB together.
    Status extractEntry(int index, const QString& targetFile) const;
    // Writes the changes and closes. On failure the archive on disk is
    // unchanged and this object stays open, to be dropped.
    Status close();

private:
    struct Discard
    {
        void operator()(zip* z) const;
    };
    explicit ZipArchive(zip* z);
    Error lastError() const;

    std::unique_ptr<zip, Discard> m_zip;
    QString m_path;
    mutable qint64 m_extractLeft;
    // The replaced entries' bytes, which libzip reads only when it closes.
    std::vector<QByteArray> m_replacements;
};

} // namespace vendrel
