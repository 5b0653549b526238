#include "datacheck/AttachedValueFile.h"

#include "core/Database.h"
#include "platform/RegularFile.h"
#include "platform/db/FileUseLock.h"
#include "platform/db/OutsideDatabase.h"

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

ValueFileState openValueFile(const QString& file, Connection* db, QString* why)
{
    // Opening marks the file in use through its companion; a file that is
    // refused keeps no companion it did not have.
    const QString companion = FileUseLock::companionOf(file);
    const bool hadCompanion = QFileInfo::exists(companion);
    const auto tell = [&](ValueFileState state, const QString& text) {
        if (why) *why = text;
        if (state != ValueFileState::Usable) {
            db->close();
            if (!hadCompanion) QFile::remove(companion);
        }
        return state;
    };
    if (Status regular = refuseSpecialFile(file); !regular)
        return tell(ValueFileState::Unopenable, regular.error().description);
    if (!QFileInfo(file).isFile()) return tell(ValueFileState::Unopenable, QStringLiteral("it is not found"));
    QString openError;
    *db = Connection::openSqlite(file, &openError, false);
    if (!db->isOpen()) return tell(ValueFileState::Unopenable, openError);
    // A file that is no database opens, and fails at its first statement.
    auto q = database().query(
        QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE type='table' AND name='TBLDATA'"), *db);
    if (!q || q->eof()) {
        const QString failure = q ? QString() : q.error().description;
        db->close();
        return tell(ValueFileState::Unopenable, failure.isEmpty()
                                                    ? QStringLiteral("it is no database")
                                                    : QStringLiteral("it is no database (%1)").arg(failure));
    }
    if (q->value(0).toInt() == 0)
        return tell(ValueFileState::NoDataTable,
                    QStringLiteral("it is a database without the table TBLDATA"));
    // A file from outside is data: one whose schema would run code of its
    // own on the rows merged from it or into it is not read.
    const Result<QStringList> code = codeInSchema(*db, QStringLiteral("main"));
    if (!code || !code->isEmpty()) {
        db->close();
        return tell(ValueFileState::OwnCode,
                    code ? QStringLiteral("it holds code of its own (%1), which would run when the program "
                                          "reads or writes it")
                               .arg(code->join(QStringLiteral(", ")))
                         : QStringLiteral("its tables cannot be read (%1)").arg(code.error().description));
    }
    return ValueFileState::Usable;
}

Result<qint64> numberOf(const Connection& db, const QString& sql, const QVariantList& params)
{
    auto q = database().query(sql, db, params);
    if (!q) return q.error();
    return !q->eof() ? q->value(0).toLongLong() : 0;
}

} // namespace vendrel
