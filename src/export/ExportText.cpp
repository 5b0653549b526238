/*
 * Turns recordset column names and values into the names and texts that export files hold, and
 * builds the messages for a failed or stopped export. The functions keep no state between calls,
 * so a writer may use them in whatever order it needs.
 */
#include "export/ExportText.h"

#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <QTime>

#include <cmath>

namespace vendrel::exports {

namespace {

// The four ranges are the printable ASCII signs around the digits and letters. The underscore (95)
// lies in 91 to 96, while the blank (32) lies outside, so that exportFieldName can still turn it
// into "_".
bool isAsciiPunctuation(QChar c)
{
    const ushort u = c.unicode();
    return (u >= 33 && u <= 47) || (u >= 58 && u <= 64) || (u >= 91 && u <= 96) || (u >= 123 && u <= 126);
}

} // namespace

QString exportFieldName(const QString& columnName, int maxLength)
{
    QString name;
    name.reserve(columnName.size());
    for (QChar c : columnName) {
        if (isAsciiPunctuation(c)) continue;
        name.append(c == QLatin1Char(' ') ? QLatin1Char('_') : c);
    }
    name = name.toUpper();
    // Integer halves: a limit of 11 keeps 5 + 5 = 10 characters.
    if (maxLength > 0 && name.size() > maxLength) name = name.left(maxLength / 2) + name.right(maxLength / 2);
    // Tested after the shortening, because the cut decides the final name. With a limit of 10,
    // "2026RESULT" grows to 12 characters here and is cut below to "F_2026RESU".
    if (name == QLatin1String("XML") || (!name.isEmpty() && name.front().isDigit()))
        name.prepend(QLatin1String("F_"));
    if (maxLength > 0 && name.size() > maxLength) name.truncate(maxLength);
    return name;
}

QString exportValueText(const QVariant& value)
{
    if (value.isNull()) return {};
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case QMetaType::Double:
    case QMetaType::Float:
        // 15 digits hide binary rounding noise: 0.1 + 0.2 comes out as 0.3, not
        // 0.30000000000000004.
        return QString::number(value.toDouble(), 'g', 15);
    case QMetaType::QDate:
        return value.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    case QMetaType::QTime:
        return value.toTime().toString(QStringLiteral("HH:mm:ss"));
    case QMetaType::QDateTime: {
        const QDateTime t = value.toDateTime();
        if (t.time() == QTime(0, 0)) return t.date().toString(QStringLiteral("yyyy-MM-dd"));
        return t.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    }
    // Bytes have no text form here, so they look the same as Null in the file.
    case QMetaType::QByteArray:
        return {};
    default:
        return value.toString();
    }
}

std::optional<QDateTime> exportDateValue(const QVariant& value, const RecordsetField& field)
{
    if (value.isNull()) return std::nullopt;
    const int type = value.typeId();
    // The column type is needed for texts: one that merely looks like a date in a text column
    // gives nothing, and so does an unreadable text in a date column.
    if (type == QMetaType::QDate || type == QMetaType::QDateTime ||
        (field.type == FieldType::Date && value.toDateTime().isValid()))
        return value.toDateTime();
    return std::nullopt;
}

QString exportDateText(const QDateTime& when)
{
    const QLocale c = QLocale::c();
    if (when.time() == QTime(0, 0)) return c.toString(when.date(), QStringLiteral("dd-MMM-yyyy"));
    return c.toString(when, QStringLiteral("dd-MMM-yyyy HH:mm:ss"));
}

QString spreadsheetSafeText(const QString& text)
{
    // A sign alone ("-" for no value) is no formula.
    if (text.size() < 2) return text;
    const QChar first = text.front();
    if (first != QLatin1Char('=') && first != QLatin1Char('+') && first != QLatin1Char('-') &&
        first != QLatin1Char('@'))
        return text;
    bool number = false;
    const double value = text.toDouble(&number);
    if (number && std::isfinite(value)) return text;
    return QLatin1Char('\'') + text;
}

QString trimBlanks(const QString& text)
{
    qsizetype from = 0, to = text.size();
    while (from < to && text[from] == QLatin1Char(' '))
        ++from;
    while (to > from && text[to - 1] == QLatin1Char(' '))
        --to;
    // For a text of blanks only, from has reached to, and the result is empty.
    return text.mid(from, to - from);
}

QString doubleQuotedName(const QString& name)
{
    QString inner = name;
    inner.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + inner + QLatin1Char('"');
}

QString writerFailureText(const Error& error)
{
    return QStringLiteral("Error ") + QString::number(error.number) + QLatin1Char('\r') + error.description;
}

Error exportStopped()
{
    return Error(18, QStringLiteral("The export was stopped before it was finished."));
}

} // namespace vendrel::exports
