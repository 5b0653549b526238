/*
 * Drives the results screen, from ticking tests to calculating, searching, printing, exporting and
 * deleting. The ticks in the test, group, series and subject lists are gathered into m_selection,
 * which the commands read; a change in one list can reload the others, and m_filling silences the
 * tick handlers while code fills a list. A search leaves its rows in m_searchRows and
 * m_reportRows, from which preview, PDF creation and export then work. Calculation, search and PDF
 * creation mark the window busy, and commands return at once while m_busy is set.
 */
#include "results/ui/ResultsWindow.h"

#include "core/ErrorLog.h"
#include "core/InstallSettingsCheck.h"
#include "core/Language.h"
#include "core/MessageBox.h"
#include "core/PanelPassword.h"
#include "core/QuestionBankLocation.h"
#include "core/RunState.h"
#include "core/ui/BarProgress.h"
#include "core/ui/BusyCursor.h"
#include "core/ui/FormUtilities.h"
#include "core/ui/LangCaption.h"
#include "marking/MaximumMarks.h"
#include "platform/ProgressObserver.h"
#include "reports/ReportCommands.h"
#include "reports/ResultSearch.h"
#include "results/ReportChoiceLists.h"
#include "results/ResultDeletion.h"
#include "results/ResultExport.h"
#include "results/ui/CalculationNoticesDialog.h"
#include "results/ui/ResultUploadRunner.h"
#include "scoring/ScoreCalculation.h"
#include "shell/Extension.h"
#include "shell/ModuleOpener.h"
#include "shell/PreferencesRequest.h"
#include "shell/ShellActions.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QElapsedTimer>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <QUrl>

#include <functional>

namespace vendrel {

namespace {

// Holds the number a column sorts by, apart from Qt::UserRole, which holds the row's identifier
// for reading the ticks.
constexpr int SortRole = Qt::UserRole + 1;

// Test rows sort by identifier, date or record count, not by the text shown.
class TestListItem : public QTreeWidgetItem
{
public:
    using QTreeWidgetItem::QTreeWidgetItem;
    // TEST by the item text as shown; DATE by the day number and RECORDS
    // by the count, not by their texts.
    bool operator<(const QTreeWidgetItem& other) const override
    {
        // An item that is in no tree has no sort column and is compared by its first one.
        const int column = treeWidget() ? treeWidget()->sortColumn() : 0;
        if (column == 0) return text(0).compare(other.text(0), Qt::CaseInsensitive) < 0;
        // Compared as numbers, 9 records come before 10, while as texts "10" would come before
        // "9". A row without a valid date carries day 0 and so sorts ahead of the dated ones.
        return data(column, SortRole).toLongLong() < other.data(column, SortRole).toLongLong();
    }
};

// Shows what a report command tells the operator, in the box it names.
void showReportMessage(const ReportMessage& message)
{
    // A plain message shows its text as it stands; the other kind is looked up by its number in
    // the language texts first, with the default text as the fallback.
    if (message.box == ReportMessage::Box::Plain)
        showPlainMessage(message.defaultText);
    else
        messageBox().warn(languageText(message.number, message.defaultText));
}

// Fills a plain combo with its choices, nothing chosen.
void fillChoices(QComboBox* combo, const QList<results::ListChoice>& choices)
{
    // Clearing and refilling would otherwise run the combo's change handler in the middle of the
    // fill. Callers that need the handler's work done call it themselves afterwards, as
    // loadReportLists does.
    const QSignalBlocker block(combo);
    combo->clear();
    for (const results::ListChoice& c : choices)
        combo->addItem(c.caption, c.value);
    // Qt makes the first entry added to an empty combo the current one, so the choice has to be
    // taken away after the fill, not before it.
    combo->setCurrentIndex(-1);
}

// Gives the value stored behind the chosen caption, or empty text when nothing is chosen; callers
// test for a choice with isEmpty.
QString chosenValue(const QComboBox* combo)
{
    return combo->currentIndex() < 0 ? QString() : combo->currentData().toString();
}

// Chooses the row of a value (none for an empty one); the change handler runs when the choice changes.
void chooseValue(QComboBox* combo, const QString& value)
{
    // A value that is not in the list gives -1 from findData and so also ends with nothing chosen.
    combo->setCurrentIndex(value.isEmpty() ? -1 : combo->findData(value));
}

// Progress of a long command on the window's bar and label, the bar shown
// while the command runs; the window repaints between steps, but no input
// reaches it.
const BarProgressOptions CommandProgress{
    .atStart = BarProgressOptions::Start::Show, .atEnd = BarProgressOptions::End::Hide, .clampValue = true};

// The calculation's question bar: shown with the first figure after it was
// hidden, hidden when the calculation says a step ended. It is told of every
// question scored, far more often than a bar can be seen to move, so the
// figures between two repaints a few hundredths of a second apart are dropped.
class QuestionBarProgress final : public ProgressObserver
{
public:
    // No label is passed, so the question figures move only the bar and leave the progress line to
    // the calculation's steps.
    explicit QuestionBarProgress(QProgressBar* bar)
        : m_bar(bar, nullptr,
                BarProgressOptions{.atEnd = BarProgressOptions::End::Hide,
                                   .withoutTotal = BarProgressOptions::NoTotal::Ignore,
                                   .showOnReport = true,
                                   .clampValue = true})
    {
    }
    void progress(int done, int total, const QString& what) override
    {
        constexpr qint64 kRepaintMs = 40;
        // The first figure of a step passes at once because m_shown is still false. With reports
        // at 0, 15, 30 and 45 ms, those at 0 and 45 are drawn and the two between are dropped for
        // good, so the last figure before finished may not be drawn.
        if (m_shown && m_sinceShown.elapsed() < kRepaintMs) return;
        m_shown = true;
        m_sinceShown.start();
        m_bar.progress(done, total, what);
    }
    void finished() override
    {
        // Reset so that the next step's first figure shows the bar again at once, without waiting
        // out the interval begun by this step.
        m_shown = false;
        m_bar.finished();
    }

private:
    BarProgress m_bar;
    bool m_shown = false;
    QElapsedTimer m_sinceShown;
};

// The calculation's questions.
class CalculationAsker : public scoring::CalculationQuestions
{
public:
    bool confirm(const QString& question) override
    {
        return messageBox().askYesNo(question, {}, MessageBox::Preselected::Yes);
    }
};

// Puts the deletion's questions to the operator in message boxes. results::deleteResults receives
// it by reference and calls back while it works, so it has to outlive that call.
class DeletionAsker : public results::DeletionQuestions
{
public:
    void tellNoTestSelected() override
    {
        messageBox().warn(languageText(343, QStringLiteral("Select Test First!")));
    }
    bool confirmDeletion() override
    {
        return messageBox().askYesNo(
            languageText(1135, QStringLiteral("DELETE PROCESSED RESULTS FOR SELECTED TEST?")), {},
            MessageBox::Preselected::Yes);
    }
    bool confirmReadingData(qint64 testId) override
    {
        const QString text =
            languageText(1134, QStringLiteral("DELETE BASIC SHEET READING DATA FOR TEST [%1]?").arg(testId));
        return messageBox().askYesNo(text, {}, MessageBox::Preselected::Yes);
    }
};

} // namespace

// The order matters: the controls have to exist before they are connected, and the connections
// have to stand before loadWindow, because choosing the first report kind there loads the report
// and export lists through the connected handler.
ResultsWindow::ResultsWindow(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("REPOMR"));
    setWindowTitle(QStringLiteral("VIEW RESULT"));
    // Closing the window destroys it, and with it the timer and the notices dialog, which are its
    // children.
    setAttribute(Qt::WA_DeleteOnClose);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
    buildControls();

