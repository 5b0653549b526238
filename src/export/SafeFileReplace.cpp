#include "export/SafeFileReplace.h"

#include "platform/Errors.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace vendrel::exports {

TemporarySibling::TemporarySibling(const QString& target) : m_target(target)
{
    const QFileInfo info(target);
    QTemporaryFile file(
        info.absoluteDir().filePath(QStringLiteral(".") + info.fileName() + QStringLiteral(".XXXXXX")));
    file.setAutoRemove(false);
    if (!file.open()) {
        m_created = cannotWrite(target, file.errorString());
        return;
    }
    m_path = file.fileName();
    file.close();
}

TemporarySibling::~TemporarySibling()
{
    if (!m_committed && !m_path.isEmpty()) QFile::remove(m_path);
}

Status TemporarySibling::commit()
{
    if (!m_created) return m_created;
    // rename(2) replaces the target in one step; QFile::rename would not
    // replace an existing file.
    if (std::rename(QFile::encodeName(m_path).constData(), QFile::encodeName(m_target).constData()) != 0)
        return cannotWrite(m_target, QString::fromLocal8Bit(std::strerror(errno)));
    m_committed = true;
    return {};
}

QString findFileIgnoringCase(const QString& folder, const QString& fileName)
{
    const QDir dir(folder);
    for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden)) {
        if (name.compare(fileName, Qt::CaseInsensitive) == 0) return dir.filePath(name);
    }
    return {};
}

Error cannotWrite(const QString& path, const QString& why)
{
    return errors::pathAccess(
        QStringLiteral("cannot write %1 (%2)").arg(QDir::toNativeSeparators(path), why));
}

} // namespace vendrel::exports
