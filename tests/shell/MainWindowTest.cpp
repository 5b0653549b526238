/*
 * Drives the shell's main window as an operator would: a test prepares installation lines,
 * settings rows and fake modules, loads the window with open(), clicks tiles by object name and
 * checks which windows, messages, log entries and captions result. What a click opened is read
 * back from the fakes, what it told the operator from the recorded messages, and loaded values
 * from the shared runState(). Order matters: preparation comes before open() where loading has to
 * see it, and answers to dialogs and message boxes are set before the click, because the click
 * does not return until they are answered. The database status line is tested by itself, without
 * the window.
 */
#include "shell/MainWindow.h"

#include "ShellFixture.h"

#include "core/RunState.h"
#include "core/ui/PasswordDialog.h"
#include "shell/HomeScreen.h"
#include "shell/HomeTiles.h"
#include "shell/ShellMenus.h"

#include "support/PgServer.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QEnterEvent>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <functional>
#include <stdexcept>

using namespace vendrel;
using namespace vendrel::test;

namespace {

// The window is made by open() and not during set-up, so that each test can first write the
// installation, settings and texts that loading reads. The helpers reach widgets by object name,
// so renaming a widget in the shell breaks these tests at run time, not when compiling.
class MainWindowTest : public ShellTest
{
protected:
    FakeModules fakes;
    // Null until open() runs and again after a reset(). The helpers below dereference it
    // unchecked, so they need a loaded window.
    std::unique_ptr<MainWindow> window;

    void TearDown() override
    {
        // The window goes while the fixture's set-up still stands, and settle() lets pending
        // events run before the base class clears up. After the base TearDown the window's own
        // destruction could no longer rely on that set-up.
        window.reset();
        settle();
        ShellTest::TearDown();
    }

    // Loads the main window (after install.ini and the settings are in place) and activates it.
    MainWindow& open()
    {
        // An assignment builds the new window before it deletes an old one. Tests that open more
        // than once therefore reset the window first, so that two main windows do not exist
        // together.
        window = std::make_unique<MainWindow>();
        window->resize(1280, 800);
        window->show();
        // Called directly, so the home screen's state does not depend on when, or whether, the
        // platform delivers an activation event.
        window->refreshHome();
        return *window;
    }

    // Searches the whole widget tree and gives null when there is no QLabel of that name.
    QLabel* label(const char* name) { return window->findChild<QLabel*>(QString::fromLatin1(name)); }
    void click(const char* name)
    {
        // The assertion leaves only this helper, not the test that called it. On a disabled label
        // the click has no effect, because Qt widgets pass over mouse events while disabled.
        QLabel* l = label(name);
        ASSERT_NE(l, nullptr) << name;
        QTest::mouseClick(l, Qt::LeftButton, {}, l->rect().center());
    }
    // isHidden() reads the widget's own hidden flag, so the answer does not depend on whether the
    // main window itself is on screen.
    bool homeShown() const { return !window->body()->isHidden(); }
    int childWindows() const
    {
        // Hidden subwindows stay in subWindowList(), so they are left out of the count here.
        int n = 0;
        for (QMdiSubWindow* sub : window->workspace()->subWindowList())
            n += sub->isHidden() ? 0 : 1;
        return n;
    }
    QStringList enabledTiles()
    {
        // isEnabled() also reads false when a parent is disabled, so this reports what the
        // operator can really use. The names come in the order of the list, and callers sort them
        // before comparing.
        QStringList out;
        for (const char* name :
             {"lblAnsO1", "lblAnsO2", "lblAnsO3", "lblAnsO4", "lblFrmO1", "lblFrmO2", "lblQpgO1", "lblQpgO2",
              "lblSetO1", "lblSetO2", "lblSetO3", "lblSetO4", "lblSetO5", "lblSetO6", "imgQPGSet"})
            if (label(name)->isEnabled()) out << QString::fromLatin1(name);
        return out;
    }
};

// The settings tiles that stay enabled in supervised mode whatever the module lists hold. lblSetO4
// is left out because it follows setting 70, so the rows that expect it add it themselves.
const QStringList SettingsGroup{"lblSetO1", "lblSetO2", "lblSetO3", "lblSetO5", "lblSetO6", "imgQPGSet"};

} // namespace

TEST_F(MainWindowTest, TilesFollowInstallationAndModuleSettings)
{
    // Each row pairs installation lines and the values of settings 67 to 70 with the tiles
    // expected to be enabled. Without SUPERVISED the lists have no say: all four are "0" and all
    // tiles are on. "2,3" enables lblAnsO2 and lblAnsO3 while "23" enables neither, so entries are
    // matched as whole numbers. "9" enables all four lblAns tiles. In the station row the lists 9,
    // 20 and 1 enable nothing, and only the two form tiles, lblSetO5 and lblSetO6 remain.
    struct Case
    {
        const char* ini;
        const char *checker, *reader, *paper, *design;
        QStringList enabled;
    } cases[] = {
        {"", "0", "0", "0", "0",
         QStringList{"lblAnsO1", "lblAnsO2", "lblAnsO3", "lblAnsO4", "lblFrmO1", "lblFrmO2", "lblQpgO1",
                     "lblQpgO2", "lblSetO4"} +
             SettingsGroup},
        {"SUPERVISED=1", "2,3", "0", "0", "0", QStringList{"lblAnsO2", "lblAnsO3"} + SettingsGroup},
        {"SUPERVISED=1", "23", "0", "0", "0", SettingsGroup},
        {"SUPERVISED=1", "9", "11", "20", "1",
         QStringList{"lblAnsO1", "lblAnsO2", "lblAnsO3", "lblAnsO4", "lblFrmO1", "lblQpgO1", "lblQpgO2",
                     "lblSetO4"} +
             SettingsGroup},
        {"SUPERVISED=1", "0", "0", "0", "0", SettingsGroup},
        {"STATION=1\nSUPERVISED=1", "9", "10", "20", "1", {"lblFrmO1", "lblFrmO2", "lblSetO5", "lblSetO6"}},
    };
    for (const Case& c : cases) {
        // Names the row in a failure message, since all rows fail on the same line.
        SCOPED_TRACE(testing::Message()
                     << c.ini << " / " << c.checker << " " << c.reader << " " << c.paper << " " << c.design);
        // Installation and settings are written before open(), because the tiles are worked out
        // from them when the window loads.
        install(QStringLiteral("[Installation]\n") + QString::fromLatin1(c.ini) + "\n");
        setSetting(67, c.checker);
        setSetting(68, c.reader);
        setSetting(69, c.paper);
        setSetting(70, c.design);
        open();
        // Both lists are sorted, so that the comparison is about which tiles are enabled and not
        // about the order in which rows name them.
        QStringList expected = c.enabled, actual = enabledTiles();
        expected.sort();
        actual.sort();
        EXPECT_EQ(actual, expected);
        // Without this the next open() would build its window while this one still exists.
        window.reset();
    }
}

TEST_F(MainWindowTest, DisabledTileRaisesNoClick)
{
    // The module is registered although it must not open: an empty fakes.opened then shows that
    // the click was ignored, and not that there was nothing to open.
    fakes.child("TEST");
    install("[Installation]\nSUPERVISED=1\n");
    open();
    // Checked first, because the click below proves nothing if the tile is enabled.
    ASSERT_FALSE(label("lblAnsO1")->isEnabled());
    click("lblAnsO1");
    EXPECT_TRUE(fakes.opened.empty());
    EXPECT_TRUE(homeShown());
}

