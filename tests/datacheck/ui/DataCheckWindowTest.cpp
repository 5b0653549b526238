// The data window on a temporary data database and value database: what
// each mode shows, the sheet choice, the check kinds, ticking, counting and
// sorting of the record list.

#include "datacheck/ui/DataCheckWindow.h"
#include "../ReadStoreFixture.h"
#include "core/Language.h"
#include "core/PanelPassword.h"
#include "core/ProgramSettings.h"
#include "core/RunState.h"
#include "datacheck/ui/DataWindowTabs.h"
#include "datacheck/ui/RecordListModel.h"
#include "platform/db/FileUseLock.h"
#include "schema/BaseSchema.h"
#include "schema/SchemaUpgrader.h"
#include "shell/Extension.h"
#include "shell/MainWindow.h"
#include "shell/ModuleOpener.h"
#include "shell/PreferencesRequest.h"
#include "support/DataDatabase.h"
#include "support/GridKeys.h"
#include "support/PgServer.h"
#include "support/ScriptedMessages.h"
#include "support/TempProgramFolder.h"

#include <QAbstractButton>
#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QCursor>
#include <QDateTime>
#include <QDesktopServices>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFont>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QSqlError>
#include <QSqlQuery>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QUrl>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <tuple>

using namespace vendrel;

namespace {

// Drives real DataCheckWindow objects against SQLite files in a program folder made for the test:
// controls are found by object name and clicked, then widgets, message texts and stored rows are
// read back. The fixture opens and seeds the data database and hands it to RunState, from where
// the window reaches it; value databases lie beside it as files named after the sheet or the test.
// The usual path is to turn to a tab, choose a sheet, press the search button and work on the
// listed reads. RunState is shared by the whole process, so a flag set there by one test must be
// put back before the next.
constexpr qint64 Sheet = 1000001;

// Takes the addresses the window would open in the browser.
class HelpPages : public QObject
{
    Q_OBJECT
public slots:
    // QDesktopServices calls this by its name as text, so it has to stay a slot called "open" that
    // takes a QUrl. A rename would still compile, and the help click would then leave the list
    // empty.
    void open(const QUrl& url) { opened << url; }

public:
    // Addresses in the order they came in; the help test expects exactly one after one click.
    QList<QUrl> opened;
};

// GoogleTest builds a new object of this class for every test, so the folder, the database, the
// scripted messages and the password counters start anew. What lives in RunState does not: SetUp
// assigns three of its fields and TearDown gives back the connection. A test that sets a station,
// read store or sibling flag has to reset it itself.
class DataCheckWindowTest : public ::testing::Test
{
protected:
    // The order matters: the base schema must exist before it can be upgraded, and the upgrader is
    // given no connection, so RunState must hold one before upgrade() is called. A failed ASSERT
    // in here makes GoogleTest skip the test body, so no test runs on a half-built database.
    void SetUp() override
    {
        // File names are appended to this text without a separator (d + "DBOMR12.mdb"), so it must
        // end in one. A folder from QTemporaryDir, as used further down, has none and gets its "/"
        // added by hand.
        d = folder.path();
        db = Connection::openSqlite(d + "DBOMR12.mdb", nullptr, true);
        ASSERT_TRUE(db.isOpen());
        // SQLite then no longer waits for the disk at each commit. A power cut could damage such a
        // file, which is of no account for a database that lasts one test.
        QSqlQuery(db.database()).exec("PRAGMA synchronous=OFF");
        ASSERT_TRUE(schema::createBaseSchema(db).ok());
        RunState& rs = runState();
        rs.dataConnection = db;
        rs.GDATAPATH = d;
        // Off by default, so the tabs open without a prompt. The two tests on panel protection set
        // it to 1 before they build their window.
        rs.panelPasswordProtected = 0;
        schema::SchemaUpgrader upgrader;
        ASSERT_TRUE(upgrader.upgrade()) << upgrader.lastMessage().toStdString();
        // The sheet is listed as "1000001-Survey", identifier, hyphen and name; that text is what
        // choose() looks for. Its six blocks below explain the sixes in the tests: six template
        // entries, six output rows. Block 5 carries 20, 26 and 3, which come back in the caption
        // "[1000001]-[20/26/3]", and the block types 7, 0, 3 and 1 are listed as HEADER, GENERAL,
        // ALPHA NUM and NUMERIC.
        exec("INSERT INTO T600SHEET (SHEETID, SHEETNM) VALUES (1000001, 'Survey')");
        exec("INSERT INTO T600BLOCK (SHEETID, BLOCKID, BLKNM, BOXX, BOXY, HOR, VER, BLOCKTYPE) VALUES "
             "(1000001, 1, 'Info', 1, 1, 5, 10, 7), (1000001, 2, 'Info1', 1, 1, 3, 10, 7), "
             "(1000001, 3, 'QUESTION', 1, 1, 4, 1, 0), (1000001, 4, 'QUESTION', 1, 1, 4, 1, 0), "
             "(1000001, 5, 'NAME', 1, 1, 20, 26, 3), (1000001, 6, 'GENDER', 1, 1, 2, 1, 1)");
        // Replaces the password dialog, which would otherwise wait for an operator. The lambda
        // reads passwordRight when it is called, so a test can change the answer between two
        // windows. It holds a pointer to this fixture and must be removed before the fixture goes.
        setPanelPasswordAsker([this](QWidget*) {
            ++passwordAsked;
            return passwordRight;
        });
    }
    // Both steps undo something that outlives the fixture: the asker would keep a pointer to a
    // destroyed object, and RunState would keep its connection to a database whose folder is about
    // to be removed.
    void TearDown() override
    {
        setPanelPasswordAsker(nullptr);
        runState().dataConnection = Connection();
    }
    // An ASSERT leaves just the function it stands in. After a refused statement the test is
    // marked as failed but its body runs on, so look at the first failure reported, not at those
    // that follow from the missing rows.
    void exec(const char* sql)
    {
        QSqlQuery q(db.database());
        ASSERT_TRUE(q.exec(QString::fromUtf8(sql))) << sql << " " << q.lastError().text().toStdString();
    }
    // Gives the captions from left to right and skips hidden tabs. A tab that is shown but
    // disabled is still in the result, which is why the locking of tabs is checked separately
    // through isTabEnabled().
    static QStringList visibleTabs(DataCheckWindow& w)
    {
        auto* tabs = w.findChild<QTabWidget*>("SSTab1");
        QStringList out;
        for (int i = 0; i < tabs->count(); ++i)
            if (tabs->isTabVisible(i)) out << tabs->tabText(i);
        return out;
    }
    // Acts as an operator picking an entry. Setting the index alone does not emit activated(), so
    // the signal is sent by hand. It is also sent when the entry is current already, and the tests
    // use that to choose the same sheet again. The text must match an entry exactly; without a
    // match the helper returns and nothing is chosen.
    static void choose(QComboBox* list, const QString& text)
    {
        ASSERT_NE(list, nullptr);
        const int row = list->findText(text);
        ASSERT_GE(row, 0) << text.toStdString();
        list->setCurrentIndex(row);
        emit list->activated(row);
    }
    // The first column of every row the statement gives, as texts.
    QStringList texts(const char* sql)
    {
        QSqlQuery q(db.database());
        // EXPECT rather than ASSERT, because ASSERT can stand in void functions only. After a
        // failed statement next() gives false and the caller gets an empty list.
        EXPECT_TRUE(q.exec(QString::fromUtf8(sql))) << sql;
        QStringList out;
        while (q.next())
            out << q.value(0).toString();
        return out;
    }
    // Reads the shown text of one column, top to bottom, from any item model. It therefore serves
    // the record list, the value and settings grids and the model behind a combo box alike.
    static QStringList column(const QAbstractItemModel* model, int col)
    {
        QStringList out;
        for (int r = 0; r < model->rowCount(); ++r)
            out << model->index(r, col).data().toString();
        return out;
    }

    // Members are destroyed in reverse order, so db goes before folder. Keep the folder first: on
    // some platforms a database file that is still open cannot be removed.
    test::TempProgramFolder folder;
    test::ScriptedMessages messages;
    QString d;
    Connection db;
    // Counts over the whole test, not per window: after two windows that asked once each it stands
    // at 2.
    int passwordAsked = 0;
    // The answer the asker gives from now on; false stands for a wrong or cancelled password.
    bool passwordRight = true;
};

// A tab factory whose panel is a label named for the tab; it keeps the
// window it made the panel for.
template <class Factory> class LabelPanelFactory final : public Factory
{
public:
    explicit LabelPanelFactory(const char* name) : m_name(QString::fromLatin1(name)) {}
    QWidget* makePanel(DataCheckWindow& window) const override
    {
        // makePanel() is const in the interface, so the window can be noted in a mutable member
        // only. The test compares it with the address of its window.
        madeFor = &window;
        // Made without a parent. The test later finds the label beneath the tab's frame, so it is
        // the window that puts the panel in its place.
        auto* panel = new QLabel(m_name);
        // findChild() searches by object name and not by the label's text, so the name has to be
        // set as well.
        panel->setObjectName(m_name);
        return panel;
    }
    mutable DataCheckWindow* madeFor = nullptr;

private:
    QString m_name;
};

// Installs a tab factory whose panel is a label, for the scope of a test.
template <class Interface> struct InstalledLabelFactory
{
    explicit InstalledLabelFactory(const char* name)
    {
        // The plain pointer is taken before the move, since the unique_ptr is empty afterwards.
        // From then on the Extension owns the factory and this struct merely looks at it, so the
        // pointer is good only as long as the factory stays installed.
        auto made = std::make_unique<LabelPanelFactory<Interface>>(name);
        factory = made.get();
        Extension<Interface>::install(std::move(made));
    }
    // Takes the factory out again at the end of the scope. The registration is shared by the
    // process, and a factory left in it would give later tests label panels where they expect the
    // notices.
    ~InstalledLabelFactory() { Extension<Interface>::remove(); }
    LabelPanelFactory<Interface>* factory;
};

} // namespace

// Builds one window before any factory is installed and one after, because a tab is filled while
// its window is being built. The first must show a notice named "LaterNotice" plus the tab's
// number in both frames; the second must show the two labels instead, each in its own frame.
TEST_F(DataCheckWindowTest, TheDataAndUploadTabsHoldThePanelsOfTheInstalledFactoriesElseANotice)
{
    struct Row
    {
        int tab;
        const char* frame;
    };
    const Row rows[] = {{DataCheckWindow::DataTab, "FrameDATA"}, {DataCheckWindow::UploadTab, "FrameUPLOAD"}};
    {
        DataCheckWindow bare(FormType::SheetWise);
        for (const Row& row : rows) {
            auto* frame = bare.findChild<QWidget*>(row.frame);
            ASSERT_NE(frame, nullptr) << row.frame;
            EXPECT_NE(frame->findChild<QLabel*>("LaterNotice" + QString::number(row.tab)), nullptr)
                << row.frame;
        }
    }
    // Both factories stand before the window is created and, being declared first, are removed
    // after it is destroyed. With the order turned round the window would be built with the
    // notices.
    const InstalledLabelFactory<DataViewTabFactory> data("DataPanel");
    const InstalledLabelFactory<UploadTabFactory> upload("UploadPanel");
    DataCheckWindow w(FormType::SheetWise);
    auto* dataFrame = w.findChild<QWidget*>("FrameDATA");
    auto* uploadFrame = w.findChild<QWidget*>("FrameUPLOAD");
    ASSERT_NE(dataFrame, nullptr);
    ASSERT_NE(uploadFrame, nullptr);
    EXPECT_NE(dataFrame->findChild<QLabel*>("DataPanel"), nullptr);
    EXPECT_NE(uploadFrame->findChild<QLabel*>("UploadPanel"), nullptr);
    // Guards against the two panels being swapped: finding both labels somewhere in the window
    // would not show that.
    EXPECT_EQ(dataFrame->findChild<QLabel*>("UploadPanel"), nullptr);
    // The pattern covers tabs 1 and 2, the data and the upload tab, so a notice on some other tab
    // does not disturb the check.
    EXPECT_EQ(w.findChildren<QLabel*>(QRegularExpression("^LaterNotice[12]$")).size(), 0);
    EXPECT_EQ(data.factory->madeFor, &w);
    EXPECT_EQ(upload.factory->madeFor, &w);
}

// A test-wise window hides the tabs for extraction, upload and settings, and opens on the merge
// tab. The last check shows that openWindow() knows the window as soon as it is constructed,
// though it was never shown.
TEST_F(DataCheckWindowTest, TestWiseWindowShowsCheckAndMergeOnly)
{
    DataCheckWindow w(FormType::TestWise);
    EXPECT_EQ(w.objectName(), "CHECKDATA");
    EXPECT_EQ(visibleTabs(w), (QStringList{"CHECK DATA", "MERGE DATA"}));
    EXPECT_EQ(w.findChild<QTabWidget*>("SSTab1")->currentIndex(), DataCheckWindow::MergeTab);
    EXPECT_EQ(w.findChild<QLabel*>("Label(0)")->text(), "ZER EVEDEZO > MANAGE DATA PANEL");
    EXPECT_EQ(DataCheckWindow::openWindow(), &w);
}

TEST_F(DataCheckWindowTest, OutsideAStationTheWindowOpensOnTheMergeTab)
{
    for (FormType type : {FormType::SheetWise, FormType::TestWise}) {
        DataCheckWindow w(type);
        EXPECT_EQ(w.findChild<QTabWidget*>("SSTab1")->currentIndex(), DataCheckWindow::MergeTab) << int(type);
        // The merge kind chosen at the start depends on the window's type: the button numbered 0
        // for a test-wise window and 2 for a sheet-wise one. The name is put together the way
        // control arrays are named here, as "OptMerge(2)".
        EXPECT_TRUE(w.findChild<QRadioButton*>("OptMerge(" +
                                               QString::number(type == FormType::TestWise ? 0 : 2) + ")")
                        ->isChecked())
            << int(type);
    }
}

TEST_F(DataCheckWindowTest, StationWindowListsOnlyAndDeletes)
{
    // The station flag is needed while the window is constructed and is put back at once, before
    // anything can fail and return early. So the checks below see what the constructor made of it.
    runState().install.station = true;
    DataCheckWindow w(FormType::SheetWise);
    runState().install.station = false;
    EXPECT_EQ(visibleTabs(w), (QStringList{"CHECK DATA", "UPLOAD DATA"}));
    EXPECT_EQ(w.findChild<QTabWidget*>("SSTab1")->currentIndex(), DataCheckWindow::CheckTab);
    auto* filter = w.findChild<QComboBox*>("DataComboFilter");
    // One entry means no check kind can be chosen on a station: a search there lists reads without
    // filtering them.
    ASSERT_EQ(filter->count(), 1);
    EXPECT_EQ(filter->itemText(0), "Show All");
    EXPECT_EQ(w.findChild<QPushButton*>("CommandCHECKDATA(1)")->text(), "DELETE");
    EXPECT_TRUE(w.findChild<QCheckBox*>("CheckDel")->isChecked());
    // isHidden() asks whether the control itself was hidden. isVisible() would be false for every
    // control here, since the window is never shown, and would prove nothing. The box is ticked
    // although nobody can see it.
    EXPECT_TRUE(w.findChild<QCheckBox*>("CheckDel")->isHidden());
    EXPECT_TRUE(w.findChild<QPushButton*>("CommandCHECKDATA(2)")->isHidden());
    EXPECT_TRUE(w.findChild<QPushButton*>("CommandCHECKDATA(3)")->isHidden());
}

// Goes through three windows. The first turns to the check tab and is sent back, the second opens
// on it as a station with the password refused, the third does so with the password accepted. The
// counter runs on, so it reads 0, then 1, then 2.
TEST_F(DataCheckWindowTest, ARefusedPanelPasswordKeepsTheCheckCommandsLocked)
{
    runState().panelPasswordProtected = 1;
    passwordRight = false;
    {
        // Sheet-wise: the window opens on the merge tab without asking;
        // the check tab asks, and refused, the window stays on the tab it
        // came from.
        DataCheckWindow w(FormType::SheetWise);
        auto* tabs = w.findChild<QTabWidget*>("SSTab1");
        EXPECT_EQ(passwordAsked, 0);
        EXPECT_EQ(tabs->currentIndex(), DataCheckWindow::MergeTab);
        // Locked, not hidden: protection leaves the upload tab in sight and merely disables it.
        EXPECT_FALSE(tabs->isTabEnabled(DataCheckWindow::UploadTab));
        EXPECT_TRUE(tabs->isTabVisible(DataCheckWindow::UploadTab));
        // Turning to the tab triggers the question inside this call, so the counter and the tab
        // gone back to can be checked on the next lines without running the event loop.
        tabs->setCurrentIndex(DataCheckWindow::CheckTab);
        EXPECT_EQ(passwordAsked, 1);
        EXPECT_EQ(tabs->currentIndex(), DataCheckWindow::MergeTab);
    }
    {
        // A station opens on the check tab, asking at once: with the password refused its commands stay
        // disabled.
        runState().install.station = true;
        DataCheckWindow w(FormType::SheetWise);
        runState().install.station = false;
        EXPECT_EQ(passwordAsked, 2);
        EXPECT_FALSE(w.findChild<QPushButton*>("CommandCHECKDATA(0)")->isEnabled());
        EXPECT_FALSE(w.findChild<QPushButton*>("CommandCHECKDATA(1)")->isEnabled());
    }
    // The accepted case differs from the one before by this flag alone, so it shows that the
    // refusal was what kept the delete button disabled.
    passwordRight = true;
    runState().install.station = true;
    DataCheckWindow w(FormType::SheetWise);
    runState().install.station = false;
    EXPECT_TRUE(w.findChild<QPushButton*>("CommandCHECKDATA(1)")->isEnabled());
}

// Walks through the life of the record list in one window: fill, tick, sort, search again, filter,
// empty. The steps build on each other. The sort direction left by one part and the ticked Select
// All box are what later parts rely on, so a step put in between can change their results.
TEST_F(DataCheckWindowTest, SearchTickCountAndSort)
{
    // Puts a value database for the sheet into the program folder. The checks below show its five
    // reads: forms 1001, 1002, 1003 and 99999, with 1001 read a second time under repeat index 1.
    test::ReadStoreFixture reads(SqlEngine::Sqlite, Sheet, d);
    ASSERT_TRUE(reads.error.isEmpty()) << reads.error.toStdString();
    DataCheckWindow w(FormType::SheetWise);
    w.resize(1400, 900);
    auto* tabs = w.findChild<QTabWidget*>("SSTab1");
    tabs->setCurrentIndex(DataCheckWindow::CheckTab);
    auto* sheets = w.findChild<QComboBox*>("DataComboSHEET(0)");
    choose(sheets, "1000001-Survey");
    // One entry for each of the sheet's six blocks, there as soon as the sheet is chosen and
    // before any search.
    EXPECT_EQ(w.checkTemplate().size(), 6u);
    EXPECT_EQ(runState().GSHIDS, "1000001");

    auto* search = w.findChild<QPushButton*>("CommandCHECKDATA(0)");
    QTest::mouseClick(search, Qt::LeftButton);
    EXPECT_TRUE(messages.shown.isEmpty()) << messages.texts().join('|').toStdString();
    auto* view = w.findChild<QTableView*>("ListViewDATA");
    auto* model = qobject_cast<RecordListModel*>(view->model());
    ASSERT_NE(model, nullptr);
    ASSERT_EQ(model->rowCount(), 5);
    EXPECT_EQ(model->headerData(0, Qt::Horizontal).toString(), "FORM NO");
    auto* count = w.findChild<QLabel*>("LabelCNT");
    EXPECT_EQ(count->text(), "0/5");
    // The repeated read is red and bold.
    const int again = column(model, 1).indexOf("1");
    ASSERT_GE(again, 0);
    EXPECT_EQ(model->index(again, 0).data(Qt::ForegroundRole).value<QBrush>().color(), QColor(255, 0, 0));
    EXPECT_TRUE(model->index(again, 0).data(Qt::FontRole).value<QFont>().bold());

    // Ticks are set through the model, as a click into the tick box would do. The counter label
    // must follow with no further call: two ticks of five give "2/5".
    model->setData(model->index(1, 0), Qt::Checked, Qt::CheckStateRole);
    model->setData(model->index(3, 0), Qt::Checked, Qt::CheckStateRole);
    EXPECT_EQ(count->text(), "2/5");
    auto* all = w.findChild<QCheckBox*>("CheckALL");
    QTest::mouseClick(all, Qt::LeftButton);
    EXPECT_EQ(count->text(), "5/5");
    EXPECT_EQ(model->checkedCount(), 5);
    QTest::mouseClick(all, Qt::LeftButton);
    EXPECT_EQ(count->text(), "0/5");
    // Leaves Select All ticked on purpose. The new search below must clear the rows' ticks without
    // touching this box.
    QTest::mouseClick(all, Qt::LeftButton);

    // Sorting by the form number: ascending, descending, ascending.
    auto* header = view->horizontalHeader();
    // Sends what a click on the heading sends. The first click sorts ascending and each further
    // one turns the direction. The expected orders hold for these numbers whether they are
    // compared as text or as numbers.
    emit header->sectionClicked(0);
    EXPECT_EQ(column(model, 0), (QStringList{"1001", "1001", "1002", "1003", "99999"}));
    emit header->sectionClicked(0);
    EXPECT_EQ(column(model, 0), (QStringList{"99999", "1003", "1002", "1001", "1001"}));
    emit header->sectionClicked(0);
    EXPECT_EQ(column(model, 0), (QStringList{"1001", "1001", "1002", "1003", "99999"}));

    // A new search leaves nothing ticked, though Select All still is.
    QTest::mouseClick(search, Qt::LeftButton);
    // Box and rows disagree after a search: the box keeps its tick while no row has one. To tick
    // all the rows again an operator must click it twice.
    EXPECT_TRUE(all->isChecked());
    EXPECT_EQ(count->text(), "0/5");
    EXPECT_EQ(model->checkedCount(), 0);

    // A check with a block: the block list is the first read's, none chosen.
    auto* filter = w.findChild<QComboBox*>("DataComboFilter");
    choose(filter, "Duplicates");
    auto* blocks = w.findChild<QComboBox*>("DataComboBLK");
    EXPECT_TRUE(blocks->isEnabled());
    // Captions come first, then the question blocks. They are the blocks found in the stored reads
    // and not those of the layout, where the blocks are numbered up to 6.
    EXPECT_EQ(column(blocks->model(), 0), (QStringList{"Info", "Info1", "1", "2", "3", "4"}));
    EXPECT_EQ(blocks->currentIndex(), -1);
    // Duplicates takes a block but no value, so the value box stays shut; "Space in Value" below
    // opens it.
    EXPECT_FALSE(w.findChild<QLineEdit*>("TextVal")->isEnabled());
    QTest::mouseClick(search, Qt::LeftButton);
    EXPECT_EQ(column(model, 0), (QStringList{"1001", "1001"}));
    choose(filter, "Space in Value");
    auto* value = w.findChild<QLineEdit*>("TextVal");
    EXPECT_TRUE(value->isEnabled());
    // With 3 typed the search leaves one of the five reads, form 1003, and the counter names the
    // filtered list: "0/1", not "0/5".
    value->setText("3");
    QTest::mouseClick(search, Qt::LeftButton);
    EXPECT_EQ(column(model, 0), QStringList{"1003"});
    EXPECT_EQ(count->text(), "0/1");

    // Leaving the list with a new sheet choice empties it; the sort stays
    // for the next search.
    choose(sheets, "1000001-Survey");
    EXPECT_EQ(model->rowCount(), 0);
    choose(filter, "Show All");
    QTest::mouseClick(search, Qt::LeftButton);
    EXPECT_EQ(column(model, 0), (QStringList{"1001", "1001", "1002", "1003", "99999"}));

    // Pictures are taken only when the variable names a file, so an ordinary run skips this. It
    // comes last because it chooses, searches and shows the window once more.
    const QByteArray shot = qgetenv("VENDREL_SCREENSHOT");
    if (!shot.isEmpty()) {
        choose(filter, "Show All");
        QTest::mouseClick(search, Qt::LeftButton);
        w.show();
        QTest::qWait(50);
        w.grab().save(QString::fromLocal8Bit(shot));
    }
}

