#pragma once

#include "candidates/MemberDatabase.h"

#include <memory>

namespace vendrel::candidates {

// A member database in a foreign Access file, read through mdbtools
// (read only). Every value is read as mdbtools writes it as text; an empty
// value counts as Null.
class AccessMemberFile : public MemberSource
{
public:
    // Fails, naming the file, when mdbtools cannot open it or read its catalog.
    static Result<std::unique_ptr<AccessMemberFile>> open(const QString& file);
    // The user tables of an Access file, in catalog order (the file is read anew).
    static Result<QStringList> tableNames(const QString& file);
    ~AccessMemberFile() override;

    Result<MemberTable> rowsWhere(const QString& table, const QString& column,
                                  const QVariant& value) override;
    // Every row of a table.
    Result<MemberTable> readTable(const QString& table);

private:
    // The open mdbtools handle (kept out of this header with its glib types).
    struct Handle;
    AccessMemberFile(std::unique_ptr<Handle> handle, QString file);

    std::unique_ptr<Handle> m_handle;
    QString m_file;
};

} // namespace vendrel::candidates
