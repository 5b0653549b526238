// The scaled-score window offscreen on a temporary data database: what the
// operator types and ticks, what the window says, and what reaches T000MASTER.

#include "scoring/ui/ScaledScoreWindow.h"
#include "../ScoringFixture.h"
#include "core/Language.h"
#include "core/MessageBox.h"
#include "core/PanelPassword.h"
#include "core/RunState.h"
#include "scoring/ScaleTables.h"
#include "support/GridKeys.h"
#include "support/ScriptedMessages.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTreeWidget>

using namespace vendrel;

namespace {

class ScaledScoreWindowTest : public test::ScoringFixture
{
protected:
    void TearDown() override
    {
        setPanelPasswordAsker({});
        runState().panelPasswordProtected = 0;
        test::ScoringFixture::TearDown();
    }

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
        w.grab().save(folder + QLatin1Char('/') + QLatin1String(name) + QStringLiteral(".png"));
    }
    static void showWindow(QWidget& w)
    {
        w.resize(1200, 700);
        w.show();
        QApplication::processEvents();
    }
    static void chooseScale(QWidget& w, const QString& name)
    {
        auto* combo = child<QComboBox>(w, "cmbScale");
        const int row = combo->findText(name);
        ASSERT_GE(row, 0) << name.toStdString();
        combo->setCurrentIndex(row);
        emit combo->activated(row);
    }
    // Types into a grid cell as the operator does: the editor opens on the
    // cell, takes the text and is closed with Enter.
    static void type(QTableWidget* grid, int row, int column, const QString& text)
    {
        grid->setCurrentCell(row, column);
        grid->editItem(grid->item(row, column));
        QLineEdit* editor = openEditor(grid);
        ASSERT_NE(editor, nullptr);
        editor->selectAll();
        QTest::keyClick(editor, Qt::Key_Backspace);
        QTest::keyClicks(editor, text);
        QTest::keyClick(editor, Qt::Key_Return);
        QApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // The grid's open cell editor (closed ones linger until deleted).
    static QLineEdit* openEditor(QTableWidget* grid)
    {
        for (QLineEdit* editor : grid->viewport()->findChildren<QLineEdit*>())
            if (!editor->isHidden()) return editor;
        return nullptr;
    }
    static QStringList gridRows(QTableWidget* grid)
    {
        QStringList out;
        for (int r = 0; r < grid->rowCount(); ++r) {
            QStringList cells;
            for (int c = 0; c < grid->columnCount(); ++c)
                cells << grid->item(r, c)->text();
            out << cells.join(QLatin1Char('|'));
        }
        return out;
    }
    static QTreeWidgetItem* testItem(QWidget& w, const QString& caption)
    {
        auto* list = child<QTreeWidget>(w, "lstvTest");
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            if (list->topLevelItem(i)->text(0) == caption) return list->topLevelItem(i);
        ADD_FAILURE() << caption.toStdString();
        return nullptr;
    }
    QString mappedList(const QString& scale)
    {
        return scalar(db(),
                      QStringLiteral("SELECT COALESCE(DESCR,'~') FROM T000MASTER WHERE MSTID=801 AND NAME=?"),
                      {scale})
            .toString();
    }
    QStringList valueRows()
    {
        return rows(db(),
                    QStringLiteral("SELECT NAME,CRIT1,CRIT2,CRIT3,CRIT4 FROM T000MASTER WHERE MSTID=802 "
                                   "ORDER BY ID"));
    }

    test::ScriptedMessages messages;
};

} // namespace

