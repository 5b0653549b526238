/*
 * Creates tables on a PostgreSQL server from the fields of in-memory recordsets and compares them
 * with what information_schema reports. The fixture connects to the server before each of its
 * tests, and columnsOf turns a table's catalogue entries into strings that can be compared as a
 * list. The recordsets carry no records, since only their field definitions shape the table. The
 * tests cover the optional extra columns, the type mapping, tables that already exist, and names
 * that need quoting or are refused. The last test runs without the fixture because it needs no
 * server.
 */
#include "export/ServerExportTable.h"

#include "ExportTestSupport.h"

#include "support/PgServer.h"

#include <QSqlQuery>

#include <gtest/gtest.h>

using namespace vendrel;
using namespace vendrel::exports;
using namespace vendrel::test;

namespace {

class ServerExportTableTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        VENDREL_REQUIRE_PG();
        db = PgServer::instance().connect(PgServer::instance().createDatabase("export"));
        ASSERT_TRUE(db.isOpen());
    }

    // "name type [default] [identity]" per column, in order, as the server's catalogue has them.
    QStringList columnsOf(const QString& table)
    {
        // The name is matched as the catalogue stores it, so callers pass the lower-case form of
        // an unquoted name. A table that does not exist gives an empty list, which the tests use
        // to show that none was made.
        QSqlQuery q(db.database());
        q.prepare(
            "SELECT column_name, data_type, character_maximum_length, column_default, is_identity, "
            "is_nullable FROM information_schema.columns WHERE table_name = ? ORDER BY ordinal_position");
        q.addBindValue(table);
        q.exec();
        QStringList out;
        while (q.next()) {
            QString line = q.value(0).toString() + ' ' + q.value(1).toString();
            // The length is null for types without one, so "integer" stays bare while a
            // 50-character column reads "character varying(50)".
            if (!q.value(2).isNull()) line += '(' + q.value(2).toString() + ')';
            if (!q.value(3).isNull()) line += " default " + q.value(3).toString();
            if (q.value(4).toString() == "YES") line += " identity";
            if (q.value(5).toString() == "NO") line += " not null";
            out << line;
        }
        return out;
    }

    Connection db;
};

} // namespace

TEST_F(ServerExportTableTest, ColumnsWithBothExtras)
{
    const Recordset rs =
        exportTable({{"FRMID", FieldType::Integer, 4, true}, {"NAME", FieldType::VarWChar, 50, true}}, {});
    // The two flags ask for both extras: DTEXID goes before the recordset's own fields and
    // DTEXTMST after them.
    auto made = createServerExportTable(rs, "EXPORT1", db, {true, true});
    ASSERT_TRUE(made) << made.error().description.toStdString();
    EXPECT_EQ(*made, ExportOutcome::Written);
    EXPECT_EQ(columnsOf("export1"),
              (QStringList{"dtexid bigint identity not null", "frmid integer", "name character varying(50)",
                           "dtextmst timestamp without time zone default now() not null"}));
    // The identity numbers the rows the data view appends by name.
    QSqlQuery q(db.database());
    // DTEXID and DTEXTMST are left out on purpose: both are not null, so the insert works only if
    // the identity and the now() default fill them.
    ASSERT_TRUE(q.exec("INSERT INTO EXPORT1 (FRMID, NAME) VALUES (5, 'a'), (6, 'b')"));
    // Ordering by FRMID puts the row with 5 first; it was inserted first and so has identity 1.
    ASSERT_TRUE(q.exec("SELECT DTEXID FROM EXPORT1 ORDER BY FRMID"));
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toInt(), 1);
}

