#pragma once

#include "core/AskText.h"
#include "datacheck/DataCheckSettings.h"
#include "datacheck/DataWindowLayout.h"
#include "datacheck/RecordList.h"
#include "datacheck/ValueStoreAccess.h"
#include "layout/CheckTemplate.h"
#include "layout/LayoutSettingsRows.h"

#include <QImage>
#include <QWidget>

#include <array>
#include <functional>
#include <optional>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QScrollBar;
class QStandardItem;
class QStandardItemModel;
class QTabWidget;
class QTableView;
class QToolButton;

namespace vendrel {

class RecordListModel;
class ReadDataMergeFrame;
class MarksMergeFrame;
class WorkbookMergeFrame;

// The data window (CHECKDATA): sheet-wise or for the tests of the results
// window, one at a time. Its check tab lists the reads of a sheet that fail
// a check; the other tabs follow in later versions and say so.
class DataCheckWindow : public QWidget
{
    Q_OBJECT
public:
    // Tabs of SSTab1.
    enum Tab
    {
        CheckTab = 0,
        DataTab = 1,
        UploadTab = 2,
        FieldsTab = 3,
        OutputTab = 4,
        MergeTab = 5
    };

    explicit DataCheckWindow(FormType formType, QWidget* parent = nullptr);
    ~DataCheckWindow() override;

    // The open data window, if any.
    static DataCheckWindow* openWindow();

    FormType formType() const { return m_formType; }
    const DataCheckSettings& settings() const { return m_settings; }
    qint64 chosenSheet() const { return m_sheetId; }
    // The window's template of the chosen sheet (empty before a choice).
    const std::vector<CheckTemplateRow>& checkTemplate() const { return m_template; }

signals:
    // A sheet was chosen on one of the tabs: what the previous choice left
    // on every tab goes, the data view's table among it.
    void sheetChoiceCleared();

public:
    // Fills a record list with the reads of the chosen sheet: on the check
    // tab those that fail the chosen check, elsewhere every read.
    void loadDataList(RecordListModel& list);
    // Deletes or sets aside (as "Delete" is ticked) the ticked reads of a
    // record list, after asking; then lists again.
    void deleteData(RecordListModel& list);
    // Strips a text (mode 0) or the characters 1-4 (mode 1) from the
    // question values of the ticked reads.
    void updateData(RecordListModel& list, int mode);
    // Fills the check tab's block list from the first read of the store.
    void furnishBlockList();
    // Loads the four program settings again.
    void loadSettings();
    // Shows the read of a record list tag beside its sheet image; an empty
    // tag clears the view.
    void showRecord(const QString& tag);

    // The sheet list of a tab, and the sheet the window's commands work on:
    // the upload tab's panel sets it from its list before each command.
    QComboBox* sheetList(Tab tab) const { return m_sheetLists[size_t(tab)]; }
    void setChosenSheet(qint64 sheetId) { m_sheetId = sheetId; }
    QProgressBar* progressBar() const { return m_progress; }

    // Opens the server of the read-data tables (tests give their own).
    std::function<Result<Connection>()> openReadDataServer;
    // How the installation's read data is reached (the tabs made by other
    // modules open their stores through it).
    StoreAccess storeAccess() const;

    // The operator's answers that the merges ask for (tests give their own):
    // a file to open (empty when cancelled), a text (nothing when
    // cancelled), and the opening of a written file.
    std::function<QString(const QString& caption, const QString& filter)> askOpenFile;
    AskText askText;
    std::function<void(const QString& file)> openFile;

    // The data tab's MERGE DATA: the second side of a duplex sheet into the
    // first, from a starting block the operator gives.
    void mergeDuplexData();

private:
    void buildWindow();
    QWidget* buildCheckTab();
    QWidget* buildLaterTab(int tab, const QString& what);
    QWidget* buildMergeTab();
    // The settings tabs (DataCheckSettingsTabs.cpp).
    QWidget* buildFieldsTab();
    QWidget* buildOutputTab();
    void clearSettingsTabs();
    void onSettingsBlockChosen();
    void furnishSettingsGrid(int tab);
    void onFieldEdited(QStandardItem* item);
    void onOutputEdited(QStandardItem* item);
    void deleteFieldSettings();
    void deleteFieldRow();
    void deleteOutputSettings();
    bool loadLayoutSettings();
    void applyLanguage();
    void setUpForMode();

