// The preferences window offscreen: its panels and buttons, edits through
// the grid's model, masked logins, a sheet's settings, rows not yet saved
// when it closes, Ctrl+Del and the delete-all command.

#include "examsetup/ui/PreferencesWindow.h"
#include "../../reports/ReportTestData.h"
#include "../ExamSetupFixture.h"
#include "core/Language.h"
#include "core/PanelPassword.h"
#include "core/ProgramSettings.h"
#include "core/ui/PasswordDialog.h"
#include "examsetup/ui/PreferencesModel.h"
#include "platform/report/ReportDocument.h"
#include "platform/report/ReportPresenter.h"

#include "support/GridKeys.h"
#include "support/OpenedPages.h"
#include "support/PgServer.h"
#include <QClipboard>

#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QToolButton>

using namespace vendrel;

namespace {

class PreferencesWindowTest : public test::ExamSetupFixture
{
protected:
    static PreferencesRequest panel(int type, const QString& ids = {}, int sheet = 0)
    {
        PreferencesRequest r;
        r.panel = type;
        r.masterIds = ids;
        r.sheetId = sheet;
        return r;
    }
    static int rowOf(PreferencesModel* m, const QString& field, const QVariant& value)
    {
        for (int r = 0; r < m->rowCount(); ++r)
            if (m->rowValues(r).value(field).toString() == value.toString()) return r;
        return -1;
    }
    static int columnOf(PreferencesModel* m, const QString& field)
    {
        for (int c = 0; c < m->columnCount(); ++c)
            if (m->panel().columns[c].field == field) return c;
        return -1;
    }
    static bool edit(PreferencesModel* m, int row, const QString& field, const QString& text)
    {
        return m->setData(m->index(row, columnOf(m, field)), text, Qt::EditRole);
    }
    QString setting(int id)
    {
        return scalar("SELECT DESCR FROM T000MASTER WHERE MSTID=602 AND ID=?", {id}).toString();
    }
};

} // namespace

TEST_F(PreferencesWindowTest, SettingsPanelShowsItsRowsButtonsAndRefusals)
{
    {
        PreferencesWindow w(panel(0));
        EXPECT_EQ(w.findChild<QLabel*>("lblTitle")->text(), "SETTINGS > DUZ PREFERENCES PANEL");
        PreferencesModel* m = w.model();
        // Organisation, backup folder, server logins and language; no line for new rows.
        QList<int> ids;
        for (int r = 0; r < m->rowCount(); ++r)
            ids << m->rowValues(r).value("ID").toInt();
        EXPECT_EQ(ids, (QList<int>{28, 49, 56, 73}));
        EXPECT_FALSE(w.findChild<QPushButton*>("CommandDELALLTEST")->isHidden());
        EXPECT_TRUE(w.findChild<QPushButton*>("CommandPRINT")->isHidden());
        EXPECT_FALSE(m->flags(m->index(0, 1)) & Qt::ItemIsEditable);
        EXPECT_TRUE(m->flags(m->index(0, 2)) & Qt::ItemIsEditable);
    }
    {
        // OPERATION PANEL, named by the caller, takes 0 or 1 only.
        PreferencesWindow w(panel(0, "26"));
        PreferencesModel* m = w.model();
        ASSERT_EQ(m->rowCount(), 1);
        EXPECT_FALSE(edit(m, 0, "DESCR", "2"));
        EXPECT_EQ(messages.texts().join('|'), "INVALID VALUE, VALID VALUES ARE [0, 1]");
        EXPECT_TRUE(edit(m, 0, "DESCR", "1"));
        EXPECT_EQ(setting(26), "1");
        messages.shown.clear();
    }
    PreferencesWindow w(panel(0, "47,5"));
    EXPECT_TRUE(w.findChild<QPushButton*>("CommandDELALLTEST")->isHidden());
    PreferencesModel* m = w.model();
    const int r47 = rowOf(m, "ID", 47);
    ASSERT_GE(r47, 0);
    const QString before = setting(47);
    EXPECT_FALSE(edit(m, r47, "DESCR", "175"));
    EXPECT_EQ(messages.texts().join('|'), "INVALID VALUE, VALID VALUES ARE [100,150,200,250,300]");
    // The refused cell shows its old text again, ready to be edited anew.
    EXPECT_EQ(m->data(m->index(r47, columnOf(m, "DESCR"))).toString(), before);
    EXPECT_FALSE(edit(m, r47, "DESCR", ""));
    EXPECT_EQ(messages.texts().last(), "INVALID VALUE, EMPTY SUBMISSION");
    EXPECT_EQ(setting(47), before);
    EXPECT_TRUE(edit(m, r47, "DESCR", "200"));
    EXPECT_EQ(setting(47), "200");
}

// Typing into the grid and pressing Enter stores the value and presses no button.
TEST_F(PreferencesWindowTest, EnterEndsAnEditInTheGrid)
{
    PreferencesWindow w(panel(0));
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    PreferencesModel* m = w.model();
    QTableView* grid = w.grid();
    grid->setFocus();
    grid->setCurrentIndex(m->index(rowOf(m, "ID", 28), columnOf(m, "DESCR")));
    QTest::keyClick(grid, 'A'); // the first key opens the cell's editor
    auto* editor = grid->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    QTest::keyClicks(editor, "CME School");
    EXPECT_EQ(editor->text(), "ACME School");
    QTest::keyClick(editor, Qt::Key_Return);
    // The grid ends the edit in a queued call.
    EXPECT_TRUE(QTest::qWaitFor([&] { return setting(28) == "ACME School"; }, 10000));
    EXPECT_EQ(setting(28), "ACME School");
    QTest::keyClick(grid, Qt::Key_Return); // once more, with no editor open
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join('|').toStdString();
    EXPECT_TRUE(w.isVisible());
    w.closeWindow();
}