// In English every heading and tile shows its own caption, the settings
// group no heading of its own.
TEST_F(MainWindowTest, EnglishCaptionsOfTheHeadingsAndTiles)
{
    open();
    const char* const captions[][2] = {
        {"lblAnsH", "Answer Sheet Checker"},
        {"lblFrmH", "Survey & Zoze Davozo"},
        {"lblQpgH", "Question Paper Generator"},
        {"lblAnsO1", "Define Test"},
        {"lblAnsO2", "Answer Key"},
        {"lblAnsO3", "Read Sheets"},
        {"lblAnsO4", "View Results"},
        {"lblFrmO1", "Read Sheets"},
        {"lblFrmO2", "Manage Data"},
        {"lblQpgO1", "Question Bank"},
        {"lblQpgO2", "Generate Paper"},
        {"lblSetO1", "Settings"},
        {"lblSetO2", "Support"},
        {"lblSetO3", "Downloads"},
        {"lblSetO4", "Sheet Design"},
        {"lblSetO5", "Scanner"},
        {"lblSetO6", "Backup"},
        {"lblContact", "Contact Support"},
    };
    for (const auto& c : captions) {
        QLabel* l = label(c[0]);
        ASSERT_NE(l, nullptr) << c[0];
        // What the label shows: with a buddy a doubled "&" is one character on screen.
        if (l->text().contains('&')) {
            EXPECT_NE(l->buddy(), nullptr) << c[0];
        }
        // text() returns a copy, so the replacement leaves the label alone. A stored "Survey &&
        // Zoze Davozo" is compared as "Survey & Zoze Davozo".
        EXPECT_EQ(l->text().replace("&&", "&"), QString::fromUtf8(c[1])) << c[0];
    }
    // The two icons tell what they do under the pointer.
    const char* const tips[][2] = {{"imgHelp", "Help"},
                                   {"imgQPGSet", "Add / Update / Delete Question Bank Data Location"}};
    for (const auto& t : tips) {
        // Looked up as plain widgets, because only the tool tip matters here and the icon need not
        // be a label.
        QWidget* icon = window->findChild<QWidget*>(QString::fromLatin1(t[0]));
        ASSERT_NE(icon, nullptr) << t[0];
        EXPECT_EQ(icon->toolTip(), QString::fromLatin1(t[1])) << t[0];
    }
}

// An operation panel setting that is no number is logged under the loading's
// tag, and the window comes up all the same.
TEST_F(MainWindowTest, AnOperationPanelThatIsNoNumberIsLoggedOnLoad)
{
    setSetting(26, "x");
    open();
    EXPECT_TRUE(home.readText("debug.log").contains("MAIN-FRMLOAD"))
        << home.readText("debug.log").toStdString();
    // The unreadable text counts as 0 in the run state, and loading carries on to the home screen.
    EXPECT_EQ(runState().GOPPANEL, 0);
    EXPECT_TRUE(homeShown());
}

TEST_F(MainWindowTest, AnotherLanguageChangesCaptionsAndMenuTexts)
{
    // The value of setting 73 is the language number, the same 2 that the addText() calls below
    // pass first. Their second argument is the number of the text: 747 is the heading lblAnsH, 2
    // the tile lblAnsO1, 8 lblSetO2, and 1369 and 1354 are menu entries.
    setSetting(73, "2");
    setSetting(28, "Lycée Molière");
    addText(2, 747, QString::fromUtf8("Correction des feuilles"));
    addText(2, 2, QString::fromUtf8("Définir le test"));
    addText(2, 8, QString::fromUtf8("Assistance"));
    addText(2, 1369, QString::fromUtf8("Page d'assistance"));
    addText(2, 1354, QString::fromUtf8("Mise à jour"));
    open();

    EXPECT_EQ(label("lblOrgNm")->text(), QString::fromUtf8("Lycée Molière"));
    EXPECT_EQ(label("lblAnsH")->text(), QString::fromUtf8("Correction des feuilles"));
    EXPECT_EQ(label("lblAnsO1")->text(), QString::fromUtf8("Définir le test"));
    EXPECT_EQ(label("lblAnsO1")->toolTip(), "Define Test"); // the English caption stays as the tool tip
    EXPECT_EQ(label("lblSetO2")->text(), "Assistance");
    EXPECT_EQ(label("lblAnsO2")->text(), "Answer Key"); // no text of that number: the English default
    EXPECT_EQ(label("lblContact")->text(), "Contact Support");

    click("lblSetO2");
    // The click has to return with the menu still open. A menu run modally would hold the test
    // inside the click, and these checks would not be reached.
    QMenu* support = window->menus()->settingsMenu(17);
    EXPECT_TRUE(support->isVisible());
    EXPECT_EQ(window->menus()->supportAction(1)->text(), QString::fromUtf8("Page d'assistance"));
    // No text was added for this entry, so menus fall back to their English default as the tiles
    // do.
    EXPECT_EQ(window->menus()->supportAction(11)->text(), "DUZ Demo Video");
    support->close();

    click("lblSetO3");
    QMenu* downloads = window->menus()->settingsMenu(16);
    EXPECT_TRUE(downloads->isVisible());
    EXPECT_EQ(window->menus()->downloadAction(0)->text(), QString::fromUtf8("Mise à jour"));
    downloads->close();

    // Back to English when the setting changes and the home screen comes back.
    setSetting(73, "0");
    // The same window takes the new language: refreshing reads the setting again and rewrites the
    // captions without rebuilding anything.
    window->refreshHome();
    EXPECT_EQ(label("lblAnsO1")->text(), "Define Test");
}

TEST_F(MainWindowTest, ClosingAModuleWindowReturnsToTheHomeScreen)
{
    // The fake stands in for the real module window and has to be registered before the click that
    // opens it.
    fakes.child("OMRFORM");
    open();
    ASSERT_TRUE(homeShown());

    click("lblAnsO3");
    ASSERT_EQ(fakes.opened.size(), 1u);
    // The same module is opened from several tiles, and READERTYPE tells them apart: 1 from this
    // tile, 2 from lblFrmO1.
    EXPECT_EQ(fakes.opened[0]->properties.value("READERTYPE").toInt(), 1);
    EXPECT_FALSE(homeShown());
    EXPECT_EQ(childWindows(), 1);
    EXPECT_TRUE(window->workspace()->subWindowList().at(0)->isMaximized());

    // While a module window is open, activation changes nothing.
    setSetting(28, "Renamed Institute");
    // The setting changed just before must not show yet. With a module in front the refresh leaves
    // the home screen hidden and the reload waits for the way back.
    window->refreshHome();
    EXPECT_FALSE(homeShown());

    fakes.opened[0]->close();
    settle();
    // The entry turns null when its window is destroyed, so this tells a deleted window from one
    // that is merely hidden. The settle() before it is what lets the deletion happen.
    EXPECT_TRUE(fakes.opened[0].isNull());
    EXPECT_EQ(childWindows(), 0);
    EXPECT_TRUE(homeShown());
    EXPECT_EQ(label("lblOrgNm")->text(), "Renamed Institute"); // settings reloaded on the way back

    // Closing the child window's frame does the same.
    click("lblAnsO3");
    ASSERT_EQ(childWindows(), 1);
    // Here the subwindow is closed and not the widget inside it. Both routes have to end in the
    // module's destruction and the return to the home screen.
    window->workspace()->subWindowList().at(0)->close();
    settle();
    EXPECT_EQ(childWindows(), 0);
    // Index 1, because the list keeps the null entry of the first window.
    EXPECT_TRUE(fakes.opened[1].isNull());
    EXPECT_TRUE(homeShown());
}