    void onTabChanged(int index);
    void setUpTab(int index);
    void fillSheetList(int tab);
    void onSheetChosen(int tab);
    void clearChoice();
    void onCheckKindChosen();
    void onCheckCommand(int index);
    void onSelectAll();
    void onCountChanged(int checked, int rows);
    void onValueEdited(QStandardItem* item);
    void showSheetImage(const QImage& image, const QString& path);
    void fitSheetImage();
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    // Fits the controls to the window's size (nothing while it is hidden or
    // has no size); a step that cannot be done is written to the error log.
    void layOutControls();
    void placeControls();
    // The record list and the value grid start below what stands over them.
    void settleTops();
    // A tab's page: the tab frame inside it keeps the place it is given.
    QWidget* tabPage(QWidget* frame);
    void onCompact();
    bool eventFilter(QObject* watched, QEvent* event) override;
    void onSettingsIcon();
    void onHelpIcon();
    void onClear();

    StoreChoice storeChoice() const;
    // Opens the chosen sheet's store; shows the message and gives nothing on failure.
    std::optional<OpenedValueStore> openStore(bool seriesFirst = false);
    int chosenCheckKind() const;
    void tell(const QString& message);
    void setCheckCommandsEnabled(bool enabled);

    FormType m_formType;
    DataCheckSettings m_settings;
    qint64 m_sheetId = 0;
    std::optional<OpenedValueStore> m_store;
    std::vector<CheckTemplateRow> m_template;
    int m_shownTab = -1;
    bool m_settingUpTab = false;

    QLabel* m_header = nullptr;
    QLabel* m_progressLabel = nullptr;
    QProgressBar* m_progress = nullptr;
    QLabel* m_message = nullptr;
    QToolButton* m_help = nullptr;
    QToolButton* m_settingsIcon = nullptr;
    QPushButton* m_clear = nullptr;
    QPushButton* m_close = nullptr;
    QTabWidget* m_tabs = nullptr;

    std::array<QComboBox*, 5> m_sheetLists{};
    QComboBox* m_filter = nullptr;
    QComboBox* m_block = nullptr;
    QLineEdit* m_value = nullptr;
    std::array<QPushButton*, 4> m_checkCommands{};
    QCheckBox* m_checkDelete = nullptr;
    QLabel* m_compact = nullptr;
    QCheckBox* m_selectAll = nullptr;
    QLabel* m_count = nullptr;
    QTableView* m_list = nullptr;
    RecordListModel* m_records = nullptr;
    QTableView* m_valueGrid = nullptr;
    QScrollArea* m_sheetPicture = nullptr;
    QScrollBar* m_horizontalBar = nullptr;
    QScrollBar* m_verticalBar = nullptr;
    QWidget* m_checkChoice = nullptr; // the check tab's choices above the record list
    QWidget* m_gridOptions = nullptr; // Filtered and Update over the value grid
    QWidget* m_pictureLine = nullptr; // Stretch Image and the picture's path
    QWidget* m_buttonStrip = nullptr;
    std::array<QWidget*, 6> m_frames{};
    DataWindowPlaces m_places;
    QCheckBox* m_stretch = nullptr;
    QLabel* m_gridCaption = nullptr;
    QCheckBox* m_filtered = nullptr;
    QCheckBox* m_update = nullptr;
    QLabel* m_sheetImage = nullptr;
    QLabel* m_imagePath = nullptr;
    QStandardItemModel* m_values = nullptr;
    QString m_viewTag; // the read shown (the grid's tag)
    QImage m_image;
    bool m_fillingValues = false;
    bool m_movingPicture = false; // a picture bar and the box's own scrolling follow each other
    QComboBox* m_settingsBlocks = nullptr;
    QTableView* m_fieldsGrid = nullptr;
    QTableView* m_outputGrid = nullptr;
    QStandardItemModel* m_fieldRows = nullptr;
    QStandardItemModel* m_outputRows = nullptr;
    QLabel* m_fieldsCaption = nullptr;
    QLabel* m_outputCaption = nullptr;
    std::optional<LayoutSettingsRows> m_layoutSettings;
    QPushButton* m_duplexMerge = nullptr;
    ReadDataMergeFrame* m_readDataMerge = nullptr;
    MarksMergeFrame* m_marksMerge = nullptr;
    WorkbookMergeFrame* m_workbookMerge = nullptr;
    bool m_fillingSettings = false;
};

} // namespace vendrel