TEST_F(PreferencesWindowTest, ServerLoginsAreMaskedAndKeepTheirPassword)
{
    ASSERT_TRUE(ProgramSettings(db).setLoginText(56, "srv,sa,secret,DEZOD15,/x/").ok());
    PreferencesWindow w(panel(0));
    PreferencesModel* m = w.model();
    const int r = rowOf(m, "ID", 56);
    const QModelIndex cell = m->index(r, columnOf(m, "DESCR"));
    EXPECT_EQ(m->data(cell).toString(), "srv,sa,********,DEZOD15,/x/");
    EXPECT_TRUE(m->setData(cell, "srv2,sa,********,DEZOD15,/x/"));
    const auto stored = ProgramSettings(db).loginValue(56);
    ASSERT_TRUE(stored.ok() && stored->has_value());
    EXPECT_EQ((*stored)->toString(), "srv2,sa,secret,DEZOD15,/x/");
    EXPECT_FALSE(setting(56).contains("secret")); // stored scrambled
}

TEST_F(PreferencesWindowTest, ASheetsSettingsGoIntoTheSheetAndTheGeneralOnesComeBack)
{
    setSetting(5, "40");
    exec("INSERT INTO T600SHEET (SHEETID, SHEETNM, SHEETOPTS) VALUES (231, 'A', ?)",
         {QString::fromUtf8("¦S005¡70¦")});
    PreferencesRequest r = panel(0, "5,21", 231);
    r.titleKind = 2;
    r.sheetName = "answer sheet";
    PreferencesWindow w(r);
    EXPECT_TRUE(w.findChild<QLabel*>("lblTitle")->text().endsWith("    [ANSWER SHEET]"));
    PreferencesModel* m = w.model();
    ASSERT_EQ(m->rowCount(), 2); // 21 is shown for a sheet
    const int r5 = rowOf(m, "ID", 5);
    EXPECT_EQ(m->data(m->index(r5, columnOf(m, "DESCR"))).toString(), "70");
    EXPECT_TRUE(edit(m, r5, "DESCR", "75"));
    EXPECT_TRUE(scalar("SELECT SHEETOPTS FROM T600SHEET WHERE SHEETID=231")
                    .toString()
                    .contains(QString::fromUtf8("S005¡75")));
    w.closeWindow();
    EXPECT_EQ(setting(5), "40");
}

// A sheet's margins typed in the settings are held to the setting's rule
// alone and go into the sheet's stored settings, also where they put the
// index marks beyond the paper's edge. An A4 layout of 37 x 50 cells of 60
// dots, stored at 100,380.
TEST_F(PreferencesWindowTest, TypedMarginsFollowTheSettingsRuleIntoTheSheet)
{
    exec("INSERT INTO T600SHEET (SHEETID, SHEETNM, BXWDTH, BXHGHT, SHTWD, SHTHT, BXDISTH, BXDISTV, MAXBLOCK, "
         "SHEETTYPE, SHEETDPI, SHEETOPTS) VALUES (232, 'A4 layout', 70, 70, 37, 50, 60, 60, 0, 1, "
         "'10,10,10,10;7,7;1', ?)",
         {QString::fromUtf8("¦S041¡100,380¦")});
    const struct
    {
        const char* typed;
        const char* refusal; // none: stored
    } cases[] = {
        {"100,480", nullptr}, // the bottom marks beyond the paper
        {"230,380", nullptr}, // the right marks beyond the paper
        {"501,380", "INVALID VALUE, VALID VALUES BETWEEN [1-500,1-500]"},
        {"100", "INVALID VALUE, VALID VALUES BETWEEN [1-500,1-500]"},
        {"100,380", nullptr},
    };
    PreferencesWindow w(panel(0, "41", 232));
    PreferencesModel* m = w.model();
    const int r41 = rowOf(m, "ID", 41);
    ASSERT_GE(r41, 0);
    QString stored = "100,380";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        messages.shown.clear();
        EXPECT_EQ(edit(m, r41, "DESCR", c.typed), c.refusal == nullptr);
        if (c.refusal) {
            EXPECT_EQ(messages.texts(), QStringList{QString::fromLatin1(c.refusal)});
        } else {
            EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join('|').toStdString();
            stored = c.typed;
        }
        EXPECT_EQ(m->data(m->index(r41, columnOf(m, "DESCR"))).toString(), stored);
        EXPECT_TRUE(scalar("SELECT SHEETOPTS FROM T600SHEET WHERE SHEETID=232")
                        .toString()
                        .contains(QString::fromUtf8("S041¡") + stored))
            << scalar("SELECT SHEETOPTS FROM T600SHEET WHERE SHEETID=232").toString().toStdString();
    }
    w.closeWindow();
}

// A report row with its title and no file yet is accepted and not written;
// the file name then writes it. Closing before that loses it: the window
// closes at once and asks nothing.
TEST_F(PreferencesWindowTest, RowsNotYetSavedAreLostWhenTheWindowCloses)
{
    exec("DELETE FROM T000MASTER WHERE MSTID=601");
    {
        PreferencesWindow w(panel(3));
        PreferencesModel* m = w.model();
        ASSERT_EQ(m->rowCount(), 1);                   // the line for a new row
        EXPECT_TRUE(edit(m, 0, "NAME", "Class list")); // no report file yet: not written
        EXPECT_EQ(count("T000MASTER", "MSTID=601"), 0);
        EXPECT_TRUE(edit(m, 0, "CRIT4", "CLASSLIST"));
        EXPECT_EQ(count("T000MASTER", "MSTID=601 AND NAME='Class list' AND CRIT1=1 AND CRIT3=0"), 1);
    }
    PreferencesWindow w(panel(3));
    PreferencesModel* m = w.model();
    EXPECT_TRUE(edit(m, 1, "NAME", "Rank list"));
    w.closeWindow();
    EXPECT_EQ(w.result(), int(QDialog::Accepted));
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join('|').toStdString();
    EXPECT_EQ(count("T000MASTER", "MSTID=601"), 1);
}

