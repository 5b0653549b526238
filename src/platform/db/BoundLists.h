#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantList>

namespace vendrel {

// An IN list of outside values goes to the database as bound parameters:
// "?,?,?" in the statement for n values, and the values to bind in order.
inline QString placeholders(qsizetype count)
{
    return QStringList(int(count), QStringLiteral("?")).join(QLatin1Char(','));
}

template <typename T> QVariantList boundValues(const QList<T>& values)
{
    QVariantList bound;
    bound.reserve(values.size());
    for (const T& v : values)
        bound << QVariant::fromValue(v);
    return bound;
}

} // namespace vendrel
