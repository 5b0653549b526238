/*
 * Reads tables of an Access file through mdbtools into memory as text. Opening a file also loads
 * its catalog, which both the list of table names and the lookup of a table by name depend on. A
 * filtered read loads the whole table first and then keeps the matching rows. Failures come back
 * as error results, and the mdbtools objects are freed by their owners on every return path.
 */
#include "candidates/AccessMemberFile.h"

#include "platform/RegularFile.h"

#include <QFileInfo>

#include <mdbtools.h>

#include <vector>

namespace vendrel::candidates {

// Owns the mdbtools handle, so an open that fails halfway still closes it.
struct AccessMemberFile::Handle
{
    MdbHandle* mdb = nullptr;
    ~Handle()
    {
        if (mdb) mdb_close(mdb);
    }
};

namespace {

struct TableDefFree
{
    void operator()(MdbTableDef* table) const { mdb_free_tabledef(table); }
};

} // namespace

AccessMemberFile::AccessMemberFile(std::unique_ptr<Handle> handle, QString file)
    : m_handle(std::move(handle)), m_file(std::move(file))
{
}

// Defined here because destroying the unique_ptr needs the complete Handle type, which the header
// only declares.
AccessMemberFile::~AccessMemberFile() = default;

Result<std::unique_ptr<AccessMemberFile>> AccessMemberFile::open(const QString& file)
{
    if (Status regular = refuseSpecialFile(file); !regular) return regular.error();
    auto handle = std::make_unique<Handle>();
    handle->mdb = mdb_open(QFile::encodeName(file).constData(), MDB_NOFLAGS);
    if (!handle->mdb || !mdb_read_catalog(handle->mdb, MDB_TABLE))
        return Error(-1,
                     QStringLiteral("The Access file %1 cannot be read.").arg(QFileInfo(file).fileName()));
    // The constructor is private, so std::make_unique cannot call it.
    return std::unique_ptr<AccessMemberFile>(new AccessMemberFile(std::move(handle), file));
}

Result<QStringList> AccessMemberFile::tableNames(const QString& file)
{
    auto opened = open(file);
    if (!opened) return opened.error();
    MdbHandle* mdb = (*opened)->m_handle->mdb;
    QStringList names;
    for (unsigned i = 0; i < mdb->num_catalog; ++i) {
        auto* entry = static_cast<MdbCatalogEntry*>(g_ptr_array_index(mdb->catalog, i));
        if (entry->object_type != MDB_TABLE || mdb_is_system_table(entry)) continue;
        names << QString::fromUtf8(entry->object_name);
    }
    return names;
}

Result<MemberTable> AccessMemberFile::readTable(const QString& table)
{
    QByteArray name = table.toUtf8();
    std::unique_ptr<MdbTableDef, TableDefFree> def(
        mdb_read_table_by_name(m_handle->mdb, name.data(), MDB_TABLE));
    if (!def || !mdb_read_columns(def.get()))
        return Error(
            -1,
            QStringLiteral("The Access file %1 has no table %2.").arg(QFileInfo(m_file).fileName(), table));
    const unsigned columns = def->num_cols;
    const size_t size = m_handle->mdb->bind_size ? m_handle->mdb->bind_size : MDB_BIND_SIZE;
    // mdbtools keeps the addresses bound below and writes each fetched row there, so neither
    // vector may be resized until the last fetch.
    std::vector<std::vector<char>> buffers(columns, std::vector<char>(size + 1));
    std::vector<int> lengths(columns, 0);
    MemberTable rows;
    for (unsigned c = 0; c < columns; ++c) {
        const auto* column = static_cast<const MdbColumn*>(g_ptr_array_index(def->columns, c));
        rows.columns << QString::fromUtf8(column->name);
        // mdbtools numbers bound columns from 1, so index 0 is bound as column 1.
        mdb_bind_column(def.get(), int(c) + 1, buffers[c].data(), &lengths[c]);
    }
    mdb_rewind_table(def.get());
    while (mdb_fetch_row(def.get())) {
        QVariantList row;
        for (unsigned c = 0; c < columns; ++c)
            row << (lengths[c] > 0 ? QVariant(QString::fromUtf8(buffers[c].data(), lengths[c])) : QVariant());
        rows.rows.push_back(std::move(row));
    }
    return rows;
}

Result<MemberTable> AccessMemberFile::rowsWhere(const QString& table, const QString& column,
                                                const QVariant& value)
{
    auto all = readTable(table);
    if (!all) return all.error();
    const int c = all->column(column);
    if (c < 0)
        return Error(-1, QStringLiteral("The table %1 of %2 has no column %3.")
                             .arg(table, QFileInfo(m_file).fileName(), column));
    // When no row matches, the result still has its column names and is not an error.
    MemberTable kept;
    kept.columns = all->columns;
    for (QVariantList& row : all->rows)
        if (sameMemberValue(row[c], value)) kept.rows.push_back(std::move(row));
    return kept;
}

} // namespace vendrel::candidates
