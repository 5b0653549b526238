/*
 * Runs the password prompt as a modal dialog with two faces, login and change, one of them visible
 * at a time. Showing it resets boxes and flags through formLoad; the button handlers then check
 * the input and either end the dialog or keep it open. A panel login with the default password
 * leads to the change face and counts only after a new password is stored. Wrong passwords from
 * the login, the change and the protection switch go to one counter, m_attempts, which can close
 * the prompt. The free functions at the end run the dialog and hand back its outcome.
 */
#include "core/ui/PasswordDialog.h"

#include "core/ErrorLog.h"
#include "core/Language.h"
#include "core/MessageBox.h"
#include "core/PanelPassword.h"
#include "core/RunState.h"
#include "core/ui/FormUtilities.h"
#include "core/ui/LangCaption.h"

#include <QApplication>
#include <QCheckBox>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>

namespace vendrel {

namespace {

QLineEdit* passwordBox(QWidget* parent, const char* name)
{
    auto* box = new QLineEdit(parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setEchoMode(QLineEdit::Password);
    // Each typed character shows as "#".
    box->setStyleSheet(QStringLiteral("QLineEdit { lineedit-password-character: 35; }"));
    return box;
}

QLabel* label(QWidget* parent, const char* name, const QString& caption)
{
    auto* l = new QLabel(caption, parent);
    l->setObjectName(QString::fromLatin1(name));
    return l;
}

QPushButton* button(QWidget* parent, const char* name, const QString& caption)
{
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(QString::fromLatin1(name));
    // In a dialog a push button takes over the Enter key when it gets the focus, unless this is
    // off. Here Enter stays with cmdLogin, the one button made the default.
    b->setAutoDefault(false);
    return b;
}

} // namespace

// Builds both faces once, with Qt parents that own the widgets; which face is visible is decided
// later, in formLoad.
PasswordDialog::PasswordDialog(QWidget* owner, Face face) : QDialog(owner), m_face(face)
{
    setObjectName(QStringLiteral("OMRLOGIN"));
    // Fixed border, no control box, no minimise or maximise button.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);

    m_loginFrame = new QFrame(this);
    m_loginFrame->setObjectName(QStringLiteral("FrameLogin"));
    auto* lg = new QGridLayout(m_loginFrame);
    Label2 = label(m_loginFrame, "Label2", QStringLiteral("PASSWORD"));
    txtPass = passwordBox(m_loginFrame, "txtPass");
    cmdLogin = button(m_loginFrame, "cmdLogin", QStringLiteral("LOGIN"));
    cmdLogin->setDefault(true);
    cmdCancel = button(m_loginFrame, "cmdCancel", QStringLiteral("CANCEL"));
    lg->addWidget(Label2, 0, 0, 1, 2);
    lg->addWidget(txtPass, 1, 0, 1, 2);
    lg->addWidget(cmdLogin, 2, 0);
    lg->addWidget(cmdCancel, 2, 1);

    m_changeFrame = new QFrame(this);
    m_changeFrame->setObjectName(QStringLiteral("FrameChange"));
    auto* cg = new QGridLayout(m_changeFrame);
    Label3 = label(m_changeFrame, "Label3", QStringLiteral("OLD:"));
    txtOld = passwordBox(m_changeFrame, "txtOld");
    Label4 = label(m_changeFrame, "Label4", QStringLiteral("NEW:"));
    txtNew = passwordBox(m_changeFrame, "txtNew");
    Label5 = label(m_changeFrame, "Label5", QStringLiteral("CONFIRM:"));
    txtConfirm = passwordBox(m_changeFrame, "txtConfirm");
    chkActPass = new QCheckBox(QStringLiteral("Turn On Password Protection"), m_changeFrame);
    chkActPass->setObjectName(QStringLiteral("chkActPass"));
    cmdChange = button(m_changeFrame, "cmdChange", QStringLiteral("CHANGE"));
    cmdClose = button(m_changeFrame, "cmdClose", QStringLiteral("CLOSE"));
    cg->addWidget(Label3, 0, 0);
    cg->addWidget(txtOld, 0, 1, 1, 2);
    cg->addWidget(chkActPass, 1, 0, 1, 3);
    cg->addWidget(Label4, 2, 0);
    cg->addWidget(txtNew, 2, 1, 1, 2);
    cg->addWidget(Label5, 3, 0);
    cg->addWidget(txtConfirm, 3, 1, 1, 2);
    cg->addWidget(cmdChange, 4, 1);
    cg->addWidget(cmdClose, 4, 2);

    // The two faces share one place.
    auto* grid = new QGridLayout(this);
    grid->addWidget(m_loginFrame, 0, 0);
    grid->addWidget(m_changeFrame, 0, 0);
    // The dialog keeps to the layout's size hint, so the operator cannot resize it and it follows
    // the face that is visible.
    grid->setSizeConstraint(QLayout::SetFixedSize);

    connect(cmdLogin, &QPushButton::clicked, this, &PasswordDialog::onLogin);
    connect(cmdCancel, &QPushButton::clicked, this, &PasswordDialog::onCancel);
    connect(cmdClose, &QPushButton::clicked, this, &PasswordDialog::onClose);
    connect(cmdChange, &QPushButton::clicked, this, &PasswordDialog::onChange);
    // Only the operator's clicks: setting the switch on load stores nothing.
    connect(chkActPass, &QCheckBox::clicked, this, &PasswordDialog::onProtectionToggled);
}

PasswordDialog::~PasswordDialog() = default;

void PasswordDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Spontaneous show events come from the window system, for example when a minimised window
    // returns; a reload then would wipe what has been typed.
    if (event->spontaneous()) return;
    formLoad();
    if (m_face == Face::Change)
        txtOld->setFocus();
    else
        txtPass->setFocus();
}

// Brings the dialog back to its starting state, so a second exec() carries over neither typed text
// nor an earlier result. It also enables again what askForNewPassword disabled. The failure count
// in m_attempts is left alone.
void PasswordDialog::formLoad()
{
    const RunState& st = runState();
    applyStandardFont(this);
    m_mustChange = false;
    m_loginAccepted = false;
    txtOld->setEnabled(true);
    chkActPass->setEnabled(true);
    txtPass->clear();
    txtOld->clear();
    txtNew->clear();
    txtConfirm->clear();
    m_loginFrame->hide();
    m_changeFrame->hide();
    setWindowTitle(QString());
    chkActPass->setChecked(st.panelPasswordProtected == 1);
    enableNewPassword(chkActPass->isChecked());

    // The empty default means that a number without a text in the loaded language leaves the
    // caption as it was.
    setLanguageCaption(503, Label2, QString());
    setLanguageCaption(504, cmdLogin, QString());
    setLanguageCaption(402, cmdCancel, QString());
    setLanguageCaption(1265, Label3, QString());
    setLanguageCaption(439, Label4, QString());
    setLanguageCaption(1256, Label5, QString());
    setLanguageCaption(1271, chkActPass, QString());
    setLanguageCaption(1255, cmdChange, QString());
    setLanguageCaption(79, cmdClose, QString());

    if (m_face == Face::Change) {
        m_changeFrame->show();
        setWindowTitle(QStringLiteral("Change Password"));
    } else {
        m_loginFrame->show();
        // Kind 1 counts as a supervisor login only in supervised mode, the same condition that
        // onLogin uses to pick its check; otherwise it is a panel login.
        setWindowTitle(st.install.supervised && passwordKind == 1 ? QStringLiteral("Supervisor Login")
                                                                  : QStringLiteral("Login"));
    }
    // Fit the face now shown.
    layout()->activate();
    adjustSize();
}

// Label3 and txtOld are not in the list: the old password is needed to switch protection on while
// these controls are still disabled.
void PasswordDialog::enableNewPassword(bool on)
{
    for (QWidget* w :
         {static_cast<QWidget*>(Label4), static_cast<QWidget*>(txtNew), static_cast<QWidget*>(Label5),
          static_cast<QWidget*>(txtConfirm), static_cast<QWidget*>(cmdChange)})
        w->setEnabled(on);
}

void PasswordDialog::notice(int number, const char* english, QLineEdit* focus)
{
    messageBox().warn(languageText(number, QString::fromLatin1(english)));
    // The success notices pass null and leave the focus where it is.
    if (focus) focus->setFocus();
}

// Counts one wrong password and returns true when that used up the attempts. By then the dialog
// has been rejected, so the caller must return at once, without a further notice.
bool PasswordDialog::closedAfterFailure()
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const bool exhausted = m_attempts.recordFailure();
    // The wait cursor is taken off before the message box below can appear.
    QApplication::restoreOverrideCursor();
    if (!exhausted) return false;
    logError(
        QStringLiteral("OMRLOGIN-LOGIN"),
        Error(0, QStringLiteral("%1 wrong passwords: the prompt was closed").arg(m_attempts.failures())));
    messageBox().warn(QStringLiteral("Too many wrong passwords. Please try again later."));
    reject();
    return true;
}