// What a search keeps and what it clears: the chosen kind, block and value
// and the list's sort stay; the read shown beside the list goes. Without a
// chosen sheet the four commands do nothing.
TEST_F(DataCheckWindowTest, ASearchKeepsTheCheckAndTheSortAndClearsTheShownRead)
{
    test::ReadStoreFixture reads(SqlEngine::Sqlite, Sheet, d);
    ASSERT_TRUE(reads.error.isEmpty()) << reads.error.toStdString();
    DataCheckWindow w(FormType::SheetWise);
    w.findChild<QTabWidget*>("SSTab1")->setCurrentIndex(DataCheckWindow::CheckTab);
    auto* sheets = w.findChild<QComboBox*>("DataComboSHEET(0)");
    auto* view = w.findChild<QTableView*>("ListViewDATA");
    auto* count = w.findChild<QLabel*>("LabelCNT");
    // The model is fetched once and asked again after each search. That works because the window
    // refills this model; if it put a new one into the grid, this pointer would no longer show
    // what is on the screen.
    const QAbstractItemModel* values = w.findChild<QTableView*>("DataGridVAL")->model();
    // No sheet is preselected, which is the state the four clicks below need.
    ASSERT_EQ(sheets->currentIndex(), -1);
    // Presses search, delete and the two strip commands. With a sheet chosen, the last three would
    // complain about an empty list; here there must be no message at all, so the missing sheet is
    // noticed first.
    for (int i = 0; i < 4; ++i)
        QTest::mouseClick(w.findChild<QPushButton*>(QStringLiteral("CommandCHECKDATA(%1)").arg(i)),
                          Qt::LeftButton);
    EXPECT_EQ(view->model()->rowCount(), 0);
    EXPECT_EQ(count->text(), "0/0");
    EXPECT_TRUE(messages.shown.isEmpty()) << messages.texts().join('|').toStdString();

    choose(sheets, "1000001-Survey");
    auto* filter = w.findChild<QComboBox*>("DataComboFilter");
    auto* blocks = w.findChild<QComboBox*>("DataComboBLK");
    auto* value = w.findChild<QLineEdit*>("TextVal");
    // Kind, block and value must be set in this order, since a new kind empties the other two. The
    // check keeps reads whose block 2 contains the text: form 1001 holds "BD" there, and "BD"
    // contains "D".
    choose(filter, "Block Value [IN]");
    choose(blocks, "2");
    value->setText("D");
    auto* search = w.findChild<QPushButton*>("CommandCHECKDATA(0)");
    QTest::mouseClick(search, Qt::LeftButton);
    EXPECT_EQ(column(view->model(), 0), (QStringList{"1001", "1002"}));
    // Two clicks, so the list stands in descending order. An ascending list would look the same as
    // an unsorted one, and its sort could be lost without being noticed.
    emit view->horizontalHeader()->sectionClicked(0);
    emit view->horizontalHeader()->sectionClicked(0);
    EXPECT_EQ(column(view->model(), 0), (QStringList{"1002", "1001"}));
    const QModelIndex first = view->model()->index(0, 0);
    view->setCurrentIndex(first);
    // setCurrentIndex() does not emit clicked(), and it is the click that shows a read; hence the
    // signal by hand.
    emit view->clicked(first);
    EXPECT_GT(values->rowCount(), 0);
    auto* path = w.findChild<QLabel*>("LabelSPath");
    // The first row is form 1002 because of the descending sort, so the path belongs to the row
    // that was clicked and not to the first read stored.
    EXPECT_TRUE(path->text().endsWith("scans/1002.jpg")) << path->text().toStdString();

    QTest::mouseClick(search, Qt::LeftButton);
    EXPECT_EQ(column(view->model(), 0), (QStringList{"1002", "1001"})) << "the sort outlives the search";
    EXPECT_EQ(values->rowCount(), 0);
    EXPECT_EQ(w.findChild<QLabel*>("DataGridVALCaption")->text(), "");
    EXPECT_EQ(path->text(), "") << "the shown read's file goes with it";
    EXPECT_EQ(filter->currentText(), "Block Value [IN]");
    EXPECT_EQ(blocks->currentText(), "2");
    EXPECT_EQ(value->text(), "D");

    // Another kind empties the block and the value; this one takes no value.
    choose(filter, "Blank Block");
    EXPECT_EQ(blocks->currentText(), "");
    EXPECT_TRUE(blocks->isEnabled());
    EXPECT_EQ(value->text(), "");
    EXPECT_FALSE(value->isEnabled());
    EXPECT_EQ(column(view->model(), 0), (QStringList{"1002", "1001"})) << "the list is not refilled";
}

// A block list whose statement fails stays empty and disabled, without a
// message: the value file here has a TBLDATA without reading numbers.
// The delete and strip buttons on an empty list, then on a list without a
// tick: each says so, the second puts the focus on the list, and nothing
// is stored differently.
TEST_F(DataCheckWindowTest, TheRecordCommandsNeedListedAndTickedReads)
{
    test::ReadStoreFixture reads(SqlEngine::Sqlite, Sheet, d);
    ASSERT_TRUE(reads.error.isEmpty()) << reads.error.toStdString();
    // The whole file is read before any command runs and compared byte by byte at the end. Should
    // it not open here, the text is empty and the comparison with the file read later fails, so an
    // unreadable file cannot pass for an unchanged one.
    const QByteArray before = [&] {
        QFile f(reads.store.databaseFile);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    DataCheckWindow w(FormType::SheetWise);
    w.findChild<QTabWidget*>("SSTab1")->setCurrentIndex(DataCheckWindow::CheckTab);
    choose(w.findChild<QComboBox*>("DataComboSHEET(0)"), "1000001-Survey");
    auto* list = w.findChild<QTableView*>("ListViewDATA");
    struct Case
    {
        int button;
        const char* empty;
        const char* unticked;
    };
    // Button 1 deletes and speaks of DELETE; 2 and 3 strip values and speak of UPDATE. The middle
    // text is for an empty list, the last for a list without a tick.
    const Case cases[] = {{1, "NO RECORDS FOR DELETE!", "SELECT RECORDS FOR DELETE!"},
                          {2, "NO RECORDS FOR UPDATE!", "SELECT RECORDS FOR UPDATE!"},
                          {3, "NO RECORDS FOR UPDATE!", "SELECT RECORDS FOR UPDATE!"}};
    auto* search = w.findChild<QPushButton*>("CommandCHECKDATA(0)");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        auto* button = w.findChild<QPushButton*>(QStringLiteral("CommandCHECKDATA(%1)").arg(c.button));
        // The case before left five reads listed. Choosing the sheet again empties the list, so
        // each button meets both states.
        choose(w.findChild<QComboBox*>("DataComboSHEET(0)"), "1000001-Survey"); // an empty list
        ASSERT_EQ(list->model()->rowCount(), 0);
        messages.shown.clear();
        QTest::mouseClick(button, Qt::LeftButton);
        EXPECT_EQ(messages.texts(), QStringList{QString::fromLatin1(c.empty)});
        EXPECT_EQ(messages.shown.value(0).icon, MessageIcon::Warning);
        QTest::mouseClick(search, Qt::LeftButton);
        ASSERT_EQ(list->model()->rowCount(), 5);
        messages.shown.clear();
        QTest::mouseClick(button, Qt::LeftButton);
        EXPECT_EQ(messages.texts(), QStringList{QString::fromLatin1(c.unticked)});
        // focusWidget() names the child that has the focus within its window even while the window
        // is not shown or active, so this needs no visible window.
        EXPECT_EQ(w.focusWidget(), list);
    }
    QFile after(reads.store.databaseFile);
    ASSERT_TRUE(after.open(QIODevice::ReadOnly));
    EXPECT_EQ(after.readAll(), before);
}

// The file opens, and the statement for the block names then fails because the column SHEETREADID
// is not there. That case is silent, unlike a file that cannot be opened, for which the next test
// expects a warning.
TEST_F(DataCheckWindowTest, AFailingBlockListStaysEmptyWithoutAMessage)
{
    {
        // The connection lives in a scope of its own and is closed before the window opens the
        // same file.
        Connection file = Connection::openSqlite(d + "OMRVALUE_1000001.mdb", nullptr, true);
        QSqlQuery q(file.database());
        ASSERT_TRUE(q.exec("CREATE TABLE TBLDATA (ID INTEGER, SHEETID INTEGER, BLKNM TEXT)"));
    }
    DataCheckWindow w(FormType::SheetWise);
    w.findChild<QTabWidget*>("SSTab1")->setCurrentIndex(DataCheckWindow::CheckTab);
    choose(w.findChild<QComboBox*>("DataComboSHEET(0)"), "1000001-Survey");
    // Clears what the sheet choice may have said, so that the check at the end speaks of the block
    // list alone.
    messages.shown.clear();
    choose(w.findChild<QComboBox*>("DataComboFilter"), "Duplicates");
    auto* blocks = w.findChild<QComboBox*>("DataComboBLK");
    EXPECT_FALSE(blocks->isEnabled());
    EXPECT_EQ(blocks->count(), 0);
    EXPECT_TRUE(messages.shown.isEmpty()) << messages.texts().join('|').toStdString();
}

