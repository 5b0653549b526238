#include "core/MessagePresenter.h"

#include "core/RunState.h"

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

int defaultAnswer(const MessageRequest& request)
{
    static const int sets[7][3] = {{vbOK, vbOK, vbOK},
                                   {vbOK, vbCancel, vbCancel},
                                   {vbAbort, vbRetry, vbIgnore},
                                   {vbYes, vbNo, vbCancel},
                                   {vbYes, vbNo, vbNo},
                                   {vbRetry, vbCancel, vbCancel},
                                   {vbCancel, vbTryAgain, vbContinue}};
    const int set = request.buttons & 7;
    if (set > 6) return vbOK;
    const int which = std::min((request.defaultButton >> 8) & 3, 2);
    return sets[set][which];
}

int showPlainMessage(const QString& text, int buttons, int icon, const QString& caption)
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
