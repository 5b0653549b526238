#include "reading/ReadingLog.h"
#include "platform/Errors.h"

#include <QFile>
#include <QLocale>

namespace vendrel {

QString ReadingLog::dateTimeText(const QDateTime& when)
{
    const QLocale locale = QLocale::system();
    return locale.toString(when.date(), QLocale::ShortFormat) + QLatin1Char(' ') +
           locale.toString(when.time(), QLocale::LongFormat);
}

Status ReadingLog::writeHeader(const QString& imageFolder, const QDateTime& now)
{
    return append(QStringLiteral("\r\n") + dateTimeText(now) + QStringLiteral("  ...  ...  ...  \r\n") +
                  imageFolder + QStringLiteral("\r\n\r\n"));
}

QString ReadingLog::readingText(const QString& imagePath, const QDateTime& now)
{
    return QStringLiteral("READING [") + imagePath + QStringLiteral("] ... ") + dateTimeText(now);
}

Status ReadingLog::writeReading(const QString& imagePath, const QDateTime& now)
{
    return append(readingText(imagePath, now) + QStringLiteral("\r\n"));
}

Status ReadingLog::writeLine(const QString& text)
{
    return append(text + QStringLiteral("\r\n"));
}

Status ReadingLog::writeLines(const QStringList& lines)
{
    if (lines.isEmpty()) return {};
    return append(lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"));
}

Status ReadingLog::append(const QString& given)
{
    // A note may break its line with a carriage return alone (the skew
    // note's details, shown on a line of their own in the window): in a text
    // file that hides the first part under the second on a terminal, so the
    // log ends each of its lines with a carriage return and a line feed.
    QString text = given;
    for (qsizetype i = 0; i < text.size(); ++i)
        if (text[i] == QLatin1Char('\r') && (i + 1 == text.size() || text[i + 1] != QLatin1Char('\n')))
            text.insert(++i, QLatin1Char('\n'));
    QFile file(m_path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
        return errors::fileAccess(
            QStringLiteral("Cannot write the reading log %1: %2").arg(m_path, file.errorString()));
    const QByteArray bytes = text.toUtf8();
    if (file.write(bytes) != bytes.size())
        return errors::fileAccess(
            QStringLiteral("Cannot write the reading log %1: %2").arg(m_path, file.errorString()));
    return {};
}

} // namespace vendrel
