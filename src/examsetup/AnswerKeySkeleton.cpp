/*
 * Builds the answer-key rows of one test by pairing the layout's blocks with the test's subjects.
 * The rows are first gathered in memory, identifier rows before question rows, and only then
 * written under one transaction with consecutive identifiers. A layout or definition that does not
 * fit is therefore found before the first insert; that path deletes key rows instead and reports
 * through the problem argument.
 */
#include "examsetup/AnswerKeySkeleton.h"

#include "core/Database.h"
#include "examsetup/QuestionBlocks.h"
#include "layout/LayoutRepository.h"
#include "platform/db/TransactionGuard.h"
#include "schema/server/ServerTables.h"

#include <algorithm>
#include <iterator>
#include <vector>

namespace vendrel {

namespace {

// One row waiting to be inserted. The zero defaults serve an identifier row that has no block
// behind it; the subject stays 0 on identifier rows and is set for question rows alone.
struct SkeletonRow
{
    QString blockId;
    QVariant boxX = 0, boxY = 0, hor = 0, ver = 0, blockType = 0;
    QVariant subjectId = 0;
};

SkeletonRow rowFromBlock(const LayoutBlock& block, const QString& blockId)
{
    // The key row takes the block's numbers as stored: Null stays Null.
    const auto stored = [&](const QString& column, QVariant value) {
        // A Null column becomes a null variant that still carries the member's type, so the insert
        // binds Null rather than whatever number the member holds.
        return block.isNull(column) ? QVariant(value.metaType()) : value;
    };
    SkeletonRow r;
    r.blockId = blockId;
    r.boxX = stored(QStringLiteral("BOXX"), block.BoxX);
    r.boxY = stored(QStringLiteral("BOXY"), block.BoxY);
    r.hor = stored(QStringLiteral("HOR"), block.across);
    r.ver = stored(QStringLiteral("VER"), block.down);
    r.blockType = stored(QStringLiteral("BLOCKTYPE"), block.Blocktype);
    return r;
}

} // namespace

namespace {

// After a problem the test keeps no key row, and the reading template goes
// with them: reading lays it down again before it starts.
Status removeKeyRowsAndReadingTemplate(const Connection& db, qint64 testId)
{
    // Runs in no transaction of its own; its status becomes the result of the whole call, so a
    // failed delete is reported as an error even though the problem is set too.
    return database().execute(QStringLiteral("DELETE FROM T603ANSWER WHERE EXID IN (0, ?)"), db, {testId});
}

} // namespace

Status layAnswerKeySkeleton(const Connection& db, qint64 testId, qint64 sheetId, SkeletonProblem* problem)
{
    SkeletonProblem none;
    if (!problem) problem = &none;
    *problem = {};
    std::vector<SkeletonRow> rows;

    auto blocks = LayoutRepository(db).blocks(sheetId);
    if (!blocks.ok()) return blocks.error();

    // Identifier blocks: the first block of each name (in any case), pictures and headers left out.
    for (int i = 0; i < 4; ++i) {
        // Gives Info, Info1, Info2 and Info3 in turn.
        const QString name = i == 0 ? QStringLiteral("Info") : QStringLiteral("Info%1").arg(i);
        const auto found = std::find_if(blocks->begin(), blocks->end(), [&](const LayoutBlock& b) {
            return !b.isNull(QStringLiteral("BLOCKTYPE")) && b.Blocktype != 5 && b.Blocktype != 7 &&
                   b.name.compare(name, Qt::CaseInsensitive) == 0;
        });
        // A block found keeps the layout's own spelling, so a block named INFO1 gives a row INFO1.
        // Without a block, Info and Info1 still get a row of zeros, while Info2 and Info3 are left
        // out.
        if (found != blocks->end())
            rows.push_back(rowFromBlock(*found, found->name.trimmed()));
        else if (i < 2)
            rows.push_back(SkeletonRow{name});
    }

    // The copy keeps the block order, which matters because questions are matched to blocks purely
    // by position.
    std::vector<LayoutBlock> questions;
    std::copy_if(blocks->begin(), blocks->end(), std::back_inserter(questions), isUsableQuestionBlock);
    if (questions.empty()) {
        *problem = {kQuestionsNotFound, QStringLiteral("INVALID SHEET DATA [QUESTIONS NOT FOUND]!")};
        return removeKeyRowsAndReadingTemplate(db, testId);
    }
    auto subjects = database().openRecordset(
        QStringLiteral("SELECT SUBID, QCOUNT FROM T606SUBJECT WHERE EXID = ? ORDER BY STARTQ"), db, {testId});
    if (!subjects.ok()) return subjects.error();
    if (subjects->recordCount() == 0) {
        *problem = {kDefinitionIncomplete, QStringLiteral("TEST DEFINITION NOT COMPLETE!")};
        return removeKeyRowsAndReadingTemplate(db, testId);
    }

    // Both counters run on across subjects. With QCOUNT 3 and 2, the first subject takes questions
    // 1 to 3 and the second 4 and 5. Four question blocks would then end in the mismatch at
    // question 5; a sixth block would simply get no row.
    auto nextQuestion = questions.begin();
    int question = 1;
    for (subjects->moveFirst(); !subjects->eof(); subjects->moveNext()) {
        // A Null or zero count reads as 0, so that subject adds no row and uses up no block.
        const qint64 count = subjects->value(QStringLiteral("QCOUNT")).toLongLong();
        for (qint64 k = 0; k < count; ++k) {
            if (nextQuestion == questions.end()) {
                *problem = {kQuestionCountMismatch,
                            QStringLiteral("INVALID SHEET DATA [QUESTIONS COUNT MISMATCH]!")};
                return removeKeyRowsAndReadingTemplate(db, testId);
            }
            SkeletonRow r = rowFromBlock(*nextQuestion, QString::number(question));
            r.subjectId = subjects->value(QStringLiteral("SUBID"));
            rows.push_back(r);
            ++nextQuestion;
            ++question;
        }
    }

    // The identifiers are read and used under the write lock, so that a
    // second station cannot take the same numbers meanwhile.
    TransactionGuard tx(db, TransactionMode::Immediate);
    if (!tx.active()) return tx.error();
    const auto firstId = database().nextId(QStringLiteral("T603ANSWER"), QStringLiteral("ID"), db);
    if (!firstId.ok()) return firstId.error();
    // Numbers count up from the first free one: starting at 120, seven rows take 120 to 126. This
    // holds only while the lock is kept, since the table is not asked again.
    qint64 id = qint64(*firstId);
    for (const SkeletonRow& r : rows) {
        // The block identifier goes into both BLOCKID and MQNO; for a question row that is its
        // number as text.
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
    // Commits last, after the counter has been brought into line, so every earlier error return
    // leaves before the commit.
    if (!tx.commit()) return tx.error();
    return {};
}

} // namespace vendrel
