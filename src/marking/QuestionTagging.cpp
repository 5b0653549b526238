/*
 * Lists the questions of a test by block type, gives them a marking scheme or topic tag, and
 * copies such tagging from one test to another. Both kinds of tag live in columns of the same key
 * rows, so the statements are put together from a column name chosen by kind, a shared condition
 * that leaves out header rows, and one placeholder for each block type. Copying works differently
 * from the rest: it pairs the rows of two tests by their place in ID order, and first requires
 * that both use the same sheet.
 */
#include "marking/QuestionTagging.h"

#include "core/Database.h"
#include "core/TestSheet.h"
#include "platform/db/TransactionGuard.h"

#include <algorithm>

namespace vendrel::marking {

namespace {

// The text has to begin with the column name, because listQuestions puts the alias "A." directly
// in front of it.
const QString kQuestionRows = QStringLiteral("BLOCKID NOT IN ('Info','Info1','Info2','Info3')");

// A column name cannot be bound as a parameter, so it is pasted into the statement; it comes only
// from these two literals.
QString column(TagKind kind)
{
    return kind == TagKind::Scheme ? QStringLiteral("QTYPEID") : QStringLiteral("TAGID");
}

// "?,?,..." for the block types, whose values are bound.
QString marks(qsizetype n)
{
    // Two types give "?,?". The number of marks must equal the number of values bound from the
    // same list.
    QStringList m;
    for (qsizetype i = 0; i < n; ++i)
        m << QStringLiteral("?");
    return m.join(QLatin1Char(','));
}

QVariantList values(const QList<int>& types)
{
    QVariantList v;
    for (int t : types)
        v << t;
    return v;
}

} // namespace

QList<int> blockTypesOf(QuestionKind kind)
{
    // The first type of each list equals the enumerator's own value; Numeric and Ocr each take in
    // a second one, 11 and 43.
    switch (kind) {
    case QuestionKind::Options:
        return {0};
    case QuestionKind::Numeric:
        return {1, 11};
    case QuestionKind::XMatrix:
        return {2};
    case QuestionKind::Ocr:
        return {4, 43};
    case QuestionKind::YMatrix:
        return {8};
    }
    // Reached only by a value outside the enumeration.
    return {};
}

Result<std::vector<TagChoice>> tagChoices(const Connection& db, TagKind kind)
{
    // Both statements return the identifier first and the name second, so one loop reads either.
    const QString sql = kind == TagKind::Scheme
                            ? QStringLiteral("SELECT QTYPEID, QTYPE FROM T602QTYPE ORDER BY QTYPE")
                            : QStringLiteral("SELECT ID, NAME FROM T000MASTER WHERE MSTID=603 ORDER BY NAME");
    auto q = database().query(sql, db);
    if (!q) return q.error();
    std::vector<TagChoice> choices;
    for (; !q->eof(); q->moveNext())
        choices.push_back({q->value(0).toLongLong(), q->value(1).toString()});
    return choices;
}

Result<std::vector<TaggedQuestion>> listQuestions(const Connection& db, qint64 testId, TagKind tagKind,
                                                  QuestionKind questionKind)
{
    const QList<int> types = blockTypesOf(questionKind);
    // The left joins keep questions that have no scheme or tag. The MSTID condition stands inside
    // the subquery for the same reason: in the outer WHERE it would drop every question without a
    // matching topic.
    const QString joined =
        tagKind == TagKind::Scheme
            ? QStringLiteral("SELECT A.ID, A.BLOCKID, QT.QTYPE FROM T603ANSWER A LEFT JOIN T602QTYPE QT "
                             "ON A.QTYPEID=QT.QTYPEID")
            : QStringLiteral("SELECT A.ID, A.BLOCKID, TG.NAME FROM T603ANSWER A LEFT JOIN "
                             "(SELECT ID, NAME FROM T000MASTER WHERE MSTID=603) TG ON A.TAGID=TG.ID");
    const QString sql = joined + QStringLiteral(" WHERE A.EXID=? AND A.") + kQuestionRows +
                        QStringLiteral(" AND A.BLOCKTYPE IN (") + marks(types.size()) +
                        QStringLiteral(") ORDER BY A.ID");
    // Values are bound in the order of their marks: the test first, then the block types.
    auto q = database().query(sql, db, QVariantList{testId} + values(types));
    if (!q) return q.error();
    std::vector<TaggedQuestion> rows;
    for (; !q->eof(); q->moveNext()) {
        TaggedQuestion t;
        t.rowId = q->value(0).toLongLong();
        t.blockId = q->value(1).toString();
        t.text = QStringLiteral("Q. ") + t.blockId;
        // A null name means the join found no match, and the text then stays at, say, "Q. 5".
        if (!q->value(2).isNull())
            t.text += QStringLiteral(" ( ") + q->value(2).toString() + QStringLiteral(" )");
        rows.push_back(t);
    }
    return rows;
}

Result<std::vector<TaggedQuestion>> questionsCarrying(const Connection& db, qint64 testId, TagKind tagKind,
                                                      QuestionKind questionKind, qint64 tagId)
{
    const QList<int> types = blockTypesOf(questionKind);
    const QString sql = QStringLiteral("SELECT ID, BLOCKID, BASICANS FROM T603ANSWER WHERE ") +
                        column(tagKind) + QStringLiteral("=? AND BLOCKTYPE IN (") + marks(types.size()) +
                        QStringLiteral(") AND EXID=? AND ") + kQuestionRows + QStringLiteral(" ORDER BY ID");
    // The order differs from listQuestions: here the tag comes first, then the block types, and
    // the test last.
    auto q = database().query(sql, db, QVariantList{tagId} + values(types) + QVariantList{testId});
    if (!q) return q.error();
    std::vector<TaggedQuestion> rows;
    for (; !q->eof(); q->moveNext()) {
        TaggedQuestion t;
        t.rowId = q->value(0).toLongLong();
        t.blockId = q->value(1).toString();
        t.text = QStringLiteral("Q. ") + t.blockId + QStringLiteral(" ( ") + q->value(2).toString() +
                 QStringLiteral(" )");
        rows.push_back(t);
    }
    return rows;
}

Status giveTag(const Connection& db, qint64 testId, TagKind kind, qint64 tagId, const QList<qint64>& rowIds)
{
    // The test and the header condition are checked again for each row, so an identifier from
    // another test matches nothing and that statement changes no row.
    const QString sql = QStringLiteral("UPDATE T603ANSWER SET ") + column(kind) +
                        QStringLiteral("=? WHERE ID=? AND EXID=? AND ") + kQuestionRows;
    for (qint64 id : rowIds) {
        if (Status st = database().executeDirect(sql, db, {tagId, id, testId}); !st) return st.error();
    }
    return {};
}

Result<std::vector<TaggingSource>> taggingSources(const Connection& db)
{
    // The left join keeps a keyed test that has no T605TEST row; its text then ends after the
    // dash, as in "12304-".
    auto q = database().query(
        QStringLiteral("SELECT A.SHEETID, A.EXID, T.EXNAME FROM T603ANSWER A LEFT JOIN T605TEST T "
                       "ON T.EXID=A.EXID WHERE A.EXID<>0 AND A.BLOCKID='Info1'"),
        db);
    if (!q) return q.error();
    std::vector<TaggingSource> rows;
    for (; !q->eof(); q->moveNext()) {
        TaggingSource s;
        s.sheetId = q->value(0).toLongLong();
        s.testId = q->value(1).toLongLong();
        s.text = QString::number(s.testId) + QLatin1Char('-') + q->value(2).toString();
        rows.push_back(s);
    }
    // The order is that of text, not of numbers: "1000-A" comes before "999-A".
    std::sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.text < b.text; });
    return rows;
}

