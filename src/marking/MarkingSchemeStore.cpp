/*
 * Lists, checks, saves and deletes the marking schemes kept in T602QTYPE. A save validates the
 * entry, builds the stored name and marks, then tests for a name clash, picks an id if needed and
 * writes, all in one transaction. A deletion likewise repeats its usage check inside the
 * transaction that removes the row. Database errors are handed back through Result, and each
 * failure found before the commit returns without reaching it.
 */
#include "marking/MarkingSchemeStore.h"

#include "core/Database.h"
#include "platform/db/TransactionGuard.h"

#include <algorithm>

namespace vendrel::marking {

namespace {

Result<qint64> largest(const Connection& db, const QString& sql)
{
    auto rs = database().query(sql, db);
    if (!rs) return rs.error();
    // MAX over an empty table still yields one row, holding NULL, which reads as 0.
    return !rs->eof() ? rs->value(0).toLongLong() : 0;
}

Result<NameClash> clashOf(const Connection& db, const QString& name, const std::optional<qint64>& id)
{
    auto rs = database().query(QStringLiteral("SELECT QTYPEID FROM T602QTYPE WHERE QTYPE = ?"), db, {name});
    if (!rs) return rs.error();
    NameClash clash = NameClash::None;
    for (; !rs->eof(); rs->moveNext()) {
        // Several rows may bear the name, so all are read and another scheme's row outweighs the
        // entry's own. std::max relies on NameClash ordering None, SameScheme, OtherScheme.
        // Without an id, every match counts as another scheme.
        if (id && rs->value(0).toLongLong() == *id)
            clash = std::max(clash, NameClash::SameScheme);
        else
            clash = NameClash::OtherScheme;
    }
    return clash;
}

Result<bool> anyRow(const Connection& db, const QString& sql, qint64 id)
{
    auto rs = database().query(sql, db, {id});
    if (!rs) return rs.error();
    return !rs->eof();
}

} // namespace

Result<std::vector<MarkingScheme>> listSchemes(const Connection& db)
{
    // The six marks are selected in MarkField order, because column 2 + i is copied to marks[i]:
    // QTNEG, column 3, becomes FullNegative. Change the two orders only together.
    auto rs = database().query(QStringLiteral("SELECT QTYPEID,QTYPE,QTPOS,QTNEG,QTBON,PQTPOS,PQTNEG,PQTBON "
                                              "FROM T602QTYPE ORDER BY QTYPE"),
                               db);
    if (!rs) return rs.error();
    std::vector<MarkingScheme> schemes;
    for (; !rs->eof(); rs->moveNext()) {
        MarkingScheme s;
        s.id = rs->value(0).toLongLong();
        s.name = rs->value(1).toString();
        for (int i = 0; i < kMarkFieldCount; ++i)
            s.marks[size_t(i)] = rs->value(2 + i).toDouble();
        schemes.push_back(s);
    }
    return schemes;
}

std::optional<EntryProblem> checkSchemeEntry(const SchemeEntry& entry)
{
    // The name may still carry its method ending, and checkBaseName refuses "_"; "SECTION A_2" is
    // therefore judged as "SECTION A", the same part schemeName keeps.
    const qsizetype cut = entry.baseName.indexOf(QLatin1Char('_'));
    const QString base = cut < 0 ? entry.baseName : entry.baseName.left(cut);
    if (base.trimmed().isEmpty()) return EntryProblem{EntryProblem::Kind::Empty, -1};
    // parseMark would read an empty box as 0, so the three marks that must be filled are tested
    // here; the other three may stay empty.
    for (int i : {FullMark, FullNegative, Bonus})
        if (entry.markTexts[size_t(i)].trimmed().isEmpty()) return EntryProblem{EntryProblem::Kind::Empty, i};
    if (checkBaseName(base)) return EntryProblem{EntryProblem::Kind::InvalidName, -1};
    // Boxes the method locks are judged too, so "abc" in one refuses the entry although marksOf
    // would store 0 there.
    for (int i = 0; i < kMarkFieldCount; ++i)
        if (!parseMark(entry.markTexts[size_t(i)]))
            return EntryProblem{EntryProblem::Kind::MarkOutOfRange, i};
    return std::nullopt;
}

std::array<double, kMarkFieldCount> marksOf(const SchemeEntry& entry)
{
    std::array<double, kMarkFieldCount> marks{};
    const MethodFields fields = fieldsOf(entry.method);
    for (int i = 0; i < kMarkFieldCount; ++i) {
        // Method 0 zeroes both partial marks and keeps the sixth as the fault; method 3 zeroes all
        // three, whatever their boxes hold.
        const bool locked = ((i == PartialMark || i == PartialNegative) && !fields.partialMarks) ||
                            (i == FaultOrPartBonus && !fields.sixthMark);
        marks[size_t(i)] = locked ? 0.0 : parseMark(entry.markTexts[size_t(i)]).value_or(0.0);
    }
    return marks;
}

Result<NameClash> findNameClash(const Connection& db, const SchemeEntry& entry)
{
    // The full stored name is compared, so "SECTION A_1" and "SECTION A_2" do not clash.
    return clashOf(db, schemeName(entry.baseName, entry.method), entry.id);
}

Result<qint64> nextSchemeId(const Connection& db)
{
    // Questions and scores can hold ids that no scheme row has, and a new scheme must not take one
    // over. With maxima 4, 7 and 5 the next id is 8; with three empty tables it is 1, so the basic
    // scheme's 0 is not handed out.
    qint64 top = 0;
    for (const char* sql : {"SELECT MAX(QTYPEID) FROM T602QTYPE", "SELECT MAX(QTYPEID) FROM T603ANSWER",
                            "SELECT MAX(QTYPEID) FROM T601DATA"}) {
        Result<qint64> v = largest(db, QString::fromLatin1(sql));
        if (!v) return v.error();
        top = std::max(top, *v);
    }
    return top + 1;
}

Result<qint64> writeScheme(const Connection& db, const SchemeEntry& entry)
{
    if (const auto problem = checkSchemeEntry(entry))
        return Error(-1, QStringLiteral("The scheme's name or marks are not valid."));
    const QString name = schemeName(entry.baseName, entry.method);
    const auto marks = marksOf(entry);

    // Opened before the clash test and the id search, so that another writer cannot take the name
    // or the id between those reads and the write.
    TransactionGuard guard(db, TransactionMode::Immediate);
    if (!guard.active()) return guard.error();
    Result<NameClash> clash = clashOf(db, name, entry.id);
    if (!clash) return clash.error();
    // A new scheme never takes a name in use; an edit does once the operator said so.
    if (*clash == NameClash::OtherScheme && !entry.id)
        return Error(-1, QStringLiteral("Another scheme is named %1 already.").arg(name));

    qint64 id = 0;
    // Parameters follow the placeholders: name and six marks, then the id last for the UPDATE or
    // first for the INSERT.
    QVariantList params{name};
    for (double m : marks)
        params << m;
    if (entry.id) {
        id = *entry.id;
        params << id;
        auto changed = database().executeDirectCountingRows(
            QStringLiteral("UPDATE T602QTYPE SET QTYPE=?,QTPOS=?,QTNEG=?,QTBON=?,PQTPOS=?,PQTNEG=?,"
                           "PQTBON=? WHERE QTYPEID=?"),
            db, params);
        if (!changed) return changed.error();
        // No row changes when the scheme was deleted after the operator opened it; the edit then
        // fails instead of seeming saved.
        if (*changed != 1) return Error(-1, QStringLiteral("The scheme %1 no longer exists.").arg(id));
    } else {
        Result<qint64> next = nextSchemeId(db);
        if (!next) return next.error();
        id = *next;
        params.prepend(id);
        if (Status st = database().executeDirect(
                QStringLiteral("INSERT INTO T602QTYPE (QTYPEID,QTYPE,QTPOS,QTNEG,QTBON,PQTPOS,PQTNEG,"
                               "PQTBON) VALUES (?,?,?,?,?,?,?,?)"),
                db, params);
            !st)
            return st.error();
    }
    if (!guard.commit()) return guard.error();
    return id;
}

Result<DeletionCheck> checkSchemeDeletion(const Connection& db, qint64 schemeId)
{
    if (schemeId == kBasicSchemeId) return DeletionCheck::BasicScheme;
    // Questions are looked at before scores, so a scheme used by both is reported as
    // UsedByQuestions.
    Result<bool> used = anyRow(db, QStringLiteral("SELECT ID FROM T603ANSWER WHERE QTYPEID=?"), schemeId);
    if (!used) return used.error();
    if (*used) return DeletionCheck::UsedByQuestions;
    Result<bool> scored = anyRow(db, QStringLiteral("SELECT ID FROM T601DATA WHERE QTYPEID=?"), schemeId);
    if (!scored) return scored.error();
    if (*scored) return DeletionCheck::UsedByScores;
    return DeletionCheck::Allowed;
}

Result<DeletionCheck> deleteScheme(const Connection& db, qint64 schemeId)
{
    TransactionGuard guard(db, TransactionMode::Immediate);
    if (!guard.active()) return guard.error();
    // An earlier answer may be out of date, as a question could have taken the scheme since;
    // checking under the transaction keeps the answer true until the delete.
    Result<DeletionCheck> check = checkSchemeDeletion(db, schemeId);
    // Passes on a failed query and a refusal alike, so a caller must look at the DeletionCheck
    // value as well as at success.
    if (!check || *check != DeletionCheck::Allowed) return check;
    if (Status st =
            database().executeDirect(QStringLiteral("DELETE FROM T602QTYPE WHERE QTYPEID=?"), db, {schemeId});
        !st)
        return st.error();
    if (!guard.commit()) return guard.error();
    return DeletionCheck::Allowed;
}

} // namespace vendrel::marking
