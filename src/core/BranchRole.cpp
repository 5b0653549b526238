#include "core/BranchRole.h"

#include "platform/db/SqlDialect.h"

#include <QCryptographicHash>

namespace vendrel {

namespace {

// PostgreSQL's longest name.
constexpr int MaxRoleName = 63;
// Hex digits of the database name's hash in a login's name.
constexpr int HashDigits = 8;

Status requireDatabaseName(const QString& exchangeDatabase)
{
    if (exchangeDatabase.isEmpty() || !SqlDialect::isSafeIdentifier(exchangeDatabase) ||
        exchangeDatabase.size() > MaxRoleName)
        return Error(-1, QStringLiteral("The exchange database's name \"%1\" cannot name the branch logins "
                                        "(letters, digits and _ only, at most %2 characters).")
                             .arg(exchangeDatabase)
                             .arg(MaxRoleName));
    return {};
}

// The database's name in lower case, for the reader, then the hash of its
// exact name, which tells apart names that differ in case alone or in where
// their "_" stand; the readable part is cut to leave room for the ending.
Result<QString> roleName(const QString& exchangeDatabase, const QString& tail)
{
    if (Status ok = requireDatabaseName(exchangeDatabase); !ok) return ok.error();
    const QString hash =
        QString::fromLatin1(QCryptographicHash::hash(exchangeDatabase.toUtf8(), QCryptographicHash::Sha256)
                                .toHex()
                                .left(HashDigits));
    const qsizetype room = MaxRoleName - tail.size() - 1 - HashDigits;
    return exchangeDatabase.toLower().left(room) + QLatin1Char('_') + hash + tail;
}

Result<QString> formerName(const QString& exchangeDatabase, const QString& tail)
{
    if (Status ok = requireDatabaseName(exchangeDatabase); !ok) return ok.error();
    const QString name = exchangeDatabase.toLower() + tail;
    if (name.size() > MaxRoleName) return Error(-1, QString());
    return name;
}

QString branchTail(qint64 branch)
{
    return QStringLiteral("_branch_%1").arg(branch);
}

const QString GroupTail = QStringLiteral("_branches");

} // namespace

Result<QString> branchRoleName(const QString& exchangeDatabase, qint64 branch)
{
    if (branch <= 0) return Error(-1, QStringLiteral("A branch needs a number above 0."));
    return roleName(exchangeDatabase, branchTail(branch));
}

Result<QString> branchGroupRoleName(const QString& exchangeDatabase)
{
    return roleName(exchangeDatabase, GroupTail);
}

namespace {

// A login named after a station of the school: its name, 1 to 30 letters,
// digits and _, after the tail ("_station_", "_office_").
Result<QString> stationLoginName(const QString& exchangeDatabase, const QString& station, const QString& what,
                                 const QString& tail)
{
    if (station.isEmpty() || station.size() > 30 || !SqlDialect::isSafeIdentifier(station))
        return Error(-1, QStringLiteral("\"%1\" is no %2 name this set-up takes (1 to 30 letters, "
                                        "digits and _).")
                             .arg(station, what));
    return roleName(exchangeDatabase, tail + station.toLower());
}

} // namespace

Result<QString> stationRoleName(const QString& exchangeDatabase, const QString& station)
{
    return stationLoginName(exchangeDatabase, station, QStringLiteral("station"),
                            QStringLiteral("_station_"));
}

Result<QString> officeRoleName(const QString& exchangeDatabase, const QString& office)
{
    return stationLoginName(exchangeDatabase, office, QStringLiteral("office station"),
                            QStringLiteral("_office_"));
}

Result<QString> officeGroupRoleName(const QString& exchangeDatabase)
{
    return roleName(exchangeDatabase, QStringLiteral("_offices"));
}

Result<QString> formerBranchRoleName(const QString& exchangeDatabase, qint64 branch)
{
    if (branch <= 0) return Error(-1, QStringLiteral("A branch needs a number above 0."));
    return formerName(exchangeDatabase, branchTail(branch));
}

Result<QString> formerBranchGroupRoleName(const QString& exchangeDatabase)
{
    return formerName(exchangeDatabase, GroupTail);
}

QString exchangeLoginMark(const QString& exchangeDatabase)
{
    return QStringLiteral("Login of the exchange database %1").arg(exchangeDatabase);
}

} // namespace vendrel