// Captions come from the chosen language; one the language lacks keeps its
// design caption. The window's title and font are its own.
TEST_F(ScaledScoreWindowTest, CaptionsFromTheLanguageAndTheDesignWhereItHasNone)
{
    exec(db(),
         QStringLiteral("INSERT INTO T000MASTER (MSTID, ID, CRIT1, CRIT2, DESCR) VALUES (5000, 201348, 1, "
                        "1348, 'MAAK'), (5000, 201334, 1, 1334, 'SECTIE')"));
    ASSERT_TRUE(loadLanguage(1).ok());
    ScaledScoreWindow w;
    runState().languageRows = Recordset();
    EXPECT_EQ(w.windowTitle(), "SCALED SCORE");
    EXPECT_EQ(w.findChild<QPushButton*>("cmdCreateScale")->text(), "MAAK");
    EXPECT_EQ(w.findChild<QTableWidget*>("grdScaleScore")->horizontalHeaderItem(0)->text(), "SECTIE");
    EXPECT_EQ(w.findChild<QPushButton*>("cmdClearScores")->text(), "CLEAR SCORES");
    EXPECT_EQ(w.findChild<QPushButton*>("cmdMapTest")->font().family(), "MS Sans Serif");
}

TEST_F(ScaledScoreWindowTest, CreatesScalesAndMapsTestsToThem)
{
    addTest(12, 231, {QStringLiteral("A")});
    addTest(15, 231, {QStringLiteral("B")});
    exec(db(), QStringLiteral("INSERT INTO T605TEST(EXID,EXNAME,EXTYPE) VALUES(20,'NO KEY','S')"));
    ScaledScoreWindow w;
    auto* name = child<QLineEdit>(w, "txtScale");
    auto* create = child<QPushButton>(w, "cmdCreateScale");
    auto* scales = child<QComboBox>(w, "cmbScale");
    auto* map = child<QPushButton>(w, "cmdMapTest");

    // Only tests with a key are listed, highest first.
    auto* list = child<QTreeWidget>(w, "lstvTest");
    ASSERT_EQ(list->topLevelItemCount(), 2);
    EXPECT_EQ(list->topLevelItem(0)->text(0), "15 [TEST 15]");

    // A typed apostrophe is dropped; a blank name is refused.
    QTest::keyClicks(name, "   ");
    create->click();
    EXPECT_EQ(messages.texts(), QStringList{"INVALID VALUE!"});
    name->clear();
    QTest::keyClicks(name, "MAIN'S ~A");
    EXPECT_EQ(name->text(), "MAINS ~A");
    create->click();
    EXPECT_EQ(messages.texts().last(), "Scale Created.");
    EXPECT_TRUE(name->text().isEmpty());
    EXPECT_EQ(scales->currentIndex(), -1); // nothing chosen after creating
    QTest::keyClicks(name, "MAINS ~A");
    create->click();
    EXPECT_EQ(messages.texts().last(), "Duplicate Value!");
    name->setText(QStringLiteral("SECOND"));
    create->click();
    EXPECT_EQ(scalar(db(), QStringLiteral("SELECT COUNT(*) FROM T000MASTER WHERE MSTID=801")).toInt(), 2);
    EXPECT_EQ(scales->count(), 2);

    // Mapping needs a scale first, even with no test ticked; then a ticked test.
    map->click();
    EXPECT_EQ(messages.texts().last(), "Select Scale First!");
    chooseScale(w, QStringLiteral("MAINS ~A"));
    map->click();
    EXPECT_EQ(messages.texts().last(), "Select Test First!");
    testItem(w, "12 [TEST 12]")->setCheckState(0, Qt::Checked);
    testItem(w, "15 [TEST 15]")->setCheckState(0, Qt::Checked);
    const int shown = messages.shown.size();
    map->click();
    EXPECT_EQ(messages.shown.size(), shown); // nothing was mapped before: no question
    EXPECT_EQ(mappedList("MAINS ~A"), "15,12");
    EXPECT_EQ(testItem(w, "12 [TEST 12]")->text(1), "MAINS ~A"); // a name with "~" is shown whole
    EXPECT_EQ(testItem(w, "12 [TEST 12]")->checkState(0), Qt::Unchecked);

    // Moving a mapped test asks first; No leaves it where it is.
    chooseScale(w, QStringLiteral("SECOND"));
    testItem(w, "15 [TEST 15]")->setCheckState(0, Qt::Checked);
    messages.answer(MessageAnswer::No);
    map->click();
    EXPECT_EQ(messages.texts().last(), "One or more test has already mapped with a scale, overwrite?");
    EXPECT_EQ(messages.shown.last().caption, "OVERWRITE SCALES");
    EXPECT_EQ(mappedList("SECOND"), "~");
    messages.answer(MessageAnswer::Yes);
    map->click();
    EXPECT_EQ(mappedList("MAINS ~A"), "12");
    EXPECT_EQ(mappedList("SECOND"), "15");

    // Clear test needs no scale chosen; the list goes back to Null.
    child<QPushButton>(w, "cmdClear")->click();
    EXPECT_EQ(scales->currentIndex(), -1);
    child<QPushButton>(w, "cmdClearTest")->click();
    EXPECT_EQ(messages.texts().last(), "Select Test First!");
    testItem(w, "12 [TEST 12]")->setCheckState(0, Qt::Checked);
    child<QPushButton>(w, "cmdClearTest")->click();
    EXPECT_EQ(mappedList("MAINS ~A"), "~");
    EXPECT_TRUE(testItem(w, "12 [TEST 12]")->text(1).isEmpty());
}

