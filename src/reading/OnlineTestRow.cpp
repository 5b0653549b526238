#include "reading/OnlineTestRow.h"

#include "core/Database.h"
#include "platform/db/TransactionGuard.h"

namespace vendrel {

Status writeFailedOnlineForm(const Connection& db, const FailedOnlineForm& form)
{
    TransactionGuard guard(db);
    if (!guard.active()) return guard.error();
    // A file named without a form number gives none; the column takes the
    // empty text, never Null.
    const QString formId = form.formId.isNull() ? QStringLiteral("") : form.formId;
    const struct
    {
        const char* sql;
        QVariantList params;
    } statements[] = {
        {"DELETE FROM T6005VALUES WHERE SRID IN (SELECT SRID FROM T6004DATA WHERE FRMID=? AND EXID=?)",
         {formId, form.testId}},
        {"DELETE FROM T6004DATA WHERE FRMID=? AND EXID=?", {formId, form.testId}},
        {"INSERT INTO T6004DATA (SHID,FRMID,DUPID,EXID,FILENM,READTIME,FINTIME,LOGINCNT,MYEMK,MYFMK,MYPRTILE,"
         "DTERRTAG) VALUES (?,?,'0',?,?,CURRENT_TIMESTAMP,CURRENT_TIMESTAMP,0,0,0,0,?)",
         {form.sheetId, formId, form.testId, form.filePath, form.issueText}},
    };
    for (const auto& s : statements) {
        if (Status st = database().executeDirect(QString::fromLatin1(s.sql), db, s.params); !st)
            return st.error();
    }
    if (!guard.commit()) return guard.error();
    return {};
}

QString formIdFromFileName(const QString& fileName)
{
    const QStringList parts = fileName.split(QLatin1Char('-'));
    if (parts.size() < 3) return {};
    return parts.at(2).section(QLatin1Char('.'), 0, 0);
}

} // namespace vendrel
