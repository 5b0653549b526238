/*
 * Turns a message request into a modal QMessageBox and the clicked button back into a
 * MessageAnswer. The helpers choose the owner window, the button texts and the identifiers;
 * presentExtended() sets up the whole box first, then runs it in a loop until something other than
 * Help ends it. The list of button and answer pairs ties the two halves together: it gives the
 * default and the escape button, and later the answer.
 */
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
    // The pair has to go first: replacing single "\r" first would turn "a\r\nb" into "a\n\nb",
    // with an extra empty line.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

QIcon iconOf(const QVariant& v)
{
    // A value that is neither an icon nor a pixmap gives a null icon, which the caller leaves
    // unused.
    if (v.canConvert<QIcon>()) return qvariant_cast<QIcon>(v);
    if (v.canConvert<QPixmap>()) return QIcon(qvariant_cast<QPixmap>(v));
    return {};
}

QWidget* ownerOf(const MessageBoxExtras& extras)
{
    // ownerless wins over a named owner. An identifier that matches no widget of this program
    // falls through to the active window, which may be null as well; the box then has no parent.
    if (extras.ownerless) return nullptr;
    if (extras.owner != 0)
        if (QWidget* w = QWidget::find(WId(extras.owner))) return w->window();
    return QApplication::activeWindow();
}

// The platform's own text of a button.
const char* platformTextOf(MessageAnswer button)
{
    switch (button) {
    case MessageAnswer::Ok:
        return "OK";
    case MessageAnswer::Cancel:
        return "Cancel";
    case MessageAnswer::Abort:
        return "Abort";
    case MessageAnswer::Retry:
        return "Retry";
    case MessageAnswer::Ignore:
        return "Ignore";
    case MessageAnswer::Yes:
        return "Yes";
    case MessageAnswer::No:
        return "No";
    case MessageAnswer::TryAgain:
        return "Try Again";
    case MessageAnswer::Continue:
        return "Continue";
    case MessageAnswer::NotShown:
        break;
    }
    return "OK";
}

// An empty result means that the request has no caption of its own for this button;
// presentExtended() then takes the platform's text.
QString captionOf(const MessageRequest& r, MessageAnswer button)
{
    switch (button) {
    case MessageAnswer::Ok:
        return r.captionOK;
    case MessageAnswer::Cancel:
        return r.captionCancel;
    case MessageAnswer::Abort:
        return r.captionAbort;
    case MessageAnswer::Retry:
        return r.captionRetry;
    case MessageAnswer::Ignore:
        return r.captionIgnore;
    case MessageAnswer::Yes:
        return r.captionYes;
    case MessageAnswer::No:
        return r.captionNo;
    case MessageAnswer::TryAgain:
        return r.captionTryAgain;
    case MessageAnswer::Continue:
        return r.captionContinue;
    case MessageAnswer::NotShown:
        break;
    }
    return {};
}

// The platform's control identifier of a button (1 OK, 2 Cancel, 3 Abort,
// 4 Retry, 5 Ignore, 6 Yes, 7 No, 10 Try Again, 11 Continue): the buttons
// carry it in their object names, by which window tests find them.
int controlIdOf(MessageAnswer button)
{
    switch (button) {
    case MessageAnswer::Ok:
        return 1;
    case MessageAnswer::Cancel:
        return 2;
    case MessageAnswer::Abort:
        return 3;
    case MessageAnswer::Retry:
        return 4;
    case MessageAnswer::Ignore:
        return 5;
    case MessageAnswer::Yes:
        return 6;
    case MessageAnswer::No:
        return 7;
    case MessageAnswer::TryAgain:
        return 10;
    case MessageAnswer::Continue:
        return 11;
    case MessageAnswer::NotShown:
        break;
    }
    return 0;
}

} // namespace