    m_timer = new QTimer(this);
    m_timer->setObjectName(QStringLiteral("Timer1"));
    m_timer->setInterval(1000);
    connect(m_timer, &QTimer::timeout, this, &ResultsWindow::onTimerTick);

    connect(m_testList, &QTreeWidget::itemChanged, this, &ResultsWindow::onTestItemChanged);
    connect(m_groupList, &QTreeWidget::itemChanged, this, &ResultsWindow::onGroupItemChanged);
    connect(m_subjectList, &QTreeWidget::itemChanged, this, &ResultsWindow::onSubjectItemChanged);
    connect(m_seriesList, &QTreeWidget::itemChanged, this, &ResultsWindow::onSeriesItemChanged);
    connect(m_allTests, &QCheckBox::clicked, this, &ResultsWindow::onCheckAllTests);
    connect(m_allGroups, &QCheckBox::clicked, this, &ResultsWindow::onCheckAllGroups);
    // Each edit of the filter text reads the groups afresh, which also drops the ticks made in the
    // group list unless the box for all groups is ticked.
    connect(m_groupFilter, &QLineEdit::textChanged, this, &ResultsWindow::loadGroupList);
    connect(m_testList->header(), &QHeaderView::sectionClicked, this, [this](int column) {
        // The window keeps the order itself: the header's own flip of its
        // indicator on a click would otherwise decide it a second time.
        m_testSortOrder = m_testSortColumn == column && m_testSortOrder == Qt::AscendingOrder
                              ? Qt::DescendingOrder
                              : Qt::AscendingOrder;
        // Stored only after the order is worked out, since that compares the clicked column with
        // the previous one. A first click on a column sorts it ascending, a second one descending,
        // a third ascending again; a click on another column starts with ascending.
        m_testSortColumn = column;
        sortTestList();
    });
    connect(m_reportKind, &QComboBox::currentIndexChanged, this, &ResultsWindow::onReportKindChanged);
    connect(m_report, &QComboBox::currentIndexChanged, this, &ResultsWindow::onReportChanged);
    // A right click on the report list (only while it is enabled) edits the report list.
    m_report->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_report, &QComboBox::customContextMenuRequested, this, &ResultsWindow::onReportListEditor);
    connect(m_exportType, &QComboBox::currentIndexChanged, this, &ResultsWindow::onExportTypeChanged);

    loadWindow();
}

ResultsWindow::~ResultsWindow() = default;

// Runs at construction and again after the preferences were edited, so it sets every control it
// depends on instead of counting on a fresh window. The settings have to be read before
// furnishCombos, because the export types on offer depend on m_settings.exportTo.
void ResultsWindow::loadWindow()
{
    applyStandardFont(this);
    m_recentOnly->setChecked(false);
    m_upload.clearLocal->setChecked(false);
    m_upload.clearLocal->show();
    loadSettings();
    if (auto* upload = findChild<QWidget*>(QStringLiteral("FrameUPLOAD"))) upload->setEnabled(true);
    loadGroupList();
    loadSeriesList();
    loadSubjectList();
    loadTestList();
    furnishCombos();
    // Under the installation setting QTYPEONLY the server is not cleared from this window.
    if (runState().install.scoredSchemesOnly)
        if (auto* clearServer = findChild<QWidget*>(QStringLiteral("cmdDeleteValues")))
            clearServer->setEnabled(false);
    applyLanguage();
}

void ResultsWindow::loadSettings()
{
    const RunState& run = runState();
    m_settings =
        results::loadResultsSettings(run.dataConnection, run.panelPasswordProtected == 1, run.siteCodeDigits);
    // Under password protection results are not deleted from this window.
    m_delete->setEnabled(run.panelPasswordProtected != 1);
}

// Sets the captions from a table of object names and language text numbers. A name without a
// matching widget is passed over silently, so after renaming a control its entry here has to be
// changed too, or the control keeps its built-in caption.
void ResultsWindow::applyLanguage()
{
    const std::pair<const char*, int> captions[] = {
        {"CheckALL", 178},        {"CheckAllGRP", 681},     {"CheckBP", 934},
        {"CheckCutOff", 926},     {"CheckFormData", 933},   {"CheckReg", 912},
        {"chkExportSheets", 932}, {"chkGroupRank", 915},    {"chkRecent", 913},
        {"cmdCandidate", 705},    {"cmdClear", 708},        {"cmdCreatePDF", 929},
        {"cmdDelete", 80},        {"cmdDeleteValues", 940}, {"cmdExport", 453},
        {"cmdExportSheets", 941}, {"cmdManageData", 3},     {"cmdManualMarks", 536},
        {"cmdPreview", 921},      {"cmdSearch", 917},       {"cmdUploadSheets", 942},
        {"cmdUploadTest", 938},   {"cmdUploadValues", 939}, {"Label1", 920},
        {"Label2_0", 930},        {"Label2_1", 911},        {"Label2_2", 919},
        {"Label2_3", 919},        {"Label2_4", 910},        {"Label2_5", 935},
        {"Label2_6", 936},        {"Label2_7", 937},        {"Label3", 931},
        {"Label5", 914},          {"Label6", 898},          {"Label7", 898},
        {"Label8", 928},          {"UniLabel1", 957},       {"UniLabel2", 452},
        {"UniLabel3", 453},       {"UniLabel4", 447},       {"UniLabel5", 927},
        {"UniLabel6", 819},       {"cmdCalculate", 916},    {"chkClearLocal", 943},
        {"lblSheetPath", 944},
    };
    for (const auto& [name, number] : captions)
        if (auto* w = findChild<QWidget*>(QString::fromLatin1(name))) setLanguageCaption(number, w, {});
}

// ---- Selection lists ----

