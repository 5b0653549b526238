#include "examsetup/AnswerKeySkeleton.h"

#include "core/Database.h"
#include "platform/db/TransactionGuard.h"
#include "schema/server/ServerTables.h"

#include <vector>

namespace vendrel {

namespace {

struct SkeletonRow
{
    QString blockId;
    QVariant boxX = 0, boxY = 0, hor = 0, ver = 0, blockType = 0;
    QVariant subjectId = 0;
};

SkeletonRow rowFromBlock(const Recordset& rs, const QString& blockId)
{
    SkeletonRow r;
    r.blockId = blockId;
    r.boxX = rs.value(QStringLiteral("BOXX"));
    r.boxY = rs.value(QStringLiteral("BOXY"));
    r.hor = rs.value(QStringLiteral("HOR"));
    r.ver = rs.value(QStringLiteral("VER"));
    r.blockType = rs.value(QStringLiteral("BLOCKTYPE"));
    return r;
}

} // namespace

Status layAnswerKeySkeleton(const Connection& db, qint64 testId, qint64 sheetId, SkeletonProblem* problem)
{
    SkeletonProblem none;
    if (!problem) problem = &none;
    *problem = {};
    std::vector<SkeletonRow> rows;

    // Identifier blocks: the first block of each name, pictures and headers left out.
    auto blocks = database().openRecordset(
        QStringLiteral("SELECT SHEETID,BLKNM,BOXX,BOXY,HOR,VER,BLOCKTYPE FROM T600BLOCK WHERE SHEETID=? "
                       "AND BLOCKTYPE NOT IN (5,7) ORDER BY BLOCKID"),
        db, {sheetId});
    if (!blocks.ok()) return blocks.error();
    for (int i = 0; i < 4; ++i) {
        const QString name = i == 0 ? QStringLiteral("Info") : QStringLiteral("Info%1").arg(i);
        blocks->moveFirst();
        const bool found = blocks->find(QStringLiteral("BLKNM"), name);
        if (found)
            rows.push_back(rowFromBlock(*blocks, blocks->text(QStringLiteral("BLKNM")).trimmed()));
        else if (i < 2)
            rows.push_back(SkeletonRow{name});
    }

    auto questions = database().openRecordset(
        QStringLiteral("SELECT SHEETID,BLOCKID,BOXX,BOXY,HOR,VER,BLOCKTYPE FROM T600BLOCK WHERE BLKNM IN "
                       "('QUESTION') AND SHEETID=? AND BLOCKTYPE NOT IN (3,5,6,7) ORDER BY BLOCKID"),
        db, {sheetId});
    if (!questions.ok()) return questions.error();
    if (questions->recordCount() == 0) {
        *problem = {kQuestionsNotFound, QStringLiteral("INVALID SHEET DATA [QUESTIONS NOT FOUND]!")};
        return {};
    }
    auto subjects = database().openRecordset(
        QStringLiteral("SELECT SUBID, QCOUNT FROM T606SUBJECT WHERE EXID = ? ORDER BY STARTQ"), db, {testId});
    if (!subjects.ok()) return subjects.error();
    if (subjects->recordCount() == 0) {
        *problem = {kDefinitionIncomplete, QStringLiteral("TEST DEFINITION NOT COMPLETE!")};
        return {};
    }

    questions->moveFirst();
    int question = 1;
    for (subjects->moveFirst(); !subjects->eof(); subjects->moveNext()) {
        const qint64 count = subjects->value(QStringLiteral("QCOUNT")).toLongLong();
        for (qint64 k = 0; k < count; ++k) {
            if (questions->eof()) {
                *problem = {kQuestionCountMismatch,
                            QStringLiteral("INVALID SHEET DATA [QUESTIONS COUNT MISMATCH]!")};
                return {};
            }
            SkeletonRow r = rowFromBlock(*questions, QString::number(question));
            r.subjectId = subjects->value(QStringLiteral("SUBID"));
            rows.push_back(r);
            questions->moveNext();
            ++question;
        }
    }

    // The identifiers are read and used under the write lock, so that a
    // second station cannot take the same numbers meanwhile.
    TransactionGuard tx(db, TransactionMode::Immediate);
    if (!tx.active()) return tx.error();
    const auto firstId = database().nextId(QStringLiteral("T603ANSWER"), QStringLiteral("ID"), db);
    if (!firstId.ok()) return firstId.error();
    qint64 id = qint64(*firstId);
    for (const SkeletonRow& r : rows) {
        const Status st = database().execute(
            QStringLiteral("INSERT INTO T603ANSWER (ID, EXID, SHEETID, BLOCKID, BOXX, BOXY, HOR, VER, VAL, "
                           "BASICANS, SUBID, QTYPEID, BLOCKTYPE, TAGID, MQNO) "
                           "VALUES (?, ?, ?, ?, ?, ?, ?, ?, NULL, NULL, ?, 0, ?, 0, ?)"),
            db,
            {id++, testId, sheetId, r.blockId, r.boxX, r.boxY, r.hor, r.ver, r.subjectId, r.blockType,
             r.blockId});
        if (!st.ok()) return st;
    }
    if (db.isServer()) {
        // The server's own counter must not hand out the numbers given here.
        const Status st = schema::syncIdentity(db, QStringLiteral("T603ANSWER"), QStringLiteral("ID"));
        if (!st.ok()) return st;
    }
    if (!tx.commit()) return tx.error();
    return {};
}

} // namespace vendrel
