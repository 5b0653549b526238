#pragma once

#include "core/MessagePresenter.h"

#include <QObject>
#include <QString>
#include <QVariant>

#include <functional>

namespace vendrel {

// What a window-showing presenter needs beyond the plain request: the
// owner, the window icon and help of one box.
struct MessageBoxExtras
{
    quintptr owner = 0;     // window id of the owner; 0: the active window
    bool ownerless = false; // no owner at all
    QVariant windowIcon;    // a QIcon or QPixmap for the box's title bar; invalid for none
    QString resourceIcon;   // icon file or Qt resource shown for MessageIcon::Resource
    quint32 helpContext = 0;
    quint16 language = 0;
    std::function<void(quint32 helpContext)> helpRequested; // the Help button was pressed
};

// A presenter that can also honour the extras (the widget presenter is one).
// Presenters that are not (the test scripts) receive the plain request.
class ExtendedMessagePresenter : public MessagePresenter
{
public:
    MessageAnswer present(const MessageRequest& request) override
    {
        return presentExtended(request, MessageBoxExtras{});
    }
    virtual MessageAnswer presentExtended(const MessageRequest& request, const MessageBoxExtras& extras) = 0;
};

// The message box of every window: a Unicode message under the caller's
// caption or the program title, with the buttons carrying the captions of
// the chosen language. It shows through the installed MessagePresenter, so
// tests answer it from a script.
class MessageBox : public QObject
{
    Q_OBJECT

public:
    MessageBox();
    ~MessageBox() override;

    // Button captions; an empty caption keeps the platform's own text.
    QString abortCaption, cancelCaption, continueCaption, ignoreCaption, noCaption, okCaption, retryCaption,
        tryAgainCaption, yesCaption;
    // The default caption: the program title when the box was created.
    QString defaultCaption;
    // Owner window id; 0 lets the active window own the box.
    quintptr ownerWindow = 0;
    // Small window icon of every box whose buttons get captions (a QIcon or QPixmap); invalid for none.
    QVariant windowIcon;
    // -1 makes boxes ownerless.
    int modality = 0;
    quint32 helpContext = 0;

    void setButtonCaptions(const QString& Abort, const QString& Cancel, const QString& Continue,
                           const QString& Ignore, const QString& No, const QString& OK, const QString& Retry,
                           const QString& TryAgain, const QString& Yes);

    // Language of the platform's own button texts; keeps the low 16 bits.
    int language() const { return m_language; }
    void setLanguage(qint64 value) { m_language = quint16(value & 0xFFFF); }

    // Icon file or Qt resource shown when a call asks for MessageIcon::Resource.
    QString resourceIcon() const { return m_resourceIcon; }
    void setResourceIcon(const QString& name) { m_resourceIcon = name; }

    // Flag properties: true (-1) when set, false (0) otherwise; any non-zero value sets.
    int alignRight() const { return flag(MessageBoxFlag::AlignRight); }
    void setAlignRight(int v) { setFlag(MessageBoxFlag::AlignRight, v); }
    int alwaysOnTop() const { return flag(MessageBoxFlag::AlwaysOnTop); }
    void setAlwaysOnTop(int v) { setFlag(MessageBoxFlag::AlwaysOnTop, v); }
    int foreground() const { return flag(MessageBoxFlag::Foreground); }
    void setForeground(int v) { setFlag(MessageBoxFlag::Foreground, v); }
    int helpButton() const { return flag(MessageBoxFlag::HelpButton); }
    void setHelpButton(int v) { setFlag(MessageBoxFlag::HelpButton, v); }
    int rightToLeft() const { return flag(MessageBoxFlag::RightToLeft); }
    void setRightToLeft(int v) { setFlag(MessageBoxFlag::RightToLeft, v); }

    // The flags kept between calls.
    MessageBoxFlags style() const { return m_style; }

    // Shows the box and returns the button pressed, or NotShown when no box
    // could be shown. An empty caption takes defaultCaption; boxIcon (a
    // QIcon or QPixmap; 0 or invalid for none) replaces windowIcon for this
    // box only. flagsOfThisBox apply to this box and clear the same flag
    // properties afterwards.
    MessageAnswer show(const QString& message, const QString& caption = {},
                       MessageButtons buttons = MessageButtons::Ok,
                       MessageDefaultButton defaultButton = MessageDefaultButton::First,
                       MessageIcon icon = MessageIcon::None, const QVariant& boxIcon = {},
                       MessageBoxFlags flagsOfThisBox = {});

    // The usual boxes by what they do, through show().
    enum class Preselected
    {
        Yes,
        No
    };
    // A warning with an OK button.
    void warn(const QString& message, const QString& caption = {});
    // A piece of news with an OK button.
    void inform(const QString& message, const QString& caption = {});
    // A failure with an OK button.
    void reportError(const QString& message, const QString& caption = {});
    // A question answered Yes or No; true for Yes. `preselected` is the
    // button Enter takes.
    bool askYesNo(const QString& message, const QString& caption = {},
                  Preselected preselected = Preselected::Yes, MessageIcon icon = MessageIcon::Question);

    // A question as logic asks it (an AskOperator): shown as show() shows it.
    MessageAnswer ask(const MessageRequest& question);

    // Whether a box with these buttons gets new button captions.
    bool needsCaptions(MessageButtons buttons) const;

signals:
    // After every box that was shown: the button pressed and the caption
    // property of that button (possibly empty).
    void buttonPressed(vendrel::MessageAnswer button, const QString& buttonText);
    // The Help button of a box was pressed.
    void helpRequested(quint32 helpContext);

private:
    int flag(MessageBoxFlag f) const { return m_style.testFlag(f) ? -1 : 0; }
    void setFlag(MessageBoxFlag f, int v) { m_style.setFlag(f, v != 0); }
    QString captionOf(MessageAnswer button) const;

    MessageBoxFlags m_style;
    quint16 m_language = 0;
    QString m_resourceIcon;
};

// The shared instance, created on first use.
MessageBox& messageBox();

} // namespace vendrel
