#pragma once

#include "platform/db/Recordset.h"
#include "reports/ReportCommands.h"
#include "results/CalculationClock.h"
#include "results/ResultsSettings.h"
#include "results/ResultsWindowPlacement.h"
#include "results/SelectionLists.h"

#include <QDateTime>
#include <QPointer>
#include <QWidget>

class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTimer;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace vendrel {

class CalculationNoticesDialog;

// The results window ("VIEW RESULT"): tick tests, groups, series and
// subjects; calculate the scores; search a report kind into a result set;
// preview or save the chosen report as PDF files; delete results.
class ResultsWindow : public QWidget
{
    Q_OBJECT
public:
    explicit ResultsWindow(QWidget* parent = nullptr);
    ~ResultsWindow() override;

    // What the operator has ticked, as the commands read it.
    struct Selection
    {
        QList<qint64> tests;    // mEXIDS, in list order
        QList<qint64> subjects; // mSUBIDS, at most five
        QStringList groupTags;  // mGRPIDS
        QStringList groupNames; // mGRPNMS, without quotes
        QStringList series;     // mSERIESNMS, without quotes
    };
    const Selection& selection() const { return m_selection; }
    // mSEARCHRS: the result set of the last search (closed when none).
    const Recordset& searchResult() const { return m_searchRows; }
    const results::ResultsSettings& resultsSettings() const { return m_settings; }
    // The result server the upload fell back to (the exchange server of
    // setting 56) is kept for the window's later uploads and clearings.
    void keepResultServer(const QString& server, const QString& login, const QString& password,
                          const QString& database)
    {
        m_settings.uploadServer = server;
        m_settings.uploadLogin = login;
        m_settings.uploadPassword = password;
        m_settings.uploadDatabase = database;
    }

    // The loaders of the lists; keep: the test IDs to tick again.
    void loadSeriesList();
    void loadGroupList();
    void loadTestList(const QList<qint64>& keep = {});
    void sortTestList();
    void loadSubjectList();
    void resetSelection();

    // The controls the upload frame's commands report on.
    struct UploadControls
    {
        QLabel* progressLabel = nullptr;
        QProgressBar* stepBar = nullptr;
        QProgressBar* chunkBar = nullptr;
        QCheckBox* clearLocal = nullptr;
        QLabel* sheetPath = nullptr;
    };
    UploadControls uploadControls() const;
    // The window's commands and lists are disabled while busy.
    void setBusy(bool busy);

private:
    void buildControls();
    void buildListColumn();
    void buildTestColumn();
    QWidget* buildCommandPanel();
    // Places the parts for the window's present size by the window's rules.
    void placeParts();
    void resizeEvent(QResizeEvent* event) override;
    void applyLanguage();
    void loadWindow();
    void loadSettings();

    // Report and export choice.
    void furnishCombos();
    void onReportKindChanged();
    void clearReportChoice();
    void loadReportLists();
    void onReportChanged();
    void onExportTypeChanged();
    void onBlueprintTicked(bool ticked);
    void onBlueprintChanged();
    QString reportKind() const;

    // Tick events.
    void onTestItemChanged(QTreeWidgetItem* item);
    void onCheckAllTests();
    void onGroupItemChanged(QTreeWidgetItem* item);
    void onCheckAllGroups();
    void onSubjectItemChanged(QTreeWidgetItem* item);
    void onSeriesItemChanged(QTreeWidgetItem* item);
    void readTickedTests();
    void readTickedGroups();

    // Commands.
    void onCalculate();
    void onSearch();
    // The report, order and search the print and PDF commands work on.
    ReportChoice reportChoice() const;
    void onPreview();
    void onCreatePdf();
    void onExport();
    void onDelete();
    void onClear();
    void onClose();
    void onSettingsImage();
    void onHelpImage();
    void onReportListEditor();
    void openModule(const QString& name, const QVariantMap& properties = {});
    void onTimerTick();
    void runUploadCommand(const QString& command);
    // Logs what the calculation skipped and lists it for the operator.
    void showCalculationNotices(const QStringList& notices);
    void showFailure(const char* tag, const Error& error);

    results::ResultsSettings m_settings;
    Selection m_selection;
    Recordset m_searchRows;
    Recordset m_reportRows;            // what the templates print when it is not m_searchRows
    results::CalculationClock m_clock; // the calculation's, shown in m_timerLabel
    int m_filling = 0;                 // > 0 while a loader sets items: their change is no tick
    bool m_busy = false;

    results::ResultsWindowParts m_parts = results::designedResultsWindowParts(); // in twips
    QWidget* m_commandPanel = nullptr;
    // Left column.
    QTreeWidget* m_seriesList = nullptr;
    QTreeWidget* m_subjectList = nullptr;
    QFrame* m_groupFrame = nullptr;
    QCheckBox* m_allGroups = nullptr;
    QLineEdit* m_groupFilter = nullptr;
    QTreeWidget* m_groupList = nullptr;
    // Middle.
    QLabel* m_title = nullptr;
    QCheckBox* m_allTests = nullptr;
    QTreeWidget* m_testList = nullptr;
    // The column the operator sorted the test list by (-1: the statement's
    // order) and its order; they stay when the list is filled again.
    int m_testSortColumn = -1;
    Qt::SortOrder m_testSortOrder = Qt::AscendingOrder;
    // Step 1.
    QCheckBox* m_registeredOnly = nullptr;
    QCheckBox* m_recentOnly = nullptr;
    QCheckBox* m_groupRank = nullptr;
    QCheckBox* m_bonus = nullptr;
    QPushButton* m_calculate = nullptr;
    QComboBox* m_reportKind = nullptr;
    QPushButton* m_search = nullptr;
    QLineEdit* m_candidateIds = nullptr;
    QPushButton* m_delete = nullptr;
    // Step 2.
    QComboBox* m_report = nullptr;
    QLabel* m_templateName = nullptr;
    QComboBox* m_order = nullptr;
    QComboBox* m_percent = nullptr;
    QCheckBox* m_cutOff = nullptr;
    QPushButton* m_preview = nullptr;
    QPushButton* m_createPdf = nullptr;
    QLineEdit* m_pageStart = nullptr;
    QLineEdit* m_pageEnd = nullptr;
    QLineEdit* m_pageStep = nullptr;
    // Step 3.
    QComboBox* m_exportType = nullptr;
    QCheckBox* m_exportSheets = nullptr;
    QCheckBox* m_formData = nullptr;
    QPushButton* m_export = nullptr;
    QLineEdit* m_questionFrom = nullptr;
    QLineEdit* m_questionTo = nullptr;
    QCheckBox* m_blueprint = nullptr;
    QFrame* m_blueprintFrame = nullptr;
    // Progress.
    QLabel* m_progressLabel = nullptr;
    QLabel* m_timerLabel = nullptr;
    QProgressBar* m_progress = nullptr;
    QTimer* m_timer = nullptr;
    UploadControls m_upload;
    QPointer<CalculationNoticesDialog> m_notices;
};

} // namespace vendrel
