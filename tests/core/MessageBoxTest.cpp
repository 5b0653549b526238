/*
 * Checks how MessageBox turns its captions, flags, icons and owner into the request a presenter
 * receives, and how the presenter's answer travels back to the caller and to the buttonPressed
 * signal. Tests that show boxes first create an object that takes the place of the current
 * presenter, so no window opens. ScriptedMessages keeps the requests and supplies answers;
 * RecordingPresenter also keeps the extras. The presenter is shared state, so such an object has
 * to exist before the first call of show.
 */
#include "core/MessageBox.h"

#include "core/RunState.h"

#include "support/ScriptedMessages.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace vendrel;

namespace {

// Records what a window-showing presenter would receive, extras included.
class RecordingPresenter : public ExtendedMessagePresenter
{
public:
    // The previous presenter is read in the initializer, before the body installs this one; the
    // other way round the object would remember itself.
    RecordingPresenter() : m_previous(messagePresenter()) { setMessagePresenter(this); }
    // Puts the old presenter back, since the shared pointer would otherwise outlive this local
    // object. Nested recorders must therefore end in the reverse order of their creation.
    ~RecordingPresenter() override { setMessagePresenter(m_previous); }
    MessageAnswer presentExtended(const MessageRequest& r, const MessageBoxExtras& e) override
    {
        // Both lists grow together, so requests[i] and extras[i] describe the same box.
        requests << r;
        extras.push_back(e);
        return answer;
    }
    QList<MessageRequest> requests;
    std::vector<MessageBoxExtras> extras;
    // Given to every box until the test assigns another; unlike a scripted answer it is not used
    // up.
    MessageAnswer answer = MessageAnswer::Ok;

private:
    // Not owned, only kept for the destructor to put back.
    MessagePresenter* m_previous;
};

// Captions as the settings loader sets them for a language other than English.
void hindiCaptions(MessageBox& box)
{
    // Abort, Retry, Ignore and Try Again get no text here, so their columns in the button test
    // stay empty even for sets that have those buttons.
    box.noCaption = QStringLiteral("नहीं");
    box.yesCaption = QStringLiteral("हाँ");
    box.okCaption = QStringLiteral("ठीक");
    box.cancelCaption = QStringLiteral("रद्द");
    box.continueCaption = QStringLiteral("जारी");
}

} // namespace

TEST(MessageBox, CaptionArgumentOrTheDefaultCaption)
{
    test::ScriptedMessages messages;
    MessageBox box;
    // The title is taken over when the box is created; from then on the property can be changed on
    // its own, as the next step does.
    EXPECT_EQ(box.defaultCaption, runState().appTitle) << "the program title when created";
    box.defaultCaption = "Program Title";
    box.show("one");
    box.show("two", "Own Caption");
    ASSERT_EQ(messages.shown.size(), 2);
    EXPECT_EQ(messages.shown[0].caption, "Program Title");
    EXPECT_EQ(messages.shown[1].caption, "Own Caption");
    EXPECT_EQ(messages.shown[0].text, "one");
}

TEST(MessageBox, ButtonCaptionsInAnotherLanguage)
{
    test::ScriptedMessages messages;
    MessageBox box;
    hindiCaptions(box);
    // A caption is sent only for a button that belongs to the set. YesNo, for example, carries the
    // yes and no texts, while the OK and Cancel texts stay out although the box has them.
    struct Case
    {
        MessageButtons buttons;
        QStringList expected; // OK, Cancel, Abort, Retry, Ignore, Yes, No, TryAgain, Continue
    };
    const QString ok = box.okCaption, cancel = box.cancelCaption, yes = box.yesCaption, no = box.noCaption,
                  cont = box.continueCaption;
    const QList<Case> cases = {
        {MessageButtons::Ok, {ok, "", "", "", "", "", "", "", ""}},
        {MessageButtons::OkCancel, {ok, cancel, "", "", "", "", "", "", ""}},
        {MessageButtons::YesNo, {"", "", "", "", "", yes, no, "", ""}},
        {MessageButtons::YesNoCancel, {"", cancel, "", "", "", yes, no, "", ""}},
        {MessageButtons::RetryCancel, {"", cancel, "", "", "", "", "", "", ""}},
        {MessageButtons::CancelTryAgainContinue, {"", cancel, "", "", "", "", "", "", cont}},
        // Abort, Retry and Ignore have no captions: the platform's texts stay.
        {MessageButtons::AbortRetryIgnore, {"", "", "", "", "", "", "", "", ""}},
        // A value outside the sets (only a cast makes one) changes no caption.
        {static_cast<MessageButtons>(7), {"", "", "", "", "", "", "", "", ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.buttons));
        // Without this, shown[0] would still be the box of the first case.
        messages.shown.clear();
        box.show("question", QString(), c.buttons, MessageDefaultButton::First, MessageIcon::Question);
        ASSERT_EQ(messages.shown.size(), 1);
        const MessageRequest& r = messages.shown[0];
        // Must keep the order given at Case::expected, since the two lists are compared position
        // by position.
        const QStringList got = {r.captionOK,    r.captionCancel,   r.captionAbort,
                                 r.captionRetry, r.captionIgnore,   r.captionYes,
                                 r.captionNo,    r.captionTryAgain, r.captionContinue};
        EXPECT_EQ(got, c.expected);
        EXPECT_EQ(r.buttons, c.buttons);
        EXPECT_EQ(r.icon, MessageIcon::Question);
    }
}

