#pragma once

#include "platform/Error.h"
#include "platform/db/Connection.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>
#include <optional>
#include <vector>

// The sibling product's member database, read only: its members
// (T007MEMBER), the member link settings, its branch rows and class rows.
// It is an Access file (read through mdbtools), one of our SQLite files, or
// a database on the online member server; the same rules read all three.
namespace vendrel::candidates {

// Rows of one table as read: the column names in the table's order, and the
// values of each row in that order (Null as a null QVariant).
struct MemberTable
{
    QStringList columns;
    std::vector<QVariantList> rows;
    // The position of a column, letter case aside; -1 when missing.
    int column(const QString& name) const;
};

// How the member database's values are compared: numbers as numbers,
// texts letter case aside; Null equals nothing.
bool sameMemberValue(const QVariant& a, const QVariant& b);

// Where the member database is read from.
class MemberSource
{
public:
    virtual ~MemberSource() = default;
    // The rows of a table whose column equals the value (numbers compared
    // as numbers); table and column are names of the member schema.
    virtual Result<MemberTable> rowsWhere(const QString& table, const QString& column,
                                          const QVariant& value) = 0;
};

// A member database open on a connection (an SQLite file or the member server).
class ConnectionMemberSource : public MemberSource
{
public:
    explicit ConnectionMemberSource(Connection db) : m_db(std::move(db)) {}
    Result<MemberTable> rowsWhere(const QString& table, const QString& column,
                                  const QVariant& value) override;
    const Connection& connection() const { return m_db; }

private:
    Connection m_db;
};

// What a member file is, told by its first bytes.
enum class MemberFileKind
{
    Unknown,
    Access, // "Standard Jet DB" or "Standard ACE DB"
    Sqlite  // "SQLite format 3"
};
MemberFileKind memberFileKind(const QString& file);

// Opens a member file of either kind, read only: an Access file through
// mdbtools, an SQLite file attached read-only to a connection of its own, so
// that nothing done with it can change the sibling product's file. A file of
// neither kind, or one that cannot be opened, is a failure naming the file.
Result<std::unique_ptr<MemberSource>> openMemberFile(const QString& file);

// The order of member identifiers: numbers by value, texts as texts (letter
// case aside), Null first.
bool memberIdentifierBefore(const QVariant& a, const QVariant& b);
// A whole number as its digits ("5", not "5.0"); anything else, a text
// with leading zeros too ("007"), as its text.
QString memberIdentifierText(const QVariant& v);

// The member link settings (row MSTID 2, ID 9 of the member database's
// T000MASTER, read by column position): the member module (5), the class
// column number (6), the MSTID of the class rows (7) and the member
// identifier column (8; "0", "1" and empty mean REFID).
struct MemberLinkSettings
{
    int module = 2;
    int classColumn = 3;
    int classGroup = 243;
    QString idColumn = QStringLiteral("REFID");
    // "C<class column>N".
    QString classColumnName() const { return QStringLiteral("C%1N").arg(classColumn); }
};
MemberLinkSettings memberLinkSettings(const std::optional<QVariantList>& settingsRow);

// Modules of T007MEMBER.MODID.
inline constexpr int EnquiryModule = 1;
inline constexpr int StudentModule = 2;

// A branch row (MSTID 100).
struct MemberBranch
{
    qint64 id = 0;
    QString name;
};
// The branches, by name.
Result<QList<MemberBranch>> memberBranches(MemberSource& source);

// Which members a fetch takes.
struct MemberQuery
{
    int module = StudentModule;
    std::optional<qint64> branch; // none: every branch
};

// A member as a candidate: the identifier and the four details.
struct MemberRecord
{
    QString candidateId;
    QVariant name, father, group, phone;
};

struct MemberSelection
{
    MemberLinkSettings link; // the module is the query's
    std::vector<MemberRecord> members;
};

// The members of the query's module (and branch), in identifier order; with
// the status filter on (row MSTID 2, ID 7: CRIT3 not 0) enquiries of status
// 1 or 2 and students of status 1, 2, 4 or 6. The group is the name of the
// member's class row. The identifier column must be a column of T007MEMBER
// made of [A-Za-z0-9_]; another name is refused, saying so.
Result<MemberSelection> readMembers(MemberSource& source, const MemberQuery& query);

} // namespace vendrel::candidates