// A report row accepted with its title alone waits in the grid while the
// operator goes on to another row, and the next accepted edit of a
// complete row writes it with that row.
TEST_F(PreferencesWindowTest, AHalfRowIsWrittenWithTheNextCompleteRow)
{
    exec("DELETE FROM T000MASTER WHERE MSTID=601");
    exec("INSERT INTO T000MASTER (ID, MSTID, NAME, CRIT1, CRIT2, CRIT3, CRIT4) VALUES "
         "(1, 601, 'Class list', 1, 0, 0, 'CLASSLIST')");
    PreferencesWindow w(panel(panels::Reports));
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    PreferencesModel* m = w.model();
    QTableView* grid = w.grid();
    ASSERT_EQ(m->rowCount(), 2);
    grid->setCurrentIndex(m->index(1, columnOf(m, "NAME")));
    EXPECT_TRUE(edit(m, 1, "NAME", "Rank list"));
    EXPECT_EQ(count("T000MASTER", "MSTID=601"), 1);
    grid->setCurrentIndex(m->index(0, columnOf(m, "NAME")));
    EXPECT_EQ(m->rowCount(), 3) << "the half row stays in the grid";
    EXPECT_TRUE(edit(m, 0, "NAME", "Class register"));
    EXPECT_EQ(count("T000MASTER", "MSTID=601 AND NAME='Class register'"), 1);
    EXPECT_EQ(count("T000MASTER", "MSTID=601 AND NAME='Rank list' AND CRIT4 IS NULL AND CRIT1=1"), 1);
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join('|').toStdString();
}

// The question-bank panel lists the MSTID 701 rows in ID order, whatever
// else the master table holds, with a line to add one; the window takes the standard font and the
// language's captions before it loads its panel.
TEST_F(PreferencesWindowTest, BankLocationsPanelListsItsRowsInIdOrderUnderTheLanguagesCaptions)
{
    exec("INSERT INTO T000MASTER (ID, NAME, MSTID) VALUES (5, 'C:/BANK5', 701), (3, 'C:/BANK3', 701), "
         "(2, 'NOT A BANK', 700)");
    exec("INSERT INTO T000MASTER (MSTID, ID, CRIT1, CRIT2, DESCR) VALUES (5000, 200905, 1, 905, "
         "'WACHTWOORD')");
    ASSERT_TRUE(loadLanguage(1).ok());
    PreferencesWindow w(panel(7, "1,2", 231)); // the panel takes no setting IDs or sheet
    runState().languageRows = Recordset();
    auto* change = w.findChild<QPushButton*>("cmdChangePassword");
    ASSERT_NE(change, nullptr);
    EXPECT_EQ(change->text(), "WACHTWOORD");
    EXPECT_EQ(change->font().family(), "MS Sans Serif");
    PreferencesModel* m = w.model();
    QStringList ids;
    for (int r = 0; r < m->rowCount(); ++r)
        ids << m->rowValues(r).value("ID").toString();
    // The seeded row 1, then 3 and 5; last the grid's line for a new row.
    EXPECT_EQ(ids, (QStringList{"1", "3", "5", ""}));
}

