/*
 * Builds message box requests and hands them to the current presenter. The shorthand methods and
 * ask all end in show, which merges the call's arguments with the object's properties, adds button
 * captions and the window icon where they apply, and chooses between an extended presenter, a
 * plain one and standard error when there is none. An answer other than NotShown is also announced
 * through buttonPressed. messageBox gives one shared object, so properties set on it carry over to
 * later boxes.
 */
#include "core/MessageBox.h"

#include "core/RunState.h"

#include <cstdio>

namespace vendrel {

namespace {

// A window icon argument of 0 (or nothing) means none.
bool isNoIcon(const QVariant& v)
{
    if (!v.isValid() || v.isNull()) return true;
    // Only integers are compared with 0; a value of any other type, such as a text, counts as an
    // icon.
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Short:
    case QMetaType::UShort:
        return v.toLongLong() == 0;
    default:
        return false;
    }
}

} // namespace

// Copies the title as it is at construction; a later change of appTitle does not reach
// defaultCaption.
MessageBox::MessageBox() : defaultCaption(runState().appTitle) {}

MessageBox::~MessageBox() = default;

// The captions come in alphabetical order of the buttons and are all QString, so the compiler does
// not notice two that are swapped. Each call replaces all nine; an empty one leaves that button
// without a caption of its own.
void MessageBox::setButtonCaptions(const QString& Abort, const QString& Cancel, const QString& Continue,
                                   const QString& Ignore, const QString& No, const QString& OK,
                                   const QString& Retry, const QString& TryAgain, const QString& Yes)
{
    abortCaption = Abort;
    cancelCaption = Cancel;
    continueCaption = Continue;
    ignoreCaption = Ignore;
    noCaption = No;
    okCaption = OK;
    retryCaption = Retry;
    tryAgainCaption = TryAgain;
    yesCaption = Yes;
}

bool MessageBox::needsCaptions(MessageButtons buttons) const
{
    // A box gets new captions when any of its buttons has one; a value
    // outside the sets never does.
    switch (buttons) {
    case MessageButtons::Ok:
    case MessageButtons::OkCancel:
    case MessageButtons::AbortRetryIgnore:
    case MessageButtons::YesNoCancel:
    case MessageButtons::YesNo:
    case MessageButtons::RetryCancel:
    case MessageButtons::CancelTryAgainContinue:
        for (MessageAnswer button : buttonsOf(buttons))
            if (!captionOf(button).isEmpty()) return true;
        return false;
    }
    return false;
}

QString MessageBox::captionOf(MessageAnswer button) const
{
    switch (button) {
    case MessageAnswer::Ok:
        return okCaption;
    case MessageAnswer::Cancel:
        return cancelCaption;
    case MessageAnswer::Abort:
        return abortCaption;
    case MessageAnswer::Retry:
        return retryCaption;
    case MessageAnswer::Ignore:
        return ignoreCaption;
    case MessageAnswer::Yes:
        return yesCaption;
    case MessageAnswer::No:
        return noCaption;
    case MessageAnswer::TryAgain:
        return tryAgainCaption;
    case MessageAnswer::Continue:
        return continueCaption;
    case MessageAnswer::NotShown:
        break;
    }
    return {};
}

void MessageBox::warn(const QString& message, const QString& caption)
{
    show(message, caption, MessageButtons::Ok, MessageDefaultButton::First, MessageIcon::Warning);
}

void MessageBox::inform(const QString& message, const QString& caption)
{
    show(message, caption, MessageButtons::Ok, MessageDefaultButton::First, MessageIcon::Information);
}

void MessageBox::reportError(const QString& message, const QString& caption)
{
    show(message, caption, MessageButtons::Ok, MessageDefaultButton::First, MessageIcon::Critical);
}

bool MessageBox::askYesNo(const QString& message, const QString& caption, Preselected preselected,
                          MessageIcon icon)
{
    const MessageDefaultButton defaultButton =
        preselected == Preselected::No ? MessageDefaultButton::Second : MessageDefaultButton::First;
    // Any answer but Yes gives false, NotShown included, so a box that never appeared reads as a
    // no.
    return show(message, caption, MessageButtons::YesNo, defaultButton, icon) == MessageAnswer::Yes;
}

