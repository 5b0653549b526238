#include "core/ui/WidgetMessagePresenter.h"

#include <QAbstractButton>
#include <QApplication>
#include <QIcon>
#include <QLabel>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>
#include <QTimer>

#include <vector>

namespace vendrel {

namespace {

// Messages break lines with "\r", "\r\n" or "\n"; the label knows only "\n".
QString displayText(QString text)
{
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

QIcon iconOf(const QVariant& v)
{
    if (v.canConvert<QIcon>()) return qvariant_cast<QIcon>(v);
    if (v.canConvert<QPixmap>()) return QIcon(qvariant_cast<QPixmap>(v));
    return {};
}

QWidget* ownerOf(const MessageBoxExtras& extras)
{
    if (extras.ownerless) return nullptr;
    if (extras.owner != 0)
        if (QWidget* w = QWidget::find(WId(extras.owner))) return w->window();
    return QApplication::activeWindow();
}

} // namespace

int WidgetMessagePresenter::presentExtended(const MessageRequest& r, const MessageBoxExtras& extras)
{
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return 0;
    QMessageBox box(ownerOf(extras));
    box.setWindowTitle(r.caption);
    box.setText(displayText(r.text));
    box.setTextFormat(Qt::PlainText);
    switch (r.icon) {
    case vbCritical:
        box.setIcon(QMessageBox::Critical);
        break;
    case vbQuestion:
        box.setIcon(QMessageBox::Question);
        break;
    case vbExclamation:
        box.setIcon(QMessageBox::Warning);
        break;
    case vbInformation:
        box.setIcon(QMessageBox::Information);
        break;
    case vbUserIcon: {
        const QIcon icon(extras.resourceIcon);
        if (!extras.resourceIcon.isEmpty() && !icon.isNull()) box.setIconPixmap(icon.pixmap(32, 32));
        break;
    }
    default:
        box.setIcon(QMessageBox::NoIcon);
        break;
    }
    if (extras.windowIcon.isValid()) {
        const QIcon icon = iconOf(extras.windowIcon);
        if (!icon.isNull()) box.setWindowIcon(icon);
    }
    if (r.buttons & vbMsgBoxTopMost) box.setWindowFlag(Qt::WindowStaysOnTopHint, true);
    if (r.buttons & vbMsgBoxRtlReading) box.setLayoutDirection(Qt::RightToLeft);
    if (r.buttons & vbMsgBoxRight)
        if (auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label")))
            label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    struct B
    {
        int code;
        QMessageBox::ButtonRole role;
        QString caption;
        const char* fallback;
    };
    const B ok{vbOK, QMessageBox::AcceptRole, r.captionOK, "OK"};
    const B cancel{vbCancel, QMessageBox::RejectRole, r.captionCancel, "Cancel"};
    const B abort{vbAbort, QMessageBox::RejectRole, r.captionAbort, "Abort"};
    const B retry{vbRetry, QMessageBox::AcceptRole, r.captionRetry, "Retry"};
    const B ignore{vbIgnore, QMessageBox::AcceptRole, r.captionIgnore, "Ignore"};
    const B yes{vbYes, QMessageBox::YesRole, r.captionYes, "Yes"};
    const B no{vbNo, QMessageBox::NoRole, r.captionNo, "No"};
    const B tryAgain{vbTryAgain, QMessageBox::AcceptRole, r.captionTryAgain, "Try Again"};
    const B cont{vbContinue, QMessageBox::AcceptRole, r.captionContinue, "Continue"};
    std::vector<B> set;
    switch (r.buttons & 7) {
    case vbOKCancel:
        set = {ok, cancel};
        break;
    case vbAbortRetryIgnore:
        set = {abort, retry, ignore};
        break;
    case vbYesNoCancel:
        set = {yes, no, cancel};
        break;
    case vbYesNo:
        set = {yes, no};
        break;
    case vbRetryCancel:
        set = {retry, cancel};
        break;
    case vbCancelTryContinue:
        set = {cancel, tryAgain, cont};
        break;
    default:
        set = {ok};
        break;
    }
    std::vector<std::pair<QAbstractButton*, int>> buttons;
    for (const B& b : set) {
        const QString text = b.caption.isEmpty() ? QMessageBox::tr(b.fallback) : b.caption;
        QPushButton* button = box.addButton(text, b.role);
        button->setObjectName(QStringLiteral("msgButton%1").arg(b.code));
        buttons.emplace_back(button, b.code);
    }
    QPushButton* help = nullptr;
    if (r.buttons & vbMsgBoxHelpButton) help = box.addButton(QMessageBox::Help);
    const size_t def = std::min<size_t>(size_t((r.defaultButton >> 8) & 3), buttons.size() - 1);
    box.setDefaultButton(qobject_cast<QPushButton*>(buttons[def].first));
    // Escape answers Cancel where there is one, else the only button.
    for (auto& [button, code] : buttons)
        if (code == vbCancel || buttons.size() == 1) box.setEscapeButton(button);
    if (r.buttons & vbMsgBoxSetForeground)
        QTimer::singleShot(0, &box, [&box] {
            box.raise();
            box.activateWindow();
        });

    for (;;) {
        box.exec();
        QAbstractButton* clicked = box.clickedButton();
        // Help asks for help and leaves the box open.
        if (help && clicked == help) {
            if (extras.helpRequested) extras.helpRequested(extras.helpContext);
            continue;
        }
        for (auto& [button, code] : buttons)
            if (button == clicked) return code;
        // Closed by the window manager: the escape answer.
        return buttons.size() == 1 ? buttons[0].second : vbCancel;
    }
}

} // namespace vendrel
