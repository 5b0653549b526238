#include "core/ui/WidgetMessagePresenter.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

#include <vector>

namespace vendrel {

int WidgetMessagePresenter::present(const MessageRequest& r)
{
    QMessageBox box(QApplication::activeWindow());
    box.setWindowTitle(r.caption);
    box.setText(r.text);
    switch (r.icon) {
    case vbCritical: box.setIcon(QMessageBox::Critical); break;
    case vbQuestion: box.setIcon(QMessageBox::Question); break;
    case vbExclamation: box.setIcon(QMessageBox::Warning); break;
    case vbInformation: box.setIcon(QMessageBox::Information); break;
    default: box.setIcon(QMessageBox::NoIcon); break;
    }
    struct B
    {
        int code;
        QMessageBox::StandardButton std;
        QMessageBox::ButtonRole role;
        QString caption;
        const char* fallback;
    };
    std::vector<B> set;
    const B ok{vbOK, QMessageBox::Ok, QMessageBox::AcceptRole, r.captionOK, "OK"};
    const B cancel{vbCancel, QMessageBox::Cancel, QMessageBox::RejectRole, r.captionCancel, "Cancel"};
    const B abort{vbAbort, QMessageBox::Abort, QMessageBox::RejectRole, r.captionAbort, "Abort"};
    const B retry{vbRetry, QMessageBox::Retry, QMessageBox::AcceptRole, r.captionRetry, "Retry"};
    const B ignore{vbIgnore, QMessageBox::Ignore, QMessageBox::AcceptRole, r.captionIgnore, "Ignore"};
    const B yes{vbYes, QMessageBox::Yes, QMessageBox::YesRole, r.captionYes, "Yes"};
    const B no{vbNo, QMessageBox::No, QMessageBox::NoRole, r.captionNo, "No"};
    const B tryAgain{vbTryAgain, QMessageBox::Retry, QMessageBox::AcceptRole, r.captionTryAgain, "Try Again"};
    const B cont{vbContinue, QMessageBox::Ignore, QMessageBox::AcceptRole, r.captionContinue, "Continue"};
    switch (r.buttons & 7) {
    case vbOKCancel: set = {ok, cancel}; break;
    case vbAbortRetryIgnore: set = {abort, retry, ignore}; break;
    case vbYesNoCancel: set = {yes, no, cancel}; break;
    case vbYesNo: set = {yes, no}; break;
    case vbRetryCancel: set = {retry, cancel}; break;
    case vbCancelTryContinue: set = {cancel, tryAgain, cont}; break;
    default: set = {ok}; break;
    }
    std::vector<std::pair<QAbstractButton*, int>> buttons;
    for (const B& b : set) {
        const QString text = b.caption.isEmpty() ? QMessageBox::tr(b.fallback) : b.caption;
        QAbstractButton* button = box.addButton(text, b.role);
        buttons.emplace_back(button, b.code);
    }
    const size_t def = std::min<size_t>(size_t((r.defaultButton >> 8) & 3), buttons.size() - 1);
    box.setDefaultButton(qobject_cast<QPushButton*>(buttons[def].first));
    // Closing the box with Escape answers Cancel where there is one, else the only button.
    for (auto& [button, code] : buttons)
        if (code == vbCancel || buttons.size() == 1)
            box.setEscapeButton(button);
    box.exec();
    QAbstractButton* clicked = box.clickedButton();
    for (auto& [button, code] : buttons)
        if (button == clicked)
            return code;
    return buttons.size() == 1 ? buttons[0].second : vbCancel;
}

} // namespace vendrel
