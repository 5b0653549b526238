#pragma once

#include "platform/Error.h"
#include "platform/db/Connection.h"

#include <QString>

namespace vendrel {

// True when both paths name one existing file (the same device and inode),
// whatever links or spellings lead to it.
bool isSameFile(const QString& a, const QString& b);

// A value database attached read-only to an SQLite connection under a
// schema name, for as long as this object lives. The path is bound, not
// written into the statement, so any file name works; read-only, so the
// merges that read it cannot change it.
class AttachedValueFile
{
public:
    AttachedValueFile(const Connection& db, const QString& file, const QString& schema);
    ~AttachedValueFile();
    AttachedValueFile(const AttachedValueFile&) = delete;
    AttachedValueFile& operator=(const AttachedValueFile&) = delete;

    // Why the file could not be attached; success when it is.
    const Status& status() const { return m_status; }

private:
    Connection m_db;
    QString m_schema;
    Status m_status;
};

// How a value database opens for a merge.
enum class ValueFileState
{
    Usable,      // an SQLite file with TBLDATA
    Unopenable,  // missing, or not a database
    NoDataTable, // a database without TBLDATA
    OwnCode      // a database whose schema holds code of its own (codeInSchema)
};

// Opens a value database (nothing is created) and tells what it is; when it
// is not usable, *why (when given) says what it is not.
ValueFileState openValueFile(const QString& file, Connection* db, QString* why = nullptr);

// The number of rows of a query's first column (0 when it fails).
Result<qint64> numberOf(const Connection& db, const QString& sql, const QVariantList& params = {});

} // namespace vendrel
