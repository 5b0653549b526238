#pragma once

#include "online/BranchLogin.h"
#include "online/ui/ExchangeConnection.h"
#include "platform/db/Connection.h"

#include <QDialog>

#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace vendrel {

// The online branch login of a reading station (ONLINELOGIN): the operator
// picks a branch of the exchange server and types its code. A successful
// login remembers the branch for the data window and sets the station's
// next form number (nextFormId); a wrong code leaves the dialog open for
// another try after a growing wait, and the fifth closes it. The count and
// the wait belong to the station (online::BranchLoginLockout): a new dialog or a
// restart goes on where the last one stopped.
class BranchLoginDialog : public QDialog
{
    Q_OBJECT
public:
    explicit BranchLoginDialog(QWidget* owner = nullptr);
    ~BranchLoginDialog() override;

    // Opens the exchange server (program setting 56 unless a test gives its own).
    ExchangeServerOpener openServer = openExchangeListingOfSettings;

    // Connects and fills the branch list; called once the dialog is shown.
    void connectToServer();
    bool loggedIn() const { return m_loggedIn; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void applyLanguage();
    void onLogin();
    // A refused try: waits its delay; after the last one the dialog closes (true).
    bool closedAfterFailure();
    void tell(const QString& message);

    QComboBox* m_branches = nullptr;
    QLineEdit* m_code = nullptr;
    QPushButton* m_login = nullptr;
    QPushButton* m_cancel = nullptr;
    QLabel* m_message = nullptr;
    Connection m_server;
    bool m_connected = false;
    bool m_activated = false;
    bool m_loggedIn = false;
    online::BranchLoginLockout m_lockout;
    bool m_heldBack = false; // the wait left from before this dialog is over
};

// Shows the login modally over owner; true when a branch login succeeded.
bool showBranchLogin(QWidget* owner);

} // namespace vendrel
