/*
 * Tests how message requests become a real QMessageBox and how the pressed button becomes the
 * answer. Presenting blocks until the box closes, so each test first registers an action with
 * whenOpen, then presents; the action copies what it sees into captured locals and clicks a
 * button, and the checks run after the call returns. Some tests go through MessageBox::show with
 * the presenter installed by setMessagePresenter, others call present or presentExtended directly.
 */
#include "core/ui/WidgetMessagePresenter.h"

#include "core/MessageBox.h"
#include "support/ScriptedMessages.h"
#include "support/WhenModalOpen.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

using namespace vendrel;

namespace {

// Runs an action on the message box once it is open, then clicks a button.
void whenOpen(const std::function<void(QMessageBox*)>& action)
{
    whenModalOpen<QMessageBox>(action);
}

// The texts are sorted, so comparisons don't depend on the order in which the button box lists its
// buttons. Position on screen is tested separately, by x coordinate.
QStringList buttonTexts(QMessageBox* box)
{
    QStringList out;
    for (QAbstractButton* b : box->buttons())
        out << b->text();
    out.sort();
    return out;
}

} // namespace

TEST(WidgetMessagePresenter, ShowsTheCaptionsAndAnswersThePressedButton)
{
    WidgetMessagePresenter presenter;
    MessagePresenter* previous = messagePresenter();
    // The presenter is a local object, so the previous one is put back before this test ends;
    // otherwise a dangling pointer would stay installed.
    setMessagePresenter(&presenter);
    MessageBox box;
    box.yesCaption = "Sí";
    box.noCaption = "No quiero";

    QStringList seen;
    QString title, text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    whenOpen([&](QMessageBox* m) {
        seen = buttonTexts(m);
        title = m->windowTitle();
        text = m->text();
        icon = m->icon();
        // Buttons are found by object name because the captions are custom here. This one is the
        // No button, as the expected answer shows.
        m->findChild<QPushButton*>(QStringLiteral("msgButton7"))->click();
    });
    const MessageAnswer answer = box.show("Line one\rline two", "Pregunta", MessageButtons::YesNo,
                                          MessageDefaultButton::First, MessageIcon::Question);
    setMessagePresenter(previous);

    EXPECT_EQ(answer, MessageAnswer::No);
    EXPECT_EQ(seen, QStringList({"No quiero", "Sí"}));
    EXPECT_EQ(title, "Pregunta");
    // The lone carriage return in the message has to arrive as a line feed.
    EXPECT_EQ(text, "Line one\nline two");
    EXPECT_EQ(icon, QMessageBox::Question);
}

TEST(WidgetMessagePresenter, DefaultButtonAndPlatformTexts)
{
    WidgetMessagePresenter presenter;
    MessageRequest r;
    r.text = "x";
    r.caption = "c";
    r.buttons = MessageButtons::AbortRetryIgnore;
    r.defaultButton = MessageDefaultButton::Second;
    QStringList seen;
    QString defaultText;
    whenOpen([&](QMessageBox* m) {
        seen = buttonTexts(m);
        defaultText = m->defaultButton() ? m->defaultButton()->text() : QString();
        // Clicking the default button, rather than one found by name, ties the returned answer to
        // the default choice: Second of Abort, Retry, Ignore is Retry.
        m->defaultButton()->click();
    });
    EXPECT_EQ(presenter.present(r), MessageAnswer::Retry);
    // Alphabetical because buttonTexts sorts, not the order on screen.
    EXPECT_EQ(seen, QStringList({"Abort", "Ignore", "Retry"}));
    EXPECT_EQ(defaultText, "Retry");
}