// An empty box is turned away before any check and does not count as a failed attempt.
void PasswordDialog::onLogin()
{
    const QString entered = txtPass->text();
    if (entered.isEmpty()) {
        notice(1275, "You must enter password!", txtPass);
        return;
    }
    RunState& st = runState();
    const bool supervisor = st.install.supervised && passwordKind == 1;
    const bool right = supervisor ? checkSupervisorPassword(entered) : checkPanelPassword(entered);
    if (!right) {
        if (closedAfterFailure()) return;
        notice(1261, "Invalid Password!", txtPass);
        return;
    }
    // Reached only with a password that was right. The supervisor login and a panel without
    // protection skip this step and are accepted directly.
    if (!supervisor && st.panelPasswordProtected == 1 && isDefaultPanelPassword(entered)) {
        // Everybody knows the default password: the login stands only once it is replaced.
        askForNewPassword(entered);
        return;
    }
    m_loginAccepted = true;
    accept();
}

// Turns the open login into a forced change. The password just entered is filled in as the old one
// and locked, so onChange can verify it without asking again. The protection switch is locked too,
// so that protection cannot be turned off instead of choosing a new password.
void PasswordDialog::askForNewPassword(const QString& oldPassword)
{
    m_mustChange = true;
    messageBox().warn(QStringLiteral("The panel password is still the default password.\r"
                                     "Please choose a new password."));
    m_loginFrame->hide();
    m_changeFrame->show();
    setWindowTitle(QStringLiteral("Change Password"));
    txtOld->setText(oldPassword);
    txtOld->setEnabled(false);
    chkActPass->setEnabled(false);
    enableNewPassword(true);
    layout()->activate();
    adjustSize();
    txtNew->setFocus();
}

