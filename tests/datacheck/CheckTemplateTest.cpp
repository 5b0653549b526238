// The data window's sheet list entries, its template of a sheet while a
// reading station works on the same data database, and its settings.

#include "layout/CheckTemplate.h"
#include "core/RunState.h"
#include "datacheck/DataCheckSettings.h"
#include "datacheck/SheetLists.h"
#include "reading/ReadingSession.h"
#include "support/DataDatabase.h"

#include <gtest/gtest.h>

using namespace vendrel;

namespace {

using DataDatabaseTest = test::DataDatabaseTest;

} // namespace

TEST(SheetListEntries, TestNumberOfAShownText)
{
    EXPECT_EQ(testIdOfEntry(QStringLiteral("1203-MID TERM")), 1203);
    // The number is what stands before the first dash, with the blanks around it ignored; text
    // there that is no number gives 0.
    EXPECT_EQ(testIdOfEntry(QStringLiteral(" 42 -X-Y")), 42);
    EXPECT_EQ(testIdOfEntry(QStringLiteral("abc-x")), 0);
    EXPECT_EQ(testIdOfEntry(QString()), 0);
}

TEST_F(DataDatabaseTest, AReadingStationKeepsItsTemplateWhileTheDataWindowChoosesAnotherSheet)
{
    exec(QStringLiteral("UPDATE T000MASTER SET DESCR='1' WHERE MSTID=602 AND ID=26")); // built-in layouts
    // A template row of the shared table that another program version left.
    exec(QStringLiteral("INSERT INTO T603ANSWER (ID, EXID, SHEETID, BLOCKID) VALUES (900, 0, 232, 'Info')"));

    ReadingSessionRequest request;
    request.readerType = ReaderType::Forms;
    request.sheetId = 231;
    // The session stays open while the other sheet's template is loaded below, so both templates
    // exist at the same time.
    auto session = openReadingSession(db, request);
    ASSERT_TRUE(session) << session.error().description.toStdString();
    const QString answersBefore = rows(QStringLiteral("SELECT * FROM T603ANSWER ORDER BY ID")).join('\n');
    // This is a copy, not a reference: a reference would follow any change to the session's rows
    // and the comparison below could not fail.
    const std::vector<TemplateRow> before = session->readingTemplate.rows;
    ASSERT_FALSE(before.empty());

    auto other = loadCheckTemplate(db, 232);
    ASSERT_TRUE(other) << other.error().description.toStdString();
    EXPECT_FALSE(other->empty());
    EXPECT_EQ(other->front().sheetId, 232);

    // The sizes have to agree before the loop, which indexes both lists by the same position.
    ASSERT_EQ(session->readingTemplate.rows.size(), before.size());
    for (size_t i = 0; i < before.size(); ++i) {
        EXPECT_EQ(session->readingTemplate.rows[i].sheetId, 231);
        EXPECT_EQ(session->readingTemplate.rows[i].blockId, before[i].blockId);
    }
    // Listing another sheet's template writes nothing to the shared table.
    EXPECT_EQ(rows(QStringLiteral("SELECT * FROM T603ANSWER ORDER BY ID")).join('\n'), answersBefore);
}

TEST_F(DataDatabaseTest, TheFourSettingsAreBytesWithSafeFallbacks)
{
    // The values 5 and 2 are taken as they are. The text "x" is no number and 999 does not fit a
    // byte; both settings come out as 0. Cutting 999 down to its low byte would have given 231
    // instead.
    const struct
    {
        int id;
        const char* value;
    } rowsSet[] = {{7, "5"}, {13, "x"}, {34, "2"}, {61, "999"}};
    for (const auto& r : rowsSet)
        exec(QStringLiteral("UPDATE T000MASTER SET DESCR=? WHERE MSTID=602 AND ID=?"),
             {QLatin1String(r.value), r.id});
    auto s = loadDataCheckSettings(db);
    ASSERT_TRUE(s) << s.error().description.toStdString();
    EXPECT_EQ(s->formIdLength, 5);
    EXPECT_EQ(s->sorterLength, 0);
    EXPECT_EQ(s->seriesDigits, 2);
    EXPECT_EQ(s->fileLink, 0);
    EXPECT_TRUE(s->keyLengthSet());
    exec(QStringLiteral("UPDATE T000MASTER SET DESCR='0' WHERE MSTID=602 AND ID=7"));
    // The settings are loaded anew here, so the row just changed is seen: a form ID length of 0
    // counts as no key length set.
    EXPECT_FALSE(loadDataCheckSettings(db)->keyLengthSet());
}
