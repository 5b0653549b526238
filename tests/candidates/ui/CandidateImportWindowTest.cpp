// The candidate import window offscreen on a data database with two
// candidates: a worksheet mapped and imported in each manner, and members of
// a member file moved into another data database file and saved.

#include "../MarksWorkbook.h"
#include "../MemberTestDatabase.h"

#include "candidates/ui/CandidateImportWindow.h"
#include "core/Language.h"
#include "core/MessageBox.h"
#include "core/RunState.h"
#include "platform/office/ZipPackageReader.h"
#include "platform/office/ZipPackageWriter.h"
#include "support/DataDatabase.h"
#include "support/OpenedPages.h"
#include "support/ScriptedMessages.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCursor>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSqlQuery>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

using namespace vendrel;
using namespace vendrel::candidates;

namespace {

class CandidateImportWindowTest : public test::DataDatabaseTest
{
protected:
    void SetUp() override
    {
        test::DataDatabaseTest::SetUp();
        exec(QStringLiteral("INSERT INTO T609STUDENT (ID, STID, NAME, FATHER, CLASS, PHONE) VALUES "
                            "(1, '101', 'Ravi', 'Om', 'A', NULL), (2, '102', 'Asha', 'Dev', 'A', NULL)"));
    }
    void TearDown() override
    {
        runState().memberLinkOn = 0;
        // The next test starts as a fresh run would.
        window.reset();
        CandidateImportWindow::targetSaved() = false;
        CandidateImportWindow::fileTarget().reset();
    }

    void open()
    {
        window = std::make_unique<CandidateImportWindow>();
        window->resize(1280, 800);
        window->show();
        QApplication::processEvents();
    }
    template <typename T> T* child(const QString& name)
    {
        auto* c = window->findChild<T*>(name);
        EXPECT_NE(c, nullptr) << name.toStdString();
        return c;
    }
    QComboBox* columnList(int field) { return child<QComboBox>(QStringLiteral("Combo1_%1").arg(field)); }
    void chooseColumn(int field, int column)
    {
        QComboBox* list = columnList(field);
        list->setCurrentIndex(column);
        emit list->activated(column);
    }
    void shoot(const char* name)
    {
        const QString shots = qEnvironmentVariable("VENDREL_SHOTS");
        QApplication::processEvents();
        if (!shots.isEmpty()) window->grab().save(shots + QLatin1Char('/') + QLatin1String(name) + ".png");
    }
    QStringList listed(const char* list)
    {
        QStringList rows;
        auto* tree = child<QTreeWidget>(QString::fromLatin1(list));
        for (int i = 0; i < tree->topLevelItemCount(); ++i)
            rows << tree->topLevelItem(i)->text(0) + QLatin1Char('|') + tree->topLevelItem(i)->text(1);
        return rows;
    }

    // The first workbook with the only sheet of the second added after its
    // own, under the given name.
    QString twoSheets(const QString& first, const QString& second, const QString& secondName,
                      const QString& name)
    {
        auto one = office::ZipPackageReader::open(first);
        auto two = office::ZipPackageReader::open(second);
        EXPECT_TRUE(one && two);
        if (!one || !two) return {};
        const auto parts = one->allParts();
        EXPECT_TRUE(parts);
        if (!parts) return {};
        office::ZipPackageWriter both;
        for (const auto& [part, bytes] : *parts) {
            QByteArray content = bytes;
            if (part == "xl/workbook.xml")
                content.replace("</sheets>", "<sheet name=\"" + secondName.toUtf8() +
                                                 "\" sheetId=\"2\" r:id=\"rIdTwin\"/></sheets>");
            if (part == "xl/_rels/workbook.xml.rels")
                content.replace(
                    "</Relationships>",
                    "<Relationship Id=\"rIdTwin\" Type=\"http://schemas.openxmlformats.org/officeDocument/"
                    "2006/relationships/worksheet\" Target=\"worksheets/twin.xml\"/></Relationships>");
            both.addPart(part, content);
        }
        both.addPart(QStringLiteral("xl/worksheets/twin.xml"),
                     *two->part(QStringLiteral("xl/worksheets/sheet1.xml")));
        const QString path = dir.filePath(name);
        EXPECT_TRUE(both.save(path).ok());
        return path;
    }

    // A member file and a data database file holding the given candidates.
    QString memberFile()
    {
        const QString file = dir.filePath("members.mdb");
        Connection db = Connection::openSqlite(file, nullptr, true);
        EXPECT_TRUE(db.isOpen());
        test::fillMemberDatabase(db);
        return file;
    }
    QString targetFile(int candidates, const QString& name = QStringLiteral("branch.mdb"))
    {
        const QString file = dir.filePath(name);
        Connection db = Connection::openSqlite(file, nullptr, true);
        QSqlQuery q(db.database());
        EXPECT_TRUE(
            q.exec("CREATE TABLE T609STUDENT (ID INTEGER PRIMARY KEY, STID VARCHAR(50), NAME VARCHAR(50), "
                   "FATHER VARCHAR(50), CLASS VARCHAR(50), PHONE VARCHAR(50))"));
        for (int i = 1; i <= candidates; ++i)
            EXPECT_TRUE(q.exec(
                QStringLiteral("INSERT INTO T609STUDENT VALUES (%1, 'C%1', 'Name %1', '', 'A', '')").arg(i)));
        return file;
    }
    void chooseFileMode()
    {
        runState().memberLinkOn = 1;
        open();
        child<QRadioButton>("optCorvale_1")->setChecked(true);
    }

    // What the file dialog that a button opens was set to.
    struct PickedFile
    {
        QStringList filters;
        QFileDialog::FileMode mode = QFileDialog::AnyFile;
        QString shownFilter; // as the dialog's type list names it
    };
    // Clicks the button and answers the file dialog it opens: picks the
    // file, or cancels when none is given.
    PickedFile pick(const char* button, const QString& file)
    {
        PickedFile seen;
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            auto* types = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
            seen = {dialog->nameFilters(), dialog->fileMode(), types ? types->currentText() : QString()};
            if (file.isEmpty()) {
                dialog->reject();
                return;
            }
            dialog->setDirectory(QFileInfo(file).absolutePath());
            dialog->selectFile(QFileInfo(file).fileName());
            QMetaObject::invokeMethod(dialog, "accept");
        });
        child<QPushButton>(QString::fromLatin1(button))->click();
        return seen;
    }

    test::ScriptedMessages messages;
    QTemporaryDir dir;
    std::unique_ptr<CandidateImportWindow> window;
    const QVariant none;
};

