// The branch login dialog and the data window's upload tab, offscreen, with
// the operator's messages answered by a script.

#include "../ExchangeFixture.h"
#include "core/Language.h"
#include "core/PanelPassword.h"
#include "core/ProgramSettings.h"
#include "core/Registry.h"
#include "core/RunState.h"
#include "datacheck/DataCheckSettings.h"
#include "datacheck/ui/DataCheckWindow.h"
#include "online/BranchLogin.h"
#include "online/ExchangeServerSetup.h"
#include "online/ui/BranchLoginDialog.h"
#include "online/ui/UploadPanel.h"
#include "reading/DuplexPairMove.h"
#include "reading/StationUploads.h"
#include "schema/server/ServerTables.h"
#include "shell/Extension.h"
#include "support/DataDatabase.h"
#include "support/OpenedPages.h"
#include "support/PgServer.h"
#include "support/ScriptedMessages.h"
#include "support/TempProgramFolder.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSqlError>
#include <QSqlQuery>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <functional>
#include <iostream>
#include <memory>

using namespace vendrel;
using namespace vendrel::test;

namespace {

// Presses a button the way an operator would. The checks run first because a click on a disabled
// button would do nothing and the test would then fail somewhere misleading. The ASSERT macros
// return from this helper only, so a calling test carries on after a failure here.
void click(QWidget& parent, const char* name)
{
    auto* button = parent.findChild<QPushButton*>(QLatin1String(name));
    ASSERT_NE(button, nullptr) << name;
    ASSERT_TRUE(button->isEnabled()) << name;
    QTest::mouseClick(button, Qt::LeftButton);
}

// Fixture for the login dialog: an exchange server database with branches NORTH (5) and SOUTH (6),
// a few queued forms, and a station database whose setting 56 points at that server. The delays
// after wrong codes go to a recorder instead of being slept, so the tests can check their length
// without taking that long.
class BranchLoginTest : public DataDatabaseTest
{
protected:
    void SetUp() override
    {
        DataDatabaseTest::SetUp();
        VENDREL_REQUIRE_PG();
        server = exchangeServer("vtlogin");
        ASSERT_TRUE(schema::createServerTable("T000MASTER", server, {}).ok());
        // This row gives the server a branch 0 besides the two made below, so that a list of
        // exactly two branches shows that 0 was left out.
        QSqlQuery q(server.database());
        ASSERT_TRUE(runQuery(q, "INSERT INTO T000MASTER (MSTID, ID, NAME) VALUES (100, 0, 'HEAD')"))
            << q.lastError().text().toStdString();
        ASSERT_TRUE(online::prepareExchangeServer(server).ok());
        for (const auto& [branch, name] : {std::pair{5, "NORTH"}, std::pair{6, "SOUTH"}}) {
            // The codes are issued during the run, so the tests compare against what the server
            // returned and hold no fixed code.
            auto issued = online::issueBranchCode(server, branch, name);
            ASSERT_TRUE(issued.ok()) << issued.error().description.toStdString();
            (branch == 5 ? north : south) = issued->code;
        }
        // The branch logs in on the exchange server of setting 56.
        ASSERT_TRUE(
            ProgramSettings(db)
                .setLoginText(56, QStringLiteral("127.0.0.1:%1,%2,,%3")
                                      .arg(PgServer::instance().port())
                                      .arg(PgServer::instance().user(), server.database().databaseName()))
                .ok());
        // These rows fix the next form number that a login works out. Branch 5 has forms 12 and 30
        // on two sheets, the second already at status 1; form 900 belongs to branch 6 and would
        // show at once if the branches were mixed.
        queueRow(server, 5, 231, "12", "12");
        queueRow(server, 5, 232, "30", "30", 1);
        queueRow(server, 6, 231, "900", "900");
        // setWait hands back the function it replaces, which TearDown needs. The recorder returns
        // at once, so hardly any real time passes between two tries; the tests on the remaining
        // delay depend on that.
        previousWait = PasswordAttempts::setWait([this](std::chrono::milliseconds delay) {
            ++waits;
            waited.push_back(delay);
        });
        // The registry outlives a test, so the value is removed before each one. Otherwise a
        // number left there earlier could make a station look as if it already had its branch.
        Registry::remove(QStringLiteral("HKEY_CURRENT_USER\\Software\\Brisko\\INSTID"));
    }
    // The recorder holds a pointer to this fixture, so it must be taken out before the fixture is
    // destroyed; a later wrong code would otherwise write into freed members.
    void TearDown() override { PasswordAttempts::setWait(previousWait); }

    // Connects a dialog to the fixture's server instead of the one in setting 56. openServer has
    // to be replaced before connectToServer, because that call runs it and fills the branch list.
    void openDialog(BranchLoginDialog& dialog)
    {
        dialog.openServer = [this] { return Result<Connection>(server); };
        dialog.connectToServer();
    }
    // Chooses the branch, types the code and presses LOGIN. A text that is not in the list makes
    // findText return -1, and setting index -1 clears the choice; that is how an empty branch name
    // stands for "nothing chosen".
    void tryLogin(BranchLoginDialog& dialog, const QString& branch, const QString& code)
    {
        auto* list = dialog.findChild<QComboBox*>("ComboINST");
        list->setCurrentIndex(list->findText(branch));
        dialog.findChild<QLineEdit*>("TextINSTCODE")->setText(code);
        click(dialog, "CommandLOGIN");
    }

    Connection server;
    QString north, south; // the branches' codes
    ScriptedMessages messages;
    PasswordAttempts::Wait previousWait;
    // Counts the delays over a whole test, while waited keeps their lengths in order and is
    // cleared between the phases of a test.
    int waits = 0;
    std::vector<std::chrono::milliseconds> waited;
};

// The status line while the dialog connects ("Connecting with server"),
// lists the branches ("Connected...") and when it is done (empty); the
// captions as designed and from the language texts by number.
TEST_F(BranchLoginTest, TheStatusLineFollowsTheConnectionAndTheCaptionsTheLanguage)
{
    // One row for each caption: the control's object name, the number of its language text and the
    // caption it has with no language loaded. The position in the table also gives the ID of the
    // language row inserted further down.
    const struct
    {
        const char* control;
        int number;
        const char* design;
    } captions[] = {{"Label1", 1644, "BRANCH:"},
                    {"Label2", 1253, "BRANCH CODE:"},
                    {"CommandLOGIN", 504, "LOGIN"},
                    {"CommandCANCEL", 402, "CANCEL"}};
    // Reads the caption of a button or a label. With no such control both casts yield null and
    // "<missing>" comes back, so the comparison fails with a readable text instead of a crash.
    const auto caption = [](QWidget& w, const char* name) -> QString {
        QWidget* control = w.findChild<QWidget*>(name);
        if (auto* b = qobject_cast<QAbstractButton*>(control)) return b->text();
        if (auto* l = qobject_cast<QLabel*>(control)) return l->text();
        return "<missing>";
    };
    {
        BranchLoginDialog dialog;
        for (const auto& c : captions)
            EXPECT_EQ(caption(dialog, c.control), c.design) << c.control;
        auto* line = dialog.findChild<QLabel*>("LabelMSG");
        QString whileConnecting;
        QStringList whileListing;
        // The connecting text stands only while the server is being opened; the line is empty
        // again when connectToServer returns. The one place to read it is therefore inside
        // openServer itself.
        dialog.openServer = [&] {
            whileConnecting = line->text();
            return Result<Connection>(server);
        };
        // Qt moves the current index of an empty combo box when its first item goes in, so this
        // signal comes while the branches are being listed. Only the first reading is compared,
        // since later index changes may come at another stage.
        QObject::connect(dialog.findChild<QComboBox*>("ComboINST"), &QComboBox::currentIndexChanged,
                         [&] { whileListing << line->text(); });
        dialog.connectToServer();
        EXPECT_EQ(whileConnecting, "Connecting with server . . . .");
        ASSERT_FALSE(whileListing.isEmpty());
        EXPECT_EQ(whileListing.first(), "Connected...");
        EXPECT_EQ(line->text(), "");
    }
    // Makes one language text per caption. For Label2, the second entry, &c - captions is 1, so
    // the row gets ID 100001, CRIT2 1253 and the text T1253; arg fills both places of %2. CRIT1 is
    // 1, the number given to loadLanguage below.
    for (const auto& c : captions)
        ASSERT_TRUE(exec(QStringLiteral("INSERT INTO T000MASTER (MSTID, ID, CRIT1, CRIT2, DESCR) VALUES "
                                        "(5000, %1, 1, %2, 'T%2')")
                             .arg(100000 + (&c - captions))
                             .arg(c.number)));
    ASSERT_TRUE(loadLanguage(1).ok());
    BranchLoginDialog dialog;
    // The texts are dropped after the dialog is built and before its captions are read, so the
    // captions must have been taken during construction. It also keeps the loaded language from
    // reaching later tests through the shared run state.
    runState().languageRows = Recordset();
    for (const auto& c : captions)
        EXPECT_EQ(caption(dialog, c.control), QStringLiteral("T%1").arg(c.number)) << c.control;
}

// Runs four refused logins and then the right one through the same dialog. Three of the four are
// wrong codes, which stays under the five that close the dialog, so the last login still finds it
// open.
TEST_F(BranchLoginTest, OnlyTheExactCodeOfTheChosenBranchLogsIn)
{
    struct Case
    {
        QString branch;
        QString code;
        QString message;
    };
    // The first case carries a valid code, so only the empty branch can be the reason for its
    // refusal. The lower-case entry differs from the real code only where that code has a capital
    // letter.
    const Case refused[] = {
        {"", north, "SELECT BRANCH!"},
        {"NORTH", north.toLower(), "Invalid Code!"}, // another letter case
        {"NORTH", "", "Invalid Code!"},
        {"NORTH", south, "Invalid Code!"}, // another branch's code
    };
    BranchLoginDialog dialog;
    openDialog(dialog);
    auto* list = dialog.findChild<QComboBox*>("ComboINST");
    ASSERT_EQ(list->count(), 2) << "branch 0 is never offered";
    auto* code = dialog.findChild<QLineEdit*>("TextINSTCODE");
    // displayText is what the operator sees on screen: one # for each character typed, so the
    // three characters ab1 appear as ###.
    code->setText(QStringLiteral("ab1"));
    EXPECT_EQ(code->displayText(), "###");
    for (const Case& c : refused) {
        // Cleared for each case, so that the comparison below sees exactly one message and a
        // second box for the same try would fail it.
        messages.shown.clear();
        tryLogin(dialog, c.branch, c.code);
        EXPECT_EQ(messages.texts(), QStringList{c.message})
            << c.branch.toStdString() << " '" << c.code.toStdString() << "'";
        EXPECT_FALSE(dialog.loggedIn());
    }
    EXPECT_EQ(waits, 3) << "every refused code waits; a missing branch choice does not";
    EXPECT_EQ(stationBranchId(), 0) << "nothing remembered";

    messages.shown.clear();
    tryLogin(dialog, "NORTH", north);
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join('|').toStdString();
    EXPECT_TRUE(dialog.loggedIn());
    // The dialog was never run with exec, so its result code is read directly; Accepted is what a
    // caller that did run it would get.
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.findChild<QLabel*>("LabelMSG")->text(), "Login Successful.");
    EXPECT_EQ(stationBranchId(), 5);
    // Branch 5 has forms 12 and 30, so the next number is 30 + 1 = 31. The form at status 1 counts
    // as well, and form 900 of branch 6 does not, or this would be 901.
    EXPECT_EQ(runState().nextFormId, 31) << "over every layout of branch 5";
}