TEST_F(ScaledScoreWindowTest, EditsValueRowsThroughTheGrid)
{
    exec(db(), QStringLiteral("INSERT INTO T000MASTER(ID,NAME,MSTID,CRIT1,CRIT2,CRIT3,DESCR) "
                              "VALUES(3,'A',801,0,0,0,'12'),(4,'SPRING TERM',801,0,0,0,'15')"));
    addTest(12, 231, {QStringLiteral("A")});
    addTest(15, 231, {QStringLiteral("A")});
    addTest(16, 231, {QStringLiteral("A")});
    // A value row of another kind's range must not steer the new identifiers.
    exec(db(), QStringLiteral("INSERT INTO T000MASTER(ID,NAME,MSTID,CRIT1) VALUES(40,'OTHER',600,0)"));
    ScaledScoreWindow w;
    showWindow(w);
    auto* grid = child<QTableWidget>(w, "grdScaleScore");
    EXPECT_EQ(grid->rowCount(), 0); // no scale chosen: nothing to edit
    chooseScale(w, QStringLiteral("A"));
    ASSERT_EQ(grid->rowCount(), 1); // the new-row line

    // A row is written once its three values are filled.
    type(grid, 0, 0, QStringLiteral("READING"));
    EXPECT_EQ(grid->rowCount(), 2);
    EXPECT_TRUE(valueRows().isEmpty());
    type(grid, 0, 1, QStringLiteral("20"));
    EXPECT_TRUE(valueRows().isEmpty());
    EXPECT_TRUE(w.hasUnwrittenRows());
    type(grid, 0, 2, QStringLiteral("200.5"));
    EXPECT_EQ(valueRows(), QStringList{"READING|20|0|3|200.5"});
    EXPECT_FALSE(w.hasUnwrittenRows());
    EXPECT_EQ(scalar(db(), QStringLiteral("SELECT ID FROM T000MASTER WHERE MSTID=802")).toInt(), 1);

    // With one row above, a started row's section stays empty; with two it
    // takes the last row's section.
    type(grid, 1, 1, QStringLiteral("21"));
    EXPECT_EQ(grid->item(1, 0)->text(), "");
    type(grid, 1, 0, QStringLiteral("READING"));
    type(grid, 1, 2, QStringLiteral("210"));
    type(grid, 2, 1, QStringLiteral("22"));
    EXPECT_EQ(grid->item(2, 0)->text(), "READING");
    type(grid, 2, 2, QStringLiteral("220"));
    EXPECT_EQ(valueRows().size(), 3);

    // Refused entries keep the cell's old value and write nothing.
    struct Refusal
    {
        int column;
        QString typed;
        QString message;
    };
    const Refusal refusals[] = {
        {0, QString(51, QLatin1Char('S')), "INVALID VALUE, LENGTH SHOULD NOT BE MORE THAN 50"},
        {1, "12a", "INVALID VALUE, ENTER ONLY NUMERIC VALUE!"},
        {2, "x", "INVALID VALUE, ENTER ONLY NUMERIC VALUE!"},
        {2, "", "INVALID VALUE, EMPTY SUBMISSION"},
        // Values the columns cannot hold, though they read as numbers.
        {1, "nan", "INVALID INPUT!"},
        {1, "-inf", "INVALID INPUT!"},
        {2, QString(256, QLatin1Char('9')), "INVALID VALUE, LENGTH SHOULD NOT BE MORE THAN 50"},
    };
    for (const Refusal& r : refusals) {
        const QString before = grid->item(1, r.column)->text();
        type(grid, 1, r.column, r.typed);
        EXPECT_EQ(messages.texts().last(), r.message) << r.typed.toStdString();
        EXPECT_EQ(grid->item(1, r.column)->text(), before);
    }
    EXPECT_EQ(valueRows()[1], "READING|21|0|3|210");

    // A fractional raw score is kept; typing a cell's value again writes nothing.
    type(grid, 1, 1, QStringLiteral("12.5"));
    EXPECT_EQ(valueRows()[1], "READING|12.5|0|3|210");
    exec(db(), QStringLiteral("UPDATE T000MASTER SET CRIT4='999' WHERE MSTID=802 AND ID=2"));
    type(grid, 1, 2, QStringLiteral("210"));
    EXPECT_EQ(valueRows()[1], "READING|12.5|0|3|999");

    // A started row left before any accepted value disappears.
    grid->setCurrentCell(3, 1);
    grid->editItem(grid->item(3, 1));
    EXPECT_EQ(grid->rowCount(), 5);
    ASSERT_NE(openEditor(grid), nullptr);
    QTest::keyClick(openEditor(grid), Qt::Key_Escape);
    grid->setCurrentCell(0, 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return grid->rowCount() == 4; }, 10000));
    EXPECT_EQ(grid->rowCount(), 4);

    // Ctrl+Del asks; No keeps the row, Yes deletes it. The new-row line has nothing to delete.
    grid->setCurrentCell(0, 0);
    messages.answer(MessageAnswer::No);
    QTest::keyClick(grid, Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(messages.texts().last(), "Do you want to delete?");
    EXPECT_EQ(valueRows().size(), 3);
    grid->setCurrentCell(0, 0); // by load order the row of raw score 12.5
    EXPECT_EQ(grid->item(0, 1)->text(), "12.5");
    messages.answer(MessageAnswer::Yes);
    QTest::keyClick(grid, Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(valueRows(), (QStringList{"READING|20|0|3|200.5", "READING|22|0|3|220"}));
    EXPECT_EQ(grid->rowCount(), 3);
    const int shown = messages.shown.size();
    grid->setCurrentCell(2, 0);
    QTest::keyClick(grid, Qt::Key_Delete);
    QTest::keyClick(grid, Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(messages.shown.size(), shown);
    // Typed into a cell's open editor, Ctrl+Del gives the edit up and deletes the row too.
    messages.answer(MessageAnswer::Yes);
    ASSERT_TRUE(test::pressCtrlDelInCellEditor(grid, grid->model()->index(0, 0)));
    EXPECT_EQ(messages.texts().last(), "Do you want to delete?");
    EXPECT_EQ(valueRows(), QStringList{"READING|22|0|3|220"});

    grid->setCurrentCell(0, 0);
    shoot(w, "SCALED");
}

// A row that misses a value waits in the grid; the next write, made by an
// accepted edit of a row whose three values are filled, takes it along as
// far as it was typed. Closing with values not yet written asks first.
// A value row started on the new-row line leaves the focus in the grid, so
// the operator types on without reaching for the mouse.
TEST_F(ScaledScoreWindowTest, AStartedValueRowKeepsTheFocusInTheGrid)
{
    exec(db(),
         QStringLiteral("INSERT INTO T000MASTER(ID,NAME,MSTID,CRIT1,CRIT2,CRIT3) VALUES(3,'A',801,0,0,0)"));
    ScaledScoreWindow w;
    showWindow(w);
    QApplication::setActiveWindow(&w);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    auto* grid = child<QTableWidget>(w, "grdScaleScore");
    chooseScale(w, QStringLiteral("A"));
    for (int column : {1, 0}) { // a score first, then a section on the next row
        SCOPED_TRACE(column);
        const int row = grid->rowCount() - 1;
        child<QComboBox>(w, "cmbScale")->setFocus();
        type(grid, row, column, QStringLiteral("7"));
        EXPECT_EQ(grid->rowCount(), row + 2); // the row was started
        EXPECT_EQ(QApplication::focusWidget(), grid);
    }
}

// Closed with its X, the window is gone; opening it again loads what the
// tables hold then.
TEST_F(ScaledScoreWindowTest, TheCloseButtonUnloadsTheWindowAndTheNextOpeningLoadsAgain)
{
    addTest(12, 231, {QStringLiteral("A")});
    QPointer<ScaledScoreWindow> first = new ScaledScoreWindow;
    first->setAttribute(Qt::WA_DeleteOnClose); // as the main window opens it
    showWindow(*first);
    EXPECT_EQ(ScaledScoreWindow::openWindow(), first.data());
    EXPECT_EQ(child<QComboBox>(*first, "cmbScale")->count(), 0);
    child<QPushButton>(*first, "cmdClose")->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(first.isNull());
    EXPECT_EQ(ScaledScoreWindow::openWindow(), nullptr);

    exec(db(), QStringLiteral("INSERT INTO T000MASTER(ID,NAME,MSTID,CRIT1,CRIT2,CRIT3,DESCR) "
                              "VALUES(3,'LATER',801,0,0,0,'12')"));
    addTest(15, 231, {QStringLiteral("A")});
    ScaledScoreWindow second;
    showWindow(second);
    EXPECT_EQ(ScaledScoreWindow::openWindow(), &second);
    auto* scales = child<QComboBox>(second, "cmbScale");
    ASSERT_EQ(scales->count(), 1);
    EXPECT_EQ(scales->itemText(0), "LATER");
    EXPECT_EQ(scales->currentIndex(), -1); // nothing chosen after loading
    EXPECT_EQ(child<QTreeWidget>(second, "lstvTest")->topLevelItemCount(), 2);
    EXPECT_EQ(testItem(second, "12 [TEST 12]")->text(1), "LATER");
}

TEST_F(ScaledScoreWindowTest, AnIncompleteRowGoesWithTheNextWrite)
{
    exec(db(),
         QStringLiteral("INSERT INTO T000MASTER(ID,NAME,MSTID,CRIT1,CRIT2,CRIT3) VALUES(1,'A',801,0,0,0)"));
    ScaledScoreWindow w;
    showWindow(w);
    chooseScale(w, QStringLiteral("A"));
    auto* grid = child<QTableWidget>(w, "grdScaleScore");
    type(grid, 0, 0, QStringLiteral("MATH"));
    type(grid, 0, 1, QStringLiteral("7"));
    type(grid, 0, 2, QStringLiteral("50"));
    ASSERT_EQ(valueRows(), QStringList{"MATH|7|0|1|50"});

    type(grid, 1, 0, QStringLiteral("SCIENCE"));
    EXPECT_EQ(valueRows().size(), 1);
    type(grid, 0, 2, QStringLiteral("55"));
    // ~ marks a Null: SCIENCE has no raw and no scaled score yet.
    EXPECT_EQ(valueRows(), (QStringList{"MATH|7|0|1|55", "SCIENCE|~|0|1|~"}));
    // Such a row is never found by a lookup.
    auto rows = scoring::ScaleTables(db()).valueRows(1, scoring::ScaleRowOrder::Lookup);
    ASSERT_TRUE(rows.ok());
    EXPECT_EQ(scoring::findScaledScore(*rows, QStringLiteral("SCIENCE"), 0, 0), 0);

    // A raw score typed afterwards is not written yet; closing asks
    // nothing and leaves it unwritten.
    type(grid, 1, 1, QStringLiteral("9"));
    EXPECT_EQ(valueRows().size(), 2);
    const qsizetype told = messages.texts().size();
    EXPECT_TRUE(w.close());
    EXPECT_EQ(messages.texts().size(), told);
    EXPECT_EQ(valueRows(), (QStringList{"MATH|7|0|1|55", "SCIENCE|~|0|1|~"}));
}

// A row started at its raw score, with one row loaded before it, has an
// empty section, and is written so: empty text, not Null.
TEST_F(ScaledScoreWindowTest, ARowStartedWithoutASectionKeepsItEmpty)
{
    exec(db(),
         QStringLiteral("INSERT INTO T000MASTER(ID,NAME,MSTID,CRIT1,CRIT2,CRIT3) VALUES(1,'A',801,0,0,0)"));
    exec(db(), QStringLiteral("INSERT INTO T000MASTER(ID,NAME,MSTID,CRIT1,CRIT2,CRIT3,CRIT4) "
                              "VALUES(1,'MATH',802,7,0,1,'50')"));
    ScaledScoreWindow w;
    showWindow(w);
    chooseScale(w, QStringLiteral("A"));
    auto* grid = child<QTableWidget>(w, "grdScaleScore");
    type(grid, 1, 1, QStringLiteral("9"));
    type(grid, 0, 2, QStringLiteral("55"));
    EXPECT_EQ(valueRows(), (QStringList{"MATH|7|0|1|55", "|9|0|1|~"}));
}

// Deleting a scale asks nothing and wants no password: a scale with value
// rows is refused, one without goes with its mappings. Clearing the scores
// asks its question and nothing more.
TEST_F(ScaledScoreWindowTest, DeletingAScaleAndClearingItsScores)
{
    addTest(12, 231, {QStringLiteral("A")});
    exec(db(), QStringLiteral("INSERT INTO T000MASTER(ID,NAME,MSTID,CRIT1,CRIT2,CRIT3,DESCR) "
                              "VALUES(1,'FULL',801,0,0,0,NULL),(2,'EMPTY',801,0,0,0,'12')"));
    exec(db(), QStringLiteral("INSERT INTO T000MASTER(ID,NAME,MSTID,CRIT1,CRIT2,CRIT3,CRIT4) "
                              "VALUES(1,'READING',802,20,0,1,'200')"));
    runState().panelPasswordProtected = 1;
    int asked = 0;
    setPanelPasswordAsker([&](QWidget*) {
        ++asked;
        return false;
    });
    ScaledScoreWindow w;
    auto* remove = child<QPushButton>(w, "cmdDeleteScale");
    const auto scaleCount = [&] {
        return scalar(db(), QStringLiteral("SELECT COUNT(*) FROM T000MASTER WHERE MSTID=801")).toInt();
    };

    remove->click();
    EXPECT_EQ(messages.texts().last(), "Select Scale First!");
    messages.shown.clear();
    child<QPushButton>(w, "cmdClearScores")->click();
    EXPECT_EQ(messages.texts(), QStringList{"Select Scale First!"});
    EXPECT_EQ(valueRows().size(), 1);

    chooseScale(w, QStringLiteral("FULL"));
    remove->click();
    EXPECT_EQ(messages.texts().last(), "Can not delete, scaled score value exists for this scale!");
    EXPECT_EQ(scaleCount(), 2);

    // No keeps the values; Yes clears them.
    messages.answer(MessageAnswer::No);
    child<QPushButton>(w, "cmdClearScores")->click();
    EXPECT_EQ(messages.shown.last().caption, "DELETE SCORE");
    EXPECT_EQ(messages.texts().last(), "Clear all score values?");
    EXPECT_EQ(valueRows().size(), 1);
    messages.answer(MessageAnswer::Yes);
    child<QPushButton>(w, "cmdClearScores")->click();
    EXPECT_TRUE(valueRows().isEmpty());

    chooseScale(w, QStringLiteral("EMPTY"));
    const int shown = messages.shown.size();
    remove->click();
    ASSERT_EQ(messages.shown.size(), shown + 1);
    EXPECT_EQ(messages.texts().last(), "Scale Deleted.");
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(scaleCount(), 1);
    EXPECT_TRUE(testItem(w, "12 [TEST 12]")->text(1).isEmpty()); // its mapping went with it
    EXPECT_EQ(child<QComboBox>(w, "cmbScale")->count(), 1);
    EXPECT_EQ(child<QComboBox>(w, "cmbScale")->currentIndex(), -1);
}

// The grid's rows are 280 twips high and its three columns a third and two
// fifths of its width, following every resize; the test list's two columns
// share its width less room for a scroll bar. Ctrl+Del with another modifier
// also down, and Enter in the name box, do nothing.
TEST_F(ScaledScoreWindowTest, GridAndListKeepTheirDesignedSizes)
{
    addTest(12, 231, {QStringLiteral("A")});
    exec(db(), QStringLiteral("INSERT INTO T000MASTER(ID,NAME,MSTID,CRIT1,CRIT2,CRIT3,CRIT4) "
                              "VALUES(1,'S',801,0,0,0,NULL),(1,'READING',802,20,0,1,'200')"));
    ScaledScoreWindow w;
    showWindow(w);
    auto* grid = child<QTableWidget>(w, "grdScaleScore");
    auto* list = child<QTreeWidget>(w, "lstvTest");
    EXPECT_EQ(list->columnWidth(0), (list->width() - 23) / 2); // as first shown
    chooseScale(w, QStringLiteral("S"));
    ASSERT_EQ(grid->rowCount(), 2);
    for (int r = 0; r < grid->rowCount(); ++r)
        EXPECT_EQ(grid->rowHeight(r), 19) << r; // 280 twips
    EXPECT_EQ(list->columnWidth(0), (list->width() - 23) / 2);
    EXPECT_EQ(list->columnWidth(1), list->columnWidth(0));

    for (const QSize size : {QSize(1200, 700), QSize(900, 500)}) {
        w.resize(size);
        QApplication::processEvents();
        SCOPED_TRACE(size.width());
        EXPECT_EQ(grid->columnWidth(0), grid->width() / 3);
        EXPECT_EQ(grid->columnWidth(1), grid->width() / 5);
        EXPECT_EQ(grid->columnWidth(2), grid->width() / 5);
    }

    grid->setCurrentCell(0, 0);
    for (const Qt::KeyboardModifiers extra :
         {Qt::KeyboardModifiers(Qt::ShiftModifier), Qt::KeyboardModifiers(Qt::AltModifier)}) {
        QTest::keyClick(grid, Qt::Key_Delete, Qt::ControlModifier | extra);
        EXPECT_TRUE(messages.shown.isEmpty());
        EXPECT_EQ(valueRows().size(), 1);
    }

    auto* name = child<QLineEdit>(w, "txtScale");
    QTest::keyClicks(name, "NEXT");
    QTest::keyClick(name, Qt::Key_Return);
    EXPECT_TRUE(messages.shown.isEmpty());
    EXPECT_EQ(scalar(db(), QStringLiteral("SELECT COUNT(*) FROM T000MASTER WHERE MSTID=801")).toInt(), 1);
}

// A refusal puts the focus where the operator mends it: the name box for a
// blank name, the scale combo for a missing scale, the test list for a
// missing tick. A taken name leaves the focus where it was.
TEST_F(ScaledScoreWindowTest, RefusalsPutTheFocusWhereTheOperatorMendsIt)
{
    addTest(12, 231, {QStringLiteral("A")});
    exec(db(), QStringLiteral(
                   "INSERT INTO T000MASTER(ID,NAME,MSTID,CRIT1,CRIT2,CRIT3) VALUES(1,'TAKEN',801,0,0,0)"));
    ScaledScoreWindow w;
    showWindow(w);
    QApplication::setActiveWindow(&w);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    auto* name = child<QLineEdit>(w, "txtScale");
    auto* grid = child<QTableWidget>(w, "grdScaleScore");
    const struct
    {
        const char* button;
        const char* typed;
        bool scaleChosen;
        const char* message;
        QWidget* focus;
    } cases[] = {
        {"cmdCreateScale", "  ", false, "INVALID VALUE!", name},
        {"cmdCreateScale", "TAKEN", false, "Duplicate Value!", grid},
        {"cmdDeleteScale", "", false, "Select Scale First!", child<QComboBox>(w, "cmbScale")},
        {"cmdClearScores", "", false, "Select Scale First!", child<QComboBox>(w, "cmbScale")},
        {"cmdMapTest", "", false, "Select Scale First!", child<QComboBox>(w, "cmbScale")},
        {"cmdMapTest", "", true, "Select Test First!", child<QTreeWidget>(w, "lstvTest")},
        {"cmdClearTest", "", false, "Select Test First!", child<QTreeWidget>(w, "lstvTest")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.button) + " " + c.typed);
        child<QPushButton>(w, "cmdClear")->click();
        if (c.scaleChosen) chooseScale(w, QStringLiteral("TAKEN"));
        name->setText(QString::fromLatin1(c.typed));
        grid->setFocus();
        child<QPushButton>(w, c.button)->click();
        EXPECT_EQ(messages.texts().last(), c.message);
        EXPECT_EQ(QApplication::focusWidget(), c.focus);
    }
}

// Loading the value rows again (after Ctrl+Del, answered either way) moves
// to the first row.
TEST_F(ScaledScoreWindowTest, ReloadedRowsStartAtTheFirst)
{
    exec(db(), QStringLiteral("INSERT INTO T000MASTER(ID,NAME,MSTID,CRIT1,CRIT2,CRIT3,CRIT4) VALUES"
                              "(1,'S',801,0,0,0,NULL),(1,'A',802,1,0,1,'10'),(2,'B',802,2,0,1,'20'),"
                              "(3,'C',802,3,0,1,'30')"));
    ScaledScoreWindow w;
    showWindow(w);
    chooseScale(w, QStringLiteral("S"));
    auto* grid = child<QTableWidget>(w, "grdScaleScore");
    for (const MessageAnswer answer : {MessageAnswer::No, MessageAnswer::Yes}) {
        grid->setCurrentCell(2, 1);
        messages.answer(answer);
        QTest::keyClick(grid, Qt::Key_Delete, Qt::ControlModifier);
        EXPECT_EQ(grid->currentRow(), 0);
        EXPECT_EQ(grid->item(0, 0)->text(), "A");
    }
    EXPECT_EQ(valueRows(), (QStringList{"A|1|0|1|10", "B|2|0|1|20"}));
}

// The parts keep the window's margins and gaps of 120 twips (8 pixels) at
// every size: the title at the top left, the Clear and Close strip at the
// top right, the scale strip under the title, the test panel along the
// right edge with Map test at its top, Clear test beside it and the list 60
// twips below them, and the grid below the scale strip up to the panel.
TEST_F(ScaledScoreWindowTest, ThePartsKeepTheirMarginsAndGaps)
{
    ScaledScoreWindow w;
    for (const QSize size : {QSize(1200, 700), QSize(900, 520)}) {
        w.resize(size);
        w.show();
        QApplication::processEvents();
        SCOPED_TRACE(size.width());
        const auto box = [&w](const char* name) {
            auto* c = child<QWidget>(w, name);
            return QRect(c->mapTo(&w, QPoint(0, 0)), c->size());
        };
        const QRect title = box("lblTitle"), strip = box("fraBtn"), scales = box("fraCreateScale"),
                    panel = box("fraTest"), map = box("cmdMapTest"), clear = box("cmdClearTest"),
                    list = box("lstvTest"), grid = box("grdScaleScore");
        EXPECT_EQ(title.left(), 8);
        EXPECT_EQ(std::min(title.top(), strip.top()), 8);
        EXPECT_EQ(w.width() - 1 - strip.right(), 8);
        EXPECT_EQ(scales.left(), 8);
        EXPECT_EQ(scales.top() - std::max(title.bottom(), strip.bottom()) - 1, 8);
        EXPECT_EQ(w.width() - 1 - panel.right(), 8);
        EXPECT_EQ(w.height() - 1 - panel.bottom(), 8);
        EXPECT_EQ(map.top() - panel.top(), 8);
        EXPECT_EQ(clear.left() - map.right() - 1, 8);
        EXPECT_EQ(list.top() - map.bottom() - 1, 4);
        EXPECT_EQ(panel.left() - grid.right() - 1, 8);
        EXPECT_EQ(w.height() - 1 - grid.bottom(), 8);
        EXPECT_EQ(grid.left(), 8);
    }
}
