// The candidate window offscreen on a data database with the groups A, B and
// Zeta: what the operator sees and what each button leaves in T609STUDENT.

#include "../../platform/report/PdfText.h"
#include "../../reports/ReportTestData.h"
#include "../MemberTestDatabase.h"

#include "candidates/MemberFetch.h"
#include "candidates/ui/CandidateWindow.h"
#include "core/Language.h"
#include "core/PanelPassword.h"
#include "core/Registry.h"
#include "core/RunState.h"
#include "platform/office/XlsxReader.h"
#include "platform/report/ReportPdf.h"
#include "reports/ReportAdapter.h"
#include "support/DataDatabase.h"
#include "support/OpenedPages.h"
#include "support/PgServer.h"
#include "support/ScriptedMessages.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSqlError>
#include <QSqlQuery>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace vendrel;
using namespace vendrel::candidates;

namespace {

// Each test gets a fresh table of five candidates from SetUp, scripts its answers in messages and
// then calls open(). SetUp makes no window, so a test can first change tables, run state, registry
// or language that the window reads as it opens. Tests reach controls by object name through
// child() and check the result both on the controls and in the tables.
class CandidateWindowTest : public test::DataDatabaseTest
{
protected:
    void SetUp() override
    {
        // Runs first because the inserts below need the database it prepares.
        test::DataDatabaseTest::SetUp();
        // Run state is not part of the fixture, and two tests below set this to 1, so it is put
        // back to 0 before each test.
        runState().panelPasswordProtected = 0;
        // The columns here are candidate ID, name, group and father, while the INSERT wants the
        // father before the group, hence r[3] ahead of r[2]. The first row is stored as ID 1, STID
        // 112, FATHER Om, CLASS A.
        const char* rows[][4] = {{"112", "Ravi Kumar", "A", "Om"},
                                 {"120", "Mohan Das", "A", "Ajay"},
                                 {"212", "Tara Sen", "B", "Dev"},
                                 {"312", "Sara Iyer", "A", "Raj"},
                                 {"999", "Rahul Nair", "Zeta", ""}};
        // Record IDs run from 1 to 5 in the order of the rows, so 112 is record 1 and 999 is
        // record 5. Tests rely on this: the next new record must be 6, and ID>5 picks out rows
        // that were added later.
        int id = 0;
        for (const auto& r : rows)
            exec(QStringLiteral(
                     "INSERT INTO T609STUDENT (ID, STID, NAME, FATHER, CLASS, PHONE) VALUES (?,?,?,?,?,'')"),
                 {++id, r[0], r[1], r[3], r[2]});
    }
    // An asker set by a test may capture that test's local variables by reference, so it must not
    // stay installed once the test body has ended.
    void TearDown() override { setPanelPasswordAsker({}); }

    // Finds a control by its object name and type. A wrong name is reported with EXPECT, because
    // ASSERT cannot be used in a function that returns a value; the caller then receives null, and
    // one that goes on to use the pointer must check it first.
    template <typename T> T* child(const char* name)
    {
        auto* c = window->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(c, nullptr) << name;
        return c;
    }
    // Builds and shows a new window; a second call in the same test destroys the earlier one, so
    // control pointers taken before it are no longer valid. Handling the pending events lets the
    // layout settle, which the position-based header clicks depend on.
    void open()
    {
        window = std::make_unique<CandidateWindow>();
        window->resize(1280, 800);
        window->show();
        QApplication::processEvents();
    }
    // Candidate IDs in the order the list filter holds its shown rows, so a comparison checks the
    // search and the sort order at once.
    QStringList shownIds()
    {
        QStringList ids;
        for (const CandidateRow& row : window->listFilter()->shownRows())
            ids << row.text(CandidateIdField);
        return ids;
    }
    // Picks a group by caption as the operator would. An ASSERT in here leaves only this helper,
    // so the test itself runs on after a missing caption.
    void chooseGroup(const QString& caption)
    {
        auto* groups = child<QComboBox>("DataComboGroup");
        const int index = groups->findText(caption);
        ASSERT_GE(index, 0) << caption.toStdString();
        groups->setCurrentIndex(index);
        // QComboBox sends activated only for a choice made by the user, not for setCurrentIndex,
        // so the signal is sent by hand.
        emit groups->activated(index);
    }
    // The row counts in the order now displayed, not by record ID: row 0 is candidate 112 when the
    // window opens, but 120 once the list is sorted by name.
    void chooseRow(int row)
    {
        auto* list = child<QTableView>("DataGrid1");
        list->setCurrentIndex(list->model()->index(row, 1));
    }
    void clickHeader(int column)
    {
        QHeaderView* header = child<QTableView>("DataGrid1")->horizontalHeader();
        // The click goes to the header's viewport, which is the widget that receives the mouse in
        // a Qt scroll area. The point lies 5 pixels inside the section's left edge and halfway
        // down, and sectionViewportPosition already allows for sideways scrolling.
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                          QPoint(header->sectionViewportPosition(column) + 5, header->height() / 2));
    }
    // Saves a picture of the window (VENDREL_SHOTS names the folder).
    void shoot(const char* name)
    {
        // Without the variable nothing is saved. No check depends on the picture, and a failed
        // save goes unreported.
        const QString shots = qEnvironmentVariable("VENDREL_SHOTS");
        if (!shots.isEmpty()) window->grab().save(shots + QLatin1Char('/') + QLatin1String(name) + ".png");
    }

    // Declared before the window on purpose: members are destroyed in reverse order, so the
    // scripted messages outlive the window that may still use them.
    test::ScriptedMessages messages;
    std::unique_ptr<CandidateWindow> window;
};

