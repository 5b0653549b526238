// The answer-key window on a temporary data database: test entry, typed and
// pasted keys, clearing behind the panel password, the copy with its
// question paper, and the buttons that open other windows.

#include "marking/ui/AnswerKeyWindow.h"
#include "../../reports/ReportTestData.h"
#include "core/Language.h"
#include "core/LastSelections.h"
#include "core/PanelPassword.h"
#include "core/RunState.h"
#include "layout/BuiltInLayouts.h"
#include "marking/KeyEntry.h"
#include "platform/office/DocxTableCopy.h"
#include "platform/office/ZipPackageWriter.h"
#include "platform/report/ReportDocument.h"
#include "platform/report/ReportPresenter.h"
#include "shell/ModuleOpener.h"
#include "support/CursorAtMessages.h"
#include "support/DataDatabase.h"
#include "support/OpenedPages.h"
#include "support/ScriptedMessages.h"
#include "support/TempProgramFolder.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QTableWidget>
#include <QTest>

#include <gtest/gtest.h>

using namespace vendrel;
using namespace vendrel::marking;

namespace {

class AnswerKeyWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(data.ready());
        moduleOpener().clear();
        // Each test starts without a remembered test.
        runState().GEXIDS.clear();
        saveLastSelections();
        data.exec(
            "INSERT INTO T600SHEET (SHEETID,SHEETNM,MAXBLOCK) VALUES (231,'Sheet',100),(232,'Small',3)");
        data.exec("INSERT INTO T602QTYPE (QTYPEID,QTYPE) VALUES (4,'SECTION A_2')");
        // Test 12301: four subjects of two questions each, of several block types.
        data.addTest(12301, "Physics");
        data.addHeaderRow(12301, "Info");
        data.addHeaderRow(12301, "Info1");
        const int types[] = {blocktype::General,        blocktype::General, blocktype::NumericInteger,
                             blocktype::NumericInteger, blocktype::XMatrix, blocktype::ExactText,
                             blocktype::NumericDecimal, blocktype::General};
        for (int s = 1; s <= 4; ++s)
            data.addSubject(12301, s, 2);
        for (int q = 1; q <= 8; ++q)
            data.addQuestion(12301, q, types[q - 1],
                             types[q - 1] == blocktype::XMatrix || types[q - 1] == blocktype::General ? 4 : 3,
                             types[q - 1] == blocktype::XMatrix ? 3 : 10, {}, (q + 1) / 2);
    }
    void TearDown() override { moduleOpener().clear(); }

    QStringList keys(int exid)
    {
        QStringList out;
        for (const QVariant& v :
             data.column("SELECT BASICANS FROM T603ANSWER WHERE EXID=? AND BLOCKID NOT LIKE "
                         "'Info%' ORDER BY ID",
                         {exid}))
            out << (v.isNull() ? QStringLiteral("<null>") : v.toString());
        return out;
    }
    static void enter(AnswerKeyWindow& w, const QString& typed)
    {
        auto* box = w.findChild<QLineEdit*>("Text1_1");
        box->setText(typed);
        w.enterTestId();
    }
    static void click(AnswerKeyWindow& w, const char* name)
    {
        auto* b = w.findChild<QPushButton*>(name);
        ASSERT_NE(b, nullptr) << name;
        b->click();
    }

    test::DataDatabase data;
    test::ScriptedMessages messages;
};

} // namespace

TEST_F(AnswerKeyWindowTest, TypedTestIsEnteredAndItsGridLaidOut)
{
    AnswerKeyWindow w;
    EXPECT_EQ(w.windowTitle(), "ANSWER KEY");
    auto* box = w.findChild<QLineEdit*>("Text1_1");
    ASSERT_NE(box, nullptr);
    box->setFocus();
    // Letters and punctuation do not reach the box.
    QTest::keyClicks(box, "12a3;0-1");
    EXPECT_EQ(box->text(), "12301");
    QTest::keyClick(box, Qt::Key_Return);
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join('|').toStdString();
    EXPECT_FALSE(box->isEnabled());
    EXPECT_EQ(runState().GEXIDS, "12301");
    EXPECT_EQ(w.findChild<QComboBox*>("DataComboTest")->currentText(), "12301-Physics");

    auto* grid = w.findChild<QTableWidget*>("DataGrid1");
    ASSERT_NE(grid, nullptr);
    ASSERT_EQ(grid->rowCount(), 8); // the header rows are not shown
    QStringList headings;
    for (int c = 0; c < grid->columnCount(); ++c)
        headings << grid->horizontalHeaderItem(c)->text();
    EXPECT_EQ(headings, (QStringList{"QNo", "ANSWER KEY", "BLOCK TYPE", "MARK SCHEME"}));
    QStringList types;
    for (int r = 0; r < grid->rowCount(); ++r)
        types << grid->item(r, 2)->text();
    EXPECT_EQ(types, (QStringList{"GENERAL", "GENERAL", "NUMERIC INTEGER", "NUMERIC INTEGER", "X-MATRIX",
                                  "OCR", "NUMERIC DECIMAL", "GENERAL"}));
    EXPECT_EQ(grid->item(7, 0)->text(), "8");
    EXPECT_FALSE(grid->item(0, 0)->flags() & Qt::ItemIsEditable);
    EXPECT_TRUE(grid->item(0, 1)->flags() & Qt::ItemIsEditable);

    // A second window opens on the test entered last.
    AnswerKeyWindow again;
    EXPECT_EQ(again.testIdText(), "12301");
    EXPECT_EQ(again.keyRows().size(), 8);
}

// Loading gives the controls the window's font and then the chosen
// language's captions (the grid's headings too); a caption the language
// lacks keeps its design text.
TEST_F(AnswerKeyWindowTest, LoadingSetsTheFontThenTheLanguagesCaptions)
{
    data.exec("INSERT INTO T000MASTER (MSTID, ID, CRIT1, CRIT2, DESCR) VALUES (5000, 200778, 1, 778, "
              "'AFDRUKKEN'), (5000, 200024, 1, 24, 'VrNr')");
    ASSERT_TRUE(loadLanguage(1).ok());
    AnswerKeyWindow w;
    runState().languageRows = Recordset();
    auto* print = w.findChild<QPushButton*>("Command1_1");
    ASSERT_NE(print, nullptr);
    EXPECT_EQ(print->text(), "AFDRUKKEN");
    EXPECT_EQ(w.findChild<QPushButton*>("Command1_6")->text(), "&CLEAR");
    EXPECT_EQ(w.findChild<QTableWidget*>("DataGrid1")->horizontalHeaderItem(0)->text(), "VrNr");
    for (QWidget* control :
         {static_cast<QWidget*>(print), static_cast<QWidget*>(w.findChild<QLineEdit*>("Text1_1"))}) {
        EXPECT_EQ(control->font().family(), "MS Sans Serif") << control->objectName().toStdString();
        EXPECT_EQ(control->font().pointSize(), 8) << control->objectName().toStdString();
    }
}

