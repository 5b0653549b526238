// The data window's EXTRACT DATA tab on a value database, offscreen: a show
// and its caption, what clears the shown table, the deletion questions and
// the range they use, Ctrl+Del on a row, and a REFRESH clicked during a show.

#include "dataview/ui/DataViewPanel.h"
#include "../ViewStoreFixture.h"
#include "DataTabWindow.h"
#include "core/Database.h"
#include "core/ProgramSettings.h"
#include "core/RunState.h"
#include "datacheck/ui/DataCheckWindow.h"
#include "dataview/ui/SheetExportPanel.h"
#include "shell/ModuleOpener.h"
#include "support/DataDatabase.h"
#include "support/PgServer.h"
#include "support/ScriptedMessages.h"
#include "support/TempProgramFolder.h"

#include <QApplication>
#include <QComboBox>
#include <QCursor>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

using namespace vendrel;

namespace {

class DataViewPanelTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        fixture = std::make_unique<test::ViewStoreFixture>(SqlEngine::Sqlite, 231, test::twoQuestionLayout());
        ASSERT_TRUE(fixture->error.isEmpty()) << fixture->error.toStdString();
        for (const char* form : {"100", "1000", "20"})
            fixture->read(QString::fromLatin1(form), 0, {"12", "A", "B"});
        fixture->read("100", 1, {"12", "C", "D"});
        runState().panelPasswordProtected = 0; // no tab and no command of the window is locked
        window = test::openDataTab();
        panel = window->findChild<DataViewPanel*>();
        ASSERT_NE(panel, nullptr);
        sheets = window->sheetList(DataCheckWindow::DataTab);
        ASSERT_GE(sheets->findData(qint64(231)), 0);
        sheets->setCurrentIndex(sheets->findData(qint64(231)));
        emit sheets->activated(sheets->currentIndex());
        grid = window->findChild<QTableView*>("DataGridEXT");
        caption = window->findChild<QLabel*>("DataGridEXTCaption");
        messages.shown.clear();
    }
    void TearDown() override { test::closeDataTab(window); }
    void click(const char* name) { QTest::mouseClick(window->findChild<QPushButton*>(name), Qt::LeftButton); }
    // With VENDREL_SHOTS set, the window as drawn goes to that folder.
    void shoot(const char* name)
    {
        const QString shots = qEnvironmentVariable("VENDREL_SHOTS");
        if (!shots.isEmpty()) window->grab().save(shots + QLatin1Char('/') + QLatin1String(name) + ".png");
    }
    QStringList forms() const
    {
        QStringList out;
        for (int r = 0; r < grid->model()->rowCount(); ++r)
            out << grid->model()->index(r, 0).data().toString() + "/" +
                       grid->model()->index(r, 1).data().toString();
        return out;
    }

    test::TempProgramFolder folder;
    test::ScriptedMessages messages;
    std::unique_ptr<test::ViewStoreFixture> fixture;
    std::unique_ptr<DataCheckWindow> window;
    DataViewPanel* panel = nullptr;
    QComboBox* sheets = nullptr;
    QTableView* grid = nullptr;
    QLabel* caption = nullptr;
};

} // namespace

TEST_F(DataViewPanelTest, RefreshShowsTheTableAndAChangeOfTypeOrRangeClearsIt)
{
    click("CommandDATA(0)");
    EXPECT_TRUE(messages.shown.isEmpty()) << messages.texts().join(" / ").toStdString();
    EXPECT_EQ(forms(), (QStringList{"100/0", "1000/0", "20/0", "100/1"}));
    EXPECT_EQ(caption->text(),
              sheets->currentText() + " (4 RECORDS)           [PRESS CTRL+DEL ON LIST TO DELETE ONE RECORD]");
    EXPECT_EQ(window->findChild<QLabel*>("Label3")->text(), "4 Records found!");
    if (const QString shots = qEnvironmentVariable("VENDREL_SHOTS"); !shots.isEmpty()) {
        window->resize(1280, 760);
        window->grab().save(shots + "/data-view-refresh.png");
    }

    // Another data type leaves the last show's caption over the empty grid.
    const QString shownCaption = caption->text();
    auto* type = window->findChild<QComboBox*>("cmbDataType");
    EXPECT_EQ(window->windowTitle(), "MANAGE DATA");
    QStringList types;
    for (int i = 0; i < type->count(); ++i)
        types << type->itemText(i);
    EXPECT_EQ(types, (QStringList{"Replaced Data", "Raw Data", "Both Data"}));
    type->setCurrentIndex(2);
    emit type->activated(2);
    EXPECT_EQ(grid->model()->rowCount(), 0);
    EXPECT_FALSE(panel->shown());
    EXPECT_EQ(caption->text(), shownCaption);

    click("CommandDATA(0)");
    ASSERT_TRUE(panel->shown());
    window->findChild<QLineEdit*>("txtIDFrom")->setText("3");
    click("CommandDATA(0)");
    EXPECT_FALSE(panel->shown()); // nothing found: nothing left for a delete to work on
    EXPECT_EQ(caption->text(), "NO RECORDS FOUND!");
    EXPECT_TRUE(messages.shown.isEmpty());
    click("CommandDATA(6)");
    EXPECT_EQ(messages.texts(), QStringList{"NO RECORDS FOUND!"});

    // Choosing a layout empties the caption and the grid, and puts the open
    // export panel away with its column lists emptied.
    window->findChild<QLineEdit*>("txtIDFrom")->clear();
    click("CommandDATA(0)");
    ASSERT_TRUE(panel->shown());
    click("CommandDATA(1)");
    auto* exportPanel = window->findChild<QWidget*>("FrameEXPORT");
    ASSERT_TRUE(exportPanel->isVisibleTo(window.get()));
    ASSERT_GT(window->findChild<QListWidget*>("ListFLD")->count(), 0);
    emit sheets->activated(sheets->currentIndex());
    EXPECT_FALSE(panel->shown());
    EXPECT_EQ(grid->model()->rowCount(), 0);
    EXPECT_EQ(caption->text(), "");
    EXPECT_FALSE(exportPanel->isVisibleTo(window.get()));
    EXPECT_EQ(window->findChild<QListWidget*>("ListFLD")->count(), 0);
    EXPECT_EQ(window->findChild<QListWidget*>("ListFLDG")->count(), 0);
}