void ResultsWindow::loadSeriesList()
{
    // Setting a row's check state sends itemChanged. While m_filling is above zero the tick
    // handlers return at once, so a half-filled list is never taken for the operator's choice.
    // Every increment needs its decrement on each way out, or later ticks would be ignored.
    ++m_filling;
    // The rows come back unticked, but m_selection.series is not touched here; the callers load
    // this list with a selection that is already empty, and a new caller has to do the same.
    m_seriesList->clear();
    auto series = results::loadSeries(runState().dataConnection);
    if (!series)
        showFailure("RPT-SERIES", series.error());
    else
        for (const QString& s : *series) {
            auto* item = new QTreeWidgetItem(m_seriesList, {s});
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
            item->setCheckState(0, Qt::Unchecked);
        }
    --m_filling;
}

void ResultsWindow::loadGroupList()
{
    // Has to be taken before the tags are cleared below; the end of the method needs it to notice
    // that this reload dropped ticks.
    const bool groupsWereTicked = !m_selection.groupTags.isEmpty();
    ++m_filling;
    m_groupList->clear();
    m_selection.groupTags.clear();
    m_selection.groupNames.clear();
    results::GroupListQuery query;
    query.testIds = m_selection.tests;
    query.filter = m_groupFilter->text();
    query.memberLink = reports::memberLinkOf(runState());
    auto groups = results::loadGroups(runState().dataConnection, query);
    if (!groups)
        showFailure("RPT-GROUPS", groups.error());
    else
        for (const results::GroupItem& g : *groups) {
            auto* item = new QTreeWidgetItem(m_groupList, {g.text});
            // The tag is kept behind the row and the name as its text, because loadTestList asks
            // by one or the other, depending on the member link.
            item->setData(0, Qt::UserRole, g.tag);
            item->setToolTip(0, g.text);
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
            // While the box for all groups is ticked, new rows come up ticked. They are added to
            // the selection right here, because the handler that would gather them is silenced
            // during the fill.
            const bool all = m_allGroups->isChecked();
            item->setCheckState(0, all ? Qt::Checked : Qt::Unchecked);
            if (all) {
                m_selection.groupTags << g.tag;
                m_selection.groupNames << g.text;
            }
        }
    --m_filling;
    // The test list follows the ticked groups; a reload that drops ticked
    // groups (a new filter) must not leave it showing their tests alone.
    if (m_selection.tests.isEmpty() && (groupsWereTicked || !m_selection.groupTags.isEmpty())) loadTestList();
}

// Reads the tests for the ticked groups and series and builds the test selection anew from the
// ticks it sets: the tests in keep, or all rows while a series is ticked. Other ticks are lost, so
// a caller that wants to hold on to them passes them in. The subject list is emptied along with
// it, since it belongs to the tests.
void ResultsWindow::loadTestList(const QList<qint64>& keep)
{
    ++m_filling;
    m_testList->clear();
    m_subjectList->clear();
    m_selection.tests.clear();
    m_selection.subjects.clear();
    results::TestListQuery query;
    query.groupTags = m_selection.groupTags;
    query.seriesNames = m_selection.series;
    query.memberLink = reports::memberLinkOf(runState());
    // Without the member link the groups are asked for by name, passed in the same field that
    // otherwise carries their tags.
    if (!query.memberLink) query.groupTags = m_selection.groupNames;
    auto tests = results::loadTests(runState().dataConnection, query);
    if (!tests)
        showFailure("RPT-TESTS", tests.error());
    else {
        // Rows are added in the statement's order, then sorted again by the
        // column the operator chose.
        for (const results::TestItem& t : *tests) {
            auto* item = new TestListItem(m_testList);
            const QDate date = t.date.toDate();
            item->setText(0, t.text());
            // A value that does not convert to a date is shown as the text it holds, so the
            // operator still sees it; for sorting it counts as day 0.
            item->setText(1, date.isValid() ? QLocale().toString(date, QLocale::ShortFormat)
                                            : t.date.toString());
            item->setText(2, QString::number(t.records));
            item->setTextAlignment(2, Qt::AlignRight | Qt::AlignVCenter);
            item->setData(0, Qt::UserRole, t.id);
            item->setData(0, SortRole, t.id);
            item->setData(1, SortRole, date.isValid() ? date.toJulianDay() : 0);
            item->setData(2, SortRole, t.records);
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
            // A ticked series ticks all the tests it brings into the list, whether or not they are
            // in keep.
            const bool tick = !m_selection.series.isEmpty() || keep.contains(t.id);
            item->setCheckState(0, tick ? Qt::Checked : Qt::Unchecked);
            if (tick) m_selection.tests << t.id;
        }
        // With a negative column there is no order to restore, and the rows stay as the statement
        // gave them.
        if (m_testSortColumn >= 0) {
            sortTestList();
            // The selection follows the list order.
            m_selection.tests.clear();
            // The identifiers were gathered above in the statement's order. If that was 7, 9, 12
            // and sorting puts the rows as 12, 7, 9, this second pass makes the selection 12, 7, 9
            // as well.
            for (int i = 0; i < m_testList->topLevelItemCount(); ++i)
                if (m_testList->topLevelItem(i)->checkState(0) == Qt::Checked)
                    m_selection.tests << m_testList->topLevelItem(i)->data(0, Qt::UserRole).toLongLong();
        }
    }
    --m_filling;
    // With no test ticked the subject list stays empty from the clearing above, and the query is
    // spared.
    if (!m_selection.tests.isEmpty()) loadSubjectList();
}

// Column and order are kept in the window, not taken from the header, so a refilled list returns
// to the order the operator last clicked.
void ResultsWindow::sortTestList()
{
    m_testList->header()->setSortIndicatorShown(true);
    m_testList->sortItems(m_testSortColumn, m_testSortOrder);
}

void ResultsWindow::loadSubjectList()
{
    ++m_filling;
    m_subjectList->clear();
    m_selection.subjects.clear();
    auto subjects = results::loadSubjects(runState().dataConnection, m_selection.tests);
    if (!subjects)
        showFailure("RPT-SUBJECTS", subjects.error());
    else
        for (const results::SubjectItem& s : *subjects) {
            auto* item = new QTreeWidgetItem(m_subjectList, {s.name});
            item->setData(0, Qt::UserRole, s.id);
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
            // The count before adding decides, so the first rows up to the limit come ticked and
            // the rest unticked: with a limit of 5 and seven subjects, rows 1 to 5 are ticked.
            // This holds the selection within the limit that onSubjectItemChanged also enforces.
            const bool tick = m_selection.subjects.size() < results::MaximumSubjects;
            item->setCheckState(0, tick ? Qt::Checked : Qt::Unchecked);
            if (tick) m_selection.subjects << s.id;
        }
    --m_filling;
}

// Forgets the selection, the rows of the last search, the typed candidates and the filter, but
// leaves the lists on the screen as they are. Callers have to reload lists afterwards, or old
// ticks would show without being in m_selection.
void ResultsWindow::resetSelection()
{
    m_searchRows = Recordset();
    m_reportRows = Recordset();
    // Clearing the filter would otherwise run loadGroupList through textChanged, a reload ahead of
    // the one the caller does itself.
    const QSignalBlocker blockGroups(m_allGroups), blockTests(m_allTests), blockFilter(m_groupFilter);
    m_allGroups->setChecked(false);
    m_allTests->setChecked(false);
    m_selection = {};
    m_candidateIds->clear();
    m_progressLabel->clear();
    m_timerLabel->hide();
    m_groupFilter->clear();
}