Result<CopyResult> copyTagging(const Connection& db, qint64 targetTestId, qint64 sourceTestId, TagKind kind)
{
    // Every read and update below runs inside this transaction, and each early return leaves it
    // without a commit.
    TransactionGuard guard(db);
    if (!guard.active()) return guard.error();
    const auto targetSheet = sheetOfTest(db, targetTestId);
    if (!targetSheet) return targetSheet.error();
    const auto sourceSheet = sheetOfTest(db, sourceTestId);
    if (!sourceSheet) return sourceSheet.error();
    // A test without a sheet is refused like one with another sheet. The comparison must stay
    // last, since it dereferences both optionals.
    if (!targetSheet->has_value() || !sourceSheet->has_value() || **targetSheet != **sourceSheet)
        return CopyResult{CopyOutcome::DifferentSheets, 0};

    // The rows of both tests are paired by their place in ID order, header
    // rows included: a layout lays down the same blocks in the same order
    // for every test made on it.
    QList<QVariant> sourceValues;
    {
        // The block ends this query before the next one starts, leaving only the values in memory.
        auto q = database().query(QStringLiteral("SELECT ") + column(kind) +
                                      QStringLiteral(" FROM T603ANSWER WHERE EXID=? ORDER BY ID"),
                                  db, {sourceTestId});
        if (!q) return q.error();
        for (; !q->eof(); q->moveNext())
            sourceValues << q->value(0); // an empty scheme is copied as empty
    }
    QList<std::pair<qint64, QVariant>> changes;
    {
        auto q = database().query(QStringLiteral("SELECT ID FROM T603ANSWER WHERE EXID=? ORDER BY ID"), db,
                                  {targetTestId});
        if (!q) return q.error();
        // The size before the append is the index of the matching source value. The walk stops at
        // the shorter test: with 3 source rows and 5 target rows, the first 3 are changed and the
        // last 2 keep their tags.
        for (; !q->eof() && changes.size() < sourceValues.size(); q->moveNext())
            changes.append({q->value(0).toLongLong(), sourceValues[changes.size()]});
    }
    const QString sql =
        QStringLiteral("UPDATE T603ANSWER SET ") + column(kind) + QStringLiteral("=? WHERE ID=?");
    for (const auto& [id, value] : changes) {
        if (Status st = database().executeDirect(sql, db, {value, id}); !st) return st.error();
    }
    if (!guard.commit()) return guard.error();
    // The count covers every row written, including header rows and rows that already held the
    // same value.
    return CopyResult{CopyOutcome::Copied, int(changes.size())};
}

} // namespace vendrel::marking
