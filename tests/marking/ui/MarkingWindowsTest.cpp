// The marking windows offscreen on a temporary data database: what the
// operator types, chooses and is told, and what reaches the tables.

#include "core/Language.h"
#include "core/RunState.h"
#include "marking/ui/MarkingSchemeWindow.h"
#include "marking/ui/OptionMarksWindow.h"
#include "marking/ui/QuestionDocumentViewer.h"
#include "marking/ui/QuestionTagWindow.h"
#include "shell/ModuleOpener.h"
#include "support/DataDatabase.h"
#include "support/GridKeys.h"
#include "support/OpenedPages.h"
#include "support/ScriptedMessages.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>

using namespace vendrel;

namespace {

class MarkingWindowsTest : public test::DataDatabaseTest
{
protected:
    template <typename T> static T* child(QWidget& w, const char* name)
    {
        auto* c = w.findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(c, nullptr) << name;
        return c;
    }
    // Saves a picture of the window for a look at its layout (VENDREL_SHOTS names the folder).
    static void shoot(QWidget& w, const char* name)
    {
        const QString folder = qEnvironmentVariable("VENDREL_SHOTS");
        if (folder.isEmpty()) return;
        w.resize(1200, 700);
        w.show();
        QApplication::processEvents();
        w.grab().save(folder + QLatin1Char('/') + QLatin1String(name) + QStringLiteral(".png"));
    }
    test::ScriptedMessages messages;
};

// A message box that, as a real one does, takes the activation from the
// window and leaves none active when it closes (as under X without a
// window manager, until the window asks for it again).
class ActivationTakingMessages : public test::ScriptedMessages
{
public:
    MessageAnswer present(const MessageRequest& request) override
    {
        QWidget box;
        box.show();
        QApplication::setActiveWindow(&box);
        QApplication::processEvents();
        return ScriptedMessages::present(request);
    }
};

} // namespace

// Every mark left out of range is refused with the range message, the
// second and third as the first, though the first message took the window's
// activation with it.
TEST_F(MarkingWindowsTest, EveryMarkLeftOutOfRangeIsTold)
{
    ActivationTakingMessages boxes;
    MarkingSchemeWindow w;
    w.show();
    QApplication::setActiveWindow(&w);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    auto* full = child<QLineEdit>(w, "Text1_2");
    auto* negative = child<QLineEdit>(w, "Text1_3");
    auto* bonus = child<QLineEdit>(w, "Text1_4");
    full->setFocus();
    QTest::keyClicks(full, "60");
    QTest::keyClick(full, Qt::Key_Tab);
    QTest::qWait(50);
    ASSERT_EQ(boxes.texts(), QStringList{"SCORE RANGE 0-50."});
    EXPECT_EQ(QApplication::focusWidget(), full); // back in the box refused
    full->setText("5");
    QTest::mouseClick(negative, Qt::LeftButton);
    QTest::keyClicks(negative, "70");
    QTest::mouseClick(bonus, Qt::LeftButton);
    QTest::qWait(50);
    EXPECT_EQ(boxes.texts().size(), 2);
    EXPECT_EQ(QApplication::focusWidget(), negative);
    // Left again without a change: told again.
    QTest::mouseClick(full, Qt::LeftButton);
    QTest::qWait(50);
    EXPECT_EQ(boxes.texts().size(), 3);
}

