/*
 * Turns rows of a member database into branch lists and candidate records. openMemberFile tells a
 * file's kind by its first bytes and hands back a MemberSource, and the reading functions ask that
 * source for rows by table, column and value, so they work the same for each kind. readMembers
 * first reads the settings rows, because these decide the class rows, the identifier column and
 * the status filter it then applies to the member rows. The value helpers at the top fix how
 * numbers, texts and Null compare, and the lookups and sorting depend on them.
 */
#include "candidates/MemberDatabase.h"

#include "candidates/AccessMemberFile.h"
#include "core/Database.h"
#include "platform/RegularFile.h"
#include "platform/db/OutsideDatabase.h"
#include "platform/db/SqlDialect.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QUrl>

#include <algorithm>

namespace vendrel::candidates {

namespace {

// Goes through the text form, so a number column and a text column holding digits give the same
// result: 5, "5" and " 5.0 " all become 5. Null, empty text and other words give no number.
std::optional<double> numberOf(const QVariant& v)
{
    if (v.isNull()) return std::nullopt;
    bool ok = false;
    const double d = v.toString().trimmed().toDouble(&ok);
    return ok ? std::optional<double>(d) : std::nullopt;
}

// Gives 0 for a position past the row's end, a Null or a text that is no number, so callers can
// treat 0 as "not set". A fraction is cut off: 3.9 gives 3. The position must not be negative;
// only the upper end is checked here.
int wholeNumber(const QVariantList& row, int position)
{
    if (position >= row.size()) return 0;
    const auto n = numberOf(row[position]);
    return n ? int(*n) : 0;
}

// The first matching row wins. A table without an ID column and a table without the row both give
// nullopt, which callers treat as settings that are not there.
std::optional<QVariantList> rowWithId(const MemberTable& table, qint64 id)
{
    const int idColumn = table.column(QStringLiteral("ID"));
    if (idColumn < 0) return std::nullopt;
    for (const QVariantList& row : table.rows)
        if (sameMemberValue(row[idColumn], id)) return row;
    return std::nullopt;
}

// A Null status, or one that is not a number, is not taken for either kind of module. Status 4
// therefore passes for students but not for enquiries.
bool statusTaken(int module, const QVariant& status)
{
    const auto n = numberOf(status);
    if (!n) return false;
    const int s = int(*n);
    if (module == EnquiryModule) return s == 1 || s == 2;
    return s == 1 || s == 2 || s == 4 || s == 6;
}

} // namespace

// Two numbers compare by value, so 9 comes before 10, which a text comparison would turn round.
// Two Nulls are neither before the other, as a sort's comparison requires.
bool memberIdentifierBefore(const QVariant& a, const QVariant& b)
{
    const auto x = numberOf(a), y = numberOf(b);
    if (x && y) return *x < *y;
    if (a.isNull() || b.isNull()) return a.isNull() && !b.isNull();
    return a.toString().compare(b.toString(), Qt::CaseInsensitive) < 0;
}

QString memberIdentifierText(const QVariant& v)
{
    // A text is a number only as a number column is written out ("5",
    // "5.000000"): a roll number such as "007" or "1E3" keeps its text.
    static const QRegularExpression wholeNumberText(QStringLiteral("^-?(0|[1-9][0-9]*)(\\.0+)?$"));
    // Strings and byte arrays must pass the pattern before they are read as numbers; a value of
    // another type comes from a number column and has no leading zeros to lose.
    const bool numberColumn = v.typeId() != QMetaType::QString && v.typeId() != QMetaType::QByteArray;
    if (!v.isNull() && (numberColumn || wholeNumberText.match(v.toString().trimmed()).hasMatch())) {
        const auto n = numberOf(v);
        // Only a value that survives the trip through qint64 is written as digits: 5.0 gives "5",
        // while 5.5 would come back as 5 and so falls through to its own text.
        if (n && *n == double(qint64(*n))) return QString::number(qint64(*n));
    }
    return v.toString();
}

// Looser than comparing memberIdentifierText results: "007" and 7 are equal here, since both read
// as the number 7, though their identifier texts differ.
bool sameMemberValue(const QVariant& a, const QVariant& b)
{
    if (a.isNull() || b.isNull()) return false;
    const auto x = numberOf(a), y = numberOf(b);
    if (x && y) return *x == *y;
    return a.toString().compare(b.toString(), Qt::CaseInsensitive) == 0;
}

int MemberTable::column(const QString& name) const
{
    for (int i = 0; i < columns.size(); ++i)
        if (columns[i].compare(name, Qt::CaseInsensitive) == 0) return i;
    return -1;
}

// Table and column names cannot be bound as parameters, so they are put into the statement through
// SqlDialect::ident, and an empty result from it is a refusal. The value itself is bound.
Result<MemberTable> ConnectionMemberSource::rowsWhere(const QString& table, const QString& column,
                                                      const QVariant& value)
{
    const QString tableName = SqlDialect::ident(table);
    const QString columnName = SqlDialect::ident(column);
    if (tableName.isEmpty() || columnName.isEmpty())
        return Error(
            -1, QStringLiteral("Not a table and column of the member database: %1.%2").arg(table, column));
    auto rs = database().query(QStringLiteral("SELECT * FROM %1 WHERE %2=?").arg(tableName, columnName), m_db,
                               {value});
    if (!rs) return rs.error();
    MemberTable rows;
    rows.columns = rs->fieldNames();
    for (; !rs->eof(); rs->moveNext()) {
        QVariantList row;
        // Values are taken by position in the order of fieldNames, which is what lets
        // MemberTable::column give an index into a row.
        for (int i = 0; i < rows.columns.size(); ++i)
            row << rs->value(i);
        rows.rows.push_back(std::move(row));
    }
    return rows;
}

// A file that cannot be opened counts as Unknown, and one shorter than a signature simply fails to
// match it.
MemberFileKind memberFileKind(const QString& file)
{
    QFile f;
    if (!openRegularFile(f, file)) return MemberFileKind::Unknown;
    const QByteArray head = f.read(32);
    // The closing zero byte belongs to the signature, so 16 bytes are compared.
    if (head.startsWith(QByteArrayLiteral("SQLite format 3\0"))) return MemberFileKind::Sqlite;
    // The Access names start after four other bytes, and both are 15 characters long, so one slice
    // serves for either comparison.
    const QByteArray jet = head.mid(4, 15);
    if (jet == "Standard Jet DB" || jet == "Standard ACE DB") return MemberFileKind::Access;
    return MemberFileKind::Unknown;
}

Result<std::unique_ptr<MemberSource>> openMemberFile(const QString& file)
{
    // Comes before the kind is read, so a special file gets its own error and not the one for an
    // unknown kind.
    if (Status regular = refuseSpecialFile(file); !regular) return regular.error();
    switch (memberFileKind(file)) {
    case MemberFileKind::Access: {
        auto access = AccessMemberFile::open(file);
        if (!access) return access.error();
        return std::unique_ptr<MemberSource>(std::move(*access));
    }
    case MemberFileKind::Sqlite: {
        // A copy is read: the file and its companions stay as they are, and
        // its views and triggers never run (a view over an endless query
        // would take the program's memory).
        auto db = openOutsideDatabaseCopy(file);
        if (!db)
            return Error(-1, QStringLiteral("The member database %1 cannot be opened: %2")
                                 .arg(QFileInfo(file).fileName(), db.error().description));
        return std::unique_ptr<MemberSource>(std::make_unique<ConnectionMemberSource>(*db));
    }
    case MemberFileKind::Unknown:
        break;
    }
    return Error(-1, QStringLiteral("%1 is not a member database (neither an Access nor an SQLite file).")
                         .arg(QFileInfo(file).fileName()));
}

// Each setting falls back by itself: a missing row, a row too short, or a number that is not above
// 0 leaves that member at its default. A row of six cells, for example, can set the module only.
MemberLinkSettings memberLinkSettings(const std::optional<QVariantList>& settingsRow)
{
    MemberLinkSettings link;
    if (!settingsRow) return link;
    const QVariantList& row = *settingsRow;
    if (const int v = wholeNumber(row, 5); v > 0) link.module = v;
    if (const int v = wholeNumber(row, 6); v > 0) link.classColumn = v;
    if (const int v = wholeNumber(row, 7); v > 0) link.classGroup = v;
    const QString idColumn = row.size() > 8 ? row[8].toString().trimmed() : QString();
    if (!idColumn.isEmpty() && idColumn != QLatin1String("0") && idColumn != QLatin1String("1"))
        link.idColumn = idColumn;
    return link;
}

// A table without an ID or NAME column gives an empty list, not an error; only a failed read is an
// error.
Result<QList<MemberBranch>> memberBranches(MemberSource& source)
{
    auto rows = source.rowsWhere(QStringLiteral("T000MASTER"), QStringLiteral("MSTID"), 100);
    if (!rows) return rows.error();
    const int id = rows->column(QStringLiteral("ID")), name = rows->column(QStringLiteral("NAME"));
    QList<MemberBranch> branches;
    if (id < 0 || name < 0) return branches;
    for (const QVariantList& row : rows->rows)
        branches.append({row[id].toLongLong(), row[name].toString()});
    std::stable_sort(branches.begin(), branches.end(), [](const MemberBranch& a, const MemberBranch& b) {
        return a.name.compare(b.name, Qt::CaseInsensitive) < 0;
    });
    return branches;
}

Result<MemberSelection> readMembers(MemberSource& source, const MemberQuery& query)
{
    auto settingsRows = source.rowsWhere(QStringLiteral("T000MASTER"), QStringLiteral("MSTID"), 2);
    if (!settingsRows) return settingsRows.error();
    MemberSelection selection;
    selection.link = memberLinkSettings(rowWithId(*settingsRows, 9));
    // The query decides which module is read, so it replaces the module found in the settings. The
    // identifier and class columns still come from the settings.
    selection.link.module = query.module;
    const QString idName = selection.link.idColumn;

    bool statusFilter = false;
    if (const auto statusRow = rowWithId(*settingsRows, 7)) {
        const int crit3 = settingsRows->column(QStringLiteral("CRIT3"));
        // Without the row, the CRIT3 column or a number in it, the filter stays off and members of
        // every status pass.
        statusFilter = crit3 >= 0 && wholeNumber(*statusRow, crit3) != 0;
    }

    auto classRows =
        source.rowsWhere(QStringLiteral("T000MASTER"), QStringLiteral("MSTID"), selection.link.classGroup);
    if (!classRows) return classRows.error();
    // When two class rows share a number, the first one read gives the name.
    QHash<qint64, QVariant> classNames;
    if (const int id = classRows->column(QStringLiteral("ID")),
        name = classRows->column(QStringLiteral("NAME"));
        id >= 0 && name >= 0)
        for (const QVariantList& row : classRows->rows)
            if (!classNames.contains(row[id].toLongLong()))
                classNames.insert(row[id].toLongLong(), row[name]);

    auto members = source.rowsWhere(QStringLiteral("T007MEMBER"), QStringLiteral("MODID"), query.module);
    if (!members) return members.error();
    // The name comes from the database's own settings, so it must be a plain identifier and an
    // existing column. Going on with -1 would index the rows out of range below.
    const int idColumn = SqlDialect::isSafeIdentifier(idName) ? members->column(idName) : -1;
    if (idColumn < 0)
        return Error(
            -1, QStringLiteral("The member settings name \"%1\" as the member identifier, which is not a "
                               "column of T007MEMBER. Correct the member link settings of the member "
                               "database.")
                    .arg(idName));
    const int branch = members->column(QStringLiteral("MEMTYPID"));
    const int status = members->column(QStringLiteral("STATUSID"));
    const int classColumn = members->column(selection.link.classColumnName());
    // A detail column the table lacks gives a Null detail; unlike the identifier column, it does
    // not stop the fetch.
    const auto columnValue = [&](const QVariantList& row, const char* name) {
        const int c = members->column(QString::fromLatin1(name));
        return c >= 0 ? row[c] : QVariant();
    };

    // Holds pointers into members->rows, so that sorting moves no row. That vector must not change
    // until the records are built.
    std::vector<const QVariantList*> taken;
    for (const QVariantList& row : members->rows) {
        // When a branch is asked for but the table has no MEMTYPID column, no member is taken, as
        // membership cannot be shown. The status test below treats a missing STATUSID the same
        // way.
        if (query.branch && (branch < 0 || !sameMemberValue(row[branch], *query.branch))) continue;
        if (statusFilter && (status < 0 || !statusTaken(query.module, row[status]))) continue;
        taken.push_back(&row);
    }
    std::stable_sort(taken.begin(), taken.end(), [idColumn](const QVariantList* a, const QVariantList* b) {
        return memberIdentifierBefore((*a)[idColumn], (*b)[idColumn]);
    });
    for (const QVariantList* row : taken) {
        MemberRecord m;
        m.candidateId = memberIdentifierText((*row)[idColumn]);
        m.name = columnValue(*row, "NAME");
        m.father = columnValue(*row, "FNM");
        m.phone = columnValue(*row, "PH1");
        // A class number without a class row leaves the group an invalid QVariant, which counts as
        // Null.
        if (classColumn >= 0 && !(*row)[classColumn].isNull())
            m.group = classNames.value((*row)[classColumn].toLongLong());
        selection.members.push_back(std::move(m));
    }
    return selection;
}

} // namespace vendrel::candidates
