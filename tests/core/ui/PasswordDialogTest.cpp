/*
 * Drives the password dialog through real key strokes and mouse clicks, on its login face and on
 * its change face. The password and the protection switch live twice, in a row of T000MASTER and
 * in the run state, and the tests check that the two agree after a success and stay untouched
 * after a refusal. Messages and the waits after wrong passwords are recorded, so nothing blocks
 * and their order can be compared. The fixture sets up the row, the run state and the recorders
 * afresh for each test.
 */
#include "core/ui/PasswordDialog.h"

#include "core/Database.h"
#include "core/Language.h"
#include "core/PanelPassword.h"
#include "core/RunState.h"

#include "support/ScriptedMessages.h"
#include "support/TempProgramFolder.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

using namespace vendrel;

namespace {

// A data database with the version row (password "qorvit" in the clear, as
// older versions kept it) and the dialog's caller state.
struct LoginFixture : ::testing::Test
{
    test::TempProgramFolder home;
    test::ScriptedMessages messages;

    // The row with MSTID 610 holds the password in CRIT4 and the protection switch in CRIT3. The
    // run state is set by hand to the same values, so a test that starts with protection on has to
    // see to both places if it reads both.
    void SetUp() override
    {
        RunState& st = runState();
        st.dataConnection = Connection::openSqlite(st.GDATAPATH + "DBOMR12.mdb", nullptr, true);
        QSqlQuery q(st.dataConnection.database());
        ASSERT_TRUE(runQuery(q, "CREATE TABLE T000MASTER (ID INTEGER, NAME VARCHAR(255), MSTID INTEGER, "
                                "CRIT1 DOUBLE PRECISION, CRIT2 DOUBLE PRECISION, CRIT3 DOUBLE PRECISION, "
                                "CRIT4 VARCHAR(255), DESCR TEXT)"));
        ASSERT_TRUE(runQuery(q, "INSERT INTO T000MASTER (ID, NAME, MSTID, CRIT1, CRIT3, CRIT4) "
                                "VALUES (0, 'DATABSE UPDATES', 610, 119, 0, 'qorvit')"));
        st.GPANELPWD = "qorvit";
        st.panelPasswordProtected = 0;
    }
    // The connection is closed while the temporary folder still exists. The earlier wait function
    // must come back, since the recorder points to this fixture and would outlive it.
    void TearDown() override
    {
        runState().dataConnection.close();
        PasswordAttempts::setWait(std::move(previousWait));
    }

    void setPanelPassword(const QString& password) { ASSERT_TRUE(storePanelPassword(password).ok()); }

    // The waits after wrong passwords, recorded instead of slept.
    std::vector<std::chrono::milliseconds> waits;
    // setWait installs the new function and returns the one before, which TearDown needs. Declared
    // after the list of waits, so that the list exists before anything can be recorded in it.
    PasswordAttempts::Wait previousWait =
        PasswordAttempts::setWait([this](std::chrono::milliseconds d) { waits.push_back(d); });

    // A column name cannot be a bound value, so it is put into the statement's text. A missing row
    // gives an invalid value, which reads as empty text or 0.
    QVariant stored(const char* column)
    {
        auto rs =
            database().openRecordset(QStringLiteral("SELECT %1 FROM T000MASTER WHERE MSTID=610 AND ID=0")
                                         .arg(QString::fromLatin1(column)),
                                     runState().dataConnection);
        return rs && !rs->eof() ? rs->value(0) : QVariant();
    }

    // Shows the dialog without waiting on it, as exec() would show it.
    std::unique_ptr<PasswordDialog> open(PasswordDialog::Face face, int passType)
    {
        auto dlg = std::make_unique<PasswordDialog>(nullptr, face);
        // Set before the dialog is shown, because what it then shows depends on it: the title may
        // be "Login" or "Supervisor Login".
        dlg->passwordKind = passType;
        dlg->show();
        return dlg;
    }
    static void type(QLineEdit* box, const QString& text)
    {
        // Key clicks add to what is in the box, and a refused attempt may have left its text
        // there.
        box->clear();
        QTest::keyClicks(box, text);
    }
};

} // namespace

