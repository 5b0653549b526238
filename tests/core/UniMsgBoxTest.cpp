/*
 * Drives UniMsgBox without opening a window: a presenter put in its place captures the request
 * that Show builds and supplies the answer. Tests set properties, call Show, then compare the
 * captured captions, style bits, icon and owner, the returned button and the signals raised. Where
 * the extras matter, RecordingPresenter is used, and it has to exist before the first Show because
 * it takes over the shared presenter. Several tests depend on the order of their calls, since
 * properties of a box persist from one Show to the next.
 */
#include "core/UniMsgBox.h"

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
    // The previous presenter is read in the initializer list, before the body installs this one.
    // The destructor puts it back, so nested recorders have to end in reverse order of creation.
    RecordingPresenter() : m_previous(messagePresenter()) { setMessagePresenter(this); }
    ~RecordingPresenter() override { setMessagePresenter(m_previous); }
    int presentExtended(const MessageRequest& r, const MessageBoxExtras& e) override
    {
        requests << r;
        extras.push_back(e);
        return answer;
    }
    QList<MessageRequest> requests;
    std::vector<MessageBoxExtras> extras;
    int answer = vbOK;

private:
    MessagePresenter* m_previous;
};

// Captions as the settings loader sets them for a language other than English.
void hindiCaptions(UniMsgBox& box)
{
    // Only five of the nine captions are set. Abort, Retry, Ignore and TryAgain keep their initial
    // state, which is why the table of expected captions has empty entries for them.
    box.ButtonNo = QStringLiteral("नहीं");
    box.ButtonYes = QStringLiteral("हाँ");
    box.ButtonOK = QStringLiteral("ठीक");
    box.ButtonCancel = QStringLiteral("रद्द");
    box.ButtonContinue = QStringLiteral("जारी");
}

} // namespace

TEST(UniMsgBox, CaptionArgumentOrTheDefaultCaption)
{
    test::ScriptedMessages messages;
    UniMsgBox box;
    EXPECT_EQ(box.Caption, runState().appTitle) << "the program title when created";
    box.Caption = "Program Title";
    // Without a caption argument the box falls back to its Caption property; an argument replaces
    // it for that one call.
    box.Show("one");
    box.Show("two", "Own Caption");
    ASSERT_EQ(messages.shown.size(), 2);
    EXPECT_EQ(messages.shown[0].caption, "Program Title");
    EXPECT_EQ(messages.shown[1].caption, "Own Caption");
    EXPECT_EQ(messages.shown[0].text, "one");
}