TEST(MessageBox, EnglishCaptionsOfTheSettingsLoader)
{
    test::ScriptedMessages messages;
    MessageBox box;
    box.noCaption = "No";
    box.yesCaption = "Yes";
    box.okCaption = "OK";
    box.cancelCaption = "Cancel";
    box.continueCaption = "Continue";
    // Texts equal to the usual English ones are handed over like any others and not left out.
    box.show("q", QString(), MessageButtons::YesNoCancel);
    EXPECT_EQ(messages.shown[0].captionYes, "Yes");
    EXPECT_EQ(messages.shown[0].captionNo, "No");
    EXPECT_EQ(messages.shown[0].captionCancel, "Cancel");
}

TEST(MessageBox, SetButtonsTakesTheNineInOrder)
{
    MessageBox box;
    // The nine parameters run alphabetically by button name and share one type, so swapped
    // arguments would still compile. Nine different texts make a swap visible.
    box.setButtonCaptions("a", "c", "co", "i", "n", "o", "r", "t", "y");
    EXPECT_EQ(
        QStringList({box.abortCaption, box.cancelCaption, box.continueCaption, box.ignoreCaption,
                     box.noCaption, box.okCaption, box.retryCaption, box.tryAgainCaption, box.yesCaption}),
        QStringList({"a", "c", "co", "i", "n", "o", "r", "t", "y"}));
}

TEST(MessageBox, AnswersAndTheNotification)
{
    test::ScriptedMessages messages;
    MessageBox box;
    box.yesCaption = "Ja";
    // The signal carries the answer and the caption of the pressed button, read below as spy[n][0]
    // and spy[n][1].
    QSignalSpy spy(&box, &MessageBox::buttonPressed);

    // A scripted answer serves one box only; the second show below already falls back to its
    // default button.
    messages.answer(MessageAnswer::Yes);
    EXPECT_EQ(
        box.show("q", QString(), MessageButtons::YesNo, MessageDefaultButton::First, MessageIcon::Question),
        MessageAnswer::Yes);
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy[0][0].value<MessageAnswer>(), MessageAnswer::Yes);
    // The caption is the text set on the box, not a standard name for the answer.
    EXPECT_EQ(spy[0][1].toString(), "Ja");

    // The default button answers when nothing is scripted.
    EXPECT_EQ(
        box.show("q", QString(), MessageButtons::YesNo, MessageDefaultButton::Second, MessageIcon::Question),
        MessageAnswer::No);
    ASSERT_EQ(spy.count(), 2);
    EXPECT_EQ(spy[1][1].toString(), "") << "No has no caption";

    // A box that could not be shown raises nothing.
    messages.answer(MessageAnswer::NotShown);
    EXPECT_EQ(box.show("q"), MessageAnswer::NotShown);
    // Still the two signals from before, so a listener never hears of a box that was not shown.
    EXPECT_EQ(spy.count(), 2);
}