TEST_F(CandidateImportWindowTest, MapsAWorksheetAndImportsIt)
{
    const QString path =
        test::writeMarksWorkbook(dir.path(),
                                 {{"ROLL", "NAME", "FATHER", "CLASS", "MOBILE", "NOTES"},
                                  {101.0, "Ravi Kumar", none, "B", 98450.0, "x"},
                                  {"R-7", "Tara", "Raj", "B", none, none},
                                  {"r-7", "Tara Again", none, "B", none, none}},
                                 QStringLiteral("candidates.xlsx"), QStringLiteral("Intake"));
    open();
    EXPECT_FALSE(child<QGroupBox>("fraCorvale")->isVisible()) << "no member link: workbook mode only";
    EXPECT_FALSE(child<QPushButton>("Command11")->isVisible());
    EXPECT_FALSE(child<QCheckBox>("Check2_0")->isVisible()) << "no mapping before a workbook";

    ASSERT_TRUE(window->openWorkbook(path));
    EXPECT_EQ(child<QComboBox>("ComboSHEET")->currentText(), "Intake");
    // The fields are mapped by position; the required ones cannot be left out.
    for (int f = 0; f < CandidateFieldCount; ++f) {
        EXPECT_TRUE(child<QCheckBox>(QStringLiteral("Check2_%1").arg(f))->isChecked());
        EXPECT_EQ(columnList(f)->currentIndex(), f);
        EXPECT_EQ(columnList(f)->count(), 6);
    }
    EXPECT_EQ(child<QCheckBox>("Check2_1")->text(), "CANDIDATE NAME");
    EXPECT_FALSE(child<QCheckBox>("Check2_0")->isEnabled());
    EXPECT_TRUE(child<QCheckBox>("Check2_2")->isEnabled());
    EXPECT_EQ(child<QTableView>("DataGrid2")->model()->rowCount(), 3);
    EXPECT_EQ(child<QTableView>("DataGrid2")->model()->index(0, 0).data().toString(), "101");
    shoot("candidate-import-workbook");

    // The name's column chosen for the candidate ID leaves the name without one.
    chooseColumn(CandidateIdField, 1);
    EXPECT_EQ(columnList(NameField)->currentIndex(), -1);
    child<QPushButton>("CMDIMPORT")->click();
    EXPECT_EQ(messages.texts(), QStringList{"Invalid mapping for CANDIDATE NAME!"});
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM T609STUDENT").toInt(), 2);

    chooseColumn(CandidateIdField, 0);
    chooseColumn(NameField, 1);
    // Unticking FATHER clears its list.
    child<QCheckBox>("Check2_2")->click();
    EXPECT_FALSE(columnList(FatherField)->isEnabled());
    EXPECT_EQ(columnList(FatherField)->currentIndex(), -1);
    child<QRadioButton>("Option3_1")->setChecked(true); // REFRESH
    messages.shown.clear();
    child<QPushButton>("CMDIMPORT")->click();
    // The message carries no count.
    EXPECT_EQ(messages.texts(), QStringList{"RECORDS IMPORTED"});
    EXPECT_EQ(rows("SELECT ID, STID, NAME, FATHER, CLASS, PHONE FROM T609STUDENT ORDER BY ID"),
              (QStringList{"1|101|Ravi Kumar|<null>|B|98450", "2|102|Asha|Dev|A|<null>",
                           "3|R-7|Tara Again|<null>|B|<null>"}));

    // Without the heading row the columns are F1 ... and the first row is a candidate.
    child<QCheckBox>("Check4")->click();
    EXPECT_EQ(columnList(0)->itemText(0), "F1");
    EXPECT_EQ(child<QTableView>("DataGrid2")->model()->rowCount(), 4);
    child<QRadioButton>("Option3_2")->setChecked(true); // RESET
    messages.shown.clear();
    child<QPushButton>("CMDIMPORT")->click();
    EXPECT_EQ(column("SELECT STID FROM T609STUDENT ORDER BY ID"), (QVariantList{"ROLL", "101", "R-7"}));

    // CLEAR returns to no workbook; the import then does nothing.
    child<QPushButton>("cmdClear")->click();
    EXPECT_TRUE(child<QLineEdit>("Text3")->text().isEmpty());
    EXPECT_FALSE(columnList(0)->isVisible());
    messages.shown.clear();
    window->importWorkbook();
    EXPECT_TRUE(messages.texts().isEmpty());

    // A file that is no workbook is said to be so.
    ASSERT_FALSE(window->openWorkbook(dir.filePath("nothing.xlsx")));
    EXPECT_EQ(messages.texts(), QStringList{"INVALID EXCEL WORKBOOK!"});
}

// The mapping rows start hidden, their lists disabled; a workbook shows one
// row a field, each list directly below the one before and its box level
// with it; the boxes of the ID and of the fields a candidate needs cannot be
// unticked.
TEST_F(CandidateImportWindowTest, TheMappingRowsStandOneUnderTheOther)
{
    open();
    for (int f = 0; f < CandidateFieldCount; ++f) {
        EXPECT_FALSE(columnList(f)->isVisible()) << f;
        EXPECT_FALSE(columnList(f)->isEnabled()) << f;
        EXPECT_FALSE(child<QCheckBox>(QStringLiteral("Check2_%1").arg(f))->isVisible()) << f;
    }
    const QString path = test::writeMarksWorkbook(
        dir.path(), {{"ROLL", "NAME", "FATHER", "CLASS", "MOBILE"}, {101.0, "Ravi", "Om", "A", none}},
        QStringLiteral("rows.xlsx"), QStringLiteral("Intake"));
    ASSERT_TRUE(window->openWorkbook(path));
    QApplication::processEvents();
    auto box = [this](int f) { return child<QCheckBox>(QStringLiteral("Check2_%1").arg(f)); };
    const bool canUntick[] = {false, false, true, false, true};
    for (int f = 0; f < CandidateFieldCount; ++f) {
        EXPECT_TRUE(box(f)->isVisible()) << f;
        EXPECT_TRUE(columnList(f)->isEnabled()) << f;
        EXPECT_EQ(box(f)->isEnabled(), canUntick[f]) << f;
        // A box that cannot be unticked looks as any disabled box: no red caption.
        const QImage drawn = box(f)->grab().toImage();
        int red = 0;
        for (int y = 0; y < drawn.height(); ++y)
            for (int x = 0; x < drawn.width(); ++x) {
                const QColor c = drawn.pixelColor(x, y);
                red += c.red() > 150 && c.green() < 90 && c.blue() < 90;
            }
        EXPECT_EQ(red, 0) << f;
        EXPECT_EQ(box(f)->geometry().center().y(), columnList(f)->geometry().center().y()) << f;
        if (f == 0) continue;
        const QRect above = columnList(f - 1)->geometry();
        EXPECT_EQ(columnList(f)->x(), above.x()) << f;
        EXPECT_EQ(columnList(f)->y(), above.y() + above.height()) << f;
        EXPECT_EQ(box(f)->x(), box(f - 1)->x()) << f;
    }
}

