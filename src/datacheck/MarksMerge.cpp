/*
 * Sums the marks of one test, or of a series code on one layout, for each candidate and puts them
 * into a chosen column of an outside database. An entry of marksTestList becomes a choice in
 * marksChoiceOf, candidateMarks turns the choice into sums, checkMarks compares these with the
 * destination's rows and writeMarks stores them. The destination sits behind MarksDatabase, with
 * one class for SQLite and one for Access files, which refuses writing. Check and writing both
 * pair candidates with rows through identifierKey, so they must go on sharing it. checkMarks reads
 * request.choice untested, so checkMarksChoices has to pass first.
 */
#include "datacheck/MarksMerge.h"

#include "candidates/AccessMemberFile.h"
#include "core/Database.h"
#include "datacheck/SheetLists.h"
#include "platform/RegularFile.h"
#include "platform/db/OutsideDatabase.h"
#include "platform/db/SqlDialect.h"
#include "platform/db/TransactionGuard.h"

#include <QFileInfo>
#include <QHash>
#include <QSet>

#include <algorithm>

namespace vendrel {

namespace {

// The placeholders are the layout and then the series code; candidateMarks binds them in that
// order.
const char* kSeriesTests =
    "SELECT EXID FROM T605TEST WHERE EXID IN (SELECT EXID FROM T603ANSWER WHERE SHEETID=?) "
    "AND EXTYPE=?";

// A name of the destination's schema in double quotes, written as the schema has it.
QString quoted(const QString& name)
{
    // Names cannot be bound like values, so they go into the statement's text. Doubling an inner
    // quote keeps it part of the name: a"b becomes "a""b".
    QString inner = name;
    inner.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + inner + QLatin1Char('"');
}

// Rounds to 15 digits so that sums of fractions show without binary noise: 0.1 + 0.2 reads 0.3,
// not 0.30000000000000004. A text that is no number comes back unchanged, and Null gives an empty
// string.
QString shownNumber(const QVariant& v)
{
    if (v.isNull()) return {};
    bool ok = false;
    const double d = v.toString().toDouble(&ok);
    return ok ? QString::number(d, 'g', 15) : v.toString();
}

// One of our SQLite databases.
class SqliteMarksDatabase : public MarksDatabase
{
public:
    // Reads through `db`, a private copy of `file`; only writeMarks opens the file itself.
    SqliteMarksDatabase(Connection db, QString file) : m_db(std::move(db)), m_file(std::move(file)) {}
    ~SqliteMarksDatabase() override { m_db.close(); }

    bool isAccessFile() const override { return false; }

    Result<QStringList> tables() override
    {
        auto q = database().query(
            QStringLiteral("SELECT name FROM sqlite_master WHERE type='table' AND name NOT LIKE "
                           "'sqlite_%' ORDER BY rowid"),
            m_db);
        if (!q) return q.error();
        QStringList names;
        for (; !q->eof(); q->moveNext())
            names << q->value(0).toString();
        return names;
    }

    Result<QStringList> columns(const QString& table) override { return sqliteColumnNames(m_db, table); }

    Result<std::vector<std::pair<QVariant, QVariant>>>
    idAndMarks(const QString& table, const QString& idColumn, const QString& marksColumn) override
    {
        // All three names go into one arg() call, which fills the places in a single pass. With
        // chained calls a column named %3 would itself be replaced.
        auto q = database().query(
            QStringLiteral("SELECT %1, %2 FROM %3").arg(quoted(idColumn), quoted(marksColumn), quoted(table)),
            m_db);
        if (!q) return q.error();
        std::vector<std::pair<QVariant, QVariant>> rows;
        for (; !q->eof(); q->moveNext())
            rows.emplace_back(q->value(0), q->value(1));
        return rows;
    }