// The block list of the check tab as the sheet choice fills it: nothing
// without a sheet, the store's own message when it cannot be opened (the
// list then stays shut), an open list even when the store holds no read,
// and only the identifier blocks for Invalid Key Length.
TEST_F(DataCheckWindowTest, TheBlockListFollowsTheStoreOfTheChoice)
{
    const QString sheetFile = d + "OMRVALUE_1000001.mdb";
    // A case is a state of the store (prepare), the kind chosen and what must follow. The data
    // database is not set back between cases: the form number length set in the third one stays
    // for those after it, which do not depend on it, and the emptied login comes last.
    const struct
    {
        const char* what;
        std::function<void()> prepare;
        const char* kind;
        QStringList messages;
        bool enabled;
        QStringList blocks;
    } cases[] = {
        {"no value database",
         [] {},
         "Duplicates",
         QStringList{"UNABLE TO CONNECT WITH EXTERNAL DATABASE!\r" + sheetFile},
         false,
         {}},
        {"a value database without reads",
         [&] {
             // Closed when the lambda ends, before the window is built. The table has the columns
             // the block list asks for but no row, so the list opens with nothing in it.
             Connection file = Connection::openSqlite(sheetFile, nullptr, true);
             QSqlQuery q(file.database());
             ASSERT_TRUE(q.exec("CREATE TABLE TBLDATA (ID INTEGER, SHEETID INTEGER, SHEETREADID INTEGER, "
                                "BLKNM TEXT)"));
         },
         "Duplicates",
         {},
         true,
         {}},
        {"identifier blocks only",
         [&] {
             // The fixture object goes at the end of the lambda; the file it wrote stays and is
             // what the window reads.
             test::ReadStoreFixture reads(SqlEngine::Sqlite, Sheet, d);
             ASSERT_TRUE(reads.error.isEmpty()) << reads.error.toStdString();
             // A form number length offers the kind.
             exec("UPDATE T000MASTER SET DESCR='5' WHERE MSTID=602 AND ID=7");
         },
         "Invalid Key Length",
         {},
         true,
         QStringList{"Info", "Info1"}},
        {"every block of the first read, in storage order",
         [&] {
             test::ReadStoreFixture reads(SqlEngine::Sqlite, Sheet, d);
             ASSERT_TRUE(reads.error.isEmpty()) << reads.error.toStdString();
         },
         "Duplicates",
         {},
         true,
         QStringList{"Info", "Info1", "1", "2", "3", "4"}},
        {"the read of the smallest read identifier, stored last",
         [&] {
             test::ReadStoreFixture reads(SqlEngine::Sqlite, Sheet, d);
             ASSERT_TRUE(reads.error.isEmpty()) << reads.error.toStdString();
             // Read 5 loses its block 2 and is then given read identifier 0, the smallest. Its
             // rows still lie last in the table, so a list without "2" proves that the smallest
             // identifier decides and not the storage order. The delete must come first, because
             // after the update no row has identifier 5.
             QSqlQuery q(reads.store.db.database());
             ASSERT_TRUE(q.exec("DELETE FROM TBLDATA WHERE SHEETREADID=5 AND BLKNM='2'"));
             ASSERT_TRUE(q.exec("UPDATE TBLDATA SET SHEETREADID=0 WHERE SHEETREADID=5"));
         },
         "Blank Block",
         {},
         true,
         QStringList{"Info", "Info1", "1", "3", "4"}},
        {"read-data server without its login",
         [&] {
             // Stays on until the end of the loop body, unlike the flags other tests set around a
             // constructor: the store is opened when the sheet is chosen, and it must be the
             // server then.
             runState().install.readStore = true;
             ASSERT_TRUE(ProgramSettings(db).setLoginText(56, QString()).ok());
         },
         "Duplicates",
         QStringList{"UNABLE TO CONNECT WITH SQL SERVER!\r\nSQL SERVER CREDENTIALS ARE MISSING!"},
         false,
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Removes the value database of the case before, so a case that prepares no file really
        // has none.
        QFile::remove(sheetFile);
        c.prepare();
        DataCheckWindow w(FormType::SheetWise);
        w.findChild<QTabWidget*>("SSTab1")->setCurrentIndex(DataCheckWindow::CheckTab);
        auto* blocks = w.findChild<QComboBox*>("DataComboBLK");
        messages.shown.clear();
        // The kind is chosen before the sheet, so the list can be seen to stay shut and silent
        // until there is a store to ask.
        choose(w.findChild<QComboBox*>("DataComboFilter"), c.kind);
        EXPECT_FALSE(blocks->isEnabled()) << "no sheet chosen";
        EXPECT_EQ(blocks->count(), 0);
        EXPECT_TRUE(messages.shown.isEmpty()) << messages.texts().join('|').toStdString();

        choose(w.findChild<QComboBox*>("DataComboSHEET(0)"), "1000001-Survey");
        // The messages are compared as a whole: a case with an empty list demands that nothing was
        // said.
        EXPECT_EQ(messages.texts(), c.messages);
        for (const auto& shown : messages.shown)
            EXPECT_EQ(shown.icon, MessageIcon::Warning);
        EXPECT_EQ(blocks->isEnabled(), c.enabled);
        EXPECT_EQ(column(blocks->model(), 0), c.blocks);
        EXPECT_EQ(blocks->currentIndex(), -1);
        // The last case turned this on. It has to be off again for the tests that follow.
        runState().install.readStore = false;
    }
}

// The data database's reading template (T603ANSWER rows with EXID 0) follows
// the sheet chosen: the upload tab empties it, the check tab builds it again
// (Info, Info1, then the other blocks in block order), the key rows stay.
TEST_F(DataCheckWindowTest, ChoosingASheetRebuildsTheStoredTemplateButOnTheUploadTab)
{
    // Row 40 belongs to test 7 and is a key row; row 41 has EXID 0 and is a template row left by
    // sheet 231. A sheet choice has to remove the second and spare the first.
    exec("INSERT INTO T603ANSWER (ID, EXID, SHEETID, BLOCKID, BASICANS, MQNO) VALUES "
         "(40, 7, 1000001, 'Info1', 'Info1', 'Info1'), (41, 0, 231, 'Info', 'Info', 'Info')");
    auto stored = [this] {
        QStringList out;
        QSqlQuery q(db.database());
        EXPECT_TRUE(q.exec("SELECT ID, EXID, SHEETID, BLOCKID, BASICANS, MQNO FROM T603ANSWER ORDER BY ID"));
        while (q.next())
            out << QStringLiteral("%1 %2 %3 %4 %5 %6")
                       .arg(q.value(0).toString(), q.value(1).toString(), q.value(2).toString(),
                            q.value(3).toString(), q.value(4).toString(), q.value(5).toString());
        return out;
    };
    DataCheckWindow w(FormType::SheetWise);
    auto* tabs = w.findChild<QTabWidget*>("SSTab1");
    tabs->setCurrentIndex(DataCheckWindow::UploadTab);
    // Emptied so that the value seen after the choice can only have come from that choice.
    runState().GSHIDS.clear();
    choose(w.findChild<QComboBox*>("DataComboSHEET(2)"), "1000001-Survey");
    EXPECT_EQ(stored(), QStringList{"40 7 1000001 Info1 Info1 Info1"});
    EXPECT_EQ(runState().GSHIDS, "1000001"); // remembered on the upload tab too

    tabs->setCurrentIndex(DataCheckWindow::CheckTab);
    // A sheet-wise window remembers the sheet only, not a test.
    runState().GEXIDS = "77";
    runState().GEXNMS = "77-EARLIER";
    choose(w.findChild<QComboBox*>("DataComboSHEET(0)"), "1000001-Survey");
    EXPECT_EQ(runState().GEXIDS, "77");
    EXPECT_EQ(runState().GEXNMS, "77-EARLIER");
    // New identifiers go on from the highest one left: 40 remains, so the six blocks get 41 to 46.
    // Info and Info1 are written with their name in all three columns; another block has its
    // number as BLOCKID and MQNO and its name as BASICANS, as in "3 QUESTION 3".
    EXPECT_EQ(stored(),
              (QStringList{"40 7 1000001 Info1 Info1 Info1", "41 0 1000001 Info Info Info",
                           "42 0 1000001 Info1 Info1 Info1", "43 0 1000001 3 QUESTION 3",
                           "44 0 1000001 4 QUESTION 4", "45 0 1000001 5 NAME 5", "46 0 1000001 6 GENDER 6"}));

    // A row the store refuses is left out; the rows after it still go in.
    exec("CREATE TRIGGER refuse_block_4 BEFORE INSERT ON T603ANSWER WHEN NEW.BLOCKID='4' "
         "BEGIN SELECT RAISE(ABORT, 'refused'); END");
    choose(w.findChild<QComboBox*>("DataComboSHEET(0)"), "1000001-Survey");
    // Block 4 is refused and 44 is missing while block 5 still gets 45: the number is used up by
    // the attempt and not handed to the next row.
    EXPECT_EQ(stored(), (QStringList{"40 7 1000001 Info1 Info1 Info1", "41 0 1000001 Info Info Info",
                                     "42 0 1000001 Info1 Info1 Info1", "43 0 1000001 3 QUESTION 3",
                                     "45 0 1000001 5 NAME 5", "46 0 1000001 6 GENDER 6"}));
}

// A test whose key rows name no sheet binds nothing: choosing it clears the
// window's choice and stops there, so the remembered test and sheet and the
// data database's reading template stay as the last real choice left them.
TEST_F(DataCheckWindowTest, AnEntryBindingNoSheetOnlyClearsTheChoice)
{
    // Test 1203 is bound to the sheet through its key row. Test 1300 has a key row too, but its
    // SHEETID is NULL, so it can be chosen and leads to no sheet.
    exec("INSERT INTO T605TEST (EXID, EXTYPE, EXNAME) VALUES (1203, '', 'MID TERM'), (1300, '', 'NO SHEET')");
    exec("INSERT INTO T603ANSWER (ID, EXID, SHEETID, BLOCKID) VALUES (1, 1203, 1000001, 'Info1'), "
         "(2, 1300, NULL, 'Info1')");
    auto templateRows = [this] {
        return texts("SELECT SHEETID || ' ' || BLOCKID FROM T603ANSWER WHERE EXID=0 ORDER BY ID");
    };
    DataCheckWindow w(FormType::TestWise);
    w.findChild<QTabWidget*>("SSTab1")->setCurrentIndex(DataCheckWindow::CheckTab);
    auto* sheets = w.findChild<QComboBox*>("DataComboSHEET(0)");
    // A kind that takes a value, chosen first, so the value box is open after the real choice and
    // its closing by the second one can be seen.
    choose(w.findChild<QComboBox*>("DataComboFilter"), "Space in Value");
    choose(sheets, "1203-MID TERM");
    const QStringList built = templateRows();
    // Fatal if it differs: with an empty template the later comparison "unchanged" would pass
    // without showing anything.
    ASSERT_EQ(built.size(), 6);
    EXPECT_EQ(built.first(), "1000001 Info");
    auto* value = w.findChild<QLineEdit*>("TextVal");
    value->setText("7");
    ASSERT_TRUE(value->isEnabled());
    // Set by hand, so the check further down shows that the second choice does not touch it,
    // whatever the first one left there.
    runState().GSHIDS = "1000001";

    messages.shown.clear();
    choose(sheets, "1300-NO SHEET");
    EXPECT_TRUE(messages.shown.isEmpty()) << messages.texts().join(" / ").toStdString();
    EXPECT_EQ(templateRows(), built);
    EXPECT_EQ(runState().GSHIDS, "1000001");
    EXPECT_EQ(runState().GEXIDS, "1203");
    EXPECT_EQ(runState().GEXNMS, "1203-MID TERM");
    // The window's own template is emptied while the rows in the database stay. The two are
    // separate, and here they differ.
    EXPECT_TRUE(w.checkTemplate().empty());
    EXPECT_EQ(value->text(), "");
    EXPECT_FALSE(value->isEnabled());
    EXPECT_FALSE(w.findChild<QComboBox*>("DataComboBLK")->isEnabled());
    EXPECT_EQ(sheets->currentText(), "1300-NO SHEET");
}

// With the operation panel at 1 the template comes from the built-in
// layouts: their Info blocks, then their QUESTION blocks only; a layout of
// the layout tables has no built-in blocks and is not found.
TEST_F(DataCheckWindowTest, WithTheOperationPanelTheTemplateComesFromTheBuiltInLayouts)
{
    // Deleted and inserted anew, so the setting is 1 whether or not the upgraded schema already
    // had such a row.
    exec("DELETE FROM T000MASTER WHERE MSTID=602 AND ID=26");
    exec("INSERT INTO T000MASTER (ID, MSTID, NAME, DESCR) VALUES (26, 602, 'OPERATION PANEL', '1')");
    // Three tests for three kinds of layout: 231 has QUESTION blocks built in, 999001 is built in
    // without any, and 1000001 exists in the layout tables only.
    exec("INSERT INTO T605TEST (EXID, EXTYPE, EXNAME) VALUES (1203, '', 'ON 231'), (1300, '', 'ON 999001'), "
         "(1400, '', 'ON OWN')");
    exec("INSERT INTO T603ANSWER (ID, EXID, SHEETID, BLOCKID) VALUES (1, 1203, 231, 'Info1'), "
         "(2, 1300, 999001, 'Info1'), (3, 1400, 1000001, 'Info1')");
    auto templateRows = [this] {
        return texts("SELECT SHEETID || ' ' || BLOCKID || ' ' || BASICANS || ' ' || MQNO FROM T603ANSWER "
                     "WHERE EXID=0 ORDER BY ID");
    };
    DataCheckWindow w(FormType::TestWise);
    w.findChild<QTabWidget*>("SSTab1")->setCurrentIndex(DataCheckWindow::CheckTab);
    auto* sheets = w.findChild<QComboBox*>("DataComboSHEET(0)");
    messages.shown.clear();

    choose(sheets, "1203-ON 231");
    const QStringList built = templateRows();
    // Info, Info1 and fifty questions make 52 rows. The order is fixed by the ID, so the question
    // numbers must run from 1 to 50 after the two header blocks.
    ASSERT_EQ(built.size(), 52);
    EXPECT_EQ(built.mid(0, 3),
              (QStringList{"231 Info Info Info", "231 Info1 Info1 Info1", "231 1 QUESTION 1"}));
    EXPECT_EQ(built.last(), "231 50 QUESTION 50");

    // The data form's blocks have names of their own: none is a question, so
    // the template is empty, without a word.
    choose(sheets, "1300-ON 999001");
    EXPECT_TRUE(templateRows().isEmpty());
    EXPECT_TRUE(messages.shown.isEmpty()) << messages.texts().join(" / ").toStdString();
    EXPECT_EQ(sheets->currentText(), "1300-ON 999001");

    // The sheet has six blocks in T600BLOCK, as the tests without this setting show, and yet it is
    // "not found". The choice is undone here, whereas the built-in layout without questions above
    // stays chosen.
    choose(sheets, "1400-ON OWN");
    EXPECT_EQ(messages.texts(), QStringList{"SHEET DATA NOT FOUND!"});
    EXPECT_TRUE(templateRows().isEmpty());
    EXPECT_EQ(sheets->currentIndex(), -1);
}

// Separates two outcomes that look alike. A layout whose blocks can be read but hold nothing
// besides Info gives an empty template without a word, and the search still goes on to open the
// value database. The failed block query of the next test gives the warning.
TEST_F(DataCheckWindowTest, ASheetWithoutBlocksIsSaidAndUnchosen)
{
    exec("INSERT INTO T600SHEET (SHEETID, SHEETNM) VALUES (1000002, 'Empty')");
    exec("INSERT INTO T600BLOCK (SHEETID, BLOCKID, BLKNM) VALUES (1000002, 1, 'Info')");
    DataCheckWindow w(FormType::SheetWise);
    w.findChild<QTabWidget*>("SSTab1")->setCurrentIndex(DataCheckWindow::CheckTab);
    auto* sheets = w.findChild<QComboBox*>("DataComboSHEET(0)");
    // A layout with Info but no other block: an empty template and no message.
    choose(sheets, "1000002-Empty");
    EXPECT_TRUE(w.checkTemplate().empty());
    EXPECT_TRUE(messages.shown.isEmpty());
    // A sheet nobody read yet: the message names the sheet's file.
    QTest::mouseClick(w.findChild<QPushButton*>("CommandCHECKDATA(0)"), Qt::LeftButton);
    ASSERT_EQ(messages.shown.size(), 1);
    EXPECT_EQ(messages.texts().first(),
              "UNABLE TO CONNECT WITH EXTERNAL DATABASE!\r" + d + "OMRVALUE_1000002.mdb");
    EXPECT_EQ(w.findChild<QLabel*>("LabelCNT")->text(), "0/0");
}

// A block query that fails is told as a sheet without blocks, not as the
// store's own error, and the choice is undone.
TEST_F(DataCheckWindowTest, AFailingBlockQueryIsASheetWithoutBlocks)
{
    DataCheckWindow w(FormType::SheetWise);
    w.findChild<QTabWidget*>("SSTab1")->setCurrentIndex(DataCheckWindow::CheckTab);
    // Done after the window is built, so that only the block query of the choice meets the missing
    // table. The sheet list was already filled by then.
    exec("ALTER TABLE T600BLOCK RENAME TO T600BLOCK_AWAY");
    auto* sheets = w.findChild<QComboBox*>("DataComboSHEET(0)");
    messages.shown.clear();
    choose(sheets, "1000001-Survey");
    EXPECT_EQ(messages.texts(), QStringList{"SHEET DATA NOT FOUND!"});
    EXPECT_EQ(messages.shown.value(0).icon, MessageIcon::Warning);
    EXPECT_EQ(sheets->currentIndex(), -1);
    EXPECT_TRUE(w.checkTemplate().empty());
}

// Fills a value database with 50,000 reads of three blocks and watches one search. It checks the
// number of rows, the way of the progress bar and the wait pointer. The times are recorded but not
// limited, so a slow machine does not make it fail.
TEST_F(DataCheckWindowTest, FiftyThousandReadsAreListedInOneGo)
{
    {
        Connection values = Connection::openSqlite(d + "OMRVALUE_1000001.mdb", nullptr, true);
        ASSERT_TRUE(values.isOpen());
        QSqlQuery q(values.database());
        ASSERT_TRUE(
            q.exec("CREATE TABLE TBLDATA (ID INTEGER PRIMARY KEY, SHEETID INTEGER, FRMID TEXT, STN INTEGER, "
                   "STS TEXT, C1N INTEGER, BLKNM TEXT, READVAL TEXT, SHEETREADID INTEGER)"));
        // One transaction around the 150,000 inserts. Without it SQLite would commit every row by
        // itself, and the preparation would take far longer than the search under test.
        ASSERT_TRUE(values.database().transaction());
        ASSERT_TRUE(q.prepare("INSERT INTO TBLDATA (SHEETID,FRMID,STN,STS,C1N,BLKNM,READVAL,SHEETREADID) "
                              "VALUES (1000001,?,?,?,12,?,?,?)"));
        for (int read = 1; read <= 50000; ++read) {
            // The remainder makes the last 1,000 reads repeat the first: read 1 and read 49001
            // both get form 100001, and read 50000 gets 101000 as read 1000 did. Reads above 49000
            // are given repeat index 1.
            const QString form = QString::number(100000 + read % 49000);
            const int repeat = read > 49000 ? 1 : 0;
            for (const char* block : {"Info", "Info1", "1"}) {
                // Values are bound in the order of the question marks, so the order of these calls
                // must follow the column list: form, repeat, status, block, value, read. The sheet
                // and the 12 stand in the statement itself.
                q.addBindValue(form);
                q.addBindValue(repeat);
                q.addBindValue(QString::fromLatin1(block) == "1" ? "1" : "0");
                q.addBindValue(QString::fromLatin1(block));
                q.addBindValue(QString::fromLatin1(block) == "Info" ? form : "A");
                q.addBindValue(read);
                ASSERT_TRUE(q.exec()) << q.lastError().text().toStdString();
            }
        }
        ASSERT_TRUE(values.database().commit());
    }
    DataCheckWindow w(FormType::SheetWise);
    w.findChild<QTabWidget*>("SSTab1")->setCurrentIndex(DataCheckWindow::CheckTab);
    choose(w.findChild<QComboBox*>("DataComboSHEET(0)"), "1000001-Survey");
    // The progress bar counts the rows in as they are listed, and is back at 0 at the end.
    auto* bar = w.findChild<QProgressBar*>("ProgressBar1");
    ASSERT_NE(bar, nullptr);
    QList<int> steps;
    // Starts as true and can only fall: once a step above 0 comes without the wait pointer it
    // stays false. The step back to 0 is left out of the rule.
    bool busyPointer = true; // while the rows go in
    // Runs inside the search, since the bar emits its signal at once. This is the one place from
    // where the pointer can be seen while the rows go in; after the click it is already restored.
    QObject::connect(bar, &QProgressBar::valueChanged, [&steps, &busyPointer](int value) {
        steps << value;
        const QCursor* pointer = QApplication::overrideCursor();
        if (value > 0) busyPointer = busyPointer && pointer && pointer->shape() == Qt::WaitCursor;
    });
    QElapsedTimer timer;
    timer.start();
    QTest::mouseClick(w.findChild<QPushButton*>("CommandCHECKDATA(0)"), Qt::LeftButton);
    const qint64 listed = timer.elapsed();
    auto* model = w.findChild<QTableView*>("ListViewDATA")->model();
    EXPECT_EQ(model->rowCount(), 50000);
    EXPECT_EQ(w.findChild<QLabel*>("LabelCNT")->text(), "0/50000");
    EXPECT_EQ(bar->maximum(), 50000);
    EXPECT_EQ(bar->value(), 0);
    // Twelve changes are at least eleven steps upwards and the return to 0. A bar that jumped
    // straight to its end would give two.
    ASSERT_GE(steps.size(), 12) << "the bar moves while the rows go in";
    EXPECT_EQ(steps.last(), 0);
    // The step before the last is the full count, so the bar reached its end before it was put
    // back.
    EXPECT_EQ(steps[steps.size() - 2], 50000);
    // The closing 0 is left out; up to there the steps must not go backwards.
    EXPECT_TRUE(std::is_sorted(steps.begin(), steps.end() - 1));
    // The bar stands at 0 beforehand, and setting a value it already has emits nothing, so the
    // first step recorded must be a real one.
    EXPECT_GT(steps.first(), 0);
    EXPECT_TRUE(busyPointer);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr) << "the normal pointer is back";
    // Duplicates: the 1,000 forms read twice, both reads each.
    choose(w.findChild<QComboBox*>("DataComboFilter"), "Duplicates");
    timer.restart();
    QTest::mouseClick(w.findChild<QPushButton*>("CommandCHECKDATA(0)"), Qt::LeftButton);
    const qint64 duplicates = timer.elapsed();
    // 1,000 forms were read twice and both reads are listed, so 2,000 rows.
    EXPECT_EQ(model->rowCount(), 2000);
    // Goes into GoogleTest's report as a property of this test, for comparing runs.
    RecordProperty("ListAllMs", int(listed));
    RecordProperty("DuplicatesMs", int(duplicates));
    std::printf("50,000 reads listed in %lld ms, their duplicates in %lld ms\n", listed, duplicates);
}

// Follows one read from the list to the grid, the picture and the path, and then edits it. The
// stored value is read back over the fixture's own connection, which shows that an edit is in the
// database at once and not just in the grid.
TEST_F(DataCheckWindowTest, ClickingAReadShowsItsValuesAndImageAndEditsWriteThrough)
{
    test::ReadStoreFixture reads(SqlEngine::Sqlite, Sheet, d);
    ASSERT_TRUE(reads.error.isEmpty()) << reads.error.toStdString();
    ASSERT_TRUE(QDir(d).mkpath("scans"));
    QImage scan(850, 1100, QImage::Format_RGB32);
    scan.fill(Qt::white);
    // Draws a pattern of small boxes so that a screenshot shows something like marks. The last box
    // starts at 740, 940 and ends at 769, 959, inside the 850 x 1100 picture, as setPixel()
    // requires. A box is dark when the sum of the two quotients divides by 5: at 180, 220 it is 2
    // + 3.
    for (int y = 100; y < 1000; y += 60)
        for (int x = 100; x < 750; x += 80)
            for (int dy = 0; dy < 20; ++dy)
                for (int dx = 0; dx < 30; ++dx)
                    scan.setPixel(x + dx, y + dy,
                                  (x / 80 + y / 60) % 5 ? qRgb(200, 200, 200) : qRgb(20, 20, 20));
    // The scan is looked for as sheet, underscore and form number, so this file belongs to form
    // 1001.
    ASSERT_TRUE(scan.save(d + "scans/1000001_1001.jpg"));
    DataCheckWindow w(FormType::SheetWise);
    w.resize(1200, 800);
    w.findChild<QTabWidget*>("SSTab1")->setCurrentIndex(DataCheckWindow::CheckTab);
    choose(w.findChild<QComboBox*>("DataComboSHEET(0)"), "1000001-Survey");
    QTest::mouseClick(w.findChild<QPushButton*>("CommandCHECKDATA(0)"), Qt::LeftButton);
    auto* view = w.findChild<QTableView*>("ListViewDATA");
    // Finds the first reading of form 1001 by its number, wherever the list has it.
    const int first = column(view->model(), 0).indexOf("1001");
    ASSERT_GE(first, 0);
    const QModelIndex row = view->model()->index(first, 1);
    view->setCurrentIndex(row);
    emit view->clicked(row);
    EXPECT_TRUE(messages.shown.isEmpty()) << messages.texts().join('|').toStdString();

    auto* grid = w.findChild<QTableView*>("DataGridVAL");
    const QAbstractItemModel* values = grid->model();
    EXPECT_EQ(column(values, 2), (QStringList{"Info", "Info1", "1", "2", "3", "4"}));
    // The fourth value has an apostrophe, so reading it and writing its row later also tries out
    // the quoting of values.
    EXPECT_EQ(column(values, 3), (QStringList{"1001", "12", "A", "BD", "O'NE", "M"}));
    // The first column is in the model for the window's own use and is not shown; the tests count
    // columns with it included, which makes the value column number 3.
    EXPECT_TRUE(grid->isColumnHidden(0));
    EXPECT_FALSE(w.findChild<QLabel*>("ImageSHEET")->pixmap().isNull());
    EXPECT_TRUE(w.findChild<QLabel*>("LabelSPath")->text().endsWith("scans/1000001_1001.jpg"));

    // An accepted edit is stored at once; a refused one is put back.
    auto* model = const_cast<QAbstractItemModel*>(values);
    ASSERT_TRUE(model->setData(model->index(4, 3), "ONE"));
    QSqlQuery q(reads.store.db.database());
    ASSERT_TRUE(q.exec("SELECT READVAL FROM TBLDATA WHERE SHEETREADID=1 AND BLKNM='3'") && q.next());
    EXPECT_EQ(q.value(0).toString(), "ONE");
    // setData() gives true for a refused edit as well. Whether the value was taken shows only in
    // the message and in the cell, so do not read its result as "stored".
    ASSERT_TRUE(model->setData(model->index(0, 3), ""));
    EXPECT_EQ(messages.texts(), QStringList{"INVALID FORM NO!"});
    EXPECT_EQ(model->index(0, 3).data().toString(), "1001");
    // Without "Update" the values cannot be edited.
    QTest::mouseClick(w.findChild<QCheckBox*>("CheckUpdate"), Qt::LeftButton);
    // The box was ticked when the window opened; one click unticks it and the cells lose their
    // edit flag.
    EXPECT_FALSE(grid->model()->flags(grid->model()->index(4, 3)) & Qt::ItemIsEditable);

    const QByteArray shot = qgetenv("VENDREL_SCREENSHOT_RECORD");
    if (!shot.isEmpty()) {
        w.show();
        QTest::qWait(50);
        emit view->clicked(row);
        QTest::qWait(50);
        w.grab().save(QString::fromLocal8Bit(shot));
    }
}

// An edit of a read's form number or test identifier brings its list row
// up to date: the new number, the repeat index (0 after a new number: the
// row turns plain black) and the test identifier; a value of another block
// leaves the row alone.
TEST_F(DataCheckWindowTest, FormNumberAndTestEditsUpdateTheListedRow)
{
    test::ReadStoreFixture reads(SqlEngine::Sqlite, Sheet, d);
    ASSERT_TRUE(reads.error.isEmpty()) << reads.error.toStdString();
    DataCheckWindow w(FormType::SheetWise);
    w.findChild<QTabWidget*>("SSTab1")->setCurrentIndex(DataCheckWindow::CheckTab);
    choose(w.findChild<QComboBox*>("DataComboSHEET(0)"), "1000001-Survey");
    QTest::mouseClick(w.findChild<QPushButton*>("CommandCHECKDATA(0)"), Qt::LeftButton);
    auto* view = w.findChild<QTableView*>("ListViewDATA");
    const QAbstractItemModel* list = view->model();
    // Puts a list row into one text, form number, repeat index and test identifier, so that one
    // comparison shows which of the three changed.
    const auto rowText = [&](int r) {
        return list->index(r, 0).data().toString() + "/" + list->index(r, 1).data().toString() + "/" +
               list->index(r, 2).data().toString();
    };
    int repeated = -1;
    // The second reading of form 1001 is the one wanted: its repeat index 1 makes the row bold and
    // so gives the change to 0 something to show.
    for (int r = 0; r < list->rowCount(); ++r)
        if (rowText(r) == "1001/1/12") repeated = r;
    ASSERT_GE(repeated, 0) << column(list, 0).join(',').toStdString();
    EXPECT_TRUE(list->index(repeated, 0).data(Qt::FontRole).value<QFont>().bold());
    const QModelIndex listed = list->index(repeated, 0);
    view->setCurrentIndex(listed);
    emit view->clicked(listed);
    auto* values = const_cast<QAbstractItemModel*>(w.findChild<QTableView*>("DataGridVAL")->model());
    ASSERT_EQ(column(values, 2).mid(0, 3), (QStringList{"Info", "Info1", "1"}));

    ASSERT_TRUE(values->setData(values->index(2, 3), "Z")); // another block: the row stays
    EXPECT_EQ(rowText(repeated), "1001/1/12");
    // Row 0 of the grid is Info, the form number. Number 7007 has no other read, so the repeat
    // index becomes 0, and the list row is altered where it stands.
    ASSERT_TRUE(values->setData(values->index(0, 3), "7007"));
    EXPECT_TRUE(messages.shown.isEmpty()) << messages.texts().join('|').toStdString();
    EXPECT_EQ(rowText(repeated), "7007/0/12");
    EXPECT_FALSE(list->index(repeated, 0).data(Qt::FontRole).value<QFont>().bold());
    // No colour at all and not black: the row falls back on the view's own text colour.
    EXPECT_FALSE(list->index(repeated, 0).data(Qt::ForegroundRole).isValid());
    // Row 1 is Info1, the test identifier. It changes the third part of the text and leaves the
    // number and the repeat index as the edit before made them.
    ASSERT_TRUE(values->setData(values->index(1, 3), "15"));
    EXPECT_EQ(rowText(repeated), "7007/0/15");
}

