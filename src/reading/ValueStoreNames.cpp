#include "reading/ValueStoreNames.h"

#include <QRegularExpression>

namespace vendrel {

Result<ValueStoreNames> valueStoreNames(const ReadingSessionRequest& choice, qint64 sheetId)
{
    const QString sheet = QString::number(sheetId);
    QString tail; // what follows the sheet number in every name
    if (choice.readerType == ReaderType::AnswerSheets && !choice.series.isEmpty()) {
        static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_]+$"));
        if (!plain.match(choice.series).hasMatch())
            return Error(
                5, QStringLiteral("The series code \"%1\" cannot name a value store.").arg(choice.series));
        tail = QLatin1Char('_') + choice.series;
    } else if (choice.readerType == ReaderType::AnswerSheets) {
        tail = QStringLiteral("(%1)").arg(choice.testId);
    }
    ValueStoreNames names;
    names.databaseFile = QStringLiteral("OMRVALUE_") + sheet + tail + QStringLiteral(".mdb");
    names.sqlSuffix = QLatin1Char('_') + sheet + tail;
    names.logFile = sheet + tail + QStringLiteral(".log");
    return names;
}

} // namespace vendrel