TEST_F(CandidateWindowTest, ListsGroupsAndSearchesAsTheOperatorTypes)
{
    open();
    auto* groups = child<QComboBox>("DataComboGroup");
    QStringList captions;
    for (int i = 0; i < groups->count(); ++i)
        captions << groups->itemText(i);
    // The three groups in the table and the entry All are sorted together, which is why All stands
    // between A and B instead of at the top.
    EXPECT_EQ(captions, (QStringList{"A", "All", "B", "Zeta"}));
    auto* count = child<QLabel>("DataGrid1Caption");
    EXPECT_EQ(count->text(), "Records:5");
    EXPECT_EQ(child<QLabel>("Label1_3")->text(), "CANDIDATE ID");
    EXPECT_FALSE(child<QPushButton>("Command1_1")->isEnabled()) << "no row chosen yet";
    shoot("candidates-all");

    auto* id = child<QLineEdit>("Text1_1");
    auto* name = child<QLineEdit>("Text1_2");
    // Typed letters turn into capitals and the hyphen is dropped, so ab-1 becomes AB1. No
    // candidate ID contains that, and the list goes empty.
    QTest::keyClicks(id, "ab-1");
    EXPECT_EQ(id->text(), "AB1");
    EXPECT_TRUE(shownIds().isEmpty());
    id->clear();
    // Both boxes must match, anywhere in the text and whatever the case. The ID part 12 fits 112,
    // 120, 212 and 312; the name part RA then drops 120, Mohan Das. Rahul Nair fits the name but
    // not the ID, so 999 stays out.
    QTest::keyClicks(id, "12");
    QTest::keyClicks(name, "RA");
    EXPECT_EQ(shownIds(), (QStringList{"112", "212", "312"}));
    EXPECT_EQ(count->text(), "Records:5") << "the count of the loaded rows";
    shoot("candidates-search");

    // Emptying the last search box by typing loads the list afresh.
    QTest::keyClick(name, Qt::Key_Backspace);
    // Each box holds two characters, so it takes two backspaces apiece; the list is whole again
    // only after the fourth.
    QTest::keyClick(name, Qt::Key_Backspace);
    QTest::keyClick(id, Qt::Key_Backspace);
    QTest::keyClick(id, Qt::Key_Backspace);
    EXPECT_EQ(shownIds(), (QStringList{"112", "120", "212", "312", "999"}));

    // Header clicks: ascending, descending, ascending.
    const int nameColumn = int(CandidateListModel::FirstFieldColumn) + NameField;
    // Ascending by name gives Mohan, Rahul, Ravi, Sara, Tara, that is 120, 999, 112, 312, 212.
    // Rahul precedes Ravi because h comes before v.
    clickHeader(nameColumn);
    EXPECT_EQ(shownIds(), (QStringList{"120", "999", "112", "312", "212"}));
    clickHeader(nameColumn);
    EXPECT_EQ(shownIds(), (QStringList{"212", "312", "112", "999", "120"}));
    clickHeader(nameColumn);
    EXPECT_EQ(shownIds(), (QStringList{"120", "999", "112", "312", "212"}));

    // Choosing a row fills the boxes without searching.
    chooseRow(0);
    // Row 0 in name order is Mohan Das. Text1_1 shows the candidate ID, 120, while Text1_0 shows
    // the record's ID in the table, 2.
    EXPECT_EQ(id->text(), "120");
    EXPECT_EQ(child<QLineEdit>("Text1_0")->text(), "2");
    // The ID box now reads 120, which as a search would leave a single row; all five are still
    // there.
    EXPECT_EQ(shownIds().size(), 5);
    EXPECT_TRUE(child<QPushButton>("Command1_1")->isEnabled());

    chooseGroup("B");
    EXPECT_EQ(count->text(), "Records:1");
}

TEST_F(CandidateWindowTest, SavesNewAndEditedRecordsButNeverTwoRowsWithOneId)
{
    open();
    // A new record with a taken ID: two messages, nothing written.
    child<QLineEdit>("Text1_1")->setText("212");
    // The name has to be filled in too, or the save would stop at the message for an empty
    // submission before it reached the duplicate check.
    child<QLineEdit>("Text1_2")->setText("Someone Else");
    child<QPushButton>("Command1_0")->click();
    EXPECT_EQ(messages.texts(), (QStringList{"DUPLICATE RECORDS!", "DUPLICATE CANDIDATE ID!"}));
    // The count is read from the table itself, since the messages alone do not prove that no row
    // was written.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM T609STUDENT").toInt(), 5);

    // An edit to an ID another record holds is refused.
    messages.shown.clear();
    chooseRow(0); // 112
    // Record 1 is loaded, and 212 belongs to record 3. An edit gives one message here, where the
    // new record above gave two.
    child<QLineEdit>("Text1_1")->setText("212");
    child<QPushButton>("Command1_0")->click();
    EXPECT_EQ(messages.texts(), QStringList{"DUPLICATE CANDIDATE ID!"});
    EXPECT_EQ(scalar("SELECT STID FROM T609STUDENT WHERE ID=1").toString(), "112");

    // An edit that keeps its ID asks first; Yes rewrites, with a quote in the name.
    messages.shown.clear();
    // The answer must be in place before the click, because the question is asked and answered
    // while click() is still running.
    messages.answer(MessageAnswer::Yes);
    child<QLineEdit>("Text1_1")->setText("112");
    // An apostrophe would end the text literal early in a statement put together from the typed
    // words, so this name shows that the value reaches the table intact.
    child<QLineEdit>("Text1_2")->setText("Ravi O'Kumar");
    // An emptied group box is stored as the word None, not as an empty text, as the row read back
    // below shows.
    child<QLineEdit>("Text1_4")->clear();
    child<QPushButton>("Command1_0")->click();
    EXPECT_EQ(messages.texts(), QStringList{"RECORD ALREADY EXISTS, DO YOU WANT TO CHANGE?"});
    EXPECT_EQ(rows("SELECT NAME, CLASS FROM T609STUDENT WHERE ID=1"), QStringList{"Ravi O'Kumar|None"});
    EXPECT_TRUE(child<QLineEdit>("Text1_0")->text().isEmpty()) << "back to a new record";
    EXPECT_FALSE(child<QPushButton>("Command1_1")->isEnabled());

    // A new record takes the next ID.
    child<QLineEdit>("Text1_1")->setText("500");
    // Only the candidate ID is filled in at this point, so the save is refused for want of a name.
    child<QPushButton>("Command1_0")->click();
    // The list of messages was not cleared after the edit and still begins with its question,
    // hence last().
    EXPECT_EQ(messages.texts().last(), "EMPTY SUBMISSION!");
    child<QLineEdit>("Text1_2")->setText("Nila");
    child<QPushButton>("Command1_0")->click();
    // The largest ID so far is 5, so the new record gets 6. Its group box was left empty, which
    // again gives None.
    EXPECT_EQ(rows("SELECT ID, CLASS FROM T609STUDENT WHERE STID='500'"), QStringList{"6|None"});
}

