// The results window offscreen on a data database with two tests, three
// classes and 40 candidates: the lists, the way from a ticked test to a
// previewed mark list and its PDF files, exporting the search, and
// deleting results.

#include "../../platform/report/PdfText.h"
#include "../../reports/ReportTestData.h"
#include "../ResultsTestData.h"

#include "core/Database.h"
#include "core/Language.h"
#include "core/PanelPassword.h"
#include "platform/office/XlsxReader.h"
#include "platform/report/ui/QtChartPainter.h"
#include "results/ui/ResultUploadRunner.h"
#include "results/ui/ResultsWindow.h"
#include "shell/Extension.h"
#include "shell/ModuleOpener.h"
#include "support/OpenedPages.h"
#include "support/ScriptedMessages.h"
#include "support/TempProgramFolder.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QCursor>
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <utility>

using namespace vendrel;

namespace {

class ResultsWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(db.conn.isOpen()) << db.error.toStdString();
        test::addSchoolResults(db);
        folder.state().dataConnection = db.conn;
        folder.state().panelPasswordProtected = 0;
        folder.state().GORGNAME = QStringLiteral("Hill School");
    }
    void TearDown() override { folder.state().dataConnection = Connection(); }

    template <typename T> static T* child(QWidget& w, const char* name)
    {
        auto* c = w.findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(c, nullptr) << name;
        return c;
    }
    static QStringList texts(QTreeWidget* list, bool tickedOnly = false)
    {
        QStringList t;
        for (int i = 0; i < list->topLevelItemCount(); ++i) {
            QTreeWidgetItem* item = list->topLevelItem(i);
            if (!tickedOnly || item->checkState(0) == Qt::Checked) t << item->text(0);
        }
        return t;
    }
    static void tick(QTreeWidget* list, const QString& text, bool on = true)
    {
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            if (list->topLevelItem(i)->text(0) == text) {
                list->topLevelItem(i)->setCheckState(0, on ? Qt::Checked : Qt::Unchecked);
                return;
            }
        ADD_FAILURE() << "no item " << text.toStdString();
    }
    // Saves a picture of the window for a look at its layout (VENDREL_SHOTS names the folder).
    static void shoot(QWidget& w, const char* name)
    {
        const QString shots = qEnvironmentVariable("VENDREL_SHOTS");
        if (shots.isEmpty()) return;
        w.resize(1280, 760);
        w.show();
        QApplication::processEvents();
        w.grab().save(shots + QLatin1Char('/') + QLatin1String(name) + QStringLiteral(".png"));
    }
    int scoreRows(const char* where)
    {
        return database()
            .query(QStringLiteral("SELECT COUNT(*) AS N FROM T601DATA WHERE ") + QLatin1String(where),
                   db.conn)
            ->value("N")
            .toInt();
    }

    // Test 103 "BIOLOGY" on sheet 231: questions 1 to 3 keyed A (subject 1,
    // basic scheme). Candidate 1001 reads A for all three.
    void addBiologyTest()
    {
        db.addTest(103, QStringLiteral("BIOLOGY"), QDate(2026, 12, 1));
        db.addTestSubject(103, 1, 3, 0);
        const QString insert = QStringLiteral("INSERT INTO T603ANSWER (EXID, SHEETID, BLOCKID, HOR, VER, "
                                              "BASICANS, SUBID, QTYPEID, BLOCKTYPE, TAGID, "
                                              "MQNO) VALUES (103, 231, ?, 4, 1, ?, ?, ?, ?, 0, ?)");
        db.exec(insert, {"Info", QVariant(), 0, 0, 5, "Info"});
        for (const char* q : {"1", "2", "3"})
            db.exec(insert, {q, "A", 1, 0, 0, q});
        {
            QString why;
            Connection values =
                Connection::openSqlite(folder.state().GDATAPATH + "OMRVALUE_231(103).mdb", &why, true);
            ASSERT_TRUE(values.isOpen()) << why.toStdString();
            for (const char* sql :
                 {"CREATE TABLE TBLDATA (ID INTEGER PRIMARY KEY, SHEETID INTEGER, FRMID TEXT, STN INTEGER, "
                  "STS "
                  "TEXT, C1N INTEGER, C1S TEXT, C2N INTEGER, C2S TEXT, C3N INTEGER, C3S TEXT, FILENM TEXT, "
                  "READTIME TEXT, BLKNM TEXT, READVAL TEXT, SHEETREADID INTEGER)",
                  "CREATE TABLE TBLPHOTO (ID INTEGER PRIMARY KEY, SHEETID INTEGER, FRMID TEXT, STN INTEGER, "
                  "STS "
                  "TEXT, PICTYPE INTEGER, PIC BLOB, SHEETREADID INTEGER)",
                  "INSERT INTO TBLDATA (SHEETID, FRMID, STN, STS, C1N, BLKNM, READVAL, SHEETREADID) VALUES "
                  "(231, '1001', 0, '0', 103, 'Info', '1001', 1), (231, '1001', 0, '1', 103, '1', 'A', 1), "
                  "(231, '1001', 0, '2', 103, '2', 'A', 1), (231, '1001', 0, '3', 103, '3', 'A', 1)",
                  "INSERT INTO TBLPHOTO (SHEETID, FRMID, STN, STS, PICTYPE, PIC, SHEETREADID) VALUES "
                  "(231, '1001', 0, '0', 1, X'00', 1)"})
                ASSERT_TRUE(database().execute(QString::fromLatin1(sql), values).ok()) << sql;
            values.close();
        }
    }
    Connection valueDatabase()
    {
        return Connection::openSqlite(folder.state().GDATAPATH + "OMRVALUE_231(103).mdb");
    }

    test::TempProgramFolder folder;
    test::ScriptedMessages messages;
    test::ScoreTestDatabase db{SqlEngine::Sqlite};
};

// Upload commands that only record which window ran which command.
class RecordingUploads final : public ResultUploadRunner
{
public:
    bool run(ResultsWindow& window, const QString& command) const override
    {
        runs.append({&window, command});
        return true;
    }
    mutable QList<std::pair<ResultsWindow*, QString>> runs;
};

} // namespace

TEST_F(ResultsWindowTest, UploadButtonsRunTheInstalledUploadCommandsAndAreOffWithoutThem)
{
    const char* const buttons[] = {"cmdUploadTest", "cmdUploadValues", "cmdExportSheets", "cmdUploadSheets",
                                   "cmdDeleteValues"};
    {
        ResultsWindow w;
        for (const char* name : buttons)
            EXPECT_FALSE(child<QPushButton>(w, name)->isEnabled()) << name;
    }
    struct Installed
    {
        RecordingUploads* uploads;
        Installed()
        {
            auto made = std::make_unique<RecordingUploads>();
            uploads = made.get();
            Extension<ResultUploadRunner>::install(std::move(made));
        }
        ~Installed() { Extension<ResultUploadRunner>::remove(); }
    } installed;
    ResultsWindow w;
    for (const char* name : buttons) {
        auto* button = child<QPushButton>(w, name);
        EXPECT_TRUE(button->isEnabled()) << name;
        button->click();
    }
    const QList<std::pair<ResultsWindow*, QString>>& runs = installed.uploads->runs;
    ASSERT_EQ(size_t(runs.size()), std::size(buttons));
    for (size_t i = 0; i < std::size(buttons); ++i) {
        EXPECT_EQ(runs[qsizetype(i)].first, &w);
        EXPECT_EQ(runs[qsizetype(i)].second, QString::fromLatin1(buttons[i]));
    }
}

TEST_F(ResultsWindowTest, ListsFillAndFollowTheTicks)
{
    ResultsWindow w;
    auto* tests = child<QTreeWidget>(w, "ListViewEXAM");
    auto* groups = child<QTreeWidget>(w, "ListViewGROUP");
    auto* subjects = child<QTreeWidget>(w, "ListViewSUB");
    auto* series = child<QTreeWidget>(w, "ListViewTYPE");
    EXPECT_EQ(w.windowTitle(), "VIEW RESULT");
    EXPECT_EQ(texts(tests), (QStringList{"102 [CHEMISTRY]", "101 [PHYSICS]"}));
    EXPECT_EQ(tests->topLevelItem(0)->text(2), "27");
    EXPECT_EQ(tests->topLevelItem(1)->text(2), "40");
    EXPECT_EQ(texts(groups), (QStringList{"7A", "7B", "8A"}));
    EXPECT_EQ(texts(series), (QStringList{"A", "B"}));
    EXPECT_TRUE(texts(subjects).isEmpty());
    EXPECT_EQ(child<QComboBox>(w, "DataComboSearch")->currentText(), "SCORE LIST");
    EXPECT_EQ(child<QComboBox>(w, "DataComboORD")->currentText(), "RollNo Order");
    EXPECT_FALSE(child<QComboBox>(w, "RepCombo")->isEnabled());
    EXPECT_FALSE(child<QPushButton>(w, "cmdExport")->isEnabled());
    EXPECT_FALSE(child<QPushButton>(w, "cmdPreview")->isEnabled());

    // A ticked test loads its subjects and narrows the groups to its candidates'.
    tick(tests, "102 [CHEMISTRY]");
    EXPECT_EQ(w.selection().tests, QList<qint64>{102});
    EXPECT_EQ(texts(subjects, true), QStringList{"CHEMISTRY"});
    EXPECT_EQ(w.selection().subjects, QList<qint64>{2});
    EXPECT_EQ(texts(groups), (QStringList{"7A", "7B"}));

    // "TEST IDs" ticks every test.
    child<QCheckBox>(w, "CheckALL")->click();
    EXPECT_EQ(w.selection().tests, (QList<qint64>{102, 101}));
    EXPECT_EQ(texts(subjects, true), (QStringList{"PHYSICS", "CHEMISTRY"}));
    child<QCheckBox>(w, "CheckALL")->click();
    EXPECT_TRUE(w.selection().tests.isEmpty());
    EXPECT_EQ(texts(groups), (QStringList{"7A", "7B", "8A"}));

    // A ticked series ticks its tests; a ticked class shows the tests of its candidates.
    tick(series, "A");
    EXPECT_EQ(texts(tests, true), QStringList{"101 [PHYSICS]"});
    EXPECT_EQ(w.selection().tests, QList<qint64>{101});
    tick(series, "A", false);
    EXPECT_TRUE(w.selection().tests.isEmpty());
    tick(groups, "8A");
    EXPECT_EQ(w.selection().groupNames, QStringList{"8A"});
    EXPECT_EQ(texts(tests), QStringList{"101 [PHYSICS]"});

    // The group filter is a prefix; the tests of a group it hides are no longer the only ones shown.
    child<QLineEdit>(w, "TextGRP")->setText("7");
    EXPECT_EQ(texts(groups), (QStringList{"7A", "7B"}));
    EXPECT_TRUE(w.selection().groupNames.isEmpty());
    EXPECT_EQ(texts(tests), (QStringList{"102 [CHEMISTRY]", "101 [PHYSICS]"}));
    shoot(w, "REPOMR-lists");
}

TEST_F(ResultsWindowTest, SortingTheTestListByRecordsAndDate)
{
    db.addTest(90, QStringLiteral("HISTORY"), QDate(2025, 1, 5));
    db.exec("INSERT INTO T603ANSWER (EXID, SHEETID, SUBID) VALUES (90, 231, 1)");
    for (int n = 1; n <= 9; ++n)
        db.addScore(90, 1, QString::number(1000 + n), n);
    ResultsWindow w;
    auto* tests = child<QTreeWidget>(w, "ListViewEXAM");
    QHeaderView* header = tests->header();
    const auto column = [tests](int c) {
        QStringList t;
        for (int i = 0; i < tests->topLevelItemCount(); ++i)
            t << tests->topLevelItem(i)->text(c);
        return t;
    };
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    // A click on the heading as the operator makes it (the header's own
    // handling of the click included).
    const auto clickHeading = [header](int c) {
        QTest::mouseClick(
            header->viewport(), Qt::LeftButton, {},
            QPoint(header->sectionViewportPosition(c) + header->sectionSize(c) / 2, header->height() / 2));
    };
    clickHeading(2);
    EXPECT_EQ(column(2), (QStringList{"9", "27", "40"}));
    clickHeading(2);
    EXPECT_EQ(column(2), (QStringList{"40", "27", "9"}));
    clickHeading(2);
    EXPECT_EQ(column(2), (QStringList{"9", "27", "40"}));
    clickHeading(1);
    EXPECT_EQ(column(0), (QStringList{"90 [HISTORY]", "101 [PHYSICS]", "102 [CHEMISTRY]"}));
    clickHeading(1);
    EXPECT_EQ(column(0), (QStringList{"102 [CHEMISTRY]", "101 [PHYSICS]", "90 [HISTORY]"}));
    // TEST by its text: "90 [" comes after "102 [".
    clickHeading(0);
    EXPECT_EQ(column(0), (QStringList{"101 [PHYSICS]", "102 [CHEMISTRY]", "90 [HISTORY]"}));
    // The order stays when the list is filled again (a series ticked and unticked).
    auto* series = child<QTreeWidget>(w, "ListViewTYPE");
    tick(series, "A");
    tick(series, "A", false);
    EXPECT_EQ(column(0), (QStringList{"101 [PHYSICS]", "102 [CHEMISTRY]", "90 [HISTORY]"}));
}

TEST_F(ResultsWindowTest, FromATickedTestToAPreviewedMarkListAndItsPdfFiles)
{
    test::RecordingPresenter presenter;
    ResultsWindow w;
    auto* search = child<QPushButton>(w, "cmdSearch");
    // Without a test the search says so.
    search->click();
    EXPECT_EQ(messages.texts(), QStringList{"Please select Test and Subject first!"});
    messages.shown.clear();

    tick(child<QTreeWidget>(w, "ListViewEXAM"), "101 [PHYSICS]");
    search->click();
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join('\n').toStdString();
    EXPECT_EQ(child<QLabel>(w, "lblProgress")->text(), "SEARCH COMPLETE [40]");
    EXPECT_EQ(w.searchResult().recordCount(), 40);
    auto* report = child<QComboBox>(w, "RepCombo");
    EXPECT_TRUE(report->isEnabled());
    EXPECT_TRUE(child<QPushButton>(w, "cmdExport")->isEnabled());
    // Nothing is chosen for the operator, even with one report in the list.
    EXPECT_EQ(report->currentIndex(), -1);
    EXPECT_EQ(child<QLabel>(w, "lblRPTName")->text(), "---");
    EXPECT_FALSE(child<QPushButton>(w, "cmdPreview")->isEnabled());
    const int markList = report->findData("61T1S");
    ASSERT_GE(markList, 0);
    report->setCurrentIndex(markList);
    EXPECT_EQ(child<QLabel>(w, "lblRPTName")->text(), "61T1S");
    EXPECT_TRUE(child<QPushButton>(w, "cmdPreview")->isEnabled());
    shoot(w, "REPOMR-searched");

    const int positionBefore = w.searchResult().absolutePosition();
    child<QPushButton>(w, "cmdPreview")->click();
    EXPECT_EQ(presenter.shown, 1);
    // The preview only reads the search: its rows and place stay.
    EXPECT_EQ(w.searchResult().recordCount(), 40);
    EXPECT_EQ(w.searchResult().absolutePosition(), positionBefore);
    // A preview with its print, print-setup and export buttons, never printed directly.
    EXPECT_TRUE(presenter.lastOptions.printButtons);
    EXPECT_TRUE(presenter.lastOptions.exportButton);
    EXPECT_FALSE(presenter.lastOptions.directPrint);
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join('\n').toStdString();

    child<QPushButton>(w, "cmdCreatePDF")->click();
    const QString pdfFolder = folder.state().GDATAPATH + "61T1S_101/";
    ASSERT_EQ(messages.shown.size(), 1);
    EXPECT_EQ(messages.texts().first(), "PDF FILE(S) EXPORTED!");
    EXPECT_TRUE(child<QProgressBar>(w, "ProgressBar1")->isHidden()); // once the files are written
    EXPECT_EQ(messages.shown.first().buttons, MessageButtons::Ok);
    EXPECT_EQ(messages.shown.first().icon, MessageIcon::Warning);
    const QStringList files = QDir(pdfFolder).entryList(QDir::Files, QDir::Name);
    EXPECT_EQ(files.size(), 40);
    ASSERT_TRUE(files.contains("101_1007.pdf"));
    const QString text = test::pdfText(pdfFolder + "101_1007.pdf");
    EXPECT_TRUE(text.contains("Pupil 7")) << text.toStdString();
    EXPECT_TRUE(text.contains("PHYSICS")) << text.toStdString();
    EXPECT_FALSE(text.contains("Pupil 8")) << text.toStdString();
    // The run leaves the search sorted by candidate and past its end, so
    // the later exports read it in that order.
    Recordset searched = w.searchResult();
    EXPECT_TRUE(searched.eof());
    QStringList candidates;
    for (searched.moveFirst(); !searched.eof(); searched.moveNext())
        candidates << searched.text("STID");
    QStringList ascending = candidates;
    std::sort(ascending.begin(), ascending.end());
    EXPECT_EQ(candidates, ascending);
    EXPECT_EQ(candidates.size(), 40);

    // A new tick clears the report choice until the next search.
    tick(child<QTreeWidget>(w, "ListViewEXAM"), "102 [CHEMISTRY]");
    EXPECT_FALSE(report->isEnabled());
    EXPECT_FALSE(child<QPushButton>(w, "cmdPreview")->isEnabled());
}

