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

// The password dialog. The caller chooses the face (the login, or the
// change of the panel password) and passwordKind 0 (panel password) or 1
// (supervisor password in supervised mode), shows the dialog modally with
// exec(), and asks loginAccepted() afterwards. Each wrong password (or
// wrong old password) waits longer before the next try, and the fifth
// closes the dialog.
//
//     PasswordDialog dlg(this);
//     dlg.passwordKind = 0;
//     dlg.exec();
//     if (dlg.loginAccepted()) ...
class PasswordDialog : public QDialog
{
    Q_OBJECT

public:
    enum class Face
    {
        Login,
        Change
    };

    explicit PasswordDialog(QWidget* owner = nullptr, Face face = Face::Login);
    ~PasswordDialog() override;

    // True once the login face accepted a password (after a default
    // password was replaced, when it had to be); the change face never logs in.
    bool loginAccepted() const { return m_loginAccepted; }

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
    Face m_face = Face::Login;
    bool m_mustChange = false;
    bool m_loginAccepted = false;
};

// Shows the login face for the panel password; true when it was accepted.
// The program installs it as the panel password asker at start-up.
bool askPanelPassword(QWidget* owner);
// The same login, giving the panel password the operator typed (the new
// one when the login had to replace the default): exports lock their files
// with it. Nothing when the login was not accepted.
std::optional<QString> askPanelPasswordText(QWidget* owner);

} // namespace vendrel