// The settings window's return loads the labels again and leaves the rest of the window as it was.
TEST_F(CandidateWindowTest, FieldLabelsComeBackFromTheSettingsWindow)
{
    open();
    auto* heading = child<QLabel>("Label_0");
    // Taken before the two returns, so that the last check can show that loading the labels again
    // does not alter the fonts.
    const int headingSize = heading->font().pointSize();
    // The captions of the fields are one comma-separated text in this settings row. The first goes
    // to Label1_3 and the fifth to Label1_4.
    exec("UPDATE T000MASTER SET DESCR='ROLL,STUDENT,PARENT,BATCH,MOBILE' WHERE MSTID=602 AND ID=48");
    child<QPushButton>("Image2")->click();
    EXPECT_EQ(child<QLabel>("Label1_3")->text(), "ROLL");
    EXPECT_EQ(child<QLabel>("Label1_4")->text(), "MOBILE");
    // With fewer than five captions the whole text is passed over: ROLL is the first of the four
    // and still gives way to the default.
    exec("UPDATE T000MASTER SET DESCR='ROLL,STUDENT,PARENT,BATCH' WHERE MSTID=602 AND ID=48");
    child<QPushButton>("Image2")->click();
    EXPECT_EQ(child<QLabel>("Label1_3")->text(), "CANDIDATE ID") << "four captions: the defaults";
    EXPECT_EQ(heading->font().pointSize(), headingSize);
}