MessageAnswer WidgetMessagePresenter::presentExtended(const MessageRequest& r, const MessageBoxExtras& extras)
{
    // Widgets need a QApplication. With a plain QCoreApplication, or no application object at all,
    // the cast gives null and the caller learns that nothing was shown.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return MessageAnswer::NotShown;
    QMessageBox box(ownerOf(extras));
    box.setWindowTitle(r.caption);
    box.setText(displayText(r.text));
    // Plain text keeps a message that contains markup characters, such as "<", from being rendered
    // as rich text.
    box.setTextFormat(Qt::PlainText);
    switch (r.icon) {
    case MessageIcon::Critical:
        box.setIcon(QMessageBox::Critical);
        break;
    case MessageIcon::Question:
        box.setIcon(QMessageBox::Question);
        break;
    case MessageIcon::Warning:
        box.setIcon(QMessageBox::Warning);
        break;
    case MessageIcon::Information:
        box.setIcon(QMessageBox::Information);
        break;
    case MessageIcon::Resource: {
        const QIcon icon(extras.resourceIcon);
        // Without a resource name no icon is set, and the box shows none.
        if (!extras.resourceIcon.isEmpty() && !icon.isNull()) box.setIconPixmap(icon.pixmap(32, 32));
        break;
    }
    case MessageIcon::None:
        box.setIcon(QMessageBox::NoIcon);
        break;
    }
    if (extras.windowIcon.isValid()) {
        const QIcon icon = iconOf(extras.windowIcon);
        if (!icon.isNull()) box.setWindowIcon(icon);
    }
    // Qt hides a visible widget when its window flags change, so this belongs before exec().
    if (r.flags.testFlag(MessageBoxFlag::AlwaysOnTop)) box.setWindowFlag(Qt::WindowStaysOnTopHint, true);
    if (r.flags.testFlag(MessageBoxFlag::RightToLeft)) box.setLayoutDirection(Qt::RightToLeft);
    if (r.flags.testFlag(MessageBoxFlag::AlignRight))
        if (auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label")))
            label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    std::vector<std::pair<QAbstractButton*, MessageAnswer>> buttons;
    for (MessageAnswer answer : buttonsOf(r.buttons)) {
        const QString caption = captionOf(r, answer);
        // The platform's texts go through the QMessageBox translations; a caption from the request
        // is used as it stands.
        const QString text = caption.isEmpty() ? QMessageBox::tr(platformTextOf(answer)) : caption;
        // One role for all: the platform's button box would regroup them by
        // role (Retry, Ignore, Abort), where each set has its own order and
        // the default button counts from the left.
        QPushButton* button = box.addButton(text, QMessageBox::ActionRole);
        // The name follows the answer, not the caption: a Yes button is "msgButton6" whatever text
        // it shows.
        button->setObjectName(QStringLiteral("msgButton%1").arg(controlIdOf(answer)));
        buttons.emplace_back(button, answer);
    }
    // Help stays out of the buttons list, so it shifts neither the default index nor the
    // one-button test for Escape: with OK and Help, Escape still answers OK.
    QPushButton* help = nullptr;
    if (r.flags.testFlag(MessageBoxFlag::HelpButton)) help = box.addButton(QMessageBox::Help);
    // An index past the end falls back to the last button: 3 with two buttons gives index 1.
    const size_t def = std::min<size_t>(size_t(r.defaultButton), buttons.size() - 1);
    box.setDefaultButton(qobject_cast<QPushButton*>(buttons[def].first));
    // Escape answers Cancel where there is one, else the only button.
    for (auto& [button, answer] : buttons)
        if (answer == MessageAnswer::Cancel || buttons.size() == 1) box.setEscapeButton(button);
    // The box is not on screen before exec(), so raising waits for the first turn of its event
    // loop. With the box as context, the call is dropped if the box is gone by then.
    if (r.flags.testFlag(MessageBoxFlag::Foreground))
        QTimer::singleShot(0, &box, [&box] {
            box.raise();
            box.activateWindow();
        });

    // Any button, Help too, ends exec(); going round the loop shows the same box again.
    for (;;) {
        box.exec();
        QAbstractButton* clicked = box.clickedButton();
        // Help asks for help and leaves the box open.
        if (help && clicked == help) {
            if (extras.helpRequested) extras.helpRequested(extras.helpContext);
            continue;
        }
        for (auto& [button, answer] : buttons)
            if (button == clicked) return answer;
        // Closed by the window manager: the escape answer.
        return buttons.size() == 1 ? buttons[0].second : MessageAnswer::Cancel;
    }
}

} // namespace vendrel
