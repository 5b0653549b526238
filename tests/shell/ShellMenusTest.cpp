#include "shell/ShellMenus.h"

#include "ShellFixture.h"

#include "core/Language.h"
#include "core/RunState.h"
#include "shell/ShellActions.h"
#include "support/OpenedPages.h"

#include <QAction>
#include <QDir>
#include <QMenu>
#include <QSignalSpy>

using namespace vendrel;
using namespace vendrel::test;

namespace {

class ShellMenusTest : public ShellTest
{
protected:
    // An empty question-bank database file in a folder of the program folder.
    QString makeBank(const QString& folder, const QString& name)
    {
        const QString dir = home.path() + folder;
        QDir().mkpath(dir);
        Connection c = Connection::openSqlite(dir + "/" + name + ".mdb", nullptr, true);
        c.close();
        return dir; // as an operator types it: no trailing separator
    }

    static QStringList entries(QMenu* menu)
    {
        QStringList out;
        for (QAction* a : menu->actions())
            out << (a->isSeparator() ? QStringLiteral("-") : a->text());
        return out;
    }
};

} // namespace

TEST_F(ShellMenusTest, NoLocationDisablesBothLocationMenus)
{
    ShellMenus menus;
    EXPECT_FALSE(menus.questionBankMenu(0)->isEnabled());
    EXPECT_FALSE(menus.questionBankMenu(4)->isEnabled());
    EXPECT_EQ(menus.openQuestionBank(LocationChoice::First), 0);
    EXPECT_EQ(messages.texts(), QStringList{"QBANK DATABASE ENTRY NOT FOUND!"});
    EXPECT_EQ(messages.shown[0].icon, MessageIcon::Warning);
}

TEST_F(ShellMenusTest, LocationsAreListedInIdOrderAndTheFirstRowOpens)
{
    const QString dir = makeBank("QB", "BANK3");
    addLocation(3, "Science", dir, "BANK3");
    addLocation(1, "Arts", dir, "BANK3");
    addLocation(2, "Commerce", dir, "BANK3");

    ShellMenus menus;
    EXPECT_EQ(entries(menus.questionBankMenu(0)), (QStringList{"Arts", "-", "Commerce", "-", "Science"}));
    EXPECT_EQ(entries(menus.questionBankMenu(4)), (QStringList{"Arts", "-", "Commerce", "-", "Science"}));
    EXPECT_EQ(menus.questionBankAction(2)->data().toInt(), 2);
    EXPECT_TRUE(menus.generatePaperAction(1)->isSeparator());

    RunState& st = runState();
    EXPECT_EQ(menus.openQuestionBank(LocationChoice::First), 3);
    EXPECT_TRUE(messages.shown.isEmpty()) << messages.texts().join("|").toStdString();
    EXPECT_EQ(st.GQBANKID, 3); // the first row the database returns
    EXPECT_EQ(st.GQBANKNAME, "Science");
    EXPECT_EQ(menus.GQBANKPATH, dir);
    EXPECT_TRUE(st.questionBankConnection.isOpen());

    // Mode 0 opens the current location.
    st.GQBANKID = 2;
    EXPECT_EQ(menus.openQuestionBank(LocationChoice::Current), 1);
    EXPECT_EQ(st.GQBANKNAME, "Commerce");
    st.GQBANKID = 9;
    EXPECT_EQ(menus.openQuestionBank(LocationChoice::Current), 0);
    EXPECT_EQ(messages.texts().last(), "QBANK DATABASE ENTRY NOT FOUND!");

    // A location added later (in the settings window) waits for the next start.
    addLocation(4, "Later", dir, "BANK3");
    EXPECT_EQ(menus.openQuestionBank(LocationChoice::First), 4);
    EXPECT_EQ(entries(menus.questionBankMenu(0)), (QStringList{"Arts", "-", "Commerce", "-", "Science"}));
}

TEST_F(ShellMenusTest, LocationRowChecks)
{
    const QString dir = makeBank("QB", "BANK");
    struct Case
    {
        QVariant folder, database;
        QString message;
        MessageIcon icon;
    } cases[] = {
        {QVariant(), "BANK", "QBANK DATA PATH NOT FOUND!", MessageIcon::Warning},
        {"   ", "BANK", "QBANK DATA PATH NOT FOUND!", MessageIcon::Warning},
        {dir, QVariant(), "QBANK DATABASE NAME MISSING!", MessageIcon::Warning},
        {dir, "  ", "QBANK DATABASE NAME MISSING", MessageIcon::Warning},
        {dir, "NOSUCH", "Please check file NOSUCH !\r\nAt location:" + dir, MessageIcon::None},
    };
    for (const Case& c : cases) {
        exec("DELETE FROM T000MASTER WHERE MSTID=701");
        addLocation(5, "Bank", c.folder, c.database);
        messages.shown.clear();
        ShellMenus menus;
        EXPECT_EQ(menus.openQuestionBank(LocationChoice::First), 0) << c.message.toStdString();
        ASSERT_EQ(messages.shown.size(), 1) << c.message.toStdString();
        EXPECT_EQ(messages.shown[0].text, c.message);
        EXPECT_EQ(messages.shown[0].icon, c.icon) << c.message.toStdString();
    }
}

