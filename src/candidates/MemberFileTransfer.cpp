/*
 * Lists the members of a member file as candidate texts and adds chosen ones to the candidate
 * table of another data database file. listFileMembers joins members with their class names and
 * sorts them by REFID. CandidateFileTarget::open loads the target's candidates from a copy into a
 * recordset; rows, transfer and undo work on that recordset alone. Only save opens the real file,
 * and it writes the pending changes there as a batch, so until then the file on disk stays
 * unchanged.
 */
#include "candidates/MemberFileTransfer.h"

#include "core/Database.h"
#include "platform/RegularFile.h"
#include "platform/db/OutsideDatabase.h"

#include <QFileInfo>
#include <QHash>
#include <QSet>

#include <algorithm>

namespace vendrel::candidates {

namespace {

QString trimmedText(const QVariant& v)
{
    return v.isNull() ? QString() : v.toString().trimmed();
}

// A column the table lacks reads as Null, the same as an empty database cell.
QVariant rowValue(const MemberTable& table, const QVariantList& row, const QString& column)
{
    const int c = table.column(column);
    return c >= 0 ? row[c] : QVariant();
}

} // namespace

// The second number comes first: PH1 "11" and PH2 "22" give "22:11". Empty texts that are not Null
// still give the colon.
QString memberPhoneText(const QVariant& ph1, const QVariant& ph2)
{
    // The list's query joins the two with "+", which gives Null, and so an
    // empty phone, when either is Null.
    if (ph1.isNull() || ph2.isNull()) return QString();
    return cutToFieldLength(trimmedText(ph2) + QLatin1Char(':') + trimmedText(ph1));
}

Result<std::vector<CandidateTexts>> listFileMembers(MemberSource& source, const MemberLinkSettings& link,
                                                    int* firstWithoutName)
{
    // Set before anything can fail, so the caller never reads an old value after an error.
    if (firstWithoutName) *firstWithoutName = -1;
    auto classRows = source.rowsWhere(QStringLiteral("T000MASTER"), QStringLiteral("MSTID"), link.classGroup);
    if (!classRows) return classRows.error();
    // The class name of a member is the first class row with its number.
    QHash<QString, QString> classNames;
    const int classId = classRows->column(QStringLiteral("ID"));
    const int className = classRows->column(QStringLiteral("NAME"));
    if (classId >= 0 && className >= 0)
        for (const QVariantList& row : classRows->rows) {
            // Class numbers become identifier texts on both sides of the lookup, so 3, 3.0 and "3"
            // meet under the key "3" whatever type each column has.
            const QString id = memberIdentifierText(row[classId]);
            if (!row[classId].isNull() && !classNames.contains(id))
                classNames.insert(id, row[className].toString());
        }

    auto members = source.rowsWhere(QStringLiteral("T007MEMBER"), QStringLiteral("MODID"), link.module);
    if (!members) return members.error();
    std::vector<const QVariantList*> ordered;
    ordered.reserve(members->rows.size());
    for (const QVariantList& row : members->rows)
        ordered.push_back(&row);
    // REFID is used here even when link.idColumn names another column. Without a REFID column the
    // members keep the order they were read in and get empty identifiers.
    const int reference = members->column(QStringLiteral("REFID"));
    if (reference >= 0)
        std::stable_sort(ordered.begin(), ordered.end(),
                         [reference](const QVariantList* a, const QVariantList* b) {
                             return memberIdentifierBefore((*a)[reference], (*b)[reference]);
                         });

    std::vector<CandidateTexts> listed;
    listed.reserve(ordered.size());
    for (const QVariantList* row : ordered) {
        CandidateTexts member;
        const QVariant id = reference >= 0 ? (*row)[reference] : QVariant();
        member[CandidateIdField] = id.isNull() ? QString() : memberIdentifierText(id);
        const QVariant name = rowValue(*members, *row, QStringLiteral("NAME"));
        // The size before the push is the index this member is about to get. Only a Null name
        // counts; an empty text does not.
        if (name.isNull() && firstWithoutName && *firstWithoutName < 0)
            *firstWithoutName = int(listed.size());
        member[NameField] = name.toString();
        member[FatherField] = rowValue(*members, *row, QStringLiteral("FNM")).toString();
        const QVariant classOf = rowValue(*members, *row, link.classColumnName());
        if (!classOf.isNull()) member[GroupField] = classNames.value(memberIdentifierText(classOf));
        member[PhoneField] = memberPhoneText(rowValue(*members, *row, QStringLiteral("PH1")),
                                             rowValue(*members, *row, QStringLiteral("PH2")));
        listed.push_back(std::move(member));
    }
    return listed;
}

CandidateFileTarget::CandidateFileTarget(Connection db, Recordset rows, QString file)
    : m_db(std::move(db)), m_rows(std::move(rows)), m_file(std::move(file))
{
}

// Tells the failures apart by code: TargetIsAccessFile and TargetWithoutCandidates mark files that
// were recognised but do not suit, and the others carry -1 or the code of the step that failed.
Result<CandidateFileTarget> CandidateFileTarget::open(const QString& file)
{
    const QString name = QFileInfo(file).fileName();
    if (Status regular = refuseSpecialFile(file); !regular) return regular.error();
    switch (memberFileKind(file)) {
    case MemberFileKind::Access:
        return Error(
            TargetIsAccessFile,
            QStringLiteral("%1 is an Access file of another program, which cannot be written. Choose "
                           "one of this program's data database files.")
                .arg(name));
    case MemberFileKind::Unknown:
        return Error(-1, QStringLiteral("%1 is not a data database file.").arg(name));
    case MemberFileKind::Sqlite:
        break;
    }
    // Read from a copy: the file is opened for writing only when the
    // operator saves.
    auto opened = openOutsideDatabaseCopy(file);
    if (!opened) return opened.error();
    Connection db = *opened;
    Status lookup;
    // A false answer can also mean that the lookup failed, so its status is checked first;
    // otherwise a read error would be reported as a missing table.
    if (!database().tableExists(QStringLiteral("T609STUDENT"), db, &lookup)) {
        if (!lookup) return lookup.error();
        return Error(TargetWithoutCandidates, QStringLiteral("%1 has no candidate table.").arg(name));
    }
    auto rows = database().openRecordset(
        QStringLiteral("SELECT ID,STID,NAME,FATHER,CLASS,PHONE FROM T609STUDENT ORDER BY STID"), db);
    if (!rows) return rows.error();
    return CandidateFileTarget(db, *rows, file);
}

// Walks a clone, so that listing the rows does not move the cursor of m_rows.
std::vector<CandidateRow> CandidateFileTarget::rows() const
{
    std::vector<CandidateRow> shown;
    Recordset view = m_rows.clone();
    for (view.moveFirst(); !view.eof(); view.moveNext()) {
        CandidateRow row;
        row.id = view.value(0).toLongLong();
        // Position 0 is the ID and field f sits at f + 1. This holds only while the SELECT in
        // open() names its columns in the order of the candidate fields, and transfer() relies on
        // it as well.
        for (int f = 0; f < CandidateFieldCount; ++f)
            row.fields[f] = view.value(f + 1);
        shown.push_back(std::move(row));
    }
    return shown;
}

// The changes stay pending in m_rows until save(). The replacing loop has no moveNext: deleteRow
// itself must bring the cursor to the next row. The result counts the members added, without those
// passed over as duplicates.
int CandidateFileTarget::transfer(const std::vector<CandidateTexts>& members, bool keepRows)
{
    // Replacing drops the held rows even when nothing is ticked.
    if (!keepRows)
        for (m_rows.moveFirst(); !m_rows.eof();)
            m_rows.deleteRow();
    if (members.empty()) return 0;

    // Identifiers are compared in upper case, so "a12" is passed over when "A12" is held. Members
    // added below join the set too, so the first of two equal ones in the list wins.
    QSet<QString> held;
    qint64 next = 1;
    for (m_rows.moveFirst(); !m_rows.eof(); m_rows.moveNext()) {
        held.insert(m_rows.text(QStringLiteral("STID")).toUpper());
        // The rows are ordered by STID, so the highest ID may stand anywhere and all are looked
        // at: IDs 7 and 3 make the next one 8. With no rows, numbering starts at 1.
        next = std::max(next, m_rows.value(0).toLongLong() + 1);
    }
    int added = 0;
    for (const CandidateTexts& member : members) {
        const QString key = member[CandidateIdField].toUpper();
        if (held.contains(key)) continue;
        held.insert(key);
        m_rows.addNew();
        m_rows.setValue(0, next++);
        // An empty field is an empty text, not Null.
        for (int f = 0; f < CandidateFieldCount; ++f)
            m_rows.setValue(f + 1, member[f].isEmpty() ? QStringLiteral("") : member[f]);
        ++added;
    }
    // The new rows follow the old ones by number.
    if (added > 0) m_rows.sort(QStringLiteral("ID"));
    return added;
}

Status CandidateFileTarget::save()
{
    // With nothing pending, the file is not even opened for writing.
    if (!m_rows.hasPendingChanges()) return {};
    // The file's own triggers would change what is written to it.
    auto file = openOutsideDatabase(m_file);
    if (!file) return file.error();
    // The status is kept until the file is closed, so a failed write closes it as well.
    Status written = m_rows.updateBatch(*file);
    file->close();
    return written;
}

// Gives up what transfer() added or deleted since the last save; the file itself needs no undoing,
// as it was not touched.
void CandidateFileTarget::undo()
{
    m_rows.cancelBatch();
}

} // namespace vendrel::candidates