// Starts from a password stored in the clear, so the first login takes the path that replaces it
// by a hash and the second the path that checks against one. Both must accept the same typed text.
TEST_F(LoginFixture, RightPanelPasswordIsAcceptedAndStoredAsHash)
{
    auto dlg = open(PasswordDialog::Face::Login, 0);
    EXPECT_EQ(dlg->windowTitle(), "Login");
    EXPECT_TRUE(dlg->txtPass->isVisible());
    EXPECT_FALSE(dlg->txtOld->isVisible());
    EXPECT_EQ(dlg->txtPass->echoMode(), QLineEdit::Password);

    type(dlg->txtPass, "qorvit");
    QTest::mouseClick(dlg->cmdLogin, Qt::LeftButton);
    EXPECT_TRUE(dlg->loginAccepted());
    // Acceptance shows in three ways that must agree: the dialog's own flag, its closing and the
    // result a caller of exec() would get.
    EXPECT_FALSE(dlg->isVisible());
    EXPECT_EQ(dlg->result(), QDialog::Accepted);
    // Exports lock their files with the password typed.
    EXPECT_EQ(dlg->acceptedPassword(), "qorvit");
    EXPECT_TRUE(messages.shown.isEmpty());
    // The clear password of the row is now its hash.
    EXPECT_TRUE(isPasswordHash(stored("CRIT4").toString()));
    EXPECT_TRUE(verifyPassword("qorvit", stored("CRIT4").toString()));

    // The next login compares with the hash.
    auto again = open(PasswordDialog::Face::Login, 0);
    type(again->txtPass, "qorvit");
    QTest::mouseClick(again->cmdLogin, Qt::LeftButton);
    EXPECT_TRUE(again->loginAccepted());
}

TEST_F(LoginFixture, WrongOrEmptyPasswordKeepsTheDialogOpen)
{
    auto dlg = open(PasswordDialog::Face::Login, 0);
    QTest::mouseClick(dlg->cmdLogin, Qt::LeftButton);
    // Differs from the stored password in case alone, which is enough to be refused.
    type(dlg->txtPass, "QORVIT");
    QTest::mouseClick(dlg->cmdLogin, Qt::LeftButton);
    type(dlg->txtPass, "wrong");
    QTest::mouseClick(dlg->cmdLogin, Qt::LeftButton);
    EXPECT_EQ(messages.texts(),
              QStringList({"You must enter password!", "Invalid Password!", "Invalid Password!"}));
    for (const MessageRequest& r : messages.shown) {
        EXPECT_EQ(r.icon, MessageIcon::Warning);
        EXPECT_EQ(r.buttons, MessageButtons::Ok);
    }
    EXPECT_TRUE(dlg->isVisible());
    EXPECT_FALSE(dlg->loginAccepted());
    // A failed login must not turn the stored password into a hash.
    EXPECT_EQ(stored("CRIT4").toString(), "qorvit");
}