// A location list that cannot be read is an error of its own, told with its
// number and description under the stop icon.
TEST_F(ShellMenusTest, ALocationListThatCannotBeReadIsToldAsAnError)
{
    ShellMenus menus;
    exec("ALTER TABLE T000MASTER RENAME TO T000OLD");
    EXPECT_EQ(menus.openQuestionBank(LocationChoice::First), 0);
    ASSERT_EQ(messages.shown.size(), 1);
    EXPECT_TRUE(messages.shown[0].text.startsWith("ERROR#")) << messages.shown[0].text.toStdString();
    EXPECT_TRUE(messages.shown[0].text.contains('\r'));
    EXPECT_TRUE(messages.shown[0].text.contains("T000MASTER")) << "the description says what failed";
    EXPECT_EQ(messages.shown[0].icon, MessageIcon::Critical);
    exec("ALTER TABLE T000OLD RENAME TO T000MASTER");
}

// The list unreadable when the menus are built: they are left as built so
// far (no entries, not disabled as for no location) and the failure is told.
TEST_F(ShellMenusTest, ALocationListThatCannotBeReadStopsTheMenusWhereTheyAre)
{
    exec("ALTER TABLE T000MASTER RENAME TO T000OLD");
    ShellMenus menus;
    exec("ALTER TABLE T000OLD RENAME TO T000MASTER");
    for (int index : {0, 4}) {
        EXPECT_TRUE(menus.questionBankMenu(index)->isEnabled()) << index;
        EXPECT_TRUE(menus.questionBankMenu(index)->actions().isEmpty()) << index;
    }
    ASSERT_EQ(messages.shown.size(), 1);
    EXPECT_TRUE(messages.shown[0].text.startsWith("ERROR#")) << messages.shown[0].text.toStdString();
    EXPECT_TRUE(messages.shown[0].text.contains("T000MASTER")) << messages.shown[0].text.toStdString();
    EXPECT_EQ(messages.shown[0].icon, MessageIcon::Critical);
}

TEST_F(ShellMenusTest, DesignMenuTextsFollowTheBlockName)
{
    addText(0, 470, "Remove Test ID");
    ASSERT_TRUE(loadLanguage(0).ok());
    ShellMenus menus;
    struct Case
    {
        const char* block;
        const char* first;
    } cases[] = {
        {"test id", "Remove Test ID"}, {"INFO", "Delete Block"},        {"image", "Delete Image"},
        {"LABEL", "Delete Label"},     {"Question", "Delete Question"}, {"form id", "Delete Form ID"},
    };
    for (const Case& c : cases) {
        menus.translateDesignMenu("BLOCK", "7", c.block);
        EXPECT_EQ(menus.designAction(0)->text(), c.first) << c.block;
    }
    EXPECT_EQ(menus.designAction(1)->text(), "Bring to Front");
    EXPECT_EQ(menus.designAction(2)->text(), "Send to Back");

    // A chosen entry hands the element back to the designer.
    menus.translateDesignMenu("LABEL", "12", "LABEL");
    QSignalSpy spy(&menus, &ShellMenus::onDesignAction);
    menus.designAction(2)->trigger();
    ASSERT_EQ(spy.size(), 1);
    EXPECT_EQ(spy[0][0].toInt(), 2);
    EXPECT_EQ(spy[0][1].toString(), "LABEL");
    EXPECT_EQ(spy[0][2].toString(), "12");
    EXPECT_EQ(menus.designCaption(), "LABEL");
    EXPECT_EQ(menus.designTag(), "12");
}

