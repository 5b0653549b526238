/*
 * Keeps one marker file per test, found again by its name alone, so the state outlives the
 * process.
 */
#include "scoring/UnfinishedCalculations.h"
#include "platform/Errors.h"
#include "platform/WholeFile.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <algorithm>

namespace vendrel::scoring {

namespace {

// The folder is joined as it stands, so it must end with a separator: "data/" and 12 give
// "data/CALCULATION_12.UNFINISHED". The pattern in unfinishedCalculations must change along with
// this name.
QString noteFile(const QString& programFolder, qint64 testId)
{
    return programFolder + QStringLiteral("CALCULATION_%1.UNFINISHED").arg(testId);
}

} // namespace

Status noteUnfinishedCalculation(const QString& programFolder, qint64 testId)
{
    if (programFolder.isEmpty()) return {};
    return writeWholeFile(noteFile(programFolder, testId),
                          QDateTime::currentDateTime().toString(Qt::ISODate).toUtf8());
}

void clearUnfinishedCalculation(const QString& programFolder, qint64 testId)
{
    // The result is ignored, so clearing a test that has no note is harmless.
    if (!programFolder.isEmpty()) QFile::remove(noteFile(programFolder, testId));
}

QList<qint64> unfinishedCalculations(const QString& programFolder)
{
    QList<qint64> tests;
    if (programFolder.isEmpty()) return tests;
    static const QRegularExpression name(QStringLiteral("^CALCULATION_(\\d+)\\.UNFINISHED$"));
    for (const QString& file : QDir(programFolder).entryList(QDir::Files, QDir::Name)) {
        const QRegularExpressionMatch m = name.match(file);
        if (m.hasMatch()) tests << m.captured(1).toLongLong();
    }
    // The folder listing is in name order, where 10 comes before 9; this puts the IDs in numeric
    // order.
    std::sort(tests.begin(), tests.end());
    return tests;
}

} // namespace vendrel::scoring