    Result<Written> writeMarks(const QString& table, const QString& idColumn, const QString& marksColumn,
                               const std::vector<CandidateMarks>& marks) override
    {
        // The operator agreed: the file itself is opened for writing now.
        auto file = openOutsideDatabase(m_file);
        if (!file) return file.error();
        // writeMarksInto and its helpers work on m_db, so m_db stands for the real file during the
        // writing and goes back to the private copy whatever the result. An early return between
        // the two assignments would leave the object on the wrong connection.
        const Connection copy = m_db;
        m_db = *file;
        Result<Written> written = writeMarksInto(table, idColumn, marksColumn, marks);
        m_db.close();
        m_db = copy;
        // What is read next (a second check) shows the file as written.
        if (written) {
            // A copy that cannot be made is no error here: the marks are already in the file, and
            // the object goes on with its earlier copy, which shows the table as it was before the
            // writing.
            if (auto fresh = openOutsideDatabaseCopy(m_file)) {
                m_db.close();
                m_db = *fresh;
            }
        }
        return written;
    }

private:
    Result<Written> writeMarksInto(const QString& table, const QString& idColumn, const QString& marksColumn,
                                   const std::vector<CandidateMarks>& marks)
    {
        Written written;
        // An immediate transaction takes SQLite's write lock at once, so no other connection can
        // change the identifiers between their reading below and the updates that use them.
        TransactionGuard guard(m_db, TransactionMode::Immediate);
        if (!guard.active()) return guard.error();
        // Rows are found as the check finds them (identifierKey: blanks
        // around and letter case aside, numbers as numbers), then changed by
        // the identifier as stored, bound: no identifier reaches the
        // statement's own text.
        auto stored = storedIdentifiers(table, idColumn);
        if (!stored) return stored.error();
        const QString sql = QStringLiteral("UPDATE %1 SET %2=? WHERE %3=?")
                                .arg(quoted(table), quoted(marksColumn), quoted(idColumn));
        for (const CandidateMarks& m : marks) {
            const auto rows = stored->constFind(identifierKey(m.candidateId));
            // A candidate without a row is reported and passed over; the others still get their
            // marks.
            if (rows == stored->cend()) {
                written.unmatched << m.candidateId;
                continue;
            }
            // The inner guard covers all rows of one candidate. If the identifier is stored as
            // both 1001 and " 1001" and the second update fails, the first is undone too, and the
            // loop goes on with the next candidate.
            TransactionGuard row(m_db);
            Status ok = row.active() ? Status() : Status(row.error());
            int changed = 0;
            // Runs once for each stored spelling of the identifier and stops at the first failure.
            // One spelling can stand in several rows, so the changed rows are added up rather than
            // the statements.
            for (auto id = rows->cbegin(); ok && id != rows->cend(); ++id) {
                auto updated = database().executeDirectCountingRows(sql, m_db, {m.marks, *id});
                if (updated)
                    changed += *updated;
                else
                    ok = updated.error();
            }
            if (!ok || !row.commit()) {
                const QString why = row.active() ? ok.error().description : row.error().description;
                written.failed << m.candidateId + QStringLiteral(": ") + why;
                continue;
            }
            // Added only after the candidate's own commit, so rows that were undone are not
            // counted.
            written.rows += changed;
        }
        if (!guard.commit()) return guard.error();
        return written;
    }

    // The table's identifiers as stored, under their keys.
    Result<QHash<QString, QVariantList>> storedIdentifiers(const QString& table, const QString& idColumn)
    {
        // Null identifiers stay out: their key would be the empty text, and an UPDATE comparing
        // with = does not find a Null.
        auto q = database().query(QStringLiteral("SELECT DISTINCT %1 FROM %2 WHERE %1 IS NOT NULL")
                                      .arg(quoted(idColumn), quoted(table)),
                                  m_db);
        if (!q) return q.error();
        QHash<QString, QVariantList> ids;
        // Several stored values may share a key: 1001, "1001" and " 1001 " all gather under
        // "1001", each kept in its stored form for the UPDATE.
        for (; !q->eof(); q->moveNext())
            ids[identifierKey(q->value(0))] << q->value(0);
        return ids;
    }

