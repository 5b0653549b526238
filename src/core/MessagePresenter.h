#pragma once

#include <QFlags>
#include <QString>

#include <functional>

namespace vendrel {

// The buttons of a message box, in the order they stand.
enum class MessageButtons
{
    Ok,
    OkCancel,
    AbortRetryIgnore,
    YesNoCancel,
    YesNo,
    RetryCancel,
    CancelTryAgainContinue
};

// The picture beside the message.
enum class MessageIcon
{
    None,
    Critical,
    Question,
    Warning, // the exclamation mark
    Information,
    Resource // the icon file or resource the message box names (MessageBox::resourceIcon)
};

// The button that Enter takes, counted from the first.
enum class MessageDefaultButton
{
    First,
    Second,
    Third,
    Fourth
};

// The button the operator pressed.
enum class MessageAnswer
{
    NotShown, // no box could be shown
    Ok,
    Cancel,
    Abort,
    Retry,
    Ignore,
    Yes,
    No,
    TryAgain,
    Continue
};

// Style flags of a box (the message box's flag properties).
enum class MessageBoxFlag
{
    HelpButton = 0x1,  // a Help button that asks for the box's help context
    Foreground = 0x2,  // brought to the foreground
    AlwaysOnTop = 0x4, // stays above all windows
    AlignRight = 0x8,  // message text aligned right
    RightToLeft = 0x10 // right-to-left reading order
};
Q_DECLARE_FLAGS(MessageBoxFlags, MessageBoxFlag)
Q_DECLARE_OPERATORS_FOR_FLAGS(MessageBoxFlags)

// One message or question for the operator. Button captions left empty keep
// the platform's own texts.
struct MessageRequest
{
    QString text;
    QString caption;
    MessageButtons buttons = MessageButtons::Ok;
    MessageDefaultButton defaultButton = MessageDefaultButton::First;
    MessageIcon icon = MessageIcon::None;
    MessageBoxFlags flags;
    QString captionOK, captionCancel, captionAbort, captionRetry, captionIgnore, captionYes, captionNo,
        captionTryAgain, captionContinue;
};

// Shows messages to the operator. The program installs one that opens a
// window; tests install one that answers from a script. Without one,
// messages go to the standard error stream and the default button answers.
class MessagePresenter
{
public:
    virtual ~MessagePresenter() = default;
    virtual MessageAnswer present(const MessageRequest& request) = 0;
};

void setMessagePresenter(MessagePresenter* presenter);
MessagePresenter* messagePresenter();

// The buttons of a set, in the order they stand in the box.
QList<MessageAnswer> buttonsOf(MessageButtons buttons);

// The answer a box gives when its default button is taken (the last button
// when the request names one beyond it).
MessageAnswer defaultAnswer(const MessageRequest& request);

// A question that logic asks the operator: the answer given. Logic that
// must ask takes one; a window hands it one that shows the program's
// message box, a test one that answers from its script.
using AskOperator = std::function<MessageAnswer(const MessageRequest& question)>;

// The system's plain message box: fixed English texts, the program title as
// caption when none is given. Returns the answer.
MessageAnswer showPlainMessage(const QString& text, MessageButtons buttons = MessageButtons::Ok,
                               MessageIcon icon = MessageIcon::None, const QString& caption = {});

// TRANSITION: the platform's names of the values above, until every caller
// names them itself.
inline constexpr MessageButtons vbOKOnly = MessageButtons::Ok;
inline constexpr MessageButtons vbOKCancel = MessageButtons::OkCancel;
inline constexpr MessageButtons vbAbortRetryIgnore = MessageButtons::AbortRetryIgnore;
inline constexpr MessageButtons vbYesNoCancel = MessageButtons::YesNoCancel;
inline constexpr MessageButtons vbYesNo = MessageButtons::YesNo;
inline constexpr MessageButtons vbRetryCancel = MessageButtons::RetryCancel;
inline constexpr MessageButtons vbCancelTryContinue = MessageButtons::CancelTryAgainContinue;
inline constexpr MessageIcon vbNoIcon = MessageIcon::None;
inline constexpr MessageIcon vbCritical = MessageIcon::Critical;
inline constexpr MessageIcon vbQuestion = MessageIcon::Question;
inline constexpr MessageIcon vbExclamation = MessageIcon::Warning;
inline constexpr MessageIcon vbInformation = MessageIcon::Information;
inline constexpr MessageIcon vbUserIcon = MessageIcon::Resource;
inline constexpr MessageDefaultButton vbDefaultButton1 = MessageDefaultButton::First;
inline constexpr MessageDefaultButton vbDefaultButton2 = MessageDefaultButton::Second;
inline constexpr MessageDefaultButton vbDefaultButton3 = MessageDefaultButton::Third;
inline constexpr MessageDefaultButton vbDefaultButton4 = MessageDefaultButton::Fourth;
inline constexpr MessageAnswer vbOK = MessageAnswer::Ok;
inline constexpr MessageAnswer vbCancel = MessageAnswer::Cancel;
inline constexpr MessageAnswer vbAbort = MessageAnswer::Abort;
inline constexpr MessageAnswer vbRetry = MessageAnswer::Retry;
inline constexpr MessageAnswer vbIgnore = MessageAnswer::Ignore;
inline constexpr MessageAnswer vbYes = MessageAnswer::Yes;
inline constexpr MessageAnswer vbNo = MessageAnswer::No;
inline constexpr MessageAnswer vbTryAgain = MessageAnswer::TryAgain;
inline constexpr MessageAnswer vbContinue = MessageAnswer::Continue;
inline constexpr MessageBoxFlag vbMsgBoxHelpButton = MessageBoxFlag::HelpButton;
inline constexpr MessageBoxFlag vbMsgBoxSetForeground = MessageBoxFlag::Foreground;
inline constexpr MessageBoxFlag vbMsgBoxTopMost = MessageBoxFlag::AlwaysOnTop;
inline constexpr MessageBoxFlag vbMsgBoxRight = MessageBoxFlag::AlignRight;
inline constexpr MessageBoxFlag vbMsgBoxRtlReading = MessageBoxFlag::RightToLeft;
// END TRANSITION

} // namespace vendrel