// The shown table's columns are as wide as the widest text of the rows in
// sight, the caption counted too: its width in twips plus 8 a character and
// 100 more. A long answer is not cut at any width of our own.
TEST_F(DataViewPanelTest, EachColumnFitsTheWidestTextInSightCaptionIncluded)
{
    const QString longAnswer = QString(120, 'W');
    fixture->read("30", 0, {"12", longAnswer, "B"});
    window->resize(1280, 760);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    click("CommandDATA(0)");
    ASSERT_EQ(grid->model()->rowCount(), 5) << messages.texts().join(" / ").toStdString();
    const QFontMetrics metrics = grid->fontMetrics();
    const auto padded = [&](const QString& text) {
        const QString t = text.trimmed();
        return (metrics.horizontalAdvance(t) * 15 + 8 * int(t.size()) + 100 + 7) / 15;
    };
    const QAbstractItemModel* model = grid->model();
    int longColumn = -1;
    for (int c = 0; c < model->columnCount(); ++c) {
        const QString caption = model->headerData(c, Qt::Horizontal).toString();
        int widest = padded(caption);
        for (int r = 0; r < model->rowCount(); ++r) {
            const QString text = model->index(r, c).data().toString();
            if (text == longAnswer) longColumn = c;
            widest = std::max(widest, padded(text));
        }
        EXPECT_EQ(grid->columnWidth(c), widest) << caption.toStdString();
    }
    ASSERT_GE(longColumn, 0);
    EXPECT_GT(grid->columnWidth(longColumn), metrics.horizontalAdvance(longAnswer));
}

// While the table is built the status line says "Refreshing....." under
// the hourglass and the bar rises by one with every value row (four
// readings of Info, Info1 and two questions: 16); at the end it stands at
// 0, the status line counts the table rows and the pointer is the default.
TEST_F(DataViewPanelTest, TheBarCountsEveryValueRowUnderTheHourglass)
{
    auto* bar = window->findChild<QProgressBar*>("ProgressBar1");
    auto* status = window->findChild<QLabel*>("Label3");
    ASSERT_NE(bar, nullptr);
    ASSERT_NE(status, nullptr);
    QList<int> values;
    QStringList meanwhile;
    QObject::connect(bar, &QProgressBar::valueChanged, [&](int value) {
        values << value;
        const QCursor* pointer = QApplication::overrideCursor();
        meanwhile << QStringLiteral("%1/%2 %3 %4")
                         .arg(value)
                         .arg(bar->maximum())
                         .arg(status->text())
                         .arg(pointer && pointer->shape() == Qt::WaitCursor ? "busy" : "default");
        if (const QString shots = qEnvironmentVariable("VENDREL_SHOTS"); !shots.isEmpty() && value == 8)
            window->grab().save(shots + "/data-view-counting.png");
    });
    click("CommandDATA(0)");
    EXPECT_TRUE(messages.shown.isEmpty()) << messages.texts().join(" / ").toStdString();
    ASSERT_EQ(forms().size(), 4);
    QStringList everyRow;
    for (int row = 1; row <= 16; ++row)
        everyRow << QStringLiteral("%1/16 Refreshing..... busy").arg(row);
    // The bar may already stand at 0 when the show starts it there.
    if (!meanwhile.isEmpty() && meanwhile.first().startsWith("0/")) meanwhile.removeFirst();
    ASSERT_FALSE(meanwhile.isEmpty());
    EXPECT_TRUE(meanwhile.last().startsWith("0/16 ")) << meanwhile.last().toStdString();
    meanwhile.removeLast();
    EXPECT_EQ(meanwhile, everyRow);
    EXPECT_EQ(bar->value(), 0);
    EXPECT_EQ(status->text(), "4 Records found!");
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

// A value row whose block the layout does not know, or whose block has no
// output column row, stops the show with its message: the status line is
// emptied, the bar stands at 0, and the previous table and caption stay.
TEST_F(DataViewPanelTest, AValueRowTheLayoutCannotPlaceStopsTheShowAndKeepsTheLastTable)
{
    click("CommandDATA(0)");
    ASSERT_EQ(forms().size(), 4);
    const QString shownCaption = caption->text();
    const struct
    {
        const char* what;
        const char* valueSql; // on the value database
        const char* dataSql;  // on the data database
        QString message;
    } cases[] = {
        {"block unknown to the layout", "UPDATE TBLDATA SET BLKNM='9' WHERE FRMID='20' AND BLKNM='4'",
         nullptr, "SHEET LAYOUT AND READ DATA NOT MATCH, DELETE READ DATA AND READ AGAIN!"},
        {"block without an output column row", "UPDATE TBLDATA SET BLKNM='4' WHERE BLKNM='9'",
         "DELETE FROM T000MASTER WHERE MSTID=612 AND CRIT1=231 AND NAME='4'",
         "INVALID OUTPUT SETTING, DELETE AND RECREATE OUTPUT SETTING"},
    };
    QString error;
    Connection values = Connection::openSqlite(fixture->data.folder + "OMRVALUE_231.mdb", &error);
    ASSERT_TRUE(values.isValid()) << error.toStdString();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(database().execute(QString::fromLatin1(c.valueSql), values).ok());
        if (c.dataSql) {
            ASSERT_TRUE(database().execute(QString::fromLatin1(c.dataSql), fixture->data.db).ok());
        }
        messages.shown.clear();
        click("CommandDATA(0)");
        EXPECT_EQ(messages.texts(), QStringList{c.message});
        EXPECT_EQ(messages.shown.value(0).icon, MessageIcon::Warning);
        EXPECT_EQ(window->findChild<QLabel*>("Label3")->text(), "");
        EXPECT_EQ(window->findChild<QProgressBar*>("ProgressBar1")->value(), 0);
        EXPECT_TRUE(panel->shown());
        EXPECT_EQ(forms(), (QStringList{"100/0", "1000/0", "20/0", "100/1"}));
        EXPECT_EQ(caption->text(), shownCaption);
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    }
}

