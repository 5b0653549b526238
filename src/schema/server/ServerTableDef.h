#pragma once

#include "platform/Error.h"
#include "platform/db/Connection.h"

#include <QString>
#include <QStringList>

#include <initializer_list>
#include <vector>

// The server tables are described once as data and turned into PostgreSQL
// statements here, so that every table follows the same naming rules.
namespace vendrel::schema::server {

// The column types the server tables use, under their T-SQL names:
// bigint, float, nvarchar(255), nvarchar(50), nvarchar(max), datetime, image.
enum class ColType
{
    BigInt,
    Float,
    NVarChar255,
    NVarChar50,
    NVarCharMax,
    DateTime,
    Image
};

// Null, not null, or an identity column (numbered from 1 by 1, not null).
enum class Nulls
{
    Null,
    NotNull,
    Identity
};

// The default of a column: none, the number 0 (the text '0' for a text
// column), or the text 'X'.
enum class Default
{
    None,
    Zero,
    TextX
};

// Short names for the table definitions, so that a column reads as one line:
// {"SRID", BigInt, Identity}.
namespace shorthand {
inline constexpr auto BigInt = ColType::BigInt;
inline constexpr auto Float = ColType::Float;
inline constexpr auto Text = ColType::NVarChar255;
inline constexpr auto Text50 = ColType::NVarChar50;
inline constexpr auto Memo = ColType::NVarCharMax;
inline constexpr auto Date = ColType::DateTime;
inline constexpr auto Image = ColType::Image;
inline constexpr auto Null = Nulls::Null;
inline constexpr auto NotNull = Nulls::NotNull;
inline constexpr auto Identity = Nulls::Identity;
inline constexpr auto Zero = Default::Zero;
} // namespace shorthand

struct ColumnDef
{
    QString name;
    ColType type;
    Nulls nulls;
    Default dflt;
    // The tag of the default's name DF_<table>_<tag>: the column's name
    // unless the table gives another.
    QString tag;
};

// Several like columns in one row, as "S1ID,S2ID,S3ID".
struct ColumnGroup
{
    const char* names;
    ColType type;
    Nulls nulls;
    Default dflt = Default::None;
};

struct IndexDef
{
    QString tag;
    QString column;
};

struct TableDef
{
    QString base;
    std::vector<ColumnDef> columns = {};
    QStringList primaryKey = {};        // PK_<table>, empty for none
    QStringList unique = {};            // IX_<table>_UNIQUE, empty for none
    std::vector<IndexDef> indexes = {}; // IX_<table>_<tag>, in this order
};

// Expands column groups into columns; tags lists "COLUMN=TAG" pairs for the
// defaults whose name does not carry the column's own name.
std::vector<ColumnDef> columns(std::initializer_list<ColumnGroup> groups, const QStringList& tags = {});

// The statements that create the table under fullName (table, keys and
// unique constraint, then the separate indexes, then the default names).
// Fails, before anything is sent, for a name that is not a safe identifier
// or that the server would shorten.
Result<QStringList> createStatements(const TableDef& def, const QString& fullName);

// Runs the statements of one table in one transaction: either the whole
// table is made or nothing is.
Status runStatements(const Connection& db, const QStringList& statements);

// Fails for anything but an open server connection.
Status requireServer(const Connection& db);

// True when a table or view of that name exists on the server connection;
// the name is resolved exactly as the creating statements write it.
Result<bool> tableExists(const Connection& db, const QString& name);

// Makes the table under fullName from its statements, under a server lock
// held by every station that makes that table: one that finds the table made
// meanwhile leaves it as it is, unless replace, which drops it and makes it
// anew in the same transaction.
Status createUnderLock(const Connection& db, const QString& fullName, const QStringList& statements,
                       bool replace);

// Creates the table under fullName when it does not exist; an existing table
// is left as it is, also one another station makes at the same moment.
Status createIfMissing(const Connection& db, const TableDef& def, const QString& fullName);

// The definitions that createServerTable knows, by base name (exact case), or
// null. The main tables live with createServerTable, the read-data tables with
// the read-data procedures.
const TableDef* mainTable(const QString& base);
const TableDef* readDataTable(const QString& base);

} // namespace vendrel::schema::server
