/*
 * Runs a modal login in which the operator picks a branch and types its code. The first showing
 * schedules a connection to the server, which fills the branch list; a login attempt then checks
 * the code against the chosen branch. A refused code is recorded in the lockout, which delays
 * further tries and finally closes the dialog. An accepted one clears the lockout, remembers the
 * branch and writes the branch, its code and the next form number into the shared run state before
 * the dialog closes.
 */
#include "online/ui/BranchLoginDialog.h"

#include "core/ErrorLog.h"
#include "core/Language.h"
#include "core/MessageBox.h"
#include "core/RunState.h"
#include "core/ui/FormUtilities.h"
#include "core/ui/LangCaption.h"

#include <QApplication>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <limits>

namespace vendrel {

namespace {

const QString LogTag = QStringLiteral("ONLINELOGIN");

// The widest the status line grows, in pixels: the window stays well within
// a 1280-pixel screen.
constexpr int MessageWidth = 560;

} // namespace

BranchLoginDialog::BranchLoginDialog(QWidget* owner) : QDialog(owner), m_lockout(runState().configIniFile)
{
    setObjectName(QStringLiteral("ONLINELOGIN"));
    setWindowTitle(QStringLiteral("LOGIN"));
    // With CustomizeWindowHint only the hints named here apply, so the title bar gets no close
    // button; CANCEL and the Escape key both end in reject().
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setModal(true);

    auto* outer = new QVBoxLayout(this);
    // A fixed dialog, always as large as what it shows: a message that
    // wraps to more lines makes it taller at once, never cut off.
    outer->setSizeConstraint(QLayout::SetFixedSize);
    auto* frame = new QFrame(this);
    frame->setObjectName(QStringLiteral("FrameLOGIN"));
    frame->setFrameShape(QFrame::StyledPanel);
    auto* grid = new QGridLayout(frame);
    auto* branchLabel = new QLabel(QStringLiteral("BRANCH:"), frame);
    branchLabel->setObjectName(QStringLiteral("Label1"));
    m_branches = new QComboBox(frame);
    m_branches->setObjectName(QStringLiteral("ComboINST"));
    m_branches->setEditable(false);
    m_branches->setMinimumWidth(260);
    auto* codeLabel = new QLabel(QStringLiteral("BRANCH CODE:"), frame);
    codeLabel->setObjectName(QStringLiteral("Label2"));
    m_code = new QLineEdit(frame);
    m_code->setObjectName(QStringLiteral("TextINSTCODE"));
    m_code->setEchoMode(QLineEdit::Password);
    // The code shows as a row of "#", whatever the style's own mask is.
    m_code->setStyleSheet(QStringLiteral("lineedit-password-character: 35;"));
    m_login = new QPushButton(QStringLiteral("LOGIN"), frame);
    m_login->setObjectName(QStringLiteral("CommandLOGIN"));
    m_login->setDefault(true);
    m_cancel = new QPushButton(QStringLiteral("CANCEL"), frame);
    m_cancel->setObjectName(QStringLiteral("CommandCANCEL"));
    m_message = new QLabel(frame);
    m_message->setObjectName(QStringLiteral("LabelMSG"));
    m_message->setStyleSheet(QStringLiteral("color: red"));
    // A long reason (a refused code, no server set) wraps within the window,
    // which stays narrow enough for its buttons to show on any screen.
    m_message->setWordWrap(true);
    m_message->setMaximumWidth(MessageWidth);
    grid->addWidget(branchLabel, 0, 0);
    grid->addWidget(m_branches, 0, 1);
    grid->addWidget(codeLabel, 1, 0);
    grid->addWidget(m_code, 1, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_login);
    buttons->addWidget(m_cancel);
    grid->addLayout(buttons, 2, 0, 1, 2);
    grid->addWidget(m_message, 3, 0, 1, 2);
    outer->addWidget(frame);

    applyStandardFont(this);
    applyLanguage();
    connect(m_login, &QPushButton::clicked, this, &BranchLoginDialog::onLogin);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
}

BranchLoginDialog::~BranchLoginDialog() = default;

// The two labels are not kept as members but found by object name, so the names set in the
// constructor must stay the same as those looked up here, and the widgets must exist before this
// runs.
void BranchLoginDialog::applyLanguage()
{
    setLanguageCaption(1644, findChild<QLabel*>(QStringLiteral("Label1")), QString());
    setLanguageCaption(1253, findChild<QLabel*>(QStringLiteral("Label2")), QString());
    setLanguageCaption(504, m_login, QString());
    setLanguageCaption(402, m_cancel, QString());
}

// A dialog can receive more than one show event, for instance when hidden and shown again;
// m_activated lets only the first one start a connection.
void BranchLoginDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (m_activated) return;
    m_activated = true;
    // Once the dialog is painted: the connection may keep it waiting.
    QTimer::singleShot(0, this, &BranchLoginDialog::connectToServer);
}