// Each set stands in its own order from the left, whatever the platform's
// button box does by role; the default button counts in that order.
TEST(WidgetMessagePresenter, ButtonsStandInTheSetsOrder)
{
    const struct
    {
        MessageButtons set;
        QStringList leftToRight;
    } cases[] = {
        {MessageButtons::OkCancel, {"OK", "Cancel"}},
        {MessageButtons::AbortRetryIgnore, {"Abort", "Retry", "Ignore"}},
        {MessageButtons::YesNoCancel, {"Yes", "No", "Cancel"}},
        {MessageButtons::YesNo, {"Yes", "No"}},
        {MessageButtons::RetryCancel, {"Retry", "Cancel"}},
        {MessageButtons::CancelTryAgainContinue, {"Cancel", "Try Again", "Continue"}},
    };
    WidgetMessagePresenter presenter;
    for (const auto& c : cases) {
        MessageRequest r;
        r.text = "x";
        r.buttons = c.set;
        // Third is asked of every set, including those with two buttons, to cover a default beyond
        // the end of the set.
        r.defaultButton = MessageDefaultButton::Third;
        QStringList seen;
        QString defaultText;
        whenOpen([&](QMessageBox* m) {
            QList<QAbstractButton*> shown = m->buttons();
            // Each x is mapped to the box's coordinates, since a button's own position is relative
            // to its direct parent.
            std::sort(shown.begin(), shown.end(), [m](QAbstractButton* a, QAbstractButton* b) {
                return a->mapTo(m, QPoint()).x() < b->mapTo(m, QPoint()).x();
            });
            for (QAbstractButton* b : shown)
                seen << b->text();
            defaultText = m->defaultButton() ? m->defaultButton()->text() : QString();
            m->defaultButton()->click();
        });
        presenter.present(r);
        EXPECT_EQ(seen, c.leftToRight) << c.leftToRight.join(',').toStdString();
        // The expected default is the third button or, in a shorter set, the last. For OkCancel
        // the index is min(2, 2 - 1) = 1, which is Cancel; for YesNoCancel it is 2, also Cancel.
        EXPECT_EQ(defaultText, c.leftToRight.value(std::min<qsizetype>(2, c.leftToRight.size() - 1)));
    }
}

TEST(WidgetMessagePresenter, HelpAsksForHelpAndKeepsTheBoxOpen)
{
    WidgetMessagePresenter presenter;
    MessageRequest r;
    r.text = "x";
    r.flags = MessageBoxFlag::HelpButton;
    MessageBoxExtras extras;
    extras.helpContext = 42;
    QList<quint32> asked;
    // Collects every context passed, so the final check catches a repeated call as well as a wrong
    // number.
    extras.helpRequested = [&asked](quint32 c) { asked << c; };
    whenOpen([](QMessageBox* m) {
        QAbstractButton* help = m->button(QMessageBox::Help);
        ASSERT_NE(help, nullptr);
        // Help must not end the presentation. The follow-up action is registered only after this
        // click, and its OK click is what supplies the answer.
        help->click();
        // Open again: now take OK.
        whenOpen([](QMessageBox* again) {
            again->findChild<QPushButton*>(QStringLiteral("msgButton1"))->click();
        });
    });
    EXPECT_EQ(presenter.presentExtended(r, extras), MessageAnswer::Ok);
    EXPECT_EQ(asked, QList<quint32>{42});
}

// The owner: none when the modality is -1, else the window named by its id,
// else the active window, else none.
TEST(WidgetMessagePresenter, OwnerOfTheBox)
{
    QWidget named;
    named.setObjectName("named");
    named.show();
    // winId() makes Qt create the native window if there is none yet, so the id is valid before a
    // box refers to it.
    const quintptr namedId = quintptr(named.winId());
    QWidget active;
    active.setObjectName("active");
    const struct
    {
        const char* name;
        bool activeWindow;
        quintptr owner;
        int modality;
        QWidget* expected;
    } cases[] = {
        {"no owner and no active window", false, 0, 0, nullptr},
        {"the named window", false, namedId, 0, &named},
        {"the active window", true, 0, 0, &active},
        {"the named window before the active one", true, namedId, 0, &named},
        {"ownerless whatever is named or active", true, namedId, -1, nullptr},
    };
    WidgetMessagePresenter presenter;
    MessagePresenter* previous = messagePresenter();
    setMessagePresenter(&presenter);
    for (const auto& c : cases) {
        if (c.activeWindow) {
            active.show();
            QApplication::setActiveWindow(&active);
        } else {
            active.hide();
            // The named window stays shown through all the cases, so the active window is cleared
            // explicitly instead of relying on hiding the other one.
            QApplication::setActiveWindow(nullptr);
        }
        // Checks the precondition of the case: if the platform did not take the activation, the
        // owner found below would prove nothing.
        ASSERT_EQ(QApplication::activeWindow(), c.activeWindow ? &active : nullptr) << c.name;
        MessageBox box;
        box.ownerWindow = c.owner;
        box.modality = c.modality;
        // A non-null marker that is never dereferenced. If the action did not run, the cases
        // expecting nullptr would fail instead of passing by accident.
        QWidget* parent = reinterpret_cast<QWidget*>(1);
        whenOpen([&parent](QMessageBox* m) {
            parent = m->parentWidget();
            m->findChild<QPushButton*>(QStringLiteral("msgButton1"))->click();
        });
        EXPECT_EQ(box.show("x"), MessageAnswer::Ok) << c.name;
        EXPECT_EQ(parent, c.expected) << c.name;
    }
    setMessagePresenter(previous);
}

