#pragma once

#include <QDialog>

class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;

namespace vendrel {

// The password dialog. The caller sets runState().GLOGINOK to 0 (login face)
// or 10 (change face) and PassType to 0 (panel password) or 1 (supervisor
// password in supervised mode), shows the dialog modally with exec(), and
// reads GLOGINOK afterwards: 1 means the password was accepted.
//
//     runState().GLOGINOK = 0;
//     OMRLOGIN dlg(this);
//     dlg.PassType = 0;
//     dlg.exec();
//     if (runState().GLOGINOK == 1) ...
class OMRLOGIN : public QDialog
{
    Q_OBJECT

public:
    explicit OMRLOGIN(QWidget* owner = nullptr);
    ~OMRLOGIN() override;

    // 0 asks for the panel password, 1 for the supervisor password (in supervised mode).
    int PassType = 0;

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
    void cmdLogin_Click();
    void cmdCancel_Click();
    void cmdClose_Click();
    void cmdChange_Click();
    void chkActPass_Click();
    void enableNewPassword(bool on);
    void notice(int number, const char* english, QLineEdit* focus);

    QFrame* m_loginFrame = nullptr;
    QFrame* m_changeFrame = nullptr;
};

} // namespace vendrel