TEST_F(DataViewPanelTest, WithoutAChosenSheetACommandAsksForOneAndKeepsTheView)
{
    click("CommandDATA(0)");
    ASSERT_EQ(forms().size(), 4);
    sheets->setCurrentIndex(-1);
    for (const char* command : {"CommandDATA(0)", "CommandDATA(6)"}) {
        messages.shown.clear();
        click(command);
        EXPECT_EQ(messages.texts(), QStringList{"SELECT SHEET!"}) << command;
        EXPECT_EQ(forms().size(), 4) << command;
        EXPECT_TRUE(panel->shown()) << command;
    }
}

// With the read data on a server, every command of the tab first reaches
// it: CANCEL and EXPORT GRID as well as REFRESH GRID and DELETE DATA say
// when it cannot be reached and leave the grid empty under that caption;
// the export panel stays as it was. Without a chosen layout CANCEL asks
// for one first.
TEST_F(DataViewPanelTest, EveryCommandFirstReachesTheServersReadData)
{
    click("CommandDATA(0)");
    ASSERT_TRUE(panel->shown());
    click("CommandDATA(1)");
    auto* exportPanel = panel->exportPanel();
    ASSERT_TRUE(exportPanel->isVisibleTo(window.get()));

    runState().install.readStore = true;
    ASSERT_TRUE(ProgramSettings(runState().dataConnection).setLoginText(56, QString()).ok());
    // The panel of a window never shown has no size to click in: its
    // buttons are pressed as a key would press them.
    const auto press = [&](const char* name) { window->findChild<QPushButton*>(name)->click(); };
    for (const char* command : {"CommandDATA(5)", "CommandDATA(1)", "CommandDATA(0)", "CommandDATA(6)"}) {
        SCOPED_TRACE(command);
        messages.shown.clear();
        press(command);
        EXPECT_EQ(messages.texts(),
                  QStringList{"UNABLE TO CONNECT WITH SQL SERVER!\r\nSQL SERVER CREDENTIALS ARE MISSING!"});
        EXPECT_EQ(messages.shown.value(0).icon, MessageIcon::Warning);
        EXPECT_FALSE(panel->shown());
        EXPECT_EQ(grid->model()->rowCount(), 0);
        EXPECT_EQ(caption->text(), "UNABLE TO CONNECT WITH SQL SERVER!");
        EXPECT_TRUE(exportPanel->isVisibleTo(window.get()));
    }
    runState().install.readStore = false;

    sheets->setCurrentIndex(-1);
    messages.shown.clear();
    press("CommandDATA(5)");
    EXPECT_EQ(messages.texts(), QStringList{"SELECT SHEET!"});
    EXPECT_TRUE(exportPanel->isVisibleTo(window.get()));
    sheets->setCurrentIndex(sheets->findData(qint64(231)));
    press("CommandDATA(5)");
    EXPECT_FALSE(exportPanel->isVisibleTo(window.get()));
}

// A layout whose blocks are gone by the time of a show has no reading
// template to make its output columns from: the show says so and the
// previous view stays.
TEST_F(DataViewPanelTest, ALayoutWithoutBlocksIsSaidAndTheViewStays)
{
    click("CommandDATA(0)");
    ASSERT_TRUE(panel->shown());
    const QString shownCaption = caption->text();
    for (const char* sql :
         {"DELETE FROM T600BLOCK WHERE SHEETID=231", "DELETE FROM T000MASTER WHERE MSTID=612 AND CRIT1=231"})
        ASSERT_TRUE(database().execute(QString::fromLatin1(sql), fixture->data.db).ok()) << sql;
    messages.shown.clear();
    click("CommandDATA(0)");
    EXPECT_EQ(messages.texts(), QStringList{"SHEET DATA NOT FOUND!"});
    EXPECT_EQ(messages.shown.value(0).icon, MessageIcon::Warning);
    EXPECT_TRUE(panel->shown());
    EXPECT_EQ(forms(), (QStringList{"100/0", "1000/0", "20/0", "100/1"}));
    EXPECT_EQ(caption->text(), shownCaption);
}