// Typing a repeated read's own form number over its cell is an edit: while
// the primary read of the number is stored it is refused as a duplicate;
// once that read is set aside the repeated read becomes the primary one.
TEST_F(DataCheckWindowTest, RetypingARepeatedReadsOwnNumberIsAnEdit)
{
    test::ReadStoreFixture reads(SqlEngine::Sqlite, Sheet, d);
    ASSERT_TRUE(reads.error.isEmpty()) << reads.error.toStdString();
    DataCheckWindow w(FormType::SheetWise);
    // Shown because the test types into an open cell editor, which gets its keys as a widget on
    // the screen would.
    w.show();
    w.findChild<QTabWidget*>("SSTab1")->setCurrentIndex(DataCheckWindow::CheckTab);
    choose(w.findChild<QComboBox*>("DataComboSHEET(0)"), "1000001-Survey");
    QTest::mouseClick(w.findChild<QPushButton*>("CommandCHECKDATA(0)"), Qt::LeftButton);
    auto* view = w.findChild<QTableView*>("ListViewDATA");
    const QAbstractItemModel* list = view->model();
    const auto rowText = [&](int r) {
        return list->index(r, 0).data().toString() + "/" + list->index(r, 1).data().toString() + "/" +
               list->index(r, 2).data().toString();
    };
    int repeated = -1;
    for (int r = 0; r < list->rowCount(); ++r)
        if (rowText(r) == "1001/1/12") repeated = r;
    ASSERT_GE(repeated, 0) << column(list, 0).join(',').toStdString();
    view->setCurrentIndex(list->index(repeated, 0));
    emit view->clicked(list->index(repeated, 0));
    auto* grid = w.findChild<QTableView*>("DataGridVAL");
    ASSERT_EQ(column(grid->model(), 2).value(0), "Info");
    // Goes through the editor and not through setData(), because the text typed is the one already
    // in the cell: what counts is that confirming it is an edit all the same. It gives false when
    // no editor opened.
    const auto retype = [&] {
        const QModelIndex cell = grid->model()->index(0, 3);
        grid->setCurrentIndex(cell);
        grid->edit(cell);
        auto* editor = grid->viewport()->findChild<QLineEdit*>();
        if (!editor) return false;
        editor->clear();
        QTest::keyClicks(editor, "1001");
        QTest::keyClick(editor, Qt::Key_Return);
        // Qt's delegate commits on Return by a queued call, so the events must run before the
        // store and the row are looked at.
        QCoreApplication::processEvents();
        // A closed editor is deleted later. Unless it is gone, the next call could find the old
        // editor under the viewport and type into that.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return true;
    };
    const auto stored = [&] {
        return test::rowTexts(reads.store.db, "SELECT STN FROM TBLDATA WHERE SHEETREADID=2 AND BLKNM='Info'");
    };

    // Read 1 still holds 1001 with repeat index 0, so the number is refused for read 2, which
    // keeps its index 1 in the store and in the list.
    ASSERT_TRUE(retype());
    EXPECT_EQ(messages.texts(), QStringList{"DUPLICATE FORM NO!"});
    EXPECT_EQ(stored(), QStringList{"1"});
    EXPECT_EQ(rowText(repeated), "1001/1/12");

    QSqlQuery q(reads.store.db.database());
    // An index of 100 and above marks a read as set aside, as the delete command does by adding
    // 100. With read 1 out of the way nothing holds 1001 as the primary read.
    ASSERT_TRUE(q.exec("UPDATE TBLDATA SET STN=100 WHERE SHEETREADID=1"));
    ASSERT_TRUE(retype());
    // Still the one message from the first try; the second edit went through without a word.
    EXPECT_EQ(messages.texts().size(), 1) << messages.texts().join('|').toStdString();
    EXPECT_EQ(stored(), QStringList{"0"});
    EXPECT_EQ(rowText(repeated), "1001/0/12");
    EXPECT_FALSE(list->index(repeated, 0).data(Qt::FontRole).value<QFont>().bold());
}

// Typing into a value cell: on a station only digits reach the form-number
// row (other keys are swallowed, Backspace still works); its other rows,
// and every row elsewhere, take any key. A text longer than the value
// column is refused as too large and the cell shows the stored value again.
TEST_F(DataCheckWindowTest, TypedValuesAreFilteredOnAStationAndRefusedWhenTooLarge)
{
    // Types into the value cell of a row and returns what the editor then holds, that is after the
    // key filter. Escape closes the editor without storing, so the grid can be used again for the
    // next row. A missing editor comes back as a text that matches no expectation.
    const auto typeInto = [](QTableView* grid, int row, const char* keys) {
        const QModelIndex cell = grid->model()->index(row, 3);
        grid->setCurrentIndex(cell);
        grid->edit(cell);
        auto* editor = grid->viewport()->findChild<QLineEdit*>();
        if (!editor) return QStringLiteral("<no editor>");
        editor->clear();
        QTest::keyClicks(editor, QString::fromLatin1(keys));
        const QString typed = editor->text();
        QTest::keyClick(editor, Qt::Key_Escape);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); // the closed editor goes
        return typed;
    };
    const auto showFirstRead = [this](DataCheckWindow& w) {
        w.findChild<QTabWidget*>("SSTab1")->setCurrentIndex(DataCheckWindow::CheckTab);
        choose(w.findChild<QComboBox*>("DataComboSHEET(0)"), "1000001-Survey");
        QTest::mouseClick(w.findChild<QPushButton*>("CommandCHECKDATA(0)"), Qt::LeftButton);
        auto* view = w.findChild<QTableView*>("ListViewDATA");
        const int first = column(view->model(), 0).indexOf("1001");
        // A null pointer with its type written out, since both returns of the lambda must have the
        // same type. The callers stop on it with ASSERT_NE.
        if (first < 0) return static_cast<QTableView*>(nullptr);
        const QModelIndex row = view->model()->index(first, 1);
        view->setCurrentIndex(row);
        emit view->clicked(row);
        return w.findChild<QTableView*>("DataGridVAL");
    };

    // A station keeps its reads in the data database.
    exec("INSERT INTO TBLDATA (SHEETID, FRMID, STN, STS, C1N, BLKNM, READVAL, SHEETREADID) VALUES "
         "(1000001, '1001', 0, '0', 12, 'Info', '1001', 1), (1000001, '1001', 0, '0', 12, 'Info1', '12', 1), "
         "(1000001, '1001', 0, '1', 12, '1', 'A', 1)");
    // Kept on for the whole block, because the window has to take its reads from the data database
    // when it searches and not just look like a station when it opens.
    runState().install.station = true;
    {
        DataCheckWindow w(FormType::SheetWise);
        w.show();
        QTableView* grid = showFirstRead(w);
        ASSERT_NE(grid, nullptr);
        ASSERT_EQ(column(grid->model(), 1), (QStringList{"Info", "Info1", "1"}));
        // Key by key: 1 and 2 go in, a is dropped, 3 goes in, the hyphen is dropped, 4 goes in,
        // Backspace takes it away and 5 goes in, which leaves 1235.
        EXPECT_EQ(typeInto(grid, 0, "12a3-4\b5"), "1235");
        // Info1 is a header block like Info and still takes letters: the filter is for the form
        // number row alone.
        EXPECT_EQ(typeInto(grid, 1, "1a"), "1a");
        EXPECT_EQ(typeInto(grid, 2, "b-C"), "b-C");
        // Choosing the sheet again lets go of the store the view used: the
        // next view and edit reach the data database again, still open.
        grid = showFirstRead(w);
        ASSERT_NE(grid, nullptr);
        // RunState's connection is shared with the rest of the program. Letting go of a station's
        // store must not close it.
        EXPECT_TRUE(runState().dataConnection.isOpen());
        ASSERT_EQ(column(grid->model(), 3), (QStringList{"1001", "12", "A"}));
        ASSERT_TRUE(grid->model()->setData(grid->model()->index(2, 3), "D"));
        EXPECT_TRUE(messages.shown.isEmpty()) << messages.texts().join('|').toStdString();
        EXPECT_EQ(test::rowTexts(runState().dataConnection,
                                 "SELECT READVAL FROM TBLDATA WHERE SHEETREADID=1 AND BLKNM='1'"),
                  QStringList{"D"});
    }
    runState().install.station = false;

    // From here on the window is no station, and its reads come from the sheet's value database,
    // which this fixture writes.
    test::ReadStoreFixture reads(SqlEngine::Sqlite, Sheet, d);
    ASSERT_TRUE(reads.error.isEmpty()) << reads.error.toStdString();
    DataCheckWindow w(FormType::SheetWise);
    w.show();
    QTableView* grid = showFirstRead(w);
    ASSERT_NE(grid, nullptr);
    ASSERT_EQ(column(grid->model(), 1).mid(0, 3), (QStringList{"Info", "Info1", "1"}));
    EXPECT_EQ(typeInto(grid, 0, "12a3"), "12a3");

    messages.shown.clear();
    auto* model = grid->model();
    // 256 characters are over the length of the column. The edit answers true, as other refused
    // edits do; the message, the cell and the stored row show that "A" was kept.
    ASSERT_TRUE(model->setData(model->index(2, 3), QString(256, 'Q')));
    EXPECT_EQ(messages.texts(), QStringList{"Text too large!"});
    EXPECT_EQ(messages.shown.value(0).icon, MessageIcon::Warning);
    EXPECT_EQ(model->index(2, 3).data().toString(), "A");
    QSqlQuery q(reads.store.db.database());
    ASSERT_TRUE(q.exec("SELECT READVAL FROM TBLDATA WHERE SHEETREADID=1 AND BLKNM='1'") && q.next());
    EXPECT_EQ(q.value(0).toString(), "A");
}

// On the server's read-data tables, with Duplicates over a chosen block, an
// edit of that block's value brings the listed value up to date; an edit of
// another block refreshes the row but keeps its listed value.
TEST_F(DataCheckWindowTest, OnTheServerAnEditOfTheChosenBlockUpdatesItsListedValue)
{
    // The read-data tables of this test are on a PostgreSQL server; the other tests need SQLite
    // files only.
    VENDREL_REQUIRE_PG();
    exec("INSERT INTO T605TEST (EXID, EXTYPE, EXNAME) VALUES (12, '', 'UNIT')");
    // The key row binds test 12 to the sheet. The same 12 stands in the name of the value table
    // read at the end.
    exec("INSERT INTO T603ANSWER (ID, EXID, SHEETID, BLOCKID) VALUES (1, 12, 1000001, 'Info1')");
    test::ReadStoreFixture reads(SqlEngine::Postgres, Sheet, d);
    ASSERT_TRUE(reads.error.isEmpty()) << reads.error.toStdString();
    runState().install.readStore = true;
    DataCheckWindow w(FormType::TestWise);
    // The window asks this function for the server's connection in place of its own login. It has
    // to be set before the first choice that opens the store, and it holds a connection of its own
    // beside the fixture's.
    w.openReadDataServer = [server = reads.store.db]() -> Result<Connection> { return server; };
    w.findChild<QTabWidget*>("SSTab1")->setCurrentIndex(DataCheckWindow::CheckTab);
    choose(w.findChild<QComboBox*>("DataComboSHEET(0)"), "12-UNIT");
    choose(w.findChild<QComboBox*>("DataComboFilter"), "Duplicates");
    choose(w.findChild<QComboBox*>("DataComboBLK"), "4");
    QTest::mouseClick(w.findChild<QPushButton*>("CommandCHECKDATA(0)"), Qt::LeftButton);
    // Turned off after the search and not right after the constructor, because choosing the test
    // and searching both depend on it.
    runState().install.readStore = false;
    auto* view = w.findChild<QTableView*>("ListViewDATA");
    const QAbstractItemModel* list = view->model();
    const auto rowText = [&](int r) {
        QStringList cells;
        for (int c = 0; c < list->columnCount(); ++c)
            cells << list->index(r, c).data().toString();
        return cells.join('/');
    };
    ASSERT_EQ(list->rowCount(), 2) << messages.texts().join('|').toStdString();
    // With a block chosen the list has a fourth column, the value of that block, here "M" for
    // block 4. An edit of the block must reach this copy as well.
    EXPECT_EQ(rowText(0), "1001/0/12/M");
    const QModelIndex listed = list->index(0, 0);
    view->setCurrentIndex(listed);
    emit view->clicked(listed);
    auto* values = const_cast<QAbstractItemModel*>(w.findChild<QTableView*>("DataGridVAL")->model());
    ASSERT_EQ(column(values, 2), QStringList{"4"}); // filtered: the chosen block alone
    ASSERT_TRUE(values->setData(values->index(0, 3), "F"));
    EXPECT_TRUE(messages.shown.isEmpty()) << messages.texts().join('|').toStdString();
    EXPECT_EQ(rowText(0), "1001/0/12/F");
    // Filtered was ticked, which left block 4 alone in the grid. Unticked, the grid has all six
    // blocks, and block 3 can be edited next.
    QTest::mouseClick(w.findChild<QCheckBox*>("CheckFiltered"), Qt::LeftButton);
    ASSERT_EQ(column(values, 2), (QStringList{"Info", "Info1", "1", "2", "3", "4"}));
    // Row 4 is block 3. The listed value belongs to block 4 and so stays "F".
    ASSERT_TRUE(values->setData(values->index(4, 3), "NEW"));
    EXPECT_EQ(rowText(0), "1001/0/12/F");
    // The name has parentheses and capitals, so PostgreSQL needs it in quotation marks. Ordered by
    // VLID, block 3 comes before block 4.
    EXPECT_EQ(test::rowTexts(reads.store.db, "SELECT RVAL FROM \"TBLVALUES_1000001(12)\" WHERE SRID=1 AND "
                                             "BLKNM IN ('3','4') ORDER BY VLID"),
              (QStringList{"NEW", "F"}));
}

// Stretched, a sheet takes the box's height and its width by the whole per
// cent that is of its own height, each picture from its own size; not
// stretched it keeps its own size in the scrolled box.
TEST_F(DataCheckWindowTest, StretchFitsEachSheetToTheBoxHeightByAWholePerCent)
{
    test::ReadStoreFixture reads(SqlEngine::Sqlite, Sheet, d);
    ASSERT_TRUE(reads.error.isEmpty()) << reads.error.toStdString();
    ASSERT_TRUE(QDir(d).mkpath("scans"));
    // Two pictures of the same height and different widths, and one far taller than the box. A
    // width worked out once and kept for the next picture would fail on the second.
    for (const auto& [form, size] :
         {std::pair{"1001", QSize(850, 1100)}, std::pair{"1002", QSize(1700, 1100)},
          std::pair{"1003", QSize(600, 4000)}}) {
        QImage scan(size, QImage::Format_RGB32);
        scan.fill(Qt::white);
        ASSERT_TRUE(scan.save(d + "scans/1000001_" + form + ".jpg"));
    }
    DataCheckWindow w(FormType::SheetWise);
    w.resize(1200, 800);
    w.show();
    w.findChild<QTabWidget*>("SSTab1")->setCurrentIndex(DataCheckWindow::CheckTab);
    choose(w.findChild<QComboBox*>("DataComboSHEET(0)"), "1000001-Survey");
    QTest::mouseClick(w.findChild<QPushButton*>("CommandCHECKDATA(0)"), Qt::LeftButton);
    auto* view = w.findChild<QTableView*>("ListViewDATA");
    auto* image = w.findChild<QLabel*>("ImageSHEET");
    auto* box = w.findChild<QScrollArea*>("PictureSHEETBASE");
    auto* stretch = w.findChild<QCheckBox*>("chkStretch");
    ASSERT_TRUE(stretch->isChecked());
    const auto showForm = [&](const char* form) {
        const int r = column(view->model(), 0).indexOf(QLatin1String(form));
        ASSERT_GE(r, 0) << form;
        const QModelIndex index = view->model()->index(r, 1);
        view->setCurrentIndex(index);
        emit view->clicked(index);
    };
    // Taken after the window is shown, when the box has its real size. The expected sizes are
    // worked out from it and so hold for any box height.
    const QSize area = box->viewport()->size();
    // Whole-number steps in this order are the rule itself. For a box 600 high the per cent is 600
    // * 100 / 1100 = 54, so a picture 850 wide becomes 459 and one 1700 wide 918. Both pictures
    // fitted are 1100 high, hence the fixed number.
    const auto fitted = [&](int width) {
        return QSize(width * (area.height() * 100 / 1100) / 100, area.height());
    };
    // Stretched, the picture sits at the box's top left and the bars are hidden.
    auto* down = w.findChild<QScrollBar*>("VScroll1");
    auto* across = w.findChild<QScrollBar*>("HScroll1");
    showForm("1001");
    EXPECT_EQ(image->size(), fitted(850));
    EXPECT_EQ(image->pos(), QPoint(0, 0));
    EXPECT_TRUE(down->isHidden());
    EXPECT_TRUE(across->isHidden());
    // At its own size the bars show and count twips: they reach 1000 twips
    // past the picture, and a unit moves it one twip.
    QTest::mouseClick(stretch, Qt::LeftButton);
    EXPECT_EQ(image->pixmap().size(), QSize(850, 1100));
    EXPECT_FALSE(down->isHidden());
    EXPECT_FALSE(across->isHidden());
    // 15 twips are one pixel. With a box 600 high, 500 pixels are out of sight, and the bar runs
    // to 500 * 15 + 1000 = 8500.
    EXPECT_EQ(down->maximum(), (1100 - area.height()) * 15 + 1000);
    // The box may be wider than the picture by more than the extra 1000 twips; the range is then 0
    // and not negative.
    EXPECT_EQ(across->maximum(), std::max(0, (850 - area.width()) * 15 + 1000));
    EXPECT_EQ(down->singleStep(), 100);
    EXPECT_EQ(down->pageStep(), 500);
    down->setValue(1500);
    // 1500 twips on the bar are 100 pixels in the box: the outer bar counts in twips and the box's
    // own bar in pixels.
    EXPECT_EQ(box->verticalScrollBar()->value(), 100);
    down->setValue(down->maximum());
    // Rounded down. In the example 8500 / 15 gives 566, which is 66 pixels more than the 500
    // needed to reach the foot.
    EXPECT_EQ(box->verticalScrollBar()->value(), down->maximum() / 15);
    EXPECT_GT(box->verticalScrollBar()->value(), 1100 - area.height()); // past the picture's foot
    // Ticked again: fitted from the top left, the bars at 0 and hidden.
    QTest::mouseClick(stretch, Qt::LeftButton);
    EXPECT_EQ(image->size(), fitted(850));
    EXPECT_EQ(down->value(), 0);
    EXPECT_EQ(box->verticalScrollBar()->value(), 0);
    EXPECT_TRUE(down->isHidden());
    // A new read is fitted by its own size, without the stretch box being touched in between.
    showForm("1002");
    EXPECT_EQ(image->size(), fitted(1700));
    // A picture taller than the box by more than 31767 twips: the bar stops
    // at 32767 and its end moves the picture by its whole height.
    QTest::mouseClick(stretch, Qt::LeftButton);
    showForm("1003");
    EXPECT_EQ(image->pixmap().size(), QSize(600, 4000));
    // With a box 600 high the rule would ask for 3400 * 15 + 1000 = 52000, so the limit of 32767
    // applies. The bar no longer counts twips then but stands for a share of the picture's height.
    EXPECT_EQ(down->maximum(), 32767);
    down->setValue(32767);
    EXPECT_EQ(box->verticalScrollBar()->value(), 4000);
    down->setValue(16384);
    // Half way along the capped bar: 16384 * 4000 / 32767 is 2000, half of the 4000 pixels. The
    // product, about 65 million, fits an int.
    EXPECT_EQ(box->verticalScrollBar()->value(), 16384 * 4000 / 32767);
}

// The view of a read follows the view options: filtered by the check chosen
// now, it shows only the blocks that fail it; Filtered unticked shows the
// whole read again. With no block failing, grid and path are empty, the
// stored picture still shows, and without one no scanned file is looked for.
TEST_F(DataCheckWindowTest, TheViewOptionsShowTheReadAgainFilteredOrWhole)
{
    test::ReadStoreFixture reads(SqlEngine::Sqlite, Sheet, d);
    ASSERT_TRUE(reads.error.isEmpty()) << reads.error.toStdString();
    ASSERT_TRUE(QDir(d).mkpath("scans"));
    // White, while the stored picture of form 1001 below is black, so the colour of one pixel
    // tells which source was shown.
    QImage scan(40, 60, QImage::Format_RGB32);
    scan.fill(Qt::white);
    ASSERT_TRUE(scan.save(d + "scans/1000001_1002.jpg"));
    // The bytes are written through a buffer in a scope of its own, so it is closed before they
    // are bound to the statement.
    QByteArray png;
    {
        QBuffer buffer(&png);
        ASSERT_TRUE(buffer.open(QIODevice::WriteOnly));
        QImage stored(30, 20, QImage::Format_RGB32);
        stored.fill(Qt::black);
        ASSERT_TRUE(stored.save(&buffer, "PNG"));
    }
    QSqlQuery q(reads.store.db.database());
    // The picture is tied to read 1, the first reading of form 1001. Form 1002 gets none and has
    // just the scanned file.
    ASSERT_TRUE(q.prepare("INSERT INTO TBLPHOTO (SHEETID,FRMID,STN,STS,PICTYPE,PIC,SHEETREADID) VALUES "
                          "(1000001,'1001',0,'12',0,?,1)"));
    q.addBindValue(png);
    ASSERT_TRUE(q.exec()) << q.lastError().text().toStdString();

    DataCheckWindow w(FormType::SheetWise);
    w.findChild<QTabWidget*>("SSTab1")->setCurrentIndex(DataCheckWindow::CheckTab);
    choose(w.findChild<QComboBox*>("DataComboSHEET(0)"), "1000001-Survey");
    QTest::mouseClick(w.findChild<QPushButton*>("CommandCHECKDATA(0)"), Qt::LeftButton);
    auto* view = w.findChild<QTableView*>("ListViewDATA");
    const QAbstractItemModel* values = w.findChild<QTableView*>("DataGridVAL")->model();
    auto* caption = w.findChild<QLabel*>("DataGridVALCaption");
    auto* path = w.findChild<QLabel*>("LabelSPath");
    auto* image = w.findChild<QLabel*>("ImageSHEET");
    auto* filtered = w.findChild<QCheckBox*>("CheckFiltered");
    const auto showForm = [&](const char* form) {
        const int r = column(view->model(), 0).indexOf(QLatin1String(form));
        ASSERT_GE(r, 0) << form;
        const QModelIndex index = view->model()->index(r, 1);
        view->setCurrentIndex(index);
        emit view->clicked(index);
    };

    // Chosen without a new search: the list still holds the five reads, while the view of a
    // clicked read goes by the kind chosen now.
    choose(w.findChild<QComboBox*>("DataComboFilter"), "Blank Block");
    showForm("99999");
    EXPECT_EQ(caption->text(), "FORM NO : 99999");
    // Of the six blocks of form 99999 these two are blank and so fail the check.
    EXPECT_EQ(column(values, 2), (QStringList{"2", "4"}));
    EXPECT_TRUE(path->text().endsWith("scans/99999.jpg")) << path->text().toStdString();
    QTest::mouseClick(filtered, Qt::LeftButton);
    // The shown read is loaded again by the click on the option itself; its list row is not
    // clicked a second time.
    EXPECT_EQ(column(values, 2), (QStringList{"Info", "Info1", "1", "2", "3", "4"}));
    QTest::mouseClick(filtered, Qt::LeftButton);
    EXPECT_EQ(column(values, 2), (QStringList{"2", "4"}));

    choose(w.findChild<QComboBox*>("DataComboFilter"), "Block Value [=]");
    // No block of the reads has this value, so the check finds nothing to show in any of them.
    w.findChild<QLineEdit*>("TextVal")->setText("NOTHING");
    showForm("1001");
    EXPECT_EQ(caption->text(), "FORM NO : 1001");
    EXPECT_EQ(values->rowCount(), 0);
    EXPECT_EQ(path->text(), "");
    EXPECT_EQ(image->pixmap().toImage().pixel(0, 0), qRgb(0, 0, 0)) << "the stored picture";
    showForm("1002");
    EXPECT_EQ(values->rowCount(), 0);
    EXPECT_EQ(path->text(), "");
    // The file for form 1002 does exist in the scans folder, so an empty picture shows that it was
    // not looked for.
    EXPECT_TRUE(image->pixmap().isNull()) << "no scanned file looked for";
    // With the whole read shown there is a path again, and the scanned file is found through it.
    QTest::mouseClick(filtered, Qt::LeftButton);
    EXPECT_EQ(values->rowCount(), 6);
    EXPECT_TRUE(path->text().endsWith("scans/1000001_1002.jpg")) << path->text().toStdString();
    EXPECT_FALSE(image->pixmap().isNull());
}

