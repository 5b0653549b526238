/*
 * Builds log lines and appends them to text files, opening and closing the file for each line.
 * Error entries pass through formatLine, which escapes control characters to keep one entry on one
 * line, and then through appendLine, which adds the line end. ProgramLog and appendFields join
 * their texts without that escaping. The logging calls ignore a failed write, while appendFields
 * reports it.
 */
#include "core/ErrorLog.h"

#include "platform/Errors.h"

#include "core/RunState.h"

#include <QDateTime>
#include <QFile>
#include <QLocale>

namespace vendrel {

namespace {
QString fieldText(const QVariant& v)
{
    // A null value becomes an empty text.
    return v.isNull() ? QString() : v.toString();
}

// A driver's message may hold line breaks and tabs ("...unexpectedly\n\tThis
// probably means..."): written as escapes, an entry stays one line with its
// tab-separated fields in place.
QString oneLine(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        // Besides the ASCII control characters this catches 0x85, 0x2028 and 0x2029, which some
        // viewers treat as line breaks. An escape character, 0x1B, is written as "\x{1b}".
        const char16_t u = c.unicode();
        if (u == u'\n')
            out += QStringLiteral("\\n");
        else if (u == u'\r')
            out += QStringLiteral("\\r");
        else if (u == u'\t')
            out += QStringLiteral("\\t");
        else if (u < 0x20 || u == 0x7F || u == 0x85 || u == 0x2028 || u == 0x2029)
            out += QStringLiteral("\\x{%1}").arg(unsigned(u), 0, 16);
        else
            out += c;
    }
    return out;
}

QString generalDateTime()
{
    // The clock is read once, so date and time cannot fall on two sides of midnight. Both follow
    // the default locale, so their form differs between stations.
    const QDateTime now = QDateTime::currentDateTime();
    const QLocale loc;
    return loc.toString(now.date(), QLocale::ShortFormat) + QLatin1Char(' ') +
           loc.toString(now.time(), QLocale::LongFormat);
}

} // namespace

bool appendLine(const QString& path, const QString& line)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Append)) return false;
    // The file is opened without text translation, so CR LF reaches it unchanged on each platform.
    // The length is compared in UTF-8 bytes, not in characters.
    const QByteArray bytes = (line + QStringLiteral("\r\n")).toUtf8();
    return f.write(bytes) == bytes.size();
}

QString ErrorLog::formatLine(const QString& tag, const Error* error, const QVariantList& fields,
                             const QString& timestamp)
{
    QString line;
    if (error) {
        line = QStringList{timestamp, oneLine(tag), QString::number(error->number),
                           oneLine(error->description), QString::number(error->systemError)}
                   .join(QLatin1Char('\t'));
    }
    for (const QVariant& f : fields) {
        // The separator is added only once the line has text. Without an error, the fields 7 and x
        // give "7, x".
        if (!line.isEmpty()) line += QStringLiteral(", ");
        line += oneLine(fieldText(f));
    }
    return line;
}

void ErrorLog::write(const QString& tag, const Error& error, const QVariantList& fields)
{
    const QString path = runState().appPath + QStringLiteral("debug.log");
    appendLine(path, formatLine(tag, &error, fields, generalDateTime()));
}

// Fields are written as they are, so one that holds a line break spreads over several lines.
Status ErrorLog::appendFields(const QString& file, const QVariantList& fields)
{
    QStringList parts;
    for (const QVariant& f : fields)
        parts << fieldText(f);
    if (!appendLine(file, parts.join(QStringLiteral(", ")))) return errors::pathAccess(file);
    return {};
}

void logError(const QString& tag, const Error& error, const QVariantList& fields)
{
    ErrorLog::write(tag, error, fields);
}

void ProgramLog::append(const QString& line)
{
    appendLine(withSlash(runState().appPath) + QStringLiteral("PROGRAM.LOG"), line);
}

void ProgramLog::systemError(int code, const QString& message, const QString& module,
                             const QString& procedure)
{
    // The last three texts are filled in together, so percent signs in a path or message are not
    // taken for place markers.
    append(QStringLiteral("ERROR: %1 at %2\\%3 >>> %4").arg(code).arg(module, procedure, message));
}

void ProgramLog::programError(int number, const QString& description, const QString& module,
                              const QString& procedure)
{
    append(QStringLiteral("VB ERROR: %1 at %2\\%3 >>> %4").arg(number).arg(module, procedure, description));
}

} // namespace vendrel
