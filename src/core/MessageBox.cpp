#include "core/MessageBox.h"

#include "core/RunState.h"

#include <cstdio>

namespace vendrel {

namespace {

constexpr int ButtonSetMask = 0x7;
constexpr int DefaultButtonMask = 0x300;
constexpr int IconMask = 0xF0;

// A window icon argument of 0 (or nothing) means none.
bool isNoIcon(const QVariant& v)
{
    if (!v.isValid() || v.isNull()) return true;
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

MessageBox::MessageBox() : defaultCaption(runState().appTitle) {}

MessageBox::~MessageBox() = default;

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

bool MessageBox::needsCaptions(int style) const
{
    auto any = [](std::initializer_list<const QString*> list) {
        for (const QString* s : list)
            if (!s->isEmpty()) return true;
        return false;
    };
    switch (style & ButtonSetMask) {
    case vbOKOnly:
        return any({&okCaption});
    case vbOKCancel:
        return any({&okCaption, &cancelCaption});
    case vbAbortRetryIgnore:
        return any({&retryCaption, &ignoreCaption, &abortCaption});
    case vbYesNoCancel:
        return any({&yesCaption, &noCaption, &cancelCaption});
    case vbYesNo:
        return any({&yesCaption, &noCaption});
    case vbRetryCancel:
        return any({&retryCaption, &cancelCaption});
    case vbCancelTryContinue:
        return any({&tryAgainCaption, &continueCaption, &cancelCaption});
    default:
        return false;
    }
}

QString MessageBox::captionOf(int code) const
{
    switch (code) {
    case vbOK:
        return okCaption;
    case vbCancel:
        return cancelCaption;
    case vbAbort:
        return abortCaption;
    case vbRetry:
        return retryCaption;
    case vbIgnore:
        return ignoreCaption;
    case vbYes:
        return yesCaption;
    case vbNo:
        return noCaption;
    case vbTryAgain:
        return tryAgainCaption;
    case vbContinue:
        return continueCaption;
    default:
        return {};
    }
}

void MessageBox::warn(const QString& message, const QString& caption)
{
    show(message, caption, vbOKOnly, vbDefaultButton1, vbExclamation);
}

void MessageBox::inform(const QString& message, const QString& caption)
{
    show(message, caption, vbOKOnly, vbDefaultButton1, vbInformation);
}

void MessageBox::reportError(const QString& message, const QString& caption)
{
    show(message, caption, vbOKOnly, vbDefaultButton1, vbCritical);
}

bool MessageBox::askYesNo(const QString& message, const QString& caption, Preselected preselected, int icon)
{
    const int defaultButton = preselected == Preselected::No ? vbDefaultButton2 : vbDefaultButton1;
    return show(message, caption, vbYesNo, defaultButton, icon) == vbYes;
}

int MessageBox::show(const QString& message, const QString& caption, int buttons, int defaultButton, int icon,
                     const QVariant& boxIcon)
{
    const int callBits = buttons | defaultButton | icon;
    const int style = m_style | callBits;

    MessageRequest r;
    r.text = message;
    r.caption = !caption.isEmpty() ? caption : defaultCaption;
    if (r.caption.isEmpty()) r.caption = runState().appTitle;
    r.buttons = style;
    r.defaultButton = style & DefaultButtonMask;
    r.icon = style & IconMask;

    MessageBoxExtras extras;
    extras.ownerless = modality == -1;
    extras.owner = extras.ownerless ? 0 : ownerWindow;
    extras.resourceIcon = m_resourceIcon;
    extras.helpContext = helpContext;
    extras.language = m_language;
    extras.helpRequested = [this](quint32 context) { emit helpRequested(context); };

    // Button captions and the window icon are applied together, and only to
    // a box whose button set has a caption to give.
    if (needsCaptions(style)) {
        const QString& none = QString();
        auto take = [&](const QString& s, bool inSet) { return inSet ? s : none; };
        const int set = style & ButtonSetMask;
        r.captionOK = take(okCaption, set == vbOKOnly || set == vbOKCancel);
        r.captionCancel = take(cancelCaption, set == vbOKCancel || set == vbYesNoCancel ||
                                                  set == vbRetryCancel || set == vbCancelTryContinue);
        r.captionAbort = take(abortCaption, set == vbAbortRetryIgnore);
        r.captionRetry = take(retryCaption, set == vbAbortRetryIgnore || set == vbRetryCancel);
        r.captionIgnore = take(ignoreCaption, set == vbAbortRetryIgnore);
        r.captionYes = take(yesCaption, set == vbYesNoCancel || set == vbYesNo);
        r.captionNo = take(noCaption, set == vbYesNoCancel || set == vbYesNo);
        r.captionTryAgain = take(tryAgainCaption, set == vbCancelTryContinue);
        r.captionContinue = take(continueCaption, set == vbCancelTryContinue);
        extras.windowIcon = isNoIcon(boxIcon) ? windowIcon : boxIcon;
        if (isNoIcon(extras.windowIcon)) extras.windowIcon = QVariant();
    }

    int result = 0;
    MessagePresenter* presenter = messagePresenter();
    if (auto* extended = dynamic_cast<ExtendedMessagePresenter*>(presenter)) {
        result = extended->presentExtended(r, extras);
    } else if (presenter) {
        result = presenter->present(r);
    } else {
        std::fprintf(stderr, "%s: %s\n", qPrintable(r.caption), qPrintable(message));
        result = defaultAnswer(r);
    }

    // Only the flag properties persist; a flag passed in this call's
    // arguments is cleared with them.
    m_style = style & ~callBits;

    switch (result) {
    case vbOK:
    case vbCancel:
    case vbAbort:
    case vbRetry:
    case vbIgnore:
    case vbYes:
    case vbNo:
    case vbTryAgain:
    case vbContinue:
        emit buttonPressed(result, captionOf(result));
        break;
    default:
        break;
    }
    return result;
}

MessageBox& messageBox()
{
    static MessageBox box;
    return box;
}

} // namespace vendrel
