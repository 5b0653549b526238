/*
 * Turns a recordset into CSV text. A value first becomes display text in csvValueText, then
 * csvField quotes it where needed, and endLine moves the finished line as UTF-8 into a buffer
 * written out once it reaches 1 MiB. The rows go to a QSaveFile, so the target is replaced only by
 * the commit at the end, and a return before that leaves it untouched.
 */
#include "export/CsvWriter.h"

#include "export/SafeFileReplace.h"
#include "platform/WholeFile.h"

#include <QSaveFile>

namespace vendrel::exports {

namespace {

bool needsQuotes(const QString& text)
{
    for (QChar c : text) {
        const ushort u = c.unicode();
        if (u == ',' || u == '"' || u == '\r' || u == '\n') return true;
    }
    return false;
}

// Lines are gathered and written in large pieces.
constexpr qsizetype FlushSize = 1 << 20;

// Dates as the workbook shows them; texts a spreadsheet would evaluate
// kept as texts.
QString csvValueText(const QVariant& value, const RecordsetField& field)
{
    // The order counts: a value that exportDateValue accepts as a date never reaches the text rule
    // below it.
    if (isBinaryField(field.type)) return {};
    if (const auto date = exportDateValue(value, field)) return exportDateText(*date);
    if (value.typeId() == QMetaType::QString) return spreadsheetSafeText(value.toString());
    return exportValueText(value);
}

} // namespace

QString csvField(const QString& text)
{
    // Example: 5" x 7" holds quotes, so it is written as "5"" x 7""", while plain text comes back
    // unchanged.
    if (!needsQuotes(text)) return text;
    QString quoted = text;
    quoted.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

Result<ExportOutcome> writeCsv(const Recordset& source, const QString& path, ProgressObserver& progress)
{
    // The loop moves the clone's position, not the caller's.
    Recordset rs = source.clone();
    const int total = rs.recordCount();
    if (total <= 0) return ExportOutcome::NothingToWrite;

    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return cannotWrite(path, file.errorString());
    const int columns = rs.fieldCount();
    const QList<RecordsetField> fields = rs.fields();

    QByteArray out;
    QString line;
    auto endLine = [&]() -> Status {
        line.append(QLatin1String("\r\n"));
        out.append(line.toUtf8());
        line.clear();
        if (out.size() >= FlushSize) {
            if (file.write(out) != out.size()) return cannotWrite(path, file.errorString());
            out.clear();
        }
        return {};
    };
    for (int c = 0; c < columns; ++c) {
        if (c > 0) line.append(QLatin1Char(','));
        line.append(csvField(spreadsheetSafeText(rs.fieldName(c))));
    }
    if (Status s = endLine(); !s) return s.error();

    int done = 0;
    for (rs.moveFirst(); !rs.eof(); rs.moveNext()) {
        for (int c = 0; c < columns; ++c) {
            if (c > 0) line.append(QLatin1Char(','));
            line.append(csvField(csvValueText(rs.value(c), fields[c])));
        }
        if (Status s = endLine(); !s) return s.error();
        progress.progress(++done, total, QString());
        // Returning drops the unfinished file; the old one stays.
        if (progress.stopRequested()) return exportStopped();
    }
    // endLine leaves up to 1 MiB unwritten, so the last piece goes out here, before the commit.
    if (file.write(out) != out.size()) return cannotWrite(path, file.errorString());
    if (Status s = commitWholeFile(file); !s) return s.error();
    return ExportOutcome::Written;
}

} // namespace vendrel::exports