TEST_F(PreferencesWindowTest, CtrlDelKeepsASubjectInUse)
{
    addSubject(1, "Maths");
    addSubject(2, "Physics");
    addSubject(3, "Biology");
    exec("INSERT INTO T606SUBJECT (EXID, SUBID, QCOUNT, STARTQ) VALUES (12, 1, 5, 1)");
    PreferencesWindow w(panel(1));
    PreferencesModel* m = w.model();
    QTableView* grid = w.grid();
    for (const auto& [name, expected] : {std::pair{"Maths", 1}, std::pair{"Physics", 0}}) {
        grid->setCurrentIndex(m->index(rowOf(m, "NAME", name), 1));
        messages.answer(MessageAnswer::Yes);
        QTest::keyClick(grid, Qt::Key_Delete, Qt::ControlModifier);
        EXPECT_EQ(count("T000MASTER", "MSTID=600 AND NAME=?", {QString(name)}), expected) << name;
    }
    EXPECT_TRUE(messages.texts().contains("THIS SUBJECT IS IN USE!"));
    // Delete alone deletes nothing.
    grid->setCurrentIndex(m->index(rowOf(m, "NAME", "Maths"), 1));
    QTest::keyClick(grid, Qt::Key_Delete);
    EXPECT_EQ(count("T000MASTER", "MSTID=600"), 2);

    // A delete the database refuses is told with its reason; the list is read
    // again and the subject stays.
    exec("CREATE TRIGGER keep_subjects BEFORE DELETE ON T000MASTER BEGIN SELECT RAISE(ABORT, 'subjects "
         "kept'); "
         "END");
    grid->setCurrentIndex(m->index(rowOf(m, "NAME", "Biology"), 1));
    messages.answer(MessageAnswer::Yes);
    QTest::keyClick(grid, Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_TRUE(messages.texts().last().contains("subjects kept")) << messages.texts().last().toStdString();
    EXPECT_EQ(count("T000MASTER", "MSTID=600"), 2);
    EXPECT_GE(rowOf(m, "NAME", "Biology"), 0);
}

// The report panel addresses a row by its group and sub-group too; only
// Ctrl+Del deletes.
TEST_F(PreferencesWindowTest, CtrlDelRemovesOnlyTheChosenReportRow)
{
    exec("INSERT INTO T000MASTER (ID, NAME, MSTID, CRIT1, CRIT2, CRIT3) VALUES "
         "(90, 'Here', 601, 1, 0, 0), (90, 'Elsewhere', 601, 1, 0, 1)");
    PreferencesWindow w(panel(3));
    PreferencesModel* m = w.model();
    QTableView* grid = w.grid();
    const int row = rowOf(m, "NAME", "Here");
    ASSERT_GE(row, 0);
    ASSERT_LT(rowOf(m, "NAME", "Elsewhere"), 0); // another sub-group: not shown
    grid->setCurrentIndex(m->index(row, 1));
    QTest::keyClick(grid, Qt::Key_Delete, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(messages.texts().isEmpty());
    EXPECT_EQ(count("T000MASTER", "MSTID=601 AND ID=90"), 2);
    messages.answer(MessageAnswer::Yes);
    grid->setCurrentIndex(m->index(rowOf(m, "NAME", "Here"), 1));
    QTest::keyClick(grid, Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(messages.texts(), QStringList{"Do you want to delete?"});
    EXPECT_EQ(count("T000MASTER", "MSTID=601 AND NAME='Here'"), 0);
    EXPECT_EQ(count("T000MASTER", "MSTID=601 AND NAME='Elsewhere'"), 1);
}

// A new subject takes 1 in an empty list, else the largest identifier plus 1.
TEST_F(PreferencesWindowTest, ANewSubjectTakesTheNextIdentifier)
{
    exec("DELETE FROM T000MASTER WHERE MSTID=600");
    {
        PreferencesWindow w(panel(1));
        PreferencesModel* m = w.model();
        ASSERT_EQ(m->rowCount(), 1); // the line for a new row
        EXPECT_TRUE(edit(m, 0, "NAME", "Maths"));
        EXPECT_EQ(count("T000MASTER", "MSTID=600 AND ID=1 AND NAME='Maths'"), 1);
    }
    addSubject(7, "Physics");
    PreferencesWindow w(panel(1));
    PreferencesModel* m = w.model();
    EXPECT_TRUE(edit(m, m->rowCount() - 1, "NAME", "Biology"));
    EXPECT_EQ(count("T000MASTER", "MSTID=600 AND ID=8 AND NAME='Biology'"), 1);
}

// Typing into a setting's cell keeps only the keys that setting takes.
TEST_F(PreferencesWindowTest, TypedSettingValuesKeepOnlyTheirKeys)
{
    PreferencesWindow w(panel(0, "24,28,62"));
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    PreferencesModel* m = w.model();
    QTableView* grid = w.grid();
    const struct
    {
        int setting;
        const char* typed;
        const char* kept;
    } cases[] = {{24, "12a7x90", "2790"}, {62, "abCD1", "CD1"}, {28, "a'b;1", "a'b;1"}};
    for (const auto& c : cases) {
        const QModelIndex cell = m->index(rowOf(m, "ID", c.setting), columnOf(m, "DESCR"));
        ASSERT_TRUE(cell.isValid()) << c.setting;
        grid->setCurrentIndex(cell);
        grid->edit(cell);
        auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        ASSERT_NE(editor, nullptr) << c.setting;
        editor->selectAll();
        QTest::keyClicks(editor, QLatin1String(c.typed));
        EXPECT_EQ(editor->text(), QLatin1String(c.kept)) << c.setting;
        // Ctrl+V brings no other characters in where the row filters its
        // keys; in the row without a filter it pastes.
        QApplication::clipboard()->setText(QStringLiteral("x9"));
        QTest::keyClick(editor, Qt::Key_V, Qt::ControlModifier);
        EXPECT_EQ(editor->text(), QLatin1String(c.kept) + (c.setting == 28 ? "x9" : "")) << c.setting;
        QTest::keyClick(editor, Qt::Key_Escape);
    }
}

// No to the delete question reloads the list: a row begun but not yet saved is gone.
TEST_F(PreferencesWindowTest, NoToDeleteDropsARowNotYetSaved)
{
    exec("DELETE FROM T000MASTER WHERE MSTID=601");
    PreferencesWindow w(panel(3));
    PreferencesModel* m = w.model();
    ASSERT_EQ(m->rowCount(), 1);
    EXPECT_TRUE(edit(m, 0, "NAME", "Class list")); // no report file yet: pending
    const int withPending = m->rowCount();
    EXPECT_GT(withPending, 1);
    messages.answer(MessageAnswer::No);
    w.grid()->setCurrentIndex(m->index(0, 1));
    QTest::keyClick(w.grid(), Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(messages.texts(), QStringList{"Do you want to delete?"});
    EXPECT_EQ(w.model()->rowCount(), 1);
    EXPECT_LT(rowOf(w.model(), "NAME", "Class list"), 0);
    EXPECT_EQ(count("T000MASTER", "MSTID=601"), 0);
}

// A click on the current cell opens its editor; Ctrl+Del typed there gives the
// edit up and deletes the row, as on the grid, rather than a word of the name.
TEST_F(PreferencesWindowTest, CtrlDelInAnOpenCellDeletesTheRow)
{
    addSubject(1, "Maths");
    addSubject(2, "Physics");
    PreferencesWindow w(panel(1));
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    PreferencesModel* m = w.model();
    QTableView* grid = w.grid();
    const QModelIndex physics = m->index(rowOf(m, "NAME", "Physics"), columnOf(m, "NAME"));
    messages.answer(MessageAnswer::Yes);
    ASSERT_TRUE(test::pressCtrlDelInCellEditor(grid, physics));
    EXPECT_EQ(messages.texts(), QStringList{"Do you want to delete?"});
    EXPECT_EQ(count("T000MASTER", "MSTID=600 AND NAME='Physics'"), 0);
    EXPECT_EQ(count("T000MASTER", "MSTID=600 AND NAME='Maths'"), 1);
    EXPECT_EQ(count("T000MASTER", "MSTID=600"), 1);
    w.closeWindow();
}

// Delete-all asks its own question only: protection on, no panel password
// is asked for.
TEST_F(PreferencesWindowTest, DeleteAllAsksItsQuestionAndNoPassword)
{
    exec("INSERT INTO T605TEST (EXID, EXTYPE, EXNAME) VALUES (12, '1', 'A')");
    exec("INSERT INTO T601DATA (ID, EXID, SUBID, STID, MARK, QTYPEID) VALUES (1, 12, 1, '101', 3, 0)");
    runState().panelPasswordProtected = 1;
    PreferencesWindow w(panel(0));
    int passwordAsked = 0;
    setPanelPasswordAsker([&](QWidget*) {
        ++passwordAsked;
        return false;
    });
    messages.answer(MessageAnswer::No);
    w.deleteAllTestData();
    EXPECT_EQ(count("T605TEST"), 1);
    messages.answer(MessageAnswer::Yes);
    w.deleteAllTestData();
    setPanelPasswordAsker({});
    EXPECT_EQ(passwordAsked, 0);
    EXPECT_EQ(count("T605TEST"), 0);
    EXPECT_EQ(count("T601DATA"), 0);
    EXPECT_EQ(
        messages.texts(),
        (QStringList{"All test data including answer keys and test definition will be erased, continue?",
                     "All test data including answer keys and test definition will be erased, continue?",
                     "ALL TEST DATA DELETED!"}));

    // A table the database will not empty (the last one, the tests): the
    // reason is told, and the tables before it keep their rows too.
    exec("INSERT INTO T605TEST (EXID, EXTYPE, EXNAME) VALUES (13, '1', 'B')");
    exec("INSERT INTO T601DATA (ID, EXID, SUBID, STID, MARK, QTYPEID) VALUES (2, 13, 1, '101', 3, 0)");
    exec("CREATE TRIGGER keep_tests BEFORE DELETE ON T605TEST BEGIN SELECT RAISE(ABORT, 'tests kept'); END");
    messages.answer(MessageAnswer::Yes);
    w.deleteAllTestData();
    EXPECT_TRUE(messages.texts().last().contains("tests kept")) << messages.texts().last().toStdString();
    EXPECT_EQ(count("T605TEST"), 1);
    EXPECT_EQ(count("T601DATA"), 1);
}

// CHANGE PASSWORD opens the dialog on its change face, and closing it logs
// nobody in.
TEST_F(PreferencesWindowTest, ChangePasswordOpensTheChangeFace)
{
    PreferencesWindow w(panel(0));
    QString title;
    bool oldBoxShown = false, loginBoxShown = true, loggedIn = true;
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<PasswordDialog*>(QApplication::activeModalWidget());
        if (!dialog) return;
        title = dialog->windowTitle();
        oldBoxShown = dialog->txtOld->isVisible();
        loginBoxShown = dialog->txtPass->isVisible();
        dialog->cmdClose->click();
        loggedIn = dialog->loginAccepted();
    });
    w.findChild<QPushButton*>("cmdChangePassword")->click();
    EXPECT_EQ(title, "Change Password");
    EXPECT_TRUE(oldBoxShown);
    EXPECT_FALSE(loginBoxShown);
    EXPECT_FALSE(loggedIn);
}

// Each printable list previews its own report with the rows now in the grid
// (the report panel: the chosen group only), headed by the organisation,
// the list's title and "All Records".
TEST_F(PreferencesWindowTest, PrintPreviewsTheListsReportWithTheGridsRows)
{
    test::RecordingPresenter reports;
    runState().GORGNAME = QStringLiteral("Hill School");
    addSubject(1, "Maths");
    exec("INSERT INTO T000MASTER (ID, NAME, MSTID, CRIT1) VALUES (3, 'Vectors', 603, 0)");
    const struct
    {
        int panel;
        const char* report;
        const char* title;
        const char* expected;
    } cases[] = {
        {1, "6SUBJECT", "LIST OF ALL SUBJECTS", "Maths"},
        {2, "6TOPIC", "LIST OF ALL TOPICS", "Vectors"},
        {3, "00REPORTS", "LIST OF ALL REPORTS", "61T1S"}, // group "1,0": the mark lists
    };
    for (const auto& c : cases) {
        PreferencesWindow w(panel(c.panel));
        auto* print = w.findChild<QPushButton*>("CommandPRINT");
        ASSERT_FALSE(print->isHidden()) << c.report;
        const int before = reports.shown;
        print->click();
        EXPECT_TRUE(messages.texts().isEmpty()) << c.report << messages.texts().join('\n').toStdString();
        ASSERT_EQ(reports.shown, before + 1) << c.report;
        EXPECT_EQ(reports.lastOptions.title, QLatin1String(c.report));
        report::ReportDocument& doc = *reports.lastDocument;
        ASSERT_NE(w.model(), nullptr);
        EXPECT_EQ(doc.data().rowCount(), w.model()->recordset().recordCount()) << c.report;
        EXPECT_GT(doc.data().rowCount(), 0) << c.report;
        const QStringList page = doc.pageTexts(0);
        for (const char* text : {"Hill School", c.title, "All Records", c.expected})
            EXPECT_TRUE(page.contains(QLatin1String(text))) << c.report << ": " << text;
    }

    // A list whose template cannot be read: the window shows why in the plain box.
    test::writeTemplate(runState().reportsFolder, QStringLiteral("6SUBJECT"),
                        "{\"format\": \"vendrel-report/1\",");
    PreferencesWindow w(panel(1));
    const int before = reports.shown;
    w.findChild<QPushButton*>("CommandPRINT")->click();
    EXPECT_EQ(reports.shown, before);
    ASSERT_EQ(messages.shown.size(), 1);
    EXPECT_TRUE(messages.shown[0].text.contains("6SUBJECT.json")) << messages.shown[0].text.toStdString();
    EXPECT_EQ(messages.shown[0].icon, MessageIcon::None);
}

// A question link typed the natural way (3, Tab, 1, Enter) stays in one row
// and is saved; a half row is never written: leaving it or closing drops
// it. No message carries the engine's words.
TEST_F(PreferencesWindowTest, AQuestionLinkTypedAlongItsRowIsSaved)
{
    exec("DELETE FROM T604LINKQ");
    PreferencesWindow w(panel(panels::QuestionLinks, "12"));
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    PreferencesModel* m = w.model();
    QTableView* grid = w.grid();
    ASSERT_EQ(m->rowCount(), 1); // the line for a new row
    grid->setFocus();
    grid->setCurrentIndex(m->index(0, columnOf(m, "QNO")));
    QTest::keyClick(grid, '3'); // opens the cell's editor with the key
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return grid->currentIndex() == m->index(0, columnOf(m, "LQNO")); }, 10000));
    EXPECT_EQ(grid->currentIndex(), m->index(0, columnOf(m, "LQNO")));
    EXPECT_EQ(m->rowCount(), 2); // one new row and the line for the next
    QTest::keyClicks(QApplication::focusWidget(), "1");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return count("T604LINKQ", "EXID=12 AND QNO=3 AND LQNO=1") == 1; }, 10000));
    EXPECT_EQ(count("T604LINKQ", "1=1"), 1);
    EXPECT_EQ(m->rowCount(), 2);
    EXPECT_FALSE(m->hasUnwrittenRows());
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join('|').toStdString();

    // A half row stays the pending one while the operator is in it; a
    // second new row is not started meanwhile, and nothing is said.
    grid->setCurrentIndex(m->index(1, columnOf(m, "QNO")));
    EXPECT_TRUE(edit(m, 1, "QNO", "4"));
    EXPECT_EQ(m->pendingNewRow(), 1);
    EXPECT_FALSE(edit(m, 2, "LQNO", "2"));
    EXPECT_EQ(m->rowCount(), 3);
    // Moving to another row drops it unwritten, without a word.
    grid->setCurrentIndex(m->index(0, columnOf(m, "QNO")));
    EXPECT_EQ(m->pendingNewRow(), -1);
    EXPECT_EQ(m->rowCount(), 2);
    EXPECT_FALSE(m->hasUnwrittenRows());
    // A half row the window closes on is lost, as the window closes at once.
    grid->setCurrentIndex(m->index(1, columnOf(m, "QNO")));
    EXPECT_TRUE(edit(m, 1, "QNO", "5"));
    w.closeWindow();
    EXPECT_EQ(w.result(), int(QDialog::Accepted));
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join('|').toStdString();
    EXPECT_EQ(count("T604LINKQ", "1=1"), 1);
}