TEST_F(MainWindowTest, TilesFollowThePointer)
{
    open();
    struct Case
    {
        // Each row gives a tile, its caption colour at rest and its colour under the pointer.
        // lblContact takes its hover colour from the application's palette, so that value is read
        // at run time and not fixed.
        const char* tile;
        QColor resting, hover;
    } cases[] = {
        {"lblAnsO1", QColor(135, 206, 235), QColor(70, 130, 180)},
        {"lblQpgO2", QColor(135, 206, 235), QColor(70, 130, 180)},
        {"lblSetO3", QColor(132, 194, 119), QColor(34, 139, 34)},
        {"lblContact", QColor(105, 105, 105), QApplication::palette().color(QPalette::Highlight)},
    };
    for (const Case& c : cases) {
        // The cast is unchecked, so a tile named in the rows must really be a TileLabel.
        auto* tile = static_cast<TileLabel*>(label(c.tile));
        EXPECT_EQ(tile->textColour(), c.resting) << c.tile;
        // Enter and leave events are sent straight to the tile, so the result does not depend on
        // where the real pointer is.
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
        QApplication::sendEvent(tile, &enter);
        EXPECT_EQ(tile->textColour(), c.hover) << c.tile;
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(tile, &leave);
        EXPECT_EQ(tile->textColour(), c.resting) << c.tile;
    }

    // A settings tile also swaps its picture for the hover picture and back.
    QLabel* normal = label("imgSetO4");
    QLabel* hover = label("imgSetO4O");
    ASSERT_TRUE(normal && hover);
    // Two labels lie ready for the tile, and exactly one of them is shown at a time. isHidden() is
    // used so that only their own flags count.
    EXPECT_TRUE(!normal->isHidden() && hover->isHidden());
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(label("lblSetO4"), &enter);
    EXPECT_TRUE(normal->isHidden() && !hover->isHidden());
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(label("lblSetO4"), &leave);
    EXPECT_TRUE(!normal->isHidden() && hover->isHidden());

    // Disabled while the pointer rests on it (supervised mode, a station),
    // the tile shows its normal picture, greyed as its caption is.
    QApplication::sendEvent(label("lblSetO4"), &enter);
    auto* home = static_cast<HomeScreen*>(window->body());
    // No leave event is sent here, so setTileEnabled() has to put the normal picture back by
    // itself. Otherwise the hover picture would stay on a tile that no longer reacts.
    home->setTileEnabled(Tile::SheetDesign, false);
    EXPECT_TRUE(!normal->isHidden() && hover->isHidden());
    EXPECT_FALSE(normal->isEnabled());
    home->setTileEnabled(Tile::SheetDesign, true);
    // Both pictures have to be enabled again, or the next hover would show a greyed one.
    EXPECT_TRUE(normal->isEnabled() && hover->isEnabled());
}

TEST_F(MainWindowTest, ModuleWindowThatDoesNotOpenIsLogged)
{
    // The module is known to the opener, but its factory returns no window. That counts as a
    // failure and is logged under the tile's tag, unlike a module that is not registered at all,
    // which is reported to the operator.
    moduleOpener().registerWindow("OMRFORM", WindowMode::Child,
                                  [](const QVariantMap&, QWidget*) -> QWidget* { return nullptr; });
    open();
    click("lblFrmO1");
    EXPECT_TRUE(homeShown());
    EXPECT_TRUE(home.readText("debug.log").contains("MAIN-IMGRDR"));
}

TEST_F(MainWindowTest, ModuleNotInThisVersionKeepsTheHomeScreen)
{
    // No fake is registered, so the opener does not know the module behind lblAnsO1.
    open();
    click("lblAnsO1");
    EXPECT_EQ(messages.texts(), QStringList{"This module is not available in this version."});
    EXPECT_TRUE(homeShown());
    EXPECT_EQ(childWindows(), 0);
}

TEST_F(MainWindowTest, AnswerKeyAsksForThePanelPasswordWhenProtected)
{
    fakes.child("ANSWER");
    setVersionRow(1, "tulip-7"); // not the default: that one must be replaced first
    open();
    // Makes sure the version row was taken up on loading. Without protection no dialog would come
    // and the checks on it would mean nothing.
    ASSERT_EQ(runState().panelPasswordProtected, 1);

    // Cancel: nothing opens.
    bool asked = false;
    // Set before the click, because the dialog runs inside it: the click returns only when the
    // handler has closed the dialog. Kind 0 is the panel password, while the settings tile asks
    // for kind 1.
    onNextModal([&](QWidget* modal) {
        auto* login = qobject_cast<PasswordDialog*>(modal);
        asked = login && login->passwordKind == 0;
        if (login) login->cmdCancel->click();
    });
    click("lblAnsO2");
    // Also proves that the handler ran. Without it, an empty fakes.opened could mean that the
    // click did nothing.
    EXPECT_TRUE(asked);
    EXPECT_TRUE(fakes.opened.empty());
    EXPECT_TRUE(homeShown());

    // The right password opens the answer-key window.
    onNextModal([](QWidget* modal) {
        auto* login = qobject_cast<PasswordDialog*>(modal);
        ASSERT_NE(login, nullptr);
        login->txtPass->setText("tulip-7");
        login->cmdLogin->click();
    });
    click("lblAnsO2");
    EXPECT_EQ(fakes.opened.size(), 1u);
    EXPECT_FALSE(homeShown());
}

TEST_F(MainWindowTest, AnswerKeyOpensAtOnceWithoutProtection)
{
    fakes.child("ANSWER");
    open();
    ASSERT_EQ(runState().panelPasswordProtected, 0);
    click("lblAnsO2"); // a password dialog here would never close: the test would hang
    EXPECT_EQ(fakes.opened.size(), 1u);
}

