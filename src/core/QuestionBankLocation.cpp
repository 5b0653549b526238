/*
 * Looks up a question-bank location row, checks its folder and database name, and opens that
 * database as the run's question-bank connection. The row is read over the run state's data
 * connection, which start-up must have opened before. The row checks come before the old
 * connection is closed, so a refused row leaves the bank that was open in place.
 */
#include "core/QuestionBankLocation.h"

#include "core/Database.h"
#include "core/MessagePresenter.h"
#include "core/RunState.h"
#include "core/Utilities.h"

#include <QDir>

namespace vendrel {

QuestionBankOpening QuestionBankLocation::open(LocationChoice which)
{
    RunState& rs = runState();
    QuestionBankOpening out;
    // It captures the outcome by reference, so a refusal after the folder was set still carries
    // that folder.
    auto refuse = [&out](const QString& message, MessageIcon icon) {
        out.locationCount = 0;
        out.message = message;
        out.icon = icon;
        return out;
    };
    QString sql = QStringLiteral("SELECT * FROM T000MASTER WHERE MSTID=701 ");
    QVariantList params;
    if (which == LocationChoice::Current) {
        sql += QStringLiteral(" AND ID=?");
        params << rs.GQBANKID;
    }
    auto rows = database().openRecordset(sql, rs.dataConnection, params);
    if (!rows)
        return refuse(QStringLiteral("ERROR#%1\r%2").arg(rows.error().number).arg(rows.error().description),
                      MessageIcon::Critical);
    Recordset& r = *rows;
    if (r.recordCount() == 0)
        return refuse(QStringLiteral("QBANK DATABASE ENTRY NOT FOUND!"), MessageIcon::Warning);
    r.moveFirst();
    const QVariant folder = r.value(QStringLiteral("DESCR"));
    if (folder.isNull() || folder.toString().trimmed().isEmpty())
        return refuse(QStringLiteral("QBANK DATA PATH NOT FOUND!"), MessageIcon::Warning);
    const QVariant dbName = r.value(QStringLiteral("CRIT4"));
    if (dbName.isNull()) return refuse(QStringLiteral("QBANK DATABASE NAME MISSING!"), MessageIcon::Warning);
    if (dbName.toString().trimmed().isEmpty())
        return refuse(QStringLiteral("QBANK DATABASE NAME MISSING"), MessageIcon::Warning);
    if (which == LocationChoice::First) rs.GQBANKID = r.value(QStringLiteral("ID")).toInt();
    // A relative folder (the default location of a server data database)
    // lies in this station's program folder.
    out.folder = QDir::isRelativePath(folder.toString())
                     ? resolveInProgramFolder(folder.toString(), rs.appPath)
                     : folder.toString();
    rs.GQBANKNAME = r.text(QStringLiteral("NAME"));
    // Taken before the recordset closes. For Current the query is narrowed to one ID, so this
    // counts only the rows of that ID; for First it counts all locations.
    const int count = r.recordCount();
    r.close();

    if (rs.questionBankConnection.isValid()) rs.questionBankConnection.close();
    // The folder is an operator's entry: it need not end with the separator.
    auto opened = database().open(DbAccess, dbName.toString(), withSlash(out.folder));
    // After a failed open the run state holds an empty connection, while the bank name (and for
    // First the ID) already belong to the new row.
    rs.questionBankConnection = opened ? *opened : Connection();
    if (opened) {
        out.locationCount = count;
        return out;
    }
    return refuse(QStringLiteral("Please check file ") + dbName.toString() +
                      QStringLiteral(" !\r\nAt location:") + out.folder,
                  MessageIcon::None);
}

} // namespace vendrel