    Connection m_db;
    QString m_file;
};

// A real Access file, read through mdbtools.
class AccessMarksDatabase : public MarksDatabase
{
public:
    AccessMarksDatabase(QString file, std::unique_ptr<candidates::AccessMemberFile> reader)
        : m_file(std::move(file)), m_reader(std::move(reader))
    {
    }

    bool isAccessFile() const override { return true; }
    Result<QStringList> tables() override { return candidates::AccessMemberFile::tableNames(m_file); }

    Result<QStringList> columns(const QString& table) override
    {
        // Reads the whole table just for its column names, so checkNames costs a full read on a
        // large table.
        auto rows = m_reader->readTable(table);
        if (!rows) return rows.error();
        return rows->columns;
    }

    Result<std::vector<std::pair<QVariant, QVariant>>>
    idAndMarks(const QString& table, const QString& idColumn, const QString& marksColumn) override
    {
        auto all = m_reader->readTable(table);
        if (!all) return all.error();
        const int id = all->column(idColumn);
        const int marks = all->column(marksColumn);
        // row.value() gives an empty QVariant for an index out of range, so without this test a
        // missing column would pass for Null in every row.
        if (id < 0 || marks < 0)
            return Error(-1, QStringLiteral("The table %1 has no such columns.").arg(table));
        std::vector<std::pair<QVariant, QVariant>> rows;
        for (const QVariantList& row : all->rows)
            rows.emplace_back(row.value(id), row.value(marks));
        return rows;
    }