// The report commands tell; the window shows: a refused page box in the
// message box with the exclamation icon, a report that cannot be made in
// the plain one.
TEST_F(ResultsWindowTest, ReportButtonsShowWhatTheCommandsTell)
{
    test::RecordingPresenter presenter;
    ResultsWindow w;
    tick(child<QTreeWidget>(w, "ListViewEXAM"), "101 [PHYSICS]");
    child<QPushButton>(w, "cmdSearch")->click();
    auto* report = child<QComboBox>(w, "RepCombo");
    ASSERT_TRUE(report->isEnabled());
    report->setCurrentIndex(report->findData("61T1S"));
    messages.shown.clear();

    child<QLineEdit>(w, "TextPGSTART")->setText("0");
    child<QPushButton>(w, "cmdCreatePDF")->click();
    ASSERT_EQ(messages.shown.size(), 1);
    EXPECT_EQ(messages.shown[0].text, "INVALID PAGE START NO.!");
    EXPECT_EQ(messages.shown[0].icon, MessageIcon::Warning);
    EXPECT_FALSE(QDir(folder.state().GDATAPATH + "61T1S_101").exists());

    // A template the engine cannot read.
    test::writeTemplate(folder.state().reportsFolder, QStringLiteral("61T1S"),
                        "{\"format\": \"vendrel-report/1\",");
    messages.shown.clear();
    child<QPushButton>(w, "cmdPreview")->click();
    ASSERT_EQ(messages.shown.size(), 1);
    EXPECT_TRUE(messages.shown[0].text.contains("61T1S.json")) << messages.shown[0].text.toStdString();
    EXPECT_EQ(messages.shown[0].icon, MessageIcon::None);
    EXPECT_EQ(messages.shown[0].caption, folder.state().appTitle);
    EXPECT_EQ(presenter.shown, 0);
}

TEST_F(ResultsWindowTest, OverallPerformanceIsPreviewedAndTheExportChoiceSaysLaterVersion)
{
    test::RecordingPresenter presenter;
    // The brief chart draws charts, as the report windows do.
    struct ChartsInstalled
    {
        report::QtChartPainter charts;
        ChartsInstalled() { report::setChartPainter(&charts); }
        ~ChartsInstalled() { report::setChartPainter(nullptr); }
    } installed;
    ResultsWindow w;
    auto* kind = child<QComboBox>(w, "DataComboSearch");
    kind->setCurrentIndex(kind->findData("2"));
    EXPECT_TRUE(child<QPushButton>(w, "cmdExport")->isEnabled());
    kind->setCurrentIndex(kind->findData("0"));
    EXPECT_FALSE(child<QPushButton>(w, "cmdExport")->isEnabled());
    // Kind 5 lists the score rows of the ticked test; its report is the brief chart.
    kind->setCurrentIndex(kind->findData("5"));
    tick(child<QTreeWidget>(w, "ListViewEXAM"), "101 [PHYSICS]");
    child<QPushButton>(w, "cmdSearch")->click();
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join('\n').toStdString();
    const int rows = scoreRows("EXID=101");
    ASSERT_GT(rows, 0);
    EXPECT_EQ(child<QLabel>(w, "lblProgress")->text(), QStringLiteral("SEARCH COMPLETE [%1]").arg(rows));
    auto* report = child<QComboBox>(w, "RepCombo");
    ASSERT_TRUE(report->isEnabled());
    const int chart = report->findData("6CHART");
    ASSERT_GE(chart, 0);
    report->setCurrentIndex(chart);
    child<QPushButton>(w, "cmdPreview")->click();
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join('\n').toStdString();
    ASSERT_EQ(presenter.shown, 1);
    const QStringList first = presenter.lastDocument->pageTexts(0);
    EXPECT_TRUE(first.contains("TEST PERFORMANCE (BRIEF CHART)"));
    EXPECT_TRUE(first.contains("Marks against the maximum"));
    // The candidate's and the subject's names reach the page from the
    // listing's own columns.
    EXPECT_FALSE(first.filter(QRegularExpression("^Pupil \\d+$")).isEmpty()) << first.join('|').toStdString();
    EXPECT_TRUE(first.contains("PHYSICS")) << first.join('|').toStdString();

    kind->setCurrentIndex(kind->findData("6"));
    auto* exportType = child<QComboBox>(w, "DataComboEXP");
    exportType->setCurrentIndex(exportType->findData("11"));
    // A question range that ends before it starts is refused, and the
    // operator is taken to its first box.
    child<QLineEdit>(w, "TextQ1")->setText("10");
    child<QLineEdit>(w, "TextQ2")->setText("5");
    child<QPushButton>(w, "cmdExport")->click();
    ASSERT_EQ(messages.texts(), QStringList{"Invalid question no.!"});
    EXPECT_EQ(messages.shown[0].icon, MessageIcon::Warning);
    EXPECT_EQ(w.focusWidget(), child<QLineEdit>(w, "TextQ1"));
}

TEST_F(ResultsWindowTest, ExportWritesTheSearchToANewFileAndOffersToOpenIt)
{
    db.setSetting(23, "1"); // Excel
    ResultsWindow w;
    auto* exportButton = child<QPushButton>(w, "cmdExport");
    auto* exportType = child<QComboBox>(w, "DataComboEXP");
    tick(child<QTreeWidget>(w, "ListViewEXAM"), "101 [PHYSICS]");
    child<QPushButton>(w, "cmdSearch")->click();
    ASSERT_EQ(w.searchResult().recordCount(), 40);
    ASSERT_TRUE(exportButton->isEnabled());

    // No export type chosen.
    exportButton->click();
    ASSERT_EQ(messages.texts(), QStringList{"SELECT EXPORT TYPE!"});
    EXPECT_EQ(messages.shown[0].icon, MessageIcon::Warning);
    EXPECT_EQ(w.focusWidget(), exportType);
    messages.shown.clear();

    const auto workbooks = [this] {
        return QDir(folder.state().GDATAPATH).entryList({"DEZAZARA *.xlsx"}, QDir::Files, QDir::Name);
    };
    exportType->setCurrentIndex(exportType->findData("2"));
    EXPECT_EQ(exportType->currentText(), "EXCEL- Full Details");
    test::OpenedPages files({QStringLiteral("file")});
    messages.answer(MessageAnswer::No); // nothing is opened
    exportButton->click();
    ASSERT_EQ(messages.shown.size(), 1);
    EXPECT_EQ(messages.texts()[0], "EXCEL- FULL DETAILS EXPORTED, DO YOU WANT OPEN FILE?");
    EXPECT_EQ(messages.shown[0].buttons, MessageButtons::YesNo);
    EXPECT_EQ(messages.shown[0].icon, MessageIcon::Question);
    ASSERT_EQ(workbooks().size(), 1);
    EXPECT_TRUE(files.opened.isEmpty());
    // Again in the same minute: a second file, the first kept; Yes opens it,
    // and the pointer is the default again.
    messages.answer(MessageAnswer::Yes);
    exportButton->click();
    const QStringList written = workbooks();
    ASSERT_EQ(written.size(), 2) << written.join(',').toStdString();
    EXPECT_TRUE(written[1].endsWith("_1.xlsx")) << written[1].toStdString();
    ASSERT_EQ(files.opened.size(), 1);
    EXPECT_EQ(files.opened[0].toLocalFile(), folder.state().GDATAPATH + written[1]);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    auto book = office::readXlsxWorkbook(folder.state().GDATAPATH + written[0]);
    ASSERT_TRUE(book.ok()) << book.error().description.toStdString();
    EXPECT_EQ(book->sheets.at(0).text(1, 1), w.searchResult().fieldName(0));
    EXPECT_EQ(book->sheets.at(0).lastRow, 41);

    // Site 753's candidate summary counts the answers.
    folder.state().siteCodeDigits = QStringLiteral("753");
    messages.shown.clear();
    exportType->setCurrentIndex(exportType->findData("3"));
    messages.answer(MessageAnswer::No);
    exportButton->click();
    ASSERT_EQ(messages.texts(), QStringList{"EXCEL- CANDIDATE SUMMARY EXPORTED, DO YOU WANT OPEN FILE?"});
    const QStringList summaries =
        QDir(folder.state().GDATAPATH).entryList({"CANDIDATE SUMMARY(101) *.xlsx"}, QDir::Files);
    ASSERT_EQ(summaries.size(), 1);
    auto summary = office::readXlsxWorkbook(folder.state().GDATAPATH + summaries[0]);
    ASSERT_TRUE(summary.ok()) << summary.error().description.toStdString();
    EXPECT_EQ(summary->sheets.at(0).text(1, 4), "No. of Correct Answers");
    EXPECT_EQ(summary->sheets.at(0).lastRow, 41);
}

// The absent list's test date reaches the workbook as a date cell, not as
// the text of a date and time.
TEST_F(ResultsWindowTest, TheAbsentListsTestDateIsExportedAsADate)
{
    db.setSetting(23, "1");                                         // Excel
    db.exec("DELETE FROM T601DATA WHERE EXID=102 AND STID='1020'"); // absent from 102, of class 7B
    ResultsWindow w;
    auto* kind = child<QComboBox>(w, "DataComboSearch");
    kind->setCurrentIndex(kind->findData("8"));
    tick(child<QTreeWidget>(w, "ListViewEXAM"), "102 [CHEMISTRY]");
    child<QPushButton>(w, "cmdSearch")->click();
    ASSERT_EQ(w.searchResult().recordCount(), 1) << messages.texts().join('|').toStdString();
    auto* exportType = child<QComboBox>(w, "DataComboEXP");
    exportType->setCurrentIndex(exportType->findData("81"));
    ASSERT_EQ(exportType->currentText(), "EXCEL- Absent Candidate List");
    messages.shown.clear();
    messages.answer(MessageAnswer::No);
    child<QPushButton>(w, "cmdExport")->click();
    ASSERT_EQ(messages.shown.size(), 1) << messages.texts().join('|').toStdString();
    const QStringList books = QDir(folder.state().GDATAPATH).entryList({"*.xlsx"}, QDir::Files);
    ASSERT_EQ(books.size(), 1)
        << messages.texts().join('|').toStdString() << " / "
        << QDir(folder.state().GDATAPATH).entryList(QDir::Files).join(',').toStdString();
    auto book = office::readXlsxWorkbook(folder.state().GDATAPATH + books[0]);
    ASSERT_TRUE(book.ok()) << book.error().description.toStdString();
    const office::XlsxSheet& sheet = book->sheets.at(0);
    int dateColumn = 0;
    for (int c = 1; c <= sheet.lastColumn; ++c)
        if (sheet.text(1, c) == "EXDT") dateColumn = c;
    ASSERT_GT(dateColumn, 0);
    const office::XlsxCell* date = sheet.cell(2, dateColumn);
    ASSERT_NE(date, nullptr);
    EXPECT_EQ(date->value.typeId(), QMetaType::Double) << date->text().toStdString();
    EXPECT_EQ(QDate(1899, 12, 30).addDays(qint64(date->value.toDouble())), QDate(2026, 11, 2));
    EXPECT_TRUE(date->numberFormat.contains("yy")) << date->numberFormat.toStdString();
}

// A score search runs its bar from 0 over one step a score row plus 200 for
// the totals and the final selection, with "SEARCHING..." while the rows are
// read, never past its end, and hides it when done.
TEST_F(ResultsWindowTest, TheSearchBarCountsTheScoreRowsAndTwoHundredMore)
{
    ResultsWindow w;
    tick(child<QTreeWidget>(w, "ListViewEXAM"), "101 [PHYSICS]");
    auto* bar = child<QProgressBar>(w, "ProgressBar1");
    auto* caption = child<QLabel>(w, "lblProgress");
    QList<int> maxima, values;
    QStringList captions;
    QObject::connect(bar, &QProgressBar::valueChanged, &w, [&](int value) {
        maxima << bar->maximum();
        values << value;
        // The caption a step shows is read at the next one (the bar moves first).
        if (value >= 1 && value <= 40) captions << caption->text();
    });
    child<QPushButton>(w, "cmdSearch")->click();
    ASSERT_EQ(caption->text(), "SEARCH COMPLETE [40]") << messages.texts().join('|').toStdString();
    ASSERT_FALSE(values.isEmpty());
    EXPECT_EQ(maxima.first(), 240); // 40 score rows of test 101
    EXPECT_EQ(maxima.last(), 240);
    EXPECT_EQ(values.first(), 0);
    EXPECT_TRUE(values.contains(40)); // one step a score row
    EXPECT_LE(*std::max_element(values.begin(), values.end()), 240);
    EXPECT_TRUE(std::is_sorted(values.begin(), values.end()));
    EXPECT_EQ(captions, QStringList(40, QStringLiteral("SEARCHING..."))) << captions.join('|').toStdString();
    EXPECT_TRUE(bar->isHidden());
}

// Writing the PDF files leaves the window's search in candidate order and
// past its last row, as the files were written; every row is still there.
TEST_F(ResultsWindowTest, SavingThePdfFilesLeavesTheSearchInCandidateOrderPastItsEnd)
{
    // A late sheet whose candidate number comes before the others.
    db.addCandidate(QStringLiteral("1000"), QStringLiteral("Pupil 0"), QStringLiteral("7A"));
    db.addScore(101, 1, QStringLiteral("1000"), 20);
    ResultsWindow w;
    tick(child<QTreeWidget>(w, "ListViewEXAM"), "101 [PHYSICS]");
    child<QPushButton>(w, "cmdSearch")->click();
    ASSERT_EQ(w.searchResult().recordCount(), 41) << messages.texts().join('|').toStdString();
    const auto candidates = [&w] {
        QStringList ids;
        Recordset rs = w.searchResult().clone();
        for (rs.moveFirst(); !rs.eof(); rs.moveNext())
            ids << rs.text("STID");
        return ids;
    };
    QStringList ascending = candidates();
    std::sort(ascending.begin(), ascending.end());
    auto* report = child<QComboBox>(w, "RepCombo");
    report->setCurrentIndex(report->findData("61T1S"));
    ASSERT_GE(report->currentIndex(), 0);
    EXPECT_FALSE(w.searchResult().eof());
    child<QPushButton>(w, "cmdCreatePDF")->click();
    ASSERT_EQ(messages.texts(), QStringList{"PDF FILE(S) EXPORTED!"});
    EXPECT_TRUE(w.searchResult().eof());
    EXPECT_EQ(candidates(), ascending);
    EXPECT_EQ(QDir(folder.state().GDATAPATH + "61T1S_101/").entryList(QDir::Files).size(), 41);
}