// Follows one prompt through five wrong passwords, then checks what does and does not count as an
// attempt.
TEST_F(LoginFixture, WrongPasswordsWaitLongerAndTheFifthClosesThePrompt)
{
    using std::chrono::milliseconds;
    auto dlg = open(PasswordDialog::Face::Login, 0);
    for (int i = 1; i <= 4; ++i) {
        type(dlg->txtPass, QString("guess%1").arg(i));
        QTest::mouseClick(dlg->cmdLogin, Qt::LeftButton);
        ASSERT_TRUE(dlg->isVisible()) << "attempt " << i;
    }
    // The wait doubles with each failure: 1, 2, 4 and 8 seconds after attempts one to four.
    EXPECT_EQ(waits, (std::vector<milliseconds>{milliseconds(1000), milliseconds(2000), milliseconds(4000),
                                                milliseconds(8000)}));
    type(dlg->txtPass, "guess5");
    QTest::mouseClick(dlg->cmdLogin, Qt::LeftButton);
    EXPECT_FALSE(dlg->isVisible());
    EXPECT_EQ(dlg->result(), QDialog::Rejected);
    EXPECT_FALSE(dlg->loginAccepted());
    // The fifth failure is waited for as well, although the prompt does not stay open after it.
    EXPECT_EQ(waits.size(), 5u);
    // Five attempts give five messages, so the closing message takes the place of "Invalid
    // Password!" instead of following it.
    EXPECT_EQ(messages.texts().size(), 5);
    EXPECT_EQ(messages.texts().last(), "Too many wrong passwords. Please try again later.");
    EXPECT_TRUE(home.readText("debug.log").contains("OMRLOGIN-LOGIN"));

    // A right password after failures still counts, and an empty one is no attempt.
    waits.clear();
    auto again = open(PasswordDialog::Face::Login, 0);
    // Clicked with an empty box; it must leave no entry in the list of waits.
    QTest::mouseClick(again->cmdLogin, Qt::LeftButton);
    type(again->txtPass, "nope");
    QTest::mouseClick(again->cmdLogin, Qt::LeftButton);
    type(again->txtPass, "qorvit");
    QTest::mouseClick(again->cmdLogin, Qt::LeftButton);
    EXPECT_TRUE(again->loginAccepted());
    // One wait, and of the shortest length: the new prompt does not carry on the count of the one
    // that closed.
    EXPECT_EQ(waits, std::vector<milliseconds>{milliseconds(1000)});

    // The old password of the change face counts the same way.
    waits.clear();
    runState().panelPasswordProtected = 1; // the new-password boxes are open only under protection
    auto change = open(PasswordDialog::Face::Change, 0);
    for (int i = 1; i <= 5; ++i) {
        type(change->txtOld, "not it");
        // The two new passwords must match, because a mismatch is refused before the old password
        // is looked at and would not count as an attempt.
        type(change->txtNew, "n");
        type(change->txtConfirm, "n");
        QTest::mouseClick(change->cmdChange, Qt::LeftButton);
    }
    EXPECT_EQ(waits.size(), 5u);
    EXPECT_FALSE(change->isVisible());
}

// Shows that the supervisor's password is asked for only when the installation is supervised and
// the caller asks for that kind. In the other combinations the panel password counts.
TEST_F(LoginFixture, SupervisorPasswordOnlyInSupervisedMode)
{
    // Both the mode and the supervisor's password come from this file, so it is written before the
    // dialog opens.
    home.writeInstallIni("[Installation]\nSUPERVISED=1\n[Security]\nSupervisorPassword=K8p21%&7R5\n");
    auto dlg = open(PasswordDialog::Face::Login, 1);
    EXPECT_EQ(dlg->windowTitle(), "Supervisor Login");
    type(dlg->txtPass, "qorvit");
    QTest::mouseClick(dlg->cmdLogin, Qt::LeftButton);
    EXPECT_EQ(messages.texts(), QStringList{"Invalid Password!"}) << "the panel password does not count";
    type(dlg->txtPass, "K8p21%&7R5");
    QTest::mouseClick(dlg->cmdLogin, Qt::LeftButton);
    EXPECT_TRUE(dlg->loginAccepted());

    // passwordKind 0 in supervised mode asks for the panel password.
    auto panel = open(PasswordDialog::Face::Login, 0);
    EXPECT_EQ(panel->windowTitle(), "Login");

    // Without supervised mode passwordKind 1 asks for the panel password too.
    home.writeInstallIni("");
    // The mode is taken from the emptied file and not remembered from the dialogs before, so the
    // same kind now gives an ordinary login.
    auto plain = open(PasswordDialog::Face::Login, 1);
    EXPECT_EQ(plain->windowTitle(), "Login");
    // The supervisor's password has no meaning outside supervised mode and is refused like any
    // wrong one.
    type(plain->txtPass, "K8p21%&7R5");
    QTest::mouseClick(plain->cmdLogin, Qt::LeftButton);
    EXPECT_FALSE(plain->loginAccepted());
    type(plain->txtPass, "qorvit");
    QTest::mouseClick(plain->cmdLogin, Qt::LeftButton);
    EXPECT_TRUE(plain->loginAccepted());
}