// A box may hold more than it lets the operator leave with: a long stored
// value comes back whole, and typing past the limit keeps the focus there.
TEST_F(CandidateWindowTest, LongTextsAreKeptButABoxCannotBeLeftTooLong)
{
    // Sixty letters go past the 50 that the father box is held to further down, so a box that cut
    // its text would show a shorter name here.
    const QString longName = QString(60, QLatin1Char('N'));
    exec(QStringLiteral("UPDATE T609STUDENT SET NAME=? WHERE STID='112'"), {longName});
    open();
    // Qt gives a widget the keyboard focus only in the active window, so without this step the
    // hasFocus checks below would mean nothing.
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    chooseRow(0); // 112
    auto* name = child<QLineEdit>("Text1_2");
    EXPECT_EQ(name->text(), longName);
    messages.answer(MessageAnswer::Yes);
    // The save writes the long name back unshortened. Afterwards the boxes stand for a new record,
    // which is why 700 further down is an insert and not an edit.
    child<QPushButton>("Command1_0")->click();
    EXPECT_EQ(messages.texts(), QStringList{"RECORD ALREADY EXISTS, DO YOU WANT TO CHANGE?"});
    EXPECT_EQ(scalar("SELECT NAME FROM T609STUDENT WHERE STID='112'").toString(), longName);

    messages.shown.clear();
    auto* father = child<QLineEdit>("Text1_3");
    auto* group = child<QLineEdit>("Text1_4");
    father->setFocus();
    // All 51 letters arrive: the box does not stop the typing at 50, it only objects when the
    // operator tries to leave.
    QTest::keyClicks(father, QString(51, QLatin1Char('F')));
    EXPECT_EQ(father->text().size(), 51);
    // The tab reason imitates the operator moving on to the next box. Handling the events
    // afterwards gives the focus time to return to the box that is too long.
    group->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    EXPECT_EQ(messages.texts(), QStringList{"STRING LENGTH > 50"});
    EXPECT_TRUE(father->hasFocus());

    // Neither Enter nor a button acts while the box is too long.
    child<QLineEdit>("Text1_1")->setText("700");
    child<QLineEdit>("Text1_2")->setText("Seven");
    QTest::keyClick(father, Qt::Key_Return);
    child<QPushButton>("Command1_0")->click();
    // The three messages come from the attempt to tab out, the Enter key and click(). Because
    // click() does not move the focus, the button has to check the length for itself.
    EXPECT_EQ(messages.texts().size(), 3);
    // A real mouse click can move the focus as well as press the button. It must still add just
    // one message, the fourth, not one for each.
    QTest::mouseClick(child<QPushButton>("Command1_0"), Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_EQ(messages.texts().size(), 4) << messages.texts().join('|').toStdString();
    EXPECT_TRUE(father->hasFocus());
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM T609STUDENT WHERE STID='700'").toInt(), 0);

    // One letter less leaves exactly 50, which is allowed: the limit is exceeded only from 51 on.
    QTest::keyClick(father, Qt::Key_Backspace);
    group->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    EXPECT_EQ(messages.texts().size(), 4);
    EXPECT_TRUE(group->hasFocus());
    child<QPushButton>("Command1_0")->click();
    // The same record that was refused above is now stored, with the father at his full 50
    // letters.
    EXPECT_EQ(scalar("SELECT FATHER FROM T609STUDENT WHERE STID='700'").toString(),
              QString(50, QLatin1Char('F')));
}

// The group delete asks its question only: the panel password guards other
// windows, not this one, even under protection.
TEST_F(CandidateWindowTest, GroupDeleteTakesRowsHiddenBySearch)
{
    // Protection is switched on so that a window that did consult the password would really ask
    // for it.
    runState().panelPasswordProtected = 1;
    int asked = 0;
    // The asker counts its calls and refuses each one. If the delete went through it, the rows
    // would stay and the count at the end would not be 0.
    setPanelPasswordAsker([&](QWidget*) {
        ++asked;
        return false;
    });
    open();
    chooseGroup("A");
    // Group A holds 112, 120 and 312; the search leaves only 112 in view, so two rows of the group
    // are hidden when the delete is clicked.
    QTest::keyClicks(child<QLineEdit>("Text1_2"), "Ravi");
    EXPECT_EQ(shownIds(), QStringList{"112"});
    messages.answer(MessageAnswer::No);
    child<QPushButton>("Command1_7")->click();
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM T609STUDENT").toInt(), 5) << "No deletes nothing";

    messages.shown.clear();
    messages.answer(MessageAnswer::Yes);
    child<QPushButton>("Command1_7")->click();
    EXPECT_EQ(messages.texts(), (QStringList{"DELETE FILTER RECORDS?", "ALL RECORDS DELETED!"}));
    // All three rows of group A are gone, the two hidden ones included, while 212 of group B and
    // 999 of Zeta remain.
    EXPECT_EQ(column("SELECT STID FROM T609STUDENT ORDER BY STID"), (QVariantList{"212", "999"}));
    // The deleted group stays the remembered one: nothing is chosen and its list is empty.
    EXPECT_EQ(child<QComboBox>("DataComboGroup")->currentIndex(), -1);
    EXPECT_TRUE(shownIds().isEmpty());

    // Without a group the question is about all records.
    chooseGroup("All");
    messages.shown.clear();
    messages.answer(MessageAnswer::Yes);
    child<QPushButton>("Command1_7")->click();
    // The wording of the question is the operator's only sign of how far the delete reaches, so it
    // is checked along with the result.
    EXPECT_EQ(messages.texts(), (QStringList{"DELETE ALL RECORDS?", "ALL RECORDS DELETED!"}));
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM T609STUDENT").toInt(), 0);
    EXPECT_EQ(asked, 0);
}

// DELETE takes the chosen record after its question and leaves the
// candidate's marks; CLEAR empties the boxes. Either way the next save is a
// new record.
TEST_F(CandidateWindowTest, DeleteAsksAndKeepsTheMarksAndClearStartsANewRecord)
{
    // One mark for candidate 120, the one deleted below, so that the test can tell whether the
    // delete reaches into the marks table.
    exec(QStringLiteral("INSERT INTO T601DATA (ID, EXID, SUBID, QTYPEID, STID, MARK, RECTYPID) "
                        "VALUES (1, 7, 1, 2, '120', 5, 0)"));
    open();
    auto* remove = child<QPushButton>("Command1_1");
    // No has to come before Yes: both rounds choose the same candidate, and after Yes the record
    // no longer exists.
    const struct
    {
        MessageAnswer answer;
        QVariantList left;
    } cases[] = {{MessageAnswer::No, {"112", "120", "212", "312", "999"}},
                 {MessageAnswer::Yes, {"112", "212", "312", "999"}}};
    for (const auto& c : cases) {
        chooseRow(1); // the list is in candidate ID order
        // Stops the test before the click if the wrong row is loaded, since the delete acts on the
        // record in the boxes.
        ASSERT_EQ(child<QLineEdit>("Text1_1")->text(), "120");
        messages.shown.clear();
        messages.answer(c.answer);
        remove->click();
        EXPECT_EQ(messages.texts(), QStringList{"DELETE THIS RECORD?"});
        EXPECT_EQ(column("SELECT STID FROM T609STUDENT ORDER BY STID"), c.left);
    }
    EXPECT_EQ(shownIds(), (QStringList{"112", "212", "312", "999"}));
    EXPECT_TRUE(child<QLineEdit>("Text1_0")->text().isEmpty());
    EXPECT_TRUE(child<QLineEdit>("Text1_1")->text().isEmpty());
    // With no record loaded there is nothing to delete, so the button goes off together with the
    // emptied boxes.
    EXPECT_FALSE(remove->isEnabled());
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM T601DATA WHERE STID='120'").toInt(), 1) << "the marks stay";

    // A row is chosen first so that the boxes are full and DELETE is enabled; otherwise the checks
    // after CLEAR would pass without it doing anything.
    chooseRow(0);
    child<QPushButton>("Command1_8")->click(); // CLEAR
    for (int box = 0; box < 6; ++box)
        EXPECT_TRUE(child<QLineEdit>(QStringLiteral("Text1_%1").arg(box).toLatin1())->text().isEmpty())
            << box;
    EXPECT_FALSE(remove->isEnabled());
    // The ID 120 is free again because its row was deleted, so no duplicate message may appear.
    // The old record was number 2, but the new one does not take over that gap.
    child<QLineEdit>("Text1_1")->setText("120");
    child<QLineEdit>("Text1_2")->setText("Mohan Again");
    messages.shown.clear();
    child<QPushButton>("Command1_0")->click();
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join('|').toStdString();
    // The next ID after the largest, 5; the empty group is stored as None,
    // which the group list then offers.
    EXPECT_EQ(rows("SELECT ID, NAME, CLASS FROM T609STUDENT WHERE STID='120'"),
              QStringList{"6|Mohan Again|None"});
    EXPECT_GE(child<QComboBox>("DataComboGroup")->findText("None"), 0);
}

// LIST shows the chosen group's candidates in candidate-ID order under its
// headings in the report preview: the search narrows the list, not the print.
TEST_F(CandidateWindowTest, ListPrintsTheWholeGroupWhateverTheSearch)
{
    // Has to exist before LIST is clicked. It counts the reports shown and keeps the last
    // document, which the test then writes as a PDF and reads back as text.
    test::RecordingPresenter presenter;
    runState().GORGNAME = QStringLiteral("Riverside Public School");
    open();
    chooseGroup("A");
    QTest::keyClicks(child<QLineEdit>("Text1_2"), "ra");
    // In group A the text ra fits Ravi and Sara but not Mohan Das, who must nevertheless appear in
    // the print.
    ASSERT_EQ(shownIds().size(), 2);
    child<QPushButton>("Command1_3")->click();
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join(" / ").toStdString();
    ASSERT_EQ(presenter.shown, 1);
    ASSERT_TRUE(presenter.lastDocument);
    QTemporaryDir dir;
    const QString pdf = dir.filePath("list.pdf");
    ASSERT_TRUE(report::writeReportPdf(*presenter.lastDocument, pdf).ok());
    const QString text = test::pdfText(pdf);
    for (const char* expected : {"Riverside Public School", "LIST OF RECORDS", "Selected Records [A]"})
        EXPECT_TRUE(text.contains(QLatin1String(expected))) << expected << " in\n" << text.toStdString();
    // Every candidate of group A, the one the search hides among them, in ID order.
    const QStringList names{"Ravi Kumar", "Mohan Das", "Sara Iyer"};
    // A text that is found has position 0 or more, so starting at -1 lets the first name stand
    // anywhere. Each later name must come after the one before it, and a missing name gives -1 and
    // fails the comparison.
    qsizetype at = -1;
    for (const QString& name : names) {
        const qsizetype found = text.indexOf(name);
        EXPECT_GT(found, at) << name.toStdString() << " in\n" << text.toStdString();
        at = found;
    }
    EXPECT_FALSE(text.contains("Tara Sen")) << "group B";
    renewReportAdapter();
}

TEST_F(CandidateWindowTest, ExportWritesTheGroupToAWorkbook)
{
    const QDir folder(runState().GDATAPATH);
    // Reads the folder again at each call, so every check sees the workbooks that exist at that
    // moment.
    const auto workbooks = [&] {
        return folder.entryList({QStringLiteral("CANDIDATE *.xlsx")}, QDir::Files);
    };
    open();
    chooseGroup("Zeta");
    // The rows go only after Zeta has been chosen. Deleted before the window opened, the group
    // would not be in the list to choose.
    exec("DELETE FROM T609STUDENT WHERE CLASS='Zeta'");
    child<QPushButton>("Command1_2")->click();
    EXPECT_TRUE(messages.texts().isEmpty()) << "a group without candidates asks nothing";
    EXPECT_TRUE(workbooks().isEmpty());

    chooseGroup("A");
    // The search narrows the list, not the workbook.
    QTest::keyClicks(child<QLineEdit>("Text1_2"), "Ravi");
    ASSERT_EQ(shownIds(), QStringList{"112"});
    messages.answer(MessageAnswer::No); // not opened
    child<QPushButton>("Command1_2")->click();
    // The single message is the question whether to open the file; its end, checked further down,
    // names the full path of the workbook.
    ASSERT_EQ(messages.texts().size(), 1);
    EXPECT_TRUE(messages.texts().first().startsWith("CANDIDATE NAMES EXPORTED, DO YOU WANT OPEN FILE?"));
    ASSERT_EQ(workbooks().size(), 1);
    auto book = office::readXlsxWorkbook(folder.filePath(workbooks().first()));
    ASSERT_TRUE(book.ok()) << book.error().description.toStdString();
    const office::XlsxSheet& sheet = book->sheets.first();
    QStringList header, names;
    // Rows and columns of the sheet count from 1. Row 1 holds the captions, and the candidates
    // start in row 2 with the name in column 2.
    for (int column = 1; column <= sheet.lastColumn; ++column)
        header << sheet.text(1, column);
    for (int row = 2; row <= sheet.lastRow; ++row)
        names << sheet.text(row, 2);
    EXPECT_EQ(header, QStringList({"CANDIDATE ID", "CANDIDATE NAME", "FATHER", "GROUP", "OTHER"}));
    // Three names, although the search left one row in the list: the whole of group A was written.
    EXPECT_EQ(names.size(), 3);
    EXPECT_TRUE(names.contains("Ravi Kumar") && names.contains("Sara Iyer")) << names.join('|').toStdString();
    EXPECT_FALSE(child<QPushButton>("CMDSQL")->isVisibleTo(window.get())) << "no server read store";
    EXPECT_TRUE(messages.texts().first().endsWith(
        "\r[" + QDir::toNativeSeparators(folder.filePath(workbooks().first())) + "]"))
        << messages.texts().first().toStdString();

    // Yes opens the workbook written.
    {
        // Inside this block, opened addresses of the file kind are collected in pages.opened,
        // where the test reads which workbook was meant.
        test::OpenedPages pages({QStringLiteral("file")});
        messages.shown.clear();
        messages.answer(MessageAnswer::Yes);
        child<QPushButton>("Command1_2")->click();
        ASSERT_EQ(pages.opened.size(), 1);
        EXPECT_TRUE(workbooks().contains(QFileInfo(pages.opened[0].toLocalFile()).fileName()))
            << pages.opened[0].toString().toStdString();
    }

    // With protection on and the password prompt cancelled, no unlocked file is written.
    QFile::remove(folder.filePath(workbooks().first()));
    // Protection comes on only now, because the exports above are meant to run without a password
    // question.
    runState().panelPasswordProtected = 1;
    // An optional without a value stands for a cancelled prompt, which is different from an empty
    // text typed in.
    setPanelPasswordEntryAsker([](QWidget*) { return std::optional<QString>(); });
    messages.shown.clear();
    child<QPushButton>("Command1_2")->click();
    // Taken out straight after the click, so that the prompt for the next case starts from a clean
    // setting.
    setPanelPasswordEntryAsker({});
    ASSERT_EQ(messages.texts().size(), 1);
    EXPECT_TRUE(messages.texts().first().contains("panel password"))
        << messages.texts().first().toStdString();
    EXPECT_TRUE(workbooks().isEmpty());

    // A workbook the writer cannot make (an open password it cannot carry)
    // is told in the plain box as "Error", its number and the reason.
    const QString password = QString::fromUtf8("t\xc3\xbclip-42");
    // The password is stored first and then given back by the asker, so the entry matches and the
    // export gets as far as the writer. The letter outside ASCII is what the writer turns down.
    ASSERT_TRUE(storePanelPassword(password).ok());
    setPanelPasswordEntryAsker([&](QWidget*) { return std::optional<QString>(password); });
    messages.shown.clear();
    child<QPushButton>("Command1_2")->click();
    setPanelPasswordEntryAsker({});
    // The full messages are compared here, not just their texts, because the icon matters as well.
    ASSERT_EQ(messages.shown.size(), 1) << messages.texts().join(" / ").toStdString();
    EXPECT_EQ(messages.shown[0].text,
              "Error 1004\rThe open password may hold only ASCII letters, digits and signs");
    EXPECT_EQ(messages.shown[0].icon, MessageIcon::None);
    EXPECT_TRUE(workbooks().isEmpty());
}

// Opened, the window gives its controls the program's standard font.
TEST_F(CandidateWindowTest, OpeningGivesTheControlsTheStandardFont)
{
    open();
    // A sample of each kind of control: labels, a combo box, the grid, a text box and a button.
    for (const char* name : {"Label_1", "Label1_5", "DataComboGroup", "DataGrid1Caption", "DataGrid1",
                             "Text1_1", "Command1_0"}) {
        // QWidget is enough as the type, since findChild also matches derived classes and only the
        // font is read.
        auto* control = child<QWidget>(name);
        ASSERT_NE(control, nullptr) << name;
        // QFont::family gives the family that was asked for, so the check holds even on a machine
        // where that font is not installed.
        EXPECT_EQ(control->font().family(), "MS Sans Serif") << name;
        EXPECT_EQ(control->font().pointSize(), 8) << name;
    }
}

// The member frame's captions as they stand: the server box carries its
// tool tip only (its label is hidden), empty or not. Opened, the box holds
// the server remembered by the last good connect, else the installation's
// default server.
TEST_F(CandidateWindowTest, TheMemberFrameCarriesItsCaptions)
{
    // The default server belongs to the shared run state, so it is kept here and put back after
    // the loop.
    const QString savedDefault = runState().install.defaultServer;
    runState().install.defaultServer = QStringLiteral("members.example.org");
    // The first round has a remembered server, which wins; the second has an empty one, which
    // falls back to the default. The registry value is written before open() because the box is
    // filled while the window opens.
    for (const char* remembered : {"10.0.0.9", ""}) {
        Registry::setText(candidates::MemberServerRegistryValue, QString::fromLatin1(remembered));
        open();
        EXPECT_EQ(child<QLineEdit>("TextSQLSERVER")->text(),
                  *remembered ? remembered : "members.example.org");
    }
    runState().install.defaultServer = savedDefault;
    // Looked up after the loop, since each open() in it replaced the window and the controls of
    // the one before.
    auto* server = child<QLineEdit>("TextSQLSERVER");
    // Emptied so that a hint text inside the box, if there were one, would have to show itself;
    // the wording belongs in the tool tip alone.
    server->clear();
    EXPECT_EQ(server->toolTip(), "SERVER NAME / IP OF ONLINE CORVALE");
    EXPECT_EQ(server->placeholderText(), "");
    EXPECT_EQ(child<QGroupBox>("FrameOCorvale")->title(), "IMPORT CANDIDATES FROM ONLINE CORVALE");
    const std::pair<const char*, const char*> captions[] = {
        {"optMemTYpe_0", "Students"}, {"optMemTYpe_1", "Enquiries"}, {"Label3", "BRANCH"}};
    for (const auto& [name, caption] : captions) {
        auto* control = child<QWidget>(name);
        ASSERT_NE(control, nullptr) << name;
        // The text is read as a Qt property, so one loop serves both the radio buttons and the
        // label.
        EXPECT_EQ(control->property("text").toString(), caption) << name;
    }
    EXPECT_TRUE(child<QRadioButton>("optMemTYpe_0")->isChecked());
    // Collects only the labels that are visible, because the label for the server box may exist as
    // long as it is not shown.
    const QStringList shown = [&] {
        QStringList texts;
        for (const QLabel* label : window->findChildren<QLabel*>())
            if (label->isVisible()) texts << label->text();
        return texts;
    }();
    EXPECT_FALSE(shown.contains("SERVER IP / NAME"));
}

// The window's captions in the loaded language; a caption the language has
// no text for keeps its English.
TEST_F(CandidateWindowTest, CaptionsOfTheLanguage)
{
    // Four texts for language 7, which is kept in CRIT1; CRIT2 holds the number of the caption and
    // DESCR its wording. The captions left without a row are the ones checked for English.
    exec("INSERT INTO T000MASTER (ID, NAME, MSTID, CRIT1, CRIT2, DESCR) VALUES "
         "(900001, 't', 5000, 7, 958, 'REGISTROS DE CANDIDATOS'), (900002, 't', 5000, 7, 963, 'GRUPO'), "
         "(900003, 't', 5000, 7, 966, 'EXPORTAR'), (900004, 't', 5000, 7, 676, 'Registros')");
    // The language must be loaded before the window opens for its captions to come out translated.
    ASSERT_TRUE(loadLanguage(7).ok());
    open();
    EXPECT_EQ(child<QLabel>("Label_0")->text(), "REGISTROS DE CANDIDATOS");
    EXPECT_EQ(child<QLabel>("Label_0")->toolTip(), "CANDIDATE RECORDS PANEL");
    EXPECT_EQ(child<QPushButton>("Command1_2")->text(), "EXPORTAR");
    // Only the word is translated; the colon and the number of rows are added to it.
    EXPECT_EQ(child<QLabel>("DataGrid1Caption")->text(), "Registros:5");
    EXPECT_EQ(child<QLabel>("Label1_5")->text(), "GRUPO");
    EXPECT_EQ(child<QLabel>("Label_1")->text(), "Click on the column header to change record display order");
    EXPECT_EQ(child<QPushButton>("Command1_0")->text(), "&SUBMIT");
}

TEST_F(CandidateWindowTest, AnEmptyTableListsNothing)
{
    exec("DELETE FROM T609STUDENT");
    open();
    EXPECT_EQ(child<QComboBox>("DataComboGroup")->count(), 0) << "not even All";
    EXPECT_EQ(child<QLabel>("DataGrid1Caption")->text(), "Records:0");
    child<QLineEdit>("Text1_1")->setText("1");
    child<QLineEdit>("Text1_2")->setText("First");
    child<QPushButton>("Command1_0")->click();
    // With no largest ID to count on from, numbering starts at 1.
    EXPECT_EQ(rows("SELECT ID, STID, CLASS FROM T609STUDENT"), QStringList{"1|1|None"});
    EXPECT_EQ(child<QLabel>("DataGrid1Caption")->text(), "Records:1");
}

TEST_F(CandidateWindowTest, FailuresAreShownAndTheWindowStaysUsable)
{
    open();
    // Renaming the table makes every statement that uses it fail but keeps its rows, so the window
    // can be tried again later with the same five candidates.
    exec("ALTER TABLE T609STUDENT RENAME TO T609AWAY");
    child<QPushButton>("Command1_8")->click(); // CLEAR reloads the lists
    ASSERT_FALSE(messages.texts().isEmpty());
    EXPECT_TRUE(messages.texts().first().contains("T609STUDENT")) << messages.texts().first().toStdString();
    // After a failed load the caption falls to 0 and does not go on showing the 5 of the earlier
    // load.
    EXPECT_EQ(child<QLabel>("DataGrid1Caption")->text(), "Records:0");
    messages.shown.clear();
    child<QLineEdit>("Text1_1")->setText("7");
    child<QLineEdit>("Text1_2")->setText("Seven");
    child<QPushButton>("Command1_0")->click();
    ASSERT_FALSE(messages.texts().isEmpty()) << "the failed save is shown";
    EXPECT_EQ(child<QLineEdit>("Text1_2")->text(), "Seven") << "the typed record stays";

    exec("ALTER TABLE T609AWAY RENAME TO T609STUDENT");
    messages.shown.clear();
    // The same record is saved by a second click without any retyping, which works only because
    // the failed save left the boxes alone.
    child<QPushButton>("Command1_0")->click();
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join('|').toStdString();
    // The five rows that were kept and the one just saved.
    EXPECT_EQ(child<QLabel>("DataGrid1Caption")->text(), "Records:6");
}

// The copy to the exchange server takes the rows as the list shows them.
TEST_F(CandidateWindowTest, CopiesTheShownRowsToTheExchangeServer)
{
    VENDREL_REQUIRE_PG();
    test::PgServer& pg = test::PgServer::instance();
    const QString serverDb = pg.createDatabase(QStringLiteral("vtcand"));
    // This setting brings the copy button into view; without it the export test above finds the
    // button hidden. It is set before the window opens.
    runState().install.readStore = true;
    // The exchange server is described by one comma-separated text: the address with its port, the
    // user, a third value and the name of the database.
    exec("UPDATE T000MASTER SET DESCR=? WHERE MSTID=602 AND ID=56",
         {QString("127.0.0.1:%1,postgres,unused,%2").arg(pg.port()).arg(serverDb)});
    open();
    auto* copy = child<QPushButton>("CMDSQL");
    ASSERT_TRUE(copy->isVisibleTo(window.get()));
    chooseGroup("A");
    QTest::keyClicks(child<QLineEdit>("Text1_2"), "ra");
    // Two clicks sort by name downwards, Sara before Ravi. That is the reverse of their candidate
    // IDs, so a copy that ignored the displayed order would be noticed.
    clickHeader(int(CandidateListModel::FirstFieldColumn) + NameField);
    clickHeader(int(CandidateListModel::FirstFieldColumn) + NameField);
    ASSERT_EQ(shownIds(), (QStringList{"312", "112"}));
    copy->click();
    EXPECT_EQ(messages.texts(), QStringList{"RECORDS EXPORTED!"});
    // Read by the server's own ID, 312 comes first. In the data database 112 is record 1 and 312
    // is record 4, so the copy numbers its rows by their place in the list.
    EXPECT_EQ(test::rowTexts(pg.connect(serverDb), "SELECT STID, NAME, CLASS FROM T609STUDENT ORDER BY ID"),
              (QStringList{"312|Sara Iyer|A", "112|Ravi Kumar|A"}));

    // Another group replaces the whole server table; a Null father stays Null, an empty one empty.
    exec("UPDATE T609STUDENT SET FATHER=NULL WHERE STID='999'");
    // Together the two rows cover both fields both ways: 999 has a Null father and an empty phone,
    // 998 an empty father and a Null phone.
    exec("INSERT INTO T609STUDENT (ID, STID, NAME, FATHER, CLASS, PHONE) VALUES (6, '998', 'Uma', '', "
         "'Zeta', NULL)");
    // The rows were changed behind the window's back, so CLEAR is used to load the lists again and
    // to empty the search box.
    child<QPushButton>("Command1_8")->click();
    chooseGroup("Zeta");
    messages.shown.clear();
    copy->click();
    EXPECT_EQ(messages.texts(), QStringList{"RECORDS EXPORTED!"});
    // COALESCE turns Null into a visible word; otherwise Null and empty text could look the same
    // in the joined row.
    EXPECT_EQ(test::rowTexts(pg.connect(serverDb),
                             "SELECT STID, COALESCE(FATHER, '<null>'), COALESCE(PHONE, '<null>') "
                             "FROM T609STUDENT ORDER BY STID"),
              (QStringList{"998||<null>", "999|<null>|"}));

    // A search that shows nothing empties the server table, and still says so.
    QTest::keyClicks(child<QLineEdit>("Text1_2"), "nobody");
    ASSERT_TRUE(shownIds().isEmpty());
    messages.shown.clear();
    copy->click();
    EXPECT_EQ(messages.texts(), QStringList{"RECORDS EXPORTED!"});
    EXPECT_EQ(test::rowTexts(pg.connect(serverDb), "SELECT STID FROM T609STUDENT"), QStringList{});
}

TEST_F(CandidateWindowTest, FetchesMembersFromTheMemberServer)
{
    VENDREL_REQUIRE_PG();
    open();
    QApplication::setActiveWindow(window.get());
    // The checks on focusWidget below need an active window.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    auto* server = child<QLineEdit>("TextSQLSERVER");
    auto* fetch = child<QPushButton>("Command1_6");
    // Only a connect that succeeded remembers its server.
    Registry::setText(candidates::MemberServerRegistryValue, QStringLiteral("remembered before"));
    server->clear();
    // Command1_5 connects and Command1_6 fetches. The fetch stays disabled until a connect has
    // succeeded, and the empty box gets the focus so that the operator can type at once.
    child<QPushButton>("Command1_5")->click();
    EXPECT_EQ(messages.texts(), QStringList{"ENTER SERVER IP / NAME!"});
    EXPECT_EQ(QApplication::focusWidget(), server);
    EXPECT_FALSE(fetch->isEnabled());

    // The name of the member database is derived from the site code, so the code must be set
    // before connecting.
    runState().install.siteCode = test::createMemberServerDatabase();
    ASSERT_FALSE(runState().install.siteCode.isEmpty());
    server->setText(test::PgServer::instance().serverName());
    messages.shown.clear();
    child<QPushButton>("Command1_5")->click();
    EXPECT_TRUE(messages.texts().first().contains("login")) << "a server the installation does not host";
    EXPECT_FALSE(fetch->isEnabled());
    // The failed attempt must leave the remembered server as it was.
    EXPECT_EQ(Registry::text(candidates::MemberServerRegistryValue), "remembered before");

    messages.shown.clear();
    // Only the user name is added; site code and server are those of the attempt that just failed.
    child<QLineEdit>("txtMemberUser")->setText(test::PgServer::instance().user());
    child<QPushButton>("Command1_5")->click();
    ASSERT_TRUE(messages.texts().isEmpty()) << messages.texts().join('\n').toStdString();
    ASSERT_TRUE(fetch->isEnabled());
    EXPECT_EQ(Registry::text(candidates::MemberServerRegistryValue), test::PgServer::instance().serverName());
    auto* branches = child<QComboBox>("DataComboBRANCH");
    EXPECT_EQ(branches->count(), 2);
    // Clicked with no branch chosen: the fetch asks for one and moves the focus to the branch
    // list.
    fetch->click();
    EXPECT_EQ(messages.texts(), QStringList{"SELECT BRANCH!"});
    EXPECT_EQ(QApplication::focusWidget(), branches);

    auto* bar = child<QProgressBar>("ProgressBar1");
    // No enquiry of the East Campus: nothing is added, the bar never shows
    // and nothing is said.
    messages.shown.clear();
    child<QRadioButton>("optMemTYpe_1")->setChecked(true);
    branches->setCurrentIndex(branches->findText("East Campus"));
    ASSERT_GE(branches->currentIndex(), 0);
    fetch->click();
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join('\n').toStdString();
    // The five candidates of the fixture have IDs 1 to 5, so anything above 5 came from a fetch.
    EXPECT_EQ(column("SELECT COUNT(*) FROM T609STUDENT WHERE ID>5"), QVariantList{0});
    EXPECT_TRUE(bar->isHidden());
    child<QRadioButton>("optMemTYpe_0")->setChecked(true);

    messages.shown.clear();
    child<QCheckBox>("CheckALL")->setChecked(true);
    int barMaximum = -1;
    QList<int> barValues;
    // The bar is hidden again by the time click() returns, so its values and its maximum are noted
    // while the fetch runs.
    QObject::connect(bar, &QProgressBar::valueChanged, [&](int v) {
        barValues << v;
        barMaximum = bar->maximum();
    });
    fetch->click();
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join('\n').toStdString();
    EXPECT_EQ(column("SELECT STID FROM T609STUDENT WHERE ID>5 ORDER BY ID"),
              (QVariantList{"1", "2", "4", "6"}));
    // Name, father, class name and first phone of each member; a class
    // without its row leaves the class empty.
    EXPECT_EQ(column("SELECT STID||'|'||COALESCE(NAME,'')||'|'||COALESCE(FATHER,'')||'|'||COALESCE(CLASS,'')"
                     "||'|'||COALESCE(PHONE,'') FROM T609STUDENT WHERE ID>5 ORDER BY ID"),
              (QVariantList{"1|Mira|Ajay||100", "2|Asha|Dev|Grade 8|200", "4|Tara|Raj|Grade 7|400",
                            "6|Ravi|Om|Grade 7|600"}));
    // The bar counts the members one by one and is hidden at the end.
    EXPECT_EQ(barMaximum, 4);
    // QList::value gives 0 for a position outside the list, so a bar that never moved fails the
    // check and does not crash the test.
    EXPECT_EQ(barValues.value(barValues.size() - 1), 4);
    EXPECT_TRUE(bar->isHidden());
    EXPECT_EQ(runState().GLINKMODID, 2);
    // Five candidates from the start and the four members fetched; the list was loaded again
    // without any further click.
    EXPECT_EQ(child<QLabel>("DataGrid1Caption")->text(), "Records:9");
    QStringList captions;
    auto* groups = child<QComboBox>("DataComboGroup");
    for (int i = 0; i < groups->count(); ++i)
        captions << groups->itemText(i);
    // Grade 7 came in with the fetched members, so the group list was filled again as well.
    EXPECT_TRUE(captions.contains("Grade 7"));
    shoot("candidates-fetched");

    // A write the data database refuses ends the fetch with "ERROR#", its
    // number and reason, critical; the candidates before it stay.
    exec("CREATE TRIGGER no_more BEFORE INSERT ON T609STUDENT WHEN NEW.STID='21' "
         "BEGIN SELECT RAISE(ABORT, 'refused'); END");
    // Switches to the enquiries, among them number 21, the one that the trigger refuses.
    child<QRadioButton>("optMemTYpe_1")->setChecked(true);
    messages.shown.clear();
    fetch->click();
    ASSERT_EQ(messages.shown.size(), 1) << messages.texts().join('\n').toStdString();
    EXPECT_TRUE(messages.shown[0].text.startsWith("ERROR#")) << messages.shown[0].text.toStdString();
    // A carriage return separates the number from the reason, and the reason is the trigger's own
    // text.
    EXPECT_TRUE(messages.shown[0].text.contains("\rrefused")) << messages.shown[0].text.toStdString();
    EXPECT_EQ(messages.shown[0].icon, MessageIcon::Critical);
    EXPECT_EQ(messages.shown[0].caption, "Vendrel") << "no caption of its own: the program's title";
    EXPECT_EQ(column("SELECT COUNT(*) FROM T609STUDENT WHERE STID='21'"), QVariantList{0});
    // IDs 6 to 9 are the four students of the first fetch. The upper bound keeps out enquiries
    // that were added before the refused one.
    EXPECT_EQ(column("SELECT COUNT(*) FROM T609STUDENT WHERE ID>5 AND ID<=9"), QVariantList{4});

    // So is a failure of the member server whose code is no number.
    {
        // A second connection, kept in its own block so that it is closed before the next fetch
        // begins.
        Connection members =
            test::PgServer::instance().connect(candidates::memberDatabaseName(runState().install.siteCode));
        QSqlQuery drop(members.database());
        // With its table renamed, the member server answers the fetch with PostgreSQL's code 42P01
        // for an undefined table. That code contains a letter and cannot be shown as a number, so
        // the message gives -1 and puts the code in front of the reason.
        ASSERT_TRUE(drop.exec("ALTER TABLE T007MEMBER RENAME TO T007GONE"))
            << drop.lastError().text().toStdString();
    }
    messages.shown.clear();
    fetch->click();
    ASSERT_EQ(messages.shown.size(), 1) << messages.texts().join('\n').toStdString();
    EXPECT_TRUE(messages.shown[0].text.startsWith("ERROR#-1\r42P01: "))
        << messages.shown[0].text.toStdString();
    EXPECT_EQ(messages.shown[0].icon, MessageIcon::Critical);

    // A connect that fails after one that succeeded takes the fetch away again.
    server->clear();
    messages.shown.clear();
    child<QPushButton>("Command1_5")->click();
    EXPECT_EQ(messages.texts(), QStringList{"ENTER SERVER IP / NAME!"});
    // The fetch button, the branch list and the check box all depend on a live connection, so they
    // go off together, and the branches of the earlier connection are removed.
    EXPECT_FALSE(fetch->isEnabled());
    EXPECT_FALSE(branches->isEnabled());
    EXPECT_FALSE(child<QCheckBox>("CheckALL")->isEnabled());
    EXPECT_EQ(branches->count(), 0);
}

} // namespace