// The stored reading template holds the sheet chosen last anywhere: the
// reading window's choice of another layout replaces it. The show builds
// from the layout's own blocks, so it still shows this layout's forms.
TEST_F(DataViewPanelTest, AnotherWindowsTemplateLeavesTheShowWhole)
{
    ASSERT_GT(
        test::rowTexts(fixture->data.db, "SELECT ID FROM T603ANSWER WHERE EXID=0 AND SHEETID=231").size(), 0);
    for (const char* sql : {"DELETE FROM T603ANSWER WHERE EXID=0",
                            "INSERT INTO T603ANSWER (EXID, SHEETID, BLOCKID) VALUES (0, 232, 'Info')"})
        ASSERT_TRUE(database().execute(QString::fromLatin1(sql), fixture->data.db).ok()) << sql;
    click("CommandDATA(0)");
    EXPECT_TRUE(messages.shown.isEmpty()) << messages.texts().join(" / ").toStdString();
    EXPECT_EQ(forms(), (QStringList{"100/0", "1000/0", "20/0", "100/1"}));
    EXPECT_GT(grid->model()->columnCount(), 7);
}

// The export panel lies over the grid: a click in the grid, a scroll of
// it and another data type each put it away.
TEST_F(DataViewPanelTest, WorkingInTheGridOrAnotherDataTypePutsTheExportPanelAway)
{
    click("CommandDATA(0)");
    ASSERT_TRUE(panel->shown());
    auto* exportPanel = panel->exportPanel();
    auto* type = window->findChild<QComboBox*>("cmbDataType");
    const struct
    {
        const char* what;
        std::function<void()> act;
    } cases[] = {
        {"grid click", [&] { emit grid->clicked(grid->model()->index(1, 0)); }},
        {"vertical scroll", [&] { emit grid->verticalScrollBar()->valueChanged(1); }},
        {"horizontal scroll", [&] { emit grid->horizontalScrollBar()->valueChanged(1); }},
        {"data type",
         [&] {
             type->setCurrentIndex(1);
             emit type->activated(1);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        click("CommandDATA(0)");
        click("CommandDATA(1)");
        ASSERT_TRUE(exportPanel->isVisibleTo(window.get()));
        c.act();
        EXPECT_FALSE(exportPanel->isVisibleTo(window.get()));
    }
    EXPECT_FALSE(panel->shown()) << "another data type shows nothing until the next show";
    EXPECT_EQ(grid->model()->rowCount(), 0);
}

// A sheet chosen on another tab of the window clears the data view too:
// the table, the grid's caption and the export panel with its lists.
TEST_F(DataViewPanelTest, AChoiceOnAnotherTabEmptiesTheView)
{
    click("CommandDATA(0)");
    click("CommandDATA(1)");
    ASSERT_TRUE(panel->shown());
    ASSERT_TRUE(panel->exportPanel()->isVisibleTo(window.get()));
    auto* tabs = window->findChild<QTabWidget*>("SSTab1");
    tabs->setCurrentIndex(DataCheckWindow::CheckTab);
    QComboBox* check = window->sheetList(DataCheckWindow::CheckTab);
    ASSERT_GE(check->findData(qint64(231)), 0);
    check->setCurrentIndex(check->findData(qint64(231)));
    emit check->activated(check->currentIndex());
    EXPECT_FALSE(panel->shown());
    EXPECT_EQ(grid->model()->rowCount(), 0);
    EXPECT_EQ(caption->text(), "");
    EXPECT_FALSE(panel->exportPanel()->isVisibleTo(window.get()));
}

TEST_F(DataViewPanelTest, DeleteTakesTheRangeTheBoxesHoldWhenPressed)
{
    window->findChild<QLineEdit*>("txtIDFrom")->setText("100");
    window->findChild<QLineEdit*>("txtIDTo")->setText("199");
    click("CommandDATA(0)");
    ASSERT_EQ(forms(), (QStringList{"100/0", "1000/0", "100/1"}));
    // The boxes change after the show: the deletion takes them as they are
    // now ("20" is above "100" as a text).
    auto* to = window->findChild<QLineEdit*>("txtIDTo");
    to->setText("");
    // DELETE DATA puts the export panel away first, whatever the answer.
    click("CommandDATA(1)");
    ASSERT_TRUE(panel->exportPanel()->isVisibleTo(window.get()));
    messages.answer(MessageAnswer::No);
    click("CommandDATA(6)");
    EXPECT_FALSE(panel->exportPanel()->isVisibleTo(window.get()));
    EXPECT_EQ(messages.texts(), QStringList{"WOULD YOU LIKE TO REMOVE ALL DATA FOR THIS SHEET?"});
    EXPECT_EQ(forms(), (QStringList{"100/0", "1000/0", "100/1"}));

    to->setText("1000");
    messages.answer(MessageAnswer::Yes);
    click("CommandDATA(6)");
    EXPECT_EQ(messages.shown.size(), 2); // no picture: no picture question
    to->setText("");
    window->findChild<QLineEdit*>("txtIDFrom")->setText("");
    click("CommandDATA(0)");
    EXPECT_EQ(forms(), (QStringList{"20/0"}));
}

TEST_F(DataViewPanelTest, DeleteKeepsToTheLayoutShown)
{
    click("CommandDATA(0)");
    ASSERT_EQ(forms().size(), 4);
    // Another tab chose another layout, and the list shows it on coming back.
    fixture->data.exec("INSERT INTO T600SHEET (SHEETID, SHEETNM) VALUES (232, 'Other')");
    fixture->data.exec(
        "INSERT INTO T600BLOCK (SHEETID, BLOCKID, BLKNM, BOXX, BOXY, HOR, VER, BLOCKTYPE) VALUES "
        "(232, 1, 'Info', 1, 1, 4, 1, 7), (232, 2, 'QUESTION', 1, 1, 4, 1, 0)");
    auto* tabs = window->findChild<QTabWidget*>("SSTab1");
    tabs->setCurrentIndex(DataCheckWindow::CheckTab);
    tabs->setCurrentIndex(DataCheckWindow::DataTab);
    ASSERT_GE(sheets->findData(qint64(232)), 0);
    sheets->setCurrentIndex(sheets->findData(qint64(232)));
    messages.answer(MessageAnswer::Yes);
    click("CommandDATA(6)");
    EXPECT_EQ(messages.texts(), QStringList{"NO RECORDS FOUND!"});
    sheets->setCurrentIndex(sheets->findData(qint64(231)));
    click("CommandDATA(0)");
    EXPECT_EQ(forms().size(), 4);
}

TEST_F(DataViewPanelTest, CtrlDelRemovesTheReadingOfTheCurrentRow)
{
    // Nothing shown yet: Ctrl+Del does nothing and says nothing.
    grid->setFocus();
    QTest::keyClick(grid, Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_TRUE(messages.shown.isEmpty()) << messages.texts().join(" / ").toStdString();
    click("CommandDATA(0)");
    auto* exportPanel = window->findChild<QWidget*>("FrameEXPORT");
    grid->setFocus();
    grid->setCurrentIndex(grid->model()->index(3, 0)); // 100, repeat 1
    // Delete alone and Ctrl+Shift+Del delete nothing, but close the export panel.
    for (const Qt::KeyboardModifiers modifiers :
         {Qt::KeyboardModifiers(Qt::NoModifier),
          Qt::KeyboardModifiers(Qt::ControlModifier | Qt::ShiftModifier)}) {
        click("CommandDATA(1)");
        ASSERT_TRUE(exportPanel->isVisibleTo(window.get()));
        grid->setFocus();
        QTest::keyClick(grid, Qt::Key_Delete, modifiers);
        EXPECT_FALSE(exportPanel->isVisibleTo(window.get())) << int(modifiers);
    }
    EXPECT_TRUE(messages.shown.isEmpty());
    messages.answer(MessageAnswer::Yes);
    QTest::keyClick(grid, Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(messages.texts(), QStringList{"Would you like to REMOVE this entry?"});
    EXPECT_EQ(forms(), (QStringList{"100/0", "1000/0", "20/0"}));
}

// The data tab's duplex merge puts the open export panel away before it
// asks anything, here before it finds no second side.
TEST_F(DataViewPanelTest, TheDuplexMergeClosesTheExportPanelFirst)
{
    click("CommandDATA(0)");
    click("CommandDATA(1)");
    auto* exportPanel = window->findChild<QWidget*>("FrameEXPORT");
    ASSERT_TRUE(exportPanel->isVisibleTo(window.get()));
    click("cmdMergeData");
    EXPECT_FALSE(exportPanel->isVisibleTo(window.get()));
    EXPECT_EQ(messages.texts(), QStringList{"DUPLEX SHEETS DATA ARE NOT FOUND!"});
}

// Both deletions ask about the stored pictures of what they delete, show
// the layout again through the range boxes, and name the value database
// they cannot open.
TEST_F(DataViewPanelTest, DeletionsAskAboutPicturesShowAgainAndNameAFileTheyCannotOpen)
{
    const QString valueFile = fixture->data.folder + "OMRVALUE_231.mdb";
    {
        QString error;
        Connection values = Connection::openSqlite(valueFile, &error);
        ASSERT_TRUE(values.isValid()) << error.toStdString();
        ASSERT_TRUE(database()
                        .execute("INSERT INTO TBLPHOTO (ID, SHEETID, FRMID, STN, PICTYPE, PIC, SHEETREADID) "
                                 "VALUES (1, 231, '1000', 0, 5, X'00', 1)",
                                 values)
                        .ok());
    }
    const auto storedPictures = [&] {
        QString error;
        Connection values = Connection::openSqlite(valueFile, &error);
        return database().query("SELECT COUNT(*) FROM TBLPHOTO", values)->value(0).toInt();
    };
    click("CommandDATA(0)");
    ASSERT_EQ(forms(), (QStringList{"100/0", "1000/0", "20/0", "100/1"}));

    // A range no form lies in: the question comes all the same, nothing
    // goes, and the show that follows takes the boxes as they stand.
    auto* from = window->findChild<QLineEdit*>("txtIDFrom");
    auto* to = window->findChild<QLineEdit*>("txtIDTo");
    from->setText("300");
    to->setText("399");
    messages.answer(MessageAnswer::Yes);
    click("CommandDATA(6)");
    EXPECT_EQ(messages.texts(), QStringList{"WOULD YOU LIKE TO REMOVE ALL DATA FOR THIS SHEET?"});
    EXPECT_EQ(messages.shown.value(0).buttons, MessageButtons::YesNo);
    EXPECT_EQ(messages.shown.value(0).icon, MessageIcon::Question);
    EXPECT_FALSE(panel->shown());
    EXPECT_TRUE(caption->text().contains("NO RECORDS FOUND!")) << caption->text().toStdString();
    from->setText("");
    to->setText("");
    click("CommandDATA(0)");
    ASSERT_EQ(forms(), (QStringList{"100/0", "1000/0", "20/0", "100/1"}));

    // Ctrl+Del on the reading with a stored picture: asked about it too; No
    // keeps the picture, the reading goes and the grid shows the rest.
    messages.shown.clear();
    messages.answer(MessageAnswer::Yes);
    messages.answer(MessageAnswer::No);
    grid->setFocus();
    grid->setCurrentIndex(grid->model()->index(1, 0));
    QTest::keyClick(grid, Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(messages.texts(),
              (QStringList{"Would you like to REMOVE this entry?", "Do you want to delete Image(s) also?"}));
    EXPECT_EQ(messages.shown.value(1).buttons, MessageButtons::YesNo);
    EXPECT_EQ(messages.shown.value(1).icon, MessageIcon::Question);
    EXPECT_EQ(forms(), (QStringList{"100/0", "20/0", "100/1"}));
    EXPECT_EQ(storedPictures(), 1);
    shoot("data-view-after-ctrl-del");

    // The value database gone: both name the file they could not open,
    // delete nothing and leave the grid as it was.
    ASSERT_TRUE(QFile::rename(valueFile, fixture->data.folder + "put aside.mdb"));
    const QString cannotOpen = "UNABLE TO CONNECT WITH EXTERNAL DATABASE!\r" + valueFile;
    messages.shown.clear();
    messages.answer(MessageAnswer::Yes);
    click("CommandDATA(6)");
    messages.answer(MessageAnswer::Yes);
    grid->setFocus();
    grid->setCurrentIndex(grid->model()->index(0, 0));
    QTest::keyClick(grid, Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(messages.texts(), (QStringList{"WOULD YOU LIKE TO REMOVE ALL DATA FOR THIS SHEET?", cannotOpen,
                                             "Would you like to REMOVE this entry?", cannotOpen}));
    EXPECT_EQ(messages.shown.value(1).icon, MessageIcon::Warning);
    EXPECT_TRUE(panel->shown());
    EXPECT_EQ(forms(), (QStringList{"100/0", "20/0", "100/1"}));
    EXPECT_FALSE(QFile::exists(valueFile)) << "no empty value database is made in its place";
}

TEST_F(DataViewPanelTest, ARefreshClickedDuringAShowIsIgnored)
{
    // Enough readings for the show to report progress, during which the window takes clicks.
    for (int i = 0; i < 200; ++i)
        fixture->read(QStringLiteral("5%1").arg(i, 3, 10, QLatin1Char('0')), 0, {"12", "A", "B"});
    auto* refresh = window->findChild<QPushButton*>("CommandDATA(0)");
    int clicks = 0, shows = 0;
    QObject::connect(refresh, &QPushButton::clicked, [&] { ++clicks; });
    QObject::connect(grid->model(), &QAbstractItemModel::modelReset, [&] { ++shows; });
    // Queued now, delivered while the show lets the window process its events.
    bool typeLockedMeanwhile = false;
    QTimer::singleShot(0, refresh, [&, refresh] {
        typeLockedMeanwhile = !window->findChild<QComboBox*>("cmbDataType")->isEnabled();
        refresh->click();
    });
    refresh->click();
    EXPECT_TRUE(QTest::qWaitFor([&] { return clicks == 2; }, 10000));
    EXPECT_EQ(clicks, 2);
    EXPECT_EQ(shows, 1);
    EXPECT_TRUE(typeLockedMeanwhile);
    EXPECT_TRUE(window->findChild<QComboBox*>("cmbDataType")->isEnabled());
    EXPECT_EQ(grid->model()->rowCount(), 204);
    EXPECT_TRUE(messages.shown.isEmpty());
}

TEST_F(DataViewPanelTest, WithoutTheLayoutsValueDatabaseTheShowNamesTheTestsFiles)
{
    click("CommandDATA(0)");
    ASSERT_EQ(forms().size(), 4);
    auto* exportPanel = window->findChild<QWidget*>("FrameEXPORT");
    click("CommandDATA(1)");
    ASSERT_TRUE(exportPanel->isVisibleTo(window.get()));
    // The layout's reads now stand in a test's value database only.
    const QString own = fixture->data.folder + "OMRVALUE_231.mdb";
    ASSERT_TRUE(QFile::rename(own, fixture->data.folder + "OMRVALUE_231(21).mdb"));
    click("CommandDATA(0)");
    ASSERT_EQ(messages.shown.size(), 1);
    const QString text = messages.shown[0].text;
    EXPECT_TRUE(text.startsWith("DATA NOT READ FOR THIS SHEET!")) << text.toStdString();
    EXPECT_TRUE(text.contains("OMRVALUE_231.mdb")) << text.toStdString();
    EXPECT_TRUE(text.contains("OMRVALUE_231(21).mdb (4 forms)")) << text.toStdString();
    // The view stays as it was, the export panel is closed.
    EXPECT_TRUE(panel->shown());
    EXPECT_EQ(forms().size(), 4);
    EXPECT_FALSE(exportPanel->isVisibleTo(window.get()));

    // Nothing of the layout anywhere: the message alone.
    messages.shown.clear();
    ASSERT_TRUE(QFile::remove(fixture->data.folder + "OMRVALUE_231(21).mdb"));
    click("CommandDATA(0)");
    ASSERT_EQ(messages.shown.size(), 1);
    EXPECT_EQ(messages.shown[0].text, "DATA NOT READ FOR THIS SHEET!");
    EXPECT_EQ(messages.shown[0].icon, MessageIcon::Warning);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr); // this ending too gives the default pointer back
}

TEST_F(DataViewPanelTest, PanelPasswordProtectionDisablesDeleteData)
{
    EXPECT_TRUE(window->findChild<QPushButton*>("CommandDATA(6)")->isEnabled());
    test::closeDataTab(window);
    runState().panelPasswordProtected = 1;
    window = test::openDataTab();
    runState().panelPasswordProtected = 0;
    EXPECT_FALSE(window->findChild<QPushButton*>("CommandDATA(6)")->isEnabled());
    EXPECT_TRUE(window->findChild<QPushButton*>("CommandDATA(0)")->isEnabled());
}

// The data tab with the read data kept on the server: layout 231 of the
// fixture's server chosen, as an operator chooses it.
struct ServerStoreDataTab
{
    explicit ServerStoreDataTab(test::ViewStoreFixture& fixture)
    {
        runState().panelPasswordProtected = 0;
        runState().install.readStore = true;
        window = test::openDataTab();
        window->openReadDataServer = fixture.access().openServer;
        auto* tabs = window->findChild<QTabWidget*>("SSTab1");
        tabs->setCurrentIndex(DataCheckWindow::CheckTab);
        tabs->setCurrentIndex(DataCheckWindow::DataTab);
        QComboBox* sheets = window->sheetList(DataCheckWindow::DataTab);
        ready = sheets->findData(qint64(231)) >= 0;
        sheets->setCurrentIndex(sheets->findData(qint64(231)));
        emit sheets->activated(sheets->currentIndex());
    }
    ~ServerStoreDataTab()
    {
        if (window) test::closeDataTab(window);
        runState().install.readStore = false;
    }
    std::unique_ptr<DataCheckWindow> window;
    bool ready = false;
};

// With the read data on the server, a layout whose form table is gone says
// "READ DATA NOT FOUND!" and leaves nothing shown under that caption.
TEST(DataViewServerTest, AFormTableGoneFromTheServerIsSaidAndNothingStaysShown)
{
    VENDREL_REQUIRE_PG();
    test::TempProgramFolder folder;
    test::ScriptedMessages messages;
    test::ViewStoreFixture fixture(SqlEngine::Postgres, 231, test::twoQuestionLayout());
    ASSERT_TRUE(fixture.error.isEmpty()) << fixture.error.toStdString();
    fixture.read("100", 0, {"12", "A", "B"});
    fixture.read("20", 0, {"12", "C", "D"});
    ServerStoreDataTab tab(fixture);
    ASSERT_TRUE(tab.ready);
    auto& window = tab.window;
    auto* panel = window->findChild<DataViewPanel*>();
    auto* grid = window->findChild<QTableView*>("DataGridEXT");
    auto* caption = window->findChild<QLabel*>("DataGridEXTCaption");
    window->findChild<QPushButton*>("CommandDATA(0)")->click();
    ASSERT_TRUE(panel->shown()) << messages.texts().join(" / ").toStdString();
    ASSERT_EQ(grid->model()->rowCount(), 2);
    const QString shownCaption = caption->text();

    // The form table there but its value or picture table gone: the read
    // data is not there, and the last show stays as it was.
    for (const char* table : {"TBLVALUES_231", "TBLPHOTOS_231"}) {
        SCOPED_TRACE(table);
        ASSERT_TRUE(
            database()
                .execute(QStringLiteral("ALTER TABLE %1 RENAME TO PUT_ASIDE").arg(QLatin1String(table)),
                         fixture.server)
                .ok());
        messages.shown.clear();
        window->findChild<QPushButton*>("CommandDATA(0)")->click();
        EXPECT_EQ(messages.texts(), QStringList{"DATA NOT READ FOR THIS SHEET!"});
        EXPECT_EQ(messages.shown.value(0).icon, MessageIcon::Warning);
        EXPECT_TRUE(panel->shown());
        EXPECT_EQ(grid->model()->rowCount(), 2);
        EXPECT_EQ(caption->text(), shownCaption);
        ASSERT_TRUE(
            database()
                .execute(QStringLiteral("ALTER TABLE PUT_ASIDE RENAME TO %1").arg(QLatin1String(table)),
                         fixture.server)
                .ok());
    }

    ASSERT_TRUE(database().execute("DROP TABLE TBLDATA_231", fixture.server).ok());
    messages.shown.clear();
    window->findChild<QPushButton*>("CommandDATA(0)")->click();
    EXPECT_EQ(messages.texts(), QStringList{"READ DATA NOT FOUND!"});
    EXPECT_EQ(messages.shown.value(0).icon, MessageIcon::Warning);
    EXPECT_FALSE(panel->shown());
    EXPECT_EQ(grid->model() ? grid->model()->rowCount() : 0, 0);
    EXPECT_EQ(caption->text(), "READ DATA NOT FOUND!");
}

// DELETE DATA with the read data on the server: a range keeps the three
// tables and the forms outside it; the whole layout with its pictures kept
// keeps the tables too; the whole layout without pictures drops them, and
// the show that follows says the read data are not there.
TEST(DataViewServerTest, DeletingOnTheServerDropsTheTablesOnlyWithTheWholeLayoutAndItsPictures)
{
    VENDREL_REQUIRE_PG();
    test::TempProgramFolder folder;
    test::ScriptedMessages messages;
    test::ViewStoreFixture fixture(SqlEngine::Postgres, 231, test::twoQuestionLayout());
    ASSERT_TRUE(fixture.error.isEmpty()) << fixture.error.toStdString();
    for (const char* form : {"100", "20", "300"})
        fixture.read(QString::fromLatin1(form), 0, {"12", "A", "B"});
    // A picture of form 100 (its reading is the first one).
    ASSERT_TRUE(
        database()
            .execute("INSERT INTO tblphotos_231 (SRID, PTID, PIC) VALUES (1, 5, 'one')", fixture.server)
            .ok());
    ServerStoreDataTab tab(fixture);
    ASSERT_TRUE(tab.ready);
    auto& window = tab.window;
    auto* grid = window->findChild<QTableView*>("DataGridEXT");
    auto* caption = window->findChild<QLabel*>("DataGridEXTCaption");
    const auto click = [&](const char* name) { window->findChild<QPushButton*>(name)->click(); };
    const auto count = [&](const char* table) {
        return test::rowTexts(fixture.server,
                              QStringLiteral("SELECT COUNT(*) FROM %1").arg(QLatin1String(table)));
    };
    const auto tables = [&] {
        return test::rowTexts(fixture.server, "SELECT relname FROM pg_class WHERE relname IN "
                                              "('tbldata_231','tblvalues_231','tblphotos_231') ORDER BY 1");
    };
    const QStringList all{"tbldata_231", "tblphotos_231", "tblvalues_231"};
    click("CommandDATA(0)");
    ASSERT_EQ(grid->model()->rowCount(), 3) << messages.texts().join(" / ").toStdString();

    // From "3" on: form 300 goes ("20" lies below "3" as a text), no picture is asked about.
    window->findChild<QLineEdit*>("txtIDFrom")->setText("3");
    messages.shown.clear();
    messages.answer(MessageAnswer::Yes);
    click("CommandDATA(6)");
    EXPECT_EQ(messages.texts(), QStringList{"WOULD YOU LIKE TO REMOVE ALL DATA FOR THIS SHEET?"});
    EXPECT_EQ(tables(), all);
    EXPECT_EQ(test::rowTexts(fixture.server, "SELECT FRMID FROM tbldata_231 ORDER BY FRMID"),
              (QStringList{"100", "20"}));
    EXPECT_EQ(count("tblvalues_231"), QStringList{"8"}); // four blocks each

    // The whole layout, its picture kept: the rows go, the tables and the picture stay.
    window->findChild<QLineEdit*>("txtIDFrom")->setText("");
    click("CommandDATA(0)");
    messages.shown.clear();
    messages.answer(MessageAnswer::Yes);
    messages.answer(MessageAnswer::No);
    click("CommandDATA(6)");
    EXPECT_EQ(messages.texts(), (QStringList{"WOULD YOU LIKE TO REMOVE ALL DATA FOR THIS SHEET?",
                                             "Do you want to delete Image(s) also?"}));
    EXPECT_EQ(tables(), all);
    EXPECT_EQ(count("tbldata_231"), QStringList{"0"});
    EXPECT_EQ(count("tblvalues_231"), QStringList{"0"});
    EXPECT_EQ(count("tblphotos_231"), QStringList{"1"});
    EXPECT_TRUE(caption->text().contains("NO RECORDS FOUND!")) << caption->text().toStdString();

    // A new reading, deleted with the whole layout: the old picture is no
    // longer one of its forms', so nothing is asked about pictures, the
    // three tables are dropped and the show says so.
    fixture.read("400", 0, {"12", "C", "D"});
    click("CommandDATA(0)");
    ASSERT_EQ(grid->model()->rowCount(), 1);
    messages.shown.clear();
    messages.answer(MessageAnswer::Yes);
    click("CommandDATA(6)");
    EXPECT_EQ(messages.texts(),
              (QStringList{"WOULD YOU LIKE TO REMOVE ALL DATA FOR THIS SHEET?", "READ DATA NOT FOUND!"}));
    EXPECT_TRUE(tables().isEmpty());
    EXPECT_EQ(caption->text(), "READ DATA NOT FOUND!");
}