// The dialog is shown, not executed, so its closing can be seen through isVisible while the test
// keeps control between the tries.
TEST_F(BranchLoginTest, TheFifthWrongCodeClosesTheDialog)
{
    BranchLoginDialog dialog;
    openDialog(dialog);
    dialog.show();
    for (int i = 0; i < 4; ++i)
        tryLogin(dialog, "NORTH", "wrong");
    EXPECT_TRUE(dialog.isVisible());
    tryLogin(dialog, "NORTH", "wrong");
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_FALSE(dialog.loggedIn());
    // Five refusals of a code and the closing message make six; the fifth wrong code brings both.
    EXPECT_EQ(messages.texts().size(), 6);
    EXPECT_TRUE(messages.texts().last().startsWith("Too many wrong branch codes"));
}

// Four dialogs follow one another and share the count of wrong codes, which is kept outside them.
// Five wrong codes, then one more, then the right code, then a wrong one: each phase depends on
// the state left by the phase before, so their order cannot be changed.
TEST_F(BranchLoginTest, TheCountAndTheWaitOutliveTheDialog)
{
    {
        BranchLoginDialog dialog;
        openDialog(dialog);
        dialog.show();
        for (int i = 0; i < 5; ++i)
            tryLogin(dialog, "NORTH", "wrong");
        EXPECT_FALSE(dialog.isVisible());
    }
    ASSERT_EQ(waited.size(), 5u);
    // The delay grows with the count. The first wrong code costs 1000 ms, as the end of this test
    // shows, and the fifth 16000 ms, which fits a doubling at each code: 1, 2, 4, 8, 16 seconds.
    EXPECT_EQ(waited.back(), std::chrono::milliseconds(16000));
    // The tile again (or the program started again): the first try waits out
    // what is left of the last delay, and one more wrong code closes it.
    waited.clear();
    messages.shown.clear();
    {
        BranchLoginDialog dialog;
        openDialog(dialog);
        dialog.show();
        tryLogin(dialog, "NORTH", "wrong");
        EXPECT_FALSE(dialog.isVisible());
        // One try, two delays: first what is left of the old one, then the one for the new wrong
        // code.
        ASSERT_EQ(waited.size(), 2u);
        // Since the recorder does not sleep, nearly the whole 16000 ms are still left. The limit
        // of 15000 allows the test up to a second of real time between the two dialogs.
        EXPECT_GT(waited[0], std::chrono::milliseconds(15000)) << "held back before the code is checked";
        // The sixth wrong code in a row costs no more than the fifth, so the delay has reached its
        // upper limit at 16000 ms.
        EXPECT_EQ(waited[1], std::chrono::milliseconds(16000));
        EXPECT_EQ(messages.texts(),
                  (QStringList{"Invalid Code!", "Too many wrong branch codes. Please try again later."}));
    }
    // The right code still logs in, and forgets the count.
    waited.clear();
    {
        // Even the right code has to wait out the remaining delay before it is checked; this try
        // leaves the first of the two entries examined at the end.
        BranchLoginDialog dialog;
        openDialog(dialog);
        dialog.show();
        tryLogin(dialog, "NORTH", north);
        EXPECT_TRUE(dialog.loggedIn());
    }
    {
        // A wrong code straight after a successful login. The dialog stays open and the delay is
        // back at 1000 ms, which shows that the success set the count to zero.
        BranchLoginDialog dialog;
        openDialog(dialog);
        dialog.show();
        tryLogin(dialog, "NORTH", "wrong");
        EXPECT_TRUE(dialog.isVisible());
    }
    ASSERT_EQ(waited.size(), 2u);
    EXPECT_GT(waited[0], std::chrono::milliseconds(15000));
    EXPECT_EQ(waited[1], std::chrono::milliseconds(1000)) << "counting starts again";
}

TEST_F(BranchLoginTest, CancelAndAnUnreachableServerLogNobodyIn)
{
    // No exchange server setting: the list stays empty and Cancel leads out.
    ASSERT_TRUE(ProgramSettings(db).setLoginText(56, QString()).ok());
    // Cancelled once the connection's outcome shows: the window runs the
    // event loop before it connects and while it is connecting, and a click
    // missed before it is up would leave it waiting for ever. A window that
    // shows no outcome within a minute is cancelled, and fails the test.
    QTimer cancel;
    // Measures the minute after which a dialog without an outcome is cancelled anyway, so that a
    // hanging connection ends in a failed check and not in a test that never returns.
    QElapsedTimer waiting;
    waiting.start();
    QObject::connect(&cancel, &QTimer::timeout, [&cancel, &waiting] {
        // showBranchLogin creates its dialog itself and gives no pointer to it, so the handler has
        // to look for it among the top-level windows by its object name.
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (w->objectName() != "ONLINELOGIN" || !w->isVisible()) continue;
            const QString status = w->findChild<QLabel*>("LabelMSG")->text();
            // With no outcome yet the handler simply returns and the timer calls it again 50 ms
            // later.
            if (!status.startsWith("Unable to connect!") && waiting.elapsed() < 60'000) return;
            // Stopped before the checks and the click, so that no further timeout repeats them on
            // a dialog that is already closing.
            cancel.stop();
            // What the station lacks is said, as the check says it.
            EXPECT_EQ(status, "Unable to connect! No exchange server is set (program setting 56, SQL SERVER "
                              "CREDENTIALS): set it in Settings to the exchange server (such as "
                              "db.school.lan:5432).");
            // A fixed dialog that shows the whole message, narrow enough for any screen.
            w->layout()->activate();
            // heightForWidth gives the height the wrapped text needs at the label's present width.
            // The label must be at least that high, and more than two font heights shows that the
            // text really runs over several lines.
            auto* line = w->findChild<QLabel*>("LabelMSG");
            EXPECT_GE(line->height(), line->heightForWidth(line->width())) << "the message is cut off";
            EXPECT_GT(line->heightForWidth(line->width()), 2 * line->fontMetrics().height()) << "it wraps";
            EXPECT_LE(w->width(), 640);
            // Equal minimum and maximum sizes are how Qt expresses a window that the operator
            // cannot resize.
            EXPECT_EQ(w->minimumSize(), w->maximumSize()) << "the dialog's size is fixed";
            QTest::mouseClick(w->findChild<QPushButton*>("CommandCANCEL"), Qt::LeftButton);
            return;
        }
    });
    // The timer must run before showBranchLogin is called: that call returns only when the dialog
    // is closed, and the handler above does its work inside the dialog's event loop.
    cancel.start(50);
    EXPECT_FALSE(showBranchLogin(nullptr));
    EXPECT_EQ(stationBranchId(), 0);
}