// With a test file and a series file both there, the list, setting aside and
// stripping all work on the test file.
TEST_F(DataCheckWindowTest, TestWiseCommandsWorkOnTheStoreTheyListed)
{
    // The test is bound to the sheet by its key row, and its number stands in the name of its own
    // value file.
    exec("INSERT INTO T605TEST (EXID, EXTYPE, EXNAME) VALUES (1203, '', 'MID TERM')");
    exec("INSERT INTO T603ANSWER (ID, EXID, SHEETID, BLOCKID) VALUES (1, 1203, 1000001, 'Info1')");
    {
        // The reads are made in another folder, so that the program folder holds the two copies
        // below and no file of the sheet alone, which the window might take instead.
        QTemporaryDir made;
        test::ReadStoreFixture reads(SqlEngine::Sqlite, Sheet, made.path() + "/");
        ASSERT_TRUE(reads.error.isEmpty()) << reads.error.toStdString();
        // Closes the connection before its file is copied.
        reads.store.db = Connection();
        for (const char* name : {"OMRVALUE_1000001(1203).mdb", "OMRVALUE_1000001_120.mdb"})
            ASSERT_TRUE(QFile::copy(reads.store.databaseFile, d + name));
    }
    // Opens the named file anew for each call and closes it afterwards, so it sees what the window
    // has written and holds no file while the window works. It also serves for updates: they give
    // no rows, and the empty result is ignored.
    auto stored = [this](const char* file, const char* sql) {
        Connection c = Connection::openSqlite(d + file, nullptr, false);
        QSqlQuery q(c.database());
        EXPECT_TRUE(q.exec(QString::fromUtf8(sql))) << q.lastError().text().toStdString();
        QStringList out;
        while (q.next())
            out << q.value(0).toString();
        return out;
    };
    const char* repeats = "SELECT DISTINCT STN FROM TBLDATA ORDER BY STN";
    const char* question2 = "SELECT READVAL FROM TBLDATA WHERE SHEETREADID=1 AND BLKNM='2'";

    DataCheckWindow w(FormType::TestWise);
    w.findChild<QTabWidget*>("SSTab1")->setCurrentIndex(DataCheckWindow::CheckTab);
    choose(w.findChild<QComboBox*>("DataComboSHEET(0)"), "1203-MID TERM");
    EXPECT_EQ(runState().GEXIDS, "1203");
    EXPECT_EQ(runState().GEXNMS, "1203-MID TERM");
    auto* search = w.findChild<QPushButton*>("CommandCHECKDATA(0)");
    QTest::mouseClick(search, Qt::LeftButton);
    auto* model = qobject_cast<RecordListModel*>(w.findChild<QTableView*>("ListViewDATA")->model());
    ASSERT_EQ(model->rowCount(), 5);
    // A test-wise list heads the form number with "ID", a sheet-wise one with "FORM NO".
    EXPECT_EQ(model->headerData(0, Qt::Horizontal).toString(), "ID");

    // A clicked read shows its values from the file it was listed from, not
    // from the series' file that holds another read under the same number.
    stored("OMRVALUE_1000001_120.mdb",
           "UPDATE TBLDATA SET READVAL='SERIES' WHERE SHEETREADID=1 AND BLKNM='2'");
    auto* list = w.findChild<QTableView*>("ListViewDATA");
    const int firstRead = column(model, 0).indexOf("1001");
    ASSERT_GE(firstRead, 0);
    list->setCurrentIndex(model->index(firstRead, 1));
    emit list->clicked(model->index(firstRead, 1));
    const QAbstractItemModel* values = w.findChild<QTableView*>("DataGridVAL")->model();
    // "BD" and not "SERIES": both files hold a read 1, so the read number alone does not say which
    // file is meant.
    EXPECT_EQ(column(values, 3), (QStringList{"1001", "12", "A", "BD", "O'NE", "M"}));
    // Puts the series file back to what it was, since later steps compare it with "BD".
    stored("OMRVALUE_1000001_120.mdb", "UPDATE TBLDATA SET READVAL='BD' WHERE SHEETREADID=1 AND BLKNM='2'");

    // Nothing ticked: said, nothing changed.
    QTest::mouseClick(w.findChild<QPushButton*>("CommandCHECKDATA(1)"), Qt::LeftButton);
    EXPECT_EQ(messages.texts().last(), "SELECT RECORDS FOR DELETE!");

    // No question: the click sets the ticked reads aside at once.
    QTest::mouseClick(w.findChild<QCheckBox*>("CheckALL"), Qt::LeftButton);
    // Counting the messages before and after shows that the delete neither asked nor reported
    // anything.
    const int shownBefore = int(messages.shown.size());
    QTest::mouseClick(w.findChild<QPushButton*>("CommandCHECKDATA(1)"), Qt::LeftButton);
    EXPECT_EQ(int(messages.shown.size()), shownBefore) << messages.texts().join('|').toStdString();
    // Setting aside adds 100 to the repeat index and removes no row: 0 and 1 become 100 and 101.
    // The series file keeps 0 and 1.
    EXPECT_EQ(stored("OMRVALUE_1000001(1203).mdb", repeats), (QStringList{"100", "101"}));
    EXPECT_EQ(stored("OMRVALUE_1000001_120.mdb", repeats), (QStringList{"0", "1"}));
    EXPECT_EQ(model->rowCount(), 5); // listed again, all set aside
    EXPECT_EQ(model->record(0).repeat.toInt() >= 100, true);

    // Two clicks: the list was refilled without ticks while the box kept its own. The first click
    // unticks the box, the second ticks it and with it all five reads.
    QTest::mouseClick(w.findChild<QCheckBox*>("CheckALL"), Qt::LeftButton);
    QTest::mouseClick(w.findChild<QCheckBox*>("CheckALL"), Qt::LeftButton);
    ASSERT_EQ(model->checkedCount(), 5);
    auto* text = w.findChild<QLineEdit*>("TextVal");
    // "Show All" takes no value and leaves the box shut, so it is opened by hand to give the strip
    // command its text.
    text->setEnabled(true);
    text->setText("B");
    // The strip works on the store the list was made from, without asking;
    // the progress bar counts the reads and is back at 0 at the end.
    QList<int> steps;
    QObject::connect(w.findChild<QProgressBar*>("ProgressBar1"), &QProgressBar::valueChanged,
                     [&steps](int value) { steps << value; });
    QTest::mouseClick(w.findChild<QPushButton*>("CommandCHECKDATA(2)"), Qt::LeftButton);
    // One step for each of the five reads and then the return to 0. Signals after the first six
    // are not looked at.
    EXPECT_EQ(steps.mid(0, 6), (QList<int>{1, 2, 3, 4, 5, 0}));
    EXPECT_EQ(messages.texts().last(), "VALUE REPLACED!");
    EXPECT_EQ(messages.shown.back().icon, MessageIcon::Warning);
    // "BD" without its "B". The series file, checked on the next line, still has both letters.
    EXPECT_EQ(stored("OMRVALUE_1000001(1203).mdb", question2), QStringList{"D"});
    EXPECT_EQ(stored("OMRVALUE_1000001_120.mdb", question2), QStringList{"BD"});

    // Another tab lets go of the store; the list stays. The strip then opens
    // the series file (whose reads have the listed keys too) before the
    // test's own.
    stored("OMRVALUE_1000001_120.mdb", "UPDATE TBLDATA SET STN=STN+100");
    auto* tabs = w.findChild<QTabWidget*>("SSTab1");
    // Going to another tab and back is enough to let go of the store. The listed rows stay, and
    // with them the keys by which the reads are looked up again; the series file was just given
    // the same keys.
    tabs->setCurrentIndex(DataCheckWindow::FieldsTab);
    tabs->setCurrentIndex(DataCheckWindow::CheckTab);
    ASSERT_EQ(model->rowCount(), 5);
    auto* all = w.findChild<QCheckBox*>("CheckALL");
    // Unticked in code, so the mouse click that follows ticks it whatever its state was. Changing
    // the state in code sends no clicked signal.
    all->setChecked(false);
    QTest::mouseClick(all, Qt::LeftButton);
    ASSERT_EQ(model->checkedCount(), 5);
    text->setText("D");
    QTest::mouseClick(w.findChild<QPushButton*>("CommandCHECKDATA(2)"), Qt::LeftButton);
    EXPECT_EQ(messages.texts().last(), "VALUE REPLACED!");
    EXPECT_EQ(stored("OMRVALUE_1000001(1203).mdb", question2), QStringList{"D"});
    // This time the series file lost its "D" and the test's own file kept it, the reverse of the
    // strip before.
    EXPECT_EQ(stored("OMRVALUE_1000001_120.mdb", question2), QStringList{"B"});

    // "Remove 1,2,3 and 4" strips those four digits, whatever TextVal holds,
    // on the store the refilled list was made from (the test's own file);
    // other digits stay, and the series file is left alone.
    stored("OMRVALUE_1000001(1203).mdb",
           "UPDATE TBLDATA SET READVAL='D14B2536' WHERE SHEETREADID=1 AND BLKNM='2'");
    stored("OMRVALUE_1000001_120.mdb", "UPDATE TBLDATA SET READVAL='B14' WHERE SHEETREADID=1 AND BLKNM='2'");
    all->setChecked(false);
    QTest::mouseClick(all, Qt::LeftButton);
    ASSERT_EQ(model->checkedCount(), 5);
    QTest::mouseClick(w.findChild<QPushButton*>("CommandCHECKDATA(3)"), Qt::LeftButton);
    EXPECT_EQ(messages.texts().last(), "VALUE REPLACED!");
    // Character by character: D stays, 1 and 4 go, B stays, 2 goes, 5 stays, 3 goes, 6 stays.
    EXPECT_EQ(stored("OMRVALUE_1000001(1203).mdb", question2), QStringList{"DB56"});
    EXPECT_EQ(stored("OMRVALUE_1000001_120.mdb", question2), QStringList{"B14"});
}

// A sheet chosen on one tab clears what the previous choice left on every
// tab: the settings tabs' block list, captions and grids, the check tab's
// record list, shown read, block list and value; then it prepares only the
// tab it was made on.
TEST_F(DataCheckWindowTest, AChoiceClearsWhatThePreviousOneLeftOnEveryTab)
{
    test::ReadStoreFixture reads(SqlEngine::Sqlite, Sheet, d);
    ASSERT_TRUE(reads.error.isEmpty()) << reads.error.toStdString();
    DataCheckWindow w(FormType::SheetWise);
    auto* tabs = w.findChild<QTabWidget*>("SSTab1");
    tabs->setCurrentIndex(DataCheckWindow::CheckTab);
    choose(w.findChild<QComboBox*>("DataComboSHEET(0)"), "1000001-Survey");
    // The kind takes a block and a value, so the choice that follows has something to clear in
    // both.
    choose(w.findChild<QComboBox*>("DataComboFilter"), "Block Value [IN]");
    choose(w.findChild<QComboBox*>("DataComboBLK"), "2");
    auto* value = w.findChild<QLineEdit*>("TextVal");
    value->setText("D");
    QTest::mouseClick(w.findChild<QPushButton*>("CommandCHECKDATA(0)"), Qt::LeftButton);
    auto* list = w.findChild<QTableView*>("ListViewDATA");
    ASSERT_EQ(list->model()->rowCount(), 2);
    const QModelIndex first = list->model()->index(0, 0);
    list->setCurrentIndex(first);
    emit list->clicked(first);
    const QAbstractItemModel* values = w.findChild<QTableView*>("DataGridVAL")->model();
    // Fatal if empty: a grid that never showed anything could not be seen to be cleared.
    ASSERT_GT(values->rowCount(), 0);

    tabs->setCurrentIndex(DataCheckWindow::FieldsTab);
    // Each tab has a sheet list of its own, numbered as the tab is; this is the one of the fields
    // tab.
    choose(w.findChild<QComboBox*>("DataComboSHEET(3)"), "1000001-Survey");
    auto* blocks = w.findChild<QComboBox*>("DataComboBlock");
    choose(blocks, "5-[5][ALPHA NUM]");
    ASSERT_FALSE(w.findChild<QLabel*>("DataGridFCaption")->text().isEmpty());
    ASSERT_GT(w.findChild<QTableView*>("DataGridF")->model()->rowCount(), 0);
    // The fields tab's choice emptied the check tab.
    EXPECT_EQ(list->model()->rowCount(), 0);
    EXPECT_EQ(values->rowCount(), 0);
    // The chosen kind survives, its block list does not. The list comes back once a sheet is
    // chosen on the check tab.
    EXPECT_EQ(w.findChild<QComboBox*>("DataComboBLK")->count(), 0);
    EXPECT_FALSE(w.findChild<QComboBox*>("DataComboBLK")->isEnabled());
    EXPECT_EQ(value->text(), "");
    EXPECT_FALSE(value->isEnabled());

    // The check tab's choice empties the fields tab and fills its own block
    // list for the kind still chosen; the value box opens again for it.
    tabs->setCurrentIndex(DataCheckWindow::CheckTab);
    choose(w.findChild<QComboBox*>("DataComboSHEET(0)"), "1000001-Survey");
    EXPECT_EQ(blocks->count(), 0);
    EXPECT_FALSE(blocks->isEnabled());
    EXPECT_EQ(w.findChild<QLabel*>("DataGridFCaption")->text(), "");
    EXPECT_EQ(w.findChild<QLabel*>("DataGridOCaption")->text(), "");
    EXPECT_EQ(w.findChild<QTableView*>("DataGridF")->model()->rowCount(), 0);
    EXPECT_EQ(w.findChild<QTableView*>("DataGridO")->model()->rowCount(), 0);
    EXPECT_TRUE(w.findChild<QComboBox*>("DataComboBLK")->isEnabled());
    // Open again because the kind still chosen takes a value, and empty because the text went with
    // the former choice.
    EXPECT_TRUE(value->isEnabled());
    EXPECT_EQ(value->text(), "");
}

// DELETE on the fields tab without a chosen block asks for the whole
// layout and removes its field value maps only (another layout's stay);
// without a chosen layout it does nothing.
TEST_F(DataCheckWindowTest, DeletingTheFieldSettingsOfAWholeLayout)
{
    exec("INSERT INTO T600SHEET (SHEETID, SHEETNM) VALUES (231, 'Other')");
    // A field value map is a row with MSTID 611: CRIT1 is the layout, NAME the block, DESCR the
    // title, CRIT4 the read value and CRIT5 the value exported for it. Two rows are for the sheet
    // under test and one for layout 231.
    exec("INSERT INTO T000MASTER (ID, MSTID, CRIT1, NAME, DESCR, CRIT4, CRIT5) VALUES "
         "(50, 611, 1000001, '6', 'GENDER', '1', 'M'), (51, 611, 1000001, '5', 'NAME', 'A', 'Alpha'), "
         "(52, 611, 231, '5', 'NAME', 'A', 'Alpha')");
    // Gives -1 when the count cannot be read, which matches none of the expected numbers.
    const auto maps = [this](qint64 sheet) {
        QSqlQuery q(db.database());
        q.exec(QStringLiteral("SELECT COUNT(*) FROM T000MASTER WHERE MSTID=611 AND CRIT1=%1").arg(sheet));
        return q.next() ? q.value(0).toInt() : -1;
    };
    DataCheckWindow w(FormType::SheetWise);
    w.findChild<QTabWidget*>("SSTab1")->setCurrentIndex(DataCheckWindow::FieldsTab);
    EXPECT_EQ(w.findChild<QLabel*>("LabelSHEET(3)")->text(), "SHEET LAYOUT:");
    EXPECT_EQ(w.findChild<QLabel*>("Label2(0)")->text(), "BLOCK:");
    EXPECT_EQ(w.findChild<QLabel*>("Label1")->text(), "PRESS CTRL+DEL ON LIST TO DELETE ONE RECORD");
    auto* remove = w.findChild<QPushButton*>("CommandDEL1");
    messages.shown.clear();
    QTest::mouseClick(remove, Qt::LeftButton); // no layout chosen
    EXPECT_TRUE(messages.shown.isEmpty()) << messages.texts().join('|').toStdString();
    EXPECT_EQ(maps(Sheet), 2);
    // The output tab's DELETE without a layout does nothing either.
    w.findChild<QTabWidget*>("SSTab1")->setCurrentIndex(DataCheckWindow::OutputTab);
    QTest::mouseClick(w.findChild<QPushButton*>("CommandDEL2"), Qt::LeftButton);
    EXPECT_TRUE(messages.shown.isEmpty()) << messages.texts().join('|').toStdString();
    w.findChild<QTabWidget*>("SSTab1")->setCurrentIndex(DataCheckWindow::FieldsTab);

    choose(w.findChild<QComboBox*>("DataComboSHEET(3)"), "1000001-Survey");
    // With a block chosen the same button would ask for that block alone, so this state is what
    // makes it the whole layout.
    ASSERT_EQ(w.findChild<QComboBox*>("DataComboBlock")->currentIndex(), -1);
    // The answer is laid ready before the click, because the question is asked and answered inside
    // it.
    messages.answer(MessageAnswer::No);
    QTest::mouseClick(remove, Qt::LeftButton);
    EXPECT_EQ(messages.texts(), QStringList{"DELETE SETTINGS FOR SHEET [1000001-Survey]"});
    EXPECT_EQ(messages.shown.value(0).buttons, MessageButtons::YesNo);
    // Yes is the default button, so Enter deletes.
    EXPECT_EQ(messages.shown.value(0).defaultButton, MessageDefaultButton::First);
    EXPECT_EQ(maps(Sheet), 2);
    messages.shown.clear();
    messages.answer(MessageAnswer::Yes);
    QTest::mouseClick(remove, Qt::LeftButton);
    EXPECT_EQ(messages.texts(),
              (QStringList{"DELETE SETTINGS FOR SHEET [1000001-Survey]", "SETTING DELETED!"}));
    EXPECT_EQ(maps(Sheet), 0);
    // The map of layout 231 has the same block number and the same pair as one of the deleted
    // rows; the layout must be part of the condition.
    EXPECT_EQ(maps(231), 1);
}