// Setting m_activated here as well means that a call made before the first showing keeps showEvent
// from connecting a second time. m_connected turns true as soon as the server answers, so it stays
// true when reading the branch list then fails; in that case the reason remains in the status line
// and the list is not filled.
void BranchLoginDialog::connectToServer()
{
    m_activated = true;
    auto server = connectShowingStatus(m_message, openServer, LogTag);
    if (!server) return;
    m_server = *server;
    m_connected = true;
    m_message->setText(languageText(1257, QStringLiteral("Connected")) + QStringLiteral("..."));
    auto branches = online::listBranches(m_server);
    if (!branches) {
        logError(LogTag, branches.error(), {QStringLiteral("branches")});
        m_message->setText(branches.error().description);
        return;
    }
    m_branches->clear();
    for (const online::Branch& b : *branches)
        m_branches->addItem(b.name, b.id);
    // Adding the first item to an empty combo box selects it. Resetting the index to -1 makes the
    // operator choose a branch, since onLogin turns away a negative index.
    m_branches->setCurrentIndex(-1);
    m_message->clear();
}

void BranchLoginDialog::tell(const QString& message)
{
    messageBox().warn(message);
}

// Records one refused code and blocks for the delay that belongs to the new failure count. Below
// MaxFailures it returns false and the dialog stays open for another try; from that count on it
// logs, tells the operator and rejects the dialog.
bool BranchLoginDialog::closedAfterFailure()
{
    int failures = 0;
    {
        // The inner block ends the wait cursor before a message box can appear.
        WaitCursor wait;
        failures = m_lockout.recordFailure(QDateTime::currentDateTimeUtc());
        PasswordAttempts::wait(PasswordAttempts::delayAfter(failures));
    }
    if (failures < online::BranchLoginLockout::MaxFailures) return false;
    logError(LogTag,
             Error(0, QStringLiteral("%1 refused branch logins: the dialog was closed").arg(failures)));
    tell(QStringLiteral("Too many wrong branch codes. Please try again later."));
    reject();
    return true;
}

void BranchLoginDialog::onLogin()
{
    if (m_branches->currentIndex() < 0) {
        tell(languageText(1109, QStringLiteral("SELECT BRANCH!")));
        m_branches->setFocus();
        return;
    }
    // Needed once per dialog only: later refusals here have already been waited out in
    // closedAfterFailure.
    if (!m_heldBack) {
        // A refusal in an earlier dialog or run still holds back this first try.
        m_heldBack = true;
        const auto left = m_lockout.waitBeforeTry(QDateTime::currentDateTimeUtc());
        if (left.count() > 0) {
            WaitCursor wait;
            PasswordAttempts::wait(left);
        }
    }
    const online::Branch branch{m_branches->currentData().toLongLong(), m_branches->currentText()};
    auto checked = online::logIntoBranch(branch.id, m_code->text());
    // A check that could not be carried out says nothing about the code, so it is logged and shown
    // but not counted as a refusal.
    if (!checked) {
        logError(LogTag, checked.error(), {QStringLiteral("check")});
        tell(checked.error().description);
        return;
    }
    if (checked->outcome != online::BranchLoginAnswer::Outcome::Accepted) {
        m_loggedIn = false;
        tell(languageText(1258, QStringLiteral("Invalid Code!")));
        m_code->setFocus();
        closedAfterFailure();
        return;
    }
    m_lockout.clear();
    online::rememberBranch(branch);
    RunState& rs = runState();
    rs.stationBranchLogin = StationBranchLogin{branch.id, m_code->text()};
    // The reading window queues its forms under this branch too, before any
    // data window has read it back.
    rs.loginBranchId = int(branch.id);
    rs.loginBranchName = branch.name;
    m_message->setText(languageText(1263, QStringLiteral("Login Successful.")));
    m_loggedIn = true;
    // Numbering falls back to 1 unless a usable number arrives. A number above the int range, such
    // as 2147483648 with 32-bit ints, also leaves 1, without a log entry; a failed query is
    // logged. Neither stops the login, which is accepted either way.
    rs.nextFormId = 1;
    auto next = online::nextFormNumberAfterLogin(checked->connection, branch.id);
    if (next && *next <= std::numeric_limits<int>::max())
        rs.nextFormId = int(*next);
    else if (!next)
        logError(LogTag, next.error(), {QStringLiteral("next form number")});
    accept();
}

bool showBranchLogin(QWidget* owner)
{
    BranchLoginDialog dialog(owner);
    dialog.exec();
    return dialog.loggedIn();
}

} // namespace vendrel