TEST(UniMsgBox, ButtonCaptionsInAnotherLanguage)
{
    test::ScriptedMessages messages;
    UniMsgBox box;
    hindiCaptions(box);
    struct Case
    {
        int buttons;
        QStringList expected; // OK, Cancel, Abort, Retry, Ignore, Yes, No, TryAgain, Continue
    };
    const QString ok = box.ButtonOK, cancel = box.ButtonCancel, yes = box.ButtonYes, no = box.ButtonNo,
                  cont = box.ButtonContinue;
    const QList<Case> cases = {
        {vbOKOnly, {ok, "", "", "", "", "", "", "", ""}},
        {vbOKCancel, {ok, cancel, "", "", "", "", "", "", ""}},
        {vbYesNo, {"", "", "", "", "", yes, no, "", ""}},
        {vbYesNoCancel, {"", cancel, "", "", "", yes, no, "", ""}},
        {vbRetryCancel, {"", cancel, "", "", "", "", "", "", ""}},
        {vbCancelTryContinue, {"", cancel, "", "", "", "", "", "", cont}},
        // Abort, Retry and Ignore have no captions: the platform's texts stay.
        {vbAbortRetryIgnore, {"", "", "", "", "", "", "", "", ""}},
        // Set 7 changes no caption.
        {7, {"", "", "", "", "", "", "", "", ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.buttons);
        // Emptying the list makes entry 0 the box of this case.
        messages.shown.clear();
        box.Show("question", QString(), c.buttons, vbDefaultButton1, vbQuestion);
        ASSERT_EQ(messages.shown.size(), 1);
        const MessageRequest& r = messages.shown[0];
        const QStringList got = {r.captionOK,    r.captionCancel,   r.captionAbort,
                                 r.captionRetry, r.captionIgnore,   r.captionYes,
                                 r.captionNo,    r.captionTryAgain, r.captionContinue};
        EXPECT_EQ(got, c.expected);
        // The low three bits carry the button set, 0 to 7. The mask strips the other style bits
        // that share the same number.
        EXPECT_EQ(r.buttons & 7, c.buttons);
        EXPECT_EQ(r.icon, vbQuestion);
    }
}

TEST(UniMsgBox, EnglishCaptionsOfTheSettingsLoader)
{
    test::ScriptedMessages messages;
    UniMsgBox box;
    box.ButtonNo = "No";
    box.ButtonYes = "Yes";
    box.ButtonOK = "OK";
    box.ButtonCancel = "Cancel";
    box.ButtonContinue = "Continue";
    box.Show("q", QString(), vbYesNoCancel);
    EXPECT_EQ(messages.shown[0].captionYes, "Yes");
    EXPECT_EQ(messages.shown[0].captionNo, "No");
    EXPECT_EQ(messages.shown[0].captionCancel, "Cancel");
}

TEST(UniMsgBox, SetButtonsTakesTheNineInOrder)
{
    UniMsgBox box;
    // The arguments follow the alphabetical order of the property names, Abort first and Yes last.
    // Nine different strings make a swapped pair visible.
    box.SetButtons("a", "c", "co", "i", "n", "o", "r", "t", "y");
    EXPECT_EQ(QStringList({box.ButtonAbort, box.ButtonCancel, box.ButtonContinue, box.ButtonIgnore,
                           box.ButtonNo, box.ButtonOK, box.ButtonRetry, box.ButtonTryAgain, box.ButtonYes}),
              QStringList({"a", "c", "co", "i", "n", "o", "r", "t", "y"}));
}

TEST(UniMsgBox, AnswersAndTheNotification)
{
    test::ScriptedMessages messages;
    UniMsgBox box;
    box.ButtonYes = "Ja";
    QSignalSpy spy(&box, &UniMsgBox::ButtonPressed);

    // A scripted answer has to be set before Show and serves one call: the next Show below already
    // falls back to its default button.
    messages.answer(vbYes);
    EXPECT_EQ(box.Show("q", QString(), vbYesNo, vbDefaultButton1, vbQuestion), vbYes);
    ASSERT_EQ(spy.count(), 1);
    // The signal carries the pressed button first, then the caption the box holds for it.
    EXPECT_EQ(spy[0][0].toInt(), vbYes);
    EXPECT_EQ(spy[0][1].toString(), "Ja");

    // The default button answers when nothing is scripted.
    EXPECT_EQ(box.Show("q", QString(), vbYesNo, vbDefaultButton2, vbQuestion), vbNo);
    ASSERT_EQ(spy.count(), 2);
    EXPECT_EQ(spy[1][1].toString(), "") << "No has no caption";

    // A box that could not be shown answers 0 and raises nothing.
    messages.answer(0);
    EXPECT_EQ(box.Show("q"), 0);
    EXPECT_EQ(spy.count(), 2);
}

TEST(UniMsgBox, FlagPropertiesPersistUntilACallPassesTheirBit)
{
    test::ScriptedMessages messages;
    UniMsgBox box;
    EXPECT_EQ(box.AlwaysOnTop(), 0);
    // The setters take a number as a truth value: 5 and 1 both read back as -1, the Basic value
    // for True.
    box.setAlwaysOnTop(5);
    box.setRightToLeft(1);
    EXPECT_EQ(box.AlwaysOnTop(), -1);
    EXPECT_EQ(box.RightToLeft(), -1);

    box.Show("a", QString(), vbOKOnly, vbDefaultButton1, vbExclamation);
    EXPECT_TRUE(messages.shown[0].buttons & vbMsgBoxTopMost) << "the flag applies to the box";
    EXPECT_EQ(box.AlwaysOnTop(), -1) << "and stays set";
    // The exact comparison proves that the vbExclamation of the call did not stay behind in the
    // stored style.
    EXPECT_EQ(box.style(), vbMsgBoxTopMost | vbMsgBoxRtlReading) << "the call's own bits are gone";

    // The bit is already set as a property here, and passing it again in the call ends with the
    // property off. The right-to-left flag, which was not passed, survives.
    box.Show("b", QString(), int(vbOKOnly) | int(vbMsgBoxTopMost));
    EXPECT_EQ(box.AlwaysOnTop(), 0) << "a call passing the bit clears it";
    EXPECT_EQ(box.RightToLeft(), -1);
    box.setRightToLeft(0);
    EXPECT_EQ(box.style(), 0);

    box.setAlignRight(1);
    box.setForeground(1);
    box.setHelpButton(1);
    // The style was brought down to 0 just above, so the three setters must account for exactly
    // these three bits.
    EXPECT_EQ(box.style(), vbMsgBoxRight | vbMsgBoxSetForeground | vbMsgBoxHelpButton);
}

TEST(UniMsgBox, LanguageKeepsTheLow16Bits)
{
    UniMsgBox box;
    // 65537 is 0x10001: dropping everything above the low 16 bits leaves 1.
    box.setLanguage(65537);
    EXPECT_EQ(box.Language(), 1);
    box.setLanguage(0x0409);
    EXPECT_EQ(box.Language(), 0x0409);
}

TEST(UniMsgBox, WindowIconOnlyWithNewCaptions)
{
    RecordingPresenter p;
    UniMsgBox box;
    box.Icon = QVariant(QStringLiteral("standing icon"));
    const QVariant once(QStringLiteral("one-box icon"));

    // No captions to give: no window icon, and Icon is unchanged.
    box.Show("a", QString(), vbOKOnly, 0, 0, once);
    EXPECT_FALSE(p.extras[0].windowIcon.isValid());
    EXPECT_EQ(box.Icon.toString(), "standing icon");

    // One caption is enough for the window icon to be handed over; the same call without captions
    // passed none.
    box.ButtonOK = "Okay";
    box.Show("b", QString(), vbOKOnly, 0, 0, once);
    EXPECT_EQ(p.extras[1].windowIcon.toString(), "one-box icon");
    // The one-box icon of the previous call has not replaced Icon, so passing 0 brings the
    // standing one back.
    box.Show("c", QString(), vbOKOnly, 0, 0, 0);
    EXPECT_EQ(p.extras[2].windowIcon.toString(), "standing icon") << "0 keeps Icon";
    EXPECT_EQ(box.Icon.toString(), "standing icon");
}

TEST(UniMsgBox, OwnerAndHelpReachThePresenter)
{
    RecordingPresenter p;
    UniMsgBox box;
    box.Show("a");
    EXPECT_FALSE(p.extras[0].ownerless);
    // Owner 0 alone does not mean a box without owner; the separate ownerless flag tells the two
    // cases apart.
    EXPECT_EQ(p.extras[0].owner, 0u) << "the active window owns it";

    box.hWndOwner = 1234;
    box.HelpContext = 77;
    box.setResourceIcon(":/icons/box.png");
    box.Show("b", QString(), vbOKOnly, 0, vbUserIcon);
    EXPECT_EQ(p.extras[1].owner, 1234u);
    EXPECT_EQ(p.extras[1].helpContext, 77u);
    EXPECT_EQ(p.extras[1].resourceIcon, ":/icons/box.png");
    EXPECT_EQ(p.requests[1].icon, vbUserIcon);

    // hWndOwner still holds 1234 here. Modality -1 overrides it, so the presenter receives owner 0
    // together with the ownerless flag.
    box.Modality = -1;
    box.Show("c");
    EXPECT_TRUE(p.extras[2].ownerless);
    EXPECT_EQ(p.extras[2].owner, 0u);

    QSignalSpy help(&box, &UniMsgBox::HelpRequested);
    // The presenter reports a help request through this callback, and the box turns it into its
    // signal. It is called here after Show has returned, so the box must still be alive.
    p.extras[2].helpRequested(77);
    ASSERT_EQ(help.count(), 1);
    EXPECT_EQ(help[0][0].toUInt(), 77u);
}

TEST(UniMsgBox, SharedInstanceIsOne)
{
    UniMsgBox& a = GMSGBOX();
    a.ButtonYes = "shared";
    EXPECT_EQ(&a, &GMSGBOX());
    EXPECT_EQ(GMSGBOX().ButtonYes, "shared");
    // The shared instance outlives this test, so the caption is cleared to keep it from leaking
    // into others in the same process.
    a.ButtonYes.clear();
}