// A chosen report whose template has gone from the report folder says so,
// naming the file, and neither previews nor writes anything.
TEST_F(ResultsWindowTest, AMissingTemplateIsNamedAndNothingIsShownOrWritten)
{
    test::RecordingPresenter presenter;
    // The mark list's row names a template that neither the report folder
    // nor the shipped templates hold.
    db.exec("UPDATE T000MASTER SET CRIT4='61GONE' WHERE MSTID=601 AND CRIT4='61T1S'");
    ResultsWindow w;
    tick(child<QTreeWidget>(w, "ListViewEXAM"), "101 [PHYSICS]");
    child<QPushButton>(w, "cmdSearch")->click();
    ASSERT_EQ(w.searchResult().recordCount(), 40) << messages.texts().join('|').toStdString();
    auto* report = child<QComboBox>(w, "RepCombo");
    report->setCurrentIndex(report->findData("61GONE"));
    ASSERT_GE(report->currentIndex(), 0);
    const QString file = folder.state().reportsFolder + "61GONE.json";
    for (const char* button : {"cmdPreview", "cmdCreatePDF"}) {
        SCOPED_TRACE(button);
        messages.shown.clear();
        child<QPushButton>(w, button)->click();
        EXPECT_EQ(messages.texts(), QStringList{"REPORT FILE NOT FOUND.\n" + file});
    }
    EXPECT_EQ(presenter.shown, 0);
    EXPECT_FALSE(QDir(folder.state().GDATAPATH + "61GONE_101").exists());
    EXPECT_FALSE(QFileInfo::exists(file));
}

// A search ranks the score table over the test from 1, ties sharing a rank;
// the ranking setting says whether the next rank skips the tied places.
TEST_F(ResultsWindowTest, TheSearchRanksTheTestByTheRankingSetting)
{
    db.exec("UPDATE T601DATA SET MARK=13 WHERE EXID=101 AND STID='1014'"); // ties 1013
    const struct
    {
        const char* pattern;  // setting 29
        QStringList expected; // STID/EXRNK
    } cases[] = {{"0", {"1012/28", "1013/27", "1014/27", "1015/26"}},
                 {"1", {"1012/29", "1013/27", "1014/27", "1015/26"}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pattern);
        db.setSetting(29, QString::fromLatin1(c.pattern));
        ResultsWindow w;
        tick(child<QTreeWidget>(w, "ListViewEXAM"), "101 [PHYSICS]");
        child<QPushButton>(w, "cmdSearch")->click();
        ASSERT_EQ(child<QLabel>(w, "lblProgress")->text(), "SEARCH COMPLETE [40]")
            << messages.texts().join('|').toStdString();
        auto rs = database().query(QStringLiteral("SELECT STID, EXRNK FROM TMPOMR WHERE STID IN "
                                                  "('1012','1013','1014','1015') ORDER BY STID"),
                                   db.conn);
        ASSERT_TRUE(rs.ok());
        QStringList got;
        for (; !rs->eof(); rs->moveNext())
            got << rs->text("STID") + "/" + rs->text("EXRNK");
        EXPECT_EQ(got, c.expected);
    }
}

// The question-response kinds compact the data database at their search and
// then read the report and export lists afresh: a report added meanwhile is
// listed and the one chosen is let go, whatever the search comes to (here
// the test's value database is missing). A score list's search keeps both.
TEST_F(ResultsWindowTest, AQuestionResponseSearchReadsTheReportListsAfresh)
{
    const struct
    {
        const char* kind;
        int group;
        int subGroup;
        bool afresh;
    } kinds[] = {{"2", 2, 1, true}, {"3", 2, 3, true}, {"6", 2, 2, true}, {"0", 1, 0, false}};
    int id = 9100;
    for (const auto& k : kinds) {
        SCOPED_TRACE(k.kind);
        const QString before = QStringLiteral("BEFORE%1").arg(QLatin1String(k.kind));
        const QString after = QStringLiteral("AFTER%1").arg(QLatin1String(k.kind));
        const auto addReport = [&](const QString& file) {
            db.exec("INSERT INTO T000MASTER (MSTID, ID, NAME, CRIT1, CRIT2, CRIT3, CRIT4) "
                    "VALUES (601, ?, ?, ?, 0, ?, ?)",
                    {id++, file, k.group, k.subGroup, file});
        };
        addReport(before);
        ResultsWindow w;
        auto* kind = child<QComboBox>(w, "DataComboSearch");
        kind->setCurrentIndex(kind->findData(k.kind));
        tick(child<QTreeWidget>(w, "ListViewEXAM"), "101 [PHYSICS]"); // a tick lets the report go
        auto* report = child<QComboBox>(w, "RepCombo");
        report->setCurrentIndex(report->findData(before));
        ASSERT_TRUE(child<QPushButton>(w, "cmdPreview")->isEnabled());
        addReport(after);
        child<QPushButton>(w, "cmdSearch")->click();
        EXPECT_EQ(report->findData(after) >= 0, k.afresh);
        EXPECT_EQ(report->currentIndex() < 0, k.afresh);
        EXPECT_EQ(child<QLabel>(w, "lblRPTName")->text() == "---", k.afresh);
        EXPECT_EQ(child<QPushButton>(w, "cmdPreview")->isEnabled(), !k.afresh);
    }
}

// With Group Rank ticked and two tests, a search ranks four ways, every group
// from 1 however the group before it ended: in the test within the class, in
// the test, within the class over both tests, and over both tests. A class
// that is the empty text is a group of its own; a candidate without a class
// gets no class rank. Within a test the test total decides, over both tests
// the total of both.
TEST_F(ResultsWindowTest, GroupRankRanksByTestAndClassEachGroupFromOne)
{
    db.addTest(104, QStringLiteral("ALPHA"));
    db.addTest(105, QStringLiteral("BETA"));
    for (qint64 test : {104, 105}) {
        db.addTestSubject(test, 1, 40, 10);
        db.exec("INSERT INTO T603ANSWER (EXID, SHEETID, SUBID) VALUES (?, 231, 1)", {test});
    }
    const struct
    {
        const char* id;
        QVariant group;
        double alpha; // marks in 104
        double beta;  // marks in 105; -1: did not sit it
    } pupils[] = {{"2001", "9A", 30, 10},      {"2002", "9A", 30, 10}, {"2003", "9A", 20, 20},
                  {"2004", "9B", 30, -1},      {"2005", "9B", 10, 30}, {"2006", QString(""), 0, -1},
                  {"2007", QVariant(), 25, -1}};
    for (const auto& p : pupils) {
        const QString id = QString::fromLatin1(p.id);
        db.addCandidate(id, id, p.group);
        db.addScore(104, 1, id, p.alpha);
        if (p.beta >= 0) db.addScore(105, 1, id, p.beta);
    }
    // STID/EXID: ClassExRnk ExRnk ClassRnk FinRnk ("-" for none).
    const struct
    {
        const char* pattern; // setting 29
        QStringList expected;
    } cases[] = {
        {"0",
         {"2001/104: 1 1 1 1", "2001/105: 2 3 1 1", "2002/104: 1 1 1 1", "2002/105: 2 3 1 1",
          "2003/104: 2 3 1 1", "2003/105: 1 2 1 1", "2004/104: 1 1 2 2", "2005/104: 2 4 1 1",
          "2005/105: 1 1 1 1", "2006/104: 1 5 1 4", "2007/104: - 2 - 3"}},
        {"1",
         {"2001/104: 1 1 1 1", "2001/105: 2 3 1 1", "2002/104: 1 1 1 1", "2002/105: 2 3 1 1",
          "2003/104: 3 5 1 1", "2003/105: 1 2 1 1", "2004/104: 1 1 2 5", "2005/104: 2 6 1 1",
          "2005/105: 1 1 1 1", "2006/104: 1 7 1 7", "2007/104: - 4 - 6"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pattern);
        db.setSetting(29, QString::fromLatin1(c.pattern));
        ResultsWindow w;
        tick(child<QTreeWidget>(w, "ListViewEXAM"), "104 [ALPHA]");
        tick(child<QTreeWidget>(w, "ListViewEXAM"), "105 [BETA]");
        child<QCheckBox>(w, "chkGroupRank")->setChecked(true);
        // The progress texts as the window lets events run between steps.
        auto* caption = child<QLabel>(w, "lblProgress");
        QStringList captions;
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [&] {
            if (captions.isEmpty() || captions.last() != caption->text()) captions << caption->text();
        });
        watch.start(0);
        child<QPushButton>(w, "cmdSearch")->click();
        watch.stop();
        ASSERT_EQ(caption->text(), "SEARCH COMPLETE [11]") << messages.texts().join('|').toStdString();
        QStringList phases;
        for (const QString& text : captions)
            if (text.startsWith("RANKING PHASE")) phases << text;
        EXPECT_EQ(phases, (QStringList{"RANKING PHASE 1...", "RANKING PHASE 2...", "RANKING PHASE 3...",
                                       "RANKING PHASE 4..."}));
        auto rs = database().query(
            QStringLiteral(
                "SELECT STID, EXID, CLASSEXRNK, EXRNK, CLASSRNK, FINRNK FROM TMPOMR ORDER BY STID, EXID"),
            db.conn);
        ASSERT_TRUE(rs.ok());
        QStringList got;
        for (; !rs->eof(); rs->moveNext()) {
            QStringList ranks;
            for (const char* column : {"CLASSEXRNK", "EXRNK", "CLASSRNK", "FINRNK"}) {
                const QVariant v = rs->value(QString::fromLatin1(column));
                ranks << (v.isNull() ? QStringLiteral("-") : QString::number(v.toInt()));
            }
            got << rs->text("STID") + "/" + rs->text("EXID") + ": " + ranks.join(' ');
        }
        EXPECT_EQ(got, c.expected);
    }
}

// The absent list from the window: the ticked classes' candidates without a
// result, per ticked test a class sat; a search builds it afresh from the
// results as they are then, and leaves the results as they were.
TEST_F(ResultsWindowTest, TheAbsentListFollowsTheTickedClassesAndIsBuiltAfreshEachSearch)
{
    db.exec("DELETE FROM T601DATA WHERE EXID=101 AND STID IN ('1001', '1030')"); // 7A, 8A
    db.exec("DELETE FROM T601DATA WHERE EXID=102 AND STID='1020'");              // 7B
    const int scoreRowsBefore = scoreRows("1=1");
    ResultsWindow w;
    auto* kind = child<QComboBox>(w, "DataComboSearch");
    kind->setCurrentIndex(kind->findData("8"));
    ASSERT_EQ(kind->currentText(), "ABSENT LIST");
    tick(child<QTreeWidget>(w, "ListViewEXAM"), "101 [PHYSICS]");
    tick(child<QTreeWidget>(w, "ListViewEXAM"), "102 [CHEMISTRY]");
    auto rows = [&w] {
        QStringList out;
        Recordset rs = w.searchResult();
        for (rs.moveFirst(); !rs.eof(); rs.moveNext())
            out << rs.text("CLASS") + "/" + rs.text("EXID") + "/" + rs.text("STID") + "/" + rs.text("ROLLNO");
        return out;
    };
    const struct
    {
        const char* step;
        QStringList groups;
        bool arrives; // 1020's result of 102 is added before the search
        QStringList expected;
        const char* progress;
    } cases[] = {
        // No class ticked: the classes of the candidates with results, each
        // with the tests it sat (8A sat no 102, so it is not absent from it).
        {"all",
         {},
         false,
         {"7A/101/1001/1001", "7B/102/1020/1020", "8A/101/1030/1030"},
         "SEARCH COMPLETE [3]"},
        {"ticked", {"7B", "8A"}, false, {"7B/102/1020/1020", "8A/101/1030/1030"}, "SEARCH COMPLETE [2]"},
        // 1020's result arrives: the next search no longer lists it.
        {"afresh", {"7B", "8A"}, true, {"8A/101/1030/1030"}, "SEARCH COMPLETE [1]"},
        {"none left", {"7B"}, false, {}, "RECORDS NOT FOUND!"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.step);
        if (c.arrives) db.addScore(102, 2, QStringLiteral("1020"), 5);
        auto* groups = child<QTreeWidget>(w, "ListViewGROUP");
        for (const QString& g : texts(groups))
            tick(groups, g, c.groups.contains(g));
        messages.shown.clear();
        child<QPushButton>(w, "cmdSearch")->click();
        EXPECT_EQ(rows(), c.expected) << messages.texts().join('|').toStdString();
        EXPECT_EQ(child<QLabel>(w, "lblProgress")->text(), QLatin1String(c.progress));
        if (QLatin1String(c.step) == QLatin1String("ticked")) shoot(w, "REPOMR-absent");
    }
    EXPECT_EQ(scoreRows("1=1"), scoreRowsBefore + 1); // only the row the table inserted
}

// With the member database linked the groups are the members' groups, known
// by their IDs: the absent list keeps to the ticked ones.
TEST_F(ResultsWindowTest, TheAbsentListWithTheMemberLinkKeepsToTheTickedGroups)
{
    QTemporaryDir dir;
    Connection members = test::memberDatabase(
        dir.filePath(QStringLiteral("members.mdb")),
        {QStringLiteral("INSERT INTO T000MASTER VALUES (5, 'SECTION A', 243), (6, 'SECTION B', 243)"),
         QStringLiteral("INSERT INTO T007MEMBER VALUES (1001, 'ASHA', NULL, 'R-1', 2, NULL, NULL, 0, 0, 5), "
                        "(1050, 'BALA', NULL, 'R-50', 2, NULL, NULL, 0, 0, 5), "
                        "(1002, 'CHAND', NULL, 'R-2', 2, NULL, NULL, 0, 0, 6), "
                        "(1060, 'DEV', NULL, 'R-60', 2, NULL, NULL, 0, 0, 6)")});
    ASSERT_TRUE(members.isOpen());
    RunState& state = folder.state();
    state.memberLinkOn = 1;
    state.memberLinkConnection = members;
    state.GLINKMODID = 2;
    state.GLINKCOLNO = 3;
    state.GLINKGRPMSTID = 243;
    {
        ResultsWindow w;
        auto* kind = child<QComboBox>(w, "DataComboSearch");
        kind->setCurrentIndex(kind->findData("8"));
        tick(child<QTreeWidget>(w, "ListViewEXAM"), "101 [PHYSICS]");
        auto* groups = child<QTreeWidget>(w, "ListViewGROUP");
        ASSERT_EQ(texts(groups), (QStringList{"SECTION A", "SECTION B"}));
        tick(groups, "SECTION B");
        child<QPushButton>(w, "cmdSearch")->click();
        QStringList out;
        Recordset rs = w.searchResult();
        for (rs.moveFirst(); !rs.eof(); rs.moveNext())
            out << rs.text("CLASS") + "/" + rs.text("EXID") + "/" + rs.text("STID");
        EXPECT_EQ(out, QStringList{"SECTION B/101/1060"}) << messages.texts().join('|').toStdString();
    }
    state.memberLinkOn = 0;
    state.memberLinkConnection = Connection();
    members.close();
}

TEST_F(ResultsWindowTest, AnExportThatFailsSaysErrorAndItsNumber)
{
    // A subject named as a column the summary adds itself.
    db.exec("UPDATE T000MASTER SET NAME = 'Total' WHERE MSTID = 600 AND ID = 1");
    db.setSetting(23, "1"); // Excel
    ResultsWindow w;
    tick(child<QTreeWidget>(w, "ListViewEXAM"), "101 [PHYSICS]");
    child<QPushButton>(w, "cmdSearch")->click();
    ASSERT_GT(w.searchResult().recordCount(), 0);
    auto* exportType = child<QComboBox>(w, "DataComboEXP");
    exportType->setCurrentIndex(exportType->findData("3"));
    messages.shown.clear();
    child<QPushButton>(w, "cmdExport")->click();
    EXPECT_EQ(messages.texts(),
              QStringList{"ERROR#3367\rObject is already in collection. Cannot append: Total"});
    EXPECT_EQ(messages.shown.value(0).icon, MessageIcon::Critical);
    EXPECT_TRUE(QDir(folder.state().GDATAPATH).entryList({"CANDIDATE SUMMARY*"}, QDir::Files).isEmpty());
}

// Site 753's candidate summary takes its value database from the first
// ticked test's key rows: a test without them ends the export with the
// missing row's error, and nothing is written.
TEST_F(ResultsWindowTest, ASiteCandidateSummaryOfATestWithoutKeyRowsSaysErrorAndItsNumber)
{
    db.setSetting(23, "1"); // Excel
    folder.state().siteCodeDigits = QStringLiteral("753");
    ResultsWindow w;
    tick(child<QTreeWidget>(w, "ListViewEXAM"), "101 [PHYSICS]");
    child<QPushButton>(w, "cmdSearch")->click();
    ASSERT_GT(w.searchResult().recordCount(), 0);
    db.exec("DELETE FROM T603ANSWER WHERE EXID=101");
    auto* exportType = child<QComboBox>(w, "DataComboEXP");
    exportType->setCurrentIndex(exportType->findData("3"));
    messages.shown.clear();
    child<QPushButton>(w, "cmdExport")->click();
    EXPECT_EQ(messages.texts(),
              QStringList{"ERROR#3021\rEither BOF or EOF is True, or the current record has "
                          "been deleted. Requested operation requires a current record."});
    EXPECT_EQ(messages.shown.value(0).icon, MessageIcon::Critical);
    EXPECT_TRUE(QDir(folder.state().GDATAPATH).entryList({"CANDIDATE SUMMARY*"}, QDir::Files).isEmpty());
}