// In English the popup menus and the support entries carry their built-in captions.
TEST_F(ShellMenusTest, EnglishMenuTitlesAndSupportEntries)
{
    ShellMenus menus;
    menus.translateSupportMenu();
    EXPECT_EQ(menus.settingsMenu(16)->title(), "Downloads");
    EXPECT_EQ(menus.settingsMenu(17)->title(), "Support");
    EXPECT_EQ(menus.questionBankMenu(0)->title(), "Question Bank");
    EXPECT_EQ(menus.questionBankMenu(4)->title(), "Generate Paper");
    EXPECT_EQ(menus.designMenu()->title(), "Design");
    const std::pair<int, const char*> support[] = {
        {0, "Online Support Utility"}, {1, "Support Webpage"},     {11, "DUZ Demo Video"},
        {12, "DUZ Printing Guide"},    {13, "DUZ Scanning Guide"}, {14, "DUZ User Guide"},
        {21, "QPG User Guide"},        {22, "QPG Demo Video"},     {31, "Sample Data For Practice"},
    };
    for (const auto& [index, text] : support) {
        QAction* a = menus.supportAction(index);
        ASSERT_NE(a, nullptr) << index;
        EXPECT_EQ(a->text(), text) << index;
    }
}

TEST_F(ShellMenusTest, SupportAndDownloadTextsAndAddresses)
{
    addText(3, 1369, QString::fromUtf8("Página de soporte"));
    addText(3, 1354, QString::fromUtf8("Actualización"));
    ASSERT_TRUE(loadLanguage(3).ok());
    install("[Web]\nSite=https://help.example.net/\n");

    ShellMenus menus;
    menus.translateSupportMenu();
    menus.translateDownloadMenu();
    EXPECT_EQ(menus.supportAction(1)->text(), QString::fromUtf8("Página de soporte"));
    EXPECT_EQ(menus.supportAction(0)->text(), "Online Support Utility");
    EXPECT_EQ(menus.supportAction(31)->text(), "Sample Data For Practice");
    EXPECT_EQ(menus.supportAction(23), nullptr); // hidden entries are not offered
    // The layout download has no language text: its caption stays.
    EXPECT_EQ(menus.supportAction(32)->text(), "Download Sheet Layouts");
    EXPECT_TRUE(menus.addressOf(menus.supportAction(32)).isEmpty());
    EXPECT_EQ(menus.downloadAction(0)->text(), QString::fromUtf8("Actualización"));
    EXPECT_EQ(menus.downloadAction(13)->text(), "Scanner Drivers");

    // Nine visible support entries and the layout download in four groups,
    // fourteen downloads in four groups.
    int supportEntries = 0, supportSeparators = 0;
    for (QAction* a : menus.settingsMenu(17)->actions())
        (a->isSeparator() ? supportSeparators : supportEntries)++;
    EXPECT_EQ(supportEntries, 10);
    EXPECT_EQ(supportSeparators, 3);
    int downloads = 0, downloadSeparators = 0;
    for (QAction* a : menus.settingsMenu(16)->actions())
        (a->isSeparator() ? downloadSeparators : downloads)++;
    EXPECT_EQ(downloads, 14);
    EXPECT_EQ(downloadSeparators, 3);

    // The support entry opens the same page as the contact link.
    EXPECT_EQ(menus.addressOf(menus.supportAction(1)), supportPageUrl());
    EXPECT_EQ(supportPageUrl().toString(), "https://help.example.net/support.htm");
    EXPECT_EQ(helpPageUrl().toString(),
              "https://help.example.net/webinfo/Help.aspx?ModuleId=11&TopID=173&GRP=DUZ");
}

// A Support or Downloads entry chosen opens its own address; a location
// entry chosen opens nothing by itself (the tile that shows it acts on it).
TEST_F(ShellMenusTest, ChosenEntriesOpenTheirAddressesAndLocationsNothing)
{
    const QString dir = makeBank("QB", "BANK");
    addLocation(1, "Arts", dir, "BANK");
    install("[Web]\nSite=https://help.example.net/\n");
    ShellMenus menus;
    test::OpenedPages pages;
    QAction* chosen[] = {menus.supportAction(1), menus.supportAction(14), menus.downloadAction(0),
                         menus.downloadAction(13)};
    QList<QUrl> expected;
    for (QAction* a : chosen) {
        ASSERT_NE(a, nullptr);
        ASSERT_FALSE(menus.addressOf(a).isEmpty()) << a->text().toStdString();
        expected << menus.addressOf(a);
        a->trigger();
    }
    EXPECT_EQ(pages.opened, expected);
    menus.questionBankAction(0)->trigger();
    menus.generatePaperAction(0)->trigger();
    EXPECT_EQ(pages.opened.size(), expected.size());
    EXPECT_TRUE(messages.shown.isEmpty()) << messages.texts().join('|').toStdString();

    // The design menu before any element, and the English text of a test block's entry.
    EXPECT_EQ(menus.designAction(0)->text(), "Delete");
    menus.translateDesignMenu("BLOCK", "3", "Test ID");
    EXPECT_EQ(menus.designAction(0)->text(), "Delete Test ID");
}
