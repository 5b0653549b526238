#pragma once

#include <QStringList>
#include <QVariant>
#include <QVariantList>

#include <vector>

namespace vendrel {
class Recordset;
}

namespace vendrel::report {

// The rows a report shows: named columns and their values, copied from the
// caller's recordset so that the report keeps them while it is open.
struct ReportTable
{
    QStringList columns;
    std::vector<QVariantList> rows;

    // Index of a column, names compared without regard to case; -1 when missing.
    int column(const QString& name) const;
    QVariant value(int row, int column) const
    {
        return column < 0 ? QVariant() : rows[size_t(row)].value(column);
    }
    int rowCount() const { return int(rows.size()); }

    // Every row of the recordset's current view, in its order; the
    // recordset's position is left as it was.
    static ReportTable fromRecordset(const Recordset& rs);
};

} // namespace vendrel::report