TEST_F(ResultsWindowTest, AnExportWithNothingToWriteEndsWithoutAWordAndWritesNothing)
{
    ResultsWindow w;
    const QStringList before = QDir(folder.state().GDATAPATH).entryList(QDir::Files);
    // The question-response kind offers its exports before any search; the
    // one that writes the search as it is has nothing yet, and ends without
    // a word.
    auto* kind = child<QComboBox>(w, "DataComboSearch");
    kind->setCurrentIndex(kind->findData("2"));
    tick(child<QTreeWidget>(w, "ListViewEXAM"), "101 [PHYSICS]");
    auto* exportType = child<QComboBox>(w, "DataComboEXP");
    exportType->setCurrentIndex(exportType->findData("13"));
    ASSERT_GE(exportType->currentIndex(), 0);
    child<QPushButton>(w, "cmdExport")->click();
    EXPECT_TRUE(messages.shown.isEmpty()) << messages.texts().join('|').toStdString();
    EXPECT_EQ(QDir(folder.state().GDATAPATH).entryList(QDir::Files), before);
}

// Answers the panel password's question as the test says while it lives.
struct PanelPasswordAnswers
{
    explicit PanelPasswordAnswers(std::function<std::optional<QString>()> answer)
    {
        setPanelPasswordEntryAsker([answer = std::move(answer)](QWidget*) { return answer(); });
    }
    ~PanelPasswordAnswers() { setPanelPasswordEntryAsker({}); }
    PanelPasswordAnswers(const PanelPasswordAnswers&) = delete;
    PanelPasswordAnswers& operator=(const PanelPasswordAnswers&) = delete;
};

TEST_F(ResultsWindowTest, WithProtectionOnTheWorkbookIsLockedWithThePanelPassword)
{
    ASSERT_TRUE(storePanelPassword("tulip-42").ok());
    folder.state().panelPasswordProtected = 1; // the export format is then Excel
    std::optional<QString> typed;
    // The password is asked once the export has begun, under the hourglass.
    bool hourglassWhileAsked = false;
    const PanelPasswordAnswers answers([&] {
        const QCursor* pointer = QApplication::overrideCursor();
        hourglassWhileAsked = pointer && pointer->shape() == Qt::WaitCursor;
        return typed;
    });
    ResultsWindow w;
    tick(child<QTreeWidget>(w, "ListViewEXAM"), "101 [PHYSICS]");
    child<QPushButton>(w, "cmdSearch")->click();
    auto* exportType = child<QComboBox>(w, "DataComboEXP");
    exportType->setCurrentIndex(exportType->findData("4"));
    EXPECT_EQ(exportType->currentText(), "EXCEL- Test Summary");
    const auto workbooks = [this] {
        return QDir(folder.state().GDATAPATH).entryList({"TEST SUMMARY*"}, QDir::Files);
    };

    // A wrong password writes nothing, not even an unlocked file.
    typed = QStringLiteral("tulip");
    messages.shown.clear();
    child<QPushButton>(w, "cmdExport")->click();
    ASSERT_EQ(messages.shown.size(), 1);
    EXPECT_EQ(messages.shown[0].icon, MessageIcon::Critical);
    EXPECT_TRUE(workbooks().isEmpty());

    typed = QStringLiteral("tulip-42");
    messages.shown.clear();
    messages.answer(MessageAnswer::No);
    child<QPushButton>(w, "cmdExport")->click();
    ASSERT_EQ(messages.texts(), QStringList{"EXCEL- TEST SUMMARY EXPORTED, DO YOU WANT OPEN FILE?"});
    ASSERT_EQ(workbooks().size(), 1);
    EXPECT_TRUE(hourglassWhileAsked);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_TRUE(child<QProgressBar>(w, "ProgressBar1")->isHidden()); // once the workbook is written
    // An encrypted workbook is an OLE compound file, which the package reader refuses.
    QFile file(folder.state().GDATAPATH + workbooks().first());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.read(4).toHex(), "d0cf11e0");
    EXPECT_FALSE(office::readXlsxWorkbook(file.fileName()).ok());
}

// A workbook the writer cannot make (here, with an open password it cannot
// carry) is told in the system's plain box as "Error", its number, a
// carriage return and the reason; nothing is written and nothing asked.
TEST_F(ResultsWindowTest, AWorkbookThatCannotBeMadeIsToldAsAnErrorInThePlainBox)
{
    const QString password = QString::fromUtf8("t\xc3\xbclip-42");
    ASSERT_TRUE(storePanelPassword(password).ok());
    folder.state().panelPasswordProtected = 1; // the export format is then Excel
    const PanelPasswordAnswers answers([&] { return std::optional<QString>(password); });
    ResultsWindow w;
    tick(child<QTreeWidget>(w, "ListViewEXAM"), "101 [PHYSICS]");
    child<QPushButton>(w, "cmdSearch")->click();
    auto* exportType = child<QComboBox>(w, "DataComboEXP");
    exportType->setCurrentIndex(exportType->findData("4"));
    messages.shown.clear();
    child<QPushButton>(w, "cmdExport")->click();
    ASSERT_EQ(messages.shown.size(), 1) << messages.texts().join(" / ").toStdString();
    EXPECT_EQ(messages.shown[0].text,
              "Error 1004\rThe open password may hold only ASCII letters, digits and signs");
    EXPECT_EQ(messages.shown[0].icon, MessageIcon::None);
    EXPECT_EQ(messages.shown[0].buttons, MessageButtons::Ok);
    EXPECT_TRUE(QDir(folder.state().GDATAPATH).entryList({"TEST SUMMARY*"}, QDir::Files).isEmpty());
}

TEST_F(ResultsWindowTest, TheSubjectListKeepsFiveTicks)
{
    for (int s = 3; s <= 8; ++s) {
        db.addSubject(s, QStringLiteral("SUBJECT %1").arg(s));
        db.addTestSubject(101, s, 10, 0);
    }
    ResultsWindow w;
    tick(child<QTreeWidget>(w, "ListViewEXAM"), "101 [PHYSICS]");
    auto* subjects = child<QTreeWidget>(w, "ListViewSUB");
    EXPECT_EQ(subjects->topLevelItemCount(), 7);
    EXPECT_EQ(w.selection().subjects, (QList<qint64>{1, 3, 4, 5, 6}));
    tick(subjects, "SUBJECT 8");
    EXPECT_EQ(messages.texts(), QStringList{"Maximum 5 Subjects can be selected!"});
    EXPECT_EQ(texts(subjects, true).size(), 5);
    EXPECT_EQ(subjects->topLevelItem(6)->checkState(0), Qt::Unchecked);
    EXPECT_EQ(w.selection().subjects, (QList<qint64>{1, 3, 4, 5, 6}));

    // With five later subjects ticked, ticking an earlier one keeps it and
    // unticks the last of them instead.
    tick(subjects, "PHYSICS", false);
    tick(subjects, "SUBJECT 7");
    ASSERT_EQ(w.selection().subjects, (QList<qint64>{3, 4, 5, 6, 7}));
    messages.shown.clear();
    tick(subjects, "PHYSICS");
    EXPECT_EQ(messages.texts(), QStringList{"Maximum 5 Subjects can be selected!"});
    EXPECT_EQ(w.selection().subjects, (QList<qint64>{1, 3, 4, 5, 6}));
    EXPECT_EQ(texts(subjects, true),
              (QStringList{"PHYSICS", "SUBJECT 3", "SUBJECT 4", "SUBJECT 5", "SUBJECT 6"}));
}

TEST_F(ResultsWindowTest, TypedCharactersTheNumberBoxesRefuse)
{
    ResultsWindow w;
    QTest::keyClicks(child<QLineEdit>(w, "TextQ1"), "12a5");
    EXPECT_EQ(child<QLineEdit>(w, "TextQ1")->text(), "125");
    QTest::keyClicks(child<QLineEdit>(w, "TextSTIDS"), "101,102 x");
    EXPECT_EQ(child<QLineEdit>(w, "TextSTIDS")->text(), "101,102");
    QTest::keyClicks(child<QLineEdit>(w, "TextPGSTART"), "1,2.");
    EXPECT_EQ(child<QLineEdit>(w, "TextPGSTART")->text(), "12");
}

// The ANSWER KEY search hands its report the same rows as the answer-key
// window's print: every column of the key row's tables, the shipped
// template printing the subject and topic names from them.
TEST_F(ResultsWindowTest, TheAnswerKeySearchPreviewsEveryColumnOfTheKeysTables)
{
    db.exec("INSERT INTO T000MASTER (ID, NAME, MSTID, CRIT1) VALUES (41, 'Optics', 603, 0)");
    db.exec("INSERT INTO T603ANSWER (EXID, SHEETID, BLOCKID, BASICANS, SUBID, QTYPEID, BLOCKTYPE, TAGID) "
            "VALUES (101, 231, '1', 'D', 1, 0, 0, 41)");
    test::RecordingPresenter presenter;
    ResultsWindow w;
    auto* kind = child<QComboBox>(w, "DataComboSearch");
    kind->setCurrentIndex(kind->findData("7"));
    tick(child<QTreeWidget>(w, "ListViewEXAM"), "101 [PHYSICS]");
    child<QPushButton>(w, "cmdSearch")->click();
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join('\n').toStdString();
    EXPECT_EQ(child<QLabel>(w, "lblProgress")->text(), "SEARCH COMPLETE [2]");
    auto* report = child<QComboBox>(w, "RepCombo");
    const int key = report->findData("6ANSWERKEY");
    ASSERT_GE(key, 0);
    report->setCurrentIndex(key);
    child<QPushButton>(w, "cmdPreview")->click();
    ASSERT_EQ(presenter.shown, 1);
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join('\n').toStdString();
    const report::ReportTable& rows = presenter.lastDocument->data();
    for (const char* column : {"A.ID", "A.EXID", "T.EXID", "SB.EXID", "S.NAME", "S.MSTID", "G.NAME",
                               "G.MSTID", "Q.QTYPEID", "BASICANS", "EXNAME", "MAXMK"})
        EXPECT_GE(rows.column(QLatin1String(column)), 0) << column;
    const QStringList page = presenter.lastDocument->pageTexts(0);
    for (const char* text : {"D", "PHYSICS", "Optics"})
        EXPECT_TRUE(page.contains(QLatin1String(text))) << text;
}

// Each number box drops every typed character of its list (punctuation,
// the letters and the space; the candidate box keeps the comma) and lets
// the others through; pasted text is not filtered.
// The template label names the site's own template of the chosen report
// when the report folder holds one, else the report's file; no choice
// shows "---".
TEST_F(ResultsWindowTest, TheTemplateLabelNamesTheSitesOwnTemplateWhenTheFolderHoldsIt)
{
    folder.state().siteCodeDigits = QStringLiteral("1234");
    ResultsWindow w;
    tick(child<QTreeWidget>(w, "ListViewEXAM"), "101 [PHYSICS]");
    child<QPushButton>(w, "cmdSearch")->click();
    auto* report = child<QComboBox>(w, "RepCombo");
    auto* label = child<QLabel>(w, "lblRPTName");
    const int markList = report->findData("61T1S");
    ASSERT_GE(markList, 0);
    report->setCurrentIndex(markList);
    EXPECT_EQ(label->text(), "61T1S");

    test::writeTemplate(folder.state().reportsFolder, QStringLiteral("1234_61T1S"), "{}");
    report->setCurrentIndex(-1);
    EXPECT_EQ(label->text(), "---");
    EXPECT_FALSE(child<QPushButton>(w, "cmdPreview")->isEnabled());
    report->setCurrentIndex(markList);
    EXPECT_EQ(label->text(), "1234_61T1S");
    EXPECT_TRUE(child<QPushButton>(w, "cmdPreview")->isEnabled());
}

TEST_F(ResultsWindowTest, EachNumberBoxDropsItsTypedCharactersOnly)
{
    const QString refused = QStringLiteral(
        "`~!@#$%^&+-*/\\|:;?_()'{}[]<>,=|.abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ ");
    ASSERT_EQ(refused.size(), 85);
    const struct
    {
        const char* box;
        const char* kept; // what stays of the refused list typed before "7"
    } cases[] = {{"TextPGSTART", "7"}, {"TextPGEND", "7"}, {"TextPGSTEP", "7"},
                 {"TextQ1", "7"},      {"TextQ2", "7"},    {"TextSTIDS", ",7"}};
    ResultsWindow w;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.box);
        auto* box = child<QLineEdit>(w, c.box);
        box->setFocus();
        QTest::keyClicks(box, refused + QStringLiteral("7"));
        EXPECT_EQ(box->text(), QString::fromLatin1(c.kept));
        // Characters outside the list reach the box.
        box->clear();
        QTest::keyClicks(box, QStringLiteral("\"0"));
        QKeyEvent accented(QEvent::KeyPress, Qt::Key_Eacute, Qt::NoModifier, QStringLiteral("\u00e9"));
        QApplication::sendEvent(box, &accented);
        EXPECT_EQ(box->text(), QStringLiteral("\"0\u00e9"));
        // Pasted text keeps what typing would drop.
        box->clear();
        QApplication::clipboard()->setText(QStringLiteral("1a,b 2"));
        QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
        EXPECT_EQ(box->text(), "1a,b 2");
    }
}

TEST_F(ResultsWindowTest, DeletingARepeatedSheetLeavesTheOtherCandidates)
{
    for (const char* id : {"12_3", "012", "12A", "12_4"})
        db.addScore(101, 1, QString::fromLatin1(id), 5);
    const QString valueDb = folder.state().GDATAPATH + "OMRVALUE_231(101).mdb";
    test::writeValueDatabase(valueDb, {{101, "12", 3}, {101, "012", 3}, {101, "12A", 3}, {101, "12", 4}});

    ResultsWindow w;
    auto* remove = child<QPushButton>(w, "cmdDelete");
    remove->click();
    EXPECT_EQ(messages.texts(), QStringList{"Select Test First!"});

    tick(child<QTreeWidget>(w, "ListViewEXAM"), "101 [PHYSICS]");
    child<QLineEdit>(w, "TextSTIDS")->setText("12_3"); // pasted: "_" cannot be typed
    messages.shown.clear();
    messages.answer(MessageAnswer::Yes);
    messages.answer(MessageAnswer::Yes);
    remove->click();
    EXPECT_EQ(messages.texts(), (QStringList{"DELETE PROCESSED RESULTS FOR SELECTED TEST?",
                                             "DELETE BASIC SHEET READING DATA FOR TEST [101]?"}));
    EXPECT_EQ(scoreRows("STID='12_3'"), 0);
    EXPECT_EQ(scoreRows("STID IN ('012','12A','12_4')"), 3);
    EXPECT_EQ(test::readSheets(valueDb, "TBLDATA"), (QStringList{"101/012/3", "101/12/4", "101/12A/3"}));
    // The window starts again: nothing ticked, the box and the progress line empty.
    EXPECT_TRUE(w.selection().tests.isEmpty());
    EXPECT_TRUE(child<QLineEdit>(w, "TextSTIDS")->text().isEmpty());
    EXPECT_EQ(child<QLabel>(w, "lblProgress")->text(), "");
    EXPECT_EQ(texts(child<QTreeWidget>(w, "ListViewEXAM"), true), QStringList{});

    // After a search, deleting all of the test's results leaves it listed with no records.
    auto* tests = child<QTreeWidget>(w, "ListViewEXAM");
    auto* kind = child<QComboBox>(w, "DataComboSearch");
    kind->setCurrentIndex(kind->findData("2"));
    tick(tests, "101 [PHYSICS]");
    child<QPushButton>(w, "cmdSearch")->click();
    messages.answer(MessageAnswer::Yes);
    messages.answer(MessageAnswer::Yes);
    remove->click();
    EXPECT_EQ(scoreRows("EXID=101"), 0);
    EXPECT_FALSE(QFileInfo::exists(valueDb));
    QStringList records;
    for (int i = 0; i < tests->topLevelItemCount(); ++i)
        if (tests->topLevelItem(i)->text(0) == "101 [PHYSICS]") records << tests->topLevelItem(i)->text(2);
    EXPECT_EQ(records, QStringList{"0"});
}

