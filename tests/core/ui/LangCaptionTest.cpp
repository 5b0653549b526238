/*
 * Checks how a control's caption is replaced by the text of the loaded language and when the given
 * default steps in. The fixture keeps a few French texts in a temporary database and puts its
 * connection in the run state; loadLanguage then makes the rows available and setLanguageCaption
 * looks up one number. The caption, the returned text and the tooltip are checked together, as a
 * tooltip is added only with a translation.
 */
#include "core/ui/LangCaption.h"
#include "core/Database.h"
#include "core/Language.h"
#include "core/RunState.h"

#include "support/TempProgramFolder.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

#include <gtest/gtest.h>

#include <memory>

using namespace vendrel;

namespace {

class LangCaptionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The temporary folder is a member and so exists before SetUp runs.
        Connection c = Connection::openSqlite(home.file("DATA/DBOMR12.mdb"), nullptr, true);
        ASSERT_TRUE(c.isOpen());
        ASSERT_TRUE(
            database()
                .execute("CREATE TABLE T000MASTER (ID INTEGER, MSTID INTEGER, CRIT1 INTEGER, CRIT2 INTEGER, "
                         "DESCR TEXT)",
                         c)
                .ok());
        ASSERT_TRUE(
            database()
                .execute("INSERT INTO T000MASTER VALUES (1, 5000, 1, 10, 'Lire'), (2, 5000, 1, 11, NULL), "
                         "(3, 5000, 1, 12, '')",
                         c)
                .ok());
        // loadLanguage is given no connection, so this must be set before a test calls it.
        runState().dataConnection = c;
    }
    test::TempProgramFolder home;
};

TEST_F(LangCaptionTest, TranslatedControlsKeepTheirEnglishCaptionAsTooltip)
{
    ASSERT_TRUE(loadLanguage(1).ok());
    QLabel label("Read");
    QPushButton button("Read");
    QCheckBox check("Read");
    QRadioButton radio("Read");
    QGroupBox frame("Read");
    // The group box keeps its caption as a title and the others as text, yet one call has to serve
    // them all.
    QWidget* controls[] = {&label, &button, &check, &radio, &frame};
    for (QWidget* w : controls) {
        EXPECT_EQ(setLanguageCaption(10, w, "READ"), "Lire");
        EXPECT_EQ(w->toolTip(), "Read") << w->metaObject()->className();
    }
    EXPECT_EQ(label.text(), "Lire");
    EXPECT_EQ(frame.title(), "Lire");

    // A later change of language leaves the tooltip alone.
    EXPECT_EQ(setLanguageCaption(10, &label, "READ"), "Lire");
    EXPECT_EQ(label.toolTip(), "Read");
    // A control with a tooltip of its own keeps it.
    QPushButton tipped("Stop");
    tipped.setToolTip("Stops the batch");
    setLanguageCaption(10, &tipped, "STOP");
    EXPECT_EQ(tipped.toolTip(), "Stops the batch");

    // An empty text in the database is put on the control.
    QLabel empty("Cancel");
    // Number 12 holds an empty text, which counts as a translation; number 11 holds Null, which
    // does not.
    EXPECT_EQ(setLanguageCaption(12, &empty, "CANCEL"), "");
    EXPECT_EQ(empty.text(), "");
    EXPECT_EQ(empty.toolTip(), "Cancel");
}

// Each case loads a language, asks for a number and compares both the returned text and the
// caption. When the default is empty as well, the control keeps its caption and that caption is
// returned.
TEST_F(LangCaptionTest, WithoutATextTheDefaultIsUsed)
{
    struct Case
    {
        int language, number;
        QString defaultText, result, caption;
    } cases[] = {
        {1, 11, "CLOSE", "CLOSE", "CLOSE"}, // Null text
        {1, 99, "CLOSE", "CLOSE", "CLOSE"}, // no row
        {1, 99, "", "Design", "Design"},    // no row, no default: caption unchanged
        {0, 10, "CLOSE", "CLOSE", "CLOSE"}, // a language without rows
    };
    for (const Case& c : cases) {
        // Loading a language that has no rows still succeeds.
        ASSERT_TRUE(loadLanguage(c.language).ok());
        QPushButton b("Design");
        EXPECT_EQ(setLanguageCaption(c.number, &b, c.defaultText), c.result);
        EXPECT_EQ(b.text(), c.caption);
        EXPECT_EQ(b.toolTip(), "") << "no tooltip without a translation";
    }
    // No rows loaded at all.
    runState().languageRows = Recordset();
    QLabel l("x");
    EXPECT_EQ(setLanguageCaption(10, &l, "DEF"), "DEF");
    // Without a control the text is still worked out and returned.
    EXPECT_EQ(setLanguageCaption(10, nullptr, "DEF"), "DEF");
}

} // namespace