// Fixture for the upload tab: a data database with sheet 231, an exchange server and the upload
// panel plugged into the data window. Tests drive the real window through openUploadTab and read
// its lists as text. A test that sets install.station works as a branch station; otherwise the
// window acts as the collecting installation.
class UploadTabTest : public DataDatabaseTest
{
protected:
    void SetUp() override
    {
        DataDatabaseTest::SetUp();
        VENDREL_REQUIRE_PG();
        server = exchangeServer("vtupload");
        // openUploadTab picks this sheet by its number 231, so the row must exist before a window
        // is built.
        ASSERT_TRUE(exec("INSERT INTO T600SHEET (SHEETID, SHEETNM) VALUES (231, 'Survey')"));
        ASSERT_TRUE(exec(LayoutRows));
        RunState& rs = runState();
        // The value databases of the sheets are looked for here, in the test's own temporary
        // folder; the tests find them as OMRVALUE_231.mdb below the same path.
        rs.GDATAPATH = folder;
        rs.panelPasswordProtected = 0;
        // The data window takes its upload panel from this extension while it is being built, so
        // the factory has to be in place before the first openUploadTab.
        Extension<UploadTabFactory>::install(std::make_unique<UploadPanelFactory>());
    }
    // The extension is held outside the fixture and would stay installed for later tests that
    // expect a window without it.
    void TearDown() override { Extension<UploadTabFactory>::remove(); }

    // The window on its upload tab with sheet 231 chosen.
    std::unique_ptr<DataCheckWindow> openUploadTab()
    {
        auto window = std::make_unique<DataCheckWindow>(FormType::SheetWise);
        panel = window->findChild<UploadPanel*>();
        // An ASSERT cannot be used in a function that returns a value. The window is returned with
        // panel still null, and each test stops at its own ASSERT_NE on panel.
        EXPECT_NE(panel, nullptr);
        if (!panel) return window;
        // Replaced before the tab is opened and the sheet chosen, so that nothing these steps set
        // off can go to the server named in the settings.
        panel->openServer = [this] { return Result<Connection>(server); };
        window->findChild<QTabWidget*>("SSTab1")->setCurrentIndex(DataCheckWindow::UploadTab);
        auto* sheets = window->findChild<QComboBox*>("DataComboSHEET(2)");
        // The sheet is found by the number stored with the item, not by its text.
        sheets->setCurrentIndex(sheets->findData(231));
        return window;
    }
    // What the tab showed while it connected; the server answers while reachable.
    struct ConnectingLook
    {
        QString line;
        bool waitPointer = false;
        // Read again at each connection, so a test can take the server away or bring it back
        // between two clicks.
        bool reachable = true;
    };
    // Replaces the panel's openServer with one that notes the screen first. It needs a panel, so
    // it comes after openUploadTab, and it keeps a reference to look, which must live as long as
    // the panel may connect. Each connection overwrites the notes of the one before.
    void watchConnecting(ConnectingLook& look)
    {
        auto* line = panel->findChild<QLabel*>("LabelMSG");
        panel->openServer = [this, &look, line]() -> Result<Connection> {
            look.line = line->text();
            // overrideCursor returns null when no override is in force, so the pointer is tested
            // before its shape is asked for. The notes are taken before the refusal below, so they
            // are there for a failed connection too.
            const QCursor* pointer = QApplication::overrideCursor();
            look.waitPointer = pointer && pointer->shape() == Qt::WaitCursor;
            if (!look.reachable) return Error(0, QStringLiteral("could not connect to server"));
            return server;
        };
    }
    // Gives the server list as one "form|status" text per row, in the order shown: form 101 still
    // waiting reads "101|0", and after its download "101|1". The middle column with the values is
    // left out.
    QStringList serverItems() const
    {
        auto* list = panel->findChild<QTreeWidget*>("ListViewS");
        QStringList out;
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            out << list->topLevelItem(i)->text(0) + "|" + list->topLevelItem(i)->text(2);
        return out;
    }
    // Ticks by position in the current list. Positions shift when the list is filled again, so the
    // rows must be counted from the latest listing.
    void tickServerItem(int row)
    {
        panel->findChild<QTreeWidget*>("ListViewS")->topLevelItem(row)->setCheckState(0, Qt::Checked);
    }
    int localRows() const { return panel->findChild<QTableView*>("ListViewL")->model()->rowCount(); }

    Connection server;
    ScriptedMessages messages;
    // Belongs to the window that openUploadTab returned last and is valid only as long as that
    // window lives; a second call points it at the new window's panel.
    UploadPanel* panel = nullptr;
};

// Shown, both lists end 120 twips above the tab frame's foot; the local list
// keeps its design width of 3690 twips and the server list runs to 120
// twips from the frame's right, also after a resize.
TEST_F(UploadTabTest, TheListsFollowTheTabFrame)
{
    auto window = openUploadTab();
    ASSERT_NE(panel, nullptr);
    QWidget* frame = window->findChild<QWidget*>("FrameUPLOAD");
    // Two sizes, because the first alone would also pass with lists placed once and never moved.
    for (const QSize size : {QSize(1200, 800), QSize(1500, 900)}) {
        SCOPED_TRACE(testing::Message() << size.width() << " x " << size.height());
        window->resize(size);
        window->show();
        // Delivers the pending resize and layout events; before that the widgets may still report
        // their old geometry.
        QApplication::processEvents();
        // Gives a list's rectangle in the frame's coordinates, so that it can be compared with the
        // frame's width and height whatever lies between the two widgets.
        const auto place = [frame](QWidget* list) {
            return QRect(list->mapTo(frame, QPoint()), list->size());
        };
        const QRect local = place(panel->findChild<QWidget*>("ListViewL"));
        const QRect onServer = place(panel->findChild<QWidget*>("ListViewS"));
        // At 15 twips to the pixel, 3690 twips are 246 pixels, and the margin of 120 twips is the
        // 8 in the checks below.
        EXPECT_EQ(local.width(), 246);
        // QRect::bottom and right name the last pixel inside the rectangle, one less than its
        // edge, hence the + 1. One pixel of rounding is allowed.
        EXPECT_LE(std::abs(local.bottom() + 1 - (frame->height() - 8)), 1);
        EXPECT_LE(std::abs(onServer.bottom() + 1 - (frame->height() - 8)), 1);
        EXPECT_LE(std::abs(onServer.right() + 1 - (frame->width() - 8)), 1);
        EXPECT_GT(onServer.left(), local.right());
    }
}

