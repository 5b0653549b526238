/*
 * Holds memoryRecordset to the behaviour of a real database table. throughDatabaseTable writes the
 * same rows to an in-memory SQLite table and reads them back, and that recordset is the reference
 * for field names, types, sizes and values. Both ways of passing the rows, copied and moved, are
 * compared with it cell by cell. The remaining tests cover column names that are refused and a
 * stop requested by the progress observer.
 */
#include "reports/AnalysisData.h"

#include "core/Database.h"
#include "platform/ProgressObserver.h"
#include "platform/db/BulkStatement.h"
#include "platform/db/Connection.h"

#include <QDate>
#include <QDateTime>

#include <gtest/gtest.h>

namespace vendrel::reports {
namespace {

// The rows a table of untyped columns (a date column declared DATETIME)
// gives back after the rows went in through the bulk statement: what a
// listing read from a database would hold.
Result<Recordset> throughDatabaseTable(const QStringList& columns, const QStringList& declared,
                                       const std::vector<QVariantList>& rows)
{
    Connection mem = Connection::openSqlite(QStringLiteral(":memory:"), nullptr, true, false);
    if (!mem.isOpen()) return Error(-1, QStringLiteral("no database"));
    QStringList definitions, marks;
    for (int c = 0; c < columns.size(); ++c) {
        // The quotes are needed because A.EXID contains a dot and ORDER and WHEN are SQL keywords.
        definitions << QLatin1Char('"') + columns[c] + QLatin1Char('"') + QLatin1Char(' ') + declared[c];
        marks << QStringLiteral("?");
    }
    if (Status st = database().execute(
            QStringLiteral("CREATE TABLE ROWS (%1)").arg(definitions.join(QLatin1Char(','))), mem);
        !st)
        return st.error();
    {
        // The inner block ends the life of the statement before the table is read and the
        // connection closed.
        BulkStatement insert(
            mem, QStringLiteral("INSERT INTO ROWS VALUES (%1)").arg(marks.join(QLatin1Char(','))));
        for (QVariantList row : rows) {
            // The insert has one mark for each column, so a short row is filled up with Null; the
            // loop works on a copy of the row for that reason.
            while (row.size() < columns.size())
                row << QVariant();
            if (Status st = insert.run(row); !st) return st.error();
        }
    }
    // ROWID follows the order of insertion, which lets the caller compare row by row.
    auto rs = database().openRecordset(QStringLiteral("SELECT * FROM ROWS ORDER BY ROWID"), mem);
    // The caller reads the recordset after this close, so its rows must not depend on the open
    // connection.
    mem.close();
    return rs;
}

// Every kind of value the listings put in their rows, Null among them; a
// column whose first value is a date or a time of day is a date column.
TEST(MemoryRecordset, HandsOutTheRowsAsATableOfThemWouldWhetherCopiedOrTakenOver)
{
    const QStringList columns{"A.EXID", "NAME", "MARK", "FLAG", "EXDT", "WHEN", "PHOTO", "SMALL", "ORDER"};
    const QStringList declared{"", "", "", "", "DATETIME", "DATETIME", "", "", ""};
    // Covers the edges of the types: 1 << 40 and 4000000000 do not fit a signed 32-bit integer, a
    // null string stands beside an empty one, and MARK mixes double, float and int.
    const std::vector<QVariantList> rows{
        {11, QStringLiteral("Ann"), 2.5, true, QDate(2026, 2, 10), QDateTime(QDate(2026, 2, 10), QTime(9, 5)),
         QByteArray("\x01\x02", 2), QVariant::fromValue<short>(7), QVariant::fromValue<qulonglong>(9)},
        {qlonglong(1) << 40, QString(), 3.0f, false, QVariant(), QVariant(), QByteArray(), QVariant(),
         QChar(u'Z')},
        {QVariant(), QStringLiteral(""), -1, QVariant(), QDate(2026, 1, 5), QTime(23, 59, 1),
         QVariant::fromValue<uint>(4000000000u), QStringLiteral("12"), QStringLiteral("x")},
        // A row short of columns has Null in the rest.
        {12, QStringLiteral("Ben")},
    };
    auto reference = throughDatabaseTable(columns, declared, rows);
    ASSERT_TRUE(reference) << reference.error().description.toStdString();
    auto copied = memoryRecordset(columns, rows);
    ASSERT_TRUE(copied) << copied.error().description.toStdString();
    // The temporary copy selects the overload that takes the rows over, and leaves rows intact for
    // the size check below.
    auto taken = memoryRecordset(columns, std::vector<QVariantList>(rows));
    ASSERT_TRUE(taken) << taken.error().description.toStdString();

    for (Recordset* rs : {&*copied, &*taken}) {
        ASSERT_EQ(rs->fieldCount(), reference->fieldCount());
        for (int c = 0; c < rs->fieldCount(); ++c) {
            EXPECT_EQ(rs->fieldName(c), reference->fieldName(c));
            EXPECT_EQ(int(rs->field(c).type), int(reference->field(c).type)) << columns[c].toStdString();
            EXPECT_EQ(rs->field(c).definedSize, reference->field(c).definedSize) << columns[c].toStdString();
        }
        ASSERT_EQ(rs->recordCount(), int(rows.size()));
        // The reference is walked once for each of the two recordsets, so it has to be rewound
        // here and then moved in step with rs.
        reference->moveFirst();
        for (rs->moveFirst(); !rs->eof(); rs->moveNext(), reference->moveNext())
            for (int c = 0; c < rs->fieldCount(); ++c) {
                const QVariant got = rs->value(c), want = reference->value(c);
                const std::string where =
                    columns[c].toStdString() + " of row " + std::to_string(rs->absolutePosition());
                EXPECT_EQ(got.isNull(), want.isNull()) << where;
                // QVariant's == can call an int and a qlonglong of the same value equal, so the
                // type is compared on its own.
                EXPECT_EQ(got.typeId(), want.typeId()) << where;
                EXPECT_EQ(got, want) << where;
            }
    }
}

TEST(MemoryRecordset, RefusesColumnNamesATableCannotHave)
{
    // Column names that differ just in case count as duplicates.
    EXPECT_FALSE(memoryRecordset({"NAME", "name"}, std::vector<QVariantList>{{1, 2}}));
    EXPECT_FALSE(memoryRecordset({"NAME", "TWO WORDS;"}, std::vector<QVariantList>{{1, 2}}));
}

TEST(MemoryRecordset, AStopEndsWithAClosedRecordset)
{
    // Asks for a stop from the first query on, so the recordset cannot be completed.
    struct Stopped : ProgressObserver
    {
        bool stopRequested() const override { return true; }
    } stop;
    auto rs = memoryRecordset({"N"}, std::vector<QVariantList>(2000, QVariantList{1}), &stop);
    // A stop is not an error: the result holds a recordset, and the caller tells the stop by its
    // being closed.
    ASSERT_TRUE(rs);
    EXPECT_FALSE(rs->isOpen());
}

} // namespace
} // namespace vendrel::reports
