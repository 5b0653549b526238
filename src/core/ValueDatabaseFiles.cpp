/*
 * Builds the names, search patterns and paths of value databases and finds the one that holds a
 * test's answers. Test and series names extend the sheet name, while the patterns spell out the
 * prefix themselves, so a change of prefix must be made in each. The lookup by connection first
 * finds the sheet and then hands over to the lookup by sheet id.
 */
#include "core/ValueDatabaseFiles.h"

#include "core/TestSheet.h"
#include "platform/db/Connection.h"

#include <QFileInfo>

namespace vendrel {

QString sheetValueDatabaseName(qint64 sheetId)
{
    return QStringLiteral("OMRVALUE_") + QString::number(sheetId);
}

namespace {

// Takes the test as text so that the wildcard "*" can stand where an id normally does.
QString testPartOfName(qint64 sheetId, const QString& test)
{
    return sheetValueDatabaseName(sheetId) + QLatin1Char('(') + test + QLatin1Char(')');
}

} // namespace

QString testValueDatabaseName(qint64 sheetId, qint64 testId)
{
    return testPartOfName(sheetId, QString::number(testId));
}

QString seriesValueDatabaseName(qint64 sheetId, const QString& series)
{
    return sheetValueDatabaseName(sheetId) + QLatin1Char('_') + series;
}

QRegularExpression testValueDatabasesOfAnySheet(qint64 testId)
{
    // The escaped brackets and the anchors make the id match whole: test 12 matches
    // "omrvalue_231(12).MDB" but not "OMRVALUE_231(112).mdb".
    return QRegularExpression(QStringLiteral("^OMRVALUE_[0-9]+\\(%1\\)\\.mdb$").arg(testId),
                              QRegularExpression::CaseInsensitiveOption);
}

QRegularExpression seriesValueDatabasesOfAnySheet(const QString& series)
{
    return QRegularExpression(
        QStringLiteral("^OMRVALUE_[0-9]+_%1\\.mdb$").arg(QRegularExpression::escape(series)),
        QRegularExpression::CaseInsensitiveOption);
}

QStringList testAndSeriesValueDatabaseWildcards(qint64 sheetId)
{
    const QString any = QStringLiteral("*");
    // For sheet 231 these are "OMRVALUE_231(*).mdb" and "OMRVALUE_231_*.mdb"; the sheet's own
    // "OMRVALUE_231.mdb" matches neither.
    return {testPartOfName(sheetId, any) + QStringLiteral(".mdb"),
            seriesValueDatabaseName(sheetId, any) + QStringLiteral(".mdb")};
}

QString valueDatabaseWildcard()
{
    return QStringLiteral("OMRVALUE_*.mdb");
}

QString valueDatabaseFile(const QString& folder, const QString& name)
{
    const bool needsSlash = !folder.isEmpty() && !folder.endsWith(QLatin1Char('/'));
    return folder + (needsSlash ? QStringLiteral("/") : QString()) + name + QStringLiteral(".mdb");
}

QString testValueDatabaseFile(const QString& dataFolder, qint64 sheetId, qint64 testId)
{
    // The order decides: the test's own database wins over the sheet's when both exist.
    for (const QString& name : {testValueDatabaseName(sheetId, testId), sheetValueDatabaseName(sheetId)}) {
        const QString file = valueDatabaseFile(dataFolder, name);
        if (QFileInfo(file).isFile()) return file;
    }
    return {};
}

Result<QString> testValueDatabaseFile(const Connection& db, const QString& dataFolder, qint64 testId)
{
    const auto sheetId = sheetOfTest(db, testId);
    if (!sheetId) return sheetId.error();
    // A successful lookup can still hold no sheet, which gives an empty path rather than an error.
    if (!*sheetId) return QString();
    return testValueDatabaseFile(dataFolder, **sheetId, testId);
}

} // namespace vendrel