void PasswordDialog::onCancel()
{
    m_loginAccepted = false;
    reject();
}

// Leaving a forced change this way gives no login, because m_loginAccepted becomes true only
// directly before accept().
void PasswordDialog::onClose()
{
    reject();
}

// Empty boxes and a confirmation that differs are caught before the old password is verified, so
// typing slips use up no attempts. Only a wrong old password is counted.
void PasswordDialog::onChange()
{
    if (txtOld->text().isEmpty()) return notice(1274, "You must enter old password!", txtOld);
    if (txtNew->text().isEmpty()) return notice(1273, "You must enter new password!", txtNew);
    if (txtConfirm->text().isEmpty()) return notice(1272, "You must enter confirm password!", txtConfirm);
    if (txtConfirm->text() != txtNew->text())
        return notice(1264, "New and Confirm Password not match!", txtConfirm);
    if (!verifyPassword(txtOld->text(), runState().GPANELPWD)) {
        if (closedAfterFailure()) return;
        return notice(1260, "Invalid Old Password!", txtOld);
    }
    if (m_mustChange && isDefaultPanelPassword(txtNew->text())) {
        messageBox().warn(QStringLiteral("The new password must not be the default password."));
        txtNew->setFocus();
        return;
    }
    // The password in memory changes only once the row holds it.
    const Status stored = storePanelPassword(txtNew->text());
    // After a failed store the dialog stays open with its boxes filled, so the operator can try
    // again.
    if (!stored) {
        logError(QStringLiteral("OMRLOGIN-CHANGE"), stored.error());
        messageBox().warn(stored.error().description);
        return;
    }
    notice(1267, "Password Changed!", nullptr);
    // A forced change completes the pending login and ends the dialog; a voluntary one leaves it
    // open.
    if (m_mustChange) {
        m_loginAccepted = true;
        accept();
    }
}

// When the click arrives, the box already shows the new state, so the refusals and the failed
// store set it back to the stored one. For example, with protection stored as on, clearing the
// tick with a wrong old password brings the tick back. setChecked() does not emit clicked, so this
// handler is not entered again.
void PasswordDialog::onProtectionToggled()
{
    RunState& st = runState();
    const bool on = chkActPass->isChecked();
    const bool storedOn = st.panelPasswordProtected == 1;
    if (on == storedOn) return;
    if (txtOld->text().isEmpty()) {
        chkActPass->setChecked(storedOn);
        return notice(1274, "You must enter old password!", txtOld);
    }
    if (!verifyPassword(txtOld->text(), st.GPANELPWD)) {
        chkActPass->setChecked(storedOn);
        if (closedAfterFailure()) return;
        return notice(1260, "Invalid Old Password!", txtOld);
    }
    const Status stored = storePasswordProtection(on);
    if (!stored) {
        chkActPass->setChecked(storedOn);
        logError(QStringLiteral("OMRLOGIN-SWITCH"), stored.error());
        messageBox().warn(stored.error().description);
        return;
    }
    if (on)
        notice(1269, "Password Protection is On!", nullptr);
    else
        notice(1268, "Password Protection is Off!", nullptr);
    // The new password boxes follow the switch only after the setting has been stored.
    enableNewPassword(on);
}

// Kind 0 asks for the panel password even in supervised mode. Every way out other than an accepted
// login gives false.
bool askPanelPassword(QWidget* owner)
{
    PasswordDialog dialog(owner);
    dialog.passwordKind = 0;
    dialog.exec();
    return dialog.loginAccepted();
}

// Meaningful only after an accepted login. Following a forced change the text in txtPass is the
// replaced password, so the new one is returned.
QString PasswordDialog::acceptedPassword() const
{
    return m_mustChange ? txtNew->text() : txtPass->text();
}

std::optional<QString> askPanelPasswordText(QWidget* owner)
{
    PasswordDialog dialog(owner);
    dialog.passwordKind = 0;
    dialog.exec();
    // No value means that there was no login. The text is read while the dialog still exists,
    // since it is kept only in the dialog's boxes.
    if (!dialog.loginAccepted()) return std::nullopt;
    return dialog.acceptedPassword();
}

} // namespace vendrel