// After a search of the score list, a deletion starts the window again: the
// test list shows the counts left and no tick, and a second DELETE finds no
// test ticked.
TEST_F(ResultsWindowTest, ADeletionAfterASearchRebuildsTheTestList)
{
    ResultsWindow w;
    auto* tests = child<QTreeWidget>(w, "ListViewEXAM");
    auto* remove = child<QPushButton>(w, "cmdDelete");
    const auto recordsOf = [&](const QString& test) {
        for (int i = 0; i < tests->topLevelItemCount(); ++i)
            if (tests->topLevelItem(i)->text(0) == test) return tests->topLevelItem(i)->text(2);
        return QStringLiteral("not listed");
    };
    ASSERT_EQ(recordsOf("101 [PHYSICS]"), "40");
    // The list sorted by its RECORDS heading, as the operator may have it.
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    QHeaderView* header = tests->header();
    QTest::mouseClick(
        header->viewport(), Qt::LeftButton, {},
        QPoint(header->sectionViewportPosition(2) + header->sectionSize(2) / 2, header->height() / 2));
    const struct
    {
        const char* typed;
        const char* left;
    } cases[] = {{"1001,1002", "38"}, {"", "0"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        child<QLineEdit>(w, "TextGRP")->setText("7");
        tick(tests, "101 [PHYSICS]");
        child<QPushButton>(w, "cmdSearch")->click();
        ASSERT_TRUE(child<QLabel>(w, "lblProgress")->text().startsWith("SEARCH COMPLETE"));
        ASSERT_TRUE(w.searchResult().isOpen());
        child<QLineEdit>(w, "TextSTIDS")->setText(QString::fromLatin1(c.typed));
        messages.shown.clear();
        messages.answer(MessageAnswer::Yes);
        messages.answer(MessageAnswer::Yes);
        remove->click();
        EXPECT_EQ(recordsOf("101 [PHYSICS]"), QLatin1String(c.left));
        EXPECT_EQ(texts(tests, true), QStringList{});
        // The search's rows are let go, the selection and its boxes emptied.
        EXPECT_FALSE(w.searchResult().isOpen());
        EXPECT_TRUE(w.selection().tests.isEmpty());
        EXPECT_TRUE(child<QLineEdit>(w, "TextSTIDS")->text().isEmpty());
        EXPECT_TRUE(child<QLineEdit>(w, "TextGRP")->text().isEmpty());
        messages.shown.clear();
        remove->click();
        EXPECT_EQ(messages.texts(), QStringList{"Select Test First!"});
    }
}

// A question-response search that finds no row ends at once: no count on
// the progress line, and the report choice stays as it was.
TEST_F(ResultsWindowTest, AnEmptyQuestionResponseSearchEndsWithoutACount)
{
    addBiologyTest();
    ResultsWindow w;
    auto* kind = child<QComboBox>(w, "DataComboSearch");
    tick(child<QTreeWidget>(w, "ListViewEXAM"), "103 [BIOLOGY]");
    child<QPushButton>(w, "cmdCalculate")->click();
    ASSERT_EQ(scoreRows("EXID=103"), 1);
    tick(child<QTreeWidget>(w, "ListViewEXAM"), "103 [BIOLOGY]");
    {
        kind->setCurrentIndex(kind->findData(QStringLiteral("2")));
        child<QLineEdit>(w, "TextQ1")->setText("1");
        child<QLineEdit>(w, "TextQ2")->setText("3");
        child<QPushButton>(w, "cmdSearch")->click();
        const QString found = child<QLabel>(w, "lblProgress")->text();
        EXPECT_TRUE(found.startsWith("SEARCH COMPLETE")) << found.toStdString();
        EXPECT_TRUE(child<QProgressBar>(w, "ProgressBar1")->isHidden());
        // Questions 50 to 60: the test has none.
        child<QLineEdit>(w, "TextQ1")->setText("50");
        child<QLineEdit>(w, "TextQ2")->setText("60");
        child<QPushButton>(w, "cmdSearch")->click();
        // The state the nested score-table search ended in: the label
        // cleared, the report and export choices enabled.
        child<QComboBox>(w, "RepCombo")->setEnabled(false);
        child<QPushButton>(w, "cmdExport")->setEnabled(false);
        child<QPushButton>(w, "cmdSearch")->click();
        EXPECT_EQ(child<QLabel>(w, "lblProgress")->text(), QString());
        EXPECT_TRUE(child<QComboBox>(w, "RepCombo")->isEnabled());
        EXPECT_TRUE(child<QPushButton>(w, "cmdExport")->isEnabled());
        EXPECT_EQ(w.searchResult().recordCount(), 0);
    }
    EXPECT_EQ(messages.texts(), QStringList{});
}

// The option-wise response search counts with the bar shown and hides it
// when its rows are there.
TEST_F(ResultsWindowTest, AnOptionWiseResponseSearchHidesItsBarAtTheEnd)
{
    addBiologyTest();
    db.exec("INSERT INTO QVALUE (ID, TESTID, SUBID, QNO, OPT, OPTMARK) VALUES (1, 103, 1, 1, 'A', '1'), "
            "(2, 103, 1, 1, 'B', '0')");
    ResultsWindow w;
    w.show();
    auto* kind = child<QComboBox>(w, "DataComboSearch");
    kind->setCurrentIndex(kind->findData(QStringLiteral("4")));
    tick(child<QTreeWidget>(w, "ListViewEXAM"), "103 [BIOLOGY]");
    auto* bar = child<QProgressBar>(w, "ProgressBar1");
    int shownWhileCounting = 0;
    QObject::connect(bar, &QProgressBar::valueChanged, [&] { shownWhileCounting += bar->isVisible(); });
    child<QPushButton>(w, "cmdSearch")->click();
    EXPECT_EQ(messages.texts(), QStringList{});
    ASSERT_GT(w.searchResult().recordCount(), 0);
    EXPECT_EQ(child<QLabel>(w, "lblProgress")->text(),
              QStringLiteral("SEARCH COMPLETE [%1]").arg(w.searchResult().recordCount()));
    EXPECT_GT(shownWhileCounting, 0);
    EXPECT_TRUE(bar->isHidden());
    shoot(w, "REPOMR-option-wise");
}

// A question-response search says it compacts the data database before the
// nested score search and copies the score table into TMPOMR1; a later one
// whose score table comes out empty leaves that copy empty too.
TEST_F(ResultsWindowTest, AQuestionResponseSearchCompactsFirstAndRefillsItsCopyOfTheScoreTable)
{
    addBiologyTest();
    ResultsWindow w;
    tick(child<QTreeWidget>(w, "ListViewEXAM"), "103 [BIOLOGY]");
    child<QPushButton>(w, "cmdCalculate")->click();
    ASSERT_EQ(scoreRows("EXID=103"), 1);
    tick(child<QTreeWidget>(w, "ListViewEXAM"), "103 [BIOLOGY]");
    auto* kind = child<QComboBox>(w, "DataComboSearch");
    kind->setCurrentIndex(kind->findData(QStringLiteral("2")));
    child<QLineEdit>(w, "TextQ1")->setText("1");
    child<QLineEdit>(w, "TextQ2")->setText("3");
    auto* caption = child<QLabel>(w, "lblProgress");
    // The captions as the window repaints between steps.
    QStringList captions;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (captions.isEmpty() || captions.last() != caption->text()) captions << caption->text();
    });
    watch.start(0);
    const auto copies = [this] {
        return database()
            .query(QStringLiteral("SELECT COUNT(*) AS N FROM TMPOMR1"), db.conn)
            ->value("N")
            .toInt();
    };
    const struct
    {
        bool scoresRemoved; // the test's score rows are gone before the search
        int copied;
        QStringList said;
    } cases[] = {{false, 1, {}}, {true, 0, {"NO RECORDS FOUND!"}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scoresRemoved);
        if (c.scoresRemoved) db.exec(QStringLiteral("DELETE FROM T601DATA WHERE EXID=103"));
        captions.clear();
        messages.shown.clear();
        child<QPushButton>(w, "cmdSearch")->click();
        const qsizetype compacting = captions.indexOf("Compacting Database...");
        EXPECT_GE(compacting, 0) << captions.join('|').toStdString();
        EXPECT_GT(captions.indexOf("SEARCHING..."), compacting) << captions.join('|').toStdString();
        EXPECT_EQ(copies(), c.copied);
        EXPECT_EQ(messages.texts(), c.said);
    }
}

TEST_F(ResultsWindowTest, WithProtectionOnResultsAreNotDeletedFromTheWindow)
{
    folder.state().panelPasswordProtected = 1;
    int asked = 0;
    setPanelPasswordAsker([&asked](QWidget*) {
        ++asked;
        return true;
    });
    const int before = scoreRows("1=1");
    {
        ResultsWindow w;
        EXPECT_EQ(w.resultsSettings().exportToName, "EXCEL");
        auto* remove = child<QPushButton>(w, "cmdDelete");
        EXPECT_FALSE(remove->isEnabled());
        tick(child<QTreeWidget>(w, "ListViewEXAM"), "101 [PHYSICS]");
        messages.answer(MessageAnswer::Yes);
        remove->click();
        EXPECT_EQ(asked, 0);
        EXPECT_TRUE(messages.shown.isEmpty());
        EXPECT_EQ(scoreRows("1=1"), before);
        EXPECT_EQ(w.selection().tests, QList<qint64>{101});
    }
    setPanelPasswordAsker({});
    // Without protection the button is there.
    folder.state().panelPasswordProtected = 0;
    ResultsWindow open;
    EXPECT_TRUE(child<QPushButton>(open, "cmdDelete")->isEnabled());
}

TEST_F(ResultsWindowTest, CalculateWithoutATestSaysSo)
{
    ResultsWindow w;
    child<QPushButton>(w, "cmdCalculate")->click();
    EXPECT_EQ(messages.texts(), QStringList{"Select Test First!"});
    EXPECT_EQ(scoreRows("EXID=101"), 40);
    EXPECT_FALSE(child<QLabel>(w, "LabelTimer")->isVisibleTo(&w));
    EXPECT_FALSE(w.findChild<QTimer*>("Timer1")->isActive());
}

// While a test is calculated the question bar below the group bar shows
// the key being stamped, the questions of a group and the finalisation,
// each time from its first figure, under the hourglass; it is hidden after
// each and when the calculation is done.
TEST_F(ResultsWindowTest, TheCalculationShowsItsQuestionBar)
{
    addBiologyTest();
    ResultsWindow w;
    auto* questionBar = child<QProgressBar>(w, "ProgressBar2");
    auto* groupBar = child<QProgressBar>(w, "ProgressBar1");
    auto* caption = child<QLabel>(w, "lblProgress");
    class Watch : public QObject
    {
    public:
        std::function<void(QEvent::Type)> seen;
        bool eventFilter(QObject*, QEvent* e) override
        {
            if (e->type() == QEvent::ShowToParent || e->type() == QEvent::HideToParent) seen(e->type());
            return false;
        }
    } watch;
    QStringList seen;
    watch.seen = [&](QEvent::Type type) {
        if (type == QEvent::HideToParent) {
            seen << QStringLiteral("hidden");
            return;
        }
        const QCursor* pointer = QApplication::overrideCursor();
        seen << QStringLiteral("%1 %2/%3, group bar %4, %5")
                    .arg(caption->text().section(QStringLiteral(" ["), 0, 0)) // without the time left
                    .arg(questionBar->value())
                    .arg(questionBar->maximum())
                    .arg(groupBar->isVisibleTo(&w) ? "shown" : "hidden")
                    .arg(pointer && pointer->shape() == Qt::WaitCursor ? "hourglass" : "pointer");
    };
    questionBar->installEventFilter(&watch);
    tick(child<QTreeWidget>(w, "ListViewEXAM"), "103 [BIOLOGY]");
    child<QPushButton>(w, "cmdCalculate")->click();
    EXPECT_EQ(seen, (QStringList{"[103] Updating Data... 0/3, group bar shown, hourglass", "hidden",
                                 "[103] Calculating... 0/1 0/3, group bar shown, hourglass", "hidden",
                                 "[103] Finalizing Data... 0/3, group bar shown, hourglass", "hidden"}));
    EXPECT_TRUE(questionBar->isHidden());
    EXPECT_EQ(scoreRows("EXID=103"), 1);
}

// A calculation that skipped a link says so at its end: a list the operator
// can copy, and debug.log; the progress line is cleared either way.
TEST_F(ResultsWindowTest, ACalculationThatSkippedWorkEndsWithItsNotices)
{
    addBiologyTest();
    const struct
    {
        bool strayLink; // a link of question 99, which the key does not have, to question 1
        const char* progress;
    } cases[] = {{false, ""}, {true, ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.strayLink);
        if (c.strayLink)
            db.exec(QStringLiteral("INSERT INTO T604LINKQ (EXID, QNO, LQNO) VALUES (103, 99, 1)"));
        ResultsWindow w;
        tick(child<QTreeWidget>(w, "ListViewEXAM"), "103 [BIOLOGY]");
        auto* groups = child<QTreeWidget>(w, "ListViewGROUP");
        if (!c.strayLink) {
            EXPECT_EQ(texts(groups), QStringList{}); // nobody has a score in 103 yet
        }
        child<QPushButton>(w, "cmdCalculate")->click();
        EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join('\n').toStdString();
        EXPECT_EQ(child<QLabel>(w, "lblProgress")->text(), QLatin1String(c.progress));
        // The calculated test is ticked again with its new record count.
        auto* tests = child<QTreeWidget>(w, "ListViewEXAM");
        EXPECT_EQ(texts(tests, true), QStringList{"103 [BIOLOGY]"});
        EXPECT_EQ(w.selection().tests, QList<qint64>{103});
        EXPECT_EQ(tests->topLevelItem(0)->text(2), "1");
        // The group list stays as it was, although 1001 of class 7A is scored now.
        EXPECT_EQ(texts(groups), c.strayLink ? QStringList{"7A"} : QStringList{});
        auto marks = database().query(
            QStringLiteral("SELECT MARK FROM T601DATA WHERE EXID=103 AND STID='1001'"), db.conn);
        ASSERT_TRUE(marks.ok());
        EXPECT_EQ(marks->value("MARK").toDouble(), 3);

        auto* notices = w.findChild<QWidget*>("frmCalcNotices");
        EXPECT_EQ(notices != nullptr && notices->isVisible(), c.strayLink);
        const QString log = folder.readText("debug.log");
        if (!c.strayLink) {
            EXPECT_FALSE(log.contains("RPT-CALC")) << log.toStdString();
            continue;
        }
        ASSERT_NE(notices, nullptr);
        const QString listed = notices->findChild<QPlainTextEdit*>("txtNotices")->toPlainText();
        EXPECT_TRUE(listed.contains("linked question 99")) << listed.toStdString();
        EXPECT_TRUE(log.contains("RPT-CALC") && log.contains(listed)) << log.toStdString();
        // The list is the operator's to copy.
        notices->findChild<QPushButton*>("cmdCopy")->click();
        EXPECT_EQ(QApplication::clipboard()->text(), listed);
    }
}

// The installation switch QTYPEONLY: questions left on scheme 0 are scored
// only while it is off.
TEST_F(ResultsWindowTest, QuestionsOfSchemeZeroAreScoredUnlessTheInstallationSaysOtherwise)
{
    addBiologyTest(); // three questions on scheme 0, all right
    for (const bool schemesOnly : {true, false}) {
        SCOPED_TRACE(schemesOnly);
        folder.writeInstallIni(schemesOnly ? "[Installation]\nQTYPEONLY=1\n"
                                           : "[Installation]\nQTYPEONLY=0\n");
        ResultsWindow w;
        tick(child<QTreeWidget>(w, "ListViewEXAM"), "103 [BIOLOGY]");
        child<QPushButton>(w, "cmdCalculate")->click();
        EXPECT_EQ(scoreRows("EXID=103 AND STID='1001' AND MARK=3"), schemesOnly ? 0 : 1);
    }
}