TEST_F(AnswerKeyWindowTest, RefusedIdentifiersResetTheWindowAndTouchNothing)
{
    data.exec("UPDATE T603ANSWER SET BASICANS='A' WHERE EXID=12301");
    AnswerKeyWindow w;
    enter(w, "0 OR 1=1");
    EXPECT_EQ(messages.texts(), QStringList{"ENTER VALID TEST ID!"});
    EXPECT_TRUE(w.testEntryRefused());
    EXPECT_TRUE(w.findChild<QLineEdit*>("Text1_1")->isEnabled());
    EXPECT_EQ(w.testIdText(), "");

    // A text typed without Enter is what the commands take: it must not clear every key.
    w.findChild<QLineEdit*>("Text1_1")->setText("0 OR 1=1");
    messages.shown.clear();
    w.runCommand(AnswerKeyWindow::ClearAnswers);
    EXPECT_EQ(messages.texts(), QStringList{"ENTER VALID TEST ID!"});
    EXPECT_EQ(keys(12301).count("A"), 8);

    // Numbers that name no test, typed or pasted, are refused as no test's identifier.
    for (const char* typed : {"777", "0", "99999999999", "1.5"}) {
        messages.shown.clear();
        enter(w, typed);
        EXPECT_EQ(messages.texts(), QStringList{"INVALID TEST ID!"}) << typed;
        EXPECT_TRUE(w.testEntryRefused()) << typed;
        EXPECT_EQ(w.testIdText(), "") << typed;
    }
}

// Enter in an empty box does nothing; choosing another test in the list
// enters that one; a test without key rows shows an empty grid; the reset
// fills the test list again, with tests made since, and chooses none.
TEST_F(AnswerKeyWindowTest, TheTestListEntersTestsAndTheResetRefillsIt)
{
    data.addTest(12302, "Bare");
    AnswerKeyWindow w;
    auto* box = w.findChild<QLineEdit*>("Text1_1");
    auto* list = w.findChild<QComboBox*>("DataComboTest");
    box->setFocus();
    QTest::keyClick(box, Qt::Key_Return);
    EXPECT_TRUE(box->isEnabled());
    EXPECT_FALSE(w.gridBound());
    EXPECT_EQ(list->currentIndex(), -1);

    enter(w, "12301");
    ASSERT_EQ(w.keyRows().size(), 8);
    // As the operator's choice does: the entry changes, then the list says it was chosen.
    const int bare = list->findText("12302-Bare");
    list->setCurrentIndex(bare);
    emit list->activated(bare);
    EXPECT_EQ(w.testIdText(), "12302");
    EXPECT_FALSE(box->isEnabled());
    EXPECT_EQ(runState().GEXIDS, "12302");
    EXPECT_EQ(w.findChild<QTableWidget*>("DataGrid1")->rowCount(), 0);
    EXPECT_EQ(w.findChild<QTableWidget*>("DataGrid1")->columnCount(), 4);
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join('|').toStdString();

    data.addTest(12303, "Made later");
    click(w, "Command1_6");
    EXPECT_EQ(w.testIdText(), "");
    EXPECT_TRUE(box->isEnabled());
    EXPECT_EQ(list->currentIndex(), -1);
    EXPECT_EQ(w.findChild<QTableWidget*>("DataGrid1")->rowCount(), 0);
    EXPECT_EQ(list->itemText(0), "12303-Made later"); // newest first
}

// The four columns take their shares of the grid's width, and follow it.
TEST_F(AnswerKeyWindowTest, KeyGridColumnsShareTheGridsWidth)
{
    AnswerKeyWindow w;
    enter(w, "12301");
    auto* grid = w.findChild<QTableWidget*>("DataGrid1");
    for (const QSize size : {QSize(1200, 700), QSize(900, 600)}) {
        w.resize(size);
        w.show();
        QApplication::processEvents();
        const int width = grid->viewport()->width();
        EXPECT_EQ(grid->columnWidth(0), width / 10) << width;
        EXPECT_EQ(grid->columnWidth(1), width / 2 - 20) << width;
        EXPECT_EQ(grid->columnWidth(2), width / 10) << width;
        EXPECT_EQ(grid->columnWidth(3), width * 3 / 10) << width;
    }
    EXPECT_EQ(w.keyRows().size(), 8);
    // A resize lays the columns out again without reading the key anew.
    data.exec("UPDATE T603ANSWER SET BASICANS='D' WHERE EXID=12301 AND BLOCKID='1'");
    const QString shown = grid->item(0, 1)->text();
    w.resize(1000, 650);
    QApplication::processEvents();
    EXPECT_EQ(grid->columnWidth(3), grid->viewport()->width() * 3 / 10);
    EXPECT_EQ(grid->item(0, 1)->text(), shown);
    EXPECT_NE(shown, "D");
}

// Each activation reads the settings again and shows the key as stored by
// the windows opened from here; with no test entered the grid stays empty.
TEST_F(AnswerKeyWindowTest, ActivationReadsTheSettingsAndTheStoredKeyAgain)
{
    AnswerKeyWindow w;
    auto* grid = w.findChild<QTableWidget*>("DataGrid1");
    data.exec("UPDATE T000MASTER SET DESCR='12,8' WHERE MSTID=602 AND ID=33");
    w.activate();
    EXPECT_EQ(w.settings().indexMarkWidth, 36);
    EXPECT_EQ(w.settings().indexMarkHeight, 24);
    EXPECT_EQ(grid->rowCount(), 0);

    enter(w, "12301");
    ASSERT_EQ(grid->rowCount(), 8);
    data.exec("UPDATE T603ANSWER SET BASICANS='C', QTYPEID=4 WHERE EXID=12301 AND BLOCKID='2'");
    EXPECT_TRUE(grid->item(1, 1)->text().isEmpty()); // not read before the activation
    w.activate();
    EXPECT_EQ(grid->item(1, 1)->text(), "C");
    EXPECT_EQ(grid->item(1, 3)->text(), "SECTION A_2");
}

TEST_F(AnswerKeyWindowTest, TypedKeysAreFilteredCheckedAndWrittenAtOnce)
{
    AnswerKeyWindow w;
    w.show();
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    enter(w, "12301");
    auto* grid = w.findChild<QTableWidget*>("DataGrid1");
    grid->setFocus();
    grid->setCurrentCell(0, 1);
    // Typing starts the edit; the filter turns b into B and drops e.
    QTest::keyClicks(grid, "b");
    QWidget* editor = QApplication::focusWidget();
    ASSERT_NE(editor, nullptr);
    QTest::keyClicks(editor, "ec");
    EXPECT_EQ(qobject_cast<QLineEdit*>(editor) ? qobject_cast<QLineEdit*>(editor)->text() : QString(), "BC");
    QTest::keyClick(editor, Qt::Key_Return);
    // The key is written, and Enter moves on to the next question, in
    // queued calls once the editor has closed.
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return keys(12301).value(0) == "BC" && grid->currentRow() == 1; }, 10000));
    EXPECT_EQ(keys(12301).value(0), "BC");
    EXPECT_EQ(grid->currentRow(), 1);

    // Numeric keys: a range is written plainly; a falling range is refused.
    EXPECT_TRUE(w.commitTypedKey(2, "05,10"));
    EXPECT_FALSE(w.commitTypedKey(3, "10,5"));
    EXPECT_FALSE(w.commitTypedKey(3, "1234"));
    EXPECT_TRUE(w.commitTypedKey(3, "007"));
    EXPECT_EQ(messages.texts(), (QStringList{"INVALID VALUE!", "INVALID VALUE!"}));
    EXPECT_EQ(keys(12301).mid(0, 4), (QStringList{"BC", "<null>", "5,10", "7"}));
    EXPECT_EQ(grid->item(2, 1)->text(), "5,10");
    // An emptied cell empties the key.
    EXPECT_TRUE(w.commitTypedKey(2, ""));
    EXPECT_EQ(keys(12301).value(2), "<null>");

    // Enter on the last question moves to the first.
    grid->setCurrentCell(7, 1);
    QTest::keyClick(grid, Qt::Key_Return);
    EXPECT_EQ(grid->currentRow(), 0);
}