// A new pair left half filled for another row is dropped: nothing is
// written and the row for a new pair is empty again.
TEST_F(DataCheckWindowTest, LeavingAnIncompleteNewPairDropsIt)
{
    exec("INSERT INTO T000MASTER (ID, MSTID, CRIT1, NAME, DESCR, CRIT4, CRIT5) VALUES "
         "(50, 611, 1000001, '5', 'NAME', 'A', 'Alpha')");
    DataCheckWindow w(FormType::SheetWise);
    w.findChild<QTabWidget*>("SSTab1")->setCurrentIndex(DataCheckWindow::FieldsTab);
    choose(w.findChild<QComboBox*>("DataComboSHEET(3)"), "1000001-Survey");
    choose(w.findChild<QComboBox*>("DataComboBlock"), "5-[NAME][ALPHA NUM]");
    auto* grid = w.findChild<QTableView*>("DataGridF");
    QAbstractItemModel* model = grid->model();
    // The stored pair and below it the row for a new one.
    ASSERT_EQ(model->rowCount(), 2);
    // The current cell is set first because it is leaving the row that drops the pair; the edit by
    // itself does not move it.
    grid->setCurrentIndex(model->index(1, 2));
    model->setData(model->index(1, 2), "B");
    ASSERT_EQ(model->index(1, 2).data().toString(), "B");
    grid->setCurrentIndex(model->index(0, 2));
    EXPECT_EQ(model->rowCount(), 2);
    QStringList newRow;
    for (int c = 0; c < model->columnCount(); ++c)
        newRow << model->index(1, c).data().toString();
    // Identifier 0 marks a row not stored yet. The title is filled in from the block, and the two
    // values are empty.
    EXPECT_EQ(newRow.join('|'), "0|NAME||");
    QSqlQuery q(db.database());
    ASSERT_TRUE(q.exec("SELECT COUNT(*) FROM T000MASTER WHERE MSTID=611 AND CRIT1=1000001 AND NAME='5'"));
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toInt(), 1);

    // A block choice drops a half-filled new pair as well; the chosen
    // block's grid starts a new pair of its own, and so does the first
    // block's again.
    const auto rowsOf = [&] {
        // Asks the grid for its model on each call, so it also holds if the choice of another
        // block gives the grid a new one.
        QStringList rows;
        const QAbstractItemModel* m = grid->model();
        for (int r = 0; r < m->rowCount(); ++r) {
            QStringList cells;
            for (int c = 0; c < m->columnCount(); ++c)
                cells << m->index(r, c).data().toString();
            rows << cells.join('|');
        }
        return rows;
    };
    grid->setCurrentIndex(model->index(1, 2));
    model->setData(model->index(1, 2), "C");
    ASSERT_EQ(model->index(1, 2).data().toString(), "C");
    auto* blocks = w.findChild<QComboBox*>("DataComboBlock");
    choose(blocks, "6-[6][NUMERIC]");
    // Block 6 has no stored row, so its new pair has no title to take over.
    EXPECT_EQ(rowsOf(), QStringList{"0|||"});
    grid->setCurrentIndex(grid->model()->index(0, 2));
    grid->model()->setData(grid->model()->index(0, 2), "1");
    // The second value completes the pair, and it is written at once even though the title is
    // empty.
    grid->model()->setData(grid->model()->index(0, 3), "M");
    choose(blocks, "5-[NAME][ALPHA NUM]");
    EXPECT_EQ(rowsOf(), (QStringList{"50|NAME|A|Alpha", "0|NAME||"}));
    // The untitled pair keeps its empty title (an empty text, not Null).
    ASSERT_TRUE(q.exec("SELECT NAME, COALESCE(DESCR, 'Null'), CRIT4, CRIT5 FROM T000MASTER WHERE MSTID=611 "
                       "AND CRIT1=1000001 ORDER BY ID"));
    QStringList stored;
    while (q.next())
        stored << QStringList{q.value(0).toString(), q.value(1).toString(), q.value(2).toString(),
                              q.value(3).toString()}
                      .join('|');
    // COALESCE would print "Null" for a missing title, so the empty field between the bars is an
    // empty text. The half-filled pairs "B" and "C" of block 5 are nowhere in the table.
    EXPECT_EQ(stored, (QStringList{"5|NAME|A|Alpha", "6||1|M"}));
    // Chosen again, the layout lists block 6 with its empty title, which is
    // a title (not Null); with no block chosen the grid shows nothing, not
    // even the row for a new pair.
    choose(w.findChild<QComboBox*>("DataComboSHEET(3)"), "1000001-Survey");
    EXPECT_EQ(blocks->currentIndex(), -1);
    EXPECT_EQ(grid->model()->rowCount(), 0);
    EXPECT_TRUE(column(blocks->model(), 0).contains("6-[][NUMERIC]"))
        << column(blocks->model(), 0).join(' ').toStdString();
}

// In the shown window the fields grid gives the title a 3.3rd of its width
// and each value a third, its rows 340 twips high; the output grid's
// columns take a tenth each and the block name half less 300 twips.
TEST_F(DataCheckWindowTest, TheSettingsGridsShareTheirWidthAsDesigned)
{
    DataCheckWindow w(FormType::SheetWise);
    w.resize(1200, 800);
    w.show();
    // The widths are those of a laid-out grid; before the window is exposed the viewport may still
    // have a placeholder size.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    auto* tabs = w.findChild<QTabWidget*>("SSTab1");
    tabs->setCurrentIndex(DataCheckWindow::FieldsTab);
    choose(w.findChild<QComboBox*>("DataComboSHEET(3)"), "1000001-Survey");
    choose(w.findChild<QComboBox*>("DataComboBlock"), "5-[5][ALPHA NUM]");
    auto* fields = w.findChild<QTableView*>("DataGridF");
    const int width = fields->viewport()->width();
    // A floor for the width, so that the shares below are compared on numbers large enough to
    // differ.
    ASSERT_GT(width, 300);
    // Cut to whole pixels: a viewport of 1100 would give the title 333 and each value 366.
    EXPECT_EQ(fields->columnWidth(1), int(width / 3.3));
    EXPECT_EQ(fields->columnWidth(2), width / 3);
    EXPECT_EQ(fields->columnWidth(3), width / 3);
    // 340 / 15 in whole numbers is 22 pixels.
    EXPECT_EQ(fields->rowHeight(0), 340 / 15); // 15 twips a pixel
    if (const QByteArray shot = qgetenv("VENDREL_SCREENSHOT_FIELDS"); !shot.isEmpty()) {
        QTest::qWait(50); // the caption's new text laid out
        w.grab().save(QString::fromLocal8Bit(shot).replace(".png", "-shown.png"));
    }

    tabs->setCurrentIndex(DataCheckWindow::OutputTab);
    choose(w.findChild<QComboBox*>("DataComboSHEET(4)"), "1000001-Survey");
    auto* output = w.findChild<QTableView*>("DataGridO");
    const int outputWidth = output->viewport()->width();
    ASSERT_GT(outputWidth, 400);
    // Column 0 is left out because it is not among the shown ones, and column 2, the block name,
    // has a rule of its own on the line after the loop.
    for (int c : {1, 3, 4, 5, 6})
        EXPECT_EQ(output->columnWidth(c), outputWidth / 10) << c;
    // 300 twips are 20 pixels, so a viewport of 1152 gives the name 576 - 20 = 556 and the others
    // 115 each.
    EXPECT_EQ(output->columnWidth(2), outputWidth / 2 - 300 / 15);
}