    Result<Written> writeMarks(const QString&, const QString&, const QString&,
                               const std::vector<CandidateMarks>&) override
    {
        // The free function writeMarks refuses an Access destination before it gets here; this
        // answers a direct call.
        return Error(-1, QStringLiteral("An Access file is read only here."));
    }

private:
    // tables() goes by the path, the other reads by m_reader.
    QString m_file;
    std::unique_ptr<candidates::AccessMemberFile> m_reader;
};

// The chosen table and columns, as the destination's schema has them.
MergeOutcome checkNames(MarksDatabase& target, const MarksMergeRequest& request)
{
    // Names must match exactly, letter case included, although SQLite itself would accept another
    // case. The table is tested first, so columns() is asked only about one that exists.
    auto tables = target.tables();
    if (!tables) return MergeOutcome::failed(tables.error());
    if (!tables->contains(request.table))
        return MergeOutcome::refusedPlain(QStringLiteral("The database has no table %1.").arg(request.table));
    auto columns = target.columns(request.table);
    if (!columns) return MergeOutcome::failed(columns.error());
    for (const QString& c : {request.idColumn, request.marksColumn})
        if (!columns->contains(c))
            return MergeOutcome::refusedPlain(
                QStringLiteral("The table %1 has no column %2.").arg(request.table, c));
    return MergeOutcome::done();
}

} // namespace

QString identifierKey(const QVariant& value)
{
    const QString text = value.toString().trimmed();
    bool ok = false;
    const double d = text.toDouble(&ok);
    if (ok) return QString::number(d, 'g', 17);
    return text.toUpper();
}

Result<std::vector<MarksTestEntry>> marksTestList(const Connection& dataDb, bool series)
{
    std::vector<MarksTestEntry> entries;
    if (!series) {
        auto tests = testWiseList(dataDb);
        if (!tests) return tests.error();
        for (const SheetListEntry& t : *tests)
            entries.push_back({t.text, testIdOfEntry(t.text)});
        return entries;
    }
    // The grouping leaves one entry for each pair of layout and code, however many tests share it.
    auto rs =
        database().query(QStringLiteral("SELECT A.SHEETID, T.EXTYPE FROM T603ANSWER A INNER JOIN T605TEST T "
                                        "ON A.EXID=T.EXID WHERE A.EXID<>0 AND A.BLOCKID='Info1' AND "
                                        "T.EXTYPE IS NOT NULL AND T.EXTYPE<>'' GROUP BY A.SHEETID, T.EXTYPE"),
                         dataDb);
    if (!rs) return rs.error();
    struct Series
    {
        qint64 sheet;
        QString code;
    };
    std::vector<Series> found;
    for (; !rs->eof(); rs->moveNext())
        found.push_back({rs->value(0).toLongLong(), rs->value(1).toString()});
    // The series' numeric value first, then its code and its layout, each highest first.
    std::sort(found.begin(), found.end(), [](const Series& a, const Series& b) {
        // Comparing by number puts "10" before "9", which a text comparison would reverse. Codes
        // of equal value, such as "7" and "07", fall through to the text and then the layout, so
        // the order does not depend on how the rows arrived.
        const double va = SqlDialect::leadingNumberSkippingBlanks(a.code),
                     vb = SqlDialect::leadingNumberSkippingBlanks(b.code);
        if (va != vb) return va > vb;
        if (a.code != b.code) return a.code > b.code;
        return a.sheet > b.sheet;
    });
    for (const Series& s : found)
        entries.push_back(
            {s.code + QStringLiteral(" [") + QString::number(s.sheet) + QLatin1Char(']'), s.sheet});
    return entries;
}

MarksChoice marksChoiceOf(const MarksTestEntry& entry, bool series)
{
    MarksChoice c;
    c.series = series;
    c.bound = entry.bound;
    // "7 [231]" gives "7". The layout is not parsed from the brackets, as it comes with
    // entry.bound.
    if (series) c.seriesCode = entry.text.section(QLatin1Char(' '), 0, 0);
    return c;
}

Result<std::vector<CandidateMarks>> candidateMarks(const Connection& dataDb, const MarksChoice& choice)
{
    const QString where = choice.series ? QStringLiteral("EXID IN (%1)").arg(QLatin1String(kSeriesTests))
                                        : QStringLiteral("EXID=?");
    const QVariantList params =
        choice.series ? QVariantList{choice.bound, choice.seriesCode} : QVariantList{choice.bound};
    // In a series the sum runs over all its tests: 40 in one and 35 in another give 75. SUM passes
    // over Null marks, and a candidate with nothing but Nulls keeps a Null sum.
    auto rs = database().query(
        QStringLiteral("SELECT STID, SUM(MARK) AS MARKS FROM T601DATA WHERE %1 GROUP BY STID ORDER BY STID")
            .arg(where),
        dataDb, params);
    if (!rs) return rs.error();
    std::vector<CandidateMarks> marks;
    for (; !rs->eof(); rs->moveNext())
        marks.push_back({rs->value(0).toString(), rs->value(1)});
    return marks;
}

Result<std::unique_ptr<MarksDatabase>> MarksDatabase::open(const QString& file)
{
    const QString name = QFileInfo(file).fileName();
    // Has to come before memberFileKind, which reads the file's header: reading from a special
    // file such as a pipe can block.
    if (Status regular = refuseSpecialFile(file); !regular) return regular.error();
    switch (candidates::memberFileKind(file)) {
    case candidates::MemberFileKind::Sqlite: {
        // Read from a copy until the operator agrees to the writing; its
        // own triggers never run.
        auto db = openOutsideDatabaseCopy(file);
        if (!db) return db.error();
        return std::unique_ptr<MarksDatabase>(new SqliteMarksDatabase(*db, file));
    }
    case candidates::MemberFileKind::Access: {
        auto reader = candidates::AccessMemberFile::open(file);
        if (!reader) return reader.error();
        return std::unique_ptr<MarksDatabase>(new AccessMarksDatabase(file, std::move(*reader)));
    }
    case candidates::MemberFileKind::Unknown:
        break;
    }
    return Error(-1, QStringLiteral("%1 is no database.").arg(name));
}

// The first choice that fails decides the message. The comparison of the two columns comes last,
// so two empty ones are answered with "Select ID field!" and not with 1195.
MergeOutcome checkMarksChoices(const MarksMergeRequest& request)
{
    if (!request.choice) return MergeOutcome::refused(343, QStringLiteral("Select Test First!"));
    if (request.file.isEmpty()) return MergeOutcome::refused(1174, QStringLiteral("Browse the file!"));
    if (request.table.isEmpty()) return MergeOutcome::refused(1233, QStringLiteral("Select Table!"));
    if (request.idColumn.isEmpty()) return MergeOutcome::refused(1121, QStringLiteral("Select ID field!"));
    if (request.marksColumn.isEmpty())
        return MergeOutcome::refused(1122, QStringLiteral("Select Marks field!"));
    if (request.idColumn == request.marksColumn)
        return MergeOutcome::refused(1195, QStringLiteral("ID and Marks field can not be same!"));
    return MergeOutcome::done();
}

// Both lists only inform and do not refuse the merge. With marks for 1001, 1002 and 1003, and rows
// 1001 (Null) and 1002 (0), existingMarks gets 1002 with "0" and extraIds gets 1003.
MergeOutcome checkMarks(const Connection& dataDb, MarksDatabase& target, const MarksMergeRequest& request,
                        MarksCheck* check)
{
    *check = {};
    auto marks = candidateMarks(dataDb, *request.choice);
    if (!marks) return MergeOutcome::failed(marks.error());
    if (marks->empty()) return MergeOutcome::refused(1214, QStringLiteral("RECORDS NOT FOUND FOR THE TEST!"));
    if (MergeOutcome names = checkNames(target, request); !names.isDone()) return names;
    auto rows = target.idAndMarks(request.table, request.idColumn, request.marksColumn);
    if (!rows) return MergeOutcome::failed(rows.error());
    if (rows->empty()) return MergeOutcome::refused(700, QStringLiteral("NO RECORDS FOUND!"));

    QSet<QString> marked;
    for (const CandidateMarks& m : *marks)
        marked.insert(identifierKey(m.candidateId));
    QSet<QString> present;
    for (const auto& [id, value] : *rows) {
        // A Null would share the empty text's key; the writing leaves such rows out as well.
        if (id.isNull()) continue;
        const QString key = identifierKey(id);
        present.insert(key);
        // Marks already there: any value that is not Null, an empty text too.
        if (marked.contains(key) && !value.isNull())
            check->existingMarks.emplace_back(id.toString(), shownNumber(value));
    }
    for (const CandidateMarks& m : *marks)
        if (!present.contains(identifierKey(m.candidateId))) check->extraIds << m.candidateId;
    return MergeOutcome::done();
}

MergeOutcome writeMarks(const std::vector<CandidateMarks>& marks, MarksDatabase* target,
                        const MarksMergeRequest& request, MarksDatabase::Written* written)
{
    *written = {};
    // The header is read again here, since the path may hold another file than when target was
    // opened. A null target must be caught before isAccessFile() is called on it, and ends in the
    // same refusal.
    if (candidates::memberFileKind(request.file) == candidates::MemberFileKind::Access || !target ||
        target->isAccessFile())
        return MergeOutcome::refusedPlain(
            QStringLiteral("%1 is an Access file, which this program reads but cannot write. Nothing was "
                           "written.")
                .arg(QFileInfo(request.file).fileName()));
    if (MergeOutcome names = checkNames(*target, request); !names.isDone()) return names;
    auto done = target->writeMarks(request.table, request.idColumn, request.marksColumn, marks);
    if (!done) return MergeOutcome::failed(done.error());
    *written = *done;
    // Done does not mean that every candidate got marks: the caller has to look at written->failed
    // and written->unmatched.
    return MergeOutcome::done();
}

} // namespace vendrel