// Rebuilds the ticked tests from the rows, in the order of the list, and drops the selected
// subjects, which belonged to the earlier set of tests. loadSubjectList fills them again where the
// report kind calls for it.
void ResultsWindow::readTickedTests()
{
    m_selection.tests.clear();
    m_selection.subjects.clear();
    for (int i = 0; i < m_testList->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = m_testList->topLevelItem(i);
        if (item->checkState(0) == Qt::Checked) m_selection.tests << item->data(0, Qt::UserRole).toLongLong();
    }
}

// Tags and names are gathered side by side, so that entry i of one belongs to entry i of the
// other; the searches take the names, while the test list takes whichever the member link calls
// for.
void ResultsWindow::readTickedGroups()
{
    m_selection.groupTags.clear();
    m_selection.groupNames.clear();
    for (int i = 0; i < m_groupList->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = m_groupList->topLevelItem(i);
        if (item->checkState(0) != Qt::Checked) continue;
        m_selection.groupTags << item->data(0, Qt::UserRole).toString();
        m_selection.groupNames << item->text(0);
    }
}

// Runs for a tick made by the operator: it gathers the ticks again, renews the subjects and
// perhaps the groups for the new set of tests, and withdraws the report choice, which belonged to
// the earlier set.
void ResultsWindow::onTestItemChanged(QTreeWidgetItem*)
{
    if (m_filling) return;
    readTickedTests();
    if (results::tickReloadsSubjects(reportKind())) {
        loadSubjectList();
        bool groupTicked = false;
        for (int i = 0; i < m_groupList->topLevelItemCount(); ++i)
            groupTicked |= m_groupList->topLevelItem(i)->checkState(0) == Qt::Checked;
        // The group list is read for the ticked tests, but a reload discards the ticks in it; it
        // is therefore done only while there are none to lose.
        if (!groupTicked) loadGroupList();
    }
    clearReportChoice();
}

// The rows are ticked with the handler silenced, and the ticks are then read once. Otherwise 200
// tests would mean 200 readings of the list and as many reloads of the subjects.
void ResultsWindow::onCheckAllTests()
{
    ++m_filling;
    const Qt::CheckState state = m_allTests->isChecked() ? Qt::Checked : Qt::Unchecked;
    for (int i = 0; i < m_testList->topLevelItemCount(); ++i)
        m_testList->topLevelItem(i)->setCheckState(0, state);
    --m_filling;
    readTickedTests();
    if (results::tickReloadsSubjects(reportKind())) {
        loadSubjectList();
        if (m_selection.groupTags.isEmpty() && m_selection.groupNames.isEmpty()) loadGroupList();
    }
}

void ResultsWindow::onGroupItemChanged(QTreeWidgetItem*)
{
    if (m_filling) return;
    readTickedGroups();
    // Groups narrow the test list only while no test is ticked. With tests already ticked a reload
    // would clear them, so the list is left alone and the groups serve only as part of the search
    // selection.
    if (m_selection.tests.isEmpty()) loadTestList();
    clearReportChoice();
}

// Works like the box for all tests, with one reading of the ticks after all rows are set. The
// state of the box also has a lasting effect: loadGroupList reads it and ticks the rows of later
// fills accordingly.
void ResultsWindow::onCheckAllGroups()
{
    ++m_filling;
    const Qt::CheckState state = m_allGroups->isChecked() ? Qt::Checked : Qt::Unchecked;
    for (int i = 0; i < m_groupList->topLevelItemCount(); ++i)
        m_groupList->topLevelItem(i)->setCheckState(0, state);
    --m_filling;
    readTickedGroups();
    if (m_selection.tests.isEmpty()) loadTestList();
    clearReportChoice();
}

// Gathers the subjects from the top of the list and takes back the ticks beyond the limit, so
// position decides and not the order of ticking. With a limit of 5 and rows 2 to 6 ticked, a tick
// on row 1 stays and row 6 loses its own.
void ResultsWindow::onSubjectItemChanged(QTreeWidgetItem*)
{
    if (m_filling) return;
    m_selection.subjects.clear();
    QList<QTreeWidgetItem*> tooMany;
    for (int i = 0; i < m_subjectList->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = m_subjectList->topLevelItem(i);
        if (item->checkState(0) != Qt::Checked) continue;
        if (m_selection.subjects.size() < results::MaximumSubjects)
            m_selection.subjects << item->data(0, Qt::UserRole).toLongLong();
        else
            tooMany << item;
    }
    // Unticking sends itemChanged as well; without the guard this handler would enter itself for
    // each row it corrects.
    ++m_filling;
    for (QTreeWidgetItem* item : tooMany)
        item->setCheckState(0, Qt::Unchecked);
    --m_filling;
    // The warnings come last, one for each tick taken back, when list and selection already agree
    // again.
    for (int i = 0; i < tooMany.size(); ++i)
        messageBox().warn(languageText(1149, QStringLiteral("Maximum 5 Subjects can be selected!")));
    clearReportChoice();
}

// The reload is made without tests to keep. While any series is ticked loadTestList ticks all the
// tests it finds; once the last series is unticked, the tests come back with no tick at all.
void ResultsWindow::onSeriesItemChanged(QTreeWidgetItem*)
{
    if (m_filling) return;
    m_selection.series.clear();
    for (int i = 0; i < m_seriesList->topLevelItemCount(); ++i)
        if (m_seriesList->topLevelItem(i)->checkState(0) == Qt::Checked)
            m_selection.series << m_seriesList->topLevelItem(i)->text(0);
    loadTestList();
    clearReportChoice();
}

// ---- Report and export choice ----

QString ResultsWindow::reportKind() const
{
    return chosenValue(m_reportKind);
}

void ResultsWindow::furnishCombos()
{
    // fillChoices leaves nothing chosen, so picking "0" at the end is a change even if that kind
    // was chosen before, and the lists that hang on it are loaded again. The kind comes last
    // because its handler runs immediately.
    fillChoices(m_reportKind, results::reportKinds());
    fillChoices(m_order, results::reportOrders());
    fillChoices(m_percent, results::percentageKinds());
    chooseValue(m_order, QStringLiteral("0"));
    chooseValue(m_percent, QStringLiteral("0"));
    chooseValue(m_reportKind, QStringLiteral("0")); // runs the report-kind change
}

void ResultsWindow::onReportKindChanged()
{
    // For kinds that need a search first, the export button stays off until onSearch finds
    // something to offer.
    m_export->setEnabled(results::exportUsableBeforeSearch(reportKind()));
    clearReportChoice();
    loadReportLists();
}