// With nothing listed each button says there is nothing to act on; the
// tick-all boxes tick every item of their list, and nothing in an empty one.
TEST_F(UploadTabTest, EmptyListsAreToldAndTickAllTicksEveryItem)
{
    auto window = openUploadTab();
    ASSERT_NE(panel, nullptr);
    // Any number other than 1 would do: it makes sure that the 1 expected after the search was set
    // by the search.
    runState().nextFormId = 40;
    click(*panel, "CommandUPLOAD(0)");
    ASSERT_EQ(localRows(), 0);
    ASSERT_TRUE(serverItems().isEmpty());
    EXPECT_EQ(runState().nextFormId, 1) << "an empty queue starts the branch's numbers again";
    QTest::mouseClick(panel->findChild<QCheckBox*>("CheckL"), Qt::LeftButton);
    QTest::mouseClick(panel->findChild<QCheckBox*>("CheckS"), Qt::LeftButton);
    // These texts are for an empty list. A list with rows but no ticks brings another message,
    // "SELECT RECORDS FOR ...", which the tests with filled lists check.
    const struct
    {
        const char* button;
        const char* said;
    } buttons[] = {{"CommandUPLOAD(1)", "NO RECORDS FOR UPLOAD!"},
                   {"CommandUPLOAD(2)", "NO RECORDS FOR CLEAR!"},
                   {"CommandUPLOAD(4)", "NO RECORDS FOR DOWNLOAD!"}};
    for (const auto& b : buttons) {
        messages.shown.clear();
        click(*panel, b.button);
        EXPECT_EQ(messages.texts(), QStringList{QString::fromLatin1(b.said)}) << b.button;
    }

    queueRow(server, 7, 231, "101", "101,07,A,#,BC");
    queueRow(server, 8, 231, "102", "102,08,B,C,D");
    click(*panel, "CommandUPLOAD(0)");
    ASSERT_EQ(serverItems().size(), 2);
    auto* check = panel->findChild<QCheckBox*>("CheckS");
    // Puts the box into a known state, so that the next click is certain to tick it whatever state
    // the earlier steps left it in.
    if (check->isChecked()) QTest::mouseClick(check, Qt::LeftButton);
    QTest::mouseClick(check, Qt::LeftButton);
    auto* list = panel->findChild<QTreeWidget*>("ListViewS");
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        EXPECT_EQ(list->topLevelItem(i)->checkState(0), Qt::Checked) << i;
    QTest::mouseClick(check, Qt::LeftButton);
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        EXPECT_EQ(list->topLevelItem(i)->checkState(0), Qt::Unchecked) << i;
    // A new search unticks the tick-all box with the list it clears.
    QTest::mouseClick(check, Qt::LeftButton);
    ASSERT_TRUE(check->isChecked());
    click(*panel, "CommandUPLOAD(0)");
    EXPECT_FALSE(check->isChecked());
    EXPECT_EQ(list->topLevelItem(0)->checkState(0), Qt::Unchecked);
}

