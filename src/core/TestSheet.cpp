/*
 * Fetches a test's sheet id with a one-row query on its answer key.
 */
#include "core/TestSheet.h"

#include "core/Database.h"
#include "platform/db/SqlDialect.h"

namespace vendrel {

Result<std::optional<qint64>> sheetOfTest(const Connection& db, qint64 testId)
{
    auto rs = database().query(QStringLiteral("SELECT SHEETID FROM T603ANSWER WHERE EXID=? ORDER BY ID ") +
                                   SqlDialect::limit(1),
                               db, {testId});
    if (!rs) return rs.error();
    // No row and a Null SHEETID both give an empty optional; a failed query is an error.
    if (rs->eof() || rs->value(0).isNull()) return std::optional<qint64>();
    return std::optional<qint64>(qint64(rs->value(0).toDouble()));
}

} // namespace vendrel
