/*
 * Composes log lines and appends them to text files. An error line is put together by errorLine
 * and a plain one by WriteToLogFile; both kinds go out through appendLine, which opens and closes
 * the file for each line, so no handle is kept between calls. The free ErrorLog goes through the
 * shared instance.
 */
#include "core/CMGEN.h"

#include "core/RunState.h"

#include <QDateTime>
#include <QFile>
#include <QLocale>

namespace vendrel {

namespace {
QString fieldText(const QVariant& v)
{
    return v.isNull() ? QString() : v.toString();
}

QString generalDateTime()
{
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
    // Without QIODevice::Text the CR LF reaches the file unchanged on every platform. The check
    // below compares UTF-8 bytes, not characters.
    const QByteArray bytes = (line + QStringLiteral("\r\n")).toUtf8();
    return f.write(bytes) == bytes.size();
}

QString CMGEN::errorLine(const QString& sProc, const Error* oErr, const QVariantList& FLDS,
                         const QString& timestamp)
{
    QString line;
    if (oErr) {
        line = QStringList{timestamp, sProc, QString::number(oErr->number), oErr->description,
                           QString::number(oErr->systemError)}
                   .join(QLatin1Char('\t'));
    }
    for (const QVariant& f : FLDS) {
        // The separator depends on the text so far: with no oErr, the fields "" and "x" give "x",
        // while WriteToLogFile gives ", x".
        if (!line.isEmpty()) line += QStringLiteral(", ");
        line += fieldText(f);
    }
    return line;
}

void CMGEN::ErrorLog(const QString& sProc, const Error* oErr, const QVariantList& FLDS)
{
    const QString path = runState().appPath + QStringLiteral("debug.log");
    // The result is dropped, so a log that cannot be written does not disturb the caller.
    appendLine(path, errorLine(sProc, oErr, FLDS, generalDateTime()));
}

Status CMGEN::WriteToLogFile(const QString& sLogFileWithPath, const QVariantList& FLDS)
{
    QStringList parts;
    for (const QVariant& f : FLDS)
        parts << fieldText(f);
    if (!appendLine(sLogFileWithPath, parts.join(QStringLiteral(", "))))
        return Error(75, QStringLiteral("Path/File access error: %1").arg(sLogFileWithPath));
    return {};
}

CMGEN& GCMGEN()
{
    static CMGEN instance;
    return instance;
}

void ErrorLog(const QString& sProc, const Error& oErr, const QVariantList& FLDS)
{
    GCMGEN().ErrorLog(sProc, &oErr, FLDS);
}

} // namespace vendrel