// What the grid shows: rows 280 twips high and only the panel's own columns
// (the statement's other fields stay hidden); the home screen's settings
// with the supervisor's four in supervised mode and without them at a
// reading station; the three margin settings only for a sheet, with its
// values; the report panel's "ANALYSIS - TEST STATISTICS" group alone, in
// the grid and on the printed list.
TEST_F(PreferencesWindowTest, TheGridShowsThePanelsRowsAndColumns)
{
    const auto ids = [](PreferencesModel* m) {
        QList<int> list;
        for (int r = 0; r < m->rowCount(); ++r)
            if (!m->isNewRowLine(r)) list << m->rowValues(r).value("ID").toInt();
        return list;
    };
    const auto shoot = [](QWidget& w, const char* name) {
        const QString shots = qEnvironmentVariable("VENDREL_SHOTS");
        if (shots.isEmpty()) return;
        w.resize(900, 500);
        w.show();
        QApplication::processEvents();
        w.grab().save(shots + "/" + name + ".png");
    };
    const InstallSettings saved = runState().install;
    const struct
    {
        bool supervised, station;
        QList<int> ids;
    } modes[] = {
        {true, false, {28, 49, 56, 67, 68, 69, 70, 73}},
        {true, true, {28, 49, 56, 73}},
        {false, false, {28, 49, 56, 73}},
    };
    for (const auto& mode : modes) {
        runState().install.supervised = mode.supervised;
        runState().install.station = mode.station;
        PreferencesWindow w(panel(0));
        shoot(w, mode.station ? "settings-station" : mode.supervised ? "settings-supervised" : "settings");
        EXPECT_EQ(ids(w.model()), mode.ids) << mode.supervised << mode.station;
        auto* grid = w.findChild<QTableView*>("DataGrid1");
        EXPECT_EQ(grid->verticalHeader()->defaultSectionSize(), 19); // 280 twips
        if (w.model()->rowCount() > 0) {
            EXPECT_EQ(grid->rowHeight(0), 19);
        }
        // ID, setting and value: none of the statement's other fields.
        EXPECT_EQ(w.model()->columnCount(), 3);
    }
    runState().install = saved;

    exec("INSERT INTO T600SHEET (SHEETID, SHEETNM, SHEETDPI) VALUES (232, 'A4 layout', "
         "'10,10,10,10;7,7;1')");
    {
        PreferencesWindow w(panel(0, "1,21,33"));
        EXPECT_EQ(w.model()->rowCount(), 0);
    }
    {
        PreferencesWindow w(panel(0, "1,21,33", 232));
        shoot(w, "settings-margins");
        PreferencesModel* m = w.model();
        ASSERT_EQ(ids(m), (QList<int>{1, 21, 33}));
        QStringList values;
        for (int r = 0; r < m->rowCount(); ++r)
            values << m->data(m->index(r, columnOf(m, "DESCR"))).toString();
        EXPECT_EQ(values, (QStringList{"1", "10,10,10,10", "7,7"}));
        w.closeWindow();
    }

    test::RecordingPresenter reports;
    exec("DELETE FROM T000MASTER WHERE MSTID=601");
    exec("INSERT INTO T000MASTER (ID, NAME, MSTID, CRIT1, CRIT2, CRIT3, CRIT4) VALUES "
         "(901,'Test statistics',601,2,0,3,'STATS1'),(902,'Question response',601,2,0,1,'QR1'),"
         "(903,'Hidden statistics',601,2,1,3,'STATS2'),(904,'Brief chart',601,6,0,0,'CH1'),"
         "(905,'Mark list',601,1,0,0,'ML1')");
    PreferencesWindow w(panel(3));
    auto* groups = w.findChild<QComboBox*>("DataComboLAYOUTS");
    ASSERT_FALSE(groups->isHidden());
    EXPECT_EQ(groups->currentText(), "MARK LIST");
    EXPECT_EQ(ids(w.model()), QList<int>{905});
    const int statistics = groups->findText("ANALYSIS - TEST STATISTICS");
    ASSERT_GE(statistics, 0);
    groups->setCurrentIndex(statistics);
    emit groups->activated(statistics);
    shoot(w, "reports-test-statistics");
    EXPECT_EQ(ids(w.model()), QList<int>{901});
    w.findChild<QPushButton*>("CommandPRINT")->click();
    ASSERT_EQ(reports.shown, 1);
    report::ReportDocument& doc = *reports.lastDocument;
    EXPECT_EQ(doc.data().rowCount(), 1);
    const QStringList page = doc.pageTexts(0);
    EXPECT_TRUE(page.contains("STATS1")) << page.join('|').toStdString();
    for (const char* other : {"QR1", "STATS2", "CH1", "ML1"})
        EXPECT_FALSE(page.contains(QLatin1String(other))) << other;
}

