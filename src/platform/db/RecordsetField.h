#pragma once

#include <QString>

#include <climits>

namespace vendrel {

// The kind of a recordset column, as fine as the export writers need to tell
// columns apart when they choose a dBASE field, an Access column or a server
// column for it.
enum class FieldType
{
    SmallInt,   // 16-bit integer (also unsigned)
    Integer,    // 32-bit integer (also unsigned)
    BigInt,     // 64-bit integer (also unsigned)
    TinyInt,    // 8-bit integer (also unsigned)
    Single,     // 4-byte floating point
    Double,     // 8-byte floating point
    Currency,   // money
    Numeric,    // exact decimal; definedSize is its precision
    VarNumeric, // a decimal of variable length
    Boolean,    // yes/no
    Date,       // date and time
    Char,       // fixed-length text of single-byte characters
    WChar,      // fixed-length Unicode text
    VarChar,    // text of single-byte characters up to definedSize
    VarWChar,   // Unicode text up to definedSize
    LongText,   // long text (memo)
    BStr,       // a text of the OLE string kind
    Binary,     // fixed-length bytes
    VarBinary,  // bytes up to definedSize
    LongBinary, // long bytes (pictures)
    Other       // anything else (a unique identifier, a time stamp of the server)
};

// The size reported for columns without a limit (memo and long binary).
inline constexpr int UnlimitedFieldSize = INT_MAX / 2;

// One column of a recordset: its name, kind, the size it was defined with
// (characters for texts, precision for decimals, bytes otherwise) and
// whether it may hold Null.
struct RecordsetField
{
    QString name;
    FieldType type = FieldType::VarWChar;
    int definedSize = 255;
    bool nullable = true;

    bool operator==(const RecordsetField&) const = default;
};

// The bytes a value of a fixed-size kind takes; 0 for the kinds sized by
// their definition.
int fixedFieldSize(FieldType type);

// The kind and size of a column declared with this SQL type ("VARCHAR(50)",
// "INTEGER", "DOUBLE PRECISION", "TEXT", "BLOB" ...); Other for none.
RecordsetField fieldFromDeclaredType(const QString& name, const QString& declaredType);

// True for the kinds whose values are bytes, not text.
bool isBinaryField(FieldType type);
// True for the text kinds (their values are trimmed where a writer says so).
bool isTextField(FieldType type);

} // namespace vendrel
