#include "designer/LayoutIdentifiers.h"

#include "core/Database.h"

#include <QVariant>

#include <algorithm>

namespace vendrel::LayoutIds {

namespace {

// The highest identifier each site has given is kept in one settings row
// per site (MSTID 610, ID 600, CRIT1 the identifier), beside the database
// version: layouts come and go, the record stays.
const QString kGivenRow = QStringLiteral(" WHERE MSTID=610 AND ID=600 AND CRIT1>=? AND CRIT1<=?");

Result<qint64> highestGiven(const Connection& db, qint64 first, qint64 last)
{
    auto rs =
        database().query(QStringLiteral("SELECT MAX(CRIT1) FROM T000MASTER") + kGivenRow, db, {first, last});
    if (!rs) return rs.error();
    const QVariant v = rs->eof() ? QVariant() : rs->value(0);
    return v.isNull() ? 0 : qint64(v.toDouble());
}

} // namespace

int prefixOf(qint64 sheetId)
{
    return int(sheetId / 1000);
}

qint64 firstOfSite(int siteCode)
{
    return qint64(siteCode) * 1000 + 1;
}

qint64 lastOfSite(int siteCode)
{
    return qint64(siteCode) * 1000 + MaxSerial;
}

Result<qint64> insertNewLayout(const Connection& db, int siteCode,
                               const std::function<Status(qint64)>& insert)
{
    const qint64 first = firstOfSite(siteCode), last = lastOfSite(siteCode);
    qint64 chosen = 0;
    // Among identifiers up to the site's last, the largest is the site's
    // own when it is at least its first; a lower one belongs to another
    // prefix and leaves the site at its first.
    IdCriterion upToLast{QStringLiteral("SHEETID"), QString::number(last), QStringLiteral("<=")};
    auto written = database().insertWithNextId(
        QStringLiteral("T600SHEET"), QStringLiteral("SHEETID"), db, upToLast, [&](double next) -> Status {
            auto given = highestGiven(db, first, last);
            if (!given) return given.error();
            chosen = std::max({qint64(next), first, *given + 1});
            if (chosen > last)
                return Error(-1, QStringLiteral("The site %1 has given all its %2 layout numbers (%3 to %4); "
                                                "no new layout can be stored.")
                                     .arg(siteCode)
                                     .arg(MaxSerial)
                                     .arg(first)
                                     .arg(last));
            if (Status s = insert(chosen); !s) return s;
            return rememberGivenId(db, chosen);
        });
    if (!written) return written.error();
    return chosen;
}

Status rememberGivenId(const Connection& db, qint64 sheetId)
{
    const qint64 site = prefixOf(sheetId);
    const qint64 first = site * 1000, last = site * 1000 + MaxSerial;
    auto given = highestGiven(db, first, last);
    if (!given) return given.error();
    if (*given >= sheetId) return {};
    if (*given > 0)
        return database().execute(QStringLiteral("UPDATE T000MASTER SET CRIT1=?") + kGivenRow, db,
                                  {double(sheetId), first, last});
    return database().execute(
        QStringLiteral("INSERT INTO T000MASTER(ID,NAME,MSTID,CRIT1,CRIT2,CRIT3) VALUES(600,?,610,?,0,0)"), db,
        {QStringLiteral("LAST SHEET ID"), double(sheetId)});
}

} // namespace vendrel::LayoutIds
