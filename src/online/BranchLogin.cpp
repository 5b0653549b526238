#include "online/BranchLogin.h"

#include "core/Registry.h"
#include "core/Scrambler.h"
#include "online/ExchangeQueue.h"
#include "schema/server/ServerTables.h"

#include <QSqlError>
#include <QSqlQuery>

namespace vendrel::online {

Result<std::vector<Branch>> listBranches(const Connection& server)
{
    QSqlQuery q(server.database());
    q.setForwardOnly(true);
    if (!runQuery(q,
                  QStringLiteral("SELECT ID, NAME FROM T000MASTER WHERE MSTID=100 AND ID<>0 ORDER BY NAME")))
        return sqlError(q.lastError());
    std::vector<Branch> branches;
    while (q.next())
        branches.push_back({q.value(0).toLongLong(), q.value(1).toString()});
    return branches;
}

Result<BranchCodeCheck> checkBranchCode(const Connection& server, qint64 branchId, const QString& code)
{
    QSqlQuery q(server.database());
    if (!runQuery(q,
                  QStringLiteral("SELECT COUNT(*), SUM(CASE WHEN CRIT6=? THEN 1 ELSE 0 END) FROM T000MASTER "
                                 "WHERE MSTID=100 AND ID=? AND ID<>0"),
                  {code, branchId}))
        // The driver's message may quote the statement, never the values bound to it.
        return sqlError(q.lastError());
    if (!q.next() || q.value(0).toLongLong() == 0) return BranchCodeCheck::UnknownBranch;
    if (code.isEmpty()) return BranchCodeCheck::WrongCode;
    return q.value(1).toLongLong() > 0 ? BranchCodeCheck::Accepted : BranchCodeCheck::WrongCode;
}

void rememberBranch(const Branch& branch)
{
    const QString key = QStringLiteral("HKEY_CURRENT_USER\\Software\\Brisko\\");
    Registry::setText(key + QStringLiteral("INSTID"), Scrambler::scramble(QString::number(branch.id)));
    Registry::setText(key + QStringLiteral("INSTNM"), Scrambler::scramble(branch.name));
}

Result<qint64> nextFormNumberAfterLogin(const Connection& server, qint64 branchId)
{
    auto queued = schema::serverTableExists(QStringLiteral("T617UPLOAD"), server);
    if (!queued) return queued.error();
    if (!*queued) return qint64(1);
    return nextFormNumber(server, branchId);
}

} // namespace vendrel::online