TEST(MessageBox, FlagPropertiesPersistUntilACallPassesTheirBit)
{
    test::ScriptedMessages messages;
    MessageBox box;
    EXPECT_EQ(box.alwaysOnTop(), 0);
    // Any value other than 0 switches the flag on, and it reads back as -1: both 5 and 1 do so
    // here.
    box.setAlwaysOnTop(5);
    box.setRightToLeft(1);
    EXPECT_EQ(box.alwaysOnTop(), -1);
    EXPECT_EQ(box.rightToLeft(), -1);

    box.show("a", QString(), MessageButtons::Ok, MessageDefaultButton::First, MessageIcon::Warning);
    EXPECT_TRUE(messages.shown[0].flags.testFlag(MessageBoxFlag::AlwaysOnTop))
        << "the flag applies to the box";
    EXPECT_EQ(box.alwaysOnTop(), -1) << "and stays set";
    // The buttons and icon passed to show count for that box only, so the style holds just the two
    // standing flags afterwards.
    EXPECT_EQ(box.style(), MessageBoxFlag::AlwaysOnTop | MessageBoxFlag::RightToLeft)
        << "the call's own bits are gone";

    // The bit is now set twice, as a property and in this call. It applies to this box, and is
    // then removed with the call's own bits, which takes the property away too. Right-to-left was
    // not passed and survives.
    box.show("b", QString(), MessageButtons::Ok, MessageDefaultButton::First, MessageIcon::None, {},
             MessageBoxFlag::AlwaysOnTop);
    EXPECT_TRUE(messages.shown[1].flags.testFlag(MessageBoxFlag::AlwaysOnTop));
    EXPECT_EQ(box.alwaysOnTop(), 0) << "a call passing the bit clears it";
    EXPECT_EQ(box.rightToLeft(), -1);
    box.setRightToLeft(0);
    // With the last standing flag off nothing may be left over from the two calls.
    EXPECT_EQ(box.style(), MessageBoxFlags());

    box.setAlignRight(1);
    box.setForeground(1);
    box.setHelpButton(1);
    // The style was empty before these three setters, so the exact comparison also shows that none
    // of them touches a further bit.
    EXPECT_EQ(box.style(),
              MessageBoxFlag::AlignRight | MessageBoxFlag::Foreground | MessageBoxFlag::HelpButton);
}

TEST(MessageBox, LanguageKeepsTheLow16Bits)
{
    MessageBox box;
    // 65537 is 0x10001; cutting it to 16 bits leaves 1. The next value, 0x0409, fits and comes
    // back unchanged.
    box.setLanguage(65537);
    EXPECT_EQ(box.language(), 1);
    box.setLanguage(0x0409);
    EXPECT_EQ(box.language(), 0x0409);
}

TEST(MessageBox, WindowIconOnlyWithNewCaptions)
{
    // The window icon travels in the extras, so this test needs the presenter that records them.
    RecordingPresenter p;
    MessageBox box;
    box.windowIcon = QVariant(QStringLiteral("standing icon"));
    const QVariant once(QStringLiteral("one-box icon"));

    // No captions to give: no window icon, and windowIcon is unchanged.
    box.show("a", QString(), MessageButtons::Ok, MessageDefaultButton::First, MessageIcon::None, once);
    EXPECT_FALSE(p.extras[0].windowIcon.isValid());
    EXPECT_EQ(box.windowIcon.toString(), "standing icon");

    // One caption for a button in the set is enough for the icon to be sent.
    box.okCaption = "Okay";
    box.show("b", QString(), MessageButtons::Ok, MessageDefaultButton::First, MessageIcon::None, once);
    EXPECT_EQ(p.extras[1].windowIcon.toString(), "one-box icon");
    box.show("c", QString(), MessageButtons::Ok, MessageDefaultButton::First, MessageIcon::None, 0);
    EXPECT_EQ(p.extras[2].windowIcon.toString(), "standing icon") << "0 keeps the standing icon";
    // The icon passed with box "b" held for that box only and did not replace the property.
    EXPECT_EQ(box.windowIcon.toString(), "standing icon");
}

