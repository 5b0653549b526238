/*
 * Connects to a site's member database on a server and writes member records into T609STUDENT.
 * openMemberServer derives the database name from the site code and decides whose login is used.
 * storeMembers looks up each identifier and then updates or inserts, all inside one immediate
 * transaction that is committed even when a member fails.
 */
#include "candidates/MemberFetch.h"

#include "candidates/CandidateRecords.h"
#include "core/Database.h"
#include "core/RunState.h"
#include "platform/db/TransactionGuard.h"

namespace vendrel::candidates {

namespace {

// Texts bound as texts, Nulls as text Nulls.
QVariant textValue(const QVariant& v)
{
    return v.isNull() ? QVariant(QMetaType::fromType<QString>()) : QVariant(v.toString());
}

} // namespace

// Going through a number drops leading zeros and outer blanks. A code that is not a number
// converts to 0 and gives "0CORVALE".
QString memberDatabaseName(const QString& siteCode)
{
    return QString::number(siteCode.trimmed().toLongLong()) + QStringLiteral("CORVALE");
}

bool isHostedServer(const QString& server)
{
    for (const QString& hosted : runState().install.hostedServers)
        if (hosted.trimmed().compare(server.trimmed(), Qt::CaseInsensitive) == 0) return true;
    return false;
}

Result<Connection> openMemberServer(const MemberServerLogin& login, const QString& siteCode)
{
    ConnectionTarget connection;
    connection.kind = DbServer;
    connection.location = login.server.trimmed();
    connection.name = memberDatabaseName(siteCode);
    // For a hosted server the user and password stay unset in the target, even if the operator
    // typed some.
    if (!isHostedServer(connection.location)) {
        if (login.user.trimmed().isEmpty())
            return Error(-1, QStringLiteral("%1 is not a server of this installation: enter the login of its "
                                            "member database.")
                                 .arg(connection.location));
        connection.user = login.user;
        connection.password = login.password;
    }
    return database().open(connection);
}

Result<FetchCounts> storeMembers(const Connection& db, const std::vector<MemberRecord>& members,
                                 ProgressObserver& progress)
{
    TransactionGuard tx(db, TransactionMode::Immediate);
    if (!tx.active()) return tx.error();
    // The members written before a failure stay written, as they would had
    // each been saved on its own: the operator fetches the rest again.
    const auto stopAt = [&tx](const Error& failure) -> Result<FetchCounts> {
        tx.commit();
        return failure;
    };
    FetchCounts counts;
    const int total = int(members.size());
    for (int i = 0; i < total; ++i) {
        const MemberRecord& m = members[i];
        const QVariantList details{textValue(m.name), textValue(m.father), textValue(m.group),
                                   textValue(m.phone)};
        // Looked up inside the transaction for each member in turn, so an identifier that occurs
        // twice in the list can find the candidate added for its first occurrence and update it.
        auto existing = recordOfCandidateId(db, m.candidateId);
        if (!existing) return stopAt(existing.error());
        if (*existing) {
            // The order of details must match both this SET list and the columns insertCandidate
            // expects after the identifier; the row's ID is bound last.
            const Status updated = database().execute(
                QStringLiteral("UPDATE T609STUDENT SET NAME=?, FATHER=?, CLASS=?, PHONE=? WHERE ID=?"), db,
                details + QVariantList{**existing});
            if (!updated) return stopAt(updated.error());
            ++counts.updated;
        } else {
            auto added = insertCandidate(db, QVariantList{m.candidateId} + details);
            if (!added) return stopAt(added.error());
            ++counts.added;
        }
        progress.progress(i + 1, total, m.candidateId);
    }
    // The counts are handed out only after the commit has succeeded.
    if (!tx.commit()) return tx.error();
    return counts;
}

} // namespace vendrel::candidates