TEST_F(MarkingWindowsTest, SchemeWindowSavesANewSchemeAndRefusesWhatItMustNot)
{
    MarkingSchemeWindow w;
    shoot(w, "QTYPE");
    auto* name = child<QLineEdit>(w, "Text1_1");
    auto* save = child<QPushButton>(w, "Command1_0");
    auto* grid = child<QTableWidget>(w, "DataGrid1");
    // Method 3 is chosen at opening: its partial boxes are locked at 0.
    EXPECT_TRUE(child<QRadioButton>(w, "Option3_3")->isChecked());
    EXPECT_TRUE(child<QLineEdit>(w, "Text1_5")->isReadOnly());
    EXPECT_EQ(child<QLabel>(w, "LabelMARK_5")->text(), "****** Score deducted when extra bubbles filled");

    // The name box takes no apostrophe or "_", typed or pasted.
    QTest::keyClicks(name, "SECTION'_A");
    EXPECT_EQ(name->text(), "SECTIONA");
    name->clear();
    QTest::keyClicks(name, "SECTION A");
    child<QRadioButton>(w, "Option3_2")->click();
    EXPECT_FALSE(child<QLineEdit>(w, "Text1_5")->isReadOnly());
    child<QLineEdit>(w, "Text1_2")->setText("60");
    child<QLineEdit>(w, "Text1_3")->setText("1");
    child<QLineEdit>(w, "Text1_4")->setText("0");
    save->click();
    ASSERT_EQ(messages.texts(), QStringList{"SCORE RANGE 0-50."});
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM T602QTYPE").toInt(), 1);

    child<QLineEdit>(w, "Text1_2")->setText("4");
    child<QLineEdit>(w, "Text1_5")->setText("0.5");
    save->click();
    EXPECT_EQ(messages.shown.size(), 1);
    EXPECT_EQ(scalar("SELECT QTYPE FROM T602QTYPE WHERE QTYPEID=1").toString(), "SECTION A_2");
    EXPECT_DOUBLE_EQ(scalar("SELECT PQTPOS FROM T602QTYPE WHERE QTYPEID=1").toDouble(), 0.5);
    ASSERT_EQ(grid->rowCount(), 2);
    // A save empties all eight boxes, the locked ones too; the method stays.
    for (int i = 1; i <= 7; ++i)
        EXPECT_TRUE(child<QLineEdit>(w, qPrintable(QStringLiteral("Text1_%1").arg(i)))->text().isEmpty())
            << i;
    EXPECT_TRUE(child<QRadioButton>(w, "Option3_2")->isChecked());

    // Choosing the scheme in the list loads it with its stored name and method.
    grid->setCurrentCell(1, 1);
    EXPECT_EQ(name->text(), "SECTION A_2");
    EXPECT_TRUE(child<QRadioButton>(w, "Option3_2")->isChecked());
    EXPECT_EQ(child<QLineEdit>(w, "Text1_2")->text(), "4");
    // Saving it unchanged asks first; No writes nothing.
    messages.answer(MessageAnswer::No);
    save->click();
    EXPECT_EQ(messages.texts().last(), "RECORD ALREADY EXISTS, DO YOU WANT TO CHANGE?");
    EXPECT_EQ(scalar("SELECT QTYPE FROM T602QTYPE WHERE QTYPEID=1").toString(), "SECTION A_2");
    // CLEAR empties all eight boxes as well.
    grid->setCurrentCell(1, 1);
    child<QPushButton>(w, "Command1_2")->click();
    for (int i = 1; i <= 7; ++i)
        EXPECT_TRUE(child<QLineEdit>(w, qPrintable(QStringLiteral("Text1_%1").arg(i)))->text().isEmpty())
            << i;

    // Ctrl+Delete on the basic scheme is refused.
    grid->setCurrentCell(0, 1);
    QTest::keyClick(grid, Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(messages.texts().last(), "BASIC TAG, CAN NOT DELETE.");
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM T602QTYPE").toInt(), 2);

    // A loaded name stays editable as typed: its "_2" goes, "B" comes.
    grid->setCurrentCell(1, 1);
    ASSERT_EQ(name->text(), "SECTION A_2");
    name->setFocus();
    name->end(false);
    QTest::keyClick(name, Qt::Key_Backspace);
    QTest::keyClick(name, Qt::Key_Backspace);
    QTest::keyClicks(name, "B_");
    EXPECT_EQ(name->text(), "SECTION AB");
    save->click();
    EXPECT_EQ(scalar("SELECT QTYPE FROM T602QTYPE WHERE QTYPEID=1").toString(), "SECTION AB_2");
}

// At every size the scheme panel keeps 120 twips (8 pixels) from the right
// edge and is as high as the window less twice its top; the list takes the
// width less the panel's and 360 twips and ends 120 twips above the bottom.
// A resize reads the list again, leaving what is being typed alone.
TEST_F(MarkingWindowsTest, SchemeWindowPlacesItsPanelAndReadsTheListAgainOnAResize)
{
    MarkingSchemeWindow w;
    auto* grid = child<QTableWidget>(w, "DataGrid1");
    auto* panel = child<QWidget>(w, "FrameOP");
    auto* name = child<QLineEdit>(w, "Text1_1");
    ASSERT_EQ(grid->rowCount(), 1);
    name->setText("TYPED");
    for (const QSize size : {QSize(1200, 760), QSize(1000, 820)}) {
        SCOPED_TRACE(size.width());
        addScheme(size.width(), QStringLiteral("ADDED %1_0").arg(size.width()), 1);
        w.resize(size);
        w.show();
        QApplication::processEvents();
        const QRect p = panel->geometry();
        EXPECT_EQ(p.left(), w.width() - p.width() - 8);
        EXPECT_EQ(p.height(), w.height() - 2 * p.top());
        EXPECT_EQ(grid->width(), w.width() - p.width() - 24);
        EXPECT_EQ(grid->mapTo(&w, QPoint(0, grid->height())).y(), w.height() - 8);
        EXPECT_EQ(grid->findItems(QStringLiteral("ADDED %1_0").arg(size.width()), Qt::MatchExactly).size(),
                  1);
    }
    EXPECT_EQ(grid->rowCount(), 3);
    EXPECT_EQ(name->text(), "TYPED");
}

TEST_F(MarkingWindowsTest, SchemeEntryRefusalsAndRenamesByMethod)
{
    addScheme(1, "SECTION A_2", 4);
    addScheme(2, "PLAIN", 3); // written without a method digit
    MarkingSchemeWindow w;
    w.show();
    QApplication::setActiveWindow(&w);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    auto* name = child<QLineEdit>(w, "Text1_1");
    auto* full = child<QLineEdit>(w, "Text1_2");
    auto* negative = child<QLineEdit>(w, "Text1_3");
    auto* bonus = child<QLineEdit>(w, "Text1_4");
    auto* save = child<QPushButton>(w, "Command1_0");
    auto* grid = child<QTableWidget>(w, "DataGrid1");
    const auto chooseRowNamed = [&](const QString& scheme) {
        for (int r = 0; r < grid->rowCount(); ++r)
            if (grid->item(r, 1)->text() == scheme) {
                grid->setCurrentCell(r, 1);
                return true;
            }
        return false;
    };
    const auto schemeCount = [&] { return scalar("SELECT COUNT(*) FROM T602QTYPE").toInt(); };

    // The first empty box of name, full, negative, bonus is named and focused.
    child<QRadioButton>(w, "Option3_2")->click();
    name->setText("NEW");
    full->setText("1");
    bonus->setText("0");
    child<QLineEdit>(w, "Text1_5")->clear();
    child<QLineEdit>(w, "Text1_7")->clear();
    save->click();
    ASSERT_EQ(messages.texts(), QStringList{"EMPTY SUBMISSION!"});
    EXPECT_EQ(QApplication::focusWidget(), negative);
    EXPECT_EQ(schemeCount(), 3);
    // The refused save has filled no empty partial box yet.
    EXPECT_TRUE(child<QLineEdit>(w, "Text1_5")->text().isEmpty());
    EXPECT_TRUE(child<QLineEdit>(w, "Text1_7")->text().isEmpty());

    // 50.5 is out of range; 50 and 0.25 are not, and empty partial marks are 0.
    negative->setText("0.25");
    full->setText("50.5");
    save->click();
    EXPECT_EQ(messages.texts().last(), "SCORE RANGE 0-50.");
    EXPECT_EQ(schemeCount(), 3);
    EXPECT_TRUE(child<QLineEdit>(w, "Text1_5")->text().isEmpty()); // nor has this refusal
    EXPECT_TRUE(child<QLineEdit>(w, "Text1_7")->text().isEmpty());
    full->setText("50");
    child<QLineEdit>(w, "Text1_5")->clear();
    child<QLineEdit>(w, "Text1_6")->clear();
    save->click();
    EXPECT_EQ(messages.shown.size(), 2);
    EXPECT_EQ(scalar("SELECT QTYPE FROM T602QTYPE WHERE QTYPEID=3").toString(), "NEW_2");
    const char* stored[][2] = {{"QTPOS", "50"}, {"QTNEG", "0.25"}, {"PQTPOS", "0"}, {"PQTNEG", "0"}};
    for (const auto& [column, value] : stored)
        EXPECT_DOUBLE_EQ(
            scalar(QStringLiteral("SELECT %1 FROM T602QTYPE WHERE QTYPEID=3").arg(column)).toDouble(),
            QString::fromLatin1(value).toDouble())
            << column;

    // A new entry under a name taken: refused, and the boxes are emptied.
    name->setText("SECTION A");
    full->setText("2");
    negative->setText("0");
    bonus->setText("0");
    save->click();
    EXPECT_EQ(messages.texts().last(), "DUPLICATE RECORDS!");
    EXPECT_EQ(schemeCount(), 4);
    EXPECT_TRUE(name->text().isEmpty());
    EXPECT_TRUE(full->text().isEmpty());

    // Another method renames the loaded row without a question.
    ASSERT_TRUE(chooseRowNamed("SECTION A_2"));
    child<QRadioButton>(w, "Option3_1")->click();
    save->click();
    EXPECT_EQ(messages.shown.size(), 3);
    EXPECT_EQ(scalar("SELECT QTYPE FROM T602QTYPE WHERE QTYPEID=1").toString(), "SECTION A_1");
    EXPECT_EQ(schemeCount(), 4);

    // A name without a digit loads as method 0 and is saved with one.
    ASSERT_TRUE(chooseRowNamed("PLAIN"));
    EXPECT_TRUE(child<QRadioButton>(w, "Option3_0")->isChecked());
    EXPECT_EQ(name->text(), "PLAIN");
    save->click();
    EXPECT_EQ(messages.shown.size(), 3);
    EXPECT_EQ(scalar("SELECT QTYPE FROM T602QTYPE WHERE QTYPEID=2").toString(), "PLAIN_0");

    // An edit under another scheme's name asks as well; Yes writes it.
    for (const MessageAnswer answer : {MessageAnswer::No, MessageAnswer::Yes}) {
        ASSERT_TRUE(chooseRowNamed("PLAIN_0"));
        name->setText("NEW");
        child<QRadioButton>(w, "Option3_2")->click();
        messages.answer(answer);
        save->click();
        EXPECT_EQ(messages.texts().last(), "RECORD ALREADY EXISTS, DO YOU WANT TO CHANGE?");
    }
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM T602QTYPE WHERE QTYPE='NEW_2'").toInt(), 2);
    EXPECT_EQ(schemeCount(), 4);
}

TEST_F(MarkingWindowsTest, MethodChoicesResetAndLockTheirMarksAndAUsedSchemeStays)
{
    addScheme(1, "USED_1", 2);
    addKeyRow(12, "1", 0, 4, 1, 1); // a question marked with scheme 1
    MarkingSchemeWindow w;
    const auto box = [&](int i) {
        return child<QLineEdit>(w, QStringLiteral("Text1_%1").arg(i).toLatin1().constData());
    };
    const auto choose = [&](int method) {
        child<QRadioButton>(w, QStringLiteral("Option3_%1").arg(method).toLatin1().constData())->click();
    };
    choose(1);
    for (int i = 5; i <= 7; ++i)
        box(i)->setText("2");
    choose(2); // between methods 1 and 2 only the sixth mark starts again
    EXPECT_EQ(box(5)->text(), "2");
    EXPECT_EQ(box(6)->text(), "2");
    EXPECT_EQ(box(7)->text(), "0");
    box(7)->setText("2");
    choose(0); // the fault box opens at 0, the partial marks are 0 and locked
    EXPECT_EQ(box(7)->text(), "0");
    EXPECT_FALSE(box(7)->isReadOnly());
    for (int i : {5, 6}) {
        EXPECT_EQ(box(i)->text(), "0") << i;
        EXPECT_TRUE(box(i)->isReadOnly()) << i;
    }
    choose(2);
    box(5)->setText("2");
    box(6)->setText("2");
    choose(3); // all three partial boxes 0 and locked, and stored so
    for (int i = 5; i <= 7; ++i) {
        EXPECT_EQ(box(i)->text(), "0") << i;
        EXPECT_TRUE(box(i)->isReadOnly()) << i;
    }
    box(1)->setText("ALL");
    box(2)->setText("4");
    box(3)->setText("1");
    box(4)->setText("0");
    child<QPushButton>(w, "Command1_0")->click();
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join('|').toStdString();
    EXPECT_DOUBLE_EQ(scalar("SELECT PQTPOS + PQTNEG + PQTBON FROM T602QTYPE WHERE QTYPE='ALL_3'").toDouble(),
                     0);

    // A scheme a question uses is kept.
    auto* grid = child<QTableWidget>(w, "DataGrid1");
    for (int r = 0; r < grid->rowCount(); ++r)
        if (grid->item(r, 1)->text() == "USED_1") grid->setCurrentCell(r, 1);
    QTest::keyClick(grid, Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(messages.texts().last(), "MAPPING EXISTS FOR THIS TAG, CAN NOT DELETE.");
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM T602QTYPE WHERE QTYPEID=1").toInt(), 1);
}

// The sixth mark's caption follows the method; the mark boxes take digits,
// a point and blanks only; an unused scheme goes after its question.
TEST_F(MarkingWindowsTest, SixthCaptionMarkKeysAndDeletingAnUnusedScheme)
{
    addScheme(1, "SPARE_1", 2);
    MarkingSchemeWindow w;
    auto* sixth = child<QLabel>(w, "Label1_4");
    const struct
    {
        int method;
        const char* caption;
    } captions[] = {{0, "FAULT******"}, {1, "PART BONUS"}, {2, "PART BONUS"}};
    for (const auto& c : captions) {
        child<QRadioButton>(w, QStringLiteral("Option3_%1").arg(c.method).toLatin1().constData())->click();
        EXPECT_EQ(sixth->text(), QLatin1String(c.caption)) << c.method;
    }
    auto* full = child<QLineEdit>(w, "Text1_2");
    QTest::keyClicks(full, "-1a.5 x");
    EXPECT_EQ(full->text(), "1.5 ");

    auto* grid = child<QTableWidget>(w, "DataGrid1");
    for (int r = 0; r < grid->rowCount(); ++r)
        if (grid->item(r, 1)->text() == "SPARE_1") grid->setCurrentCell(r, 1);
    for (const MessageAnswer answer : {MessageAnswer::No, MessageAnswer::Yes}) {
        messages.answer(answer);
        QTest::keyClick(grid, Qt::Key_Delete, Qt::ControlModifier);
        EXPECT_EQ(messages.texts().last(), "DO YOU WANT TO DELETE THIS TAG?");
        EXPECT_EQ(messages.shown.last().caption, "DELETE");
        EXPECT_EQ(scalar("SELECT COUNT(*) FROM T602QTYPE WHERE QTYPEID=1").toInt(),
                  answer == MessageAnswer::No ? 1 : 0);
    }
    // The delete, like SAVE and CLEAR, empties all eight boxes, the sixth too.
    for (int i = 1; i <= 7; ++i)
        EXPECT_TRUE(child<QLineEdit>(w, qPrintable(QStringLiteral("Text1_%1").arg(i)))->text().isEmpty())
            << i;

    // A delete the database refuses is told with its reason; the scheme stays.
    addScheme(2, "KEPT_1", 2);
    exec("CREATE TRIGGER keep_schemes BEFORE DELETE ON T602QTYPE BEGIN SELECT RAISE(ABORT, 'schemes kept'); "
         "END");
    w.loadList();
    for (int r = 0; r < grid->rowCount(); ++r)
        if (grid->item(r, 1)->text() == "KEPT_1") grid->setCurrentCell(r, 1);
    messages.answer(MessageAnswer::Yes);
    QTest::keyClick(grid, Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_TRUE(messages.texts().last().contains("schemes kept")) << messages.texts().last().toStdString();
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM T602QTYPE WHERE QTYPEID=2").toInt(), 1);
}

TEST_F(MarkingWindowsTest, TaggingWindowGivesTheChosenSchemeToTheSelectedQuestions)
{
    addScheme(1, "A_0", 2);
    addTest(10, "Maths");
    addKeyRow(10, "Info1", 7, 1, 0);
    for (int q = 1; q <= 4; ++q)
        addKeyRow(10, QString::number(q), 0);
    QuestionTagWindow w(10);
    shoot(w, "QMAP");
    EXPECT_EQ(child<QLineEdit>(w, "TextTEST")->text(), "10");
    auto* left = child<QListWidget>(w, "List1");
    auto* give = child<QPushButton>(w, "Command1_0");
    ASSERT_EQ(left->count(), 4);
    EXPECT_FALSE(give->isEnabled()); // nothing chosen to give
    auto* tags = child<QComboBox>(w, "DataComboTAGS");
    const int row = tags->findText("A_0");
    ASSERT_GE(row, 0);
    tags->setCurrentIndex(row);
    emit tags->activated(row);
    EXPECT_TRUE(give->isEnabled());
    left->item(1)->setSelected(true);
    left->item(3)->setSelected(true);
    EXPECT_EQ(child<QLabel>(w, "lblCNT1")->text(), "2/4");
    give->click();
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM T603ANSWER WHERE EXID=10 AND QTYPEID=1").toInt(), 2);
    EXPECT_EQ(left->item(1)->text(), "Q. 2 ( A_0 )");
    auto* right = child<QListWidget>(w, "List2");
    ASSERT_EQ(right->count(), 2);
    EXPECT_EQ(right->item(1)->text(), "Q. 4 (  )");

    // ">>" gives it to every listed question and leaves the list empty until
    // the next refresh, with both arrows off.
    child<QPushButton>(w, "Command1_1")->click();
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM T603ANSWER WHERE EXID=10 AND QTYPEID=1").toInt(), 4);
    EXPECT_EQ(left->count(), 0);
    EXPECT_EQ(right->count(), 4);
    EXPECT_FALSE(give->isEnabled());
    EXPECT_FALSE(child<QPushButton>(w, "Command1_1")->isEnabled());
    child<QRadioButton>(w, "Option1_0")->click();
    ASSERT_EQ(left->count(), 4);
    EXPECT_EQ(left->item(0)->text(), "Q. 1 ( A_0 )");

    child<QPushButton>(w, "Command1_5")->click();
    EXPECT_EQ(messages.texts().last(), "SELECT TEST TO COPY FROM!");

    // A right click on the list opens the scheme window; when this window is
    // active again, with the scheme window still open or closed, the list
    // shows the schemes as they are now. The list has no other opener.
    EXPECT_EQ(w.findChild<QPushButton*>("cmdEditTags"), nullptr);
    moduleOpener().registerWindow(
        modules::QTYPE, WindowMode::Child,
        [](const QVariantMap&, QWidget*) -> QWidget* { return new MarkingSchemeWindow; });
    const auto activate = [&w] {
        QEvent active(QEvent::WindowActivate);
        QApplication::sendEvent(&w, &active);
    };
    QTest::mouseClick(tags, Qt::RightButton);
    MarkingSchemeWindow* schemes = nullptr;
    for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* s = qobject_cast<MarkingSchemeWindow*>(top)) schemes = s;
    ASSERT_NE(schemes, nullptr);
    addScheme(2, "B_1", 1);
    EXPECT_EQ(tags->findText("B_1"), -1);
    activate();
    EXPECT_GE(tags->findText("B_1"), 0);
    addScheme(3, "C_2", 1);
    schemes->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    activate();
    // Read once per opening: the second activation finds nothing to do.
    EXPECT_EQ(tags->findText("C_2"), -1);
    QTest::mouseClick(tags, Qt::RightButton);
    activate();
    EXPECT_GE(tags->findText("C_2"), 0);
    for (QWidget* top : QApplication::topLevelWidgets())
        if (qobject_cast<MarkingSchemeWindow*>(top)) top->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    moduleOpener().unregister(modules::QTYPE);
}

// Copying from a test of another sheet says so and changes nothing; from a
// test of the same sheet it says it is done and the list shows the copied
// schemes.
TEST_F(MarkingWindowsTest, TaggingWindowCopiesOnlyFromATestOfTheSameSheet)
{
    addScheme(1, "A_0", 2);
    for (qint64 test : {10, 20, 30}) {
        addTest(test, test == 30 ? "Other sheet" : "Same sheet");
        addKeyRow(test, "Info1", 7, 1, 0, 0, test == 30 ? 232 : 231);
        for (int q = 1; q <= 2; ++q)
            addKeyRow(test, QString::number(q), 0, 4, 1, test == 10 ? 0 : 1, test == 30 ? 232 : 231);
    }
    QuestionTagWindow w(10);
    auto* source = child<QComboBox>(w, "DataComboTEST");
    auto* left = child<QListWidget>(w, "List1");
    auto copyFrom = [&](const QString& entry) {
        const int row = source->findText(entry);
        ASSERT_GE(row, 0) << entry.toStdString();
        source->setCurrentIndex(row);
        child<QPushButton>(w, "Command1_5")->click();
    };
    copyFrom("30-Other sheet");
    EXPECT_EQ(messages.texts().last(), "UNIDENTICAL SHEETS!");
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM T603ANSWER WHERE EXID=10 AND QTYPEID=1").toInt(), 0);
    copyFrom("20-Same sheet");
    EXPECT_EQ(messages.texts().last(), "TAGGING COMPLETE!");
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM T603ANSWER WHERE EXID=10 AND QTYPEID=1").toInt(), 2);
    ASSERT_EQ(left->count(), 2);
    EXPECT_EQ(left->item(0)->text(), "Q. 1 ( A_0 )");
}

TEST_F(MarkingWindowsTest, OptionMarksWindowRefusesABadMarkAndAsksToSaveOnClosing)
{
    exec("INSERT INTO T000MASTER (ID, NAME, MSTID, CRIT1) VALUES (1, 'PHYSICS', 600, 0)");
    addTest(10, "Science");
    addKeyRow(10, "1", 0, 2, 1);
    addKeyRow(10, "2", 0, 2, 1);
    auto* w = new OptionMarksWindow(10);
    w->setAttribute(Qt::WA_DeleteOnClose);
    shoot(*w, "OPTIONMARK");
    auto* grid = child<QTableWidget>(*w, "DataGridx");
    ASSERT_EQ(grid->rowCount(), 4);
    EXPECT_EQ(grid->item(1, 3)->text(), "B");

    grid->item(1, 4)->setText("1e9");
    EXPECT_EQ(messages.texts(), QStringList{"INVALID VALUE!"});
    EXPECT_EQ(grid->item(1, 4)->text(), "");
    EXPECT_TRUE(w->hasUnsavedEdits());
    grid->item(1, 4)->setText("2.5");

    // In the cell editor a typed letter is dropped; a pasted text that is no
    // number is refused with a word and the cell gets its value back.
    const auto editCell = [&](int row, const std::function<void(QLineEdit*)>& type) {
        grid->setFocus();
        grid->setCurrentCell(row, 4);
        grid->editItem(grid->item(row, 4));
        auto* editor = grid->viewport()->findChild<QLineEdit*>();
        if (!editor) return false;
        editor->selectAll();
        type(editor);
        QTest::keyClick(editor, Qt::Key_Return);
        QApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); // the closed editor goes
        return true;
    };
    ASSERT_TRUE(editCell(2, [](QLineEdit* e) { QTest::keyClicks(e, "1x2"); }));
    EXPECT_EQ(grid->item(2, 4)->text(), "12");
    for (const char* pasted : {"1x2", "abc"}) {
        ASSERT_TRUE(editCell(2, [&](QLineEdit* e) { e->insert(QString::fromLatin1(pasted)); }));
        EXPECT_EQ(messages.texts().last(), "INVALID VALUE!") << pasted;
        EXPECT_EQ(grid->item(2, 4)->text(), "12") << pasted;
    }
    EXPECT_EQ(messages.texts().size(), 3);

    // Adding while edits are unsaved is refused.
    child<QPushButton>(*w, "Command1_3")->click();
    EXPECT_EQ(messages.texts().last(), "SOME CHANGES NOT SAVED!");

    messages.answer(MessageAnswer::Yes);
    EXPECT_TRUE(w->close());
    EXPECT_EQ(messages.texts().last(), "DO YOU WISH TO SAVE CHANGES?");
    EXPECT_EQ(scalar("SELECT OPT || '=' || OPTMARK FROM QVALUE WHERE TESTID=10 AND QNO=1").toString(),
              "B=2.5");
}

// On loading: the window's font, the language's captions, and the option
// and mark lists filled with this test's own distinct values, in text
// order, nothing chosen. Ctrl+Del asks before a line goes; No keeps it.
TEST_F(MarkingWindowsTest, OptionMarksListsTheTestsOwnValuesAndAsksBeforeALineGoes)
{
    addTest(10, "Science");
    addKeyRow(10, "1", 0, 2, 1);
    addKeyRow(10, "2", 0, 2, 1);
    exec(
        "INSERT INTO QVALUE (ID,TESTID,SUBID,QNO,OPT,OPTMARK) VALUES (1,10,1,2,'B','2'), (2,10,1,1,'A','1'), "
        "(3,10,1,2,'A','2'), (4,11,1,1,'Z','9')");
    exec("INSERT INTO T000MASTER (MSTID, ID, CRIT1, CRIT2, DESCR) VALUES (5000, 200022, 1, 22, 'BEWAAR'), "
         "(5000, 200893, 1, 893, 'OPTIE')");
    ASSERT_TRUE(loadLanguage(1).ok());
    OptionMarksWindow w(10);
    runState().languageRows = Recordset();
    EXPECT_EQ(child<QPushButton>(w, "Command1_1")->text(), "BEWAAR");
    EXPECT_EQ(child<QLabel>(w, "Label3")->text(), "OPTIE");
    EXPECT_EQ(child<QPushButton>(w, "Command1_1")->font().family(), "MS Sans Serif");
    EXPECT_EQ(child<QPushButton>(w, "Command1_1")->font().pointSize(), 8);
    for (const auto& [name, values] : {std::pair<const char*, QStringList>{"DataComboOPT", {"A", "B"}},
                                       std::pair<const char*, QStringList>{"DataComboOPTMARK", {"1", "2"}}}) {
        auto* list = child<QComboBox>(w, name);
        QStringList items;
        for (int i = 0; i < list->count(); ++i)
            items << list->itemText(i);
        EXPECT_EQ(items, values) << name;
        EXPECT_EQ(list->currentIndex(), -1) << name;
        EXPECT_TRUE(list->currentText().isEmpty()) << name;
    }

    auto* grid = child<QTableWidget>(w, "DataGridx");
    const int rows = grid->rowCount();
    grid->setFocus();
    grid->setCurrentCell(0, 4);
    messages.answer(MessageAnswer::No);
    QTest::keyClick(grid, Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(messages.texts(), QStringList{"DELETE THIS RECORD?"});
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM QVALUE WHERE TESTID=10").toInt(), 3);
    EXPECT_EQ(grid->rowCount(), rows);
    EXPECT_FALSE(w.hasUnsavedEdits());
    messages.answer(MessageAnswer::Yes);
    QTest::keyClick(grid, Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM QVALUE WHERE TESTID=10").toInt(), 2);

    test::OpenedPages pages;
    child<QPushButton>(w, "imgHelp")->click();
    ASSERT_EQ(pages.opened.size(), 1);
    EXPECT_TRUE(pages.opened[0].toString().endsWith("/webinfo/Help.aspx?ModuleId=22&TopID=86&GRP=DUZ"))
        << pages.opened[0].toString().toStdString();
}

// The grid's columns share its width as the window lays them out (subject a
// half, question a tenth, option three tenths, mark a tenth less 20 pixels),
// also after a resize; SAVE shows its progress bar for the lines it writes.
TEST_F(MarkingWindowsTest, OptionMarksColumnsShareTheGridAndSaveShowsItsBar)
{
    addTest(10, "Science");
    addKeyRow(10, "1", 0, 3, 1);
    OptionMarksWindow w(10);
    auto* grid = child<QTableWidget>(w, "DataGridx");
    auto* bar = child<QProgressBar>(w, "ProgressBar1");
    for (const int width : {1200, 900}) {
        SCOPED_TRACE(width);
        w.resize(width, 600);
        w.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
        QApplication::processEvents();
        const int inside = grid->viewport()->width();
        EXPECT_EQ(grid->columnWidth(1), inside / 2);
        EXPECT_EQ(grid->columnWidth(2), inside / 10);
        EXPECT_EQ(grid->columnWidth(3), inside * 3 / 10);
        EXPECT_EQ(grid->columnWidth(4), inside / 10 - 20);
        // The panel and its button bar keep 120 twips (8 pixels) from the
        // right edge, the panel as high as the window less twice its top; the
        // grid takes the width less the panel's and 360 twips, and ends 120
        // twips above the bottom.
        const QRect panel = child<QWidget>(w, "FrameOP")->geometry();
        auto* buttons = child<QWidget>(w, "FrameBTN");
        EXPECT_EQ(panel.left(), w.width() - panel.width() - 8);
        EXPECT_EQ(buttons->mapTo(&w, QPoint(buttons->width(), 0)).x(), w.width() - 8);
        EXPECT_EQ(panel.height(), w.height() - 2 * panel.top());
        EXPECT_EQ(grid->width(), w.width() - panel.width() - 24);
        EXPECT_EQ(grid->mapTo(&w, QPoint(0, grid->height())).y(), w.height() - 8);
    }
    EXPECT_FALSE(bar->isVisible());
    grid->item(0, 4)->setText("2");
    child<QPushButton>(w, "Command1_1")->click();
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM QVALUE WHERE TESTID=10").toInt(), 1);
    EXPECT_EQ(bar->maximum(), 3);
    EXPECT_FALSE(bar->isVisible());
}

// The question mode follows what is filled in; CLEAR empties the entry;
// DELETE ALL asks first; SAVE with no line says there is nothing to save.
TEST_F(MarkingWindowsTest, OptionMarksEntryModesClearDeleteAllAndAnEmptySave)
{
    addTest(10, "Science");
    addKeyRow(10, "1", 0, 2, 1);
    addKeyRow(10, "2", 0, 2, 1);
    exec("INSERT INTO QVALUE (ID,TESTID,SUBID,QNO,OPT,OPTMARK) VALUES (1,10,1,1,'A','1')");
    {
        OptionMarksWindow w(10);
        auto* question = child<QComboBox>(w, "DataComboQNO");
        auto* list = child<QLineEdit>(w, "txtQNOS");
        QTest::keyClicks(list, "1,2");
        EXPECT_TRUE(child<QRadioButton>(w, "optQNO_2")->isChecked());
        question->setCurrentIndex(1);
        EXPECT_TRUE(child<QRadioButton>(w, "optQNO_0")->isChecked());
        QTest::keyClicks(child<QLineEdit>(w, "txtQNOF"), "1");
        EXPECT_TRUE(child<QRadioButton>(w, "optQNO_1")->isChecked());
        EXPECT_EQ(question->currentIndex(), -1);
        child<QComboBox>(w, "DataComboOPT")->setEditText("A");
        child<QComboBox>(w, "DataComboOPTMARK")->setEditText("2");
        child<QPushButton>(w, "cmdClear")->click();
        for (const char* box : {"txtQNOF", "txtQNOT", "txtQNOS"})
            EXPECT_TRUE(child<QLineEdit>(w, box)->text().isEmpty()) << box;
        EXPECT_EQ(question->currentIndex(), -1);
        EXPECT_TRUE(child<QComboBox>(w, "DataComboOPT")->currentText().isEmpty());
        EXPECT_TRUE(child<QComboBox>(w, "DataComboOPTMARK")->currentText().isEmpty());

        messages.answer(MessageAnswer::No);
        child<QPushButton>(w, "Command1_2")->click();
        EXPECT_EQ(messages.texts(), QStringList{"DELETE ALL OPTIONS & MARKS?"});
        EXPECT_EQ(scalar("SELECT COUNT(*) FROM QVALUE WHERE TESTID=10").toInt(), 1);
        messages.answer(MessageAnswer::Yes);
        child<QPushButton>(w, "Command1_2")->click();
        EXPECT_EQ(messages.texts().last(), "ALL OPTIONS & MARKS DELETED!");
        EXPECT_EQ(scalar("SELECT COUNT(*) FROM QVALUE WHERE TESTID=10").toInt(), 0);
    }
    // A test without general questions or stored marks has no line to save.
    addTest(11, "Empty");
    messages.shown.clear();
    OptionMarksWindow empty(11);
    child<QPushButton>(empty, "Command1_1")->click();
    EXPECT_EQ(messages.texts(), QStringList{"NO RECORDS TO SAVE!"});
}

TEST_F(MarkingWindowsTest, OptionMarksAnEmptiedMarkIsSavedButNotAskedForAndTheGridStaysAsSaved)
{
    addTest(10, "Science");
    addKeyRow(10, "1", 0, 2, 1);
    addKeyRow(10, "2", 0, 2, 1);
    exec(
        "INSERT INTO QVALUE (ID,TESTID,SUBID,QNO,OPT,OPTMARK) VALUES (1,10,1,1,'A','1'),(2,10,1,1,'AB','4')");
    {
        auto* w = new OptionMarksWindow(10);
        w->setAttribute(Qt::WA_DeleteOnClose);
        auto* grid = child<QTableWidget>(*w, "DataGridx");
        ASSERT_EQ(grid->rowCount(), 5);
        ASSERT_EQ(grid->item(0, 4)->text(), "1");
        grid->item(0, 4)->setText("");
        EXPECT_FALSE(w->hasUnsavedEdits());
        // Closing right after the emptying asks nothing; the stored row stays.
        EXPECT_TRUE(w->close());
        EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join('|').toStdString();
        EXPECT_EQ(scalar("SELECT COUNT(*) FROM QVALUE WHERE TESTID=10").toInt(), 2);
    }
    OptionMarksWindow w(10);
    auto* grid = child<QTableWidget>(w, "DataGridx");
    int combined = -1;
    for (int row = 0; row < grid->rowCount(); ++row)
        if (grid->item(row, 3)->text() == "AB") combined = row;
    ASSERT_GE(combined, 0);
    grid->item(0, 4)->setText("");
    grid->item(combined, 4)->setText("");
    ASSERT_EQ(grid->item(3, 2)->text() + grid->item(3, 3)->text(), "2A");
    grid->item(3, 4)->setText("3");
    EXPECT_TRUE(w.hasUnsavedEdits());
    child<QPushButton>(w, "Command1_1")->click();
    EXPECT_FALSE(w.hasUnsavedEdits());
    EXPECT_EQ(
        scalar("SELECT GROUP_CONCAT(QNO || OPT || '=' || OPTMARK) FROM QVALUE WHERE TESTID=10").toString(),
        "2A=3");
    // The grid is not read again: the emptied combined answer keeps its line until the next load.
    EXPECT_EQ(grid->rowCount(), 5);
    EXPECT_EQ(grid->item(combined, 3)->text(), "AB");
}

TEST_F(MarkingWindowsTest, OptionMarksReturningFromAnotherWindowReadsTheGridAgain)
{
    addTest(10, "Science");
    addKeyRow(10, "1", 0, 2, 1);
    exec("INSERT INTO QVALUE (ID,TESTID,SUBID,QNO,OPT,OPTMARK) VALUES (1,10,1,1,'A','1')");
    QMdiArea area;
    QMdiSubWindow* other = area.addSubWindow(new QWidget);
    auto* w = new OptionMarksWindow(10);
    QMdiSubWindow* sub = area.addSubWindow(w);
    area.resize(900, 600);
    area.show();
    QApplication::setActiveWindow(&area);
    area.setActiveSubWindow(sub);
    auto* grid = child<QTableWidget>(*w, "DataGridx");
    grid->item(0, 4)->setText("7");
    ASSERT_TRUE(w->hasUnsavedEdits());
    // A message over the window is no return: the edit stays.
    grid->item(1, 4)->setText("x");
    EXPECT_EQ(messages.texts(), QStringList{"INVALID VALUE!"});
    EXPECT_EQ(grid->item(0, 4)->text(), "7");

    area.setActiveSubWindow(other);
    area.setActiveSubWindow(sub);
    EXPECT_FALSE(w->hasUnsavedEdits());
    EXPECT_EQ(grid->item(0, 4)->text(), "1");
    EXPECT_EQ(scalar("SELECT OPTMARK FROM QVALUE WHERE ID=1").toString(), "1");

    // Closing it: as in the main window, its frame closes when it is
    // destroyed, and the workspace hands the turn to the other window then.
    w->setAttribute(Qt::WA_DeleteOnClose);
    sub->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<QMdiSubWindow> frame(sub);
    QObject::connect(w, &QObject::destroyed, &area, [frame] {
        if (frame) frame->close();
    });
    QPointer<OptionMarksWindow> gone(w);
    EXPECT_TRUE(w->close());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(gone.isNull());
    EXPECT_EQ(area.activeSubWindow(), other);
}

// Choosing an entry mode empties none of the other modes' boxes, and ADD
// takes the questions of the chosen mode alone.
TEST_F(MarkingWindowsTest, OptionMarksAddUsesOnlyTheChosenModesQuestions)
{
    addTest(10, "Science");
    for (int q = 1; q <= 3; ++q)
        addKeyRow(10, QString::number(q), 0, 4, 1);
    OptionMarksWindow w(10);
    const auto added = [&](const char* option, const char* mark) {
        child<QComboBox>(w, "DataComboOPT")->setEditText(option);
        child<QComboBox>(w, "DataComboOPTMARK")->setEditText(mark);
        child<QPushButton>(w, "Command1_3")->click();
        EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join('|').toStdString();
        return scalar(QStringLiteral("SELECT GROUP_CONCAT(QNO) FROM (SELECT QNO FROM QVALUE WHERE TESTID=10 "
                                     "AND OPT='%1' ORDER BY QNO)")
                          .arg(QLatin1String(option)))
            .toString();
    };
    QTest::keyClicks(child<QLineEdit>(w, "txtQNOS"), "3");
    QTest::keyClicks(child<QLineEdit>(w, "txtQNOF"), "1");
    QTest::keyClicks(child<QLineEdit>(w, "txtQNOT"), "1");
    ASSERT_TRUE(child<QRadioButton>(w, "optQNO_1")->isChecked());
    EXPECT_EQ(child<QLineEdit>(w, "txtQNOS")->text(), "3");
    EXPECT_EQ(added("B", "1"), "1");

    child<QRadioButton>(w, "optQNO_2")->click();
    EXPECT_EQ(child<QLineEdit>(w, "txtQNOF")->text(), "1");
    EXPECT_EQ(child<QLineEdit>(w, "txtQNOS")->text(), "3");
    EXPECT_EQ(added("C", "2"), "3");
}

TEST_F(MarkingWindowsTest, OptionMarksEntryAddsToARangeAndTheOptionFieldKeepsLettersInOrder)
{
    addTest(10, "Science");
    for (int q = 1; q <= 3; ++q)
        addKeyRow(10, QString::number(q), 0, 4, 1);
    OptionMarksWindow w(10);
    auto* option = child<QComboBox>(w, "DataComboOPT");
    // Keys typed with the focus on the field reach the combo box first.
    QTest::keyClicks(option, "cab");
    EXPECT_EQ(option->currentText(), "C");
    option->lineEdit()->clear();
    QTest::keyClicks(option->lineEdit(), "aac");
    EXPECT_EQ(option->currentText(), "AC");
    QTest::keyClicks(child<QLineEdit>(w, "txtQNOT"), "2");
    EXPECT_TRUE(child<QRadioButton>(w, "optQNO_1")->isChecked());
    child<QComboBox>(w, "DataComboOPTMARK")->setEditText("1");
    child<QPushButton>(w, "Command1_3")->click();
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join('|').toStdString();
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM QVALUE WHERE TESTID=10 AND OPT='AC'").toInt(), 2);
    // The combined answer shows as a line of its own for questions 1 and 2.
    EXPECT_EQ(w.lines().size(), 14u);
    // The entry's option and mark are emptied; the range stays for the next option.
    EXPECT_EQ(option->currentText(), "");
    EXPECT_EQ(child<QComboBox>(w, "DataComboOPTMARK")->currentText(), "");
    EXPECT_EQ(child<QLineEdit>(w, "txtQNOT")->text(), "2");

    // Ctrl+Del typed into a mark cell's open editor deletes the line, as on the grid.
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    auto* grid = child<QTableWidget>(w, "DataGridx");
    int combined = -1;
    for (int row = 0; row < grid->rowCount() && combined < 0; ++row)
        if (grid->item(row, 3)->text() == "AC") combined = row;
    ASSERT_GE(combined, 0);
    messages.answer(MessageAnswer::Yes);
    ASSERT_TRUE(test::pressCtrlDelInCellEditor(grid, grid->model()->index(combined, 4)));
    EXPECT_EQ(messages.texts(), QStringList{"DELETE THIS RECORD?"});
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM QVALUE WHERE TESTID=10 AND OPT='AC'").toInt(), 1);
    EXPECT_EQ(w.lines().size(), 13u);
}

TEST_F(MarkingWindowsTest, TheViewerShowsOneQuestionOfADocument)
{
    QTemporaryDir docs;
    const QString path = docs.path() + "/q.docx";
    ASSERT_TRUE(marking::writeQuestionDocument(
        path, {}, {{5, "Five?", {"yes", "no"}, {}}, {6, "Six?", {"a", "b", "c"}, {}}}));
    EXPECT_FALSE(viewQuestion(docs.path() + "/missing.docx", 5));
    EXPECT_TRUE(messages.texts().last().endsWith("missing.docx Not found!"));
    EXPECT_FALSE(viewQuestion(path, 7));
    ASSERT_TRUE(viewQuestion(path, 6));
    QuestionDocumentViewer* viewer = nullptr;
    for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* v = qobject_cast<QuestionDocumentViewer*>(top)) viewer = v;
    ASSERT_NE(viewer, nullptr);
    const auto texts = viewer->findChildren<QLabel*>("questionText");
    ASSERT_EQ(texts.size(), 1);
    EXPECT_EQ(texts.front()->text(), "Six?");
    EXPECT_EQ(viewer->findChildren<QLabel*>("questionOption").size(), 3);
    shoot(*viewer, "QuestionDocumentViewer");
    viewer->close();
}

// A question whose picture was over a limit shows its note where the
// picture would be; its neighbour shows its picture.
TEST_F(MarkingWindowsTest, TheViewerShowsANoteForAPictureNotShown)
{
    QImage small(12, 10, QImage::Format_RGB32);
    small.fill(Qt::white);
    marking::QuestionContent withNote, withPicture;
    withNote.location = {1, 1, 0};
    withNote.identifier = "101";
    withNote.text = "Which way?";
    withNote.notes << "The picture word/media/image2.bmp of the document cannot be shown: The image is too "
                      "large (16000 x 16000, 2730 MB to decode)";
    withPicture.location = {1, 2, 0};
    withPicture.identifier = "102";
    withPicture.text = "Which colour?";
    withPicture.images.push_back(small);
    QuestionDocumentViewer viewer("questions.docx", {withNote, withPicture});
    const auto notes = viewer.findChildren<QLabel*>("questionNote");
    ASSERT_EQ(notes.size(), 1);
    EXPECT_TRUE(notes.front()->text().contains("16000 x 16000"));
    EXPECT_EQ(notes.front()->parentWidget()->objectName(), "question_1_1");
    EXPECT_EQ(viewer.findChildren<QLabel*>("questionText").size(), 2);
    const auto pictures = viewer.findChildren<QLabel*>("questionPicture");
    ASSERT_EQ(pictures.size(), 1);
    EXPECT_EQ(pictures.front()->parentWidget()->objectName(), "question_1_2");
    shoot(viewer, "QuestionDocumentViewerNote");
}

TEST_F(MarkingWindowsTest, TheClipboardPictureIsCutToItsDrawnPart)
{
    QImage picture(50, 40, QImage::Format_RGB32);
    picture.fill(Qt::white);
    picture.setPixel(20, 8, qRgb(0, 0, 0));
    QGuiApplication::clipboard()->setImage(picture);
    const QImage taken = takeClipboardPicture();
    EXPECT_EQ(taken.size(), QSize(25, 13));
    EXPECT_TRUE(QGuiApplication::clipboard()->image().isNull());
    EXPECT_TRUE(takeClipboardPicture().isNull());
}

TEST_F(MarkingWindowsTest, EachWindowHasItsBoldTitleAndAHelpAndACloseButtonThatCloses)
{
    addTest(10, "Maths");
    struct Case
    {
        std::unique_ptr<QWidget> window;
        const char* title;
        const char* topic;
        const char* caption;
    };
    Case cases[] = {{std::make_unique<MarkingSchemeWindow>(), "Label_8", "100", "MARKING SCHEME"},
                    {std::make_unique<QuestionTagWindow>(10), "Label1_4", "116", "QUESTION TAGGING"},
                    {std::make_unique<OptionMarksWindow>(10), "Label1_4", "86", "OPTION-WISE MARKS"}};
    for (Case& c : cases) {
        SCOPED_TRACE(c.window->objectName().toStdString());
        QWidget& w = *c.window;
        EXPECT_EQ(w.windowTitle(), QLatin1String(c.caption));
        auto* title = child<QLabel>(w, c.title);
        ASSERT_NE(title, nullptr);
        EXPECT_TRUE(title->font().bold());
        // The help image opens the window's own help page, and says nothing.
        auto* help = child<QPushButton>(w, "imgHelp");
        ASSERT_NE(help, nullptr);
        EXPECT_EQ(help->toolTip(), "Help");
        test::OpenedPages pages;
        help->click();
        ASSERT_EQ(pages.opened.size(), 1);
        EXPECT_TRUE(pages.opened[0].toString().endsWith(
            QStringLiteral("/webinfo/Help.aspx?ModuleId=22&TopID=%1&GRP=DUZ").arg(QLatin1String(c.topic))))
            << pages.opened[0].toString().toStdString();
        auto* close = child<QPushButton>(w, "cmdClose");
        ASSERT_NE(close, nullptr);
        EXPECT_EQ(close->text(), "X");
        w.show();
        close->click();
        EXPECT_FALSE(w.isVisible());
    }
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join(" | ").toStdString();
}

// In another language the mark captions are the language's texts with
// the footnote marks appended; a caption the language lacks keeps its
// English text with its marks.
TEST_F(MarkingWindowsTest, TranslatedMarkCaptionsKeepTheirFootnoteMarks)
{
    exec("INSERT INTO T000MASTER (MSTID, ID, CRIT1, CRIT2, DESCR) VALUES (5000, 200056, 1, 56, 'POSITIEF'), "
         "(5000, 200059, 1, 59, 'DEEL POSITIEF'), (5000, 200868, 1, 868, 'FOUT')");
    ASSERT_TRUE(loadLanguage(1).ok());
    const int language = runState().GLANGUAGE;
    runState().GLANGUAGE = 1;
    MarkingSchemeWindow w;
    runState().GLANGUAGE = language;
    runState().languageRows = Recordset();
    const std::pair<const char*, const char*> captions[] = {
        {"Label1_1", "POSITIEF*"},         {"Label1_2", "NEGATIVE**"},         {"Label1_3", "BONUS***"},
        {"Label1_6", "DEEL POSITIEF****"}, {"Label1_5", "PART NEGATIVE*****"},
    };
    for (const auto& [name, caption] : captions)
        EXPECT_EQ(child<QLabel>(w, name)->text(), QLatin1String(caption)) << name;
}

// Each of the three windows opens with the standard font on its controls
// and the chosen language's captions; a caption the language lacks keeps
// its design text.
TEST_F(MarkingWindowsTest, WindowsOpenWithTheStandardFontAndTheLanguagesCaptions)
{
    addTest(10, "Maths");
    exec("INSERT INTO T000MASTER (MSTID, ID, CRIT1, CRIT2, DESCR) VALUES (5000, 200022, 1, 22, 'OPSLAAN'), "
         "(5000, 200794, 1, 794, 'KOPIEER')");
    ASSERT_TRUE(loadLanguage(1).ok());
    const int language = runState().GLANGUAGE;
    runState().GLANGUAGE = 1;
    struct Case
    {
        std::unique_ptr<QWidget> window;
        const char* translated;
        const char* caption;
        const char* untouched;
        const char* design;
    };
    Case cases[] = {
        {std::make_unique<MarkingSchemeWindow>(), "Command1_0", "OPSLAAN", "Command1_2", "CLEAR"},
        {std::make_unique<QuestionTagWindow>(10), "Command1_5", "KOPIEER", "cmdClose", "X"},
        {std::make_unique<OptionMarksWindow>(10), "Command1_1", "OPSLAAN", "Command1_2", "DELETE ALL"},
    };
    runState().GLANGUAGE = language;
    runState().languageRows = Recordset();
    for (Case& c : cases) {
        SCOPED_TRACE(c.window->objectName().toStdString());
        auto* translated = child<QPushButton>(*c.window, c.translated);
        auto* untouched = child<QPushButton>(*c.window, c.untouched);
        ASSERT_TRUE(translated && untouched);
        EXPECT_EQ(translated->text(), QLatin1String(c.caption));
        EXPECT_EQ(untouched->text().remove(QLatin1Char('&')), QLatin1String(c.design));
        for (QPushButton* control : {translated, untouched}) {
            EXPECT_EQ(control->font().family(), "MS Sans Serif") << control->objectName().toStdString();
            EXPECT_EQ(control->font().pointSize(), 8) << control->objectName().toStdString();
        }
    }
}

// Which questions each block-type choice lists (a scheme that is gone shows
// no parentheses, block type 45 never shows), a choice cleared by another
// block type, a topic tag that changes TAGID alone, and a copy from a test
// with fewer rows that changes only as many leading rows.
TEST_F(MarkingWindowsTest, TaggingListsByBlockTypeAndCopiesLeadingRows)
{
    addScheme(1, "A_0", 2);
    exec("INSERT INTO T000MASTER (ID, NAME, MSTID, CRIT1) VALUES (3, 'Vectors', 603, 0)");
    addTest(10, "Maths");
    addKeyRow(10, "Info1", 7, 1, 0);
    const std::pair<const char*, int> rows[] = {{"1", 0},  {"2", 1},  {"3", 11}, {"4", 4},
                                                {"5", 43}, {"6", 45}, {"7", 0}};
    for (const auto& [q, type] : rows)
        addKeyRow(10, q, type, 4, 1, QLatin1String(q) == "7" ? 99 : 0);
    addTest(20, "Short");
    addKeyRow(20, "Info1", 7, 1, 0);
    for (const char* q : {"1", "2"})
        addKeyRow(20, q, 0, 4, 1, 1);
    QuestionTagWindow w(10);
    auto* left = child<QListWidget>(w, "List1");
    auto* tags = child<QComboBox>(w, "DataComboTAGS");
    auto* give = child<QPushButton>(w, "Command1_0");
    const auto listed = [&] {
        QStringList t;
        for (int i = 0; i < left->count(); ++i)
            t << left->item(i)->text();
        return t;
    };
    const auto choose = [&](const char* name) {
        const int row = tags->findText(QLatin1String(name));
        ASSERT_GE(row, 0) << name;
        tags->setCurrentIndex(row);
        emit tags->activated(row);
    };
    EXPECT_EQ(listed(), (QStringList{"Q. 1 ( BASIC_0 )", "Q. 7"}));

    auto* source = child<QComboBox>(w, "DataComboTEST");
    source->setCurrentIndex(source->findText("20-Short"));
    ASSERT_GE(source->currentIndex(), 0);
    child<QPushButton>(w, "Command1_5")->click();
    EXPECT_EQ(messages.texts().last(), "TAGGING COMPLETE!");
    QStringList schemes;
    for (const QVariant& v : column("SELECT QTYPEID FROM T603ANSWER WHERE EXID=10 ORDER BY ID"))
        schemes << v.toString();
    EXPECT_EQ(schemes, (QStringList{"0", "1", "1", "0", "0", "0", "0", "99"}));

    const struct
    {
        const char* option;
        QStringList listed;
    } kinds[] = {
        {"Option1_1", {"Q. 2 ( A_0 )", "Q. 3 ( BASIC_0 )"}},
        {"Option1_4", {"Q. 4 ( BASIC_0 )", "Q. 5 ( BASIC_0 )"}},
        {"Option1_0", {"Q. 1 ( A_0 )", "Q. 7"}},
    };
    for (const auto& k : kinds) {
        choose("A_0");
        ASSERT_TRUE(give->isEnabled());
        child<QRadioButton>(w, k.option)->click();
        EXPECT_EQ(listed(), k.listed) << k.option;
        EXPECT_EQ(tags->currentIndex(), -1) << k.option;
        EXPECT_FALSE(give->isEnabled()) << k.option;
    }

    child<QRadioButton>(w, "Option1_4")->click();
    child<QRadioButton>(w, "OptionTAGTYPE_1")->click();
    choose("Vectors");
    left->item(0)->setSelected(true);
    give->click();
    EXPECT_EQ(scalar("SELECT TAGID FROM T603ANSWER WHERE EXID=10 AND BLOCKID='4'").toInt(), 3);
    EXPECT_EQ(scalar("SELECT QTYPEID FROM T603ANSWER WHERE EXID=10 AND BLOCKID='4'").toInt(), 0);
    EXPECT_EQ(left->item(0)->text(), "Q. 4 ( Vectors )");
}

// The tagging window takes its test into a locked box and heads the
// scheme list with its hint; with topic tags, a right click on the heading opens
// the topic tags panel at three quarters of the window's size, and the
// tag list shows the tags as they are once the panel closes.
TEST_F(MarkingWindowsTest, TaggingHeadingOpensTheTopicPanelAndTheListFollowsIt)
{
    addTest(10, "Maths");
    addKeyRow(10, "1", 0);
    QuestionTagWindow w(10);
    w.resize(800, 600);
    auto* box = child<QLineEdit>(w, "TextTEST");
    EXPECT_EQ(box->text(), "10");
    EXPECT_TRUE(box->isReadOnly() || !box->isEnabled());
    auto* heading = child<QLabel>(w, "Label1_2");
    EXPECT_EQ(heading->text(), "SELECT MARKING SCHEME [Right click to Add/Edit]");

    child<QRadioButton>(w, "OptionTAGTYPE_1")->click();
    EXPECT_EQ(heading->text(), "SELECT TOPIC TAG [Right click to Add/Edit]");
    auto* tags = child<QComboBox>(w, "DataComboTAGS");
    ASSERT_EQ(tags->findText("Waves"), -1);
    QVariantMap asked;
    moduleOpener().registerWindow(modules::MASTER, WindowMode::Modal,
                                  [&](const QVariantMap& p, QWidget*) -> QWidget* {
                                      asked = p;
                                      // What the operator adds in the panel.
                                      exec("INSERT INTO T000MASTER (ID, NAME, MSTID, CRIT1) VALUES (5, "
                                           "'Waves', 603, 0)");
                                      return nullptr;
                                  });
    QTest::mouseClick(heading, Qt::RightButton);
    moduleOpener().unregister(modules::MASTER);
    EXPECT_EQ(asked.value("MASTERTYPE").toInt(), 2);
    EXPECT_EQ(asked.value("MASTERXSHID").toInt(), 0);
    EXPECT_EQ(asked.value("fType").toInt(), 0);
    EXPECT_TRUE(asked.value("MASTERIDS").toString().isEmpty());
    EXPECT_EQ(asked.value("WIDTH").toInt(), w.width() * 3 / 4);
    EXPECT_EQ(asked.value("HEIGHT").toInt(), w.height() * 3 / 4);
    EXPECT_GE(tags->findText("Waves"), 0);
}

// As a child window of the main window, the tagging window reads its
// scheme list again when its frame is activated after the scheme window
// opened from it.
// At every size the two lists share the width the arrow and copy panels
// leave, less 600 twips, and end 120 twips (8 pixels) above the bottom; the
// arrows stand 120 twips right of the left list, the right list 120 twips
// right of them under its heading and scheme list, the copy panel 120
// twips right of it and as far from the right edge as the button corner.
TEST_F(MarkingWindowsTest, TaggingListsAndPanelsKeepTheirPlacesAtEverySize)
{
    addTest(10, "Maths");
    addKeyRow(10, "1", 0, 4, 0);
    QuestionTagWindow w(10);
    auto* left = child<QWidget>(w, "List1");
    auto* arrows = child<QWidget>(w, "FrameOP");
    auto* right = child<QWidget>(w, "List2");
    auto* copy = child<QWidget>(w, "FrameCopy");
    auto* close = child<QWidget>(w, "cmdClose");
    for (const QSize size : {QSize(1200, 700), QSize(1000, 640)}) {
        SCOPED_TRACE(size.width());
        w.resize(size);
        w.show();
        QApplication::processEvents();
        const int listWidth = (w.width() - arrows->width() - copy->width() - 40) / 2;
        EXPECT_EQ(left->x(), 8);
        EXPECT_LE(std::abs(left->width() - listWidth), 1);
        EXPECT_LE(std::abs(right->width() - listWidth), 1);
        EXPECT_EQ(arrows->x(), left->geometry().right() + 1 + 8);
        EXPECT_EQ(right->x(), arrows->geometry().right() + 1 + 8);
        EXPECT_EQ(copy->x(), right->geometry().right() + 1 + 8);
        EXPECT_EQ(copy->geometry().right() + 1, w.width() - 8);
        EXPECT_EQ(close->mapTo(&w, QPoint(close->width(), 0)).x(), w.width() - 8);
        for (QWidget* list : {left, right})
            EXPECT_EQ(list->geometry().bottom() + 1, w.height() - 8) << list->objectName().toStdString();
        for (const char* above : {"Label1_2", "DataComboTAGS"})
            EXPECT_EQ(child<QWidget>(w, above)->x(), right->x()) << above;
        EXPECT_EQ(child<QWidget>(w, "DataComboTAGS")->width(), right->width());
    }
}

TEST_F(MarkingWindowsTest, TaggingChildWindowRefreshesWhenItsFrameIsActivated)
{
    addScheme(1, "A_0", 2);
    addTest(10, "Maths");
    addKeyRow(10, "1", 0);
    QMdiArea area;
    area.resize(1200, 800);
    QMdiSubWindow* tagging = area.addSubWindow(new QuestionTagWindow(10));
    area.show();
    tagging->show();
    QApplication::processEvents();
    auto* w = qobject_cast<QuestionTagWindow*>(tagging->widget());
    auto* tags = child<QComboBox>(*w, "DataComboTAGS");
    moduleOpener().registerWindow(modules::QTYPE, WindowMode::Child,
                                  [&area](const QVariantMap&, QWidget*) -> QWidget* {
                                      QMdiSubWindow* sub = area.addSubWindow(new QWidget);
                                      sub->show();
                                      area.setActiveSubWindow(sub);
                                      return sub->widget();
                                  });
    QTest::mouseClick(tags, Qt::RightButton);
    moduleOpener().unregister(modules::QTYPE);
    addScheme(2, "B_1", 1);
    EXPECT_EQ(tags->findText("B_1"), -1);
    area.setActiveSubWindow(tagging);
    QApplication::processEvents();
    EXPECT_GE(tags->findText("B_1"), 0);
}

// The tagging and option-mark windows are one each: opening them again for
// another test gives the open window that test, read afresh.
TEST_F(MarkingWindowsTest, TaggingAndOptionMarksOpenAgainOnAnotherTest)
{
    addTest(10, "Maths");
    addTest(20, "Physics");
    addKeyRow(10, "1", 0, 2);
    for (int q = 1; q <= 3; ++q)
        addKeyRow(20, QString::number(q), 0, 2);

    std::unique_ptr<QuestionTagWindow> tagging(QuestionTagWindow::openFor(10, nullptr));
    ASSERT_EQ(child<QListWidget>(*tagging, "List1")->count(), 1);
    EXPECT_EQ(QuestionTagWindow::openFor(20, nullptr), tagging.get());
    EXPECT_EQ(tagging->testId(), 20);
    EXPECT_EQ(child<QLineEdit>(*tagging, "TextTEST")->text(), "20");
    EXPECT_EQ(child<QListWidget>(*tagging, "List1")->count(), 3);

    std::unique_ptr<OptionMarksWindow> marks(OptionMarksWindow::openFor(10, nullptr));
    ASSERT_EQ(marks->lines().size(), 2u); // question 1, options A and B
    EXPECT_EQ(OptionMarksWindow::openFor(20, nullptr), marks.get());
    EXPECT_EQ(marks->testId(), 20);
    EXPECT_EQ(marks->lines().size(), 6u);
    EXPECT_EQ(child<QTableWidget>(*marks, "DataGridx")->rowCount(), 6);

    // Once closed and gone, the next opening makes a new window.
    marks.reset();
    std::unique_ptr<OptionMarksWindow> again(OptionMarksWindow::openFor(10, nullptr));
    EXPECT_EQ(again->testId(), 10);
}
