#pragma once

#include "platform/Error.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace vendrel::office {

// Collects the parts of a zip package (an Office document) and writes them as
// one archive. Nothing reaches the disk until save(), which writes through a
// temporary file in the target folder and renames it, so a failure never
// leaves a half-written file under the final name.
class ZipPackageWriter
{
public:
    // Adds or replaces one part; `name` is the path inside the package ("word/document.xml").
    void addPart(const QString& name, const QByteArray& content);

    const QList<QString>& partNames() const { return m_names; }

    // The archive as bytes.
    Result<QByteArray> toBytes() const;
    // Writes the archive to `path`, replacing a file of that name only on success.
    Status save(const QString& path) const;

private:
    QList<QString> m_names;
    QList<QByteArray> m_contents;
};

// Writes `bytes` to `path` through a temporary file in the same folder.
Status writeFileAtomically(const QString& path, const QByteArray& bytes);

} // namespace vendrel::office
