#pragma once

#include "platform/Error.h"

#include <QList>
#include <QString>

namespace vendrel::scoring {

// While a test's question records are written and its score rows are not
// yet committed, the calculation leaves a note in the program folder of
// the station, so that a calculation the program's end interrupted is told
// on the next start. No folder: no note.

Status noteUnfinishedCalculation(const QString& programFolder, qint64 testId);
void clearUnfinishedCalculation(const QString& programFolder, qint64 testId);

// The tests whose last calculation on this station wrote their question
// records but was stopped before their score rows were committed (the
// program ended in between): their totals may not match the question
// results until they are calculated again.
QList<qint64> unfinishedCalculations(const QString& programFolder);

} // namespace vendrel::scoring