// With protection on, a correct login with the default password leads to the change face of the
// same dialog instead of ending it. The login is complete once a different password has been
// stored.
TEST_F(LoginFixture, ProtectedLoginWithTheDefaultPasswordAsksForANewOne)
{
    runState().panelPasswordProtected = 1;
    auto dlg = open(PasswordDialog::Face::Login, 0);
    type(dlg->txtPass, "qorvit");
    QTest::mouseClick(dlg->cmdLogin, Qt::LeftButton);
    // Not logged in yet: the change face asks for a new password.
    EXPECT_FALSE(dlg->loginAccepted());
    ASSERT_TRUE(dlg->isVisible());
    EXPECT_TRUE(dlg->txtNew->isVisible());
    EXPECT_TRUE(dlg->txtNew->isEnabled());
    EXPECT_EQ(dlg->windowTitle(), "Change Password");
    EXPECT_EQ(
        messages.texts(),
        QStringList{"The panel password is still the default password.\rPlease choose a new password."});

    // The default again is refused.
    type(dlg->txtNew, "qorvit");
    // The box for the old password is not filled in here, as the login has just proved it.
    type(dlg->txtConfirm, "qorvit");
    QTest::mouseClick(dlg->cmdChange, Qt::LeftButton);
    EXPECT_EQ(messages.texts().last(), "The new password must not be the default password.");
    EXPECT_TRUE(dlg->isVisible());

    type(dlg->txtNew, "Marigold-19");
    type(dlg->txtConfirm, "Marigold-19");
    QTest::mouseClick(dlg->cmdChange, Qt::LeftButton);
    // The change finishes the login that was held back, so the dialog closes as accepted. A change
    // face opened directly stays open after a change.
    EXPECT_TRUE(dlg->loginAccepted());
    EXPECT_FALSE(dlg->isVisible());
    EXPECT_EQ(dlg->result(), QDialog::Accepted);
    EXPECT_TRUE(verifyPassword("Marigold-19", stored("CRIT4").toString()));
    // The password that stands is the new one, not the default typed first.
    EXPECT_EQ(dlg->acceptedPassword(), "Marigold-19");

    // Closing the change face instead leaves the operator logged out.
    setPanelPassword("qorvit");
    // The default password is in force again, so this login ends up on the change face, where
    // cmdClose is the button for leaving.
    auto closed = open(PasswordDialog::Face::Login, 0);
    type(closed->txtPass, "qorvit");
    QTest::mouseClick(closed->cmdLogin, Qt::LeftButton);
    QTest::mouseClick(closed->cmdClose, Qt::LeftButton);
    EXPECT_FALSE(closed->loginAccepted());
    EXPECT_FALSE(closed->isVisible());

    // Without protection the default password is accepted as it is.
    runState().panelPasswordProtected = 0;
    auto unprotected = open(PasswordDialog::Face::Login, 0);
    type(unprotected->txtPass, "qorvit");
    QTest::mouseClick(unprotected->cmdLogin, Qt::LeftButton);
    EXPECT_TRUE(unprotected->loginAccepted());
}

// Each face has its own button for leaving: cmdCancel for the login, cmdClose for the change.
TEST_F(LoginFixture, CancelAndCloseLogNobodyIn)
{
    auto dlg = open(PasswordDialog::Face::Login, 0);
    QTest::mouseClick(dlg->cmdCancel, Qt::LeftButton);
    EXPECT_FALSE(dlg->loginAccepted());
    EXPECT_FALSE(dlg->isVisible());

    auto change = open(PasswordDialog::Face::Change, 0);
    QTest::mouseClick(change->cmdClose, Qt::LeftButton);
    EXPECT_FALSE(change->loginAccepted());
    EXPECT_FALSE(change->isVisible());
}

