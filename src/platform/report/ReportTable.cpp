#include "platform/report/ReportTable.h"

#include "platform/db/Recordset.h"

namespace vendrel::report {

int ReportTable::column(const QString& name) const
{
    for (int i = 0; i < columns.size(); ++i)
        if (columns[i].compare(name, Qt::CaseInsensitive) == 0) return i;
    return -1;
}

ReportTable ReportTable::fromRecordset(const Recordset& source)
{
    ReportTable table;
    if (!source.isOpen()) return table;
    table.columns = source.fieldNames();
    // Copies of a recordset share its position: walk a copy and put the
    // position back where the caller had it.
    Recordset rs = source;
    const int position = rs.absolutePosition();
    const bool atEnd = rs.eof();
    table.rows.reserve(size_t(rs.recordCount()));
    for (rs.moveFirst(); !rs.eof(); rs.moveNext()) {
        QVariantList row;
        row.reserve(table.columns.size());
        for (int c = 0; c < table.columns.size(); ++c)
            row.append(rs.value(c));
        table.rows.push_back(std::move(row));
    }
    if (position > 0)
        rs.setAbsolutePosition(position);
    else if (!atEnd)
        rs.moveFirst();
    return table;
}

} // namespace vendrel::report
