#pragma once

#include <QString>

namespace vendrel {

// Button sets, icons and answers of a message box, with the platform's values.
enum MsgButtons
{
    vbOKOnly = 0,
    vbOKCancel = 1,
    vbAbortRetryIgnore = 2,
    vbYesNoCancel = 3,
    vbYesNo = 4,
    vbRetryCancel = 5,
    vbCancelTryContinue = 6
};
enum MsgIcon
{
    vbNoIcon = 0,
    vbCritical = 16,
    vbQuestion = 32,
    vbExclamation = 48,
    vbInformation = 64,
    vbUserIcon = 128
};
enum MsgDefault
{
    vbDefaultButton1 = 0,
    vbDefaultButton2 = 256,
    vbDefaultButton3 = 512,
    vbDefaultButton4 = 768
};
enum MsgResult
{
    vbOK = 1,
    vbCancel = 2,
    vbAbort = 3,
    vbRetry = 4,
    vbIgnore = 5,
    vbYes = 6,
    vbNo = 7,
    vbTryAgain = 10,
    vbContinue = 11
};

// One message or question for the operator. Button captions left empty keep
// the platform's own texts.
struct MessageRequest
{
    QString text;
    QString caption;
    int buttons = vbOKOnly; // low three bits: the button set
    int defaultButton = vbDefaultButton1;
    int icon = vbNoIcon;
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
    virtual int present(const MessageRequest& request) = 0;
};

void setMessagePresenter(MessagePresenter* presenter);
MessagePresenter* messagePresenter();

// The answer a box gives when its default button is taken.
int defaultAnswer(const MessageRequest& request);

// The system's plain message box: fixed English texts, the program title as
// caption when none is given. Returns the answer code.
int showPlainMessage(const QString& text, int buttons = vbOKOnly, int icon = vbNoIcon,
                     const QString& caption = {});

} // namespace vendrel
