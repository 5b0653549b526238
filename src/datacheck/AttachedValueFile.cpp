#include "datacheck/AttachedValueFile.h"

#include "core/Database.h"

#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <sys/stat.h>

namespace vendrel {

bool isSameFile(const QString& a, const QString& b)
{
    struct stat sa = {};
    struct stat sb = {};
    if (::stat(QFile::encodeName(a).constData(), &sa) != 0) return false;
    if (::stat(QFile::encodeName(b).constData(), &sb) != 0) return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

AttachedValueFile::AttachedValueFile(const Connection& db, const QString& file, const QString& schema)
    : m_db(db), m_schema(schema)
{
    // A file URI opened with mode=ro: the engine refuses every write to it.
    const QString uri =
        QString::fromLatin1(QUrl::fromLocalFile(QFileInfo(file).absoluteFilePath()).toEncoded()) +
        QStringLiteral("?mode=ro");
    m_status = database().executeDirect(QStringLiteral("ATTACH DATABASE ? AS ") + m_schema, m_db, {uri});
}

AttachedValueFile::~AttachedValueFile()
{
    if (!m_status) return;
    database().executeDirect(QStringLiteral("DETACH DATABASE ") + m_schema, m_db);
}

ValueFileState openValueFile(const QString& file, Connection* db)
{
    if (!QFileInfo(file).isFile()) return ValueFileState::Unopenable;
    QString why;
    *db = Connection::openSqlite(file, &why, false);
    if (!db->isOpen()) return ValueFileState::Unopenable;
    // A file that is no database opens, and fails at its first statement.
    auto q = database().query(
        QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE type='table' AND name='TBLDATA'"), *db);
    if (!q || q->eof()) {
        db->close();
        return ValueFileState::Unopenable;
    }
    return q->value(0).toInt() > 0 ? ValueFileState::Usable : ValueFileState::NoDataTable;
}

Result<qint64> numberOf(const Connection& db, const QString& sql, const QVariantList& params)
{
    auto q = database().query(sql, db, params);
    if (!q) return q.error();
    return !q->eof() ? q->value(0).toLongLong() : 0;
}

} // namespace vendrel