// CHECK SQL CONNECTION tries the server of setting 56 and says how it went,
// both with the exclamation icon; a failure gives the server's words on a
// line of their own and changes nothing.
TEST_F(PreferencesWindowTest, CheckSqlConnectionSaysWhetherTheServerAnswered)
{
    VENDREL_REQUIRE_PG();
    test::PgServer& pg = test::PgServer::instance();
    const QString serverDb = pg.createDatabase("vtcheck");
    const struct
    {
        QString setting;
        const char* said;
    } cases[] = {
        {QString("127.0.0.1:%1,postgres,unused,%2").arg(pg.port()).arg(serverDb),
         "SQL CONNECTION SUCCESSFUL!"},
        {QString("127.0.0.1:1,postgres,unused,%1").arg(serverDb), "UNABLE TO CONNECT WITH SQL SERVER!\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.said);
        exec("UPDATE T000MASTER SET DESCR=? WHERE MSTID=602 AND ID=56", {c.setting});
        PreferencesWindow w(panel(0));
        messages.shown.clear();
        const int settingsBefore =
            scalar("SELECT COUNT(*) FROM T000MASTER WHERE MSTID=602 AND DESCR IS NOT NULL").toInt();
        w.findChild<QPushButton*>("cmdCHECKSQL")->click();
        ASSERT_EQ(messages.shown.size(), 1);
        EXPECT_TRUE(messages.shown[0].text.startsWith(QLatin1String(c.said)))
            << messages.shown[0].text.toStdString();
        if (QLatin1String(c.said).endsWith('\n')) {
            EXPECT_GT(messages.shown[0].text.size(), QString(c.said).size());
        }
        EXPECT_EQ(messages.shown[0].icon, MessageIcon::Warning);
        EXPECT_EQ(scalar("SELECT COUNT(*) FROM T000MASTER WHERE MSTID=602 AND DESCR IS NOT NULL").toInt(),
                  settingsBefore);
    }
}

// Ctrl+Del on the topic tags (one in use stays, with its message), the
// question links of a test (only the chosen link of that test) and the
// bank locations (no in-use check).
TEST_F(PreferencesWindowTest, CtrlDelOnTopicsLinksAndBankLocations)
{
    exec("DELETE FROM T000MASTER WHERE MSTID IN (603, 701)");
    exec("DELETE FROM T604LINKQ");
    exec("INSERT INTO T000MASTER (ID, NAME, MSTID, CRIT1) VALUES (3, 'Vectors', 603, 0), (4, 'Optics', 603, "
         "0)");
    exec("INSERT INTO T000MASTER (ID, NAME, MSTID, CRIT1, CRIT4, DESCR) VALUES "
         "(1, 'Bank', 701, 0, 'QB1', '/data/qb/'), (2, 'Other bank', 701, 0, 'QB2', '/data/qb2/')");
    exec("INSERT INTO T603ANSWER (EXID, SHEETID, BLOCKID, TAGID) VALUES (12, 231, '1', 3)");
    exec("INSERT INTO T604LINKQ (EXID, QNO, LQNO) VALUES (12, 3, 7), (12, 4, 7), (13, 3, 7)");
    const struct
    {
        int panel;
        const char* ids;
        const char* field;
        QVariant value;
        const char* table;
        const char* gone;  // the row that must be gone after Yes (none: it stays)
        const char* stays; // rows that must stay
        const char* refusal;
    } cases[] = {
        {panels::TopicTags, "", "NAME", "Vectors", "T000MASTER", nullptr, "MSTID=603 AND ID=3",
         "THIS TOPIC TAG IS IN USE!"},
        {panels::TopicTags, "", "NAME", "Optics", "T000MASTER", "MSTID=603 AND ID=4", "MSTID=603 AND ID=3",
         nullptr},
        {panels::QuestionLinks, "12", "QNO", 3, "T604LINKQ", "EXID=12 AND QNO=3",
         "(EXID=12 AND QNO=4) OR (EXID=13 AND QNO=3)", nullptr},
        {panels::BankLocations, "", "NAME", "Bank", "T000MASTER", "MSTID=701 AND ID=1", "MSTID=701 AND ID=2",
         nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value.toString().toStdString());
        PreferencesWindow w(panel(c.panel, c.ids));
        PreferencesModel* m = w.model();
        const int row = rowOf(m, c.field, c.value);
        ASSERT_GE(row, 0);
        messages.shown.clear();
        messages.answer(MessageAnswer::Yes);
        w.grid()->setCurrentIndex(m->index(row, 1));
        QTest::keyClick(w.grid(), Qt::Key_Delete, Qt::ControlModifier);
        QStringList said{"Do you want to delete?"};
        if (c.refusal) said << c.refusal;
        EXPECT_EQ(messages.texts(), said);
        if (c.gone) {
            EXPECT_EQ(count(c.table, c.gone), 0);
        }
        const int staying = c.panel == panels::QuestionLinks ? 2 : 1;
        EXPECT_EQ(count(c.table, c.stays), staying);
    }
}

// A new report row with its title alone is accepted and waits; its report
// file name then writes it into the chosen group.
TEST_F(PreferencesWindowTest, ANewReportRowIsWrittenOnceItHasItsFileName)
{
    PreferencesWindow w(panel(panels::Reports));
    PreferencesModel* m = w.model();
    const int row = m->rowCount() - 1;
    ASSERT_TRUE(m->isNewRowLine(row));
    EXPECT_TRUE(edit(m, row, "NAME", "Class summary"));
    EXPECT_EQ(count("T000MASTER", "MSTID=601 AND NAME='Class summary'"), 0);
    EXPECT_TRUE(edit(m, row, "CRIT4", "CLSUM"));
    EXPECT_EQ(count("T000MASTER", "MSTID=601 AND NAME='Class summary' AND CRIT4='CLSUM' AND CRIT1=1 AND "
                                  "CRIT2=0 AND CRIT3=0"),
              1);
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join('|').toStdString();
}

// Each panel's title, its extra buttons and hints: the report groups on the
// report panel only, PRINT on the subject, topic and report panels, the
// Ctrl+Del hint there and on the bank locations, the three settings buttons
// only for the home screen's settings; a test's or a sheet's name after the
// settings title, never after another panel's.
TEST_F(PreferencesWindowTest, EachPanelShowsItsTitleButtonsAndHint)
{
    const struct
    {
        int panel;
        const char* ids;
        int titleKind;
        const char* title;
        bool groups, print, hint, settingsButtons;
        const char* help;
    } cases[] = {
        {panels::Settings, "", 0, "SETTINGS > DUZ PREFERENCES PANEL", false, false, false, true,
         "ModuleId=15&TopID=91"},
        {panels::Settings, "47", 1, "SETTINGS > DUZ PREFERENCES PANEL    [PHYSICS PAPER (231)]", false, false,
         false, false, "ModuleId=15&TopID=91"},
        {panels::Settings, "47", 2, "SETTINGS > DUZ PREFERENCES PANEL    [ANSWER SHEET]", false, false, false,
         false, "ModuleId=15&TopID=91"},
        {panels::Subjects, "", 1, "SETTINGS > SUBJECT MASTER PANEL", false, true, true, false,
         "ModuleId=21&TopID=114"},
        {panels::TopicTags, "", 0, "SETTINGS > TOPIC TAGS PANEL", false, true, true, false,
         "ModuleId=22&TopID=117"},
        {panels::Reports, "", 2, "SETTINGS > REPORT SETTINGS PANEL", true, true, true, false,
         "ModuleId=15&TopID=93"},
        {panels::QuestionLinks, "12", 0, "ANSWER KEY > QUESTION LINKING", false, false, false, false,
         "ModuleId=22&TopID=118"},
        {panels::BankLocations, "", 0, "SETTINGS > BANK PREFERENCES PANEL", false, false, true, false,
         "ModuleId=31"},
    };
    exec("INSERT INTO T600SHEET (SHEETID, SHEETNM) VALUES (231, 'Answer sheet')");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        PreferencesRequest r = panel(c.panel, c.ids, c.titleKind > 0 ? 231 : 0);
        r.titleKind = c.titleKind;
        r.testName = "Physics paper";
        r.sheetName = "answer sheet";
        PreferencesWindow w(r);
        EXPECT_EQ(w.findChild<QLabel*>("lblTitle")->text(), QLatin1String(c.title));
        EXPECT_EQ(!w.findChild<QComboBox*>("DataComboLAYOUTS")->isHidden(), c.groups);
        EXPECT_EQ(!w.findChild<QPushButton*>("CommandPRINT")->isHidden(), c.print);
        EXPECT_EQ(!w.findChild<QLabel*>("lblDelete")->isHidden(), c.hint);
        for (const char* button : {"cmdCHECKSQL", "cmdChangePassword", "CommandDELALLTEST"})
            EXPECT_EQ(!w.findChild<QPushButton*>(button)->isHidden(), c.settingsButtons) << button;
        // The help image opens the panel's own help page.
        test::OpenedPages pages;
        w.findChild<QToolButton*>("imgHelp")->click();
        ASSERT_EQ(pages.opened.size(), 1);
        EXPECT_TRUE(pages.opened[0].toString().endsWith(
            QStringLiteral("/webinfo/Help.aspx?%1&GRP=DUZ").arg(QLatin1String(c.help))))
            << pages.opened[0].toString().toStdString();
        w.closeWindow();
    }
}