// Takes the protection switch through refusal, on and off. After each step the check box, the
// stored CRIT3 and the run state have to say the same, and the boxes for a new password are open
// just while protection is on.
TEST_F(LoginFixture, ChangeFaceWithProtectionOff)
{
    auto dlg = open(PasswordDialog::Face::Change, 0);
    EXPECT_EQ(dlg->windowTitle(), "Change Password");
    EXPECT_TRUE(dlg->txtOld->isVisible());
    EXPECT_FALSE(dlg->txtPass->isVisible());
    EXPECT_FALSE(dlg->chkActPass->isChecked());
    // The casts give the list a single element type, as labels, edit boxes and buttons are mixed.
    for (QWidget* w : {(QWidget*)dlg->Label4, (QWidget*)dlg->txtNew, (QWidget*)dlg->Label5,
                       (QWidget*)dlg->txtConfirm, (QWidget*)dlg->cmdChange})
        EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();

    // Empty and wrong old passwords leave everything as it was.
    QTest::mouseClick(dlg->chkActPass, Qt::LeftButton);
    type(dlg->txtOld, "nope");
    QTest::mouseClick(dlg->chkActPass, Qt::LeftButton);
    EXPECT_EQ(messages.texts(), QStringList({"You must enter old password!", "Invalid Old Password!"}));
    // A click ticks the box before the password is checked, so a refusal has to take the tick away
    // again.
    EXPECT_FALSE(dlg->chkActPass->isChecked());
    EXPECT_EQ(stored("CRIT3").toInt(), 0);
    EXPECT_EQ(runState().panelPasswordProtected, 0);
    EXPECT_FALSE(dlg->txtNew->isEnabled());

    // The right old password switches protection on.
    messages.shown.clear();
    type(dlg->txtOld, "qorvit");
    QTest::mouseClick(dlg->chkActPass, Qt::LeftButton);
    EXPECT_EQ(messages.texts(), QStringList{"Password Protection is On!"});
    EXPECT_TRUE(dlg->chkActPass->isChecked());
    EXPECT_EQ(stored("CRIT3").toInt(), 1);
    EXPECT_EQ(runState().panelPasswordProtected, 1);
    EXPECT_TRUE(dlg->txtNew->isEnabled());
    EXPECT_TRUE(dlg->cmdChange->isEnabled());

    // And off again.
    messages.shown.clear();
    // Nothing is typed again: the old password from the step before still serves for switching
    // off.
    QTest::mouseClick(dlg->chkActPass, Qt::LeftButton);
    EXPECT_EQ(messages.texts(), QStringList{"Password Protection is Off!"});
    EXPECT_EQ(stored("CRIT3").toInt(), 0);
    EXPECT_EQ(runState().panelPasswordProtected, 0);
    EXPECT_FALSE(dlg->txtNew->isEnabled());
    // Giving the right password to the protection switch is not a login.
    EXPECT_FALSE(dlg->loginAccepted());
}

TEST_F(LoginFixture, ChangingThePassword)
{
    runState().panelPasswordProtected = 1;
    QSqlQuery q(runState().dataConnection.database());
    // Brings the row into line with the run state set above, so the dialog opens with protection
    // on in both.
    ASSERT_TRUE(runQuery(q, "UPDATE T000MASTER SET CRIT3=1 WHERE MSTID=610"));
    auto dlg = open(PasswordDialog::Face::Change, 0);
    EXPECT_TRUE(dlg->chkActPass->isChecked());
    EXPECT_TRUE(dlg->txtNew->isEnabled());

    struct Step
    {
        const char* old;
        const char* fresh;
        const char* confirm;
        const char* message;
    };
    // The rows follow the order of the checks: old, new and confirmation must not be empty, then
    // the last two must match, and the old password is verified last. With a wrong old password
    // and two new ones that differ, the mismatch is what gets reported.
    const Step refusals[] = {
        {"", "a", "a", "You must enter old password!"},
        {"qorvit", "", "a", "You must enter new password!"},
        {"qorvit", "a", "", "You must enter confirm password!"},
        // The match is tested before the old password.
        {"wrong", "a", "b", "New and Confirm Password not match!"},
        {"wrong", "a", "a", "Invalid Old Password!"},
    };
    for (const Step& s : refusals) {
        SCOPED_TRACE(s.message);
        // Emptied each time, so that the comparison below also proves that a refusal shows one
        // message and no more.
        messages.shown.clear();
        type(dlg->txtOld, s.old);
        type(dlg->txtNew, s.fresh);
        type(dlg->txtConfirm, s.confirm);
        QTest::mouseClick(dlg->cmdChange, Qt::LeftButton);
        EXPECT_EQ(messages.texts(), QStringList{s.message});
        // Still the clear text, which shows that a refusal writes neither a new password nor a
        // hash of the old one.
        EXPECT_EQ(stored("CRIT4").toString(), "qorvit");
        EXPECT_EQ(runState().GPANELPWD, "qorvit");
    }

    messages.shown.clear();
    type(dlg->txtOld, "qorvit");
    // A space and a "#" in the password must survive storing and checking.
    type(dlg->txtNew, "Ne#w pass");
    type(dlg->txtConfirm, "Ne#w pass");
    QTest::mouseClick(dlg->cmdChange, Qt::LeftButton);
    EXPECT_EQ(messages.texts(), QStringList{"Password Changed!"});
    EXPECT_TRUE(dlg->isVisible()) << "the dialog stays open";
    const QString hash = stored("CRIT4").toString();
    EXPECT_TRUE(verifyPassword("Ne#w pass", hash));
    EXPECT_FALSE(hash.contains("Ne#w"));
    // The run state takes the same hash as the row, so both hold one value after the change.
    EXPECT_EQ(runState().GPANELPWD, hash);

    // Protection is still on, but the password is no longer the default, so a right login is
    // accepted at once without the change face.
    auto login = open(PasswordDialog::Face::Login, 0);
    type(login->txtPass, "qorvit");
    QTest::mouseClick(login->cmdLogin, Qt::LeftButton);
    EXPECT_FALSE(login->loginAccepted());
    type(login->txtPass, "Ne#w pass");
    QTest::mouseClick(login->cmdLogin, Qt::LeftButton);
    EXPECT_TRUE(login->loginAccepted());
}

