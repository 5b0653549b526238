/*
 * Keeps one process-wide presenter pointer and routes plain messages through it. showPlainMessage
 * builds a request and hands it to the installed presenter; with none installed it prints to
 * stderr and answers through defaultAnswer, which picks from the list buttonsOf gives. The pointer
 * is not owned here, so a presenter has to outlive its installation, and installing null returns
 * to the stderr path.
 */
#include "core/MessagePresenter.h"

#include "core/RunState.h"

#include <QList>

#include <algorithm>
#include <cstdio>

namespace vendrel {

namespace {
MessagePresenter*& current()
{
    static MessagePresenter* p = nullptr;
    return p;
}
} // namespace

void setMessagePresenter(MessagePresenter* presenter)
{
    current() = presenter;
}

MessagePresenter* messagePresenter()
{
    return current();
}

QList<MessageAnswer> buttonsOf(MessageButtons buttons)
{
    using A = MessageAnswer;
    switch (buttons) {
    case MessageButtons::Ok:
        return {A::Ok};
    case MessageButtons::OkCancel:
        return {A::Ok, A::Cancel};
    case MessageButtons::AbortRetryIgnore:
        return {A::Abort, A::Retry, A::Ignore};
    case MessageButtons::YesNoCancel:
        return {A::Yes, A::No, A::Cancel};
    case MessageButtons::YesNo:
        return {A::Yes, A::No};
    case MessageButtons::RetryCancel:
        return {A::Retry, A::Cancel};
    case MessageButtons::CancelTryAgainContinue:
        return {A::Cancel, A::TryAgain, A::Continue};
    }
    // Reached only by a value outside the enum; a non-empty list keeps the index in defaultAnswer
    // valid.
    return {A::Ok};
}

MessageAnswer defaultAnswer(const MessageRequest& request)
{
    const QList<MessageAnswer> set = buttonsOf(request.buttons);
    // The enum counts from 0 and so serves as an index. YesNo with Third gives min(2, 1) = 1, the
    // No button.
    const qsizetype which = std::min<qsizetype>(qsizetype(request.defaultButton), set.size() - 1);
    return set[which];
}

MessageAnswer showPlainMessage(const QString& text, MessageButtons buttons, MessageIcon icon,
                               const QString& caption)
{
    MessageRequest r;
    r.text = text;
    r.caption = caption.isEmpty() ? runState().appTitle : caption;
    r.buttons = buttons;
    r.icon = icon;
    if (MessagePresenter* p = current()) return p->present(r);
    std::fprintf(stderr, "%s: %s\n", qPrintable(r.caption), qPrintable(text));
    return defaultAnswer(r);
}

} // namespace vendrel