TEST_F(ServerExportTableTest, TypesBySizeAndKind)
{
    // WIDE and NARROW sit on either side of the limit: 4000 characters still give a varying
    // column, 4001 become text. CODE asks for 300 and is cut to 255, and a field of kind Other
    // falls back to text.
    const Recordset rs = exportTable({{"WIDE", FieldType::VarWChar, 4001, true},
                                      {"NARROW", FieldType::VarWChar, 4000, true},
                                      {"MEMO", FieldType::LongText, UnlimitedFieldSize, true},
                                      {"CODE", FieldType::Char, 300, true},
                                      {"AMOUNT", FieldType::Numeric, 12, true},
                                      {"PIC", FieldType::LongBinary, UnlimitedFieldSize, true},
                                      {"OK", FieldType::Boolean, 2, true},
                                      {"WHEN", FieldType::Date, 8, true},
                                      {"GUID", FieldType::Other, 16, true}},
                                     {});
    ASSERT_TRUE(createServerExportTable(rs, "TYPES", db, {}));
    // WHEN is a reserved word in PostgreSQL, so this also shows that such a column name gets
    // through. Without extras the list holds just the nine fields.
    EXPECT_EQ(columnsOf("types"),
              (QStringList{"wide text", "narrow character varying(4000)", "memo text", "code character(255)",
                           "amount numeric", "pic bytea", "ok boolean", "when timestamp without time zone",
                           "guid text"}));
}

TEST_F(ServerExportTableTest, ExistingTableStaysAndNothingToDefineGivesNoTable)
{
    QSqlQuery q(db.database());
    ASSERT_TRUE(q.exec("CREATE TABLE KEEP (OTHER integer)"));
    const Recordset rs = exportTable({{"FRMID", FieldType::Integer, 4, true}}, {});
    // Both extras are requested, yet the existing table gains neither them nor FRMID. The call
    // still reports Written, so callers cannot tell from the outcome whether the table is new.
    auto kept = createServerExportTable(rs, "KEEP", db, {true, true});
    ASSERT_TRUE(kept);
    EXPECT_EQ(*kept, ExportOutcome::Written);
    EXPECT_EQ(columnsOf("keep"), QStringList{"other integer"});

    // No fields and no extras leave nothing to define. That is a success with its own outcome, not
    // an error.
    auto nothing = createServerExportTable(exportTable({}, {}), "EMPTY", db, {});
    ASSERT_TRUE(nothing);
    EXPECT_EQ(*nothing, ExportOutcome::NothingToWrite);
    EXPECT_TRUE(columnsOf("empty").isEmpty());
}

TEST_F(ServerExportTableTest, NamesWithBlanksAreQuotedLongNamesAndRefusedStatementsAreErrors)
{
    const Recordset awkward = exportTable(
        {{"Roll No. (new)", FieldType::Integer, 4, true}, {"LEFT", FieldType::Integer, 4, true}}, {});
    ASSERT_TRUE(createServerExportTable(awkward, "Export (2)", db, {}));
    // A name with blanks keeps its capitals, while the plain LEFT, also a reserved word, is folded
    // to lower case.
    EXPECT_EQ(columnsOf("Export (2)"), (QStringList{"Roll No. (new) integer", "left integer"}));

    // PostgreSQL keeps 63 bytes of a name and cuts longer ones with a mere notice, so 64
    // characters must be refused before the server shortens them. The error has to name the
    // column.
    const QString longName(64, 'A');
    auto tooLong = createServerExportTable(exportTable({{longName, FieldType::Integer, 4, true}}, {}),
                                           "LONGCOL", db, {});
    ASSERT_FALSE(tooLong);
    EXPECT_TRUE(tooLong.error().description.contains(longName));
    EXPECT_TRUE(columnsOf("longcol").isEmpty());
    // The same limit holds for the table's name.
    EXPECT_FALSE(createServerExportTable(exportTable({{"A", FieldType::Integer, 4, true}}, {}),
                                         QString(64, 'T'), db, {}));
    // Exactly 63 characters is the longest name accepted.
    EXPECT_TRUE(createServerExportTable(exportTable({{QString(63, 'B'), FieldType::Integer, 4, true}}, {}),
                                        "FITS", db, {}));

    // Two names the server folds into one: its refusal comes back as an error.
    auto refused = createServerExportTable(
        exportTable({{"MARK", FieldType::Integer, 4, true}, {"mark", FieldType::Integer, 4, true}}, {}),
        "TWICE", db, {});
    ASSERT_FALSE(refused);
    EXPECT_FALSE(refused.error().description.isEmpty());
    // A refused statement must leave the connection usable for the caller.
    EXPECT_TRUE(db.isOpen());
}

// A default-constructed Connection must give an error result.
TEST(ServerExportTable, NeedsAServerConnection)
{
    const Recordset rs = exportTable({{"A", FieldType::Integer, 4, true}}, {});
    EXPECT_FALSE(createServerExportTable(rs, "T", Connection(), {}));
}
