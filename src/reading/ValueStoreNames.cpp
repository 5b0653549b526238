/*
 * Builds the database file, table suffix and log name of a batch from its sheet number and its
 * series or test, picking the case once so that the three agree.
 */
#include "reading/ValueStoreNames.h"

#include "core/ValueDatabaseFiles.h"
#include <QRegularExpression>

namespace vendrel {

Result<ValueStoreNames> valueStoreNames(const ReadingSessionRequest& choice, qint64 sheetId)
{
    const QString sheet = QString::number(sheetId);
    // Stays empty for reader types other than AnswerSheets: sheet 40 then gives the suffix "_40"
    // and the log 40.log.
    QString tail; // what follows the sheet number in every name
    QString database = sheetValueDatabaseName(sheetId);
    if (choice.readerType == ReaderType::AnswerSheets && !choice.series.isEmpty()) {
        static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_]+$"));
        if (!plain.match(choice.series).hasMatch())
            return Error(
                5, QStringLiteral("The series code \"%1\" cannot name a value store.").arg(choice.series));
        tail = QLatin1Char('_') + choice.series;
        database = seriesValueDatabaseName(sheetId, choice.series);
    } else if (choice.readerType == ReaderType::AnswerSheets) {
        // Test 7 on sheet 40 makes the suffix "_40(7)" and the log 40(7).log.
        tail = QStringLiteral("(%1)").arg(choice.testId);
        database = testValueDatabaseName(sheetId, choice.testId);
    }
    ValueStoreNames names;
    names.databaseFile = valueDatabaseFile(QString(), database);
    names.sqlSuffix = QLatin1Char('_') + sheet + tail;
    names.logFile = sheet + tail + QStringLiteral(".log");
    return names;
}

} // namespace vendrel