// Withdraws the report and export choice when the selection or the report kind changes. The report
// list stays disabled until a search offers choices again; the rows of the last search are not
// dropped here.
void ResultsWindow::clearReportChoice()
{
    chooseValue(m_report, {});
    m_report->setEnabled(false);
    chooseValue(m_exportType, {});
    // Both handlers are called outright: if nothing was chosen before, the combos send no signal,
    // yet the buttons and options still have to be switched off.
    onReportChanged();
    onExportTypeChanged();
}

void ResultsWindow::loadReportLists()
{
    const QString kind = reportKind();
    if (kind.isEmpty()) return;
    fillChoices(m_exportType, results::exportTypes(kind, m_settings.exportTo));
    auto reports = results::reportList(runState().dataConnection, kind);
    // On a failure the report list keeps the entries it had, since it is refilled only from a list
    // that was read.
    if (!reports)
        showFailure("RPT-REPLIST", reports.error());
    else
        fillChoices(m_report, *reports);
    // fillChoices sends no signals, so the template name, the buttons and the export options are
    // brought into line by hand.
    onReportChanged();
    onExportTypeChanged();
}

void ResultsWindow::onReportChanged()
{
    const QString report = chosenValue(m_report);
    const RunState& run = runState();
    m_templateName->setText(results::templateLabel(report, run.siteCodeDigits, run.reportsFolder));
    // Preview and PDF creation need a report, so both buttons follow the choice and go off when it
    // is withdrawn.
    m_preview->setEnabled(!report.isEmpty());
    m_createPdf->setEnabled(!report.isEmpty());
}

void ResultsWindow::onExportTypeChanged()
{
    // The form-data and blueprint ticks are dropped and the options switched off before the new
    // type's own are enabled, so that a tick made for one export type does not reach an export of
    // another.
    m_formData->setChecked(false);
    m_formData->setEnabled(false);
    m_exportSheets->setEnabled(false);
    m_blueprint->setChecked(false);
    m_blueprint->setEnabled(false);
    const results::ExportOptionsEnabled enabled = results::exportOptionsFor(chosenValue(m_exportType));
    m_formData->setEnabled(enabled.attachFormData);
    m_exportSheets->setEnabled(enabled.exportSheets);
    m_blueprint->setEnabled(enabled.blueprint);
}

// Ticking opens the question bank and fills the blueprint list from it; the opening comes before
// the list is read through the run state's connection. Unticking only disables the frame and
// leaves the lists filled.
void ResultsWindow::onBlueprintTicked(bool ticked)
{
    m_blueprintFrame->setEnabled(ticked);
    if (!ticked) return;
    auto* blueprints = findChild<QComboBox*>(QStringLiteral("DataComboBP"));
    // The blueprints live in the first question-bank location's database.
    const QuestionBankOpening opening = QuestionBankLocation::open(LocationChoice::First);
    if (!opening.ok()) {
        if (opening.icon == MessageIcon::Critical)
            messageBox().reportError(opening.message);
        else
            showPlainMessage(opening.message, MessageButtons::Ok, opening.icon);
        fillChoices(blueprints, {});
        // The silent refill does not run the change handler, so it is called here to empty and
        // disable the paper list too. Otherwise papers of a blueprint that is no longer listed
        // would stay on offer.
        onBlueprintChanged();
        return;
    }
    auto list = results::blueprintList(runState().questionBankConnection);
    if (!list) showFailure("RPT-BLUEPRINT", list.error());
    fillChoices(blueprints, list ? *list : QList<results::ListChoice>{});
    onBlueprintChanged();
}

// The papers are emptied and disabled before anything else, so that neither a missing blueprint
// nor a failed reading leaves the papers of the previous blueprint to be chosen.
void ResultsWindow::onBlueprintChanged()
{
    auto* papers = findChild<QComboBox*>(QStringLiteral("DataComboBPSET"));
    fillChoices(papers, {});
    papers->setEnabled(false);
    const QString blueprint = chosenValue(findChild<QComboBox*>(QStringLiteral("DataComboBP")));
    if (blueprint.isEmpty()) return;
    auto list = results::blueprintPaperList(runState().questionBankConnection, blueprint);
    if (!list) {
        showFailure("RPT-BLUEPRINT", list.error());
        return;
    }
    fillChoices(papers, *list);
    papers->setEnabled(true);
}

// ---- Commands ----

