#pragma once

#include "candidates/CandidateImport.h"
#include "candidates/MemberFileTransfer.h"
#include "platform/office/XlsxReader.h"

#include <QWidget>

#include <array>
#include <memory>
#include <optional>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QStandardItemModel;
class QTableView;
class QTreeWidget;

namespace vendrel {

// The candidate import window "IMPORT" (caption "CANDIDATE RECORDS
// IMPORT"), opened by the candidate window. In workbook mode the columns of
// a worksheet are mapped onto the five candidate fields and imported into
// the data database's candidates. In database-file mode, offered while the
// member database is linked, members of a member file are ticked and moved
// into the candidate list of a data database file, which SAVE writes.
class CandidateImportWindow : public QWidget
{
    Q_OBJECT
public:
    explicit CandidateImportWindow(QWidget* parent = nullptr);
    ~CandidateImportWindow() override;
    // The window on screen, if any: there is one at a time.
    static CandidateImportWindow* openWindow();
    // The database-file mode's target counts as saved once opened, saved or
    // undone, and unsaved again when a transfer adds a row. It outlives the
    // window, and starts unsaved in a run, before any target is opened.
    static bool& targetSaved();
    // The target file of the database-file mode with its pending changes. It
    // too outlives the window: closing leaves it open, so that SAVE and UNDO
    // of a later opening still act on it, and only the next target file
    // chosen replaces it.
    static std::optional<candidates::CandidateFileTarget>& fileTarget();

    // Workbook mode.
    bool openWorkbook(const QString& path);
    void chooseSheet();
    void importWorkbook();
    void clearWorkbook();

    // Database-file mode.
    void showMemberFile(const QString& path);
    void showTargetFile(const QString& path);
    void transferTicked();
    void saveTarget();
    void undoTarget();

    const candidates::FieldLabels& fieldLabels() const { return m_labels; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QWidget* buildTopRow();
    QWidget* buildWorkbookFrame();
    QWidget* buildFileFrame();
    void applyLanguage();
    void showMode(bool databaseFiles);
    void reopenWorkbook();
    void showMapping();
    void onMappingChosen(int field);
    void onFieldTicked(int field);
    void listTarget();

    candidates::FieldLabels m_labels;

    // Workbook mode.
    std::optional<office::XlsxWorkbookContents> m_workbook;
    Recordset m_sheet;
    candidates::ImportMapping m_mapping;

    // Database-file mode.
    std::vector<candidates::CandidateTexts> m_members;

    QLabel* m_heading = nullptr;
    QGroupBox* m_modeFrame = nullptr;
    QRadioButton* m_workbookMode = nullptr;
    QRadioButton* m_fileMode = nullptr;
    QPushButton* m_save = nullptr;
    QPushButton* m_undo = nullptr;
    QPushButton* m_clear = nullptr;

    QWidget* m_workbookFrame = nullptr;
    QLabel* m_fileHeading = nullptr;
    QLabel* m_browseLabel = nullptr;
    QLineEdit* m_path = nullptr;
    QPushButton* m_browse = nullptr;
    QCheckBox* m_headingRow = nullptr;
    QLabel* m_sheetLabel = nullptr;
    QComboBox* m_sheets = nullptr;
    std::array<QRadioButton*, 3> m_manners{};
    QPushButton* m_import = nullptr;
    QLabel* m_mappingHeading = nullptr;
    std::array<QCheckBox*, candidates::CandidateFieldCount> m_fieldBoxes{};
    std::array<QComboBox*, candidates::CandidateFieldCount> m_columnLists{};
    QTableView* m_preview = nullptr;
    QStandardItemModel* m_previewRows = nullptr;

    QWidget* m_fileFrame = nullptr;
    QCheckBox* m_selectAll = nullptr;
    QLabel* m_memberCount = nullptr;
    QTreeWidget* m_memberList = nullptr;
    QPushButton* m_showMembers = nullptr;
    QPushButton* m_showTarget = nullptr;
    QPushButton* m_down = nullptr;
    QCheckBox* m_keepRows = nullptr;
    QTreeWidget* m_targetList = nullptr;
    QLabel* m_targetCount = nullptr;
};

} // namespace vendrel
