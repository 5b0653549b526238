#pragma once

#include "platform/Error.h"
#include "platform/db/Connection.h"
#include "platform/db/RecordsetField.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>

#include <functional>
#include <memory>
#include <vector>

namespace vendrel {

struct RecordsetRows;

// The rows of one query, loaded on the client. Edits (setValue, addNew,
// deleteRow) stay pending until updateBatch writes all of them in one
// transaction, or cancelBatch drops them. Copies share one set of rows and
// one current position, as two variables holding the same recordset do; a
// clone shares the rows but keeps its own position, filter and order.
//
// Null values are null QVariants; field names are matched case-insensitively.
class Recordset
{
public:
    enum class Kind
    {
        ClientBatch,
        ForwardReadOnly
    };

    Recordset() = default;

    // Runs sql with the values bound to its "?" placeholders in order.
    static Result<Recordset> open(const Connection& conn, const QString& sql, const QVariantList& params = {},
                                  Kind kind = Kind::ClientBatch);

    // A table held in memory only, with these columns and no rows: rows are
    // added with addNew and setValue, and updateBatch commits them (a Null in
    // a column that may not hold one is refused) without writing anywhere.
    static Recordset inMemory(const QList<RecordsetField>& fields);

    // The result of a query whose rows are already in hand (a table built in
    // memory): the rows are taken over as they are, not copied. A column's
    // kind comes from its declared type where one is given, as a query's
    // does, and from its values otherwise.
    static Recordset ofRows(const QStringList& names, std::vector<QVariantList>&& rows,
                            const QStringList& declaredTypes = {});

    // A second handle on the same rows with its own current row (the first):
    // it shows the rows of this handle's view in their order, and its own
    // filter and sort change only what it shows. Edits through either handle
    // are seen by both; rows added through one join the end of the other's
    // view, deleted rows leave it.
    Recordset clone() const;

    bool isOpen() const;
    bool isInMemory() const;
    void close();
    Kind kind() const;
    QString sql() const;

    // Rows in the current view (filter applied, deleted rows left out).
    int recordCount() const;
    bool eof() const;
    bool bof() const;
    void moveFirst();
    void moveLast();
    void moveNext();
    void movePrevious();
    // 1-based position of the current row; 0 at BOF or EOF.
    int absolutePosition() const;
    void setAbsolutePosition(int position);

    int fieldCount() const;
    QString fieldName(int index) const;
    QStringList fieldNames() const;
    int fieldIndex(const QString& name) const; // -1 when missing
    // Name, kind, defined size and Null rule of a column: as declared for an
    // in-memory table, from the declared column types of a query (the kind of
    // the values for an expression).
    RecordsetField field(int index) const;
    QList<RecordsetField> fields() const;

    // Value of the current row; a null QVariant for Null, at EOF/BOF or for an unknown field.
    QVariant value(int index) const;
    QVariant value(const QString& name) const;
    QVariant operator[](const QString& name) const { return value(name); }
    bool isNull(const QString& name) const { return value(name).isNull(); }
    // Text of a value with Null as "".
    QString text(const QString& name) const;

    // Edits the current row (kept pending until updateBatch). False for an unknown field or no current row.
    bool setValue(const QString& name, const QVariant& value);
    bool setValue(int index, const QVariant& value);
    // Appends a new row with all fields Null and makes it current.
    void addNew();
    // Marks the current row for deletion and moves to the next row.
    void deleteRow();

    // Searches from the current row (inclusive) forward for the first row
    // whose column equals the value (numbers compared as numbers, texts
    // case-insensitively as the databases compare them). Lands on EOF when none.
    bool find(const QString& column, const QVariant& value);
    bool find(const std::function<bool(const Recordset&)>& predicate);
    // Shows only the rows for which the predicate holds; moves to the first.
    void setFilter(const std::function<bool(const Recordset&)>& predicate);
    void setFilter(const QString& column, const QVariant& value);
    void clearFilter();
    // "COL1, COL2 DESC": stable sort of the view; moves to the first row.
    void sort(const QString& order);

    bool hasPendingChanges() const;
    // Writes every pending insert, update and delete in one transaction.
    // On failure nothing is written and the edits stay pending.
    Status updateBatch();
    // Writes the pending changes as updateBatch does, into `into` instead of
    // the connection the rows were read from (rows read from a private copy
    // of a file, written into the file itself).
    Status updateBatch(const Connection& into);
    void cancelBatch();

    // The table that updateBatch writes; taken from the FROM clause unless set.
    void setUpdateTable(const QString& table);
    QString updateTable() const;

private:
    // A handle on every row of the store, at the first.
    static Recordset overRows(std::shared_ptr<RecordsetRows> store);
    Status commitInMemory();
    void markWritten();

    struct Data;
    std::shared_ptr<Data> d;
};

} // namespace vendrel
