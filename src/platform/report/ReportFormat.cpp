#include "platform/report/ReportFormat.h"

#include <QDate>
#include <QDateTime>
#include <QRegularExpression>

#include <cmath>

namespace vendrel::report {

namespace {

QDate toDate(const QVariant& value)
{
    if (value.typeId() == QMetaType::QDate) return value.toDate();
    if (value.typeId() == QMetaType::QDateTime) return value.toDateTime().date();
    const QString text = value.toString().trimmed();
    QDateTime dt = QDateTime::fromString(text, Qt::ISODate);
    if (dt.isValid()) return dt.date();
    return QDate::fromString(text.left(10), Qt::ISODate);
}

QString groupThousands(const QString& number)
{
    const qsizetype point = number.indexOf(QLatin1Char('.'));
    QString whole = point < 0 ? number : number.left(point);
    const QString rest = point < 0 ? QString() : number.mid(point);
    const qsizetype firstDigit = whole.startsWith(QLatin1Char('-')) ? 1 : 0;
    for (qsizetype i = whole.size() - 3; i > firstDigit; i -= 3)
        whole.insert(i, QLatin1Char(','));
    return whole + rest;
}

} // namespace

QString formatValue(const QVariant& value, const QString& format)
{
    if (value.isNull() || !value.isValid()) return QString();
    if (format.startsWith(QLatin1String("date:"))) {
        const QDate date = toDate(value);
        return date.isValid() ? date.toString(format.mid(5)) : value.toString();
    }
    if (format.isEmpty()) {
        switch (value.typeId()) {
        case QMetaType::Double:
        case QMetaType::Float: {
            // Plain decimals: 12.5, 40, 33.33 (never "1e+02").
            QString text = QString::number(value.toDouble(), 'f', 2);
            while (text.contains(QLatin1Char('.')) &&
                   (text.endsWith(QLatin1Char('0')) || text.endsWith(QLatin1Char('.'))))
                text.chop(1);
            return text == QLatin1String("-0") ? QStringLiteral("0") : text;
        }
        case QMetaType::QDate:
        case QMetaType::QDateTime:
            return toDate(value).toString(QStringLiteral("dd/MM/yyyy"));
        default: {
            // Databases that keep dates as text hand them over as ISO dates.
            static const QRegularExpression isoDate(
                QStringLiteral("^\\d{4}-\\d{2}-\\d{2}([T ]00:00(:00(\\.0+)?)?)?$"));
            const QString text = value.toString();
            if (isoDate.match(text).hasMatch() && toDate(value).isValid())
                return toDate(value).toString(QStringLiteral("dd/MM/yyyy"));
            return text;
        }
        }
    }
    bool ok = false;
    const double number = value.toString().trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(number)) return value.toString();
    const qsizetype point = format.indexOf(QLatin1Char('.'));
    const int decimals = point < 0 ? 0 : int(format.mid(point + 1).count(QLatin1Char('0')));
    QString text = QString::number(number, 'f', decimals);
    if (text.startsWith(QLatin1Char('-')) && text.mid(1).toDouble() == 0) text.remove(0, 1);
    return format.contains(QLatin1Char(',')) ? groupThousands(text) : text;
}

} // namespace vendrel::report