TEST_F(AnswerKeyWindowTest, SchemeListUnderTheSchemeCellGivesTheQuestionItsScheme)
{
    AnswerKeyWindow w;
    w.resize(1000, 600);
    w.show();
    enter(w, "12301");
    auto* grid = w.findChild<QTableWidget*>("DataGrid1");
    auto* list = w.findChild<QListWidget*>("DataList1");
    ASSERT_NE(list, nullptr);
    EXPECT_FALSE(list->isVisible());
    emit grid->cellClicked(1, 3);
    ASSERT_TRUE(list->isVisible());
    ASSERT_EQ(list->count(), 2);
    EXPECT_EQ(list->item(1)->text(), "SECTION A_2");
    // The list drops under the clicked cell, as wide as the column and
    // 1300 twips high, however few the schemes.
    const QRect cell = grid->visualRect(grid->model()->index(1, 3));
    EXPECT_EQ(list->geometry().left(), grid->viewport()->mapTo(&w, cell.bottomLeft()).x());
    EXPECT_EQ(list->geometry().top(), grid->viewport()->mapTo(&w, cell.bottomLeft()).y() + 1);
    EXPECT_EQ(list->width(), cell.width());
    EXPECT_EQ(list->height(), 87);
    emit list->itemClicked(list->item(1));
    EXPECT_FALSE(list->isVisible());
    EXPECT_EQ(data.column("SELECT QTYPEID FROM T603ANSWER WHERE EXID=12301 AND BLOCKID='2'").value(0).toInt(),
              4);
    EXPECT_EQ(grid->item(1, 3)->text(), "SECTION A_2");
    // A click elsewhere in the grid closes the list without a choice.
    emit grid->cellClicked(2, 3);
    ASSERT_TRUE(list->isVisible());
    emit grid->cellClicked(2, 1);
    EXPECT_FALSE(list->isVisible());
    EXPECT_EQ(grid->item(2, 3)->text(), "BASIC_0");

    // With thirty questions the last row stands at the grid's foot: its list,
    // too long to drop under it, opens upwards instead, as high as ever.
    for (int id = 5; id < 15; ++id)
        data.exec(QStringLiteral("INSERT INTO T602QTYPE (QTYPEID,QTYPE) VALUES (%1,'S%1_0')").arg(id));
    for (int q = 9; q <= 30; ++q)
        data.addQuestion(12301, q, blocktype::General, 4, 1, {}, 4);
    enter(w, "12301");
    QApplication::processEvents();
    const int last = grid->rowCount() - 1;
    ASSERT_EQ(last, 29);
    emit grid->cellClicked(last, 3);
    ASSERT_TRUE(list->isVisible());
    const QRect lastCell = grid->visualRect(grid->model()->index(last, 3));
    EXPECT_TRUE(w.rect().contains(list->geometry())) << list->geometry().y() << "+" << list->height();
    EXPECT_LE(list->geometry().bottom(), grid->viewport()->mapTo(&w, lastCell.topLeft()).y());
    EXPECT_EQ(list->height(), 87);
    // Scrolling the grid closes the list.
    ASSERT_GT(grid->verticalScrollBar()->value(), 0);
    grid->verticalScrollBar()->setValue(0);
    EXPECT_FALSE(list->isVisible());
}