// Read data corrected after the calculation: the search shows the results
// the last calculation stored, without a question; calculating is the
// operator's own step.
TEST_F(ResultsWindowTest, ASearchAfterACorrectionShowsTheStoredResults)
{
    addBiologyTest();
    const auto marks = [&] {
        return database()
            .query(QStringLiteral("SELECT MARK FROM T601DATA WHERE EXID=103 AND STID='1001'"), db.conn)
            ->value("MARK")
            .toDouble();
    };
    ResultsWindow w;
    tick(child<QTreeWidget>(w, "ListViewEXAM"), "103 [BIOLOGY]");
    child<QPushButton>(w, "cmdCalculate")->click();
    ASSERT_EQ(marks(), 3);

    // The data window corrects question 1 of 1001 to B.
    Connection values = valueDatabase();
    ASSERT_TRUE(
        database()
            .execute(QStringLiteral("UPDATE TBLDATA SET READVAL='B' WHERE FRMID='1001' AND STS='1'"), values)
            .ok());
    values.close();
    messages.shown.clear();
    messages.answer(MessageAnswer::Yes);
    child<QPushButton>(w, "cmdSearch")->click();
    EXPECT_EQ(messages.texts(), QStringList{});
    EXPECT_EQ(child<QLabel>(w, "lblProgress")->text(), "SEARCH COMPLETE [1]");
    EXPECT_EQ(marks(), 3);

    child<QPushButton>(w, "cmdCalculate")->click();
    EXPECT_EQ(marks(), 2);
}

// The clock beside the progress line is the calculation's: it starts with
// a test's own calculation, after the test's question was answered, and a
// search's outcome is shown without it.
TEST_F(ResultsWindowTest, TheClockBesideTheProgressLineIsTheCalculations)
{
    addBiologyTest();
    ResultsWindow w;
    tick(child<QTreeWidget>(w, "ListViewEXAM"), "103 [BIOLOGY]");
    auto* clock = child<QLabel>(w, "LabelTimer");
    auto* ticking = w.findChild<QTimer*>("Timer1");
    ASSERT_NE(ticking, nullptr);
    const QRegularExpression time("^\\d\\d:\\d\\d:\\d\\d$");
    EXPECT_FALSE(clock->isVisibleTo(&w));

    child<QPushButton>(w, "cmdCalculate")->click();
    EXPECT_TRUE(clock->isVisibleTo(&w));
    EXPECT_TRUE(time.match(clock->text()).hasMatch()) << clock->text().toStdString();
    EXPECT_FALSE(ticking->isActive());

    child<QPushButton>(w, "cmdSearch")->click();
    EXPECT_EQ(child<QLabel>(w, "lblProgress")->text(), "SEARCH COMPLETE [1]");
    EXPECT_FALSE(clock->isVisibleTo(&w)) << "the search's outcome is not timed by the calculation's clock";

    // A second candidate's sheet: the calculation asks before it replaces
    // the scores, and its clock has not started yet.
    Connection values = valueDatabase();
    ASSERT_TRUE(
        database()
            .execute(QStringLiteral("INSERT INTO TBLDATA (SHEETID, FRMID, STN, STS, C1N, BLKNM, READVAL, "
                                    "SHEETREADID) VALUES (231, '1002', 0, '0', 103, 'Info', '1002', 2), "
                                    "(231, '1002', 0, '1', 103, '1', 'B', 2)"),
                     values)
            .ok());
    values.close();
    class WatchingMessages : public test::ScriptedMessages
    {
    public:
        std::function<void()> asked;
        MessageAnswer present(const MessageRequest& request) override
        {
            if (asked) asked();
            return ScriptedMessages::present(request);
        }
    } watching;
    QStringList seen; // what the clock did while the question waited
    watching.asked = [&] {
        seen << QStringLiteral("ticking %1, shown %2").arg(ticking->isActive()).arg(clock->isVisibleTo(&w));
    };
    // No stops the calculation: the caption of its last step goes.
    watching.answer(MessageAnswer::No);
    child<QPushButton>(w, "cmdCalculate")->click();
    ASSERT_EQ(watching.texts().size(), 1);
    EXPECT_EQ(child<QLabel>(w, "lblProgress")->text(), "");
    EXPECT_EQ(scoreRows("EXID=103"), 1);
    watching.shown.clear();
    seen.clear();

    watching.answer(MessageAnswer::Yes);
    child<QPushButton>(w, "cmdCalculate")->click();
    ASSERT_EQ(watching.texts().size(), 1);
    EXPECT_TRUE(watching.texts()[0].contains("WILL BE CREATED AFTER CALCULATION, CONTINUE?"))
        << watching.texts()[0].toStdString();
    EXPECT_EQ(seen.join(" | ").toStdString(), "ticking 0, shown 0");
    EXPECT_EQ(child<QLabel>(w, "lblProgress")->text(), "");
    EXPECT_TRUE(clock->isVisibleTo(&w));
    EXPECT_EQ(scoreRows("EXID=103"), 2);
}

TEST_F(ResultsWindowTest, TheBlueprintBoxFillsItsListsFromTheQuestionBank)
{
    db.setSetting(23, "1"); // Excel
    addBiologyTest();
    ResultsWindow w;
    auto* kind = child<QComboBox>(w, "DataComboSearch");
    kind->setCurrentIndex(kind->findData("6"));
    tick(child<QTreeWidget>(w, "ListViewEXAM"), "103 [BIOLOGY]");
    auto* exportType = child<QComboBox>(w, "DataComboEXP");
    exportType->setCurrentIndex(exportType->findData("11"));
    auto* box = child<QCheckBox>(w, "CheckBP");
    auto* blueprints = child<QComboBox>(w, "DataComboBP");
    auto* papers = child<QComboBox>(w, "DataComboBPSET");
    const auto captions = [](QComboBox* combo) {
        QStringList c;
        for (int i = 0; i < combo->count(); ++i)
            c << combo->itemText(i);
        return c;
    };

    // No question-bank location: its message, and nothing to choose.
    db.exec("DELETE FROM T000MASTER WHERE MSTID=701");
    box->setChecked(true);
    EXPECT_EQ(messages.texts(), QStringList{"QBANK DATABASE ENTRY NOT FOUND!"});
    EXPECT_EQ(blueprints->count(), 0);
    messages.shown.clear();
    box->setChecked(false);

    ASSERT_TRUE(QDir().mkpath(folder.file("QB")));
    {
        Connection bank = Connection::openSqlite(folder.file("QB/BANK.mdb"), nullptr, true);
        for (const char* sql :
             {"CREATE TABLE T000MASTER (ID INTEGER, NAME TEXT, MSTID INTEGER)",
              "CREATE TABLE T703SELECT (MAPID INTEGER, TPID INTEGER, QNO INTEGER, QID INTEGER)",
              "INSERT INTO T000MASTER VALUES (0, 'NONE', 708), (5, 'Zeta plan', 708), (3, 'Alpha plan', "
              "708), "
              "(11, 'SET B', 30), (12, 'SET A', 30), (13, 'SET C', 30), (14, 'SET D', 31)",
              "INSERT INTO T703SELECT VALUES (5, 11, 1, 901), (5, 11, 2, 902), (5, 11, 3, 903), "
              "(5, 12, 1, 911), (3, 13, 1, 921), (3, 14, 1, 931)"})
            ASSERT_TRUE(database().execute(QString::fromLatin1(sql), bank).ok()) << sql;
        bank.close();
    }
    db.exec("INSERT INTO T000MASTER (ID, NAME, MSTID, CRIT4, DESCR) VALUES (2, 'BANK ONE', 701, 'BANK', ?)",
            {folder.file("QB")});

    box->setChecked(true);
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join('\n').toStdString();
    EXPECT_EQ(captions(blueprints), (QStringList{"Alpha plan", "Zeta plan"}));
    EXPECT_EQ(blueprints->currentIndex(), -1);
    EXPECT_FALSE(papers->isEnabled());
    blueprints->setCurrentIndex(blueprints->findData("3"));
    EXPECT_EQ(captions(papers), QStringList{"SET C"});
    blueprints->setCurrentIndex(blueprints->findData("5"));
    EXPECT_EQ(captions(papers), (QStringList{"SET A", "SET B"}));
    EXPECT_TRUE(papers->isEnabled());
    EXPECT_EQ(papers->currentIndex(), -1);

    // The chosen paper's question ids head the exported question responses.
    papers->setCurrentIndex(papers->findData("11"));
    messages.answer(MessageAnswer::No);
    child<QPushButton>(w, "cmdExport")->click();
    ASSERT_EQ(messages.texts().size(), 1);
    EXPECT_TRUE(messages.texts()[0].endsWith("EXPORTED, DO YOU WANT OPEN FILE?"))
        << messages.texts()[0].toStdString();
    const QStringList written =
        QDir(folder.state().GDATAPATH).entryList({"QUESTION RESPONSE(103) *.xlsx"}, QDir::Files);
    ASSERT_EQ(written.size(), 1);
    auto book = office::readXlsxWorkbook(folder.state().GDATAPATH + written[0]);
    ASSERT_TRUE(book.ok()) << book.error().description.toStdString();
    const office::XlsxSheet& sheet = book->sheets.at(0);
    EXPECT_EQ((QStringList{sheet.text(2, 2), sheet.text(2, 3), sheet.text(2, 4), sheet.text(2, 5)}),
              (QStringList{"QUESTION ID", "901", "902", "903"}));
    folder.state().questionBankConnection.close();
}

// The settings image opens the settings panel on the window's eleven
// settings; when it closes, the window loads as if opened anew (settings
// read again, nothing ticked, the first report kind, no result set) but
// keeps its size.
TEST_F(ResultsWindowTest, AfterTheSettingsPanelTheWindowLoadsAnew)
{
    ResultsWindow w;
    w.resize(900, 700);
    tick(child<QTreeWidget>(w, "ListViewEXAM"), "101 [PHYSICS]");
    child<QPushButton>(w, "cmdSearch")->click();
    ASSERT_GT(w.searchResult().recordCount(), 0);
    auto* clearLocal = child<QCheckBox>(w, "chkClearLocal");
    clearLocal->setChecked(true);
    auto* kind = child<QComboBox>(w, "DataComboSearch");
    kind->setCurrentIndex(kind->findData("7"));
    auto* exportType = child<QComboBox>(w, "DataComboEXP");

    QVariantMap asked;
    moduleOpener().registerWindow(modules::MASTER, WindowMode::Modal,
                                  [&](const QVariantMap& p, QWidget*) -> QWidget* {
                                      asked = p;
                                      db.setSetting(23, "1"); // Excel, set in the panel
                                      return nullptr;
                                  });
    QTest::mouseClick(child<QToolButton>(w, "Image2"), Qt::LeftButton);
    moduleOpener().unregister(modules::MASTER);

    EXPECT_EQ(asked.value("MASTERTYPE").toInt(), 0);
    EXPECT_EQ(asked.value("MASTERIDS").toString(), "19,23,29,34,44,46,48,50,61,63,66");
    EXPECT_EQ(asked.value("WIDTH").toInt(), 900 * 3 / 4);
    EXPECT_EQ(asked.value("HEIGHT").toInt(), 700 * 3 / 4);
    EXPECT_EQ(w.size(), QSize(900, 700));
    EXPECT_TRUE(texts(child<QTreeWidget>(w, "ListViewEXAM"), true).isEmpty());
    EXPECT_FALSE(clearLocal->isChecked());
    EXPECT_EQ(kind->currentData().toString(), "0");
    EXPECT_FALSE(child<QComboBox>(w, "RepCombo")->isEnabled());
    EXPECT_FALSE(w.searchResult().isOpen());
    // The export types name the format the panel set.
    exportType->setCurrentIndex(exportType->findData("4"));
    EXPECT_EQ(exportType->currentText(), "EXCEL- Test Summary");
}

// The loading sequence sets its boxes each time it runs (opening, and again
// after the settings panel): Recent Only unticked, Clear Local unticked and
// shown, the upload frame on, the window's font; captions come from the
// chosen language. Closing the window ends it: the next one starts with
// nothing ticked.
TEST_F(ResultsWindowTest, EachLoadSetsItsBoxesAndTheLanguagesCaptions)
{
    const std::pair<int, const char*> translated[] = {
        {916, "BEREKEN"}, {917, "ZOEK"}, {913, "Alleen recent"}, {943, "Lokaal wissen"}};
    for (const auto& [number, text] : translated)
        db.exec("INSERT INTO T000MASTER (MSTID, ID, CRIT1, CRIT2, DESCR) VALUES (5000, ?, 1, ?, ?)",
                {200000 + number, number, QString::fromUtf8(text)});
    ASSERT_TRUE(loadLanguage(1).ok());
    auto w = std::make_unique<ResultsWindow>();
    folder.state().languageRows = Recordset();
    EXPECT_EQ(child<QPushButton>(*w, "cmdCalculate")->text(), "BEREKEN");
    EXPECT_EQ(child<QPushButton>(*w, "cmdSearch")->text(), "ZOEK");
    EXPECT_EQ(child<QCheckBox>(*w, "chkRecent")->text(), "Alleen recent");
    EXPECT_EQ(child<QCheckBox>(*w, "chkClearLocal")->text(), "Lokaal wissen");
    // The language has no text for these: they keep their design captions.
    EXPECT_EQ(child<QPushButton>(*w, "cmdClear")->text(), "C&LEAR");
    EXPECT_EQ(child<QPushButton>(*w, "cmdPreview")->text(), "2a - PREVIEW");
    EXPECT_EQ(child<QPushButton>(*w, "cmdExport")->text(), "3a - EXPORT");
    EXPECT_EQ(child<QPushButton>(*w, "cmdSearch")->font().family(), "MS Sans Serif");
    EXPECT_EQ(child<QPushButton>(*w, "cmdSearch")->font().pointSize(), 8);

    const auto loadedAsNew = [&](const char* when) {
        SCOPED_TRACE(when);
        EXPECT_FALSE(child<QCheckBox>(*w, "chkRecent")->isChecked());
        EXPECT_FALSE(child<QCheckBox>(*w, "chkClearLocal")->isChecked());
        EXPECT_FALSE(child<QCheckBox>(*w, "chkClearLocal")->isHidden());
        EXPECT_TRUE(child<QWidget>(*w, "FrameUPLOAD")->isEnabled());
        EXPECT_TRUE(texts(child<QTreeWidget>(*w, "ListViewEXAM"), true).isEmpty());
    };
    loadedAsNew("opened");
    child<QCheckBox>(*w, "chkRecent")->setChecked(true);
    child<QCheckBox>(*w, "chkClearLocal")->setChecked(true);
    child<QCheckBox>(*w, "chkClearLocal")->hide();
    child<QWidget>(*w, "FrameUPLOAD")->setEnabled(false);
    tick(child<QTreeWidget>(*w, "ListViewEXAM"), "101 [PHYSICS]");
    moduleOpener().registerWindow(modules::MASTER, WindowMode::Modal,
                                  [](const QVariantMap&, QWidget*) -> QWidget* { return nullptr; });
    QTest::mouseClick(child<QToolButton>(*w, "Image2"), Qt::LeftButton);
    moduleOpener().unregister(modules::MASTER);
    loadedAsNew("after the settings panel");

    tick(child<QTreeWidget>(*w, "ListViewEXAM"), "101 [PHYSICS]");
    QPointer<ResultsWindow> closed = w.release();
    closed->close();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(closed.isNull());
    ResultsWindow next;
    EXPECT_TRUE(texts(child<QTreeWidget>(next, "ListViewEXAM"), true).isEmpty());
}