// The import shows the hourglass from its mapping check on: a refused
// mapping is told under it, "RECORDS IMPORTED" once the pointer is back.
TEST_F(CandidateImportWindowTest, TheImportTellsARefusalUnderTheHourglassAndItsEndAfterIt)
{
    struct PointerMessages : test::ScriptedMessages
    {
        QList<bool> waiting;
        MessageAnswer present(const MessageRequest& request) override
        {
            const QCursor* pointer = QApplication::overrideCursor();
            waiting << (pointer && pointer->shape() == Qt::WaitCursor);
            return ScriptedMessages::present(request);
        }
    } pointers;
    const QString path =
        test::writeMarksWorkbook(dir.path(), {{"ROLL", "NAME", "CLASS"}, {501.0, "Ira", "D"}},
                                 QStringLiteral("three.xlsx"), QStringLiteral("Intake"));
    open();
    ASSERT_TRUE(window->openWorkbook(path));
    child<QPushButton>("CMDIMPORT")->click();
    child<QCheckBox>("Check2_2")->click();
    child<QCheckBox>("Check2_4")->click();
    chooseColumn(GroupField, 2);
    child<QPushButton>("CMDIMPORT")->click();
    EXPECT_EQ(pointers.texts(), (QStringList{"Invalid mapping for GROUP!", "RECORDS IMPORTED"}));
    EXPECT_EQ(pointers.waiting, (QList<bool>{true, false}));
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

// BROWSE asks for an existing workbook; the name picked, a link's own name
// when a link is picked, goes into the path box and the workbook is opened;
// a cancelled dialog changes nothing, and the working folder stays.
TEST_F(CandidateImportWindowTest, BrowseOpensTheWorkbookPickedInTheDialog)
{
    const QString real = test::writeMarksWorkbook(dir.path(), {{"ROLL", "NAME"}, {101.0, "Ravi"}},
                                                  QStringLiteral("real.xlsx"), QStringLiteral("Intake"));
    const QString link = dir.filePath("link.xlsx");
    ASSERT_TRUE(QFile::link(real, link));
    open();
    const QString workingFolder = QDir::currentPath();
    const PickedFile seen = pick("CMDBROWSE", link);
    EXPECT_EQ(seen.filters, QStringList{"Microsoft Excel Workbooks (*.xls;*.xlsx) (*.xls *.xlsx)"});
    EXPECT_EQ(seen.shownFilter, "Microsoft Excel Workbooks (*.xls;*.xlsx)");
    EXPECT_EQ(seen.mode, QFileDialog::ExistingFile);
    EXPECT_EQ(child<QLineEdit>("Text3")->text(), QDir::toNativeSeparators(link));
    EXPECT_EQ(child<QComboBox>("ComboSHEET")->currentText(), "Intake");
    EXPECT_EQ(child<QTableView>("DataGrid2")->model()->rowCount(), 1);
    EXPECT_EQ(QDir::currentPath(), workingFolder);

    pick("CMDBROWSE", QString());
    EXPECT_EQ(child<QLineEdit>("Text3")->text(), QDir::toNativeSeparators(link));
    EXPECT_EQ(child<QComboBox>("ComboSHEET")->currentText(), "Intake");
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join('|').toStdString();
}

// Opened, the window gives its controls the program's standard font.
TEST_F(CandidateImportWindowTest, OpeningGivesTheControlsTheStandardFont)
{
    runState().memberLinkOn = 1;
    open();
    for (const char* name : {"CMDBROWSE", "Text3", "Check4", "ComboSHEET", "Command3", "Label3_0"}) {
        auto* control = child<QWidget>(QString::fromLatin1(name));
        ASSERT_NE(control, nullptr) << name;
        EXPECT_EQ(control->font().family(), "MS Sans Serif") << name;
        EXPECT_EQ(control->font().pointSize(), 8) << name;
    }
}

// The two database-file buttons ask for an existing .mdb file and list
// what it holds; a cancelled dialog keeps the lists as they are.
TEST_F(CandidateImportWindowTest, TheFileButtonsListTheDatabasesPickedInTheDialog)
{
    const QString members = memberFile();
    const QString target = targetFile(2);
    chooseFileMode();
    const struct
    {
        const char* button;
        const char* list;
        QString file;
        QStringList listed;
    } cases[] = {{"Command3", "ListView1", members, {"1|Mira", "2|Asha", "4|Tara", "6|Ravi"}},
                 {"Command4", "ListView2", target, {"C1|Name 1", "C2|Name 2"}}};
    for (const auto& c : cases) {
        const PickedFile seen = pick(c.button, c.file);
        EXPECT_EQ(seen.filters, QStringList{"Microsoft Access Databases(*.mdb)"}) << c.button;
        EXPECT_EQ(seen.mode, QFileDialog::ExistingFile) << c.button;
        EXPECT_EQ(listed(c.list), c.listed) << c.button;
        pick(c.button, QString());
        EXPECT_EQ(listed(c.list), c.listed) << c.button << " after a cancelled dialog";
    }
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join('|').toStdString();
}

// Two sheets may carry one name: the one chosen is the one imported.
TEST_F(CandidateImportWindowTest, TwoSheetsOfOneNameAreChosenByTheirPlace)
{
    // Two workbooks of one sheet each, put together as two sheets "Intake".
    const QVariantList header{"ROLL", "NAME", "FATHER", "CLASS", "MOBILE"};
    const QString first = test::writeMarksWorkbook(dir.path(), {header, {101.0, "First", "Om", "A", none}},
                                                   QStringLiteral("first.xlsx"), QStringLiteral("Intake"));
    const QString second = test::writeMarksWorkbook(dir.path(), {header, {201.0, "Second", "Raj", "B", none}},
                                                    QStringLiteral("second.xlsx"), QStringLiteral("Intake"));
    const QString path = twoSheets(first, second, QStringLiteral("Intake"), QStringLiteral("twins.xlsx"));
    ASSERT_FALSE(path.isEmpty());

    open();
    ASSERT_TRUE(window->openWorkbook(path));
    auto* sheets = child<QComboBox>("ComboSHEET");
    ASSERT_EQ(sheets->count(), 2);
    EXPECT_EQ(sheets->itemText(1), "Intake");
    auto* grid = child<QTableView>("DataGrid2");
    EXPECT_EQ(grid->model()->index(0, 1).data().toString(), "First");
    sheets->setCurrentIndex(1);
    emit sheets->activated(1);
    ASSERT_EQ(grid->model()->rowCount(), 1);
    EXPECT_EQ(grid->model()->index(0, 0).data().toString(), "201");
    EXPECT_EQ(grid->model()->index(0, 1).data().toString(), "Second");
    child<QPushButton>("CMDIMPORT")->click();
    EXPECT_EQ(rows("SELECT STID, NAME, FATHER, CLASS FROM T609STUDENT ORDER BY ID"),
              (QStringList{"101|Ravi|Om|A", "102|Asha|Dev|A", "201|Second|Raj|B"}));
}

// A worksheet of three columns leaves the last fields without a column; a
// worksheet of a heading only changes nothing; coming back to the first maps
// every field afresh.
TEST_F(CandidateImportWindowTest, ShortAndEmptyWorksheetsLeaveTheMappingToTheOperator)
{
    const QString shortSheet = test::writeMarksWorkbook(
        dir.path(), {{"ROLL", "NAME", "CLASS"}, {401.0, "Mina", "C"}, {402.0, "Noor", "C"}},
        QStringLiteral("short.xlsx"), QStringLiteral("Short"));
    const QString headingOnly = test::writeMarksWorkbook(
        dir.path(), {{"ROLL", "NAME", "FATHER", "CLASS", "MOBILE"}}, QStringLiteral("heading.xlsx"));
    const QString path =
        twoSheets(shortSheet, headingOnly, QStringLiteral("Heading"), QStringLiteral("two.xlsx"));
    ASSERT_FALSE(path.isEmpty());
    open();
    ASSERT_TRUE(window->openWorkbook(path));
    EXPECT_EQ(columnList(FatherField)->currentText(), "CLASS");
    EXPECT_EQ(columnList(GroupField)->currentIndex(), -1);
    EXPECT_EQ(columnList(PhoneField)->currentIndex(), -1);

    // Each refusal names the first field that needs a column and has none.
    const struct
    {
        std::function<void()> act;
        const char* said;
    } steps[] = {
        {[] {}, "Invalid mapping for GROUP!"},
        // CLASS taken for GROUP leaves FATHER, still ticked, without one.
        {[this] { chooseColumn(GroupField, 2); }, "Invalid mapping for FATHER!"},
        {[this] { child<QCheckBox>("Check2_2")->click(); }, "Invalid mapping for OTHER!"},
        {[this] { child<QCheckBox>("Check2_4")->click(); }, "RECORDS IMPORTED"},
    };
    for (const auto& step : steps) {
        step.act();
        messages.shown.clear();
        child<QPushButton>("CMDIMPORT")->click();
        EXPECT_EQ(messages.texts(), QStringList{QString::fromLatin1(step.said)});
    }
    EXPECT_EQ(rows("SELECT ID, STID, NAME, FATHER, CLASS, PHONE FROM T609STUDENT WHERE ID > 2 ORDER BY ID"),
              (QStringList{"3|401|Mina|<null>|C|<null>", "4|402|Noor|<null>|C|<null>"}));
    shoot("candidate-import-short");

    // Nothing is reset after an import: the same sheet goes again, APPEND
    // skipping both candidates, and still says so.
    messages.shown.clear();
    child<QPushButton>("CMDIMPORT")->click();
    EXPECT_EQ(messages.texts(), QStringList{"RECORDS IMPORTED"});
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM T609STUDENT").toInt(), 4);

    auto* sheets = child<QComboBox>("ComboSHEET");
    ASSERT_EQ(sheets->count(), 2);
    sheets->setCurrentIndex(1);
    emit sheets->activated(1);
    EXPECT_EQ(child<QTableView>("DataGrid2")->model()->rowCount(), 0);
    EXPECT_FALSE(child<QCheckBox>("Check2_2")->isChecked()) << "the mapping stays as it was";
    EXPECT_EQ(columnList(GroupField)->currentText(), "CLASS");
    messages.shown.clear();
    child<QPushButton>("CMDIMPORT")->click();
    EXPECT_TRUE(messages.texts().isEmpty());
    shoot("candidate-import-heading-only");

    sheets->setCurrentIndex(0);
    emit sheets->activated(0);
    for (int f = 0; f < CandidateFieldCount; ++f)
        EXPECT_TRUE(child<QCheckBox>(QStringLiteral("Check2_%1").arg(f))->isChecked()) << f;
    EXPECT_EQ(columnList(FatherField)->currentText(), "CLASS");
    EXPECT_EQ(columnList(GroupField)->currentIndex(), -1);
}

// A worksheet the reader cannot take as a table (a cell in the last column
// over 200 rows) is told as "ERROR#", its number and the reason,
// critical: the preview stays empty and the mapping as it was.
TEST_F(CandidateImportWindowTest, ASheetThatCannotBeReadIsToldAsAnError)
{
    const QString path = test::writeSparseWorkbook(dir.path());
    open();
    ASSERT_TRUE(window->openWorkbook(path));
    ASSERT_EQ(child<QComboBox>("ComboSHEET")->count(), 2);
    child<QCheckBox>("Check2_2")->click(); // FATHER left out
    messages.shown.clear();
    child<QComboBox>("ComboSHEET")->setCurrentIndex(1);
    emit child<QComboBox>("ComboSHEET")->activated(1);
    ASSERT_EQ(messages.shown.size(), 1) << messages.texts().join(" / ").toStdString();
    EXPECT_TRUE(messages.shown[0].text.startsWith("ERROR#")) << messages.shown[0].text.toStdString();
    EXPECT_TRUE(messages.shown[0].text.contains("\rThe sheet Sparse"))
        << messages.shown[0].text.toStdString();
    EXPECT_EQ(messages.shown[0].icon, MessageIcon::Critical);
    EXPECT_EQ(child<QTableView>("DataGrid2")->model()->rowCount(), 0);
    EXPECT_FALSE(child<QCheckBox>("Check2_2")->isChecked()) << "the mapping stays as it was";
    EXPECT_TRUE(columnList(NameField)->isVisible());
}

// A date in a column that also holds texts is imported as the text the
// merge and the preview show for it, not as its day number; a day before
// 1899-12-30 (a negative day number) too. Opening and importing say nothing
// but "RECORDS IMPORTED".
TEST_F(CandidateImportWindowTest, ADateAmongTextsIsImportedAsItShows)
{
    const QString path = test::writeMarksWorkbook(dir.path(),
                                                  {{"ROLL", "NAME", "FATHER", "CLASS", "MOBILE"},
                                                   {301.0, "Dated", "Om", QDate(2024, 1, 5), none},
                                                   {302.0, "Lettered", "Dev", "B", none},
                                                   {303.0, "Early", "Raj", QDate(1850, 3, 1), none}},
                                                  QStringLiteral("dated.xlsx"), QStringLiteral("Intake"));
    open();
    ASSERT_TRUE(window->openWorkbook(path));
    EXPECT_EQ(child<QTableView>("DataGrid2")->model()->index(0, 3).data().toString(), "2024-01-05");
    EXPECT_EQ(child<QTableView>("DataGrid2")->model()->index(2, 3).data().toString(), "1850-03-01");
    child<QPushButton>("CMDIMPORT")->click();
    EXPECT_EQ(messages.texts(), QStringList{"RECORDS IMPORTED"});
    EXPECT_EQ(rows("SELECT STID, CLASS FROM T609STUDENT WHERE ID > 2 ORDER BY ID"),
              (QStringList{"301|2024-01-05", "302|B", "303|1850-03-01"}));
}

TEST_F(CandidateImportWindowTest, MovesMembersIntoADataFileAndSavesThem)
{
    const QString members = memberFile();
    const QString target = targetFile(0);
    {
        Connection db = Connection::openSqlite(target);
        QSqlQuery q(db.database());
        ASSERT_TRUE(q.exec("INSERT INTO T609STUDENT VALUES (5, '2', 'Asha', NULL, 'Grade 8', NULL)"));
    }
    {
        // Tara has one phone number only: her PHONE is empty.
        Connection db = Connection::openSqlite(members);
        QSqlQuery q(db.database());
        ASSERT_TRUE(q.exec("UPDATE T007MEMBER SET PH1=NULL, PH2='401' WHERE REFID=4"));
    }
    runState().memberLinkOn = 1;
    open();
    // With the link the window opens in the workbook mode, both modes offered.
    EXPECT_TRUE(child<QRadioButton>("optCorvale_0")->isVisible());
    EXPECT_TRUE(child<QRadioButton>("optCorvale_0")->isChecked());
    EXPECT_TRUE(child<QWidget>("FrameMain")->isVisible());
    for (const char* hidden : {"Command11", "Command2", "Frame5"})
        EXPECT_FALSE(child<QWidget>(QString::fromLatin1(hidden))->isVisible()) << hidden;
    auto* fileMode = child<QRadioButton>("optCorvale_1");
    ASSERT_TRUE(fileMode->isVisible());
    fileMode->setChecked(true);
    EXPECT_TRUE(child<QWidget>("Frame5")->isVisible());
    EXPECT_FALSE(child<QWidget>("FrameMain")->isVisible());
    EXPECT_TRUE(child<QPushButton>("Command11")->isVisible());

    // The data database file opened as a source has no members: an invalid member database.
    window->showMemberFile(target);
    EXPECT_EQ(messages.texts(), QStringList{"INVALID DATABASE!"});
    messages.shown.clear();
    // A file that is no database at all: "ERROR#", the number, the reason.
    const QString notADatabase = dir.filePath("notadb.mdb");
    {
        QFile junk(notADatabase);
        ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
        junk.write("just some text, not a database\n");
    }
    for (const bool asTarget : {false, true}) {
        asTarget ? window->showTargetFile(notADatabase) : window->showMemberFile(notADatabase);
        ASSERT_EQ(messages.texts().size(), 1) << asTarget;
        EXPECT_TRUE(messages.texts().first().startsWith("ERROR#")) << messages.texts().first().toStdString();
        EXPECT_TRUE(messages.texts().first().contains("\r")) << messages.texts().first().toStdString();
        messages.shown.clear();
    }
    EXPECT_EQ(child<QCheckBox>("Check3")->text(), "APPEND TO EXISITING");
    // A listing with rows unticks SELECT ALL.
    child<QCheckBox>("Check5")->setChecked(true);
    window->showMemberFile(members);
    EXPECT_FALSE(child<QCheckBox>("Check5")->isChecked());
    EXPECT_EQ(listed("ListView1"), (QStringList{"1|Mira", "2|Asha", "4|Tara", "6|Ravi"}));
    EXPECT_EQ(child<QLabel>("Label3_0")->text(), "4");
    EXPECT_EQ(child<QTreeWidget>("ListView1")->topLevelItem(2)->text(4), "");
    EXPECT_EQ(child<QTreeWidget>("ListView1")->topLevelItem(3)->text(4), ":600");
    window->showTargetFile(target);
    EXPECT_EQ(listed("ListView2"), QStringList{"2|Asha"});

    auto* source = child<QTreeWidget>("ListView1");
    source->topLevelItem(1)->setCheckState(0, Qt::Checked); // 2, held already
    source->topLevelItem(3)->setCheckState(0, Qt::Checked); // 6
    child<QCheckBox>("Check3")->setChecked(true);
    child<QPushButton>("cmdDown")->click();
    EXPECT_EQ(listed("ListView2"), (QStringList{"2|Asha", "6|Ravi"}));
    EXPECT_EQ(child<QLabel>("Label3_1")->text(), "2");
    shoot("candidate-import-files");

    // Unsaved: closing asks, No keeps the window and the changes.
    messages.answer(MessageAnswer::No);
    EXPECT_FALSE(window->close());
    EXPECT_EQ(messages.texts(), QStringList{"Data Not Saved, Continue?"});
    child<QPushButton>("Command11")->click();
    {
        Connection db = Connection::openSqlite(target);
        EXPECT_EQ(test::rowTexts(db, "SELECT ID, STID, NAME, CLASS, PHONE FROM T609STUDENT ORDER BY ID"),
                  (QStringList{"5|2|Asha|Grade 8|<null>", "6|6|Ravi|Grade 7|:600"}));
    }

    // SELECT ALL and a replacing transfer, undone.
    child<QCheckBox>("Check5")->click();
    child<QCheckBox>("Check3")->setChecked(false);
    child<QPushButton>("cmdDown")->click();
    EXPECT_EQ(listed("ListView2"), (QStringList{"1|Mira", "2|Asha", "4|Tara", "6|Ravi"}));
    child<QPushButton>("Command2")->click();
    EXPECT_EQ(listed("ListView2"), (QStringList{"2|Asha", "6|Ravi"}));

    // A foreign Access file is never a target.
    const QString access = dir.filePath("foreign.mdb");
    test::writeAccessLookalike(access);
    messages.shown.clear();
    window->showTargetFile(access);
    ASSERT_EQ(messages.texts().size(), 1);
    EXPECT_TRUE(messages.texts().first().contains("cannot be written"))
        << messages.texts().first().toStdString();
    EXPECT_EQ(listed("ListView2"), (QStringList{"2|Asha", "6|Ravi"}));

    messages.shown.clear();
    EXPECT_TRUE(window->close());
    EXPECT_TRUE(messages.texts().isEmpty()) << "nothing unsaved";
}

TEST_F(CandidateImportWindowTest, TheDatabaseFileModeCountsAsUnsavedUntilATargetIsOpened)
{
    chooseFileMode();
    // CLEAR stays in the button strip in both modes.
    EXPECT_TRUE(child<QPushButton>("cmdClear")->isVisible());

    // No target opened yet in this run: closing asks, and No keeps the window.
    messages.answer(MessageAnswer::No);
    EXPECT_FALSE(window->close());
    EXPECT_EQ(messages.texts(), QStringList{"Data Not Saved, Continue?"});
    ASSERT_EQ(messages.shown.size(), 1);
    EXPECT_EQ(messages.shown[0].caption, "Import");
    EXPECT_EQ(messages.shown[0].buttons, MessageButtons::YesNo);
    EXPECT_EQ(messages.shown[0].icon, MessageIcon::Question);
    messages.shown.clear();
    messages.answer(MessageAnswer::Yes);
    EXPECT_TRUE(window->close());
    EXPECT_EQ(messages.texts(), QStringList{"Data Not Saved, Continue?"});

    // Yes counted as saved: the next opening closes without a word, in
    // either mode; the workbook mode never asks.
    messages.shown.clear();
    chooseFileMode();
    EXPECT_TRUE(window->close());
    CandidateImportWindow::targetSaved() = false;
    open();
    EXPECT_TRUE(window->close());
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join(" / ").toStdString();
}

TEST_F(CandidateImportWindowTest, AReplacingTransferDropsTheTargetRowsAndNumbersFromOne)
{
    const QString members = memberFile();
    const QString target = targetFile(40);
    chooseFileMode();
    window->showMemberFile(members);
    window->showTargetFile(target);
    EXPECT_EQ(child<QLabel>("Label3_1")->text(), "40");
    auto* source = child<QTreeWidget>("ListView1");
    child<QCheckBox>("Check3")->setChecked(false);

    // Nothing ticked: every target row goes all the same, and nothing counts as unsaved.
    child<QPushButton>("cmdDown")->click();
    EXPECT_TRUE(listed("ListView2").isEmpty());
    EXPECT_EQ(child<QLabel>("Label3_1")->text(), "0");
    EXPECT_TRUE(CandidateImportWindow::targetSaved());
    child<QPushButton>("Command2")->click();
    EXPECT_EQ(listed("ListView2").size(), 40);

    // Members 1, 2 and 6 ticked: numbered from 1 in list order; the file is
    // untouched until SAVE, which replaces its 40 rows.
    for (int i : {0, 1, 3})
        source->topLevelItem(i)->setCheckState(0, Qt::Checked);
    child<QPushButton>("cmdDown")->click();
    EXPECT_FALSE(CandidateImportWindow::targetSaved());
    EXPECT_EQ(listed("ListView2"), (QStringList{"1|Mira", "2|Asha", "6|Ravi"}));
    {
        Connection db = Connection::openSqlite(target);
        EXPECT_EQ(test::rowTexts(db, "SELECT COUNT(*) FROM T609STUDENT"), QStringList{"40"});
    }
    child<QPushButton>("Command11")->click();
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join(" / ").toStdString();
    {
        Connection db = Connection::openSqlite(target);
        EXPECT_EQ(test::rowTexts(db, "SELECT ID, STID, NAME FROM T609STUDENT ORDER BY ID"),
                  (QStringList{"1|1|Mira", "2|2|Asha", "3|6|Ravi"}));
    }
    EXPECT_TRUE(window->close());
}

// The help button, tool tip "Help", opens the window's help page on the
// maker's web host.
TEST_F(CandidateImportWindowTest, TheHelpButtonOpensTheWindowsHelpPage)
{
    test::OpenedPages pages;
    const QString saved = runState().install.supportPage;
    runState().install.supportPage = QStringLiteral("https://vendrel.example.org/support");
    open();
    auto* help = child<QPushButton>("imgHelp");
    ASSERT_NE(help, nullptr);
    EXPECT_EQ(help->toolTip(), "Help");
    help->click();
    runState().install.supportPage = saved;
    ASSERT_EQ(pages.opened.size(), 1);
    EXPECT_EQ(pages.opened[0].toString(),
              "https://vendrel.example.org/webinfo/Help.aspx?ModuleId=24&TopID=175&GRP=DUZ");
    EXPECT_TRUE(messages.texts().isEmpty());
}

// The captions follow the chosen language's texts by number; a caption the
// language has no text for keeps its own.
TEST_F(CandidateImportWindowTest, CaptionsOfTheLanguage)
{
    const struct
    {
        const char* control;
        int number;
    } captions[] = {{"Label1_2", 972},  {"optCorvale_0", 965}, {"optCorvale_1", 1315}, {"Command11", 22},
                    {"Command2", 1312}, {"cmdClear", 708},     {"UniLabel1", 973},     {"Label4", 974},
                    {"CMDBROWSE", 784}, {"Check4", 976},       {"Label2", 977},        {"Option3_0", 978},
                    {"Option3_1", 979}, {"Option3_2", 980},    {"CMDIMPORT", 490},     {"UniLabel2", 975},
                    {"Check5", 275},    {"Command3", 1313},    {"Check3", 978}};
    int id = 900000;
    for (const auto& c : captions)
        if (c.number != 1313)
            exec(QStringLiteral("INSERT INTO T000MASTER (ID, NAME, MSTID, CRIT1, CRIT2, DESCR) VALUES "
                                "(?, 't', 5000, 7, ?, ?)"),
                 {++id, c.number, QStringLiteral("T%1").arg(c.number)});
    ASSERT_TRUE(loadLanguage(7).ok());
    runState().memberLinkOn = 1;
    open();
    for (const auto& c : captions) {
        auto* control = child<QWidget>(QString::fromLatin1(c.control));
        ASSERT_NE(control, nullptr) << c.control;
        EXPECT_EQ(control->property("text").toString(), c.number == 1313
                                                            ? QStringLiteral("SHOW CORVALE DATA")
                                                            : QStringLiteral("T%1").arg(c.number))
            << c.control;
    }
}

// The mapping's field captions come from program setting 48 when it holds
// exactly five comma-separated pieces, taken as they stand; otherwise the
// five default labels.
TEST_F(CandidateImportWindowTest, FieldCaptionsComeFromSetting48)
{
    const struct
    {
        const char* setting;
        QStringList captions;
    } cases[] = {
        {"ROLL NO,STUDENT,PARENT,BATCH,MOBILE", {"ROLL NO", "STUDENT", "PARENT", "BATCH", "MOBILE"}},
        {" ROLL , STUDENT,PARENT ,BATCH,", {" ROLL ", " STUDENT", "PARENT ", "BATCH", ""}},
        {"ROLL NO,STUDENT,PARENT", {"CANDIDATE ID", "CANDIDATE NAME", "FATHER", "GROUP", "OTHER"}},
        {"ROLL NO", {"CANDIDATE ID", "CANDIDATE NAME", "FATHER", "GROUP", "OTHER"}},
    };
    for (const auto& c : cases) {
        exec(QStringLiteral("UPDATE T000MASTER SET DESCR=? WHERE MSTID=602 AND ID=48"),
             {QString::fromLatin1(c.setting)});
        open();
        QStringList shown;
        for (int f = 0; f < CandidateFieldCount; ++f)
            shown << child<QCheckBox>(QStringLiteral("Check2_%1").arg(f))->text();
        EXPECT_EQ(shown, c.captions) << c.setting;
    }
}

// A SAVE that fails says "ERROR#" with the number and the reason; it counts
// as saved all the same, and the changes it could not write stay pending
// for the next SAVE.
TEST_F(CandidateImportWindowTest, AFailedSaveIsToldAndKeepsTheChangesPending)
{
    const QString members = memberFile();
    const QString target = targetFile(2);
    const QString away = target + QStringLiteral(".away");
    chooseFileMode();
    window->showMemberFile(members);
    window->showTargetFile(target);
    child<QTreeWidget>("ListView1")->topLevelItem(0)->setCheckState(0, Qt::Checked);
    child<QCheckBox>("Check3")->setChecked(true);
    child<QPushButton>("cmdDown")->click();
    ASSERT_FALSE(CandidateImportWindow::targetSaved());

    ASSERT_TRUE(QFile::rename(target, away));
    ASSERT_TRUE(QDir().mkdir(target)) << "a folder where the file was: nothing can be written";
    child<QPushButton>("Command11")->click();
    ASSERT_EQ(messages.texts().size(), 1);
    EXPECT_TRUE(messages.texts().first().startsWith("ERROR#")) << messages.texts().first().toStdString();
    EXPECT_TRUE(messages.texts().first().contains("\r")) << messages.texts().first().toStdString();
    EXPECT_TRUE(CandidateImportWindow::targetSaved());
    messages.shown.clear();

    ASSERT_TRUE(QDir().rmdir(target));
    ASSERT_TRUE(QFile::rename(away, target));
    child<QPushButton>("Command11")->click();
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join(" / ").toStdString();
    Connection db = Connection::openSqlite(target);
    EXPECT_EQ(test::rowTexts(db, "SELECT STID, NAME FROM T609STUDENT ORDER BY ID"),
              (QStringList{"C1|Name 1", "C2|Name 2", "1|Mira"}));
}

// Both lists of the database-file mode show the same five fixed headers,
// the ID column 1000 twips wide and the others 3000 (15 twips a pixel).
TEST_F(CandidateImportWindowTest, BothListsShowTheFixedHeadersAtTheirWidths)
{
    chooseFileMode();
    for (const char* name : {"ListView1", "ListView2"}) {
        auto* list = child<QTreeWidget>(QString::fromLatin1(name));
        ASSERT_NE(list, nullptr);
        QStringList headers;
        QList<int> widths;
        for (int c = 0; c < list->columnCount(); ++c) {
            headers << list->headerItem()->text(c);
            widths << list->columnWidth(c);
        }
        EXPECT_EQ(headers, (QStringList{"CANDIDATE ID", "NAME", "FATHER NAME", "GROUP/BATCH", "PHONE/OTHER"}))
            << name;
        EXPECT_EQ(widths, (QList<int>{67, 200, 200, 200, 200})) << name;
    }
    // The two lists share the frame's width and its height half and half,
    // the button strip between them; the window's buttons keep to its right.
    QApplication::processEvents();
    auto place = [this](const char* name) {
        QWidget* w = child<QWidget>(QString::fromLatin1(name));
        return QRect(w->mapTo(window.get(), QPoint(0, 0)), w->size());
    };
    const QRect source = place("ListView1"), strip = place("picData"), target = place("ListView2");
    EXPECT_EQ(source.width(), target.width());
    EXPECT_LE(std::abs(source.height() - target.height()), 1) << "an odd pixel goes to one of them";
    EXPECT_GE(strip.top(), source.bottom());
    EXPECT_GE(target.top(), strip.bottom());
    EXPECT_GE(source.width(), place("Frame5").width() - 24);
    EXPECT_LE(window->width() - place("FrameBTN").right(), 24);
}

// Choosing another target file closes the one before: its unsaved rows go
// without a question, also when the new file cannot be opened, and SAVE and
// UNDO then have nothing to act on.
TEST_F(CandidateImportWindowTest, AnotherTargetFileDropsTheUnsavedRowsWithoutAQuestion)
{
    const QString members = memberFile();
    const QString first = targetFile(2, QStringLiteral("first.mdb"));
    const QString second = targetFile(3, QStringLiteral("second.mdb"));
    const QString notADatabase = dir.filePath("notadb.mdb");
    {
        QFile junk(notADatabase);
        ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
        junk.write("just some text, not a database\n");
    }
    chooseFileMode();
    window->showMemberFile(members);
    auto* source = child<QTreeWidget>("ListView1");
    child<QCheckBox>("Check3")->setChecked(true);

    window->showTargetFile(first);
    source->topLevelItem(0)->setCheckState(0, Qt::Checked);
    child<QPushButton>("cmdDown")->click();
    ASSERT_EQ(listed("ListView2").size(), 3);
    ASSERT_FALSE(CandidateImportWindow::targetSaved());
    window->showTargetFile(second);
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join(" / ").toStdString();
    EXPECT_EQ(listed("ListView2"), (QStringList{"C1|Name 1", "C2|Name 2", "C3|Name 3"}));
    EXPECT_TRUE(CandidateImportWindow::targetSaved());

    // Moved into the second file, then a file that is no database chosen:
    // it is told, the list stays, and nothing reaches the second file.
    child<QPushButton>("cmdDown")->click();
    ASSERT_EQ(listed("ListView2").size(), 4);
    window->showTargetFile(notADatabase);
    ASSERT_EQ(messages.texts().size(), 1);
    EXPECT_TRUE(messages.texts().first().startsWith("ERROR#")) << messages.texts().first().toStdString();
    messages.shown.clear();
    EXPECT_EQ(listed("ListView2").size(), 4);
    child<QPushButton>("Command11")->click();
    child<QPushButton>("Command2")->click();
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join(" / ").toStdString();
    EXPECT_EQ(listed("ListView2").size(), 4) << "UNDO without a target lists nothing anew";
    for (const QString& file : {first, second}) {
        Connection db = Connection::openSqlite(file);
        EXPECT_EQ(test::rowTexts(db, "SELECT COUNT(*) FROM T609STUDENT"),
                  QStringList{file == first ? "2" : "3"})
            << file.toStdString();
    }
}

// Closing the window leaves the target file open with what it holds
// pending: the next opening starts with empty lists, and its UNDO and SAVE
// act on that file.
TEST_F(CandidateImportWindowTest, TheTargetFileOutlivesTheWindow)
{
    const QString target = targetFile(3);
    chooseFileMode();
    window->showTargetFile(target);
    child<QCheckBox>("Check3")->setChecked(false);
    // Nothing ticked: every row is marked deleted, and nothing counts as unsaved.
    child<QPushButton>("cmdDown")->click();
    EXPECT_TRUE(listed("ListView2").isEmpty());
    EXPECT_TRUE(window->close());
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join(" / ").toStdString();

    chooseFileMode();
    EXPECT_TRUE(listed("ListView2").isEmpty());
    EXPECT_EQ(child<QLabel>("Label3_0")->text(), "0");
    EXPECT_EQ(child<QLabel>("Label3_1")->text(), "0");
    child<QPushButton>("Command2")->click();
    EXPECT_EQ(listed("ListView2"), (QStringList{"C1|Name 1", "C2|Name 2", "C3|Name 3"}));
    child<QPushButton>("cmdDown")->click();
    EXPECT_TRUE(window->close());

    chooseFileMode();
    child<QPushButton>("Command11")->click();
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join(" / ").toStdString();
    Connection db = Connection::openSqlite(target);
    EXPECT_EQ(test::rowTexts(db, "SELECT COUNT(*) FROM T609STUDENT"), QStringList{"0"});
}

// A row without a name ends its list with "ERROR#": the rows before it
// stay listed, the count is that of every row read, and only the rows
// listed can be moved.
TEST_F(CandidateImportWindowTest, ARowWithoutANameEndsItsList)
{
    const QString members = memberFile();
    const QString target = targetFile(3);
    {
        Connection db = Connection::openSqlite(members);
        QSqlQuery q(db.database());
        ASSERT_TRUE(q.exec("UPDATE T007MEMBER SET NAME=NULL WHERE REFID=4"));
    }
    chooseFileMode();
    window->showMemberFile(members);
    ASSERT_EQ(messages.texts().size(), 1);
    EXPECT_EQ(messages.texts().first(), "ERROR#94\rInvalid use of Null");
    EXPECT_EQ(listed("ListView1"), (QStringList{"1|Mira", "2|Asha"}));
    EXPECT_EQ(child<QLabel>("Label3_0")->text(), "4");
    messages.shown.clear();

    window->showTargetFile(target);
    child<QCheckBox>("Check5")->click();
    child<QCheckBox>("Check3")->setChecked(true);
    child<QPushButton>("cmdDown")->click();
    EXPECT_EQ(listed("ListView2"), (QStringList{"C1|Name 1", "C2|Name 2", "C3|Name 3", "1|Mira", "2|Asha"}));
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join(" / ").toStdString();
    child<QPushButton>("Command2")->click();

    {
        Connection db = Connection::openSqlite(target);
        QSqlQuery q(db.database());
        ASSERT_TRUE(q.exec("UPDATE T609STUDENT SET NAME=NULL WHERE STID='C2'"));
    }
    window->showTargetFile(target);
    ASSERT_EQ(messages.texts().size(), 1);
    EXPECT_EQ(messages.texts().first(), "ERROR#94\rInvalid use of Null");
    EXPECT_EQ(listed("ListView2"), QStringList{"C1|Name 1"});
    EXPECT_EQ(child<QLabel>("Label3_1")->text(), "3");
}

} // namespace
