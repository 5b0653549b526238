#pragma once

#include "platform/Error.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

namespace vendrel {

// The reading log of a layout (and test or series): a text file in the data
// folder to which every batch appends its header, one line per file it reads
// and one per issue. Lines end with a carriage return and a line feed.
class ReadingLog
{
public:
    explicit ReadingLog(QString path) : m_path(std::move(path)) {}

    // An empty line, the date line, the image folder, an empty line.
    Status writeHeader(const QString& imageFolder, const QDateTime& now = QDateTime::currentDateTime());
    // "READING [path] ... date"
    Status writeReading(const QString& imagePath, const QDateTime& now = QDateTime::currentDateTime());
    // A line of its own, also for notes and for files passed over.
    Status writeLine(const QString& text);
    // Lines kept back while their sheets were not yet stored, in one write.
    Status writeLines(const QStringList& lines);
    // The "READING" line as writeReading writes it, without its line end.
    static QString readingText(const QString& imagePath, const QDateTime& now);

    const QString& path() const { return m_path; }

    // Date and time in the system's general form (short date, long time).
    static QString dateTimeText(const QDateTime& when);

private:
    Status append(const QString& text);
    QString m_path;
};

} // namespace vendrel