TEST(MessageBox, OwnerAndHelpReachThePresenter)
{
    RecordingPresenter p;
    MessageBox box;
    box.show("a");
    EXPECT_FALSE(p.extras[0].ownerless);
    // Owner 0 is sent both for the active window and for no owner at all; ownerless tells the two
    // apart.
    EXPECT_EQ(p.extras[0].owner, 0u) << "the active window owns it";

    // These settings stay on the box after the call, so the owner is still 1234 when modality
    // changes below.
    box.ownerWindow = 1234;
    box.helpContext = 77;
    box.setResourceIcon(":/icons/box.png");
    box.show("b", QString(), MessageButtons::Ok, MessageDefaultButton::First, MessageIcon::Resource);
    EXPECT_EQ(p.extras[1].owner, 1234u);
    EXPECT_EQ(p.extras[1].helpContext, 77u);
    EXPECT_EQ(p.extras[1].resourceIcon, ":/icons/box.png");
    EXPECT_EQ(p.requests[1].icon, MessageIcon::Resource);

    // This modality wins over the owner window still set: the presenter gets ownerless and an
    // owner of 0.
    box.modality = -1;
    box.show("c");
    EXPECT_TRUE(p.extras[2].ownerless);
    EXPECT_EQ(p.extras[2].owner, 0u);

    QSignalSpy help(&box, &MessageBox::helpRequested);
    // The extras hold a callback into the box. Calling it, as a presenter does when help is asked
    // for, makes the box emit helpRequested with the same context number.
    p.extras[2].helpRequested(77);
    ASSERT_EQ(help.count(), 1);
    EXPECT_EQ(help[0][0].toUInt(), 77u);
}

TEST(MessageBox, DescriptiveCallsAskForTheirBoxes)
{
    RecordingPresenter presenter;
    MessageBox box;
    box.warn(QStringLiteral("w"));
    box.inform(QStringLiteral("i"), QStringLiteral("Cap"));
    box.reportError(QStringLiteral("e"));
    // The answer is set before each question because askYesNo returns true for Yes alone; No and a
    // box that was not shown both give false.
    presenter.answer = MessageAnswer::Yes;
    EXPECT_TRUE(box.askYesNo(QStringLiteral("q1")));
    presenter.answer = MessageAnswer::No;
    // Yes is the first button of the set, so preselecting No arrives as the second default button.
    EXPECT_FALSE(box.askYesNo(QStringLiteral("q2"), {}, MessageBox::Preselected::No, MessageIcon::Warning));
    presenter.answer = MessageAnswer::NotShown; // not a Yes
    EXPECT_FALSE(box.askYesNo(QStringLiteral("q3")));
    // Listed in the order of the calls above, since the loop pairs them by index.
    struct Expected
    {
        const char* text;
        MessageButtons buttons;
        MessageDefaultButton defaultButton;
        MessageIcon icon;
    } expected[] = {{"w", MessageButtons::Ok, MessageDefaultButton::First, MessageIcon::Warning},
                    {"i", MessageButtons::Ok, MessageDefaultButton::First, MessageIcon::Information},
                    {"e", MessageButtons::Ok, MessageDefaultButton::First, MessageIcon::Critical},
                    {"q1", MessageButtons::YesNo, MessageDefaultButton::First, MessageIcon::Question},
                    {"q2", MessageButtons::YesNo, MessageDefaultButton::Second, MessageIcon::Warning},
                    {"q3", MessageButtons::YesNo, MessageDefaultButton::First, MessageIcon::Question}};
    // Stops on a wrong count, because the loop runs over the requests and would read past the end
    // of expected if there were more of them.
    ASSERT_EQ(presenter.requests.size(), int(std::size(expected)));
    for (int i = 0; i < presenter.requests.size(); ++i) {
        const MessageRequest& r = presenter.requests[i];
        SCOPED_TRACE(expected[i].text);
        EXPECT_EQ(r.text, QString::fromLatin1(expected[i].text));
        EXPECT_EQ(r.buttons, expected[i].buttons);
        EXPECT_EQ(r.defaultButton, expected[i].defaultButton);
        EXPECT_EQ(r.icon, expected[i].icon);
    }
    EXPECT_EQ(presenter.requests[1].caption, QStringLiteral("Cap"));
}

TEST(MessageBox, SharedInstanceIsOne)
{
    MessageBox& a = messageBox();
    a.yesCaption = "shared";
    EXPECT_EQ(&a, &messageBox());
    EXPECT_EQ(messageBox().yesCaption, "shared");
    // The shared instance outlives this test, so a caption left on it would show up in later tests
    // of the same process.
    a.yesCaption.clear();
}
