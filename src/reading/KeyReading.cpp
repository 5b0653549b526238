#include "reading/KeyReading.h"

#include "core/Database.h"
#include "core/ErrorLog.h"
#include "platform/db/TransactionGuard.h"

namespace vendrel {

Result<SheetReadResult> readAnswerKey(const Connection& dataDb, SheetReader& reader, SheetRaster& image,
                                      const KeyReadingRequest& request)
{
    auto q = database().query(
        QStringLiteral("SELECT ID,SHEETID,BLOCKID,BASICANS,BOXX,BOXY,HOR,VER,BLOCKTYPE FROM T603ANSWER "
                       "WHERE BLOCKID NOT IN ('Info','Info2','Info3') AND EXID=? AND SHEETID=? ORDER BY ID"),
        dataDb, {request.testId, request.sheetId});
    if (!q) return q.error();
    std::vector<TemplateRow> rows;
    std::vector<qint64> ids;
    for (; !q->eof(); q->moveNext()) {
        TemplateRow r;
        ids.push_back(q->value(0).toLongLong());
        r.sheetId = q->value(1).toLongLong();
        r.blockId = q->value(2).toString();
        r.basicAnswer = q->value(3).toString();
        r.boxX = q->value(4).toInt();
        r.boxY = q->value(5).toInt();
        r.hor = q->value(6).toInt();
        r.ver = q->value(7).toInt();
        r.blockType = q->value(8).toInt();
        rows.push_back(r);
    }
    database().closeRecordset(*q);

    SheetReadRequest read = request.read;
    read.purpose = ReadPurpose::KeyReading;
    SheetReadResult result = reader.readSheet(image, rows, read);
    for (const SheetReadResult::FieldFailure& failure : result.fieldFailures)
        logError(failure.tag, failure.error);
    if (result.issueCode != IssueCode::None) return result;
    if (result.values.size() != rows.size())
        return Error{5, QStringLiteral("The key sheet gave %1 values for %2 key rows.")
                            .arg(result.values.size())
                            .arg(rows.size())};

    TransactionGuard guard(dataDb);
    if (!guard.active()) return guard.error();
    for (size_t i = 0; i < rows.size(); ++i)
        if (Status st =
                database().executeDirect(QStringLiteral("UPDATE T603ANSWER SET BasicAns=? WHERE ID=?"),
                                         dataDb, {result.values[i].value.left(255), ids[i]});
            !st)
            return st.error();
    if (!guard.commit()) return guard.error();
    return result;
}

} // namespace vendrel
