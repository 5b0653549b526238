#pragma once

// What the tests of outside database files need of the files themselves:
// whether a file and its companions changed, and the files as another
// program leaves them while it still writes.

#include <QCryptographicHash>
#include <QFile>
#include <QString>
#include <QStringList>

namespace vendrel::test {

// The checksums of a database file and of its journal, log and shared
// memory ("" for each that is absent).
inline QStringList databaseFileChecksums(const QString& file)
{
    QStringList sums;
    for (const char* suffix : {"", "-journal", "-wal", "-shm"}) {
        QFile f(file + QLatin1String(suffix));
        sums << (f.open(QIODevice::ReadOnly)
                     ? QString::fromLatin1(
                           QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256).toHex())
                     : QString());
    }
    return sums;
}

// Copies a database file with its journal and log as they lie at this
// moment (a connection may still be writing them) to `copy`; false when a
// copy fails.
inline bool copyDatabaseFilesAsTheyLie(const QString& file, const QString& copy)
{
    for (const char* suffix : {"", "-journal", "-wal"})
        if (QFile::exists(file + QLatin1String(suffix)) &&
            !QFile::copy(file + QLatin1String(suffix), copy + QLatin1String(suffix)))
            return false;
    return true;
}

} // namespace vendrel::test
