#pragma once

#include "core/PanelPassword.h"

#include <QDialog>

#include <optional>

class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;

namespace vendrel {

// The password dialog. The caller sets runState().GLOGINOK to 0 (login face)
// or 10 (change face) and passwordKind to 0 (panel password) or 1 (supervisor
// password in supervised mode), shows the dialog modally with exec(), and
// reads GLOGINOK afterwards: 1 means the password was accepted. Each wrong
// password (or wrong old password) waits longer before the next try, and
// the fifth closes the dialog.
//
//     runState().GLOGINOK = 0;
//     PasswordDialog dlg(this);
//     dlg.passwordKind = 0;
//     dlg.exec();
//     if (runState().GLOGINOK == 1) ...
class PasswordDialog : public QDialog
{
    Q_OBJECT

public:
    explicit PasswordDialog(QWidget* owner = nullptr);
    ~PasswordDialog() override;

    // 0 asks for the panel password, 1 for the supervisor password (in supervised mode).
    int passwordKind = 0;
    // The panel password that stands after an accepted login.
    QString acceptedPassword() const;

    // Login face.
    QLabel* Label2 = nullptr;
    QLineEdit* txtPass = nullptr;
    QPushButton* cmdLogin = nullptr;
    QPushButton* cmdCancel = nullptr;
    // Change face.
    QLabel* Label3 = nullptr;
    QLineEdit* txtOld = nullptr;
    QLabel* Label4 = nullptr;
    QLineEdit* txtNew = nullptr;
    QLabel* Label5 = nullptr;
    QLineEdit* txtConfirm = nullptr;
    QCheckBox* chkActPass = nullptr;
    QPushButton* cmdChange = nullptr;
    QPushButton* cmdClose = nullptr;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void formLoad();
    void onLogin();
    void onCancel();
    void onClose();
    void onChange();
    void onProtectionToggled();
    void enableNewPassword(bool on);
    void notice(int number, const char* english, QLineEdit* focus);
    // A wrong password: waits the growing delay; after the last allowed
    // attempt says so and closes the dialog (true).
    bool closedAfterFailure();
    // A protected login with the default panel password: turns to the
    // change face; the login stands once a new password is stored.
    void askForNewPassword(const QString& oldPassword);

    QFrame* m_loginFrame = nullptr;
    QFrame* m_changeFrame = nullptr;
    PasswordAttempts m_attempts;
    bool m_mustChange = false;
};

// Shows the login face for the panel password; true when it was accepted.
// The program installs it as the panel password asker at start-up.
bool askPanelPassword(QWidget* owner);
// The same login, giving the panel password the operator typed (the new
// one when the login had to replace the default): exports lock their files
// with it. Nothing when the login was not accepted.
std::optional<QString> askPanelPasswordText(QWidget* owner);

} // namespace vendrel