// The collecting installation takes in the forms of two branches that use the same form number,
// then tries to clear the queue. It covers which rows are downloaded, how their numbers are kept
// apart and whose forms a clearing may touch.
TEST_F(UploadTabTest, CollectorDownloadsTickedFormsOfEveryBranch)
{
    // The collecting installation keeps the values of each sheet in a file of its own. Form 55 is
    // already there, to show that a download adds to the file and replaces nothing.
    Connection local = valueDatabase(folder + "OMRVALUE_231.mdb");
    storeForm(local, 231, "55", 0, 1, exampleValues("55"));
    queueRow(server, 7, 231, "101", "101,07,A,#,BC");
    queueRow(server, 7, 231, "102", "102,07,A,#,BC");
    queueRow(server, 8, 231, "101", "101,08,B,C,D"); // the same form number at another branch
    auto window = openUploadTab();
    ASSERT_NE(panel, nullptr);
    // The window is not shown yet, so isVisible would be false for any control; isVisibleTo tells
    // whether the button would appear once the panel does.
    EXPECT_TRUE(panel->findChild<QPushButton*>("CommandUPLOAD(4)")->isVisibleTo(panel));

    click(*panel, "CommandUPLOAD(0)");
    EXPECT_EQ(localRows(), 1);
    EXPECT_EQ(serverItems(), (QStringList{"101|0", "102|0", "101|0"}));
    // The highest waiting form number of both branches is 102, so the next is 103. A station
    // counts only its own branch.
    EXPECT_EQ(runState().nextFormId, 103) << "over every branch at the collecting installation";

    window->show();
    // Keyboard focus exists only in an active window, so the window is activated and waited for
    // before the focus check below means anything.
    QApplication::setActiveWindow(window.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    click(*panel, "CommandUPLOAD(4)");
    EXPECT_EQ(messages.texts().value(0), "SELECT RECORDS FOR DOWNLOAD!");
    EXPECT_EQ(QApplication::focusWidget(), panel->findChild<QTreeWidget*>("ListViewS"));
    messages.shown.clear();
    // Rows 0 and 2 are form 101 of branch 7 and form 101 of branch 8; form 102 between them stays
    // unticked and must still be waiting afterwards.
    tickServerItem(0);
    tickServerItem(2);
    click(*panel, "CommandUPLOAD(4)");
    EXPECT_EQ(messages.texts(), QStringList{"DATA DOWNLOADED SUCCESSFULLY!"});
    EXPECT_EQ(localRows(), 3);
    // The waiting forms first, then the downloaded ones.
    EXPECT_EQ(serverItems(), (QStringList{"102|0", "101|1", "101|1"}));
    // A downloaded form gets its branch in front of its number filled up to nine digits: 101 of
    // branch 7 becomes 7000000101 and 101 of branch 8 becomes 8000000101. That keeps equal numbers
    // from different branches apart, and the local form 55 keeps its short number.
    EXPECT_EQ(rowTexts(local, "SELECT FRMID, READVAL FROM TBLDATA WHERE BLKNM='Info1' ORDER BY ID"),
              (QStringList{"55|07", "7000000101|07", "8000000101|08"}));

    // The collecting installation withdraws only its own (branch 0) forms:
    // none here, and it says so instead of success.
    messages.shown.clear();
    QTest::mouseClick(panel->findChild<QCheckBox*>("CheckS"), Qt::LeftButton); // ticks every item
    // The answer has to be laid ready before the click, because the question is asked and answered
    // while the click is being handled.
    messages.answer(MessageAnswer::Yes);
    click(*panel, "CommandUPLOAD(2)");
    // The message at index 0 is the question whether to clear; the report is the one after it.
    // Three forms were ticked, each queued by a branch, so three stay and none is cleared.
    EXPECT_EQ(
        messages.texts().value(1),
        "3 ticked form(s) were queued by a branch and stay on the server: this installation clears only "
        "the forms it queued itself; each branch clears its own.\n0 form(s) were cleared.");
    EXPECT_EQ(serverItems().size(), 3);
}

// The office's list of a sheet on which a branch keeps as many forms of 2 KB
// waiting as the server lets it: the window shows them within a moment and
// a few megabytes, reading one line of each form's values.
TEST_F(UploadTabTest, TheListOfABranchsFullQueueShowsQuickly)
{
    const int most = online::DefaultWaitingForms;
    // generate_series makes the whole queue in one statement: form numbers 1 up to the limit, each
    // with 2048 bytes of values and status 0.
    run(server,
        "INSERT INTO T617UPLOAD (INSTID, SHEETID, FRMID, READVALS, STATUS) SELECT 5, 231, g::text, ?, 0 FROM "
        "generate_series(1, ?) g",
        {QByteArray(2048, 'v'), most});
    auto window = openUploadTab();
    ASSERT_NE(panel, nullptr);
    // Reads the second field of /proc/self/statm, the resident pages, and counts 4 KB to a page.
    // Where that file cannot be opened the result is 0 both times, so the growth is 0 and only the
    // time and the list are really tested.
    const auto residentKb = [] {
        QFile status(QStringLiteral("/proc/self/statm"));
        if (!status.open(QIODevice::ReadOnly)) return qint64(0);
        return QString::fromLatin1(status.readAll()).section(' ', 1, 1).toLongLong() * 4;
    };
    // Taken after the window is built, so that the growth measured is that of the search alone.
    const qint64 before = residentKb();
    QElapsedTimer took;
    took.start();
    click(*panel, "CommandUPLOAD(0)");
    const qint64 ms = took.elapsed();
    const qint64 grownKb = residentKb() - before;
    auto* list = panel->findChild<QTreeWidget*>("ListViewS");
    ASSERT_EQ(list->topLevelItemCount(), most);
    // The values column ends in an ellipsis (U+2026), so the list holds a shortened text and not
    // the full 2048 characters.
    EXPECT_TRUE(list->topLevelItem(0)->text(1).endsWith(QChar(0x2026)));
    std::cout << "window list of " << most << " forms: " << ms << " ms, resident memory grew " << grownKb
              << " KB\n";
    // The limits are two seconds and 100 MB of growth; the figures actually reached are printed
    // above for comparison.
    EXPECT_LT(ms, 2000);
    EXPECT_LT(grownKb, 100 * 1024);
}

// First use at a collecting installation: the sheet has no value database yet. Searching must
// treat that as an empty local list, and the first download must create the file.
TEST_F(UploadTabTest, ANewCollectorListsTheServerWithoutComplaint)
{
    queueRow(server, 7, 231, "101", "101,07,A,#,BC");
    auto window = openUploadTab();
    ASSERT_NE(panel, nullptr);
    // Guards the starting point: with a file left in the folder the rest would pass without
    // testing the first use.
    ASSERT_FALSE(QFileInfo::exists(folder + "OMRVALUE_231.mdb"));
    click(*panel, "CommandUPLOAD(0)");
    EXPECT_EQ(messages.texts(), QStringList{}) << "nothing read here yet is no fault";
    EXPECT_EQ(localRows(), 0);
    EXPECT_EQ(serverItems(), QStringList{"101|0"});

    tickServerItem(0);
    click(*panel, "CommandUPLOAD(4)");
    EXPECT_EQ(messages.texts(), QStringList{"DATA DOWNLOADED SUCCESSFULLY!"});
    EXPECT_TRUE(QFileInfo::exists(folder + "OMRVALUE_231.mdb"));
    EXPECT_EQ(localRows(), 1);
}

// Builds a new window for each kind of install.ini, because the file has to be in place when the
// window is made, and compares the button's visibility with what the case expects.
TEST_F(UploadTabTest, ViewServerIsThereWithTheOnlineResultFeaturesOnly)
{
    for (const ResultFeaturesInstall& c : kResultFeaturesInstalls) {
        putInstallIni(runState().appPath, c.file);
        auto window = openUploadTab();
        ASSERT_NE(panel, nullptr);
        auto* viewServer = panel->findChild<QPushButton*>("CommandUPLOAD(5)");
        ASSERT_NE(viewServer, nullptr);
        EXPECT_EQ(viewServer->isVisibleTo(panel), c.on) << (c.file ? c.file : "no install.ini");
    }
    // Passing nullptr stands for having no install.ini, so later tests do not start with the last
    // case's file.
    putInstallIni(runState().appPath, nullptr);
}

// The captions of the tab as designed and, with a language loaded, its
// texts by number; the buttons stand in one row in the order of the design.
TEST_F(UploadTabTest, CaptionsComeFromTheLanguageTextsElseStayAsDesigned)
{
    struct Row
    {
        const char* control;
        int number;
        const char* design;
    };
    // The order carries meaning twice: the six buttons stand first, from left to right as
    // designed, and an entry's position gives the ID of its language row. A new button belongs in
    // its place in the row and before the first Check entry.
    const Row rows[] = {{"CommandUPLOAD(0)", 917, "SEARCH"},
                        {"CommandUPLOAD(3)", 1290, "DELETE LOCAL DATA"},
                        {"CommandUPLOAD(1)", 1291, "UPDATE SERVER DATA"},
                        {"CommandUPLOAD(2)", 1292, "CLEAR SERVER DATA"},
                        {"CommandUPLOAD(5)", 1293, "VIEW SERVER"},
                        {"CommandUPLOAD(4)", 1294, "DOWNLOAD DATA"},
                        {"CheckL", 1288, "MY COMPUTER"},
                        {"CheckS", 1289, "SERVER"},
                        {"LabelSHEET(2)", 19, "SHEET LAYOUT:"}};
    const auto caption = [](QWidget& w, const char* name) -> QString {
        QWidget* control = w.findChild<QWidget*>(name);
        if (auto* b = qobject_cast<QAbstractButton*>(control)) return b->text();
        if (auto* l = qobject_cast<QLabel*>(control)) return l->text();
        return "<missing>";
    };
    {
        auto window = openUploadTab();
        ASSERT_NE(panel, nullptr);
        for (const Row& row : rows)
            EXPECT_EQ(caption(*window, row.control), row.design) << row.control;
        auto* tabs = window->findChild<QTabWidget*>("SSTab1");
        EXPECT_EQ(tabs->tabText(DataCheckWindow::UploadTab), "UPLOAD DATA");
        // This local name hides the fixture's server connection inside the block; here it is the
        // list widget.
        auto* server = panel->findChild<QTreeWidget*>("ListViewS");
        QStringList headers;
        for (int c = 0; c < server->columnCount(); ++c)
            headers << server->headerItem()->text(c);
        EXPECT_EQ(headers, (QStringList{"FORM NO", "DATA", "STATUS"}));

        window->resize(1280, 760);
        window->show();
        QApplication::processEvents();
        // Starts below 0, so that a first button standing at the very left edge still counts as
        // right of it.
        int left = -1;
        for (const Row& row : rows) {
            if (QByteArray(row.control).startsWith("Check")) break;
            QWidget* button = panel->findChild<QWidget*>(row.control);
            const int x = button->mapTo(panel, QPoint()).x();
            EXPECT_GT(x, left) << row.control << " stands right of the button before it";
            left = x;
        }
        // Saves a picture of the tab only when the environment names a folder for it. It plays no
        // part in the result: the outcome of save is not looked at.
        if (const QString shots = qEnvironmentVariable("VENDREL_SHOTS"); !shots.isEmpty())
            window->grab().save(QDir(shots).filePath("upload-tab.png"));
    }
    for (const Row& row : rows)
        exec(QStringLiteral(
                 "INSERT INTO T000MASTER (MSTID, ID, CRIT1, CRIT2, DESCR) VALUES (5000, %1, 1, %2, 'T%2')")
                 .arg(100000 + (&row - rows))
                 .arg(row.number)
                 .toUtf8()
                 .constData());
    ASSERT_TRUE(loadLanguage(1).ok());
    auto window = openUploadTab();
    runState().languageRows = Recordset();
    for (const Row& row : rows)
        EXPECT_EQ(caption(*window, row.control), QStringLiteral("T%1").arg(row.number)) << row.control;
}

// VIEW SERVER opens the sheet-data page on the online service's address, the
// site code in decimal as its query; install.ini names the address, never the page.
TEST_F(UploadTabTest, ViewServerOpensTheSheetDataPageOfTheSite)
{
    test::OpenedPages catcher;
    // The site code sits in the shared run state and is changed by each case, so the original is
    // kept here and put back at the end.
    const QString siteCode = runState().install.siteCode;
    const struct
    {
        const char* file; // nullptr: no install.ini
        const char* siteCode;
        const char* opened;
    } cases[] = {
        {nullptr, "1000", "https://vendrel.example.org/Downloads/ShowSheetData.aspx?cid=1000"},
        {"[Web]\nSite=http://online.example.net/\n", "1120",
         "http://online.example.net/Downloads/ShowSheetData.aspx?cid=1120"},
        // Only the service's address is the installation's: the page is fixed.
        {"[Web]\nSite=http://online.example.net\nSheetDataPage=http://elsewhere.example.com/Other.aspx\n",
         "1120", "http://online.example.net/Downloads/ShowSheetData.aspx?cid=1120"},
    };
    for (const auto& c : cases) {
        putInstallIni(runState().appPath, c.file);
        runState().install.siteCode = QString::fromLatin1(c.siteCode);
        catcher.opened.clear();
        // A new window for each case, built only after install.ini and the site code are set, so
        // that it cannot work with the address of the case before.
        auto window = openUploadTab();
        ASSERT_NE(panel, nullptr);
        click(*panel, "CommandUPLOAD(5)");
        // Comparing the whole list proves that exactly one page was opened. The two cases with a
        // Site entry, one with a closing slash and one without, must come out with a single slash
        // before the path.
        EXPECT_EQ(catcher.opened, QList<QUrl>{QUrl(QString::fromLatin1(c.opened))}) << c.opened;
        EXPECT_TRUE(messages.shown.isEmpty());
    }
    putInstallIni(runState().appPath, nullptr);
    runState().install.siteCode = siteCode;
}

// While the server opens the window shows the wait pointer and "Connecting
// with server"; an upload's bar counts every ticked form, skipped or not;
// afterwards pointer, line and bar are as before. A clearing tells its
// success over the list it cleared from, then lists again.
TEST_F(UploadTabTest, ARunShowsTheWaitPointerTheConnectingLineAndTheBar)
{
    runState().install.station = true;
    online::rememberBranch({7, "EAST"});
    // A station keeps its forms in the data database itself, not in a file for each sheet, so the
    // value tables are made there.
    ASSERT_TRUE(ensureValueTables(db).ok());
    storeForm(db, 231, "101", 0, 1, exampleValues("101"), {{0, "sheet"}, {5, "photo"}});
    storeForm(db, 231, "102", 0, 2, exampleValues("102"), {{0, "sheet"}});
    storeForm(db, 231, "102", 1, 3, exampleValues("102")); // read twice: neither copy leaves
    storeForm(db, 231, "103", 0, 4, exampleValues("103"));
    auto window = openUploadTab();
    ASSERT_NE(panel, nullptr);
    click(*panel, "CommandUPLOAD(0)");
    ASSERT_EQ(localRows(), 4);

    struct Connecting
    {
        QString line;
        bool waitPointer;
    };
    std::vector<Connecting> connecting;
    auto* line = panel->findChild<QLabel*>("LabelMSG");
    // Installed after the first search, so that it records only connections made by the actions
    // under test. A run may connect more than once, since the lists are filled again afterwards;
    // the checks look at the first entry, the one of the action itself.
    panel->openServer = [&] {
        const QCursor* pointer = QApplication::overrideCursor();
        connecting.push_back({line->text(), pointer && pointer->shape() == Qt::WaitCursor});
        return Result<Connection>(server);
    };
    QProgressBar* bar = window->progressBar();
    std::vector<std::pair<int, int>> steps; // value, maximum
    QObject::connect(bar, &QProgressBar::valueChanged,
                     [&](int value) { steps.emplace_back(value, bar->maximum()); });
    // The state to return to after a run: no override pointer, an empty status line and the bar at
    // 0. The text given names the action in a failure.
    const auto expectAllBack = [&](const char* after) {
        EXPECT_EQ(QApplication::overrideCursor(), nullptr) << after;
        EXPECT_EQ(line->text(), "") << after;
        EXPECT_EQ(bar->value(), 0) << after;
    };

    QTest::mouseClick(panel->findChild<QCheckBox*>("CheckL"), Qt::LeftButton);
    click(*panel, "CommandUPLOAD(1)");
    EXPECT_EQ(messages.texts(), QStringList{"DATA UPLOADING DONE SUCCESSFULLY!"});
    EXPECT_EQ(messages.shown.value(0).icon, MessageIcon::Warning) << "the exclamation icon";
    ASSERT_FALSE(connecting.empty());
    EXPECT_EQ(connecting[0].line, "Connecting with server . . . .");
    EXPECT_TRUE(connecting[0].waitPointer);
    // Four rows are ticked, so the first four steps are 1 to 4 out of 4, although only forms 101
    // and 103 are sent. Later steps are not compared, because filling the lists afterwards can
    // move the bar too.
    ASSERT_GE(steps.size(), 4u);
    EXPECT_EQ(std::vector(steps.begin(), steps.begin() + 4),
              (std::vector<std::pair<int, int>>{{1, 4}, {2, 4}, {3, 4}, {4, 4}}));
    expectAllBack("the upload");
    EXPECT_EQ(serverItems(), (QStringList{"101|0", "103|0"}));
    // Form 101 had two pictures, of types 0 and 5, and both left with it; form 102 stays, and so
    // does its one picture.
    EXPECT_EQ(rows("SELECT FRMID, PICTYPE FROM TBLPHOTO"), QStringList{"102|0"})
        << "an uploaded form leaves with its sheet image";
    EXPECT_EQ(rowTexts(server, "SELECT COUNT(DISTINCT TIMEST), COUNT(*) FROM T617UPLOAD"), QStringList{"1|2"})
        << "one time for the run";

    // Notes what the server list shows at the moment each message appears, which cannot be told
    // once the click is over. While it exists it answers in place of the fixture's messages: Yes
    // to a question and Ok otherwise.
    struct ListedAtTheMessage final : ScriptedMessages
    {
        std::function<QStringList()> list;
        QStringList listed;
        std::vector<MessageIcon> icons;
        MessageAnswer present(const MessageRequest& request) override
        {
            listed << request.text + ": " + list().join(',');
            icons.push_back(request.icon);
            return request.buttons == MessageButtons::YesNo ? MessageAnswer::Yes : MessageAnswer::Ok;
        }
    } told;
    told.list = [this] { return serverItems(); };
    // Emptied so that the first entry is the clearing's own connection and not one left from the
    // upload.
    connecting.clear();
    tickServerItem(0);
    click(*panel, "CommandUPLOAD(2)");
    // Form 101 is still listed when the success message appears, although it is cleared by then;
    // the list is filled again only after that message is closed.
    EXPECT_EQ(told.listed,
              (QStringList{"CLEAR UPLOADED DATA?: 101|0,103|0", "DATA CLEARED SUCCESSFULLY!: 101|0,103|0"}));
    EXPECT_EQ(told.icons, (std::vector{MessageIcon::Question, MessageIcon::Warning}));
    EXPECT_EQ(serverItems(), QStringList{"103|0"});
    ASSERT_FALSE(connecting.empty());
    EXPECT_EQ(connecting[0].line, "Connecting with server . . . .");
    EXPECT_TRUE(connecting[0].waitPointer) << "the pointer waits from the start of the clearing";
    expectAllBack("the clearing");
}

// SEARCH lists the queue with the wait pointer and "Connecting with
// server" while the server opens and the bar counting the rows; then
// pointer, line and bar are as before. A server that cannot be reached
// leaves the list empty and the next form number as it was.
TEST_F(UploadTabTest, TheServerListShowsThePointerTheConnectingLineAndTheBar)
{
    for (const char* form : {"101", "102", "103"})
        queueRow(server, 7, 231, form, QString::fromLatin1(form) + ",07,A");
    auto window = openUploadTab();
    ASSERT_NE(panel, nullptr);
    auto* line = panel->findChild<QLabel*>("LabelMSG");
    ConnectingLook look;
    look.reachable = true;
    watchConnecting(look);
    QProgressBar* bar = window->progressBar();
    std::vector<std::pair<int, int>> steps; // value, maximum
    QObject::connect(bar, &QProgressBar::valueChanged,
                     [&](int value) { steps.emplace_back(value, bar->maximum()); });
    click(*panel, "CommandUPLOAD(0)");
    EXPECT_EQ(look.line, "Connecting with server . . . .");
    EXPECT_TRUE(look.waitPointer);
    EXPECT_EQ(serverItems(), (QStringList{"101|0", "102|0", "103|0"}));
    ASSERT_GE(steps.size(), 3u);
    EXPECT_EQ(std::vector(steps.end() - 4, steps.end()),
              (std::vector<std::pair<int, int>>{{1, 3}, {2, 3}, {3, 3}, {0, 3}}));
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(line->text(), "");
    EXPECT_EQ(bar->value(), 0);
    // The highest form listed is 103, so the next is 104.
    EXPECT_EQ(runState().nextFormId, 104);

    look.reachable = false;
    // A number that the search would not arrive at by itself, so finding it unchanged proves that
    // the failed search left it alone.
    runState().nextFormId = 55;
    click(*panel, "CommandUPLOAD(0)");
    EXPECT_TRUE(line->text().startsWith("Unable to connect!")) << line->text().toStdString();
    EXPECT_TRUE(serverItems().isEmpty());
    EXPECT_EQ(runState().nextFormId, 55);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

// A download connects under the wait pointer and the connecting line; an
// unreachable server stops it before the value database is made; done, it
// leaves pointer, line and bar as before.
TEST_F(UploadTabTest, ADownloadConnectsFirstAndEndsWithPointerLineAndBarBack)
{
    queueRow(server, 7, 231, "101", "101,07,A,#,BC");
    queueRow(server, 8, 231, "102", "102,08,B,C,D");
    auto window = openUploadTab();
    ASSERT_NE(panel, nullptr);
    click(*panel, "CommandUPLOAD(0)");
    ASSERT_EQ(serverItems().size(), 2);
    auto* line = panel->findChild<QLabel*>("LabelMSG");
    ConnectingLook look;
    look.reachable = false;
    // Installed after the first search, which needs a working server to fill the list; from here
    // on the server is out of reach.
    watchConnecting(look);
    QTest::mouseClick(panel->findChild<QCheckBox*>("CheckS"), Qt::LeftButton);
    click(*panel, "CommandUPLOAD(4)");
    EXPECT_EQ(look.line, "Connecting with server . . . .");
    EXPECT_TRUE(look.waitPointer);
    EXPECT_TRUE(line->text().startsWith("Unable to connect!")) << line->text().toStdString();
    // A failed connection is told on the status line only, with no message box to close.
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join('|').toStdString();
    EXPECT_FALSE(QFileInfo::exists(folder + "OMRVALUE_231.mdb"));
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);

    look.reachable = true;
    // Reset so that the second run has to show the wait pointer itself and cannot pass on the note
    // from the first.
    look.waitPointer = false;
    // Nothing is ticked again before this click: the ticks outlast the failed attempt, and both
    // forms come down.
    click(*panel, "CommandUPLOAD(4)");
    EXPECT_TRUE(look.waitPointer);
    EXPECT_EQ(messages.texts(), QStringList{"DATA DOWNLOADED SUCCESSFULLY!"});
    EXPECT_EQ(localRows(), 2);
    EXPECT_EQ(serverItems(), (QStringList{"101|1", "102|1"}));
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(line->text(), "");
    EXPECT_EQ(window->progressBar()->value(), 0);
}

// A run in which every ticked form stays by rule (a form read twice, one
// downloaded before, one without a first copy) says it is done and leaves
// the local forms as they were.
TEST_F(UploadTabTest, AnUploadThatSkipsEveryTickedFormStillSaysDone)
{
    runState().install.station = true;
    online::rememberBranch({7, "EAST"});
    ASSERT_TRUE(ensureValueTables(db).ok());
    storeForm(db, 231, "102", 0, 2, exampleValues("102"));
    storeForm(db, 231, "102", 1, 3, exampleValues("102"));
    storeForm(db, 231, "104", 0, 4, exampleValues("104"), {{0, "sheet"}, {5, "photo"}});
    storeForm(db, 231, "105", 100, 5, exampleValues("105")); // set aside
    queueRow(server, 7, 231, "104", "104,07,A,#,BC", 1);
    // Covers the forms with their copy number and values, so that a lost row and a changed value
    // would both show in the comparison after the upload.
    const QString localForms = "SELECT FRMID, STN, BLKNM, READVAL FROM TBLDATA ORDER BY ID";
    const QStringList before = rows(localForms);
    auto window = openUploadTab();
    ASSERT_NE(panel, nullptr);
    click(*panel, "CommandUPLOAD(0)");
    ASSERT_EQ(localRows(), 4);
    QTest::mouseClick(panel->findChild<QCheckBox*>("CheckL"), Qt::LeftButton);
    click(*panel, "CommandUPLOAD(1)");
    // The form the office downloaded before stays, and the station says why.
    EXPECT_EQ(messages.texts(),
              QStringList{"DATA UPLOADING DONE SUCCESSFULLY!\n1 ticked form(s) stay here: the "
                          "office downloaded them before, and the queue takes a form once."});
    EXPECT_EQ(messages.shown.value(0).icon, MessageIcon::Warning);
    EXPECT_EQ(rows(localForms), before);
    EXPECT_EQ(rows("SELECT FRMID, PICTYPE FROM TBLPHOTO ORDER BY PICTYPE"), (QStringList{"104|0", "104|5"}));
    EXPECT_EQ(localRows(), 4);
    EXPECT_EQ(serverItems(), QStringList{"104|1"});
}

// Outside station mode an upload and a clearing open the sheet's value
// database first: when it is gone they name the file and go no further.
TEST_F(UploadTabTest, UploadAndClearingStopWithoutTheValueDatabase)
{
    const QString file = folder + "OMRVALUE_231.mdb";
    {
        Connection local = valueDatabase(file);
        storeForm(local, 231, "55", 0, 1, exampleValues("55"));
    }
    // The collecting installation clears only forms of branch 0, so this row is one it could
    // really clear; a clearing that went on regardless would show in the queue.
    queueRow(server, 0, 231, "56", "56,07,A,#,BC");
    const QString away = folder + "away.mdb";
    for (const char* button : {"CommandUPLOAD(1)", "CommandUPLOAD(2)"}) {
        auto window = openUploadTab();
        ASSERT_NE(panel, nullptr);
        click(*panel, "CommandUPLOAD(0)");
        ASSERT_EQ(localRows(), 1);
        ASSERT_EQ(serverItems(), QStringList{"56|0"});
        // Both lists are ticked, so neither button can stop earlier at its request to select
        // records.
        QTest::mouseClick(panel->findChild<QCheckBox*>("CheckL"), Qt::LeftButton);
        QTest::mouseClick(panel->findChild<QCheckBox*>("CheckS"), Qt::LeftButton);
        int connects = 0;
        // Put in place after the search, so the count covers the tested button only. It must stay
        // 0, since the value database is opened before any connection to the server.
        panel->openServer = [&] {
            ++connects;
            return Result<Connection>(server);
        };
        ASSERT_TRUE(QFile::rename(file, away));
        messages.shown.clear();
        click(*panel, button);
        // Moved back right after the click and before the expectations, because the next round of
        // the loop needs the file in its place.
        ASSERT_TRUE(QFile::rename(away, file));
        EXPECT_EQ(messages.texts(), QStringList{"UNABLE TO CONNECT WITH EXTERNAL DATABASE!\n" + file})
            << button;
        EXPECT_EQ(connects, 0) << button;
        EXPECT_EQ(QApplication::overrideCursor(), nullptr) << button;
        EXPECT_EQ(rowTexts(server, "SELECT FRMID, STATUS FROM T617UPLOAD"), QStringList{"56|0"}) << button;
    }
}

// A whole working day of a station in one window: refusals first, then queueing form 101,
// withdrawing it again and deleting the remaining local form. Each step starts from the lists the
// step before left behind.
TEST_F(UploadTabTest, StationQueuesWithdrawsAndDeletesItsForms)
{
    runState().install.station = true;
    online::rememberBranch({7, "EAST"});
    // A station's data database has no picture table before its first picture.
    ASSERT_TRUE(rows("SELECT name FROM sqlite_master WHERE name='TBLPHOTO'").isEmpty());
    storeForm(db, 231, "101", 0, 1, exampleValues("101"));
    storeForm(db, 231, "102", 0, 2, exampleValues("102"));
    auto window = openUploadTab();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(runState().loginBranchId, 7);
    EXPECT_FALSE(panel->findChild<QPushButton*>("CommandUPLOAD(4)")->isVisibleTo(panel))
        << "no download at a station";

    // Each refusal puts the focus where the operator is to choose.
    window->show();
    QApplication::setActiveWindow(window.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    auto* sheets = window->findChild<QComboBox*>("DataComboSHEET(2)");
    sheets->setCurrentIndex(-1);
    click(*panel, "CommandUPLOAD(0)");
    EXPECT_EQ(messages.texts(), QStringList{"SELECT SHEET!"});
    EXPECT_EQ(QApplication::focusWidget(), sheets);
    sheets->setCurrentIndex(sheets->findData(231));
    messages.shown.clear();

    click(*panel, "CommandUPLOAD(0)");
    ASSERT_EQ(localRows(), 2);
    click(*panel, "CommandUPLOAD(1)");
    EXPECT_EQ(messages.texts(), QStringList{"SELECT RECORDS FOR UPLOAD!"});
    EXPECT_EQ(QApplication::focusWidget(), panel->findChild<QTableView*>("ListViewL"));
    messages.shown.clear();
    // The model is fetched once and used again further down, after the list has been filled anew,
    // so this relies on the view keeping the same model object.
    auto* ticks = panel->findChild<QTableView*>("ListViewL")->model();
    ticks->setData(ticks->index(0, 0), Qt::Checked, Qt::CheckStateRole);
    // Setting the box from code sends toggled but not clicked, and the second row stays unticked,
    // as the one local form left after the upload shows. The box is ticked only so that the new
    // list can be seen to untick it.
    panel->findChild<QCheckBox*>("CheckL")->setChecked(true);
    click(*panel, "CommandUPLOAD(1)");
    EXPECT_EQ(messages.texts(), QStringList{"DATA UPLOADING DONE SUCCESSFULLY!"});
    EXPECT_EQ(localRows(), 1);
    EXPECT_EQ(serverItems(), QStringList{"101|0"});
    // The branch's highest form in the queue is now 101, so the next number is 102.
    EXPECT_EQ(runState().nextFormId, 102);
    EXPECT_FALSE(panel->findChild<QCheckBox*>("CheckL")->isChecked()) << "a new list starts unticked";

    messages.shown.clear();
    tickServerItem(0);
    messages.answer(MessageAnswer::Yes);
    click(*panel, "CommandUPLOAD(2)");
    EXPECT_EQ(messages.texts(), (QStringList{"CLEAR UPLOADED DATA?", "DATA CLEARED SUCCESSFULLY!"}));
    EXPECT_TRUE(serverItems().isEmpty());

    // DELETE LOCAL DATA deletes at a station (its Delete box is ticked and hidden).
    messages.shown.clear();
    // Row 0 is now form 102, since 101 left the local list with the upload.
    ticks->setData(ticks->index(0, 0), Qt::Checked, Qt::CheckStateRole);
    click(*panel, "CommandUPLOAD(3)");
    EXPECT_TRUE(messages.shown.isEmpty()) << "deleted without a question";
    EXPECT_EQ(localRows(), 0);
    EXPECT_EQ(rowTexts(db, "SELECT COUNT(*) FROM TBLDATA WHERE SHEETID=231"), QStringList{"0"});
}

// A station on an exchange server where each branch has a login of its
// own: the dialog lists the branches through the station's listing login
// and logs in as the branch with its code; the upload tab's own
// connections (program setting 56) log in as the branch again and see
// only the branch's forms; a new code for the branch shuts the old one out.
TEST_F(UploadTabTest, AStationWorksItsBranchUnderTheBranchsOwnLogin)
{
    PgServer& pg = PgServer::instance();
    const QString name = server.database().databaseName();
    // Roles in PostgreSQL belong to the whole server and not to one database, so the role's name
    // carries the name of the test's own database to keep it apart from others.
    const QString station = "vt_station_" + name;
    ASSERT_TRUE(schema::createServerTable("T000MASTER", server, {}).ok());
    QSqlQuery setup(server.database());
    ASSERT_TRUE(runQuery(setup, "CREATE ROLE " + station + " LOGIN PASSWORD 'list-pw'"));
    // The order matters: the exchange server is prepared first, then the station's login gets its
    // right to list branches, and only then are the branch codes issued.
    auto prepared = online::prepareExchangeServer(server);
    ASSERT_TRUE(prepared.ok()) << prepared.error().description.toStdString();
    ASSERT_TRUE(online::grantBranchListLogin(server, station).ok());
    auto east = online::issueBranchCode(server, 7, "EAST");
    ASSERT_TRUE(east.ok()) << east.error().description.toStdString();
    ASSERT_TRUE(online::issueBranchCode(server, 8, "WEST").ok());
    queueRow(server, 8, 231, "555", "555,07,A"); // the other branch's form
    RunState& rs = runState();
    rs.install.station = true;
    // Setting 56 holds host and port, login, password and database, separated by commas. Here it
    // names the station's listing login, which serves to list the branches and not to work with
    // their forms.
    ASSERT_TRUE(
        ProgramSettings(db)
            .setLoginText(56, QStringLiteral("127.0.0.1:%1,%2,list-pw,%3").arg(pg.port()).arg(station, name))
            .ok());

    {
        BranchLoginDialog dialog; // its own connection, from setting 56
        dialog.connectToServer();
        auto* list = dialog.findChild<QComboBox*>("ComboINST");
        ASSERT_EQ(list->count(), 2);
        list->setCurrentIndex(list->findText("EAST"));
        dialog.findChild<QLineEdit*>("TextINSTCODE")->setText(east->code);
        click(dialog, "CommandLOGIN");
        ASSERT_TRUE(dialog.loggedIn()) << messages.texts().join('|').toStdString();
    }
    ASSERT_TRUE(rs.stationBranchLogin.has_value());
    EXPECT_EQ(rs.stationBranchLogin->branch, 7);
    EXPECT_EQ(rs.loginBranchId, 7) << "the reading window queues under the branch too";

    storeForm(db, 231, "101", 0, 1, exampleValues("101"));
    auto window = openUploadTab();
    ASSERT_NE(panel, nullptr);
    // Replaces the fixture's connection, which sees the whole queue, by the one the program makes
    // from its settings; only with that does the branch's own login come into play.
    panel->openServer = openExchangeServerOfSettings;
    click(*panel, "CommandUPLOAD(0)");
    EXPECT_TRUE(serverItems().isEmpty()) << serverItems().join(',').toStdString();
    auto* ticks = panel->findChild<QTableView*>("ListViewL")->model();
    ticks->setData(ticks->index(0, 0), Qt::Checked, Qt::CheckStateRole);
    click(*panel, "CommandUPLOAD(1)");
    EXPECT_EQ(messages.texts().last(), "DATA UPLOADING DONE SUCCESSFULLY!");
    EXPECT_EQ(serverItems(), QStringList{"101|0"}) << "its own form, not branch 8's";
    // Read through the fixture's own connection, which sees both branches: form 555 of branch 8 is
    // there, though the station's list did not show it.
    EXPECT_EQ(rowTexts(server, "SELECT INSTID, FRMID FROM T617UPLOAD ORDER BY ID"),
              (QStringList{"8|555", "7|101"}));

    // A new code for the branch shuts the old one out: the tab says that the
    // code was refused and shows nothing.
    auto renewed = online::issueBranchCode(server, 7, "EAST");
    ASSERT_TRUE(renewed.ok()) << renewed.error().description.toStdString();
    click(*panel, "CommandUPLOAD(0)");
    EXPECT_TRUE(serverItems().isEmpty());
    const QString said = panel->findChild<QLabel*>("LabelMSG")->text();
    EXPECT_TRUE(said.startsWith("Unable to connect! The server refused the branch code"))
        << said.toStdString();
    EXPECT_TRUE(said.contains("Ask the office for the new code")) << said.toStdString();
    // The operator gets a plain sentence on the status line, while the server's own wording goes
    // to the log for whoever looks into it.
    QFile log(runState().appPath + "debug.log");
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromUtf8(log.readAll()).contains("password authentication failed"));
    // The reading window's queueing after a batch says so too, and keeps the form.
    storeForm(db, 231, "102", 0, 2, exampleValues("102"));
    // The same refusal by the path without a window: queueStationUploads reports the server as not
    // reached and gives a single problem text instead of a message box.
    const StationUploadOutcome queued = queueStationUploads(db, UploadRequest{231, 7, {}});
    EXPECT_FALSE(queued.serverReached);
    ASSERT_EQ(queued.problems.size(), 1);
    EXPECT_TRUE(queued.problems[0].startsWith("the server refused the branch code"))
        << queued.problems[0].toStdString();

    // The operator logs in again with the new code in the same run: the
    // login window lists the branches through the station's listing login,
    // not the branch's login with the old code.
    {
        BranchLoginDialog dialog;
        dialog.connectToServer();
        auto* list = dialog.findChild<QComboBox*>("ComboINST");
        ASSERT_EQ(list->count(), 2) << dialog.findChild<QLabel*>("LabelMSG")->text().toStdString();
        list->setCurrentIndex(list->findText("EAST"));
        dialog.findChild<QLineEdit*>("TextINSTCODE")->setText(renewed->code);
        click(dialog, "CommandLOGIN");
        ASSERT_TRUE(dialog.loggedIn()) << messages.texts().join('|').toStdString();
    }
    // The window has stayed open since before the code was renewed. A plain search works again, so
    // the tab takes up the new login at its next connection and need not be reopened.
    click(*panel, "CommandUPLOAD(0)");
    EXPECT_EQ(serverItems(), QStringList{"101|0"});
    // The login is part of the shared run state, and a later test would otherwise connect as this
    // branch.
    rs.stationBranchLogin.reset();
}

// A station without an exchange server, or whose install.ini names no
// login, is told what to set, as the check tells it.
TEST_F(UploadTabTest, AStationWithoutAServerIsToldWhatToSet)
{
    RunState& rs = runState();
    rs.install.station = true;
    // Each case gives a value of setting 56 and the beginning of the message it must bring. Only
    // the beginning is compared, so the rest of the sentence may change freely.
    const struct
    {
        const char* what;
        QString setting; // program setting 56
        const char* said;
    } cases[] = {
        {"no exchange server", QString(), "No exchange server is set (program setting 56"},
        {"the value a new data database is made with", "127.0.0.1:1,USERNAME,PASSWORD",
         "Program setting 56 (SQL SERVER CREDENTIALS) still holds the value a new data database is made with "
         "(this machine's name, USERNAME, PASSWORD), which names no exchange server of the school: the "
         "office "
         "sets it"},
        {"a server without a login", "127.0.0.1:1", "Credentials missing: set Credentials/ExchangeUser"},
    };
    auto window = openUploadTab();
    ASSERT_NE(panel, nullptr);
    panel->openServer = openExchangeServerOfSettings;
    const QString user = rs.install.exchangeUser;
    // The last case needs a station with no login from either source, so the one from install.ini
    // is emptied here and put back at the end.
    rs.install.exchangeUser.clear();
    for (const auto& c : cases) {
        // One window serves the three cases, so the setting must be read anew at each search for
        // the message to follow it.
        ASSERT_TRUE(ProgramSettings(db).setLoginText(56, c.setting).ok()) << c.what;
        click(*panel, "CommandUPLOAD(0)");
        const QString said = panel->findChild<QLabel*>("LabelMSG")->text();
        EXPECT_TRUE(said.startsWith("Unable to connect! " + QString::fromLatin1(c.said)))
            << c.what << ": " << said.toStdString();
    }
    rs.install.exchangeUser = user;
}

} // namespace
