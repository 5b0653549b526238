#pragma once

#include <QString>
#include <QVariant>

namespace vendrel::report {

// A value as a report shows it. format: empty (numbers without trailing
// zeros, dates and ISO date texts as dd/MM/yyyy), a number pattern ("0", "0.00", "#,##0.0":
// decimals from the zeros after the point, thousands separated when the
// pattern has a comma) or "date:" and a date pattern ("date:dd MMM yyyy").
// A value that does not fit the pattern is shown as it is.
QString formatValue(const QVariant& value, const QString& format);

} // namespace vendrel::report