// Takes one block's pairs through their whole life: refused title, new pair, new title,
// duplicates, lengths, deletion by key and by button. After each step stored() reads the table, so
// a change in the grid that is not written, or a refused one that is, shows up at once. Two rules
// to keep: a title belongs to one block of a layout, and a pair may occur once in a block.
TEST_F(DataCheckWindowTest, FieldValueMapsAreEditedInPlace)
{
    exec("INSERT INTO T000MASTER (ID, MSTID, CRIT1, NAME, DESCR, CRIT4, CRIT5) VALUES "
         "(50, 611, 1000001, '6', 'GENDER', '1', 'M')");
    DataCheckWindow w(FormType::SheetWise);
    w.resize(1200, 800);
    w.findChild<QTabWidget*>("SSTab1")->setCurrentIndex(DataCheckWindow::FieldsTab);
    choose(w.findChild<QComboBox*>("DataComboSHEET(3)"), "1000001-Survey");
    auto* blocks = w.findChild<QComboBox*>("DataComboBlock");
    // An entry is the block number, its title in the first brackets and its type in the second.
    // Where no stored map gives a title the number stands in its place, except for Info and Info1;
    // block 6 has GENDER from the row inserted above.
    EXPECT_EQ(column(blocks->model(), 0),
              (QStringList{"Info-[Info][HEADER]", "Info1-[Info1][HEADER]", "3-[3][GENERAL]", "4-[4][GENERAL]",
                           "5-[5][ALPHA NUM]", "6-[GENDER][NUMERIC]"}));
    choose(blocks, "5-[5][ALPHA NUM]");
    EXPECT_EQ(w.findChild<QLabel*>("DataGridFCaption")->text(), "[1000001]-[20/26/3]");
    auto* grid = w.findChild<QTableView*>("DataGridF");
    QAbstractItemModel* model = grid->model();
    ASSERT_EQ(model->rowCount(), 1); // the row for a new pair
    // Another block's title, in other letters and blanks, is refused.
    model->setData(model->index(0, 1), " gender ");
    EXPECT_EQ(messages.texts().last(), "Duplicate field title not allowed");
    EXPECT_EQ(messages.shown.last().icon, MessageIcon::Warning);
    EXPECT_EQ(messages.shown.last().buttons, MessageButtons::Ok);
    EXPECT_EQ(model->index(0, 1).data().toString(), "");
    // Cell by cell: written once complete.
    model->setData(model->index(0, 1), "NAME");
    model->setData(model->index(0, 2), "A");
    auto stored = [this] {
        QSqlQuery q(db.database());
        q.exec("SELECT DESCR, CRIT4, CRIT5 FROM T000MASTER WHERE MSTID=611 AND CRIT1=1000001 AND NAME='5' "
               "ORDER BY ID");
        QStringList out;
        while (q.next())
            out << q.value(0).toString() + "|" + q.value(1).toString() + "|" + q.value(2).toString();
        return out;
    };
    // Title and read value are there, the export value is not: an incomplete pair stays in the
    // grid only.
    EXPECT_TRUE(stored().isEmpty());
    model->setData(model->index(0, 3), "Alpha");
    EXPECT_EQ(stored(), QStringList{"NAME|A|Alpha"});
    // Writing the pair adds a fresh empty row below it; its index is where the next pair is typed.
    ASSERT_EQ(model->rowCount(), 2);
    // A second pair, then a new title for the block reaches both rows.
    model->setData(model->index(1, 2), "B");
    model->setData(model->index(1, 3), "Beta");
    // Edited in one row, stored in both: the title is kept with every pair of the block, and they
    // have to agree.
    model->setData(model->index(0, 1), "SURNAME");
    EXPECT_EQ(stored(), (QStringList{"SURNAME|A|Alpha", "SURNAME|B|Beta"}));
    // The same pair again is refused; 51 characters too.
    model->setData(model->index(2, 2), "A");
    model->setData(model->index(2, 3), "Alpha");
    EXPECT_EQ(messages.texts().last(), "Duplicate records not allowed!");
    model->setData(model->index(0, 3), QString(51, 'x'));
    EXPECT_EQ(messages.texts().last(), "INVALID VALUE!");
    EXPECT_EQ(messages.shown.last().icon, MessageIcon::Warning);
    EXPECT_EQ(model->index(0, 3).data().toString(), "Alpha"); // the kept value back in the cell
    EXPECT_EQ(stored(), (QStringList{"SURNAME|A|Alpha", "SURNAME|B|Beta"}));
    // The same text again changes nothing and says nothing; an emptied cell
    // is refused; 50 characters are taken.
    const qsizetype said = messages.shown.size();
    model->setData(model->index(0, 2), "A");
    model->setData(model->index(0, 3), "Alpha");
    EXPECT_EQ(messages.shown.size(), said) << messages.texts().join('|').toStdString();
    model->setData(model->index(0, 3), "");
    EXPECT_EQ(messages.texts().last(), "INVALID VALUE!");
    EXPECT_EQ(model->index(0, 3).data().toString(), "Alpha");
    // The longest text allowed; 51 characters were refused above.
    model->setData(model->index(0, 3), QString(50, 'y'));
    EXPECT_EQ(stored(), (QStringList{"SURNAME|A|" + QString(50, 'y'), "SURNAME|B|Beta"}));
    model->setData(model->index(0, 3), "Alpha");
    EXPECT_EQ(stored(), (QStringList{"SURNAME|A|Alpha", "SURNAME|B|Beta"}));
    if (const QByteArray shot = qgetenv("VENDREL_SCREENSHOT_FIELDS"); !shot.isEmpty()) {
        w.show();
        QTest::qWait(50);
        w.grab().save(QString::fromLocal8Bit(shot));
    }
    // Ctrl+Del deletes the current row after asking, also typed into a cell's open editor.
    grid->setCurrentIndex(model->index(0, 2));
    messages.answer(MessageAnswer::Yes);
    // The question is asked and answered inside the key press, so the table can be read on the
    // next line.
    QTest::keyClick(grid, Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(messages.texts().last(), "Do you want to delete? [1000001-Survey]");
    EXPECT_EQ(messages.shown.last().defaultButton, MessageDefaultButton::First);
    EXPECT_EQ(stored(), QStringList{"SURNAME|B|Beta"});
    // After the deletion "B" is row 0 and the empty row is row 1.
    model->setData(model->index(1, 2), "C");
    model->setData(model->index(1, 3), "Gamma");
    ASSERT_EQ(stored(), (QStringList{"SURNAME|B|Beta", "SURNAME|C|Gamma"}));
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    messages.answer(MessageAnswer::Yes);
    // The same keys pressed while a cell is open for editing. The editor has the focus then, so
    // the shortcut must work from there too and not merely delete text in the cell.
    ASSERT_TRUE(test::pressCtrlDelInCellEditor(grid, model->index(0, 3)));
    EXPECT_EQ(stored(), QStringList{"SURNAME|C|Gamma"});
    // DELETE with the block chosen removes that block's rows only.
    messages.shown.clear();
    messages.answer(MessageAnswer::Yes);
    QTest::mouseClick(w.findChild<QPushButton*>("CommandDEL1"), Qt::LeftButton);
    EXPECT_TRUE(stored().isEmpty());
    // The question quotes the entry as the block list shows it, still "[5]", although the block's
    // pairs were titled SURNAME in the meantime.
    EXPECT_EQ(messages.texts(),
              (QStringList{"DELETE SETTINGS FOR BLOCK [5-[5][ALPHA NUM]]", "SETTING DELETED!"}));
    EXPECT_EQ(messages.shown.value(0).defaultButton, MessageDefaultButton::First);
    QSqlQuery q(db.database());
    ASSERT_TRUE(q.exec("SELECT COUNT(*) FROM T000MASTER WHERE MSTID=611 AND NAME='6'") && q.next());
    EXPECT_EQ(q.value(0).toInt(), 1);

    // The pair block 6 has is taken for block 5, and so is the same read
    // value with another export value.
    model = grid->model();
    ASSERT_EQ(model->rowCount(), 1);
    model->setData(model->index(0, 2), "1");
    model->setData(model->index(0, 3), "M");
    model->setData(model->index(1, 2), "1");
    model->setData(model->index(1, 3), "F");
    // The titles are empty because the deletion took them along with the pairs.
    EXPECT_EQ(stored(), (QStringList{"|1|M", "|1|F"}));
    // Ctrl+Del answered No deletes nothing and shows the rows again; Delete
    // without Ctrl asks nothing.
    grid->setCurrentIndex(model->index(0, 2));
    messages.shown.clear();
    messages.answer(MessageAnswer::No);
    QTest::keyClick(grid, Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(messages.texts(), QStringList{"Do you want to delete? [1000001-Survey]"});
    EXPECT_EQ(stored(), (QStringList{"|1|M", "|1|F"}));
    // The two stored pairs and the row for a new one.
    EXPECT_EQ(grid->model()->rowCount(), 3);
    messages.shown.clear();
    QTest::keyClick(grid, Qt::Key_Delete);
    EXPECT_TRUE(messages.shown.isEmpty()) << messages.texts().join('|').toStdString();
    EXPECT_EQ(stored(), (QStringList{"|1|M", "|1|F"}));

    // A title another layout's block has is taken, for every row of the block.
    exec("INSERT INTO T000MASTER (ID, MSTID, CRIT1, NAME, DESCR, CRIT4, CRIT5) VALUES "
         "(60, 611, 231, '5', 'ELSEWHERE', 'Z', 'Zed')");
    // The title belongs to block 5 of layout 231; titles are compared within one layout only.
    grid->model()->setData(grid->model()->index(0, 1), "ELSEWHERE");
    EXPECT_TRUE(messages.shown.isEmpty()) << messages.texts().join('|').toStdString();
    EXPECT_EQ(stored(), (QStringList{"ELSEWHERE|1|M", "ELSEWHERE|1|F"}));

    // DELETE of block 6's settings leaves its title in the block list until
    // the layout is chosen again.
    choose(blocks, "6-[GENDER][NUMERIC]");
    messages.answer(MessageAnswer::Yes);
    QTest::mouseClick(w.findChild<QPushButton*>("CommandDEL1"), Qt::LeftButton);
    EXPECT_EQ(messages.texts().last(), "SETTING DELETED!");
    // The list is not rebuilt by the deletion and so still names a title that no stored row has.
    EXPECT_TRUE(column(blocks->model(), 0).contains("6-[GENDER][NUMERIC]"));
    choose(w.findChild<QComboBox*>("DataComboSHEET(3)"), "1000001-Survey");
    EXPECT_TRUE(column(blocks->model(), 0).contains("6-[6][NUMERIC]"))
        << column(blocks->model(), 0).join(' ').toStdString();
}

// Choosing a layout on the output tab stores one row for each of its blocks, with column 0. The
// test edits one of them, deletes them all and chooses the layout again: the rows must be made
// anew with 0, without the 4 that was set.
TEST_F(DataCheckWindowTest, OutputColumnsComeBackWithColumnZeroAfterDelete)
{
    DataCheckWindow w(FormType::SheetWise);
    w.resize(1200, 800);
    w.findChild<QTabWidget*>("SSTab1")->setCurrentIndex(DataCheckWindow::OutputTab);
    auto* sheets = w.findChild<QComboBox*>("DataComboSHEET(4)");
    choose(sheets, "1000001-Survey");
    auto* model = w.findChild<QTableView*>("DataGridO")->model();
    ASSERT_EQ(model->rowCount(), 6);
    EXPECT_EQ(column(model, 1), (QStringList{"Info", "Info1", "3", "4", "5", "6"}));
    // This constructor makes a list of six times "0", one for each block.
    EXPECT_EQ(column(model, 3), QStringList(6, "0"));
    QStringList headers;
    for (int c = 1; c < model->columnCount(); ++c)
        headers << model->headerData(c, Qt::Horizontal).toString();
    EXPECT_EQ(headers, (QStringList{"BLOCK ID", "BLOCK NAME", "COLUMN", "REPEAT 1", "REPEAT 2", "REPEAT 3"}));
    EXPECT_FALSE(model->flags(model->index(0, 2)) & Qt::ItemIsEditable);
    // Row 2 is block 3. Its COLUMN cell is stored in CRIT2 and its first REPEAT cell in CRIT4.
    model->setData(model->index(2, 3), "4");
    model->setData(model->index(2, 4), "R");
    // A REPEAT cell may be emptied again, whereas the empty COLUMN two lines below is refused and
    // the 4 comes back.
    model->setData(model->index(2, 4), "");
    EXPECT_TRUE(messages.shown.isEmpty()) << messages.texts().join('|').toStdString();
    model->setData(model->index(2, 3), "");
    EXPECT_EQ(messages.texts().last(), "INVALID VALUE!");
    EXPECT_EQ(model->index(2, 3).data().toString(), "4");
    QSqlQuery q(db.database());
    ASSERT_TRUE(q.exec("SELECT CRIT2, COALESCE(CRIT4,'') FROM T000MASTER WHERE MSTID=612 AND NAME='3'") &&
                q.next());
    EXPECT_EQ(q.value(0).toInt(), 4);
    EXPECT_EQ(q.value(1).toString(), "");
    // A REPEAT value of 50 characters is written, 51 are refused.
    model->setData(model->index(2, 4), QString(50, 'r'));
    // The longer text is tried right after the allowed one, so the row read next must still hold
    // the 50 letters.
    model->setData(model->index(2, 4), QString(51, 's'));
    EXPECT_EQ(messages.texts().last(), "INVALID VALUE!");
    ASSERT_TRUE(q.exec("SELECT CRIT4 FROM T000MASTER WHERE MSTID=612 AND NAME='3'") && q.next());
    EXPECT_EQ(q.value(0).toString(), QString(50, 'r'));

    // DELETE asks with the layout's name; No keeps the rows.
    messages.shown.clear();
    messages.answer(MessageAnswer::No);
    QTest::mouseClick(w.findChild<QPushButton*>("CommandDEL2"), Qt::LeftButton);
    EXPECT_EQ(messages.texts(), QStringList{"DELETE SETTINGS FOR SHEET [1000001-Survey]"});
    EXPECT_EQ(messages.shown.value(0).defaultButton, MessageDefaultButton::First);
    EXPECT_EQ(model->rowCount(), 6);
    messages.shown.clear();
    messages.answer(MessageAnswer::Yes);
    QTest::mouseClick(w.findChild<QPushButton*>("CommandDEL2"), Qt::LeftButton);
    EXPECT_EQ(messages.texts().last(), "SETTING DELETED!");
    // The grid is emptied with the table. The rows come back with the next choice and not by
    // themselves.
    EXPECT_EQ(model->rowCount(), 0);
    choose(sheets, "1000001-Survey");
    ASSERT_EQ(model->rowCount(), 6);
    EXPECT_EQ(column(model, 3), QStringList(6, "0"));
}

// Each choice of the layout on the output tab rewrites the block names of
// its rows and keeps what was edited there; a row stored without CRIT3 is
// written as any other; the Delete key removes no row.
TEST_F(DataCheckWindowTest, AChoiceRenamesTheOutputRowsAndKeepsTheirEdits)
{
    DataCheckWindow w(FormType::SheetWise);
    w.resize(1200, 800);
    w.findChild<QTabWidget*>("SSTab1")->setCurrentIndex(DataCheckWindow::OutputTab);
    auto* sheets = w.findChild<QComboBox*>("DataComboSHEET(4)");
    choose(sheets, "1000001-Survey");
    auto* grid = w.findChild<QTableView*>("DataGridO");
    auto* model = grid->model();
    ASSERT_EQ(model->rowCount(), 6);
    // Row 3 is block 4; its column and second REPEAT value are the edits that the next choice has
    // to keep.
    model->setData(model->index(3, 3), "2");
    model->setData(model->index(3, 5), "X");
    // The names as the window wrote them, kept so that they can be compared after being spoilt
    // below.
    const QStringList names = texts("SELECT DESCR FROM T000MASTER WHERE MSTID=612 ORDER BY ID");
    ASSERT_EQ(names.size(), 6);
    EXPECT_EQ(names[4], "5-[5][ALPHA NUM]");
    // Spoils the names of blocks 4 and 5 and empties their CRIT3. The choice must repair the first
    // and leave the second alone.
    exec("UPDATE T000MASTER SET DESCR='stale', CRIT3=NULL WHERE MSTID=612 AND NAME IN ('4','5')");

    choose(sheets, "1000001-Survey");
    EXPECT_EQ(texts("SELECT DESCR FROM T000MASTER WHERE MSTID=612 ORDER BY ID"), names);
    EXPECT_EQ(texts("SELECT COALESCE(CRIT3,'-') FROM T000MASTER WHERE MSTID=612 AND NAME='5'"),
              QStringList{"-"})
        << "the choice rewrites the names only";
    EXPECT_EQ(model->index(3, 3).data().toString(), "2");
    EXPECT_EQ(model->index(3, 5).data().toString(), "X");

    // Row 4 is block 5, whose CRIT3 is NULL by now; the edit has to reach the row all the same.
    model->setData(model->index(4, 3), "3");
    EXPECT_TRUE(messages.shown.isEmpty()) << messages.texts().join('|').toStdString();
    EXPECT_EQ(texts("SELECT CRIT2 FROM T000MASTER WHERE MSTID=612 AND NAME='5'"), QStringList{"3"});

    grid->setFocus();
    grid->setCurrentIndex(model->index(4, 1));
    // Without Ctrl, and with the focus on the grid: neither the grid nor the table may lose a row.
    QTest::keyClick(grid, Qt::Key_Delete);
    EXPECT_EQ(model->rowCount(), 6);
    EXPECT_EQ(texts("SELECT COUNT(*) FROM T000MASTER WHERE MSTID=612"), QStringList{"6"});
}

// Runs the compaction in three states: without a sheet, while the fixture still holds the file,
// and after it has let go. It needs the value database to itself, so a connection held by anyone
// else stops it.
TEST_F(DataCheckWindowTest, CompactionWaitsUntilNobodyHoldsTheValueDatabase)
{
    test::ReadStoreFixture reads(SqlEngine::Sqlite, Sheet, d);
    ASSERT_TRUE(reads.error.isEmpty()) << reads.error.toStdString();
    DataCheckWindow w(FormType::SheetWise);
    w.findChild<QTabWidget*>("SSTab1")->setCurrentIndex(DataCheckWindow::CheckTab);
    auto* compact = w.findChild<QLabel*>("lblCompact");
    // No sheet chosen yet.
    QTest::mouseClick(compact, Qt::LeftButton);
    EXPECT_EQ(messages.texts().last(), "SELECT SHEETS FIRST!");
    auto* sheets = w.findChild<QComboBox*>("DataComboSHEET(0)");
    choose(sheets, "1000001-Survey");
    QTest::mouseClick(w.findChild<QPushButton*>("CommandCHECKDATA(0)"), Qt::LeftButton);
    // Another holder (here the fixture's connection, as another station's would be).
    QTest::mouseClick(compact, Qt::LeftButton);
    EXPECT_TRUE(messages.texts().last().startsWith("Access Denied")) << messages.texts().last().toStdString();
    // The choice is gone after a refused compaction as well, so the sheet has to be chosen again
    // before the next try.
    EXPECT_EQ(sheets->currentIndex(), -1);
    EXPECT_TRUE(w.isEnabled());
    // The fixture holds the file through two connections, and both have to go; one left open would
    // keep the compaction refused.
    reads.store.db = Connection();
    reads.registered = Connection();
    choose(sheets, "1000001-Survey");
    QTest::mouseClick(compact, Qt::LeftButton);
    EXPECT_EQ(messages.texts().last(), "Compact and Repair done successfully!");
    // The reads are all still there.
    choose(sheets, "1000001-Survey");
    QTest::mouseClick(w.findChild<QPushButton*>("CommandCHECKDATA(0)"), Qt::LeftButton);
    EXPECT_EQ(w.findChild<QTableView*>("ListViewDATA")->model()->rowCount(), 5);
}

// A test-wise window compacts the test's own value database when it is
// there, else the series' file, and says when that is missing too; without
// a chosen test it asks for one.
TEST_F(DataCheckWindowTest, ATestWiseCompactionTakesTheTestsFileElseTheSeriesFile)
{
    exec("INSERT INTO T605TEST (EXID, EXTYPE, EXNAME) VALUES (1203, '', 'MID TERM')");
    exec("INSERT INTO T603ANSWER (ID, EXID, SHEETID, BLOCKID) VALUES (1, 1203, 1000001, 'Info1')");
    // Declared outside the inner scope, because the file made in it is copied twice further down
    // and the folder disappears with this object.
    QTemporaryDir made;
    QString madeFile;
    {
        test::ReadStoreFixture reads(SqlEngine::Sqlite, Sheet, made.path() + "/");
        ASSERT_TRUE(reads.error.isEmpty()) << reads.error.toStdString();
        reads.store.db = Connection();
        madeFile = reads.store.databaseFile;
    }
    DataCheckWindow w(FormType::TestWise);
    w.findChild<QTabWidget*>("SSTab1")->setCurrentIndex(DataCheckWindow::CheckTab);
    auto* compact = w.findChild<QLabel*>("lblCompact");
    auto* tests = w.findChild<QComboBox*>("DataComboSHEET(0)");
    QTest::mouseClick(compact, Qt::LeftButton);
    EXPECT_EQ(messages.texts().last(), "Select Test First!");

    const QString series = d + "OMRVALUE_1000001_120.mdb";
    choose(tests, "1203-MID TERM");
    QTest::mouseClick(compact, Qt::LeftButton);
    // The test's own file is missing, then the series file is too; the message names the one tried
    // last.
    EXPECT_EQ(messages.texts().last(), "Source File " + series + " not found!");
    EXPECT_EQ(tests->currentIndex(), -1);

    // The series' file alone: it is the one compacted.
    ASSERT_TRUE(QFile::copy(madeFile, series));
    const auto modified = [](const QString& file) { return QFileInfo(file).lastModified(); };
    QFile::setPermissions(series, QFile::permissions(series) | QFileDevice::WriteOwner);
    // An hour ago in whole seconds. A file system may not keep the milliseconds, and the check
    // that the series file is unchanged compares for equality.
    const QDateTime before = QDateTime::fromSecsSinceEpoch(QDateTime::currentSecsSinceEpoch() - 3600);
    {
        QFile touch(series);
        ASSERT_TRUE(touch.open(QIODevice::ReadWrite));
        // Qt sets a file's time only while the file is open, hence the opening without writing
        // anything.
        ASSERT_TRUE(touch.setFileTime(before, QFileDevice::FileModificationTime));
    }
    choose(tests, "1203-MID TERM");
    QTest::mouseClick(compact, Qt::LeftButton);
    EXPECT_EQ(messages.texts().last(), "Compact and Repair done successfully!");
    // The compaction writes the file anew, so a time later than the one set shows which file was
    // worked on.
    EXPECT_GT(modified(series), before);

    // With the test's own file there as well, that one is compacted and the
    // series' file is left as it was.
    const QString own = d + "OMRVALUE_1000001(1203).mdb";
    ASSERT_TRUE(QFile::copy(madeFile, own));
    // Both files are dated back together, so that afterwards a changed time points to exactly one
    // of them.
    for (const QString& file : {series, own}) {
        QFile touch(file);
        QFile::setPermissions(file, QFile::permissions(file) | QFileDevice::WriteOwner);
        ASSERT_TRUE(touch.open(QIODevice::ReadWrite));
        ASSERT_TRUE(touch.setFileTime(before, QFileDevice::FileModificationTime));
    }
    choose(tests, "1203-MID TERM");
    QTest::mouseClick(compact, Qt::LeftButton);
    EXPECT_EQ(messages.texts().last(), "Compact and Repair done successfully!");
    EXPECT_GT(modified(own), before);
    EXPECT_EQ(modified(series), before);
}

// The store of a sheet is let go when another sheet is chosen: its value
// database is then free for whoever needs it alone (a compaction, a copy
// made on another station).
TEST_F(DataCheckWindowTest, ChoosingAnotherSheetLetsGoOfTheValueDatabaseOfTheLast)
{
    exec("INSERT INTO T600SHEET (SHEETID, SHEETNM) VALUES (1000002, 'Second')");
    // Copies the blocks of the first sheet, so the second can be chosen without the warning for a
    // sheet without blocks.
    exec("INSERT INTO T600BLOCK (SHEETID, BLOCKID, BLKNM, BOXX, BOXY, HOR, VER, BLOCKTYPE) SELECT 1000002, "
         "BLOCKID, BLKNM, BOXX, BOXY, HOR, VER, BLOCKTYPE FROM T600BLOCK WHERE SHEETID=1000001");
    for (qint64 sheet : {Sheet, qint64(1000002)}) {
        test::ReadStoreFixture reads(SqlEngine::Sqlite, sheet, d);
        ASSERT_TRUE(reads.error.isEmpty()) << reads.error.toStdString();
    }
    const QString first = d + "OMRVALUE_1000001.mdb";
    ASSERT_TRUE(QFileInfo::exists(first));
    // Tries to take the file for itself and reports whether that failed. A lock that was granted
    // is a temporary and is released at the end of the statement, so asking does not disturb the
    // window.
    const auto heldByTheWindow = [&] {
        return !FileUseLock::acquire(first, FileUseLock::Mode::Exclusive).held();
    };
    DataCheckWindow w(FormType::SheetWise);
    w.findChild<QTabWidget*>("SSTab1")->setCurrentIndex(DataCheckWindow::CheckTab);
    auto* sheets = w.findChild<QComboBox*>("DataComboSHEET(0)");
    choose(sheets, "1000001-Survey");
    QTest::mouseClick(w.findChild<QPushButton*>("CommandCHECKDATA(0)"), Qt::LeftButton);
    ASSERT_EQ(w.findChild<QTableView*>("ListViewDATA")->model()->rowCount(), 5);
    EXPECT_TRUE(heldByTheWindow());
    choose(sheets, "1000002-Second");
    // Choosing is enough; no search on the new sheet is needed for the old file to be free.
    EXPECT_FALSE(heldByTheWindow());
    EXPECT_TRUE(messages.shown.isEmpty()) << messages.texts().join(" / ").toStdString();

    // Closing the window lets go of the store it holds as well.
    {
        DataCheckWindow held(FormType::SheetWise);
        held.findChild<QTabWidget*>("SSTab1")->setCurrentIndex(DataCheckWindow::CheckTab);
        choose(held.findChild<QComboBox*>("DataComboSHEET(0)"), "1000001-Survey");
        QTest::mouseClick(held.findChild<QPushButton*>("CommandCHECKDATA(0)"), Qt::LeftButton);
        ASSERT_EQ(held.findChild<QTableView*>("ListViewDATA")->model()->rowCount(), 5);
        EXPECT_TRUE(heldByTheWindow());
    }
    EXPECT_FALSE(heldByTheWindow());
}

// Tries the four combinations of the two flags. Merging value files and compacting need both to be
// off: no read-data server and no start by a sibling program. The Excel merge and the merge tab
// itself stay usable in all four.
TEST_F(DataCheckWindowTest, TheFileMergesAndTheCompactionNeedValueDatabaseFilesOfOurOwnRun)
{
    struct Row
    {
        bool readStore;
        bool sibling;
        bool fileWork;
    };
    const Row rows[] = {
        {false, false, true}, {true, false, false}, {false, true, false}, {true, true, false}};
    for (const Row& row : rows) {
        runState().install.readStore = row.readStore;
        runState().startedBySibling = row.sibling;
        // The flags count while the window is built and are put back right after it, so a failed
        // check cannot carry them into the next row or test.
        DataCheckWindow w(FormType::SheetWise);
        runState().install.readStore = false;
        runState().startedBySibling = false;
        const std::string where =
            "readStore " + std::to_string(row.readStore) + ", sibling " + std::to_string(row.sibling);
        auto* tabs = w.findChild<QTabWidget*>("SSTab1");
        EXPECT_TRUE(tabs->isTabVisible(DataCheckWindow::MergeTab)) << where;
        EXPECT_TRUE(tabs->isTabEnabled(DataCheckWindow::MergeTab)) << where;
        EXPECT_EQ(w.findChild<QWidget*>("FraMergeMarks")->isEnabled(), row.fileWork) << where;
        EXPECT_EQ(w.findChild<QWidget*>("FramMD")->isEnabled(), row.fileWork) << where;
        EXPECT_TRUE(w.findChild<QWidget*>("FraMergeExcel")->isEnabled()) << where;
        // Hidden and not just disabled, unlike the two merge frames; the expectation is therefore
        // the negation of fileWork.
        EXPECT_EQ(w.findChild<QLabel*>("lblCompact")->isHidden(), !row.fileWork) << where;
    }
}

// Shows that locked tabs stay visible, so the operator sees that they exist. Upload, fields and
// output are locked; check, extraction and merge can be reached.
TEST_F(DataCheckWindowTest, PanelProtectionKeepsTheSettingTabsInSightButLocked)
{
    runState().panelPasswordProtected = 1;
    DataCheckWindow w(FormType::SheetWise);
    auto* tabs = w.findChild<QTabWidget*>("SSTab1");
    EXPECT_EQ(visibleTabs(w), (QStringList{"CHECK DATA", "EXTRACT DATA", "UPLOAD DATA", "FIELDS SETTING",
                                           "OUTPUT SETTING", "MERGE DATA"}));
    for (int tab = 0; tab <= DataCheckWindow::MergeTab; ++tab) {
        const bool locked = tab == DataCheckWindow::UploadTab || tab == DataCheckWindow::FieldsTab ||
                            tab == DataCheckWindow::OutputTab;
        EXPECT_EQ(tabs->isTabEnabled(tab), !locked) << tab;
    }
    // The window opens on the merge tab, which asks for no password, so building it must not ask
    // either.
    EXPECT_EQ(passwordAsked, 0);
}

// The clear button works on the sheet list of the current tab. On the merge tab there is no such
// choice, and the merge kind must survive the click; on the fields tab the choice goes while the
// entries of the list remain.
TEST_F(DataCheckWindowTest, ClearEmptiesTheShownChoiceOnlyAndLeavesTheMergeTab)
{
    DataCheckWindow w(FormType::SheetWise);
    auto* tabs = w.findChild<QTabWidget*>("SSTab1");
    auto* clear = w.findChild<QPushButton*>("Command1(6)");
    auto* mergeKind = w.findChild<QRadioButton*>("OptMerge(2)");
    ASSERT_TRUE(mergeKind->isChecked());
    QTest::mouseClick(clear, Qt::LeftButton);
    EXPECT_TRUE(mergeKind->isChecked());
    EXPECT_EQ(tabs->currentIndex(), DataCheckWindow::MergeTab);

    tabs->setCurrentIndex(DataCheckWindow::FieldsTab);
    auto* sheets = w.findChild<QComboBox*>("DataComboSHEET(3)");
    choose(sheets, "1000001-Survey");
    // The number of entries before the click, to tell an undone choice from an emptied list.
    const int listed = sheets->count();
    QTest::mouseClick(clear, Qt::LeftButton);
    EXPECT_EQ(sheets->currentIndex(), -1);
    EXPECT_EQ(sheets->count(), listed);
    EXPECT_EQ(tabs->currentIndex(), DataCheckWindow::FieldsTab);
}

// The Close button of a sheet-wise window brings the home screen back, also
// over another module window still open (the reading window it was opened
// from); a test-wise one leaves it hidden over the results window.
TEST_F(DataCheckWindowTest, CloseShowsTheHomeScreenForASheetWiseWindowOnly)
{
    // processEvents() by itself leaves deferred deletions undone when no event loop is running, so
    // they are sent explicitly. Several rounds are made because deleting one window can post
    // further events.
    const auto settle = [] {
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QCoreApplication::processEvents();
        }
    };
    struct Case
    {
        FormType formType;
        bool homeShown;
    } cases[] = {{FormType::SheetWise, true}, {FormType::TestWise, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.formType));
        auto main = std::make_unique<MainWindow>();
        main->resize(1280, 800);
        main->show();
        // Another module window under the data window. With it still open, the home screen would
        // not come back merely because no window is left.
        auto* beneath = new QWidget;
        ASSERT_TRUE(main->addModuleWindow(beneath, "REPOMR"));
        // Becomes null once the window is deleted, which is how the test can tell that closing
        // destroyed it and did not just hide it.
        QPointer<DataCheckWindow> data = new DataCheckWindow(c.formType);
        ASSERT_TRUE(main->addModuleWindow(data, "CHECKDATA"));
        ASSERT_TRUE(main->body()->isHidden());
        QTest::mouseClick(data->findChild<QPushButton*>("cmdClose"), Qt::LeftButton);
        settle();
        EXPECT_TRUE(data.isNull());
        EXPECT_EQ(!main->body()->isHidden(), c.homeShown);
        // Destroyed and settled before the next case, so that two main windows do not exist side
        // by side.
        main.reset();
        settle();
    }
}

// Catches the address before it reaches a browser. Since the handler is registered for the whole
// process, it is removed right after the click, before a failed check could leave it pointing at a
// destroyed object.
TEST_F(DataCheckWindowTest, TheHelpIconOpensTheDataPageOfTheHelpSite)
{
    DataCheckWindow w(FormType::SheetWise);
    HelpPages pages;
    QDesktopServices::setUrlHandler("https", &pages, "open");
    auto* help = w.findChild<QToolButton*>("imgHelp");
    ASSERT_NE(help, nullptr);
    EXPECT_EQ(help->toolTip(), "Help");
    EXPECT_EQ(w.findChild<QToolButton*>("ImageSettings")->toolTip(), "Settings");
    help->click();
    QDesktopServices::unsetUrlHandler("https");
    // Fatal unless there is exactly one address, since the next line reads the first.
    ASSERT_EQ(pages.opened.size(), 1);
    EXPECT_TRUE(pages.opened[0].toString().endsWith("/webinfo/Help.aspx?ModuleId=25&TopID=178&GRP=DUZ"))
        << pages.opened[0].toString().toStdString();
    EXPECT_TRUE(messages.texts().isEmpty());
}

// Stands in for the settings window and changes a setting while it is "open". The list of check
// kinds must stay as it was at the opening, and a window built afterwards must offer the new kind.
TEST_F(DataCheckWindowTest, TheSettingsIconReloadsTheSettingsButKeepsTheCheckKindsOfTheOpening)
{
    const auto kinds = [](DataCheckWindow& w) {
        QStringList names;
        auto* filter = w.findChild<QComboBox*>("DataComboFilter");
        for (int i = 0; i < filter->count(); ++i)
            names << filter->itemText(i);
        return names;
    };
    // With these settings at 0 the kind "Invalid Key Length" is not offered, which leaves ten.
    exec("UPDATE T000MASTER SET DESCR='0' WHERE MSTID=602 AND ID IN (7, 13)");
    DataCheckWindow w(FormType::SheetWise);
    w.resize(800, 600);
    const QStringList opened = kinds(w);
    EXPECT_EQ(opened, (QStringList{"Show All", "Duplicates", "Unregistered", "Blank Block",
                                   "Block Value [IN]", "Block Value [=]", "Order of Left Blocks",
                                   "Space in Value", "Multiple Marked Questions", "Multiple Marked Blocks"}));

    QVariantMap asked;
    std::unique_ptr<QWidget> settingsWindow;
    // The operator sets a form number length in the settings window.
    moduleOpener().registerWindow(modules::MASTER, WindowMode::Child, [&](const QVariantMap& p, QWidget*) {
        asked = p;
        QSqlQuery(db.database()).exec("UPDATE T000MASTER SET DESCR='5' WHERE MSTID=602 AND ID=7");
        // The test owns the window it returns, so the pointer stays good after the click.
        settingsWindow = std::make_unique<QWidget>();
        return settingsWindow.get();
    });
    QTest::mouseClick(w.findChild<QToolButton*>("ImageSettings"), Qt::LeftButton);
    // Taken out at once, because the lambda refers to local variables of this test.
    moduleOpener().unregister(modules::MASTER);
    const PreferencesRequest request = PreferencesRequest::fromProperties(asked);
    EXPECT_EQ(request.panel, 0);
    EXPECT_EQ(request.masterIds, "7,13,61");
    EXPECT_EQ(request.sheetId, 0);
    // Three quarters of the data window's own size: 800 x 600 gives 600 x 450.
    EXPECT_EQ(request.size, QSize(600, 450));
    EXPECT_EQ(kinds(w), opened);

    DataCheckWindow again(FormType::SheetWise);
    // The ten kinds and the new one, which stands at position 6, counted from 0.
    EXPECT_EQ(kinds(again).size(), 11);
    EXPECT_EQ(kinds(again).value(6), "Invalid Key Length") << "after Block Value [=]";
}