// The message icon of each kind, a resource icon from its file, and the
// small window icon a box gets only when it is given one.
TEST(WidgetMessagePresenter, MessageAndWindowIcons)
{
    // The directory and its file are removed when this object goes out of scope, so it has to
    // outlive the loop that loads the icon.
    QTemporaryDir dir;
    const QString iconFile = dir.filePath("mark.png");
    QPixmap mark(32, 32);
    mark.fill(Qt::red);
    ASSERT_TRUE(mark.save(iconFile));
    QPixmap small(16, 16);
    small.fill(Qt::blue);

    const struct
    {
        MessageIcon icon;
        QMessageBox::Icon shown;
        bool withWindowIcon;
    } cases[] = {
        {MessageIcon::None, QMessageBox::NoIcon, false},
        {MessageIcon::Critical, QMessageBox::Critical, true},
        {MessageIcon::Question, QMessageBox::Question, false},
        {MessageIcon::Warning, QMessageBox::Warning, true},
        {MessageIcon::Information, QMessageBox::Information, false},
        {MessageIcon::Resource, QMessageBox::NoIcon, false},
    };
    WidgetMessagePresenter presenter;
    for (const auto& c : cases) {
        MessageRequest r;
        r.text = "x";
        r.icon = c.icon;
        MessageBoxExtras extras;
        // Set for every case, not just Resource, so the None case also shows that a file path
        // alone brings up no icon.
        extras.resourceIcon = iconFile;
        if (c.withWindowIcon) extras.windowIcon = QVariant::fromValue(small);
        QMessageBox::Icon shown = QMessageBox::NoIcon;
        bool pixmap = false;
        QColor windowIconColour;
        whenOpen([&](QMessageBox* m) {
            shown = m->icon();
            pixmap = !m->iconPixmap().isNull();
            // The window icon is recognised by its colour: the given pixmap is solid blue, so the
            // centre pixel at (8, 8) of a 16 by 16 rendering is blue only when that icon was
            // applied.
            windowIconColour = m->windowIcon().pixmap(16, 16).toImage().pixelColor(8, 8);
            m->findChild<QPushButton*>(QStringLiteral("msgButton1"))->click();
        });
        EXPECT_EQ(presenter.presentExtended(r, extras), MessageAnswer::Ok);
        EXPECT_EQ(shown, c.shown) << int(c.icon);
        // Standard icons also fill iconPixmap, so None alone leaves it null. For Resource, whose
        // icon() is NoIcon like None's, this is the check that tells the two apart.
        EXPECT_EQ(pixmap, c.icon != MessageIcon::None) << int(c.icon);
        EXPECT_EQ(windowIconColour == QColor(Qt::blue), c.withWindowIcon) << int(c.icon);
    }
}

// The flag properties' effects on the box.
TEST(WidgetMessagePresenter, FlagsShapeTheBox)
{
    // Every row checks all three effects, so a flag that also switched on another's effect would
    // fail. The last row combines two flags to show that neither cancels the other.
    const struct
    {
        MessageBoxFlags flags;
        bool right, rightToLeft, onTop;
    } cases[] = {
        {{}, false, false, false},
        {MessageBoxFlag::AlignRight, true, false, false},
        {MessageBoxFlag::RightToLeft, false, true, false},
        {MessageBoxFlag::AlwaysOnTop, false, false, true},
        {MessageBoxFlags(MessageBoxFlag::AlignRight) | MessageBoxFlag::AlwaysOnTop, true, false, true},
    };
    WidgetMessagePresenter presenter;
    for (const auto& c : cases) {
        MessageRequest r;
        r.text = "x";
        r.flags = c.flags;
        bool right = false, rightToLeft = false, onTop = false;
        whenOpen([&](QMessageBox* m) {
            // This is the object name Qt itself gives the label holding the message text. If no
            // such label is found, right stays false and the AlignRight rows fail without a null
            // access.
            auto* label = m->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
            right = label && label->alignment().testFlag(Qt::AlignRight);
            // Read from the box's layout direction, apart from the label's alignment: the
            // RightToLeft row expects the alignment flag to stay unset.
            rightToLeft = m->layoutDirection() == Qt::RightToLeft;
            onTop = m->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
            m->findChild<QPushButton*>(QStringLiteral("msgButton1"))->click();
        });
        presenter.present(r);
        EXPECT_EQ(right, c.right) << int(c.flags);
        EXPECT_EQ(rightToLeft, c.rightToLeft) << int(c.flags);
        EXPECT_EQ(onTop, c.onTop) << int(c.flags);
    }
}
