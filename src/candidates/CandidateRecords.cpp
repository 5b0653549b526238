/*
 * Reads and writes the candidate table and prepares the texts that go with it. The loading
 * functions turn query rows into CandidateRow and GroupEntry values, where an empty group stands
 * for the whole table. saveCandidate ties the write side together: inside one transaction it
 * checks the ID with candidateIdUse, then updates the record or hands over to insertCandidate.
 * Field positions follow CandidateField throughout, so the enum, the column names and the SQL
 * column lists must change together.
 */
#include "candidates/CandidateRecords.h"

#include "core/Database.h"
#include "core/ProgramSettings.h"
#include "platform/ProgramSettingIds.h"
#include "platform/db/SqlDialect.h"
#include "platform/db/TransactionGuard.h"

#include <algorithm>

namespace vendrel::candidates {

namespace {

// Indexed by CandidateField, so the order must match the enum.
const std::array<QString, CandidateFieldCount> Columns = {QStringLiteral("STID"), QStringLiteral("NAME"),
                                                          QStringLiteral("FATHER"), QStringLiteral("CLASS"),
                                                          QStringLiteral("PHONE")};

// A candidate ID is compared in statements and typed into sheets' boxes:
// these never belong in one (the grave accent and the 31 characters after it).
const QString RefusedIdCharacters = QStringLiteral("`~!@#$%^&+-*/\\|:;?_()'{}[]<>=.,");

} // namespace

// Several rows may hold the same candidate ID; sorting by ID makes the first one the lowest. No
// match is a success with an empty optional, which callers must tell apart from an error.
Result<std::optional<qint64>> recordOfCandidateId(const Connection& db, const QString& candidateId)
{
    auto rs = database().query(QStringLiteral("SELECT ID FROM T609STUDENT WHERE STID=? ORDER BY ID"), db,
                               {candidateId});
    if (!rs) return rs.error();
    if (rs->eof()) return std::optional<qint64>();
    return std::optional<qint64>(rs->value(0).toLongLong());
}

QString candidateColumn(int field)
{
    // The checked access throws std::out_of_range for a field outside 0 to 4.
    return Columns.at(field);
}

FieldLabels parseFieldLabels(const QString& setting)
{
    QStringList pieces = setting.split(QLatin1Char(','));
    // Empty pieces count, so "A,,C,D,E" is accepted with an empty second label, while "A,B,C" is
    // replaced by all five defaults. The exact count also keeps the copy below within the array.
    if (!setting.contains(QLatin1Char(',')) || pieces.size() != CandidateFieldCount)
        pieces = DefaultFieldLabels.split(QLatin1Char(','));
    FieldLabels labels;
    std::copy(pieces.begin(), pieces.end(), labels.begin());
    return labels;
}

FieldLabels readFieldLabels(const Connection& db)
{
    return parseFieldLabels(ProgramSettings(db).text(settings::CandidateFieldCaptions));
}

QString cutToFieldLength(const QString& text)
{
    if (text.size() <= MaxFieldLength) return text;
    // Units 49 and 50, counted from 0, lie on either side of the cut. With 49 letters followed by
    // a surrogate pair, the text has 51 units and is cut to 49. The early return above guarantees
    // that unit 50 exists.
    const bool splitsPair =
        text.at(MaxFieldLength - 1).isHighSurrogate() && text.at(MaxFieldLength).isLowSurrogate();
    return text.left(splitsPair ? MaxFieldLength - 1 : MaxFieldLength);
}

QString candidateIdKeyText(const QString& typed)
{
    QString kept;
    kept.reserve(typed.size());
    // Refused characters are dropped wherever they stand, so "ab-12" becomes "AB12". Spaces are
    // not among them and stay.
    for (const QChar c : typed)
        if (!RefusedIdCharacters.contains(c)) kept += c.toUpper();
    return kept;
}

Result<QList<GroupEntry>> loadGroups(const Connection& db)
{
    // One row is enough to tell an empty table from one whose candidates all lack a group; the
    // latter still gets its "All" entry.
    auto any = database().query(QStringLiteral("SELECT ID FROM T609STUDENT ") + SqlDialect::limit(1), db);
    if (!any) return any.error();
    QList<GroupEntry> groups;
    if (any->eof()) return groups;
    groups.append({QString(), QStringLiteral("All")});
    auto rs = database().query(
        QStringLiteral("SELECT DISTINCT CLASS FROM T609STUDENT WHERE CLASS IS NOT NULL AND CLASS<>''"), db);
    if (!rs) return rs.error();
    for (; !rs->eof(); rs->moveNext()) {
        const QString group = rs->value(0).toString();
        groups.append({group, group});
    }
    // "All" is sorted like any other caption, so a group "A1" comes before it. The stable sort
    // keeps captions that differ only in letter case in the order they were added.
    std::stable_sort(groups.begin(), groups.end(), [](const GroupEntry& a, const GroupEntry& b) {
        return a.caption.compare(b.caption, Qt::CaseInsensitive) < 0;
    });
    return groups;
}

Result<std::vector<CandidateRow>> loadCandidates(const Connection& db, const QString& group)
{
    QString sql = QStringLiteral("SELECT ID, STID, NAME, FATHER, CLASS, PHONE FROM T609STUDENT");
    QVariantList params;
    if (!group.isEmpty()) {
        sql += QStringLiteral(" WHERE CLASS=?");
        params << group;
    }
    auto rs = database().query(sql + QStringLiteral(" ORDER BY STID"), db, params);
    if (!rs) return rs.error();
    std::vector<CandidateRow> rows;
    for (; !rs->eof(); rs->moveNext()) {
        CandidateRow row;
        row.id = rs->value(0).toLongLong();
        // Column 0 of the query is the record's ID, so field f lies at f + 1.
        for (int f = 0; f < CandidateFieldCount; ++f)
            row.fields[f] = rs->value(f + 1);
        rows.push_back(std::move(row));
    }
    return rows;
}

Result<IdUse> candidateIdUse(const Connection& db, const QString& candidateId, std::optional<qint64> editedId)
{
    auto rs = database().query(QStringLiteral("SELECT ID FROM T609STUDENT WHERE STID=?"), db, {candidateId});
    if (!rs) return rs.error();
    IdUse use = IdUse::Free;
    // The scan continues past the edited record because a second row may hold the same ID: when
    // record 5 is edited and rows 5 and 9 match, the answer is OtherRecord. For a new record, the
    // first match already decides.
    for (; !rs->eof(); rs->moveNext()) {
        if (editedId && rs->value(0).toLongLong() == *editedId)
            use = IdUse::SameRecord;
        else
            return IdUse::OtherRecord;
    }
    return use;
}

Result<qint64> saveCandidate(const Connection& db, CandidateEntry entry)
{
    // The entry is a copy, so the texts filled in here do not reach the caller's own.
    if (entry.texts[GroupField].isEmpty()) entry.texts[GroupField] = NoGroup;
    // An empty box is an empty text, never Null.
    for (QString& text : entry.texts)
        if (text.isNull()) text = QLatin1String("");
    TransactionGuard tx(db, TransactionMode::Immediate);
    if (!tx.active()) return tx.error();
    // Checked again under the write lock: another station may have taken
    // the ID since the window asked.
    auto use = candidateIdUse(db, entry.texts[CandidateIdField], entry.id);
    if (!use) return use.error();
    if (*use == IdUse::OtherRecord)
        return Error(CandidateIdTaken, QStringLiteral("The candidate ID %1 is held by another record.")
                                           .arg(entry.texts[CandidateIdField]));
    qint64 id = 0;
    if (entry.id) {
        // An UPDATE that matches no row is not an error in SQL, so the record's existence is asked
        // for separately. The lock keeps the answer true until the write.
        auto found =
            database().query(QStringLiteral("SELECT ID FROM T609STUDENT WHERE ID=?"), db, {*entry.id});
        if (!found) return found.error();
        if (found->eof())
            return Error(0, QStringLiteral("The record was deleted meanwhile; nothing was saved."));
        const Status written = database().execute(
            QStringLiteral("UPDATE T609STUDENT SET STID=?, NAME=?, FATHER=?, CLASS=?, PHONE=? WHERE ID=?"),
            db, {entry.texts[0], entry.texts[1], entry.texts[2], entry.texts[3], entry.texts[4], *entry.id});
        if (!written) return written.error();
        id = *entry.id;
    } else {
        // The immediate transaction opened above meets the condition insertCandidate sets for
        // running inside a caller's transaction.
        auto taken = insertCandidate(
            db, {entry.texts[0], entry.texts[1], entry.texts[2], entry.texts[3], entry.texts[4]});
        if (!taken) return taken.error();
        id = qint64(*taken);
    }
    if (!tx.commit()) return tx.error();
    return id;
}

Result<qint64> insertCandidate(const Connection& db, const QVariantList& fields)
{
    // The number arrives as a double and is bound as an integer. It fills the first of six
    // placeholders, so the caller's list must hold exactly five values in column order.
    auto taken = database().insertWithNextId(
        QStringLiteral("T609STUDENT"), QStringLiteral("ID"), db, {}, [&](double next) {
            return database().execute(
                QStringLiteral("INSERT INTO T609STUDENT (ID, STID, NAME, FATHER, CLASS, PHONE) "
                               "VALUES (?, ?, ?, ?, ?, ?)"),
                db, QVariantList{qint64(next)} + fields);
        });
    if (!taken) return taken.error();
    return qint64(*taken);
}

Status deleteCandidate(const Connection& db, qint64 id)
{
    return database().execute(QStringLiteral("DELETE FROM T609STUDENT WHERE ID=?"), db, {id});
}

Status deleteCandidates(const Connection& db, const QString& group)
{
    // An empty group removes every row, so callers must pass a GroupEntry's bound value, not its
    // caption: the text "All" would delete only a group of that name.
    if (group.isEmpty()) return database().execute(QStringLiteral("DELETE FROM T609STUDENT"), db);
    return database().execute(QStringLiteral("DELETE FROM T609STUDENT WHERE CLASS=?"), db, {group});
}

} // namespace vendrel::candidates