void ResultsWindow::setBusy(bool busy)
{
    // The flag turns commands away even when they are started by something other than a disabled
    // button. Whoever sets it has to clear it on each way out, or the window stays locked; the
    // commands here do so straight after the work, before they look at its outcome.
    m_busy = busy;
    // The clock beside the progress line is the calculation's: another
    // command's progress and outcome are shown without it.
    if (busy && !m_timer->isActive()) m_timerLabel->hide();
    if (auto* panel = findChild<QWidget*>(QStringLiteral("FrameOP"))) {
        // The commands stay where they are; only the progress line is live.
        for (QWidget* frame : panel->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
            if (frame->objectName() != QLatin1String("FramePRG")) frame->setEnabled(!busy);
    }
    // With the lists off the operator cannot change the ticks under a running command. At the end
    // they are all enabled, whatever their state was before, and so are the frames above.
    for (QWidget* list : {static_cast<QWidget*>(m_testList), static_cast<QWidget*>(m_seriesList),
                          static_cast<QWidget*>(m_subjectList), static_cast<QWidget*>(m_groupFrame),
                          static_cast<QWidget*>(m_allTests)})
        list->setEnabled(!busy);
}

// The tag serves only the error log, to tell which step failed; the operator sees just the
// description.
void ResultsWindow::showFailure(const char* tag, const Error& error)
{
    logError(QString::fromLatin1(tag), error, {});
    messageBox().reportError(error.description);
}

// Runs the score calculation for the ticked tests and then settles the screen in a fixed order:
// stop the clock, clear the caption, tell the outcome, list the notices and refresh the test list.
// The calculation calls back into the window for its questions, its progress and the start of each
// test.
void ResultsWindow::onCalculate()
{
    if (m_busy) return;
    scoring::CalculationRequest request;
    request.testIds = m_selection.tests;
    request.seriesCodes = m_selection.series;
    request.typedCandidateIds = m_candidateIds->text();
    request.registeredOnly = m_registeredOnly->isChecked();
    request.newCandidatesOnly = m_recentOnly->isChecked();
    CalculationAsker asker;
    scoring::CalculationOptions options = scoring::calculationOptions(runState());
    // Only a pointer is stored, so asker has to live until calculateScores returns.
    options.questions = &asker;
    // The connection is captured by value, so the function does not refer back to the options
    // object that holds it.
    options.recomputeMaximumMarks = [db = options.db](qint64 test) {
        return marking::calculateMaximumMarks(db, test);
    };

    // The clock counts from the start of each test's own calculation, once
    // its questions are answered; it runs on to the end of the command.
    options.testStarted = [this](qint64) {
        m_clock.start(QDateTime::currentDateTime());
        m_timerLabel->show();
        m_timer->start();
        // The timer's first tick comes only after a full second; this call shows the clock's
        // starting value at once.
        onTimerTick();
    };

    // A copy is needed: loadTestList empties m_selection.tests before it looks at the tests to
    // keep, so passing the member itself would leave no test ticked.
    const QList<qint64> keep = m_selection.tests;
    scoring::CalculationOutcome outcome;
    {
        // The block ends before the messages below, so the busy cursor and the progress bar are
        // gone by the time a box opens.
        BusyCursor wait;
        setBusy(true);
        BarProgress progress(m_progress, m_progressLabel, CommandProgress);
        QuestionBarProgress questionBar(m_upload.chunkBar);
        // questionBar ends with this block while options lives on, so options must not start
        // another calculation after it without a new observer.
        options.questionProgress = &questionBar;
        outcome = scoring::calculateScores(request, options, progress);
        setBusy(false);
    }
    // The clock shows its last time; a run that ended before a test's own
    // calculation started never ran it.
    if (m_timer->isActive()) {
        // The last tick may lie almost a second back, so the label is written once more after the
        // timer stops.
        m_timer->stop();
        onTimerTick();
    }
    // Whatever the ending (done, a No, a missing value database, a failure),
    // the caption of the last step does not stay.
    m_progressLabel->clear();
    if (!outcome.message.isEmpty())
        messageBox().show(outcome.message, {}, MessageButtons::Ok, MessageDefaultButton::First,
                          outcome.messageIcon != MessageIcon::None ? outcome.messageIcon
                                                                   : MessageIcon::Information);
    if (!outcome.notices.isEmpty()) showCalculationNotices(outcome.notices);
    // The test list shows the new record counts; the group list stays as it is.
    if (!outcome.testsCalculated.isEmpty()) loadTestList(keep);
}

// Writes each notice to the error log and shows them all together. The dialog is made on first use
// and then kept, so one still open from an earlier calculation gets the new text and comes to the
// front instead of a second one appearing.
void ResultsWindow::showCalculationNotices(const QStringList& notices)
{
    for (const QString& notice : notices)
        logError(QStringLiteral("RPT-CALC"), Error(0, notice));
    if (!m_notices) m_notices = new CalculationNoticesDialog(this);
    m_notices->setNotices(notices);
    m_notices->show();
    m_notices->raise();
}

// Searches the ticked tests by one of two ways, depending on the report kind: the score table or
// one of the analysis kinds. Either way the rows go to m_searchRows for the report and export
// commands, and choicesEnabled decides at the end whether those commands are offered.
void ResultsWindow::onSearch()
{
    if (m_busy) return;
    const QString kind = reportKind();
    // A refusal here comes before anything is cleared, so the last search and its choices stay
    // usable.
    if (auto message = reports::checkTestsTicked(kind, false, int(m_selection.tests.size()))) {
        messageBox().warn(message->text());
        return;
    }
    // A search refused for want of a subject leaves the last one as it was.
    const Recordset earlierRows = m_searchRows, earlierReportRows = m_reportRows;
    // Emptied before the search, so that after a failure no report or export can take the earlier
    // rows for the result of the new selection.
    m_searchRows = Recordset();
    m_reportRows = Recordset();
    bool found = false;
    bool choicesEnabled = false;
    bool leaveProgressShown = false;
    {
        BusyCursor wait;
        setBusy(true);
        BarProgress progress(m_progress, m_progressLabel, CommandProgress);
        if (reports::takesScoreTablePath(kind, false)) {
            reports::ScoreSearchOptions options;
            options.selection.testIds = m_selection.tests;
            options.selection.subjectIds = m_selection.subjects;
            options.selection.groupNames = m_selection.groupNames;
            options.selection.typedCandidateIds = m_candidateIds->text();
            options.kind = kind == QLatin1String("1") ? reports::ScoreListKind::OptionWise
                                                      : reports::ScoreListKind::Plain;
            options.groupRanks = m_groupRank->isChecked();
            options.rankPattern = m_settings.rankPattern;
            options.dataFolder = runState().GDATAPATH;
            options.memberLink = reports::memberLinkOf(runState());
            auto result = reports::searchScores(runState().dataConnection, options, progress);
            // Cleared before the result is examined, because the early returns below would
            // otherwise leave the window locked; the messages also appear over a window that is
            // usable again.
            setBusy(false);
            if (!result) {
                m_progressLabel->clear();
                showFailure("RPT-SEARCH", result.error());
                return;
            }
            if (result->outcome == reports::ScoreSearchResult::Outcome::NoSubjectSelected) {
                m_searchRows = earlierRows;
                m_reportRows = earlierReportRows;
                if (auto message = result->message()) messageBox().warn(message->text());
                return;
            }
            // A build that selects no row says so in a message and leaves the
            // progress line and its bar as its last step left them.
            leaveProgressShown = result->outcome == reports::ScoreSearchResult::Outcome::NoRecords;
            if (!leaveProgressShown) m_progressLabel->setText(result->progressText(false));
            if (auto message = result->message()) messageBox().warn(message->text());
            m_searchRows = result->rows;
            // The rows are kept whatever the outcome, but reports and export are offered only for
            // a completed search with at least one row.
            found = result->outcome == reports::ScoreSearchResult::Outcome::Completed &&
                    m_searchRows.isOpen() && m_searchRows.recordCount() > 0;
            choicesEnabled = found;
        } else {
            results::AnalysisSearchRequest request;
            request.options.selection.testIds = m_selection.tests;
            request.options.selection.subjectIds = m_selection.subjects;
            request.options.selection.groupNames = m_selection.groupNames;
            request.options.selection.typedCandidateIds = m_candidateIds->text();
            request.options.dataFolder = runState().GDATAPATH;
            request.options.rankPattern = m_settings.rankPattern;
            request.options.memberLink = reports::memberLinkOf(runState());
            request.options.sampleSizePercent = m_settings.itemSampleSize;
            request.options.groupRanks = m_groupRank->isChecked();
            request.questions = results::questionRangeOf(m_questionFrom->text(), m_questionTo->text());
            request.seriesTicked = !m_selection.series.isEmpty();
            // With the member link on, a ticked group is known by its ID.
            if (request.options.memberLink)
                for (const QString& tag : m_selection.groupTags)
                    request.groupIds << tag.toLongLong();
            auto result = results::searchAnalysisKind(runState().dataConnection, kind, request, progress);
            setBusy(false);
            // Past the compaction the report and export lists are read
            // afresh, with no report chosen, whatever the search came to.
            if (results::searchCompactsTheDatabase(kind)) loadReportLists();
            // This way a failure is told as a warning and not logged, unlike the score-table way,
            // where showFailure also writes to the error log.
            if (!result) {
                m_progressLabel->clear();
                messageBox().warn(result.error().description);
                return;
            }
            if (!result->keepsProgressText) m_progressLabel->setText(result->progressText);
            if (!result->message.isEmpty()) messageBox().warn(result->message);
            m_searchRows = result->rows;
            m_reportRows = result->reportRows;
            found = m_searchRows.isOpen() && m_searchRows.recordCount() > 0;
            // Some results ask for the choices to stay even without rows; for the others at least
            // one row is needed.
            choicesEnabled = found || result->choicesStayEnabled;
            // The listing kinds end by taking the report choice away until
            // they have rows to print; the question-response kinds leave it
            // as their nested score-table search left it when they find none.
            if (!choicesEnabled && !result->keepsProgressText) m_report->setEnabled(false);
        }
    }
    // CommandProgress hides the bar at the end of a command, so it can be shown again only here,
    // after the block that held the progress object.
    if (leaveProgressShown) m_progress->show();
    // This step only switches on. When there is nothing to offer, the controls keep the state that
    // the branches above left them in.
    if (choicesEnabled) {
        m_report->setEnabled(true);
        m_exportType->setEnabled(true);
        m_export->setEnabled(true);
    }
}

// Gathers the chosen report, its options and the rows of the last search in one place, so that
// preview and PDF creation work from the same values. The test identifiers go along as one
// comma-separated text.
ReportChoice ResultsWindow::reportChoice() const
{
    ReportChoice choice;
    choice.chosenReport = chosenValue(m_report);
    choice.reportName = m_templateName->text();
    choice.orderValue = chosenValue(m_order);
    choice.percentValue = chosenValue(m_percent);
    choice.cutOff = m_cutOff->isChecked();
    choice.reportKind = reportKind();
    choice.searchResult = m_searchRows;
    choice.reportRows = m_reportRows;
    choice.testIds = results::commaList(m_selection.tests);
    return choice;
}

// Works under the busy cursor alone, without a progress bar and without marking the window busy.
void ResultsWindow::onPreview()
{
    if (m_busy) return;
    const ReportChoice choice = reportChoice();
    BusyCursor wait;
    const ReportCommandResult done =
        previewChosenReport(choice, reportOptions(runState()), runState().dataConnection);
    if (done.message) showReportMessage(*done.message);
    if (done.focus == ReportControl::RepCombo) m_report->setFocus();
}

void ResultsWindow::onCreatePdf()
{
    if (m_busy) return;
    const ReportChoice choice = reportChoice();
    ReportControl focus = ReportControl::None;
    {
        BusyCursor wait;
        setBusy(true);
        BarProgress progress(m_progress, m_progressLabel, CommandProgress);
        // The page fields are passed as typed; createCandidatePdfs judges them and names the field
        // to go back to in its result.
        const ReportCommandResult done =
            createCandidatePdfs(choice, {m_pageStart->text(), m_pageEnd->text(), m_pageStep->text()},
                                reportOptions(runState()), runState().dataConnection, &progress);
        setBusy(false);
        if (done.message) showReportMessage(*done.message);
        focus = done.focus;
    }
    // The focus is set last, after setBusy(false) has enabled the fields and the message box is
    // closed, since a disabled widget does not take the focus.
    switch (focus) {
    case ReportControl::RepCombo:
        m_report->setFocus();
        break;
    case ReportControl::TextPGSTART:
        m_pageStart->setFocus();
        break;
    case ReportControl::TextPGEND:
        m_pageEnd->setFocus();
        break;
    case ReportControl::TextPGSTEP:
        m_pageStep->setFocus();
        break;
    case ReportControl::None:
        break;
    }
}

// Collects fields, settings and the rows of the last search into one request, lets exportResults
// do the work and then tells the operator how it ended. A failed call is told as an error, while
// the expected endings, such as no type chosen or a refusal, come back in the outcome.
void ResultsWindow::onExport()
{
    if (m_busy) return;
    const RunState& run = runState();
    results::ResultExportRequest request;
    request.exportType = chosenValue(m_exportType);
    request.exportTypeCaption = m_exportType->currentText();
    request.searchRows = m_searchRows;
    request.tests = m_selection.tests;
    request.subjects = m_selection.subjects;
    request.captions = m_settings.captions;
    request.format = m_settings.exportTo;
    request.dateStamp = m_settings.useTimeStamp == 1;
    request.siteCode = run.siteCodeDigits;
    request.formData = m_formData->isChecked();
    request.fileLinks = m_settings.fileLink;
    request.exportSheets = m_exportSheets->isChecked();
    request.sheetCount = m_settings.sheetExportCount;
    request.dataFolder = withSlash(run.GDATAPATH);
    request.now = QDateTime::currentDateTime();
    // Handed over as a function, so the operator is asked only if the export calls for the
    // password.
    request.openPassword = [this] { return exportOpenPassword(QString(), this); };
    request.questions.firstQuestion = m_questionFrom->text();
    request.questions.lastQuestion = m_questionTo->text();
    request.questions.blueprint = m_blueprint->isChecked();
    for (auto [value, combo] : {std::pair{&request.questions.blueprintMap, "DataComboBP"},
                                std::pair{&request.questions.blueprintPaper, "DataComboBPSET"}}) {
        // An unchosen or empty combo is passed on as a null QVariant rather than as empty text, so
        // the export can tell a missing choice from a value.
        const QString chosen = chosenValue(findChild<QComboBox*>(QLatin1String(combo)));
        *value = chosen.isEmpty() ? QVariant() : QVariant(chosen);
    }
    request.questions.questionBank = run.questionBankConnection;
    request.questions.memberLink = reports::memberLinkOf(run);
    // Declared outside the block so that the busy cursor and the bar have ended before any message
    // opens; the initial value is there only to be overwritten.
    Result<results::ResultExportOutcome> outcome = results::ResultExportOutcome();
    {
        BusyCursor wait;
        BarProgress progress(m_progress, m_progressLabel, CommandProgress);
        outcome = results::exportResults(run.dataConnection, request, progress);
    }
    if (!outcome) {
        // A failure of the export's own steps carries its number; a refusal
        // (the panel password) is told as it stands.
        const Error& e = outcome.error();
        logError(QStringLiteral("RPT-EXPORT"), e, {});
        // Number 75 with the description "Path error" gives "ERROR#75", a carriage return and
        // "Path error"; with a number of 0 or below the description stands alone.
        messageBox().reportError(
            e.number > 0 ? QStringLiteral("ERROR#%1\r%2").arg(e.number).arg(e.description) : e.description);
        return;
    }
    // The notes go to the log only and do not change the ending told below.
    for (const QString& note : outcome->notes)
        logError(QStringLiteral("RPT-EXPORT"), Error(0, note), {});
    using Ending = results::ResultExportOutcome::Ending;
    switch (outcome->ending) {
    case Ending::NoTypeChosen:
        messageBox().show(outcome->message, {}, MessageButtons::Ok, MessageDefaultButton::First,
                          MessageIcon::Warning);
        m_exportType->setFocus();
        break;
    case Ending::NotAvailable:
        messageBox().show(results::exportNotAvailableText(), {}, MessageButtons::Ok,
                          MessageDefaultButton::First, MessageIcon::Information);
        break;
    case Ending::NothingToExport:
        // No search yet, or no row to write: the command ends without a word.
        break;
    case Ending::Refused:
        messageBox().show(outcome->message, {}, MessageButtons::Ok, MessageDefaultButton::First,
                          MessageIcon::Warning);
        // An empty name can still match a child widget in the lookup, so the name is tested as
        // well before the focus moves.
        if (auto* control = findChild<QWidget*>(outcome->focus); control && !outcome->focus.isEmpty())
            control->setFocus();
        break;
    case Ending::WriterFailed:
        // The technical cause goes to the log when there is one; the operator is shown the
        // outcome's own message.
        if (outcome->csvFailure) logError(QStringLiteral("CMD-EXPCSV"), *outcome->csvFailure, {});
        showPlainMessage(outcome->message);
        break;
    case Ending::Written:
        // The file is already written at this point, and the question is only whether to open it;
        // each answer but No does so.
        if (messageBox().show(outcome->question, {}, MessageButtons::YesNo, MessageDefaultButton::First,
                              MessageIcon::Question) != MessageAnswer::No)
            openAddress(QUrl::fromLocalFile(outcome->file));
        break;
    }
}

void ResultsWindow::onDelete()
{
    if (m_busy) return;
    const RunState& run = runState();
    results::DeletionRequest request;
    request.testIds = m_selection.tests;
    request.typedCandidates = m_candidateIds->text();
    request.seriesDigits = m_settings.seriesDigits;
    request.dataFolder = run.GDATAPATH;
    request.readDataOnServer = run.install.readStore;
    DeletionAsker asker;
    auto outcome = results::deleteResults(run.dataConnection, request, asker);
    if (!outcome) {
        showFailure("RPT-DELETE", outcome.error());
    } else if (outcome->ending != results::DeletionOutcome::Ending::Done) {
        // Any ending but Done leaves ticks, lists and search rows as they were, without a reload.
        return;
    } else if (!outcome->skipped.isEmpty()) {
        messageBox().warn(QStringLiteral("These reading data were not deleted:\n") +
                          outcome->skipped.join('\n'));
    }
    // Reached after a failure too, so the test list is read again from whatever the database then
    // holds.
    resetSelection();
    loadTestList();
}

void ResultsWindow::onClear()
{
    if (m_busy) return;
    // Emptied before the reloads, because they read it: the group query would otherwise still
    // carry the old tests, and the test query the old groups and series.
    resetSelection();
    loadGroupList();
    loadSeriesList();
    loadSubjectList();
    loadTestList();
    furnishCombos();
}

void ResultsWindow::onClose()
{
    if (m_busy) return;
    // The selection and the rows are let go here at once, since delete-on-close destroys the
    // window only later, when control is back in the event loop.
    m_selection = {};
    m_searchRows = Recordset();
    m_reportRows = Recordset();
    // The main window shows its home screen once its last module window is gone.
    if (QWidget* frame = parentWidget(); frame && frame->inherits("QMdiSubWindow"))
        frame->close();
    else
        close();
}

void ResultsWindow::onSettingsImage()
{
    if (m_busy) return;
    PreferencesRequest request;
    request.panel = 0;
    request.masterIds = QStringLiteral("19,23,29,34,44,46,48,50,61,63,66");
    // Three quarters of this window's size: 1200 by 800 gives 900 by 600. The multiplication comes
    // first, so that the whole-number division loses less than one pixel.
    request.size = QSize(width() * 3 / 4, height() * 3 / 4);
    if (!moduleOpener().hasWindow(modules::MASTER)) {
        ModuleOpener::tellNotAvailable();
        return;
    }
    openPreferences(request, this);
    // Edited preferences can change the settings and what the lists offer. The selection is
    // emptied first, so that loadWindow does not read the lists for ticks that are about to
    // vanish.
    resetSelection();
    loadWindow();
    m_searchRows = Recordset();
    m_reportRows = Recordset();
}

void ResultsWindow::onReportListEditor()
{
    if (m_busy || !m_report->isEnabled()) return;
    if (!moduleOpener().hasWindow(modules::MASTER)) {
        ModuleOpener::tellNotAvailable();
        return;
    }
    PreferencesRequest request;
    request.panel = 3;
    request.size = QSize(width() * 3 / 4, height() * 3 / 4);
    openPreferences(request, this);
    // The reports may have been edited, so the list is read again. That leaves no report chosen,
    // and preview and PDF creation stay off until one is picked.
    loadReportLists();
}

void ResultsWindow::onHelpImage()
{
    // The help page lies on the maker's web host, the host of the support page.
    QUrl page(runState().install.supportPage);
    if (!page.isValid() || page.host().isEmpty()) return;
    // Scheme, host and port are taken from the support page, while its path and query are
    // replaced; without a usable host the method has already returned and nothing opens.
    page.setPath(QStringLiteral("/webinfo/Help.aspx"));
    page.setQuery(QStringLiteral("ModuleId=24&TopID=107&GRP=DUZ"));
    QDesktopServices::openUrl(page);
}

// Opens another module's window by name and passes the properties on to it. A program that lacks
// the module tells the operator so instead.
void ResultsWindow::openModule(const QString& name, const QVariantMap& properties)
{
    if (m_busy) return;
    if (!moduleOpener().hasWindow(name)) {
        ModuleOpener::tellNotAvailable();
        return;
    }
    moduleOpener().open(name, properties, this);
}

// Gives the upload frame's controls together with the progress label and bar that the window's
// other commands use. The struct is a copy, but the widgets it points to still belong to the
// window and must not be used after it is gone.
ResultsWindow::UploadControls ResultsWindow::uploadControls() const
{
    UploadControls controls = m_upload;
    controls.progressLabel = m_progressLabel;
    controls.stepBar = m_progress;
    return controls;
}

void ResultsWindow::runUploadCommand(const QString& command)
{
    if (m_busy) return;
    const ResultUploadRunner* uploads = Extension<ResultUploadRunner>::get();
    if (!uploads) return ModuleOpener::tellNotAvailable();
    // The runner is given the window itself, from which it reads the ticked tests. No busy state
    // is set here around the call.
    uploads->run(*this, command);
}

void ResultsWindow::onTimerTick()
{
    // The text is worked out from the current time and not by counting ticks, so a late or missed
    // tick does not make the clock run slow. That is also why onCalculate can call this at any
    // moment.
    m_timerLabel->setText(m_clock.text(QDateTime::currentDateTime()));
}

} // namespace vendrel