MessageAnswer MessageBox::ask(const MessageRequest& question)
{
    // Caption texts set in the question's own button fields are not passed on; show fills those
    // from this object's properties.
    return show(question.text, question.caption, question.buttons, question.defaultButton, question.icon, {},
                question.flags);
}

MessageAnswer MessageBox::show(const QString& message, const QString& caption, MessageButtons buttons,
                               MessageDefaultButton defaultButton, MessageIcon icon, const QVariant& boxIcon,
                               MessageBoxFlags flagsOfThisBox)
{
    MessageRequest r;
    r.text = message;
    r.caption = !caption.isEmpty() ? caption : defaultCaption;
    // Reached when both the argument and defaultCaption are empty, for instance when the object
    // was built before the title was set; the title is then read anew.
    if (r.caption.isEmpty()) r.caption = runState().appTitle;
    r.buttons = buttons;
    r.defaultButton = defaultButton;
    r.icon = icon;
    r.flags = m_style | flagsOfThisBox;

    MessageBoxExtras extras;
    extras.ownerless = modality == -1;
    extras.owner = extras.ownerless ? 0 : ownerWindow;
    extras.resourceIcon = m_resourceIcon;
    extras.helpContext = helpContext;
    extras.language = m_language;
    // Captures this, so the callback must not be called once the MessageBox is gone.
    extras.helpRequested = [this](quint32 context) { emit helpRequested(context); };

    // Button captions and the window icon are applied together, and only to
    // a box whose button set has a caption to give.
    if (needsCaptions(buttons)) {
        const QList<MessageAnswer> set = buttonsOf(buttons);
        // Gives a caption only to buttons the box has: with YesNo, a set okCaption still leaves
        // captionOK empty.
        auto take = [&](MessageAnswer button) {
            return set.contains(button) ? captionOf(button) : QString();
        };
        r.captionOK = take(MessageAnswer::Ok);
        r.captionCancel = take(MessageAnswer::Cancel);
        r.captionAbort = take(MessageAnswer::Abort);
        r.captionRetry = take(MessageAnswer::Retry);
        r.captionIgnore = take(MessageAnswer::Ignore);
        r.captionYes = take(MessageAnswer::Yes);
        r.captionNo = take(MessageAnswer::No);
        r.captionTryAgain = take(MessageAnswer::TryAgain);
        r.captionContinue = take(MessageAnswer::Continue);
        // The icon of this call goes before the windowIcon property; when both mean none, an
        // invalid QVariant stands for it, so the presenter need not handle 0.
        extras.windowIcon = isNoIcon(boxIcon) ? windowIcon : boxIcon;
        if (isNoIcon(extras.windowIcon)) extras.windowIcon = QVariant();
    }

    MessageAnswer result = MessageAnswer::NotShown;
    MessagePresenter* presenter = messagePresenter();
    // The cast of a null presenter is null as well, so the next test tells a plain presenter from
    // none. A plain one receives only the request: owner, help, language and icons in extras do
    // not reach it.
    if (auto* extended = dynamic_cast<ExtendedMessagePresenter*>(presenter)) {
        result = extended->presentExtended(r, extras);
    } else if (presenter) {
        result = presenter->present(r);
    } else {
        std::fprintf(stderr, "%s: %s\n", qPrintable(r.caption), qPrintable(message));
        result = defaultAnswer(r);
    }

    // Only the flag properties persist; a flag this call passed is cleared
    // with it.
    m_style = r.flags & ~flagsOfThisBox;

    // The caption sent is the custom one, empty when that button has none.
    if (result != MessageAnswer::NotShown) emit buttonPressed(result, captionOf(result));
    return result;
}

MessageBox& messageBox()
{
    // Built on the first call, which is when its constructor reads the application title.
    static MessageBox box;
    return box;
}

} // namespace vendrel