// The window's settings rows missing, or holding words where numbers
// belong: the window opens and searches without a word, each setting at its
// default (ranks regular: the tie of 1013 and 1014 is followed by 28).
TEST_F(ResultsWindowTest, MissingOrWordySettingsTakeTheirDefaults)
{
    db.exec("UPDATE T601DATA SET MARK=13 WHERE EXID=101 AND STID='1014'");
    const char* const settingRows = "19, 23, 29, 34, 44, 46, 48, 50, 61, 63, 66";
    const struct
    {
        const char* how;
        const char* statement;
    } cases[] = {
        {"words", "UPDATE T000MASTER SET DESCR='many' WHERE MSTID=602 AND ID IN (%1)"},
        {"missing", "DELETE FROM T000MASTER WHERE MSTID=602 AND ID IN (%1)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        db.exec(QString::fromLatin1(c.statement).arg(QLatin1String(settingRows)));
        messages.shown.clear();
        ResultsWindow w;
        tick(child<QTreeWidget>(w, "ListViewEXAM"), "101 [PHYSICS]");
        child<QPushButton>(w, "cmdSearch")->click();
        EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join('|').toStdString();
        EXPECT_EQ(child<QLabel>(w, "lblProgress")->text(), "SEARCH COMPLETE [40]");
        auto rs = database().query(QStringLiteral("SELECT EXRNK FROM TMPOMR WHERE STID='1012'"), db.conn);
        ASSERT_TRUE(rs.ok());
        EXPECT_EQ(rs->value("EXRNK").toInt(), 28);
        auto* exportType = child<QComboBox>(w, "DataComboEXP");
        EXPECT_GT(exportType->count(), 0);
    }
}

// CLEAR while the data database cannot be read: each list that cannot be
// filled is told as an error and the window stays; once the database is
// back, CLEAR fills the lists again.
TEST_F(ResultsWindowTest, ClearWithoutItsDatabaseTellsTheFailureAndTheWindowStays)
{
    QPointer<ResultsWindow> w = new ResultsWindow;
    auto* tests = child<QTreeWidget>(*w, "ListViewEXAM");
    ASSERT_EQ(tests->topLevelItemCount(), 2);
    folder.state().dataConnection = Connection();
    messages.shown.clear();
    child<QPushButton>(*w, "cmdClear")->click();
    ASSERT_FALSE(w.isNull());
    EXPECT_FALSE(messages.shown.isEmpty());
    for (const auto& m : messages.shown)
        EXPECT_EQ(m.icon, MessageIcon::Critical) << m.text.toStdString();
    EXPECT_EQ(tests->topLevelItemCount(), 0);

    folder.state().dataConnection = db.conn;
    messages.shown.clear();
    child<QPushButton>(*w, "cmdClear")->click();
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join('|').toStdString();
    EXPECT_EQ(tests->topLevelItemCount(), 2);
    delete w.data();
}

// A right click on the report list opens the report list panel of the
// preferences; what the panel stored is listed once it closes. Before a
// search the list is off and the click does nothing.
TEST_F(ResultsWindowTest, ARightClickOnTheReportListOpensItsEditor)
{
    ResultsWindow w;
    w.resize(1000, 700);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    auto* report = child<QComboBox>(w, "RepCombo");
    int opened = 0;
    QVariantMap asked;
    moduleOpener().registerWindow(modules::MASTER, WindowMode::Modal,
                                  [&](const QVariantMap& p, QWidget*) -> QWidget* {
                                      ++opened;
                                      asked = p;
                                      db.exec("INSERT INTO T000MASTER (MSTID, ID, NAME, CRIT1, CRIT2, CRIT3, "
                                              "CRIT4) VALUES (601, 900, 'Aa new list', 1, 0, 0, 'NEWLIST')");
                                      return nullptr;
                                  });
    // What a right click sends the list.
    const auto rightClick = [report] {
        QContextMenuEvent click(QContextMenuEvent::Mouse, QPoint(5, 5), report->mapToGlobal(QPoint(5, 5)));
        QApplication::sendEvent(report, &click);
    };
    rightClick();
    EXPECT_EQ(opened, 0);

    tick(child<QTreeWidget>(w, "ListViewEXAM"), "101 [PHYSICS]");
    child<QPushButton>(w, "cmdSearch")->click();
    ASSERT_TRUE(report->isEnabled());
    EXPECT_EQ(report->findData("NEWLIST"), -1);
    rightClick();
    moduleOpener().unregister(modules::MASTER);
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(asked.value("MASTERTYPE").toInt(), 3);
    EXPECT_TRUE(asked.value("MASTERIDS").toString().isEmpty());
    EXPECT_EQ(asked.value("WIDTH").toInt(), w.width() * 3 / 4);
    EXPECT_EQ(asked.value("HEIGHT").toInt(), w.height() * 3 / 4);
    EXPECT_GE(report->findData("NEWLIST"), 0);
}

// CANDIDATES, MANAGE DATA (the test-wise checker) and MANUAL MARKS open
// their windows; a window the program lacks is said to be unavailable.
TEST_F(ResultsWindowTest, TheLinkButtonsOpenTheirWindows)
{
    ResultsWindow w;
    const struct
    {
        const char* button;
        const char* window;
        int formType; // -1: no FORMTYPE
    } links[] = {{"cmdCandidate", "CANDIDATE", -1},
                 {"cmdManageData", "CHECKDATA", 1},
                 {"cmdManualMarks", "MANUAL", -1}};
    for (const auto& link : links) {
        SCOPED_TRACE(link.button);
        messages.shown.clear();
        child<QPushButton>(w, link.button)->click();
        EXPECT_EQ(messages.texts(), QStringList{ModuleOpener::notAvailableText()});
        QVariantMap asked;
        int opened = 0;
        moduleOpener().registerWindow(QString::fromLatin1(link.window), WindowMode::Child,
                                      [&](const QVariantMap& p, QWidget*) -> QWidget* {
                                          ++opened;
                                          asked = p;
                                          return nullptr;
                                      });
        child<QPushButton>(w, link.button)->click();
        moduleOpener().unregister(QString::fromLatin1(link.window));
        EXPECT_EQ(opened, 1);
        if (link.formType >= 0)
            EXPECT_EQ(asked.value("FORMTYPE").toInt(), link.formType);
        else
            EXPECT_FALSE(asked.contains("FORMTYPE"));
    }
}

// Under the installation setting QTYPEONLY the server's results are not
// cleared from this window; the other upload commands stay.
TEST_F(ResultsWindowTest, ClearServerIsOffUnderQuestionTypeOnly)
{
    Extension<ResultUploadRunner>::install(std::make_unique<RecordingUploads>());
    struct Removed
    {
        ~Removed() { Extension<ResultUploadRunner>::remove(); }
    } removed;
    for (const bool typeOnly : {false, true}) {
        folder.state().install.scoredSchemesOnly = typeOnly;
        ResultsWindow w;
        EXPECT_EQ(child<QPushButton>(w, "cmdDeleteValues")->isEnabled(), !typeOnly) << typeOnly;
        EXPECT_TRUE(child<QPushButton>(w, "cmdUploadTest")->isEnabled()) << typeOnly;
        // The clear button refills the lists but leaves the rule alone.
        child<QPushButton>(w, "cmdClear")->click();
        EXPECT_EQ(child<QPushButton>(w, "cmdDeleteValues")->isEnabled(), !typeOnly) << typeOnly;
    }
    folder.state().install.scoredSchemesOnly = false;
}

namespace {

// Sheets of candidates 2001 onwards for test 103, answering A and B.
void addBiologySheets(const Connection& values, int first, int count)
{
    for (int n = first; n < first + count; ++n) {
        const QString id = QString::number(2000 + n);
        ASSERT_TRUE(database()
                        .execute(QStringLiteral("INSERT INTO TBLDATA (SHEETID, FRMID, STN, STS, C1N, BLKNM, "
                                                "READVAL, SHEETREADID) VALUES (231, ?, 0, '0', 103, 'Info', "
                                                "?, ?), (231, ?, 0, '1', 103, '1', 'A', ?), "
                                                "(231, ?, 0, '2', 103, '2', 'B', ?)"),
                                 values, {id, id, 100 + n, id, 100 + n, id, 100 + n})
                        .ok());
    }
}

} // namespace

// Above 100 sheets the calculation asks first and says when it is done; the
// question, like the one before replacing scores, offers Yes.
TEST_F(ResultsWindowTest, ALargeTestIsAskedAboutAndAnnouncedWhenDone)
{
    addBiologyTest();
    {
        Connection values = valueDatabase();
        addBiologySheets(values, 1, 99); // with 1001: 100 sheets
        values.close();
    }
    ResultsWindow w;
    tick(child<QTreeWidget>(w, "ListViewEXAM"), "103 [BIOLOGY]");
    child<QPushButton>(w, "cmdCalculate")->click();
    EXPECT_EQ(messages.texts(), QStringList{});
    EXPECT_EQ(scoreRows("EXID=103"), 100);

    {
        Connection values = valueDatabase();
        addBiologySheets(values, 100, 1);
        values.close();
    }
    messages.answer(MessageAnswer::Yes);
    messages.answer(MessageAnswer::Yes);
    child<QPushButton>(w, "cmdCalculate")->click();
    ASSERT_EQ(messages.texts(), (QStringList{"DO YOU WISH TO CALCULATE RESULT FOR TESTID? [103]",
                                             "100 CANDIDATE RECORDS EXIST\r101 WILL BE CREATED AFTER "
                                             "CALCULATION, CONTINUE?",
                                             "RESULT CALCULATION DONE!"}));
    for (int question : {0, 1}) {
        EXPECT_EQ(messages.shown[question].buttons, MessageButtons::YesNo);
        EXPECT_EQ(messages.shown[question].icon, MessageIcon::Question);
        EXPECT_EQ(messages.shown[question].defaultButton, MessageDefaultButton::First);
    }
    EXPECT_EQ(messages.shown[2].icon, MessageIcon::Warning);
    EXPECT_EQ(scoreRows("EXID=103"), 101);
    EXPECT_EQ(child<QLabel>(w, "lblProgress")->text(), "");
    EXPECT_TRUE(child<QProgressBar>(w, "ProgressBar1")->isHidden()); // the calculation's bar goes with it
}

TEST_F(ResultsWindowTest, RegisteredOnlyWithNobodyRegisteredEndsBeforeAnyTest)
{
    addBiologyTest();
    db.exec(QStringLiteral("DELETE FROM T609STUDENT"));
    ResultsWindow w;
    tick(child<QTreeWidget>(w, "ListViewEXAM"), "103 [BIOLOGY]");
    child<QCheckBox>(w, "CheckReg")->setChecked(true);
    child<QPushButton>(w, "cmdCalculate")->click();
    ASSERT_EQ(messages.shown.size(), 1);
    EXPECT_TRUE(messages.shown[0].text.startsWith("ERROR#")) << messages.shown[0].text.toStdString();
    EXPECT_EQ(messages.shown[0].icon, MessageIcon::Critical);
    EXPECT_EQ(scoreRows("EXID=103"), 0);
    EXPECT_EQ(child<QLabel>(w, "lblProgress")->text(), "");
}

// A key row whose marking scheme does not exist stops the calculation where
// the test's maximum marks are computed, before its rows are staged: the
// "ERROR#" message names the scheme and the test, its earlier score rows
// stay, and nothing waits in the working table.
TEST_F(ResultsWindowTest, AKeyRowOfAMissingSchemeEndsTheCalculationAtTheMaximumMarks)
{
    addBiologyTest();
    db.exec(QStringLiteral("UPDATE T603ANSWER SET QTYPEID=99 WHERE EXID=103 AND BLOCKID='2'"));
    db.exec(QStringLiteral("INSERT INTO T601DATA (ID,EXID,SUBID,STID,MARK,RECTYPID,QTYPEID,REMARK) VALUES "
                           "(900,103,1,'1001',2,0,0,'DEZAZARA_103')"));
    ResultsWindow w;
    tick(child<QTreeWidget>(w, "ListViewEXAM"), "103 [BIOLOGY]");
    child<QPushButton>(w, "cmdCalculate")->click();
    ASSERT_EQ(messages.texts(), QStringList{"ERROR#-1\rThe marking scheme 99 of test 103 does not exist."});
    EXPECT_EQ(messages.shown[0].icon, MessageIcon::Critical);
    EXPECT_EQ(scoreRows("EXID=103 AND MARK=2"), 1);
    EXPECT_EQ(
        database().query(QStringLiteral("SELECT COUNT(*) AS N FROM TBLDATA"), db.conn)->value("N").toInt(),
        0);
    EXPECT_EQ(child<QLabel>(w, "lblProgress")->text(), "");
}

// No to the first question deletes nothing and keeps the ticks; No to the
// reading question keeps the reads but not the scores, and the window starts
// again either way after a deletion.
TEST_F(ResultsWindowTest, TheDeletionQuestionsKeepWhatTheyAreAnsweredNoFor)
{
    const QString valueDb = folder.state().GDATAPATH + "OMRVALUE_231(101).mdb";
    test::writeValueDatabase(valueDb, {{101, "1001", 0}, {101, "1002", 0}});
    ResultsWindow w;
    auto* tests = child<QTreeWidget>(w, "ListViewEXAM");
    tick(tests, "101 [PHYSICS]");
    child<QLineEdit>(w, "TextGRP")->setText("7");

    messages.answer(MessageAnswer::No);
    child<QPushButton>(w, "cmdDelete")->click();
    ASSERT_EQ(messages.texts(), QStringList{"DELETE PROCESSED RESULTS FOR SELECTED TEST?"});
    EXPECT_EQ(messages.shown[0].buttons, MessageButtons::YesNo);
    EXPECT_EQ(messages.shown[0].icon, MessageIcon::Question);
    EXPECT_EQ(messages.shown[0].defaultButton, MessageDefaultButton::First);
    EXPECT_EQ(scoreRows("EXID=101"), 40);
    EXPECT_EQ(texts(tests, true), QStringList{"101 [PHYSICS]"});
    EXPECT_EQ(child<QLineEdit>(w, "TextGRP")->text(), "7");

    messages.shown.clear();
    messages.answer(MessageAnswer::Yes);
    messages.answer(MessageAnswer::No);
    child<QPushButton>(w, "cmdDelete")->click();
    ASSERT_EQ(messages.texts(), (QStringList{"DELETE PROCESSED RESULTS FOR SELECTED TEST?",
                                             "DELETE BASIC SHEET READING DATA FOR TEST [101]?"}));
    EXPECT_EQ(messages.shown[1].defaultButton, MessageDefaultButton::First);
    EXPECT_EQ(scoreRows("EXID=101"), 0);
    EXPECT_EQ(test::readSheets(valueDb, "TBLDATA"), (QStringList{"101/1001/0", "101/1002/0"}));
    EXPECT_EQ(texts(tests, true), QStringList{});
    // The reset empties the filter but fills no list.
    EXPECT_EQ(child<QLineEdit>(w, "TextGRP")->text(), "");
    EXPECT_EQ(texts(child<QTreeWidget>(w, "ListViewGROUP")), (QStringList{"7A", "7B"}));
}

// A search refused for want of a subject changes nothing of the last one;
// the typed IDs and a ticked group narrow a search.
TEST_F(ResultsWindowTest, ASearchWithoutASubjectKeepsTheLastResult)
{
    ResultsWindow w;
    auto* tests = child<QTreeWidget>(w, "ListViewEXAM");
    auto* subjects = child<QTreeWidget>(w, "ListViewSUB");
    auto* search = child<QPushButton>(w, "cmdSearch");
    const auto workRows = [this] {
        return database()
            .query(QStringLiteral("SELECT COUNT(*) AS N FROM TMPOMR"), db.conn)
            ->value("N")
            .toInt();
    };
    tick(tests, "101 [PHYSICS]");
    search->click();
    ASSERT_EQ(child<QLabel>(w, "lblProgress")->text(), "SEARCH COMPLETE [40]");

    tick(subjects, "PHYSICS", false);
    search->click();
    EXPECT_EQ(messages.texts(), QStringList{"Please select Test and Subject first!"});
    EXPECT_EQ(child<QLabel>(w, "lblProgress")->text(), "SEARCH COMPLETE [40]");
    EXPECT_EQ(w.searchResult().recordCount(), 40);
    EXPECT_EQ(workRows(), 40);
    messages.shown.clear();

    tick(subjects, "PHYSICS");
    // A selection without rows says so in the message alone: the progress
    // line keeps the build's last step and its bar stays shown.
    const struct
    {
        const char* typed;
        const char* group;
        const char* progress;
        const char* message;
    } cases[] = {{"1001, 1002,,1003", nullptr, "SEARCH COMPLETE [3]", nullptr},
                 {"999", nullptr, "RANKING PHASE 2...", "NO RECORDS FOUND!"},
                 {"", "8A", "SEARCH COMPLETE [13]", nullptr}};
    w.show();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.progress);
        messages.shown.clear();
        child<QLineEdit>(w, "TextSTIDS")->setText(QString::fromLatin1(c.typed));
        if (c.group) tick(child<QTreeWidget>(w, "ListViewGROUP"), QString::fromLatin1(c.group));
        search->click();
        EXPECT_EQ(child<QLabel>(w, "lblProgress")->text(), QLatin1String(c.progress));
        EXPECT_EQ(child<QProgressBar>(w, "ProgressBar1")->isVisible(), c.message != nullptr);
        EXPECT_EQ(messages.texts(), c.message ? QStringList{QString::fromLatin1(c.message)} : QStringList{});
    }
}