// What the settings window leaves is loaded when it closes, whatever the
// operator did there: a new form number length is the length the open
// window's check asks for at once.
TEST_F(DataCheckWindowTest, ASettingChangedInTheSettingsWindowTakesEffectInTheCheckAtOnce)
{
    test::ReadStoreFixture reads(SqlEngine::Sqlite, Sheet, d);
    ASSERT_TRUE(reads.error.isEmpty()) << reads.error.toStdString();
    // At a length of 4 the number 99999 is the one that does not fit; at 5 it is the other four.
    // The two results share no read, so the search cannot pass with the old length.
    exec("UPDATE T000MASTER SET DESCR='4' WHERE MSTID=602 AND ID=7");
    exec("UPDATE T000MASTER SET DESCR='0' WHERE MSTID=602 AND ID=13");
    DataCheckWindow w(FormType::SheetWise);
    w.findChild<QTabWidget*>("SSTab1")->setCurrentIndex(DataCheckWindow::CheckTab);
    choose(w.findChild<QComboBox*>("DataComboSHEET(0)"), "1000001-Survey");
    choose(w.findChild<QComboBox*>("DataComboFilter"), "Invalid Key Length");
    auto* model = w.findChild<QTableView*>("ListViewDATA")->model();
    const auto search = [&] {
        QTest::mouseClick(w.findChild<QPushButton*>("CommandCHECKDATA(0)"), Qt::LeftButton);
        QStringList forms = column(model, 0);
        // Sorted because this test is about which reads are found and not about their order.
        forms.sort();
        return forms;
    };
    EXPECT_EQ(search(), QStringList{"99999"});

    std::unique_ptr<QWidget> settingsWindow;
    moduleOpener().registerWindow(modules::MASTER, WindowMode::Child, [&](const QVariantMap&, QWidget*) {
        // Changes the setting straight in the database, as the settings window would by the time
        // it is closed.
        QSqlQuery(db.database()).exec("UPDATE T000MASTER SET DESCR='5' WHERE MSTID=602 AND ID=7");
        settingsWindow = std::make_unique<QWidget>();
        return settingsWindow.get();
    });
    QTest::mouseClick(w.findChild<QToolButton*>("ImageSettings"), Qt::LeftButton);
    moduleOpener().unregister(modules::MASTER);
    // The same window, kind and sheet as before; nothing was chosen anew between the two searches.
    EXPECT_EQ(search(), (QStringList{"1001", "1001", "1002", "1003"}));
    EXPECT_TRUE(messages.shown.isEmpty()) << messages.texts().join('|').toStdString();
}

// On loading, the window's standard controls take the standard font, on
// every tab; the header keeps its bold.
TEST_F(DataCheckWindowTest, TheControlsTakeTheStandardFont)
{
    DataCheckWindow w(FormType::SheetWise);
    for (const char* name :
         {"CommandCHECKDATA(0)", "CommandCHECKDATA(2)", "LabelFilter", "CheckDel", "DataComboFilter",
          "ListViewDATA", "TextVal", "DataGridVAL", "Command1(6)", "DataComboSHEET(3)", "DataGridF",
          "CommandDEL2", "cmdMergeMarks", "grdMarks", "OptMerge(1)", "Label(0)"}) {
        SCOPED_TRACE(name);
        QWidget* control = w.findChild<QWidget*>(name);
        ASSERT_NE(control, nullptr);
        // family() gives the name that was asked for and not the font found for it, so this holds
        // on a machine without the font.
        EXPECT_EQ(control->font().family(), "MS Sans Serif");
        EXPECT_EQ(control->font().pointSize(), 8);
    }
    // Bold has to survive the change: the font is replaced in family and size, not as a whole.
    EXPECT_TRUE(w.findChild<QLabel*>("Label(0)")->font().bold());
}

// Builds a window without language texts and one with them. The first must show the design
// captions and gives the tool tips of its own; the second must show the texts loaded, "T1280" for
// number 1280 for instance, and keep the design captions of number 0.
TEST_F(DataCheckWindowTest, CaptionsComeFromTheLanguageTextsElseStayAsDesigned)
{
    // One control: its object name, the number of its text in the language table and the caption
    // it was designed with. Several controls may share a number, such as the two merge buttons
    // with 986.
    struct Row
    {
        const char* control;
        int number;
        const char* design;
        // Captions set through the language look-up alone leave the tooltip.
        bool designInTip = true;
    };
    // Number 0: the caption stays in every language.
    const Row rows[] = {{"Label(0)", 3, "ZOZE DAVOZO > MANAGE DATA PANEL"},
                        {"CheckALL", 1280, "Select All"},
                        {"CheckDel", 80, "Delete"},
                        {"CheckFiltered", 1282, "Filtered"},
                        {"CheckUpdate", 408, "Update"},
                        {"chkSeries", 524, "SERIES"},
                        {"chkStretch", 407, "Stretch Image"},
                        {"cmdCheckMarks", 982, "&CHECK DATA"},
                        {"cmdMergeMarks", 988, "&MERGE MARKS"},
                        {"Label2(13)", 988, "Merge Marks"},
                        {"cmdMergeData", 986, "MERGE DATA"},
                        {"CommandIMPORT", 986, "&MERGE DATA"},
                        {"cmdMergeExcel", 1008, "MERGE E&XCEL FILE"},
                        {"Command1(6)", 708, "&CLEAR"},
                        {"CommandCHECKDATA(0)", 917, "SEARCH"},
                        {"CommandCHECKDATA(1)", 1279, "MARK INVALID"},
                        {"CommandCHECKDATA(2)", 1300, "Replace Value with Blank"},
                        {"CommandCHECKDATA(3)", 1301, "Remove 1,2,3 and 4"},
                        {"Label2(3)", 987, "PROGRESS"},
                        {"Label2(4)", 989, "SELECT TEST"},
                        {"Label2(5)", 990, "BROWSE DESTINATION DATABASE"},
                        {"Label2(6)", 991, "TABLE"},
                        {"Label2(7)", 992, "ID FIELD"},
                        {"Label2(8)", 993, "MARKS FIELD"},
                        {"Label2(9)", 1001, "SELECT DESTINATION TEST"},
                        {"Label2(12)", 1000, "SELECT SOURCE TEST"},
                        {"Label2(14)", 996, "Merge   "},
                        {"Label2(15)", 1002, "Merge Excel"},
                        {"Label4", 422, "BLOCK"},
                        {"Label5", 214, "VALUE"},
                        {"LabelFilter", 1278, "FILTER"},
                        {"LabelIMP(0)", 1277, "BROWSE DESTINATION OMRVALUE"},
                        {"LabelIMP(3)", 1276, "BROWSE SOURCE OMRVALUE"},
                        {"LabelSHEET(0)", 19, "SHEET LAYOUT"},
                        {"LabelSHEET(3)", 19, "SHEET LAYOUT:"},
                        {"LabelSHEET(4)", 19, "SHEET LAYOUT:"},
                        {"lblBROWSEFIRST", 1003, "BROWSE SOURCE EXCEL WORKBOOK"},
                        {"lblBROWSESECOND", 1007, "BROWSE DESTINATION EXCEL WORKBOOK"},
                        {"lblCompact", 1281, "Compact Value Database"},
                        {"lblSELECTWORKSHEET(0)", 977, "SELECT WORKSHEET"},
                        {"OptMerge(0)", 997, "Test in Test"},
                        {"OptMerge(1)", 998, "Value in Test"},
                        {"OptMerge(2)", 999, "Value in Value"},
                        {"CommandDEL1", 80, "DE&LETE"},
                        {"CommandDEL2", 80, "DE&LETE"},
                        {"Label1", 207, "PRESS CTRL+DEL ON LIST TO DELETE ONE RECORD"},
                        {"Label2(0)", 422, "BLOCK:"},
                        {"lblIDFIELD(9)", 1004, "SELECT ID COLUMN"},
                        {"lblSELECTID(0)", 1004, "SELECT ID COLUMN"},
                        {"lblIDFIELD(0)", 1005, "SELECT FILTER 1 COLUMN"},
                        {"lblIDFIELD(1)", 1005, "SELECT FILTER 1 COLUMN"},
                        {"lblIDFIELD(2)", 1006, "SELECT FILTER 2 COLUMN"},
                        {"lblIDFIELD(3)", 1006, "SELECT FILTER 2 COLUMN"},
                        {"lblTABLE(9)", 977, "SELECT WORKSHEET"},
                        {"lblExtraIDs", 994, "EXTRA IDS IN MARKS", false},
                        {"lblExistsMarks", 995, "MARKS ALREADY EXISTS FOR IDS", false},
                        {"cmdClose", 0, "X"},
                        {"CommandBrowse1", 0, "..."},
                        {"CommandBrowse2", 0, "..."},
                        {"CommandBrowse3", 0, "..."},
                        {"cmdBrowseExcelFile1", 0, "..."},
                        {"cmdBrowseExcelFile2", 0, "..."}};
    // Check boxes and radio buttons are QAbstractButtons as well, so two casts cover the controls
    // listed. A control that is missing or of another kind gives a text that equals no caption.
    const auto caption = [](DataCheckWindow& w, const char* name) -> QString {
        QWidget* control = w.findChild<QWidget*>(name);
        if (auto* b = qobject_cast<QAbstractButton*>(control)) return b->text();
        if (auto* l = qobject_cast<QLabel*>(control)) return l->text();
        return "<missing>";
    };
    const auto tip = [](DataCheckWindow& w, const char* name) {
        QWidget* control = w.findChild<QWidget*>(name);
        return control ? control->toolTip() : QString();
    };
    // A control with a tool tip of its own keeps it; the others show the
    // design caption as their tip once translated.
    QMap<QString, QString> ownTips;
    {
        DataCheckWindow w(FormType::SheetWise);
        for (const Row& row : rows) {
            EXPECT_EQ(caption(w, row.control), row.design) << row.control;
            ownTips[row.control] = tip(w, row.control);
        }
    }
    // The identifier is 100000 plus the place in the table, so it differs even where two controls
    // share a text number. CRIT1 is the 1 that loadLanguage() is asked for below, and %2 stands
    // twice and is filled both times.
    for (const Row& row : rows)
        if (row.number)
            exec(
                QStringLiteral(
                    "INSERT INTO T000MASTER (MSTID, ID, CRIT1, CRIT2, DESCR) VALUES (5000, %1, 1, %2, 'T%2')")
                    .arg(100000 + (&row - rows))
                    .arg(row.number)
                    .toUtf8()
                    .constData());
    ASSERT_TRUE(loadLanguage(1).ok());
    DataCheckWindow w(FormType::SheetWise);
    // Emptied once the window has its captions, so that no later test gets translated ones. The
    // checks below read the widgets, which keep their texts.
    runState().languageRows = Recordset();
    for (const Row& row : rows) {
        EXPECT_EQ(caption(w, row.control),
                  row.number ? QStringLiteral("T%1").arg(row.number) : QString::fromUtf8(row.design))
            << row.control;
        const QString own = ownTips.value(row.control);
        // Three conditions must meet: the caption was translated, the control is one that moves
        // its design caption into the tip, and it had no tip before.
        const bool tipTakesDesign = row.number && row.designInTip && own.isEmpty();
        EXPECT_EQ(tip(w, row.control), tipTakesDesign ? QString::fromUtf8(row.design) : own) << row.control;
    }
    // The tabs have no number in the table, and their captions stay as designed even with a
    // language loaded.
    EXPECT_EQ(visibleTabs(w), (QStringList{"CHECK DATA", "EXTRACT DATA", "UPLOAD DATA", "FIELDS SETTING",
                                           "OUTPUT SETTING", "MERGE DATA"}));
}

// At the window's design size (15120 x 10215 twips) the header's controls
// stand where they were designed: the progress caption and bar at 8760, the
// red status label at 10200 on the top edge, the button strip 120 twips from
// the right. Each status text the long commands show stands whole left of
// the strip, not cut by it.
TEST_F(DataCheckWindowTest, TheStatusLabelStandsWholeLeftOfTheButtonStrip)
{
    DataCheckWindow w(FormType::SheetWise);
    // 15120 / 15 and 10215 / 15: the design size in pixels at 15 twips each. The positions follow
    // in the same way, 8760 to 584 and 10200 to 680.
    w.resize(1008, 681);
    w.show();
    QApplication::processEvents();
    auto* status = w.findChild<QLabel*>("Label3");
    auto* strip = w.findChild<QWidget*>("FrameBTN");
    auto* tabBar = w.findChild<QTabWidget*>("SSTab1")->tabBar();
    const QRect tabs(tabBar->mapTo(&w, QPoint()), tabBar->size());
    EXPECT_EQ(w.findChild<QLabel*>("Label2(3)")->pos(), QPoint(584, 8));
    EXPECT_EQ(w.findChild<QProgressBar*>("ProgressBar1")->pos(), QPoint(584, 24));
    // The tab bar and the progress caption share the top strip of the window, so the last tab must
    // end to the left of it.
    EXPECT_LT(tabs.right(), 584) << "the tabs run under the progress bar";
    // The strip is 178 pixels wide and keeps 8, which is 120 twips, free at the right: it starts
    // at 822.
    EXPECT_EQ(strip->x(), 1008 - 178 - 8);
    for (const char* text : {"Refreshing.....", "42 Records found!", "Formating.......", "Exporting...."}) {
        status->setText(QString::fromLatin1(text));
        QApplication::processEvents();
        EXPECT_EQ(status->pos(), QPoint(680, 0)) << text;
        // Measured with the label's own font, so it shows that the text is not cut whatever font
        // the machine has.
        EXPECT_GE(status->width(), status->fontMetrics().horizontalAdvance(status->text())) << text;
        EXPECT_LT(status->geometry().right(), strip->x()) << text;
    }
    if (const QString shots = qEnvironmentVariable("VENDREL_SHOTS"); !shots.isEmpty()) {
        status->setText("4 Records found!");
        w.grab().save(shots + "/data-window-status-label.png");
    }
}

// 1200 x 800 pixels is 18000 x 12000 twips: the tab control 17760 x 11568
// at 120, 360, the button strip at 15210, each tab frame 17520 x 11068.
TEST_F(DataCheckWindowTest, TheControlsFollowTheWindowSizeAndATooSmallWindowLogsEachResizeOnce)
{
    DataCheckWindow w(FormType::SheetWise);
    w.resize(1200, 800);
    w.show();
    QApplication::processEvents();
    auto* tabs = w.findChild<QTabWidget*>("SSTab1");
    // Gives a control's rectangle in the coordinates of the frame named second, which must be one
    // of its ancestors for mapTo(). A name that is not found gives an empty rectangle, and the
    // comparison fails instead of the test crashing.
    const auto place = [&w](const char* name, const char* within) {
        QWidget* control = w.findChild<QWidget*>(name);
        QWidget* parent = w.findChild<QWidget*>(within);
        if (!control || !parent) return QRect();
        return QRect(control->mapTo(parent, QPoint()), control->size());
    };
    // Allows one pixel either way, because twips divided by 15 are rounded at several places.
    const auto expectNear = [](int actual, int expected, const char* what) {
        EXPECT_LE(std::abs(actual - expected), 1) << what << ": " << actual << " for " << expected;
    };
    // 17760 / 15 is 1184; 11568 / 15 is 771.2 and is cut to 771.
    EXPECT_EQ(tabs->geometry(), QRect(8, 24, 1184, 771));
    EXPECT_EQ(w.findChild<QWidget*>("FrameBTN")->x(), 1014);
    const char* frames[] = {"FrameCHECK",  "FrameDATA",   "FrameUPLOAD",
                            "FrameFIELDS", "FrameOUTPUT", "FrameMergeData"};
    // Each tab is made current first, since a page that is not shown is not laid out. Its frame is
    // 17520 x 11068 twips, which comes to 1168 x 737.
    for (int tab = 0; tab < 6; ++tab) {
        tabs->setCurrentIndex(tab);
        QApplication::processEvents();
        EXPECT_EQ(w.findChild<QWidget*>(frames[tab])->size(), QSize(1168, 737)) << frames[tab];
    }

    // The check tab: the record list and the value grid keep their widths and
    // end above the frame's foot; the two value commands share one top; the
    // picture and its bars take the rest of the width.
    tabs->setCurrentIndex(DataCheckWindow::CheckTab);
    QApplication::processEvents();
    if (const QString shots = qEnvironmentVariable("VENDREL_SHOTS"); !shots.isEmpty())
        w.grab().save(shots + "/data-window-check-tab.png");
    const QRect list = place("ListViewDATA", "FrameCHECK");
    EXPECT_EQ(list.left(), 8);
    EXPECT_EQ(list.width(), 233);
    // bottom() of a QRect is the last row inside it, so 1 is added to get the edge. The 8 are the
    // 120 twips left free below.
    expectNear(list.bottom() + 1, 737 - 8, "record list foot");
    const QRect grid = place("DataGridVAL", "FrameCHECK");
    const QRect blank = place("CommandCHECKDATA(2)", "FrameCHECK");
    const QRect digits = place("CommandCHECKDATA(3)", "FrameCHECK");
    EXPECT_EQ(grid.left(), 248);
    EXPECT_EQ(grid.width(), 265);
    EXPECT_EQ(blank.top(), digits.top());
    EXPECT_EQ(digits.left(), 248);
    EXPECT_EQ(blank.left(), 376);
    expectNear(blank.bottom() + 1, 737 - 8, "value commands' foot");
    expectNear(grid.bottom() + 1, blank.top() - 8, "value grid foot");
    const QRect picture = place("PictureSHEETBASE", "FrameCHECK");
    const QRect across = place("HScroll1", "FrameCHECK");
    const QRect down = place("VScroll1", "FrameCHECK");
    EXPECT_EQ(picture.left(), 518);
    // 518 + 629 is 1147, which leaves the picture ending just before the vertical bar at 1148.
    EXPECT_EQ(picture.width(), 629);
    EXPECT_EQ(across.width(), picture.width());
    EXPECT_EQ(down.height(), picture.height());
    expectNear(down.left(), 1148, "vertical bar");
    expectNear(down.right() + 1, 1168 - 3, "vertical bar's right");
    expectNear(across.top(), 718, "horizontal bar");
    expectNear(picture.bottom() + 1, across.top(), "picture foot");

    // The field and output tabs' grids fill their frames but for 120 twips;
    // the marks merge keeps its width and its grids end above its foot.
    for (auto [tab, gridName, frame] :
         {std::tuple{3, "DataGridF", "FrameFIELDS"}, std::tuple{4, "DataGridO", "FrameOUTPUT"}}) {
        tabs->setCurrentIndex(tab);
        QApplication::processEvents();
        const QRect settings = place(gridName, frame);
        EXPECT_EQ(settings.left(), 8) << gridName;
        // Eight pixels are left free on both sides, 16 in all.
        expectNear(settings.width(), 1168 - 16, gridName);
        expectNear(settings.bottom() + 1, 737 - 8, gridName);
    }
    tabs->setCurrentIndex(DataCheckWindow::MergeTab);
    QApplication::processEvents();
    if (const QString shots = qEnvironmentVariable("VENDREL_SHOTS"); !shots.isEmpty())
        w.grab().save(shots + "/data-window-merge-tab.png");
    const QRect marks = place("FraMergeMarks", "FrameMergeData");
    EXPECT_EQ(marks.width(), 617);
    expectNear(marks.bottom() + 1, 737 - 8, "marks merge foot");
    for (const char* name : {"grdMarks", "grdExtraIDs", "grdExistsMarks"})
        expectNear(place(name, "FraMergeMarks").bottom() + 1, marks.height() - 8, name);
    tabs->setCurrentIndex(DataCheckWindow::CheckTab);
    QApplication::processEvents();

    // Larger: everything follows. 1500 x 900 is 22500 x 13500 twips.
    w.resize(1500, 900);
    QApplication::processEvents();
    EXPECT_EQ(tabs->geometry(), QRect(8, 24, 1484, 871));
    EXPECT_EQ(w.findChild<QWidget*>("FrameBTN")->x(), 1314);
    const QRect wideList = place("ListViewDATA", "FrameCHECK");
    expectNear(wideList.bottom() + 1, 837 - 8, "record list foot");
    // 300 pixels more in the window are 300 more for the picture, 629 + 300; the list and the grid
    // beside it keep their widths.
    EXPECT_EQ(place("PictureSHEETBASE", "FrameCHECK").width(), 929);
    // Up to here every size was large enough, so the log has no line on resizing.
    EXPECT_FALSE(folder.readText("debug.log").contains("CHKDATA-RESIZE"));

    // Hidden, the window is not laid out; shown again, it is.
    w.hide();
    w.resize(1200, 800);
    // Still the width of the 1500 pixel window, because the hidden window was not laid out by the
    // resize.
    EXPECT_EQ(tabs->width(), 1484);
    w.show();
    QApplication::processEvents();
    EXPECT_EQ(tabs->width(), 1184);
    // Back to the large size, so the rectangles taken there are the ones to compare with after the
    // next step.
    w.resize(1500, 900);
    QApplication::processEvents();

    // 200 x 100 is 3000 x 1500 twips: the frames are 2520 x 568, too short for
    // the record list and too narrow for the picture, which keep their sizes;
    // the rest still follows, and each resize writes one line.
    w.resize(200, 100);
    QApplication::processEvents();
    // 200 pixels less 16 and 100 less the 24 above and the rest below: the tab control shrinks
    // with the window even where its contents cannot.
    EXPECT_EQ(tabs->geometry(), QRect(8, 24, 184, 71));
    EXPECT_EQ(place("ListViewDATA", "FrameCHECK"), wideList);
    EXPECT_EQ(place("PictureSHEETBASE", "FrameCHECK").width(), 929);
    // 20 pixels from the frame's right edge as before: 1168 - 20 was 1148, and 168 - 20 is 148. So
    // the bar moves although the picture beside it keeps its width.
    EXPECT_EQ(w.findChild<QWidget*>("VScroll1")->x(), 148);
    const auto resizeLines = [this] {
        return folder.readText("debug.log").split('\n').filter("CHKDATA-RESIZE");
    };
    // One line for a resize in which both the list and the picture did not fit: it is written per
    // resize, not per control.
    ASSERT_EQ(resizeLines().size(), 1);
    EXPECT_TRUE(resizeLines()[0].contains("\t380\tInvalid property value")) << resizeLines()[0].toStdString();
    w.resize(210, 100);
    QApplication::processEvents();
    // A second resize that is still too small writes its own line, so the first does not silence
    // those that follow.
    EXPECT_EQ(resizeLines().size(), 2);
}

#include "DataCheckWindowTest.moc"