// The new password must not reach the run state unless it could be stored; otherwise the program
// would go on with a password the database does not know.
TEST_F(LoginFixture, AFailedWriteKeepsTheOldPassword)
{
    runState().panelPasswordProtected = 1;
    auto dlg = open(PasswordDialog::Face::Change, 0);
    ASSERT_TRUE(dlg->cmdChange->isEnabled());
    QSqlQuery q(runState().dataConnection.database());
    // Removed after the dialog has opened, so the old password can still be checked but the write
    // finds no row to change.
    ASSERT_TRUE(runQuery(q, "DELETE FROM T000MASTER"));
    type(dlg->txtOld, "qorvit");
    type(dlg->txtNew, "x");
    type(dlg->txtConfirm, "x");
    QTest::mouseClick(dlg->cmdChange, Qt::LeftButton);
    ASSERT_EQ(messages.shown.size(), 1);
    // The one message reports the failure, whose wording is left open here; it must not be the one
    // for success.
    EXPECT_NE(messages.texts()[0], "Password Changed!");
    EXPECT_EQ(runState().GPANELPWD, "qorvit");
    EXPECT_TRUE(home.readText("debug.log").contains("OMRLOGIN-CHANGE"));
}

// In English both faces show their built-in captions.
TEST_F(LoginFixture, EnglishCaptionsOfBothFaces)
{
    auto login = open(PasswordDialog::Face::Login, 0);
    const std::pair<QWidget*, const char*> loginFace[] = {
        {login->Label2, "PASSWORD"}, {login->cmdLogin, "LOGIN"}, {login->cmdCancel, "CANCEL"}};
    // Labels and buttons share no class with a text() method, so the caption is read as the Qt
    // property that both have.
    for (const auto& [w, text] : loginFace)
        EXPECT_EQ(w->property("text").toString(), text) << w->objectName().toStdString();
    login.reset();

    auto change = open(PasswordDialog::Face::Change, 0);
    const std::pair<QWidget*, const char*> changeFace[] = {
        {change->Label3, "OLD:"},      {change->Label4, "NEW:"},
        {change->Label5, "CONFIRM:"},  {change->chkActPass, "Turn On Password Protection"},
        {change->cmdChange, "CHANGE"}, {change->cmdClose, "CLOSE"}};
    for (const auto& [w, text] : changeFace)
        EXPECT_EQ(w->property("text").toString(), text) << w->objectName().toStdString();
}