// The columns take the panel's shares of the grid's width W (twips, 15 to
// a pixel) and follow it when the window is resized: settings ID 400,
// PARAMETER 3W/5 - 700, VALUE 2W/5; reports ID 400, TITLE 4W/5 - 700, FILE
// W/5; bank locations ID 400 and three thirds, the first less 700.
TEST_F(PreferencesWindowTest, TheColumnsTakeThePanelsSharesOfTheGridsWidth)
{
    const struct
    {
        int panel;
        std::vector<std::array<int, 3>> shares; // numerator, denominator, offset
    } cases[] = {
        {panels::Settings, {{0, 1, 400}, {3, 5, -700}, {2, 5, 0}}},
        {panels::Reports, {{0, 1, 400}, {4, 5, -700}, {1, 5, 0}}},
        {panels::BankLocations, {{0, 1, 400}, {1, 3, -700}, {1, 3, 0}, {1, 3, 0}}},
        {panels::Subjects, {{1, 10, 0}, {9, 10, -300}}},
    };
    for (const auto& c : cases) {
        PreferencesWindow w(panel(c.panel));
        for (const int width : {900, 1250}) {
            SCOPED_TRACE(testing::Message() << c.panel << " at " << width);
            w.resize(width, 500);
            w.show();
            QApplication::processEvents();
            QTableView* grid = w.grid();
            const int gridTwips = (grid->width() - 2 * grid->frameWidth()) * 15;
            int sum = 0;
            for (int col = 0; col < int(c.shares.size()); ++col) {
                const auto& [n, d, offset] = c.shares[size_t(col)];
                const int expected = (gridTwips * n / d + offset) / 15;
                EXPECT_EQ(grid->columnWidth(col), expected) << col;
                sum += grid->columnWidth(col);
            }
            // With the row selectors the columns fill the grid, give or take rounding.
            EXPECT_NEAR(sum + grid->verticalHeader()->width(), grid->width() - 2 * grid->frameWidth(), 3);
        }
        w.closeWindow();
    }
}

// The general settings, edited and closed without a sheet, change no
// sheet's own settings text.
TEST_F(PreferencesWindowTest, GeneralSettingsLeaveTheSheetsOwnSettingsAlone)
{
    const QString own = QString::fromUtf8("¦S005¡70¦");
    exec("INSERT INTO T600SHEET (SHEETID, SHEETNM, SHEETOPTS) VALUES (231, 'A', ?)", {own});
    setSetting(5, "40");
    PreferencesWindow w(panel(0, "5"));
    PreferencesModel* m = w.model();
    ASSERT_EQ(m->rowCount(), 1);
    EXPECT_TRUE(edit(m, 0, "DESCR", "55"));
    EXPECT_EQ(setting(5), "55");
    w.closeWindow();
    EXPECT_EQ(setting(5), "55");
    EXPECT_EQ(scalar("SELECT SHEETOPTS FROM T600SHEET WHERE SHEETID=231").toString(), own);
}
