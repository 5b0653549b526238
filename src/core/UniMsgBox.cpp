/*
 * Turns a message box call and the box's stored properties into a request for the current
 * presenter, and reports which button was pressed. Captions and flag bits live in the object, so
 * what one caller sets shapes later calls on the same box, above all on the shared one from
 * GMSGBOX. Show merges the flags, picks the captions, presents, resets the flags and then emits
 * ButtonPressed.
 */
#include "core/UniMsgBox.h"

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
    // Other types count as an icon whatever they hold, even a double or a text of 0.
    default:
        return false;
    }
}

} // namespace

UniMsgBox::UniMsgBox() : Caption(runState().appTitle) {}

UniMsgBox::~UniMsgBox() = default;

void UniMsgBox::SetButtons(const QString& Abort, const QString& Cancel, const QString& Continue,
                           const QString& Ignore, const QString& No, const QString& OK, const QString& Retry,
                           const QString& TryAgain, const QString& Yes)
{
    ButtonAbort = Abort;
    ButtonCancel = Cancel;
    ButtonContinue = Continue;
    ButtonIgnore = Ignore;
    ButtonNo = No;
    ButtonOK = OK;
    ButtonRetry = Retry;
    ButtonTryAgain = TryAgain;
    ButtonYes = Yes;
}

// Looks only at captions of buttons in the set that style selects: with vbYesNo and just ButtonOK
// filled it gives false.
bool UniMsgBox::needsCaptions(int style) const
{
    auto any = [](std::initializer_list<const QString*> list) {
        for (const QString* s : list)
            if (!s->isEmpty()) return true;
        return false;
    };
    switch (style & ButtonSetMask) {
    case vbOKOnly:
        return any({&ButtonOK});
    case vbOKCancel:
        return any({&ButtonOK, &ButtonCancel});
    case vbAbortRetryIgnore:
        return any({&ButtonRetry, &ButtonIgnore, &ButtonAbort});
    case vbYesNoCancel:
        return any({&ButtonYes, &ButtonNo, &ButtonCancel});
    case vbYesNo:
        return any({&ButtonYes, &ButtonNo});
    case vbRetryCancel:
        return any({&ButtonRetry, &ButtonCancel});
    case vbCancelTryContinue:
        return any({&ButtonTryAgain, &ButtonContinue, &ButtonCancel});
    default:
        return false;
    }
}

// Empty for a button without a caption of its own, so a ButtonPressed slot should go by the code,
// not the text.
QString UniMsgBox::captionOf(int code) const
{
    switch (code) {
    case vbOK:
        return ButtonOK;
    case vbCancel:
        return ButtonCancel;
    case vbAbort:
        return ButtonAbort;
    case vbRetry:
        return ButtonRetry;
    case vbIgnore:
        return ButtonIgnore;
    case vbYes:
        return ButtonYes;
    case vbNo:
        return ButtonNo;
    case vbTryAgain:
        return ButtonTryAgain;
    case vbContinue:
        return ButtonContinue;
    default:
        return {};
    }
}

int UniMsgBox::Show(const QString& Message, const QString& CaptionArg, int Buttons, int DefaultButton,
                    int MessageIcon, const QVariant& WindowIcon)
{
    // Arguments add bits to the stored flags and cannot take any away. Buttons 4, DefaultButton
    // 0x100 and MessageIcon 0x20 give callBits 0x124; with 0x10000 stored, style is 0x10124, and
    // after the call m_style is 0x10000 again.
    const int callBits = Buttons | DefaultButton | MessageIcon;
    const int style = m_style | callBits;

    MessageRequest r;
    r.text = Message;
    r.caption = !CaptionArg.isEmpty() ? CaptionArg : Caption;
    if (r.caption.isEmpty()) r.caption = runState().appTitle;
    r.buttons = style;
    r.defaultButton = style & DefaultButtonMask;
    r.icon = style & IconMask;

    MessageBoxExtras extras;
    extras.ownerless = Modality == -1;
    extras.owner = extras.ownerless ? 0 : hWndOwner;
    extras.resourceIcon = m_resourceIcon;
    extras.helpContext = HelpContext;
    extras.language = m_language;
    // Captures this, so the callback must not be run once the box is destroyed.
    extras.helpRequested = [this](quint32 context) { emit HelpRequested(context); };

    // Button captions and the window icon are applied together, and only to
    // a box whose button set has a caption to give.
    if (needsCaptions(style)) {
        const QString& none = QString();
        auto take = [&](const QString& s, bool inSet) { return inSet ? s : none; };
        const int set = style & ButtonSetMask;
        r.captionOK = take(ButtonOK, set == vbOKOnly || set == vbOKCancel);
        r.captionCancel = take(ButtonCancel, set == vbOKCancel || set == vbYesNoCancel ||
                                                 set == vbRetryCancel || set == vbCancelTryContinue);
        r.captionAbort = take(ButtonAbort, set == vbAbortRetryIgnore);
        r.captionRetry = take(ButtonRetry, set == vbAbortRetryIgnore || set == vbRetryCancel);
        r.captionIgnore = take(ButtonIgnore, set == vbAbortRetryIgnore);
        r.captionYes = take(ButtonYes, set == vbYesNoCancel || set == vbYesNo);
        r.captionNo = take(ButtonNo, set == vbYesNoCancel || set == vbYesNo);
        r.captionTryAgain = take(ButtonTryAgain, set == vbCancelTryContinue);
        r.captionContinue = take(ButtonContinue, set == vbCancelTryContinue);
        // A call without an icon falls back to Icon; the next line turns a 0 there into an invalid
        // QVariant, so presenters see one form of no icon.
        extras.windowIcon = isNoIcon(WindowIcon) ? Icon : WindowIcon;
        if (isNoIcon(extras.windowIcon)) extras.windowIcon = QVariant();
    }

    int result = 0;
    MessagePresenter* presenter = messagePresenter();
    // The cast gives null for a missing presenter too, which then ends at stderr and
    // defaultAnswer. A plain presenter gets the captions in the request but none of the extras.
    if (auto* extended = dynamic_cast<ExtendedMessagePresenter*>(presenter)) {
        result = extended->presentExtended(r, extras);
    } else if (presenter) {
        result = presenter->present(r);
    } else {
        std::fprintf(stderr, "%s: %s\n", qPrintable(r.caption), qPrintable(Message));
        result = defaultAnswer(r);
    }

    // Only the flag properties persist; a flag passed in this call's
    // arguments is cleared with them.
    m_style = style & ~callBits;

    // Comes after the reset of m_style, so a directly connected slot that calls Show again meets
    // only the kept flags. Other results are returned without a signal.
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
        emit ButtonPressed(result, captionOf(result));
        break;
    default:
        break;
    }
    return result;
}

UniMsgBox& GMSGBOX()
{
    // Made on the first call, when Caption copies the appTitle of that moment; a title set later
    // shows only where Caption is empty or replaced.
    static UniMsgBox box;
    return box;
}

} // namespace vendrel