TEST_F(MainWindowTest, StartModuleCodes)
{
    fakes.child("OMRFORM");
    fakes.child("DESIGN");
    struct Case
    {
        // The codes are given in mixed case on purpose: "chk", "RDR" and "Dgn" all have to be
        // recognised.
        const char* code;
        const char* module; // null: nothing opens
        int readerType;
    } cases[] = {{"chk", "OMRFORM", 1}, {"RDR", "OMRFORM", 2}, {"Dgn", "DESIGN", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        open();
        // Drops the entries of earlier rows, so that the size of 1 and index 0 below refer to this
        // row's window.
        fakes.opened.clear();
        // The function is static and works on the window that open() has loaded, so the module
        // lands in that window's workspace.
        EXPECT_TRUE(MainWindow::openStartModule(c.code));
        EXPECT_TRUE(window->isVisible());
        ASSERT_EQ(fakes.opened.size(), 1u);
        // A subwindow is named after its module, for example "child_OMRFORM".
        EXPECT_EQ(window->workspace()->subWindowList().at(0)->objectName(), QString("child_") + c.module);
        // A property that was not passed reads as 0, so the DESIGN row also holds when the module
        // gets no READERTYPE.
        EXPECT_EQ(fakes.opened[0]->properties.value("READERTYPE").toInt(), c.readerType);
        window.reset();
        settle();
    }
    // Any other code opens nothing and shows nothing: no main window either,
    // so the start can end instead of running on without a window.
    fakes.opened.clear();
    // An unknown code, no code, and two valid codes joined by a comma: a list is not split, so it
    // opens nothing.
    for (const char* code : {"XYZ", "", "CHK,RDR"}) {
        SCOPED_TRACE(code);
        // Holds only because the loop above destroyed its last window. A window still loaded would
        // make the next check on loaded() meaningless.
        ASSERT_EQ(MainWindow::loaded(), nullptr);
        EXPECT_FALSE(MainWindow::openStartModule(code));
        EXPECT_EQ(MainWindow::loaded(), nullptr);
        EXPECT_TRUE(fakes.opened.empty());
        // Hidden top-level widgets may remain from elsewhere, so visibility is checked and not
        // whether any exist.
        for (QWidget* top : QApplication::topLevelWidgets())
            EXPECT_FALSE(top->isVisible()) << top->objectName().toStdString();
    }
}

TEST_F(MainWindowTest, StationAsksForTheOnlineLoginBeforeFormReading)
{
    fakes.child("OMRFORM");
    fakes.child("CHECKDATA");
    bool loginAnswer = false;
    int logins = 0;
    // The fake login answers with whatever loginAnswer holds at the time of the call, so the test
    // can change the outcome without registering it again.
    fakes.operation("ONLINELOGIN.ShowLogin", [&](const QVariantMap&) {
        ++logins;
        return QVariant(loginAnswer);
    });
    install("[Installation]\nSTATION=1\n");
    open();

    click("lblFrmO1");
    // The login was asked for and refused, and that alone keeps the registered module from
    // opening.
    EXPECT_EQ(logins, 1);
    EXPECT_TRUE(fakes.opened.empty());
    EXPECT_TRUE(homeShown());

    loginAnswer = true;
    // The same path as the tile, called directly. It asks for the login a second time and returns
    // 0 when the forms window has opened.
    EXPECT_EQ(window->readFormsAfterLogin(), 0);
    ASSERT_EQ(fakes.opened.size(), 1u);
    EXPECT_EQ(fakes.opened[0]->properties.value("READERTYPE").toInt(), 2);
    // The module is closed so that the home screen is back for the next tile.
    fakes.opened[0]->close();
    settle();

    click("lblFrmO2");
    // An earlier successful login is not remembered: one refused click, one direct call and this
    // click make three.
    EXPECT_EQ(logins, 3);
    ASSERT_EQ(fakes.opened.size(), 2u);
    EXPECT_EQ(fakes.opened[1]->properties.value("FORMTYPE").toInt(), 0);
}

TEST_F(MainWindowTest, StationDownloadsLayoutsInsteadOfDesigning)
{
    install("[Installation]\nSTATION=1\n");
    int downloads = 0;
    QString progress;
    bool hourglass = false;
    // The fake runs in the middle of the download, the one moment when the progress line and the
    // wait cursor can be observed. It stores them for the checks after the call has returned.
    fakes.operation("DESIGN.DownloadSheetLayouts_Kestrow", [&](const QVariantMap&) {
        ++downloads;
        QLabel* msg = label("lblMsg");
        progress = msg->isVisible() ? msg->text() : QString();
        const QCursor* pointer = QApplication::overrideCursor();
        hourglass = pointer && pointer->shape() == Qt::WaitCursor;
        return QVariant();
    });
    open();
    EXPECT_FALSE(label("lblSetO4")->isEnabled());

    // Set before the call, because the question is asked and answered inside it. The tile is
    // disabled on a station, so the start code is the way in.
    messages.answer(MessageAnswer::No);
    MainWindow::openStartModule("DGN");
    EXPECT_EQ(downloads, 0);
    ASSERT_EQ(messages.shown.size(), 1);
    EXPECT_EQ(messages.shown[0].text,
              "Sheet layouts will be downloaded from the server,\r\nDo you want to continue?");
    EXPECT_EQ(messages.shown[0].buttons, MessageButtons::YesNo);
    EXPECT_EQ(messages.shown[0].icon, MessageIcon::Question);
    EXPECT_EQ(messages.shown[0].caption, runState().appTitle);
    // Without this, the caption check above would also pass with both sides empty.
    EXPECT_FALSE(runState().appTitle.isEmpty());

    messages.answer(MessageAnswer::Yes);
    MainWindow::openStartModule("DGN");
    EXPECT_EQ(downloads, 1);
    EXPECT_EQ(progress, " Downloading Sheet Layouts, Please Wait ... ... ... ");
    EXPECT_TRUE(hourglass);
    // Qt stacks override cursors, so null means that every one set during the download was taken
    // off again.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_TRUE(label("lblMsg")->isHidden());
    EXPECT_TRUE(label("lblMsg")->text().isEmpty());
}

TEST_F(MainWindowTest, FailedLayoutDownloadIsLoggedAndHidesTheProgressLine)
{
    install("[Installation]\nSTATION=1\n");
    // The exception has to be caught on the window's side. If it got through, the test would end
    // here and not at the log entry.
    fakes.operation("DESIGN.DownloadSheetLayouts_Kestrow",
                    [](const QVariantMap&) -> QVariant { throw std::runtime_error("server unreachable"); });
    open();
    messages.answer(MessageAnswer::Yes);
    MainWindow::openStartModule("DGN");
    // The tidying up after a download has to happen on the failing path too: the progress line
    // goes and the pointer returns to normal.
    EXPECT_TRUE(home.readText("debug.log").contains("MAIN-IMGDGN"));
    EXPECT_TRUE(label("lblMsg")->isHidden());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

// The Support menu's "Download Sheet Layouts" replaces every local layout:
// it asks first, saying so, and runs the replacing download, not the
// station's.
TEST_F(MainWindowTest, SupportMenuDownloadReplacesTheLocalLayoutsAfterAsking)
{
    // One counter for each of the two downloads. Only the replacing one may rise here, and the
    // station's has to stay at 0.
    int replacing = 0, keeping = 0;
    QString progress;
    bool waiting = false;
    fakes.operation("DESIGN.DownloadSheetLayouts_Vendrel", [&](const QVariantMap&) {
        ++replacing;
        QLabel* msg = label("lblMsg");
        progress = msg->isVisible() ? msg->text() : QString();
        waiting = QApplication::overrideCursor() != nullptr;
        return QVariant(true);
    });
    fakes.operation("DESIGN.DownloadSheetLayouts_Kestrow", [&](const QVariantMap&) {
        ++keeping;
        return QVariant(true);
    });
    open();
    click("lblSetO2");
    QMenu* support = window->menus()->settingsMenu(17);
    QAction* entry = window->menus()->supportAction(32);
    ASSERT_NE(entry, nullptr);
    EXPECT_TRUE(support->isVisible());
    EXPECT_TRUE(support->actions().contains(entry));
    EXPECT_EQ(entry->text(), "Download Sheet Layouts");
    support->close();

    messages.answer(MessageAnswer::No);
    // trigger() runs the entry's handler before it returns, so the question is already answered
    // when the counters are checked. The menu need not be open for it.
    entry->trigger();
    EXPECT_EQ(replacing, 0);
    ASSERT_EQ(messages.shown.size(), 1);
    EXPECT_EQ(messages.shown[0].text, "Sheet layouts will be downloaded from the server,\r\n"
                                      "The sheet layouts on this computer will be replaced by them.\r\n"
                                      "Do you want to continue?");
    EXPECT_EQ(messages.shown[0].buttons, MessageButtons::YesNo);
    EXPECT_EQ(messages.shown[0].icon, MessageIcon::Question);

    messages.answer(MessageAnswer::Yes);
    entry->trigger();
    EXPECT_EQ(replacing, 1);
    EXPECT_EQ(keeping, 0);
    EXPECT_EQ(progress, " Downloading Sheet Layouts, Please Wait ... ... ... ");
    EXPECT_TRUE(waiting) << "the hourglass while it runs";
    EXPECT_TRUE(label("lblMsg")->isHidden());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST(HomeDatabaseLine, AServerDatabaseIsNamedByTheDataFolderAndItsName)
{
    VENDREL_REQUIRE_PG();
    PgServer& pg = PgServer::instance();
    const Connection server = pg.connect("postgres");
    ASSERT_TRUE(server.isOpen());
    // Declared before the connection, so that it is destroyed after it: the folder can then be
    // removed with its database file closed.
    QTemporaryDir folder;
    const Connection file = Connection::openSqlite(folder.filePath("DBOMR12.mdb"), nullptr, true);
    // The file really lies in the temporary folder, yet the line shows /school/DATA/. The text is
    // built from the folder and name passed in, not from the connection's own path.
    EXPECT_EQ(databaseStatusLine(file, "/school/DATA/", "DBOMR12"), "Database : /school/DATA/DBOMR12");
    EXPECT_EQ(databaseStatusLine(server, "/school/DATA/", "DBOMR12"),
              QStringLiteral("Database : /school/DATA/DBOMR12"));
}

TEST_F(MainWindowTest, StatusLinesAndSiteCode)
{
    struct Case
    {
        // Installation lines and the site code line expected from them. With no SITECODE the
        // default 1000 is shown, and "0753" goes through a number and comes out as 753.
        const char* ini;
        const char* cid;
    } cases[] = {
        {"", "CID : 1000"},
        {"SITECODE=0753", "CID : 753"}, // a number: no leading zeros
        {"SITECODE=4321", "CID : 4321"},
    };
    for (const Case& c : cases) {
        install(QStringLiteral("[Installation]\n") + QString::fromLatin1(c.ini) + "\n");
        open();
        EXPECT_EQ(label("lblCID")->text(), c.cid) << c.ini;
        // The run state has to hold the same digits as the label, so the leading zero is dropped
        // there too and not just on display.
        EXPECT_EQ("CID : " + runState().siteCodeDigits, c.cid) << c.ini;
        EXPECT_EQ(label("lblProgram")->text(), "Program : " + runState().appPath);
        // The database is named without a file extension.
        EXPECT_EQ(label("lblDatabase")->text(), "Database : " + runState().GDATAPATH + "DBOMR12");
        EXPECT_TRUE(
            label("lblVersion")->text().contains(QRegularExpression("^Release : \\d+\\.\\d+\\.\\d+$")))
            << label("lblVersion")->text().toStdString();
        window.reset();
        settle();
    }
}

TEST_F(MainWindowTest, SettingsTileReloadsWhatItChanged)
{
    QVariantMap properties;
    // Plays the part of the settings window: it keeps the properties it was opened with and
    // changes two settings before it returns, which the reload afterwards has to pick up.
    fakes.modal("MASTER", [&](const QVariantMap& p) {
        properties = p;
        setSetting(28, "Changed In Settings");
        setSetting(67, "1");
    });
    install("[Installation]\nSUPERVISED=1\n");
    open();
    ASSERT_FALSE(label("lblAnsO1")->isEnabled());

    // Supervised: the supervisor password first; Cancel opens nothing.
    onNextModal([](QWidget* modal) {
        auto* login = qobject_cast<PasswordDialog*>(modal);
        ASSERT_NE(login, nullptr);
        // Kind 1 marks the supervisor password, so the dialog is told apart from the panel
        // password of the answer key.
        EXPECT_EQ(login->passwordKind, 1);
        login->cmdCancel->click();
    });
    click("lblSetO1");
    EXPECT_TRUE(fakes.modalCalls.empty());

    // The installation is rewritten while the window is open. The new password has to count at the
    // next click, without loading the window again.
    install("[Installation]\nSUPERVISED=1\n[Security]\nSupervisorPassword=open-sesame\n");
    onNextModal([](QWidget* modal) {
        auto* login = qobject_cast<PasswordDialog*>(modal);
        ASSERT_NE(login, nullptr);
        login->txtPass->setText("open-sesame");
        login->cmdLogin->click();
    });
    click("lblSetO1");
    ASSERT_EQ(fakes.modalCalls.size(), 1u);
    EXPECT_EQ(properties.value("MASTERTYPE").toInt(), 0);
    EXPECT_EQ(properties.value("MASTERIDS").toString(), "");
    // Three quarters of the main window, rounded: a width of 1280 gives 960. The width is taken
    // without the window's frame, the height below with it.
    EXPECT_EQ(properties.value("WIDTH").toInt(), qRound(0.75 * window->width()));
    EXPECT_EQ(properties.value("HEIGHT").toInt(), qRound(0.75 * window->frameGeometry().height()));
    EXPECT_EQ(label("lblOrgNm")->text(), "Changed In Settings");
    EXPECT_TRUE(label("lblAnsO1")->isEnabled()); // module list 67 now lists step 1
    EXPECT_TRUE(homeShown());

    // The question-bank locations icon opens the same window on its own
    // panel, at the same size, and reloads nothing after it.
    fakes.modal("MASTER", [&](const QVariantMap& p) {
        properties = p;
        setSetting(28, "Changed On The Locations Panel");
    });
    // No password handler is set before this click: the icon opens its panel without asking, even
    // in supervised mode.
    click("imgQPGSet");
    ASSERT_EQ(fakes.modalCalls.size(), 2u);
    EXPECT_EQ(properties.value("MASTERTYPE").toInt(), 7);
    EXPECT_EQ(properties.value("MASTERIDS").toString(), "");
    EXPECT_EQ(properties.value("WIDTH").toInt(), qRound(0.75 * window->width()));
    EXPECT_EQ(properties.value("HEIGHT").toInt(), qRound(0.75 * window->frameGeometry().height()));
    // The row in the database has changed, but the label still shows the earlier name, which
    // proves that nothing was reloaded.
    EXPECT_EQ(label("lblOrgNm")->text(), "Changed In Settings");
}

// A settings row deleted in the settings window: the reload after it logs
// the failure under the tile's tag and loads the other settings all the same.
TEST_F(MainWindowTest, SettingsTileLogsAFailedReloadAndGoesOn)
{
    // The fake removes row 28 and also changes row 67, so the reload meets one failure and one
    // good value.
    fakes.modal("MASTER", [&](const QVariantMap&) {
        dropSetting(28);
        setSetting(67, "1");
    });
    install("[Installation]\nSUPERVISED=1\n[Security]\nSupervisorPassword=open-sesame\n");
    open();
    onNextModal([](QWidget* modal) {
        auto* login = qobject_cast<PasswordDialog*>(modal);
        ASSERT_NE(login, nullptr);
        login->txtPass->setText("open-sesame");
        login->cmdLogin->click();
    });
    click("lblSetO1");
    ASSERT_EQ(fakes.modalCalls.size(), 1u);
    EXPECT_TRUE(home.readText("debug.log").contains("MAIN-LBLABT"))
        << home.readText("debug.log").toStdString();
    // With the row gone the label falls back to its default text and does not keep the old name.
    EXPECT_EQ(label("lblOrgNm")->text(), "YOUR NAME HERE");
    EXPECT_TRUE(label("lblAnsO1")->isEnabled()) << "the module list after the missing row is read";
}

TEST_F(MainWindowTest, ClosingAModuleWindowReturnsToTheWindowItWasOpenedFrom)
{
    fakes.child("REPOMR");
    fakes.child("CHECKDATA");
    fakes.child("QTYPE");
    open();
    // QMdiArea reports no active subwindow while its own top-level window is inactive, so the main
    // window is activated before activeSubWindow() is used.
    QApplication::setActiveWindow(window.get());
    click("lblAnsO4");
    // Opened through the module opener and not from a tile, as a module window does when it opens
    // another. The three windows then lie one upon another in the order of fakes.opened.
    moduleOpener().open("CHECKDATA", {{"FORMTYPE", 1}});
    moduleOpener().open("QTYPE", {});
    ASSERT_EQ(fakes.opened.size(), 3u);
    ASSERT_NE(window->workspace()->activeSubWindow(), nullptr);
    EXPECT_EQ(window->workspace()->activeSubWindow()->widget(),
              static_cast<QWidget*>(fakes.opened[2].data()));

    // Closed from the top down: after the third the second has to be in front, and after the
    // second the first. A return to the oldest window would fail at the first step.
    fakes.opened[2]->close();
    settle();
    ASSERT_NE(window->workspace()->activeSubWindow(), nullptr);
    EXPECT_EQ(window->workspace()->activeSubWindow()->widget(),
              static_cast<QWidget*>(fakes.opened[1].data()));
    fakes.opened[1]->close();
    settle();
    ASSERT_NE(window->workspace()->activeSubWindow(), nullptr);
    EXPECT_EQ(window->workspace()->activeSubWindow()->widget(),
              static_cast<QWidget*>(fakes.opened[0].data()));
}

TEST_F(MainWindowTest, TitleCarriesTheCaptionOfTheModuleWindowInFront)
{
    fakes.child("REPOMR");
    fakes.child("CHECKDATA");
    open();
    QApplication::setActiveWindow(window.get());
    // The bare title is kept before any module opens. Later titles are this text, followed by the
    // front window's caption in brackets.
    const QString app = window->windowTitle();
    click("lblAnsO4");
    ASSERT_EQ(fakes.opened.size(), 1u);
    fakes.opened[0]->setWindowTitle("SHEET LAYOUT DESIGN (Untitled*)");
    EXPECT_EQ(window->windowTitle(), app + " - [SHEET LAYOUT DESIGN (Untitled*)]");
    // A caption that changes while its window is in front shows at once.
    fakes.opened[0]->setWindowTitle("SHEET LAYOUT DESIGN (1000001-Mine)");
    EXPECT_EQ(window->windowTitle(), app + " - [SHEET LAYOUT DESIGN (1000001-Mine)]");

    moduleOpener().open("CHECKDATA", {{"FORMTYPE", 1}});
    ASSERT_EQ(fakes.opened.size(), 2u);
    fakes.opened[1]->setWindowTitle("MANAGE DATA");
    EXPECT_EQ(window->windowTitle(), app + " - [MANAGE DATA]");
    fakes.opened[1]->close();
    settle();
    // The caption in front is again that of the first window, including the change made before the
    // second one opened.
    EXPECT_EQ(window->windowTitle(), app + " - [SHEET LAYOUT DESIGN (1000001-Mine)]");
    fakes.opened[0]->close();
    settle();
    // With no module left the brackets go as well.
    EXPECT_EQ(window->windowTitle(), app);
}

TEST_F(MainWindowTest, ClosingTheMainWindowClosesEveryModuleWindow)
{
    fakes.child("REPOMR");
    fakes.child("CHECKDATA");
    open();
    click("lblAnsO4");
    moduleOpener().open("CHECKDATA", {{"FORMTYPE", 1}}); // as the results window would
    ASSERT_EQ(fakes.opened.size(), 2u);
    EXPECT_EQ(childWindows(), 2);

    // The active module window is asked first; one that will not close (an
    // unsaved edit's question answered Cancel) keeps neither the other nor
    // the program alive.
    struct CloseLog : QObject
    {
        QList<QObject*> asked;
        QObject* refusing = nullptr;
        // Notes which window received a close event, in order. For the window set as refusing it
        // ignores the event and returns true, so the widget does not handle it and its close is
        // refused. Other events and windows pass through untouched.
        bool eventFilter(QObject* watched, QEvent* event) override
        {
            if (event->type() != QEvent::Close) return false;
            asked << watched;
            if (watched != refusing) return false;
            event->ignore();
            return true;
        }
    } log;
    // Plain pointers are taken now, because the entries in fakes.opened turn null when the windows
    // are destroyed. Afterwards they are only compared as addresses and not dereferenced.
    QObject* results = fakes.opened[0].data();
    QObject* dataCheck = fakes.opened[1].data();
    // The order checked below depends on this window being the active one.
    ASSERT_EQ(window->workspace()->activeSubWindow()->widget(), dataCheck);
    log.refusing = dataCheck;
    results->installEventFilter(&log);
    dataCheck->installEventFilter(&log);

    window->close();
    settle();
    ASSERT_FALSE(log.asked.isEmpty());
    EXPECT_EQ(log.asked.first(), dataCheck);
    EXPECT_TRUE(log.asked.contains(results));
    // Both are destroyed, the refusing one as well: a refused close does not keep a module beyond
    // its main window.
    EXPECT_TRUE(fakes.opened[0].isNull());
    EXPECT_TRUE(fakes.opened[1].isNull());
    EXPECT_FALSE(window->isVisible());
}

TEST_F(MainWindowTest, ResultsStayClosedWithServerReadData)
{
    // Registered so that an empty fakes.opened shows the tile held back, and not a missing module.
    fakes.child("REPOMR");
    install("[Installation]\nREADSTORE=1\n");
    open();
    click("lblAnsO4");
    EXPECT_TRUE(fakes.opened.empty());
    EXPECT_TRUE(homeShown());
    // The tile stays silent. The message about a module that is not available would show up here.
    EXPECT_TRUE(messages.shown.isEmpty()) << messages.texts().join("|").toStdString();
}

TEST_F(MainWindowTest, BackupThatCannotReopenTheDatabaseDisablesItsTiles)
{
    fakes.child("TEST");
    runState().GBACKUPPATH = home.path() + "BACKUP/";
    open();
    // Written after open(), so that the window loads with a working database and only the
    // reopening after the backup fails.
    install("[Installation]\nDBKIND=2\n"); // the reopen looks for a file that is not there
    runState().GBACKUPPATH = home.path() + "BACKUP/";

    click("lblSetO6");
    EXPECT_TRUE(window->dataConnectionLost());
    // The home screen is locked while the backup runs, and the lock has to be lifted on failure
    // too. The tiles that need it are disabled one by one instead.
    EXPECT_TRUE(window->centralWidget()->isEnabled());
    ASSERT_FALSE(messages.shown.isEmpty());
    EXPECT_TRUE(messages.shown.last().text.startsWith("The data database could not be opened again"));
    EXPECT_EQ(messages.shown.last().icon, MessageIcon::Critical);

    // Only these three remain enabled. The backup tile that was just clicked is itself off.
    QStringList expected{"lblSetO2", "lblSetO3", "lblSetO5"};
    QStringList actual = enabledTiles();
    expected.sort();
    actual.sort();
    EXPECT_EQ(actual, expected);
    // A refresh normally works out the tiles again from the settings, so the lost connection has
    // to outweigh them.
    window->refreshHome(); // coming back to the home screen does not bring them back
    EXPECT_FALSE(label("lblAnsO1")->isEnabled());
    click("lblAnsO1");
    EXPECT_TRUE(fakes.opened.empty());
}

TEST_F(MainWindowTest, BackupTileReportsItsSteps)
{
    // Setting 49 names the folder the backup goes to, as the path in the second message shows.
    setSetting(49, home.path() + "SAFE");
    open();
    click("lblSetO6");
    EXPECT_FALSE(window->dataConnectionLost());
    EXPECT_TRUE(runState().dataConnection.isOpen());
    // Exactly two messages, in the order of the work: the database is compacted first and then
    // copied.
    ASSERT_EQ(messages.shown.size(), 2) << messages.texts().join("|").toStdString();
    EXPECT_EQ(messages.shown[0].text, "Compact and Repair done successfully!");
    EXPECT_TRUE(messages.shown[1].text.startsWith("Backup done successfully at location\r\n" + home.path() +
                                                  "SAFE/DBOMR12 "));
    // The count matters less than the query itself, which runs on the database opened again after
    // the backup.
    EXPECT_EQ(rowCount("TBLDATA"), 0);

    // While the two operations tell their outcome the home screen takes no
    // input and the pointer is the hourglass; both come back afterwards.
    struct Watching : MessagePresenter
    {
        std::function<void(const MessageRequest&)> seen;
        // Answers each message at once, after passing it to the callback. The callback therefore
        // sees the window just as it is while the operator would be reading.
        MessageAnswer present(const MessageRequest& r) override
        {
            seen(r);
            return MessageAnswer::Ok;
        }
    } watching;
    QStringList states;
    watching.seen = [&](const MessageRequest& r) {
        const QCursor* pointer = QApplication::overrideCursor();
        // Fourteen characters are enough to tell the messages apart: "Compact and Repair" becomes
        // "Compact and Re" and "Backup done" becomes "Backup done su".
        states << r.text.left(14) + (window->centralWidget()->isEnabled() ? " enabled" : " disabled") +
                      (pointer && pointer->shape() == Qt::WaitCursor ? " busy" : " normal");
    };
    setMessagePresenter(&watching);
    click("lblSetO6");
    // The fixture's presenter is put back before the local one goes out of scope. Otherwise later
    // messages would go to a destroyed object.
    setMessagePresenter(&messages);
    EXPECT_EQ(states, (QStringList{"Compact and Re disabled busy", "Backup done su disabled busy"}));
    EXPECT_TRUE(window->centralWidget()->isEnabled());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

// The Backup tile's own menu offers the restore: the operator is asked
// first (No is the default), and a restore puts back the data database and
// the read answers of the backup's day.
TEST_F(MainWindowTest, RestoreOfABackupAsksFirstAndPutsTheDayBack)
{
    setSetting(49, home.path() + "SAFE");
    const QString values = runState().GDATAPATH + "OMRVALUE_231(12).mdb";
    // The answers A and B are what the backup saves. They are changed to A and C afterwards, so
    // reading the file tells which state is in place.
    writeReadAnswers(values, {"A", "B"});
    open();
    // With this policy Qt emits a signal on a right click and shows no menu itself, which is how
    // the tile can offer its own.
    EXPECT_EQ(label("lblSetO6")->contextMenuPolicy(), Qt::CustomContextMenu);
    click("lblSetO6");
    // The space in the pattern matters: a backup is named DBOMR12, a space and more text, so a
    // plain DBOMR12.mdb is not matched.
    const QStringList backups = QDir(home.path() + "SAFE").entryList({"DBOMR12 *.mdb"}, QDir::Files);
    ASSERT_EQ(backups.size(), 1);
    const QString backup = home.path() + "SAFE/" + backups.front();
    writeReadAnswers(values, {"A", "C"});
    // Counted before the extra row is inserted. The restore has to bring the table back to this
    // number.
    const int keyRows = rowCount("T603ANSWER");
    exec("INSERT INTO T603ANSWER (EXID, QNO) VALUES (12, 1)");

    // Removes the two messages of the backup, so that the count below covers the restore alone.
    messages.shown.clear();
    // No answer has been set, so the question gets its default, No. Only the question is shown and
    // the files stay as they are.
    window->restoreBackupFrom(backup);
    ASSERT_EQ(messages.shown.size(), 1) << messages.texts().join("|").toStdString();
    EXPECT_TRUE(
        messages.shown[0].text.startsWith("The tests, keys, results and read answers will be those of "
                                          "the backup\r\n" +
                                          backup));
    EXPECT_EQ(readAnswersOf(values), (QStringList{"A", "C"}));

    messages.answer(MessageAnswer::Yes);
    window->restoreBackupFrom(backup);
    EXPECT_TRUE(messages.texts().last().startsWith("Restore done successfully from\r\n" + backup +
                                                   "\r\nThe data database it replaced is kept as\r\n"))
        << messages.texts().last().toStdString();
    // Both parts have gone back together: the answer file holds A and B again, and the row added
    // to T603ANSWER has gone from the database.
    EXPECT_EQ(readAnswersOf(values), (QStringList{"A", "B"}));
    EXPECT_EQ(rowCount("T603ANSWER"), keyRows);
    EXPECT_TRUE(runState().dataConnection.isOpen());
    EXPECT_FALSE(window->dataConnectionLost());
    EXPECT_TRUE(window->centralWidget()->isEnabled());
}

TEST_F(MainWindowTest, ScannerTileStartsTheScanProgramAndPassesOverAFailure)
{
    open();
    // A scan program that does not start: nothing is shown or logged.
    install("[Scanner]\nProgram=/nonexistent/scan-tool\n");
    click("lblSetO5");
    EXPECT_TRUE(messages.shown.isEmpty()) << messages.texts().join("|").toStdString();
    EXPECT_FALSE(home.readText("debug.log").contains("MAIN-IMGSCN"));

    // A program that exists starts with its arguments: the file it names is made.
    const QString made = home.path() + "scanned.txt";
    // The program is looked up at the click, so the rewritten installation counts for the window
    // that is already open.
    install(QStringLiteral("[Scanner]\nProgram=touch\nArguments=\"%1\"\n").arg(made));
    click("lblSetO5");
    EXPECT_TRUE(messages.shown.isEmpty());
    // The tile does not wait for the program to end, so the file is polled for: 100 rounds of 20
    // ms, about two seconds at most.
    for (int i = 0; i < 100 && !QFileInfo::exists(made); ++i)
        QThread::msleep(20);
    EXPECT_TRUE(QFileInfo::exists(made));
}

TEST_F(MainWindowTest, QuestionPaperTilesListSeveralLocations)
{
    const QString dir = home.path() + "QB";
    QDir().mkpath(dir);
    // Opening and closing the connection creates the file that the locations below point to.
    Connection::openSqlite(dir + "/BANK.mdb", nullptr, true).close();
    addLocation(1, "Arts", dir, "BANK");
    open();

    // One location: its database opens and nothing pops up.
    click("lblQpgO1");
    EXPECT_TRUE(runState().questionBankConnection.isOpen());
    // With a single location there is nothing to choose, so the menu stays closed. Menu 0 belongs
    // to lblQpgO1 and menu 4, used below, to lblQpgO2.
    EXPECT_FALSE(window->menus()->questionBankMenu(0)->isVisible());
    window.reset();
    settle();

    // Three locations share one database file. The menu depends on how many locations there are,
    // not on different files.
    addLocation(2, "Science", dir, "BANK");
    addLocation(3, "Commerce", dir, "BANK");
    open();
    click("lblQpgO2");
    QMenu* paper = window->menus()->questionBankMenu(4);
    EXPECT_TRUE(paper->isVisible());
    // Five entries for three locations, so the menu holds more than the locations themselves.
    EXPECT_EQ(paper->actions().size(), 5);
    paper->close();
}

// A tile's menu pops up under the tile: its left edge at the caption's left
// edge, its top at the bottom of the tile's panel.
TEST_F(MainWindowTest, MenusPopUpUnderTheirTiles)
{
    const QString dir = home.path() + "QB";
    QDir().mkpath(dir);
    Connection::openSqlite(dir + "/BANK.mdb", nullptr, true).close();
    // Two locations are needed: with one, the question bank tile opens its database at once and
    // shows no menu.
    addLocation(1, "Arts", dir, "BANK");
    addLocation(2, "Science", dir, "BANK");
    open();
    auto* homeScreen = static_cast<HomeScreen*>(window->body());
    ShellMenus* m = window->menus();
    const struct
    {
        const char* tile;
        Tile which;
        // A function and not a pointer, so the menu is fetched after the click that shows it.
        std::function<QMenu*()> menu;
    } cases[] = {
        {"lblQpgO1", Tile::QuestionBank, [m] { return m->questionBankMenu(0); }},
        {"lblSetO2", Tile::Support, [m] { return m->settingsMenu(17); }},
        {"lblSetO3", Tile::Downloads, [m] { return m->settingsMenu(16); }},
    };
    for (const auto& c : cases) {
        click(c.tile);
        QMenu* menu = c.menu();
        ASSERT_TRUE(menu && menu->isVisible()) << c.tile;
        QWidget* panel = homeScreen->tilePanel(c.which);
        // The caption gives the x and its panel the y. The point at panel->height() is one row
        // below the panel's last one, so the menu starts right beneath it without covering it.
        const QPoint under(label(c.tile)->mapToGlobal(QPoint(0, 0)).x(),
                           panel->mapToGlobal(QPoint(0, panel->height())).y());
        EXPECT_EQ(menu->y(), under.y()) << c.tile;
        // The test screen is narrower than the window: a menu that would run
        // past its right edge is moved in by the platform.
        const int screenRight = menu->screen()->geometry().right();
        // Qt's right() is x + width - 1, and the same sum is used here: a menu 200 wide at x 700
        // ends at 899.
        if (under.x() + menu->width() - 1 <= screenRight)
            EXPECT_EQ(menu->x(), under.x()) << c.tile;
        else
            EXPECT_EQ(menu->geometry().right(), screenRight) << c.tile;
        menu->close();
    }
}

TEST_F(MainWindowTest, OperationPanelDisablesTheQuestionPaperSupportEntries)
{
    setSetting(26, "1");
    open();
    click("lblSetO2");
    ShellMenus* m = window->menus();
    EXPECT_FALSE(m->supportAction(21)->isEnabled());
    EXPECT_FALSE(m->supportAction(22)->isEnabled());
    // Shows that only the two entries are affected and the menu as a whole is not disabled.
    EXPECT_TRUE(m->supportAction(14)->isEnabled());
    m->settingsMenu(17)->close();

    // Disabled once, they stay so for the rest of the run, whatever the setting becomes.
    setSetting(26, "0");
    window->refreshHome();
    click("lblSetO2");
    EXPECT_FALSE(m->supportAction(21)->isEnabled());
    EXPECT_FALSE(m->supportAction(22)->isEnabled());
    m->settingsMenu(17)->close();
}

TEST_F(MainWindowTest, WindowNeverSmallerThanTheHomeScreenNeeds)
{
    open();
    // Leaves any maximised state first, so that resize() acts on the window's normal size.
    window->showNormal();
    window->resize(800, 600);                    // 12000 x 9000 twips
    EXPECT_EQ(window->size(), QSize(1024, 720)); // 15360 x 10800 twips
}

// At the smallest window every tile stays inside its half with its frame
// whole: the right-hand tile of a row ends on the half's right edge.
TEST_F(MainWindowTest, AtTheSmallestSizeEveryTileStaysInsideItsHalf)
{
    open();
    // This is the smallest size the window accepts, the one at which the tiles have the least
    // room.
    window->setGeometry(0, 0, 1024, 720);
    settle();
    const QImage image = window->grab().toImage();
    // Saved for looking at by eye; no check reads the file.
    image.save(QDir::tempPath() + "/vendrel-shell-home-smallest.png");
    for (const char* tile : {"picAnsO1", "picAnsO2", "picAnsO3", "picAnsO4", "picFrmO1", "picFrmO2",
                             "picQpgO1", "picQpgO2", "picSetO1", "picSetO3", "picSetO6"}) {
        QWidget* panel = window->findChild<QWidget*>(tile);
        ASSERT_NE(panel, nullptr) << tile;
        QWidget* half = panel->parentWidget();
        // right() is the last column inside the panel, so it may equal the last column of the
        // half, width - 1, but not pass it.
        EXPECT_LE(panel->geometry().right(), half->width() - 1) << tile;
        // Takes the panel's last column, ten rows down and so clear of the corner. The widget's
        // coordinates match the image's pixels when the device pixel ratio is 1.
        const QColor frame = image.pixelColor(panel->mapTo(window.get(), QPoint(panel->width() - 1, 10)));
        EXPECT_NE(frame, QColor(Qt::white)) << tile << ": its right edge is drawn";
    }
}

// Under a window manager the outer size the home screen is placed for
// holds the frame, so it is seldom a whole number of tiles: every tile
// still ends inside its half, its right and bottom edges drawn.
TEST_F(MainWindowTest, TilesStayInsideTheirHalvesAtEveryOuterSize)
{
    open();
    auto* home = static_cast<HomeScreen*>(window->body());
    // Steps through 37 widths pixel by pixel with four heights each, because a rounding error in
    // the tile sizes would show only at some of them.
    for (int width = 1024; width <= 1060; ++width)
        for (int height : {720, 739, 741, 746}) {
            // The places are worked out for an outer size in twips given directly. The real window
            // is not resized, so no window manager is needed.
            home->placeFor({pixelsToTwips(width), pixelsToTwips(height)});
            for (const char* tile :
                 {"picAnsO1", "picAnsO2", "picAnsO3", "picAnsO4", "picFrmO1", "picFrmO2", "picQpgO1",
                  "picQpgO2", "picSetO1", "picSetO3", "picSetO4", "picSetO6"}) {
                QWidget* panel = home->findChild<QWidget*>(tile);
                ASSERT_NE(panel, nullptr) << tile;
                const QWidget* half = panel->parentWidget();
                EXPECT_LE(panel->geometry().right(), half->width() - 1)
                    << tile << " at " << width << " x " << height;
                // The bottom edge is held to the same rule as the right one. Heights such as 739
                // and 741 do not divide evenly and test the rounding downwards.
                EXPECT_LE(panel->geometry().bottom(), half->height() - 1)
                    << tile << " at " << width << " x " << height;
            }
        }
}

// A minimised window places nothing: the home screen keeps the places it
// had; restored, it is placed for the size the window has by then.
TEST_F(MainWindowTest, AMinimisedWindowChangesNothingUntilItIsRestored)
{
    open();
    window->setGeometry(0, 0, 1100, 760);
    settle();
    auto* home = static_cast<HomeScreen*>(window->body());
    // A copy of the place, so later changes to the home screen cannot alter what it is compared
    // with.
    const TwipRect before = home->geometryTwips().picMainRight;
    // An empty rectangle would make the comparison below pass without showing anything.
    ASSERT_GT(before.width, 0);
    window->setWindowState(Qt::WindowMinimized);
    // The new size arrives while the window is minimised and must not be used to place the panels.
    window->resize(1300, 900);
    settle();
    ASSERT_TRUE(window->isMinimized());
    EXPECT_EQ(home->geometryTwips().picMainRight, before);
    window->setWindowState(Qt::WindowNoState);
    // Given again once the window is restored. It differs from the 1100 x 760 that the first
    // places were made for, so the right half has to move or grow.
    window->resize(1300, 900);
    settle();
    EXPECT_NE(home->geometryTwips().picMainRight, before) << "placed again once shown";
}

TEST_F(MainWindowTest, HomeScreenRendering)
{
    setSetting(28, "Northfield School");
    open();
    window->setGeometry(0, 0, 1600, 900);
    settle();
    // Taken once, after settle() has let the new size take effect. The colour checks below all
    // read this one picture.
    const QImage image = window->grab().toImage();
    image.save(QDir::tempPath() + "/vendrel-shell-home.png");

    // Colours where the home screen puts its panels.
    auto colourAt = [&](const char* name, QPoint offset) {
        QWidget* w = window->findChild<QWidget*>(name);
        // The offset counts from the widget's own top left corner and is mapped to the window,
        // because the image shows the window as a whole.
        return image.pixelColor(w->mapTo(window.get(), offset));
    };
    QWidget* heading = window->findChild<QWidget*>("picAnsH");
    // Four pixels from the right end, where the panel's own colour is expected and not the
    // caption's.
    EXPECT_EQ(colourAt("picAnsH", QPoint(heading->width() - 4, 4)), QColor(135, 206, 235));
    EXPECT_EQ(colourAt("picLogoAds", QPoint(4, 4)), QColor(238, 238, 238));
    EXPECT_EQ(colourAt("picAnsO1", QPoint(0, 10)), QColor(135, 206, 235)); // the tile's frame
    EXPECT_EQ(colourAt("picSetO1", QPoint(0, 10)), QColor(132, 194, 119));
    EXPECT_EQ(colourAt("picMain", QPoint(2, 2)), QColor(Qt::white));

    // The two halves are side by side and the same size.
    QWidget* left = window->findChild<QWidget*>("picMainLeft");
    QWidget* right = window->findChild<QWidget*>("picMainRight");
    EXPECT_EQ(left->size(), right->size());
    // A gap of 16 pixels separates the halves: the right one starts at the left one's x plus its
    // width plus 16.
    EXPECT_EQ(right->x(), left->x() + left->width() + 16);
}
