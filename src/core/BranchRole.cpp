#include "core/BranchRole.h"

#include "platform/db/SqlDialect.h"

namespace vendrel {

namespace {

// PostgreSQL's longest name.
constexpr int MaxRoleName = 63;

Result<QString> roleName(const QString& exchangeDatabase, const QString& tail)
{
    const QString name = exchangeDatabase.toLower() + tail;
    if (exchangeDatabase.isEmpty() || !SqlDialect::isSafeIdentifier(exchangeDatabase) ||
        name.size() > MaxRoleName)
        return Error(-1, QStringLiteral("The exchange database's name \"%1\" cannot name the branch logins "
                                        "(letters, digits and _ only, at most %2 characters).")
                             .arg(exchangeDatabase)
                             .arg(MaxRoleName - tail.size()));
    return name;
}

} // namespace

Result<QString> branchRoleName(const QString& exchangeDatabase, qint64 branch)
{
    if (branch <= 0) return Error(-1, QStringLiteral("A branch needs a number above 0."));
    return roleName(exchangeDatabase, QStringLiteral("_branch_%1").arg(branch));
}

Result<QString> branchGroupRoleName(const QString& exchangeDatabase)
{
    return roleName(exchangeDatabase, QStringLiteral("_branches"));
}

Result<QString> stationRoleName(const QString& exchangeDatabase, const QString& station)
{
    if (station.isEmpty() || station.size() > 30 || !SqlDialect::isSafeIdentifier(station))
        return Error(-1, QStringLiteral("\"%1\" is no station name this set-up takes (1 to 30 letters, "
                                        "digits and _).")
                             .arg(station));
    return roleName(exchangeDatabase, QStringLiteral("_station_") + station.toLower());
}

} // namespace vendrel
