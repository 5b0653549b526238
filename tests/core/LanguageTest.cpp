#include "core/Language.h"
#include "core/Database.h"
#include "core/RunState.h"

#include "support/EngineConnection.h"
#include "support/TempProgramFolder.h"

#include <gtest/gtest.h>

using namespace vendrel;

namespace {

// A data database holding language rows: (ID, language, text number, text).
class LanguageTexts : public ::testing::TestWithParam<SqlEngine>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(db.conn.isOpen()) << db.error.toStdString();
        ASSERT_TRUE(
            database()
                .execute("CREATE TABLE T000MASTER (ID INTEGER, NAME VARCHAR(255), MSTID INTEGER, CRIT1 "
                         "INTEGER, CRIT2 INTEGER, CRIT3 INTEGER, CRIT4 VARCHAR(255), DESCR TEXT)",
                         db.conn)
                .ok());
        struct Row
        {
            int id, mstid, lang, number;
            QVariant text;
        } rows[] = {
            {1, 5000, 1, 25, QStringLiteral("हाँ")},
            {2, 5000, 1, 30, QString("")}, // empty text
            {3, 5000, 1, 31, QVariant()},  // Null text
            {5, 5000, 1, 40, QStringLiteral("first")},
            {4, 5000, 1, 40, QStringLiteral("lower id")}, // same number, lower ID wins
            {6, 5000, 3, 25, QStringLiteral("Sí")},
            {7, 602, 1, 26, QStringLiteral("not a language row")},
        };
        for (const Row& r : rows)
            ASSERT_TRUE(
                database()
                    .execute("INSERT INTO T000MASTER (ID, MSTID, CRIT1, CRIT2, DESCR) VALUES (?, ?, ?, ?, ?)",
                             db.conn, {r.id, r.mstid, r.lang, r.number, r.text})
                    .ok());
        runState().dataConnection = db.conn;
    }

    test::TempProgramFolder home;
    test::EngineDatabase db{GetParam()};
};

TEST_P(LanguageTexts, LookupFallsBackToTheEnglishDefault)
{
    // Nothing loaded yet: every lookup gives the default.
    EXPECT_EQ(languageText(25, "Yes"), "Yes");

    ASSERT_TRUE(loadLanguage(1).ok());
    struct Case
    {
        int number;
        QString fallback, expected;
    } cases[] = {
        {25, "Yes", QStringLiteral("हाँ")},
        {26, "No", "No"},      // no row of that number (a row 26 exists in another MSTID)
        {30, "Empty", ""},     // an empty text is a text
        {31, "Null", "Null"},  // a Null text gives the default
        {40, "x", "lower id"}, // the row with the lower ID wins
        {25, "", QStringLiteral("हाँ")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(languageText(c.number, c.fallback), c.expected) << c.number;

    // A later load replaces the rows.
    ASSERT_TRUE(loadLanguage(3).ok());
    EXPECT_EQ(languageText(25, "Yes"), QStringLiteral("Sí"));
    EXPECT_EQ(languageText(40, "x"), "x");

    // A language without rows gives the defaults everywhere.
    ASSERT_TRUE(loadLanguage(0).ok());
    EXPECT_EQ(runState().languageRows.recordCount(), 0);
    EXPECT_EQ(languageText(25, "Yes"), "Yes");

    // A closed recordset gives the default too.
    ASSERT_TRUE(loadLanguage(1).ok());
    runState().languageRows.close();
    EXPECT_EQ(languageText(25, "Yes"), "Yes");
}

TEST_P(LanguageTexts, LoadFailureReachesTheCaller)
{
    ASSERT_TRUE(database().execute("DROP TABLE T000MASTER", db.conn).ok());
    EXPECT_FALSE(loadLanguage(1).ok());
}

INSTANTIATE_TEST_SUITE_P(Engines, LanguageTexts, ::testing::Values(SqlEngine::Sqlite, SqlEngine::Postgres),
                         [](const auto& info) { return std::string(test::engineName(info.param)); });

} // namespace