// The window's parts follow its size by the window's rules (pixels are
// fifteenths of the rules' twips): the panel of fixed width at the right
// edge, the lists sharing the height, the steps a gap of 1.5% apart. A
// window too low for the lists keeps their sizes and logs it once.
TEST_F(ResultsWindowTest, ThePartsFollowTheWindowsSize)
{
    ResultsWindow w;
    struct Case
    {
        int width, height;
        QRect panel, series, subject, group, tests, upload;
        int testColumn;
    };
    const Case cases[] = {
        {1024, 720, QRect(616, 0, 400, 720), QRect(8, 40, 128, 251), QRect(8, 299, 128, 113),
         QRect(8, 420, 128, 291), QRect(144, 40, 464, 672), QRect(4, 533, 392, 124), 278},
        {1280, 1024, QRect(872, 0, 400, 1024), QRect(8, 40, 160, 403), QRect(8, 451, 160, 113),
         QRect(8, 572, 160, 443), QRect(176, 40, 688, 976), QRect(4, 547, 392, 124), 424},
    };
    const auto near = [](const QRect& a, const QRect& b) {
        // Each edge is rounded to pixels on its own.
        return std::abs(a.left() - b.left()) <= 1 && std::abs(a.top() - b.top()) <= 1 &&
               std::abs(a.width() - b.width()) <= 1 && std::abs(a.height() - b.height()) <= 1;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        w.resize(c.width, c.height);
        w.show();
        QApplication::processEvents();
        const std::pair<const char*, QRect> parts[] = {
            {"FrameOP", c.panel},  {"ListViewTYPE", c.series}, {"ListViewSUB", c.subject},
            {"FrameGRP", c.group}, {"ListViewEXAM", c.tests},  {"FrameUPLOAD", c.upload},
        };
        for (const auto& [name, expected] : parts) {
            const QRect got = child<QWidget>(w, name)->geometry();
            EXPECT_TRUE(near(got, expected))
                << name << " at " << got.x() << "," << got.y() << " " << got.width() << "x" << got.height();
        }
        EXPECT_EQ(child<QWidget>(w, "FramePRG")->geometry().bottom() + 1, c.height);
        EXPECT_EQ(child<QWidget>(w, "ListViewGROUP")->height(), child<QWidget>(w, "FrameGRP")->height() - 40);
        EXPECT_NEAR(child<QTreeWidget>(w, "ListViewEXAM")->columnWidth(0), c.testColumn, 1);
        EXPECT_NEAR(child<QTreeWidget>(w, "ListViewTYPE")->columnWidth(0), c.series.width() - 23, 1);
        EXPECT_FALSE(folder.readText("debug.log").contains("RPT-RESIZE"));
        const QString shots = qEnvironmentVariable("VENDREL_SHOTS");
        if (!shots.isEmpty())
            w.grab().save(shots + QStringLiteral("/results-%1x%2.png").arg(c.width).arg(c.height));
    }

    // 130 pixels high: the series list would come out negative.
    const QRect series = child<QWidget>(w, "ListViewTYPE")->geometry();
    w.resize(1280, 130);
    QApplication::processEvents();
    EXPECT_EQ(child<QWidget>(w, "ListViewTYPE")->geometry(), series);
    EXPECT_EQ(child<QWidget>(w, "FrameOP")->height(), 130);
    EXPECT_EQ(folder.readText("debug.log").count("RPT-RESIZE"), 1);
}

// CLEAR after a search: every list unticked, the first report kind, the
// result set let go and the boxes emptied, as freshly opened; the settings
// are not read again.
TEST_F(ResultsWindowTest, ClearAfterASearchStartsTheSelectionAfreshButKeepsTheSettings)
{
    ResultsWindow w;
    auto* tests = child<QTreeWidget>(w, "ListViewEXAM");
    auto* groups = child<QTreeWidget>(w, "ListViewGROUP");
    auto* series = child<QTreeWidget>(w, "ListViewTYPE");
    tick(groups, "7A");
    tick(tests, "101 [PHYSICS]");
    child<QPushButton>(w, "cmdSearch")->click();
    ASSERT_TRUE(w.searchResult().isOpen());
    child<QLineEdit>(w, "TextSTIDS")->setText("1001");
    auto* kind = child<QComboBox>(w, "DataComboSearch");
    kind->setCurrentIndex(kind->findData("7"));
    const auto exportTo = w.resultsSettings().exportTo;
    ASSERT_NE(exportTo, results::ExportFormat::Excel);
    db.setSetting(23, "1");

    child<QPushButton>(w, "cmdClear")->click();
    for (QTreeWidget* list : {tests, groups, series, child<QTreeWidget>(w, "ListViewSUB")})
        EXPECT_TRUE(texts(list, true).isEmpty()) << list->objectName().toStdString();
    EXPECT_TRUE(texts(tests).contains("101 [PHYSICS]"));
    EXPECT_TRUE(texts(groups).contains("7A"));
    EXPECT_TRUE(w.selection().tests.isEmpty());
    EXPECT_TRUE(w.selection().groupNames.isEmpty());
    EXPECT_FALSE(w.searchResult().isOpen());
    EXPECT_EQ(kind->currentData().toString(), "0");
    EXPECT_FALSE(child<QComboBox>(w, "RepCombo")->isEnabled());
    EXPECT_TRUE(child<QLineEdit>(w, "TextSTIDS")->text().isEmpty());
    EXPECT_EQ(w.resultsSettings().exportTo, exportTo);
}

// Changing the export type unticks "Attach Form Data" even when the new
// type offers it again; "Export Sheets" keeps its tick while it is off.
TEST_F(ResultsWindowTest, AnotherExportTypeUnticksTheFormDataAndKeepsTheSheetsTick)
{
    ResultsWindow w;
    auto* kind = child<QComboBox>(w, "DataComboSearch");
    auto* type = child<QComboBox>(w, "DataComboEXP");
    auto* formData = child<QCheckBox>(w, "CheckFormData");
    auto* sheets = child<QCheckBox>(w, "chkExportSheets");
    const QList<int> withForms{3, 4, 5, 11, 12, 13, 14, 15, 41}, withSheets{11, 12, 13, 14};
    // The first kind whose list offers two types with form data, one of them with sheets.
    int first = -1, second = -1;
    for (int k = 0; k <= 9 && second < 0; ++k) {
        kind->setCurrentIndex(kind->findData(QString::number(k)));
        first = second = -1;
        for (int i = 0; i < type->count(); ++i) {
            const int value = type->itemData(i).toInt();
            if (first < 0 && withSheets.contains(value))
                first = i;
            else if (first >= 0 && withForms.contains(value))
                second = i;
        }
    }
    ASSERT_GE(second, 0);
    type->setCurrentIndex(first);
    ASSERT_TRUE(formData->isEnabled());
    ASSERT_TRUE(sheets->isEnabled());
    formData->setChecked(true);
    sheets->setChecked(true);
    type->setCurrentIndex(second);
    EXPECT_TRUE(formData->isEnabled());
    EXPECT_FALSE(formData->isChecked());
    const bool sheetsOffered = withSheets.contains(type->itemData(second).toInt());
    EXPECT_EQ(sheets->isEnabled(), sheetsOffered);
    EXPECT_TRUE(sheets->isChecked());
    // No type chosen: every option off, the sheets' tick still kept.
    type->setCurrentIndex(-1);
    EXPECT_FALSE(formData->isEnabled());
    EXPECT_FALSE(sheets->isEnabled());
    EXPECT_TRUE(sheets->isChecked());
    EXPECT_FALSE(child<QCheckBox>(w, "CheckBP")->isEnabled());
}

// Ticking a test narrows the group list to its candidates' groups only for
// report kinds 0, 1, 2, 3 and 6, and only while no group is ticked.
TEST_F(ResultsWindowTest, TickedTestsNarrowTheGroupsOnlyForSomeKindsAndWhileNoGroupIsTicked)
{
    const QStringList all{"7A", "7B", "8A"}, chemistry{"7A", "7B"};
    for (int k = 0; k <= 9; ++k) {
        SCOPED_TRACE(k);
        ResultsWindow w;
        auto* kind = child<QComboBox>(w, "DataComboSearch");
        kind->setCurrentIndex(kind->findData(QString::number(k)));
        auto* groups = child<QTreeWidget>(w, "ListViewGROUP");
        tick(child<QTreeWidget>(w, "ListViewEXAM"), "102 [CHEMISTRY]");
        const bool narrows = QList<int>{0, 1, 2, 3, 6}.contains(k);
        EXPECT_EQ(texts(groups), narrows ? chemistry : all);
    }
    // A ticked group stays with the list it was ticked in.
    ResultsWindow w;
    auto* groups = child<QTreeWidget>(w, "ListViewGROUP");
    auto* tests = child<QTreeWidget>(w, "ListViewEXAM");
    tick(groups, "7A");
    ASSERT_EQ(w.selection().groupNames, QStringList{"7A"});
    tick(tests, texts(tests).first());
    EXPECT_EQ(texts(groups), all);
    EXPECT_EQ(texts(groups, true), QStringList{"7A"});
}

// The help image opens the results window's help page on the maker's web
// host; without a host it does nothing and says nothing.
TEST_F(ResultsWindowTest, TheHelpImageOpensTheWindowsHelpPage)
{
    test::OpenedPages pages;
    const QString saved = folder.state().install.supportPage;
    ResultsWindow w;
    folder.state().install.supportPage = QStringLiteral("https://vendrel.example.org/support");
    QTest::mouseClick(child<QToolButton>(w, "imgHelp"), Qt::LeftButton);
    folder.state().install.supportPage.clear();
    QTest::mouseClick(child<QToolButton>(w, "imgHelp"), Qt::LeftButton);
    folder.state().install.supportPage = saved;
    ASSERT_EQ(pages.opened.size(), 1);
    EXPECT_EQ(pages.opened[0].toString(),
              "https://vendrel.example.org/webinfo/Help.aspx?ModuleId=24&TopID=107&GRP=DUZ");
    EXPECT_TRUE(messages.texts().isEmpty());
}

// The report kinds, orders and percentages are offered in their fixed
// order with the first chosen; a tick after a search empties the chosen
// export type and report until the next search.
TEST_F(ResultsWindowTest, TheFixedListsAndATickThatEmptiesTheChoice)
{
    ResultsWindow w;
    const auto rows = [&](const char* name) {
        auto* combo = child<QComboBox>(w, name);
        QStringList out;
        for (int i = 0; i < combo->count(); ++i)
            out << combo->itemData(i).toString() + QLatin1Char(' ') + combo->itemText(i);
        return out;
    };
    EXPECT_EQ(rows("DataComboSearch"),
              (QStringList{"0 SCORE LIST", "1 SCORE LIST (OPTION WISE)", "2 QUESTION RESPONSE",
                           "4 QUESTION RESPONSE (OPTION WISE)", "6 TEST PERFORMANCE",
                           "5 TEST PERFORMANCE (OVERALL)", "3 TEST STATISTICS", "9 SURVEY ANALYSIS",
                           "7 ANSWER KEY", "8 ABSENT LIST"}));
    EXPECT_EQ(rows("DataComboORD"), (QStringList{"0 RollNo Order", "1 Rank Order", "2 Name Order"}));
    EXPECT_EQ(rows("DataComboPER"), (QStringList{"0 Percentage", "1 Percentile"}));
    for (const char* name : {"DataComboSearch", "DataComboORD", "DataComboPER"})
        EXPECT_EQ(child<QComboBox>(w, name)->currentIndex(), 0) << name;

    auto* tests = child<QTreeWidget>(w, "ListViewEXAM");
    auto* type = child<QComboBox>(w, "DataComboEXP");
    auto* report = child<QComboBox>(w, "RepCombo");
    tick(tests, "101 [PHYSICS]");
    child<QPushButton>(w, "cmdSearch")->click();
    ASSERT_TRUE(report->isEnabled());
    type->setCurrentIndex(1);
    report->setCurrentIndex(report->findData("61T1S"));
    ASSERT_EQ(child<QLabel>(w, "lblRPTName")->text(), "61T1S");
    tick(tests, "102 [CHEMISTRY]");
    EXPECT_EQ(type->currentIndex(), -1);
    EXPECT_GT(type->count(), 0); // the types stay offered
    EXPECT_EQ(report->currentIndex(), -1);
    EXPECT_FALSE(report->isEnabled());
    EXPECT_EQ(child<QLabel>(w, "lblRPTName")->text(), "---");
    EXPECT_FALSE(child<QPushButton>(w, "cmdCreatePDF")->isEnabled());
}

// A question-response search that ends before it has a result set says why
// in its message and leaves the progress line at its last step.
TEST_F(ResultsWindowTest, AQuestionResponseSearchWithoutItsValueDatabaseKeepsItsProgressLine)
{
    ResultsWindow w;
    auto* kind = child<QComboBox>(w, "DataComboSearch");
    tick(child<QTreeWidget>(w, "ListViewEXAM"), "101 [PHYSICS]");
    for (const char* k : {"2", "3", "6"}) {
        SCOPED_TRACE(k);
        messages.shown.clear();
        kind->setCurrentIndex(kind->findData(QString::fromLatin1(k)));
        child<QPushButton>(w, "cmdSearch")->click();
        EXPECT_EQ(messages.texts(), QStringList{"OMRVALUE DATABASE NOT FOUND FOR TEST [101]!"});
        EXPECT_EQ(child<QLabel>(w, "lblProgress")->text(), "Compacting Database...");
    }
}

// A listing search (here the absent list) that finds no row takes the report
// choice away, also when the search before it had enabled it.
TEST_F(ResultsWindowTest, AListingWithoutRowsDisablesTheReportList)
{
    db.exec("DELETE FROM T601DATA WHERE EXID=101 AND STID='1001'");
    ResultsWindow w;
    auto* kind = child<QComboBox>(w, "DataComboSearch");
    kind->setCurrentIndex(kind->findData("8"));
    tick(child<QTreeWidget>(w, "ListViewEXAM"), "101 [PHYSICS]");
    auto* report = child<QComboBox>(w, "RepCombo");
    child<QPushButton>(w, "cmdSearch")->click();
    ASSERT_EQ(child<QLabel>(w, "lblProgress")->text(), "SEARCH COMPLETE [1]");
    ASSERT_TRUE(report->isEnabled());
    db.addScore(101, 1, QStringLiteral("1001"), 5);
    child<QPushButton>(w, "cmdSearch")->click();
    EXPECT_EQ(child<QLabel>(w, "lblProgress")->text(), "RECORDS NOT FOUND!");
    EXPECT_FALSE(report->isEnabled());
}

// Only the default text of the reading-data question names the test: a
// language's own text is asked as it stands.
TEST_F(ResultsWindowTest, TheReadingDataQuestionNamesTheTestOnlyInItsDefaultText)
{
    addBiologyTest();
    const std::pair<int, const char*> translated[] = {{1135, "RESULTATEN WISSEN?"},
                                                      {1134, "LEESGEGEVENS WISSEN?"}};
    for (const auto& [number, text] : translated)
        db.exec("INSERT INTO T000MASTER (MSTID, ID, CRIT1, CRIT2, DESCR) VALUES (5000, ?, 1, ?, ?)",
                {200000 + number, number, QString::fromUtf8(text)});
    ASSERT_TRUE(loadLanguage(1).ok());
    ResultsWindow w;
    const struct
    {
        bool language;
        QStringList asked;
    } cases[] = {
        {true, {"RESULTATEN WISSEN?", "LEESGEGEVENS WISSEN?"}},
        {false,
         {"DELETE PROCESSED RESULTS FOR SELECTED TEST?", "DELETE BASIC SHEET READING DATA FOR TEST [103]?"}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language);
        if (!c.language) folder.state().languageRows = Recordset();
        messages.shown.clear();
        tick(child<QTreeWidget>(w, "ListViewEXAM"), "103 [BIOLOGY]");
        messages.answer(MessageAnswer::Yes);
        messages.answer(MessageAnswer::No); // the reading data stay
        child<QPushButton>(w, "cmdDelete")->click();
        EXPECT_EQ(messages.texts(), c.asked);
    }
    folder.state().languageRows = Recordset();
}
