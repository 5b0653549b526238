/*
 * Pins down how SQL written with square brackets and TOP, and names that come from data, are
 * turned into text the database engines accept. The first three tests are table-driven or direct
 * calls on plain strings and need no database. The last one runs the program's SQL functions
 * through a real connection, once for each engine, so that a statement using them gives the same
 * text on SQLite and PostgreSQL. A name that cannot be written safely comes out as an empty
 * string, or stays as it was inside a translated statement.
 */
#include "platform/db/SqlDialect.h"

#include "support/EngineConnection.h"

#include <QSqlQuery>

#include <gtest/gtest.h>

using namespace vendrel;

namespace {

TEST(SqlDialect, IdentifiersBuiltFromData)
{
    struct Case
    {
        const char* name;
        // Whether a name may carry a parenthesised number: the same TBLDATA name passes with this
        // flag and is refused without it.
        bool parens;
        bool safe;
        // What ident() returns. Names with parentheses gain quotes, and reserved words are also
        // lower-cased, because PostgreSQL folds unquoted names to lower case and a quoted "LEFT"
        // would no longer match.
        const char* written;
    } cases[] = {
        {"T600SHEET", false, true, "T600SHEET"},
        {"TBLDATA_1234001(5)", true, true, "\"TBLDATA_1234001(5)\""},
        {"TBLDATA_1234001(5)", false, false, ""},
        {"T600SHEET; DROP TABLE X", true, false, ""},
        {"name\"quote", true, false, ""},
        {"", true, false, ""},
        {"ÄBC", true, false, ""},
        {"LEFT", true, true, "\"left\""},
        {"Order", true, true, "\"order\""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SqlDialect::isSafeIdentifier(c.name, c.parens), c.safe) << c.name;
        // ident() takes no flag, so its result is compared just for the rows that allow
        // parentheses.
        if (c.parens) {
            EXPECT_EQ(SqlDialect::ident(c.name).toStdString(), std::string(c.written)) << c.name;
        }
    }
}

TEST(SqlDialect, TranslatesBracketsAndTop)
{
    // TOP n leaves the select list and returns as LIMIT n at the very end, after ORDER BY, with a
    // closing semicolon dropped. Brackets inside a string literal are data and stay, as do
    // brackets around a name that is not a valid identifier.
    struct Case
    {
        const char* in;
        const char* out;
    } cases[] = {
        {"SELECT * FROM [T600SHEET]", "SELECT * FROM T600SHEET"},
        {"DELETE FROM [TBLDATA_1(2)] WHERE X='[keep]'", "DELETE FROM \"TBLDATA_1(2)\" WHERE X='[keep]'"},
        {"SELECT TOP 1 ID FROM T605TEST ORDER BY ID", "SELECT ID FROM T605TEST ORDER BY ID LIMIT 1"},
        {"SELECT DISTINCT TOP 5 A FROM B;", "SELECT DISTINCT A FROM B LIMIT 5"},
        {"SELECT [bad name] FROM X", "SELECT [bad name] FROM X"},
        {"SELECT [LEFT] FROM T601DATA", "SELECT \"left\" FROM T601DATA"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SqlDialect::translate(c.in, SqlEngine::Sqlite).toStdString(), std::string(c.out)) << c.in;
}

TEST(SqlDialect, LeadingNumberAndPatternFormat)
{
    EXPECT_DOUBLE_EQ(SqlDialect::leadingNumberSkippingBlanks("12ab"), 12);
    // Blanks are skipped even between digits: " 1 2.5x" is read as 12.5, and the x ends the
    // number.
    EXPECT_DOUBLE_EQ(SqlDialect::leadingNumberSkippingBlanks(" 1 2.5x"), 12.5);
    EXPECT_DOUBLE_EQ(SqlDialect::leadingNumberSkippingBlanks("-3"), -3);
    EXPECT_DOUBLE_EQ(SqlDialect::leadingNumberSkippingBlanks("a1"), 0);
    EXPECT_DOUBLE_EQ(SqlDialect::leadingNumberSkippingBlanks(""), 0);
    EXPECT_EQ(SqlDialect::formatNumberByPattern(7, "000"), "007");
    // The zeros set a minimum width and never cut digits off.
    EXPECT_EQ(SqlDialect::formatNumberByPattern(1234, "000"), "1234");
    EXPECT_EQ(SqlDialect::formatNumberByPattern(2.345, "0.00"), "2.35");
    EXPECT_EQ(SqlDialect::formatNumberByPattern(1234567, "#,##0"), "1,234,567");
    // The sign does not count towards the pattern's two digits.
    EXPECT_EQ(SqlDialect::formatNumberByPattern(-5, "00"), "-05");
}

class DialectFunctions : public ::testing::TestWithParam<SqlEngine>
{
};

TEST_P(DialectFunctions, SqlFunctionsAgreeOnBothEngines)
{
    test::EngineDatabase db(GetParam());
    ASSERT_TRUE(db.conn.isOpen()) << db.error.toStdString();
    struct Case
    {
        const char* expr;
        const char* result;
    } cases[] = {
        {"VAL('42abc')", "42"},           {"VAL('x')", "0"},
        {"VBFORMAT(7, '000')", "007"},    {"VBFORMAT(2.345, '0.00')", "2.35"},
        {"SUBSTR('abcdef', 1, 2)", "ab"}, {"INSTR('abc', 'c')", "3"},
    };
    for (const Case& c : cases) {
        QSqlQuery q(db.conn.database());
        ASSERT_TRUE(q.exec(QStringLiteral("SELECT %1").arg(QLatin1String(c.expr)))) << c.expr;
        ASSERT_TRUE(q.next());
        const QVariant v = q.value(0);
        // Drivers may hand a number back as a double or as another type; doubles are formatted
        // here so that both engines compare as "42".
        const QString text = v.typeId() == QMetaType::Double ? QString::number(v.toDouble()) : v.toString();
        EXPECT_EQ(text.toStdString(), std::string(c.result)) << c.expr;
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, DialectFunctions, ::testing::Values(SqlEngine::Sqlite, SqlEngine::Postgres),
                         [](const auto& info) { return std::string(test::engineName(info.param)); });

} // namespace