TEST_F(LoginFixture, CaptionsAndMessagesInTheLoadedLanguage)
{
    QSqlQuery q(runState().dataConnection.database());
    // The rows belong to language 3: 503 is the number of the password label and 1261 that of the
    // refusal. No row is given for the login button, which tests the way back to the built-in
    // caption within the same dialog.
    ASSERT_TRUE(runQuery(q, "INSERT INTO T000MASTER (ID, MSTID, CRIT1, CRIT2, DESCR) VALUES "
                            "(1, 5000, 3, 503, 'CONTRASEÑA'), (2, 5000, 3, 1261, '¡Contraseña no válida!')"));
    // Comes after the rows are stored and before the dialog opens, since the dialog takes its
    // captions from the loaded language.
    ASSERT_TRUE(loadLanguage(3).ok());
    auto dlg = open(PasswordDialog::Face::Login, 0);
    EXPECT_EQ(dlg->Label2->text(), QString::fromUtf8("CONTRASEÑA"));
    EXPECT_EQ(dlg->Label2->toolTip(), "PASSWORD") << "the English caption stays as tool tip";
    EXPECT_EQ(dlg->cmdLogin->text(), "LOGIN") << "no text of that number: the built-in caption";
    type(dlg->txtPass, "x");
    QTest::mouseClick(dlg->cmdLogin, Qt::LeftButton);
    EXPECT_EQ(messages.texts(), QStringList{QString::fromUtf8("¡Contraseña no válida!")});
    // The run state is shared by the tests, so the loaded texts are dropped to let the next one
    // start with the built-in captions.
    runState().languageRows = Recordset();
}

// Each refusal puts the focus back on the box it names; the dialog's
// controls take the standard font.
TEST_F(LoginFixture, ARefusalFocusesTheBoxConcerned)
{
    auto login = open(PasswordDialog::Face::Login, 0);
    for (QWidget* w : {(QWidget*)login->Label2, (QWidget*)login->txtPass, (QWidget*)login->cmdLogin}) {
        EXPECT_EQ(w->font().family(), "MS Sans Serif") << w->objectName().toStdString();
        EXPECT_EQ(w->font().pointSize(), 8) << w->objectName().toStdString();
    }
    for (const char* typed : {"", "wrong"}) {
        type(login->txtPass, typed);
        // Focus is moved away first, so that finding it on the password box can only be the work
        // of the refusal.
        login->cmdCancel->setFocus();
        QTest::mouseClick(login->cmdLogin, Qt::LeftButton);
        // Asks the dialog for its own focus widget, which is known even when the window is not the
        // active one.
        EXPECT_EQ(login->focusWidget(), login->txtPass) << typed;
    }

    runState().panelPasswordProtected = 1;
    QSqlQuery q(runState().dataConnection.database());
    ASSERT_TRUE(runQuery(q, "UPDATE T000MASTER SET CRIT3=1 WHERE MSTID=610"));
    auto dlg = open(PasswordDialog::Face::Change, 0);
    for (QWidget* w :
         {(QWidget*)dlg->Label3, (QWidget*)dlg->txtNew, (QWidget*)dlg->chkActPass, (QWidget*)dlg->cmdChange})
        EXPECT_EQ(w->font().family(), "MS Sans Serif") << w->objectName().toStdString();
    const struct
    {
        // One row for each refusal of the change button. Two passwords that differ send the
        // operator to the confirmation, even when the old password is wrong too.
        const char *old, *fresh, *confirm;
        QLineEdit* focus;
    } refusals[] = {
        {"", "a", "a", dlg->txtOld},          {"qorvit", "", "a", dlg->txtNew},
        {"qorvit", "a", "", dlg->txtConfirm}, {"wrong", "a", "b", dlg->txtConfirm},
        {"wrong", "a", "a", dlg->txtOld},
    };
    for (const auto& r : refusals) {
        type(dlg->txtOld, r.old);
        type(dlg->txtNew, r.fresh);
        type(dlg->txtConfirm, r.confirm);
        dlg->cmdClose->setFocus();
        QTest::mouseClick(dlg->cmdChange, Qt::LeftButton);
        EXPECT_EQ(dlg->focusWidget(), r.focus) << r.old << "/" << r.fresh << "/" << r.confirm;
    }
    // The protection switch refused for its old password: focus on it too.
    for (const char* old : {"", "wrong"}) {
        type(dlg->txtOld, old);
        dlg->cmdClose->setFocus();
        QTest::mouseClick(dlg->chkActPass, Qt::LeftButton);
        // Protection is on here, so the click tries to switch it off. The tick must come back when
        // the old password is missing or wrong.
        EXPECT_TRUE(dlg->chkActPass->isChecked()) << old;
        EXPECT_EQ(dlg->focusWidget(), dlg->txtOld) << old;
    }
    // Two refusals at the login, five at the change button and two at the protection switch make
    // nine, one message each.
    EXPECT_EQ(messages.texts().size(), 9);
}
