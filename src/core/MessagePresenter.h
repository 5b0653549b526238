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

} // namespace vendrel