TEST_F(AnswerKeyWindowTest, CtrlVPastesTheClipboardAfterAsking)
{
    AnswerKeyWindow w;
    w.show();
    auto* grid = w.findChild<QTableWidget*>("DataGrid1");
    QTest::keyClick(grid, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(messages.texts(), QStringList{"Select Test First!"});

    enter(w, "12301");
    QApplication::clipboard()->setText("bd\r\nA\r\n12.5\r\n13.5\r\npxrx-xqxx-pqrs\r\n7\r\n2.50\r\nZ\r\n");
    messages.shown.clear();
    QTest::keyClick(grid, Qt::Key_V, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(messages.texts().isEmpty());
    messages.answer(MessageAnswer::Yes);
    QTest::keyClick(grid, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(messages.texts(),
              (QStringList{"PASTE ANSWER KEY FROM CLIPBOARD?", "INVALID GENERAL BLOCK KEY !\rKEY[8]=Z"}));
    EXPECT_EQ(keys(12301), (QStringList{"BD", "A", "12", "14", "PXRX-XQXX-PQRS", "7", "2.5", "<null>"}))
        << keys(12301).join(" ").toStdString();
    // The grid shows what was stored.
    EXPECT_EQ(grid->item(4, 1)->text(), "PXRX-XQXX-PQRS");
}

// The window itself is what the panel password guards: once it is open,
// CLEAR ANSWERS asks its question only, header rows losing their keys too.
TEST_F(AnswerKeyWindowTest, ClearAnswersAsksOnlyItsQuestion)
{
    data.exec("UPDATE T603ANSWER SET BASICANS='A' WHERE EXID=12301");
    AnswerKeyWindow w;
    enter(w, "12301");
    int asked = 0;
    runState().panelPasswordProtected = 1;
    setPanelPasswordAsker([&](QWidget*) {
        ++asked;
        return false;
    });
    messages.answer(MessageAnswer::No);
    w.runCommand(AnswerKeyWindow::ClearAnswers);
    EXPECT_EQ(keys(12301).count("A"), 8);
    messages.answer(MessageAnswer::Yes);
    w.runCommand(AnswerKeyWindow::ClearAnswers);
    EXPECT_EQ(messages.texts(),
              (QStringList{"Do you want to clear the answers?", "Do you want to clear the answers?"}));
    // Asked as the window's other messages are: under the exclamation mark.
    EXPECT_EQ(messages.shown.at(0).icon, MessageIcon::Warning);
    EXPECT_EQ(messages.shown.at(0).buttons, MessageButtons::YesNo);
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(keys(12301).count("<null>"), 8);
    EXPECT_EQ(
        data.scalar("SELECT COUNT(*) FROM T603ANSWER WHERE EXID=12301 AND BASICANS IS NOT NULL").toInt(), 0);
    EXPECT_EQ(w.findChild<QTableWidget*>("DataGrid1")->rowCount(), 8);
    setPanelPasswordAsker({});

    // An update the database refuses is told, and every key stays.
    data.exec("UPDATE T603ANSWER SET BASICANS='B' WHERE EXID=12301");
    data.exec(
        "CREATE TRIGGER keep_keys BEFORE UPDATE ON T603ANSWER BEGIN SELECT RAISE(ABORT, 'keys kept'); END");
    messages.shown.clear();
    messages.answer(MessageAnswer::Yes);
    w.runCommand(AnswerKeyWindow::ClearAnswers);
    ASSERT_EQ(messages.texts().size(), 2);
    EXPECT_TRUE(messages.texts().last().contains("keys kept")) << messages.texts().last().toStdString();
    EXPECT_EQ(keys(12301).count("B"), 8);
}

TEST_F(AnswerKeyWindowTest, SheetWithFewerBlocksThanQuestionsResetsTheWindow)
{
    data.exec("UPDATE T603ANSWER SET SHEETID=232 WHERE EXID=12301");
    AnswerKeyWindow w;
    enter(w, "12301");
    EXPECT_EQ(messages.texts(),
              QStringList{"SELECTED SHEET LAYOUT NOT SUITABLE FOR THIS TEST. (BLOCKS ON SHEET LESS "
                          "THAN QUESTIONS IN TEST.)"});
    EXPECT_EQ(w.testIdText(), "");
    EXPECT_FALSE(w.gridBound());
}

// The fit check of an entered test's layout: a test without subject rows
// says its definition is not complete and resets the window; a test whose
// rows are header rows only (or a row whose block name holds "Info") shows
// an empty grid and is not checked; a layout of exactly as many blocks as
// the test has questions passes.
TEST_F(AnswerKeyWindowTest, TheFitCheckOfTheEnteredTestsLayout)
{
    data.addTest(12305, "No subjects");
    for (int q = 1; q <= 2; ++q)
        data.addQuestion(12305, q, blocktype::General, 4, 1);
    data.addTest(12306, "Headers only");
    for (const char* header : {"Info", "Info1", "Info2", "Info3", "2Info"})
        data.addHeaderRow(12306, QString::fromLatin1(header), 232); // 232 has 3 blocks
    data.addTest(12307, "Three on three");
    data.addSubject(12307, 1, 3);
    for (int q = 1; q <= 3; ++q)
        data.addQuestion(12307, q, blocktype::General, 4, 1, {}, 1, 0, 232);
    data.addQuestion(12301, 9, blocktype::General, 4, 1); // left out of the grid below
    data.exec("UPDATE T603ANSWER SET BLOCKID='9Info' WHERE EXID=12301 AND BLOCKID='9'");

    const struct
    {
        const char* test;
        QStringList said;
        QString boxAfter; // the test box after the entry: empty when reset
        int gridRows;
    } cases[] = {
        {"12305", {"TEST DEFINITION NOT COMPLETE!"}, "", 0},
        {"12306", {}, "12306", 0},
        {"12307", {}, "12307", 3},
        {"12301", {}, "12301", 8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.test);
        AnswerKeyWindow w;
        messages.shown.clear();
        enter(w, QString::fromLatin1(c.test));
        EXPECT_EQ(messages.texts(), c.said);
        if (!c.said.isEmpty()) {
            EXPECT_EQ(messages.shown.at(0).icon, MessageIcon::Warning);
        }
        EXPECT_EQ(w.testIdText(), c.boxAfter);
        EXPECT_EQ(w.findChild<QLineEdit*>("Text1_1")->isEnabled(), c.boxAfter.isEmpty());
        EXPECT_EQ(w.findChild<QTableWidget*>("DataGrid1")->rowCount(), c.gridRows);
    }
    // One block fewer than the questions: refused.
    data.addQuestion(12307, 4, blocktype::General, 4, 1, {}, 1, 0, 232);
    data.exec("UPDATE T606SUBJECT SET QCOUNT=4 WHERE EXID=12307");
    AnswerKeyWindow w;
    messages.shown.clear();
    enter(w, QStringLiteral("12307"));
    EXPECT_EQ(messages.texts(),
              QStringList{"SELECTED SHEET LAYOUT NOT SUITABLE FOR THIS TEST. (BLOCKS ON SHEET "
                          "LESS THAN QUESTIONS IN TEST.)"});
    EXPECT_EQ(w.testIdText(), "");
}

TEST_F(AnswerKeyWindowTest, CopyMakesTheTestAndItsQuestionPaper)
{
    data.exec("UPDATE T000MASTER SET DESCR='2' WHERE MSTID=602 AND ID=34");
    data.addTest(12302, "Taken");
    data.addTest(12303, "Taken");
    // A question document of eight columns with the eight questions.
    office::ZipPackageWriter doc;
    QString rows;
    for (int q = 1; q <= 8; ++q) {
        rows += "<w:tr>";
        for (int c = 0; c < 8; ++c)
            rows += QString("<w:tc><w:p><w:r><w:t>%1</w:t></w:r></w:p></w:tc>")
                        .arg(c == 0   ? QString::number(q)
                             : c == 1 ? QString("Question %1").arg(q)
                                      : QString());
        rows += "</w:tr>";
    }
    doc.addPart(
        "word/document.xml",
        ("<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:body>"
         "<w:tbl><w:tblGrid>" +
         QString("<w:gridCol/>").repeated(8) + "</w:tblGrid>" + rows + "</w:tbl></w:body></w:document>")
            .toUtf8());
    const QString source = data.folder + "math.docx";
    ASSERT_TRUE(doc.save(source).ok());

    AnswerKeyWindow w;
    w.activate();
    enter(w, "12301");
    QString proposed, promptAndTitle;
    w.askText = [&](const QString& prompt, const QString& title, const QString& proposal) {
        proposed = proposal;
        promptAndTitle = prompt + "|" + title;
        return std::optional<QString>(proposal);
    };
    w.askDocument = [&](const QString&) { return source; };
    QString opened;
    w.openDocument = [&](const QString& file) { opened = file; };
    click(w, "CommandBrowse");
    EXPECT_EQ(w.findChild<QLineEdit*>("TextDoc")->text(), source);
    messages.answer(MessageAnswer::No);
    click(w, "Command1_4");
    EXPECT_EQ(proposed, "12304");
    EXPECT_EQ(promptAndTitle, "Enter New Test ID:|Copy Test");
    EXPECT_EQ(messages.texts(), (QStringList{"DOCUMENT CREATED, DO YOU WANT OPEN DOCUMENT?",
                                             "COPY OF TEST AND DOCUMENT CREATED!"}));
    for (const auto& shown : messages.shown)
        EXPECT_EQ(shown.caption, "COPY") << shown.text.toStdString();
    EXPECT_EQ(messages.shown.at(0).icon, MessageIcon::Question);
    EXPECT_EQ(messages.shown.at(1).icon, MessageIcon::Warning);
    EXPECT_TRUE(opened.isEmpty());
    // The bar ends on the copy's questions placed, one step each.
    auto* copyBar = w.findChild<QProgressBar*>("ProgressBar1");
    EXPECT_EQ(copyBar->maximum(), 8);
    EXPECT_EQ(copyBar->value(), 8);
    EXPECT_TRUE(QFileInfo::exists(data.folder + "12304.docx"));
    EXPECT_EQ(data.column("SELECT COUNT(*) FROM T603ANSWER WHERE EXID=12304").value(0).toInt(), 10);
    // The window shows no test after a copy.
    EXPECT_EQ(w.testIdText(), "");

    // A taken identifier is refused and nothing is written.
    enter(w, "12301");
    messages.shown.clear();
    w.askText = [](const QString&, const QString&, const QString&) {
        return std::optional<QString>("12302");
    };
    click(w, "Command1_4");
    EXPECT_EQ(messages.texts(), QStringList{"New Test ID Already Exists!"});
    // Cancelling the box reads as no number.
    messages.shown.clear();
    w.askText = [](const QString&, const QString&, const QString&) { return std::optional<QString>(); };
    click(w, "Command1_4");
    EXPECT_EQ(messages.texts(), QStringList{"INVALID TEST ID!"});
    EXPECT_FALSE(QFileInfo::exists(data.folder + "12304_1.docx"));

    // The progress bar moves only for a copy that is made; a refused one leaves it as it was.
    AnswerKeyWindow fresh;
    auto* bar = fresh.findChild<QProgressBar*>("ProgressBar1");
    const int before = bar->value();
    enter(fresh, "12301");
    fresh.askText = [](const QString&, const QString&, const QString&) {
        return std::optional<QString>("12302");
    };
    click(fresh, "Command1_4");
    EXPECT_EQ(bar->value(), before);
    EXPECT_NE(bar->value(), bar->maximum());
}

// A document without a table of eight columns gives "QUESTIONS NOT FOUND IN
// WORD DOCUMENT!" (the copy stays); Yes to the paper's question opens it.
TEST_F(AnswerKeyWindowTest, CopyTellsOfADocumentWithoutQuestionsAndOpensThePaperOnYes)
{
    const auto writeDocument = [](const QString& path, int columns) {
        QString rows;
        for (int q = 1; q <= 8; ++q) {
            rows += "<w:tr>";
            for (int c = 0; c < columns; ++c)
                rows += QString("<w:tc><w:p><w:r><w:t>%1</w:t></w:r></w:p></w:tc>")
                            .arg(c == 0 ? QString::number(q) : QString("Q%1 cell %2").arg(q).arg(c));
            rows += "</w:tr>";
        }
        office::ZipPackageWriter doc;
        doc.addPart("word/document.xml",
                    ("<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">"
                     "<w:body><w:tbl><w:tblGrid>" +
                     QString("<w:gridCol/>").repeated(columns) + "</w:tblGrid>" + rows +
                     "</w:tbl></w:body></w:document>")
                        .toUtf8());
        return doc.save(path).ok();
    };
    const QString narrow = data.folder + "narrow.docx", wide = data.folder + "wide.docx";
    ASSERT_TRUE(writeDocument(narrow, 7));
    ASSERT_TRUE(writeDocument(wide, 8));

    AnswerKeyWindow w;
    w.activate();
    QString chosen = narrow;
    w.askDocument = [&](const QString&) { return chosen; };
    QString opened;
    w.openDocument = [&](const QString& file) { opened = file; };
    qint64 next = 500;
    w.askText = [&](const QString&, const QString&, const QString&) {
        return std::optional<QString>(QString::number(next++));
    };
    click(w, "CommandBrowse");
    enter(w, "12301");
    click(w, "Command1_4");
    ASSERT_EQ(messages.texts(), QStringList{"QUESTIONS NOT FOUND IN WORD DOCUMENT!"});
    EXPECT_EQ(messages.shown.at(0).caption, "COPY");
    EXPECT_EQ(messages.shown.at(0).icon, MessageIcon::Warning);
    EXPECT_EQ(data.column("SELECT COUNT(*) FROM T605TEST WHERE EXID=500").value(0).toInt(), 1);
    EXPECT_FALSE(QFileInfo::exists(data.folder + "500.docx"));

    chosen = wide;
    click(w, "CommandBrowse");
    enter(w, "12301");
    messages.shown.clear();
    messages.answer(MessageAnswer::Yes);
    click(w, "Command1_4");
    EXPECT_EQ(messages.texts(), (QStringList{"DOCUMENT CREATED, DO YOU WANT OPEN DOCUMENT?",
                                             "COPY OF TEST AND DOCUMENT CREATED!"}));
    EXPECT_EQ(opened, data.folder + "501.docx");
}

// The copy's working rows in T613READ: none without a test; the source's,
// one a question with its shuffle group, once the new identifier is asked
// for (a refused answer leaves them); none of either test after a copy.
TEST_F(AnswerKeyWindowTest, CopyKeepsItsWorkingRowsOnlyWhileItIsNotMade)
{
    data.exec("INSERT INTO T613READ (ID,SHEETID,BLOCKID,BOXX,BOXY) VALUES (1,12301,'9',99,99),"
              "(2,555,'1',1,1)");
    const auto working = [this](int test) {
        QStringList out;
        for (const QVariant& v :
             data.column("SELECT BLOCKID || ':' || CAST(BOXX AS INTEGER) || ':' || "
                         "CAST(BOXY AS INTEGER) || ':' || COALESCE(HOR,'') FROM T613READ WHERE "
                         "SHEETID=? ORDER BY ID",
                         {test}))
            out << v.toString();
        return out;
    };
    AnswerKeyWindow w;
    w.activate();
    click(w, "Command1_4");
    EXPECT_EQ(messages.texts(), QStringList{"Select Test First!"});
    EXPECT_EQ(working(12301), QStringList{"9:99:99:"}); // nothing laid down without a test

    enter(w, "12301");
    messages.shown.clear();
    w.askText = [](const QString&, const QString&, const QString&) { return std::optional<QString>("0"); };
    click(w, "Command1_4");
    EXPECT_EQ(messages.texts(), QStringList{"INVALID TEST ID!"});
    // The earlier rows of the source are replaced by one a question, in groups
    // of equal block type, scheme and subject.
    EXPECT_EQ(working(12301), (QStringList{"1:1:1:1", "1:2:2:1", "2:3:3:2", "2:4:4:2", "3:5:5:3", "4:6:6:3",
                                           "5:7:7:4", "6:8:8:4"}));

    enter(w, "12301");
    w.askText = [](const QString&, const QString&, const QString&) {
        return std::optional<QString>("12350");
    };
    click(w, "Command1_4");
    EXPECT_EQ(data.column("SELECT COUNT(*) FROM T605TEST WHERE EXID=12350").value(0).toInt(), 1);
    EXPECT_TRUE(working(12301).isEmpty());
    EXPECT_TRUE(working(12350).isEmpty());
    EXPECT_EQ(working(555), QStringList{"1:1:1:"}); // another test's rows stay
}

TEST_F(AnswerKeyWindowTest, ButtonsOpenTheirWindowsThroughTheModuleOpener)
{
    AnswerKeyWindow w;
    // Without a test: the commands that need one say so and open nothing.
    for (const char* name : {"Command3", "Command1_5", "Command1_8"}) {
        messages.shown.clear();
        click(w, name);
        EXPECT_EQ(messages.texts(), QStringList{"Select Test First!"}) << name;
    }
    // Windows of later modules: the opener's message until they are built.
    messages.shown.clear();
    click(w, "cmdScaledScore");
    click(w, "Command1_7");
    EXPECT_EQ(messages.texts(),
              (QStringList{ModuleOpener::notAvailableText(), ModuleOpener::notAvailableText()}));

    QMap<QString, QVariantMap> opened;
    for (const QString& name : {modules::MASTER, modules::QMAP, modules::OPTIONMARK, modules::SCALED}) {
        moduleOpener().registerWindow(name, WindowMode::Child,
                                      [&opened, name](const QVariantMap& p, QWidget*) {
                                          opened[name] = p;
                                          return new QWidget;
                                      });
    }
    click(w, "cmdScaledScore"); // needs no test
    EXPECT_TRUE(opened.contains(modules::SCALED));
    enter(w, "12301");
    click(w, "Command3");
    // The question-link panel of that test, no sheet, no names for the
    // title, at three quarters of the window's inner size.
    const QVariantMap master = opened[modules::MASTER];
    EXPECT_EQ(master.value("MASTERTYPE").toInt(), 5);
    EXPECT_EQ(master.value("MASTERIDS").toString(), "12301");
    EXPECT_EQ(master.value("MASTERXSHID").toInt(), 0);
    EXPECT_EQ(master.value("ExNM").toString(), "");
    EXPECT_EQ(master.value("ShNM").toString(), "");
    EXPECT_EQ(master.value("fType").toInt(), 0);
    EXPECT_EQ(master.value("WIDTH").toInt(), int(w.width() * 0.75));
    EXPECT_EQ(master.value("HEIGHT").toInt(), int(w.height() * 0.75));
    click(w, "Command1_5");
    EXPECT_EQ(opened[modules::QMAP].value("TextTEST").toString(), "12301");
    click(w, "Command1_8");
    EXPECT_EQ(opened[modules::OPTIONMARK].value("Tag").toString(), "12301");
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top != &w && !top->objectName().startsWith("ANSWER")) top->deleteLater();
}

// A test without key rows: tagging opens nothing and says nothing of its
// own; option-wise marks asks for a blank key first.
TEST_F(AnswerKeyWindowTest, TestWithoutKeyRowsOpensNeitherTaggingNorOptionMarks)
{
    data.exec("INSERT INTO T605TEST (EXID, EXNAME) VALUES (12302, 'Empty')");
    QStringList opened;
    for (const QString& name : {modules::QMAP, modules::OPTIONMARK})
        moduleOpener().registerWindow(name, WindowMode::Child, [&opened, name](const QVariantMap&, QWidget*) {
            opened << name;
            return new QWidget;
        });
    AnswerKeyWindow w;
    w.findChild<QLineEdit*>("Text1_1")->setText("12302");
    click(w, "Command1_5");
    EXPECT_EQ(messages.texts(), QStringList{}) << messages.texts().join('|').toStdString();
    w.findChild<QLineEdit*>("Text1_1")->setText("12302");
    click(w, "Command1_8");
    ASSERT_FALSE(messages.texts().isEmpty());
    EXPECT_EQ(messages.texts().last(), "CREATE BLANK ANSWER KEY!");
    EXPECT_TRUE(opened.isEmpty()) << opened.join(',').toStdString();
    moduleOpener().unregister(modules::QMAP);
    moduleOpener().unregister(modules::OPTIONMARK);
}

// The help image opens the window's own help page and says nothing itself,
// with or without a test entered.
TEST_F(AnswerKeyWindowTest, TheHelpImageOpensTheWindowsHelpPage)
{
    AnswerKeyWindow w;
    test::OpenedPages pages;
    click(w, "imgHelp");
    enter(w, QStringLiteral("12301"));
    EXPECT_FALSE(w.findChild<QLineEdit*>("Text1_1")->isEnabled());
    click(w, "imgHelp");
    ASSERT_EQ(pages.opened.size(), 2);
    for (const QUrl& page : pages.opened)
        EXPECT_TRUE(page.toString().endsWith("/webinfo/Help.aspx?ModuleId=22&TopID=96&GRP=DUZ"))
            << page.toString().toStdString();
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join('\n').toStdString();
}

TEST_F(AnswerKeyWindowTest, ScaledScoreIsAvailableWithTheOnlineResultFeaturesOnly)
{
    for (const test::ResultFeaturesInstall& c : test::kResultFeaturesInstalls) {
        test::putInstallIni(runState().appPath, c.file);
        AnswerKeyWindow w;
        EXPECT_EQ(w.findChild<QPushButton*>("cmdScaledScore")->isEnabled(), c.on)
            << (c.file ? c.file : "no install.ini");
    }
    test::putInstallIni(runState().appPath, nullptr);
}

TEST_F(AnswerKeyWindowTest, PrintAnswersPreviewsTheKeyOfTheTypedTest)
{
    test::RecordingPresenter reports;
    runState().GORGNAME = QStringLiteral("Hill School");
    data.exec("UPDATE T603ANSWER SET BASICANS='C' WHERE EXID=12301 AND BLOCKID='3'");
    data.exec("INSERT INTO T605TEST (EXID, EXNAME) VALUES (12302, 'Empty')");
    data.exec("INSERT INTO T000MASTER (ID, NAME, MSTID, CRIT1) VALUES (1, 'Mechanics', 600, 0)");
    AnswerKeyWindow w;
    // An empty box asks for a test and prints nothing.
    w.runCommand(AnswerKeyWindow::PrintAnswers);
    EXPECT_EQ(messages.texts(), QStringList{"Select Test First!"});
    EXPECT_TRUE(reports.shown == 0);
    messages.shown.clear();

    // Typed without Enter: the typed test's key, header rows included, in key order.
    w.findChild<QLineEdit*>("Text1_1")->setText("12301");
    click(w, "Command1_1");
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join('\n').toStdString();
    ASSERT_EQ(reports.shown, 1);
    EXPECT_EQ(reports.lastOptions.title, "6ANSWERKEY");
    report::ReportDocument& doc = *reports.lastDocument;
    const report::ReportTable& rows = doc.data();
    ASSERT_EQ(rows.rowCount(), 10);
    QStringList blocks;
    for (int r : doc.rowOrder())
        blocks << rows.value(r, rows.column("BLOCKID")).toString();
    EXPECT_EQ(blocks, (QStringList{"Info", "Info1", "1", "2", "3", "4", "5", "6", "7", "8"}));
    const QStringList page = doc.pageTexts(0);
    for (const char* text : {"Hill School", "ANSWER KEY", "Test: Physics"})
        EXPECT_TRUE(page.contains(QLatin1String(text))) << text;
    EXPECT_EQ(page[page.indexOf("3") + 1], "C");             // question 3 with its answer
    EXPECT_TRUE(page.contains(QStringLiteral("Mechanics"))); // questions 1 and 2's subject
    // The report is handed every column of the key row, its test, subject,
    // topic tag, marking scheme and test subject; names two of them share
    // are led by the table's letter.
    for (const char* column : {"A.ID", "A.EXID", "BLOCKID", "BASICANS", "T.EXID", "EXNAME", "S.ID", "S.NAME",
                               "S.MSTID", "G.ID", "G.NAME", "Q.QTYPEID", "QTYPE", "SB.EXID", "SB.SUBID"})
        EXPECT_GE(rows.column(QLatin1String(column)), 0) << column;
    EXPECT_EQ(rows.value(doc.rowOrder()[2], rows.column("S.MSTID")).toInt(), 600);
    EXPECT_EQ(rows.value(doc.rowOrder()[2], rows.column("SB.SUBID")).toInt(), 1);

    // A test without key rows previews an empty report.
    w.runCommand(AnswerKeyWindow::ClearWindow);
    w.findChild<QLineEdit*>("Text1_1")->setText("12302");
    w.runCommand(AnswerKeyWindow::PrintAnswers);
    ASSERT_EQ(reports.shown, 2);
    EXPECT_EQ(reports.lastDocument->data().rowCount(), 0);
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join('\n').toStdString();

    // A template that cannot be read: the window shows why in the plain box.
    test::writeTemplate(runState().reportsFolder, QStringLiteral("6ANSWERKEY"),
                        "{\"format\": \"vendrel-report/1\",");
    w.runCommand(AnswerKeyWindow::PrintAnswers);
    EXPECT_EQ(reports.shown, 2);
    ASSERT_EQ(messages.shown.size(), 1);
    EXPECT_TRUE(messages.shown[0].text.contains("6ANSWERKEY.json")) << messages.shown[0].text.toStdString();
    EXPECT_EQ(messages.shown[0].icon, MessageIcon::None);
}

// The key sheet: the test's layout with its key filled, previewed like a
// report; a test without a usable layout says why and previews nothing.
TEST_F(AnswerKeyWindowTest, PrintKeySheetPreviewsTheLayoutWithTheKeyFilled)
{
    test::RecordingPresenter reports;
    data.exec("DELETE FROM T600SHEET WHERE SHEETID=231");
    ASSERT_TRUE(BuiltInLayouts::storeInLayoutTables(data.db, 231).ok());
    data.addTest(40, "Key Sheet", {{1, 2}});
    const QStringList blocks = data.rows("SELECT BOXX, BOXY FROM T600BLOCK WHERE SHEETID=231 AND "
                                         "BLKNM='QUESTION' ORDER BY BLOCKID");
    ASSERT_GE(blocks.size(), 2);
    for (int q = 0; q < 2; ++q)
        data.exec("INSERT INTO T603ANSWER (ID, EXID, SHEETID, BLOCKID, BOXX, BOXY, HOR, VER, BASICANS, "
                  "BLOCKTYPE) VALUES (?, 40, 231, ?, ?, ?, 4, 1, ?, 0)",
                  {900 + q, QString::number(q + 1), blocks[q].section('|', 0, 0).toDouble(),
                   blocks[q].section('|', 1, 1).toDouble(), q == 0 ? "B" : "Q"});
    AnswerKeyWindow w;
    click(w, "CommandPRINTKEY");
    EXPECT_EQ(messages.texts(), QStringList{"Select Test First!"});
    EXPECT_EQ(reports.shown, 0);
    messages.shown.clear();

    enter(w, "40");
    click(w, "CommandPRINTKEY");
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join('\n').toStdString();
    ASSERT_EQ(reports.shown, 1);
    EXPECT_EQ(reports.lastOptions.title, "6KEYSHEET");
    const report::ReportTable& rows = reports.lastDocument->data();
    ASSERT_EQ(rows.rowCount(), 1);
    const QString picture = rows.value(0, rows.column("SHEETIMAGE")).toString();
    EXPECT_EQ(picture, runState().GDATAPATH + "KEYSHEET/40_231.png");
    EXPECT_EQ(QImage(picture).size(), QSize(2480, 3508)) << "A4 at 300 dots per inch";
    const QStringList page = reports.lastDocument->pageTexts(0);
    EXPECT_EQ(page.filter("ANSWER KEY  40 - Key Sheet").size(), 1) << page.join('|').toStdString();
    // Question 2's key has no bubble on a four-option question.
    EXPECT_TRUE(page.contains("Not shown on the sheet: questions 2")) << page.join('|').toStdString();

    // A key on a layout the data database does not have: nothing is previewed, the operator is told.
    w.runCommand(AnswerKeyWindow::ClearWindow);
    data.exec("UPDATE T603ANSWER SET BASICANS='A', SHEETID=777 WHERE EXID=12301");
    enter(w, "12301");
    messages.shown.clear();
    click(w, "CommandPRINTKEY");
    EXPECT_EQ(reports.shown, 1);
    ASSERT_EQ(messages.shown.size(), 1) << messages.texts().join('\n').toStdString();
    EXPECT_TRUE(messages.shown[0].text.contains("777")) << messages.shown[0].text.toStdString();
}

// Every command shows the hourglass until it ends, also while its message waits.
TEST_F(AnswerKeyWindowTest, CommandsShowTheHourglassUntilTheyEnd)
{
    test::CursorAtMessages spy;
    AnswerKeyWindow w;
    w.runCommand(AnswerKeyWindow::PrintAnswers);
    w.runCommand(AnswerKeyWindow::OptionWiseMarks);
    EXPECT_EQ(spy.texts(), (QStringList{"Select Test First!", "Select Test First!"}));
    EXPECT_EQ(spy.shapes, (QList<int>{int(Qt::WaitCursor), int(Qt::WaitCursor)}));
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

// The window's reset reads the test list again under the hourglass, and
// the normal pointer comes back after it; a refusal before it is shown
// under the normal pointer.
TEST_F(AnswerKeyWindowTest, TheResetReadsTheTestListUnderTheHourglass)
{
    test::CursorAtMessages spy;
    AnswerKeyWindow w;
    // Without the tests' table the entry fails, and so does the reset's list.
    data.exec("ALTER TABLE T605TEST RENAME TO T605TEST_GONE");
    enter(w, "12301");
    data.exec("ALTER TABLE T605TEST_GONE RENAME TO T605TEST");
    ASSERT_EQ(spy.shapes.size(), 2) << spy.texts().join('|').toStdString();
    EXPECT_EQ(spy.shapes, (QList<int>{-1, int(Qt::WaitCursor)}));
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_TRUE(w.findChild<QLineEdit*>("Text1_1")->isEnabled());
    EXPECT_EQ(w.testIdText(), "");
}

// A test list without a choice enters nothing; a window collapsed to an
// icon keeps its arrangement, and restored it lays out as before.
TEST_F(AnswerKeyWindowTest, NoChoiceEntersNothingAndAnIconKeepsTheArrangement)
{
    QMdiArea area;
    area.resize(1100, 700);
    auto* w = new AnswerKeyWindow;
    QMdiSubWindow* sub = area.addSubWindow(w);
    area.show();
    sub->showMaximized();
    QApplication::processEvents();
    enter(*w, "12301");
    ASSERT_EQ(w->keyRows().size(), 8);
    auto* list = w->findChild<QComboBox*>("DataComboTest");
    emit list->activated(-1);
    EXPECT_EQ(w->testIdText(), "12301");
    EXPECT_TRUE(w->gridBound());

    auto* grid = w->findChild<QTableWidget*>("DataGrid1");
    auto* panel = w->findChild<QWidget*>("FrameOP");
    const QRect gridBefore = grid->geometry();
    const QRect panelBefore = panel->geometry();
    const int keyColumn = grid->columnWidth(1);
    sub->showMinimized();
    QApplication::processEvents();
    EXPECT_EQ(grid->geometry(), gridBefore);
    EXPECT_EQ(panel->geometry(), panelBefore);
    sub->showMaximized();
    QApplication::processEvents();
    EXPECT_EQ(grid->geometry(), gridBefore);
    EXPECT_EQ(panel->geometry(), panelBefore);
    EXPECT_EQ(grid->columnWidth(1), keyColumn);
    EXPECT_GT(keyColumn, 0);
}

// At every size the command panel keeps 120 twips (8 pixels) from the right
// edge and is as high as the window less twice its top; the grid is as wide
// as the window less the panel and 360 twips, and ends as far above the
// bottom as the panel's top is below the top; the scheme hint ends where the
// grid's width does.
TEST_F(AnswerKeyWindowTest, PanelGridAndHintKeepTheirPlacesAtEverySize)
{
    AnswerKeyWindow w;
    enter(w, "12301");
    auto* grid = w.findChild<QTableWidget*>("DataGrid1");
    auto* panel = w.findChild<QWidget*>("FrameOP");
    auto* hint = w.findChild<QLabel*>("UniLabel1_3");
    ASSERT_TRUE(grid && panel && hint);
    for (const QSize size : {QSize(1200, 700), QSize(1000, 820)}) {
        w.resize(size);
        w.show();
        QApplication::processEvents();
        const int width = w.width();
        const int height = w.height();
        const QRect p = panel->geometry();
        EXPECT_EQ(p.left(), width - p.width() - 8) << width;
        EXPECT_EQ(p.height(), height - 2 * p.top()) << height;
        EXPECT_EQ(grid->width(), width - p.width() - 24) << width;
        const int gridTop = grid->mapTo(&w, QPoint(0, 0)).y();
        EXPECT_EQ(grid->height(), height - gridTop - p.top()) << height;
        EXPECT_EQ(hint->mapTo(&w, QPoint(0, 0)).x(), grid->width() - hint->width()) << width;
    }
    // The two entry boxes show no words of their own.
    EXPECT_TRUE(w.findChild<QComboBox*>("DataComboTest")->placeholderText().isEmpty());
    EXPECT_TRUE(w.findChild<QLineEdit*>("Text1_1")->placeholderText().isEmpty());
}

// Every command first closes the scheme list that was left open under a
// scheme cell, whatever the command then does.
TEST_F(AnswerKeyWindowTest, EveryCommandFirstClosesAnOpenSchemeList)
{
    for (const QString& name : {modules::MASTER, modules::QMAP, modules::OPTIONMARK})
        moduleOpener().registerWindow(name, WindowMode::Child,
                                      [](const QVariantMap&, QWidget*) { return new QWidget; });
    AnswerKeyWindow w;
    w.resize(1000, 600);
    w.show();
    auto* grid = w.findChild<QTableWidget*>("DataGrid1");
    auto* list = w.findChild<QListWidget*>("DataList1");
    messages.answer(MessageAnswer::No);
    for (const char* command : {"Command1_2", "Command1_5", "Command1_8", "Command3", "Command1_6"}) {
        enter(w, "12301");
        emit grid->cellClicked(0, 3);
        ASSERT_TRUE(list->isVisible()) << command;
        click(w, command);
        EXPECT_FALSE(list->isVisible()) << command;
    }
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top != &w && !top->objectName().startsWith("ANSWER")) top->deleteLater();
}

// A test whose key rows name a layout that is gone is entered without a
// word (nothing to check its blocks against), also when its subjects are
// gone; the scheme list that was open goes at the next activation.
TEST_F(AnswerKeyWindowTest, AMissingLayoutIsNotCheckedAndActivationClosesTheSchemeList)
{
    data.exec("UPDATE T603ANSWER SET SHEETID=999 WHERE EXID=12301");
    data.exec("DELETE FROM T606SUBJECT WHERE EXID=12301");
    AnswerKeyWindow w;
    w.resize(1000, 600);
    w.show();
    enter(w, "12301");
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join('|').toStdString();
    EXPECT_EQ(w.testIdText(), "12301");
    EXPECT_TRUE(w.gridBound());

    auto* grid = w.findChild<QTableWidget*>("DataGrid1");
    auto* list = w.findChild<QListWidget*>("DataList1");
    emit grid->cellClicked(1, 3);
    ASSERT_TRUE(list->isVisible());
    w.activate();
    EXPECT_FALSE(list->isVisible());
    EXPECT_EQ(grid->rowCount(), 8);
}

// OPTION WISE MARKS with a test typed but not entered enters it first and
// then opens the option marks of that test; a reset, and a second reset in
// a row, leave the window without a test.
TEST_F(AnswerKeyWindowTest, OptionMarksEntersATypedTestFirstAndResetsRepeat)
{
    QVariantMap opened;
    moduleOpener().registerWindow(modules::OPTIONMARK, WindowMode::Child,
                                  [&opened](const QVariantMap& p, QWidget*) {
                                      opened = p;
                                      return new QWidget;
                                  });
    AnswerKeyWindow w;
    auto* box = w.findChild<QLineEdit*>("Text1_1");
    box->setText("12301");
    click(w, "Command1_8");
    EXPECT_EQ(opened.value("Tag").toString(), "12301");
    EXPECT_TRUE(w.gridBound());
    EXPECT_FALSE(box->isEnabled());
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join('|').toStdString();

    for (int reset = 0; reset < 2; ++reset) {
        click(w, "Command1_6");
        EXPECT_EQ(w.testIdText(), "") << reset;
        EXPECT_TRUE(box->isEnabled()) << reset;
        EXPECT_FALSE(w.gridBound()) << reset;
        EXPECT_EQ(w.findChild<QComboBox*>("DataComboTest")->currentIndex(), -1) << reset;
        EXPECT_EQ(w.findChild<QTableWidget*>("DataGrid1")->rowCount(), 0) << reset;
    }
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top != &w && !top->objectName().startsWith("ANSWER")) top->deleteLater();
}
