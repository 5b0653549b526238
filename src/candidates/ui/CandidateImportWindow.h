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
    void listMembers();
    void listTarget();
    bool dropUnsavedTarget();

    candidates::FieldLabels m_labels;

    // Workbook mode.
    std::optional<office::XlsxWorkbookContents> m_workbook;
    Recordset m_sheet;
    candidates::ImportMapping m_mapping;

    // Database-file mode.
    std::vector<candidates::CandidateTexts> m_members;
    QString m_memberFile;
    std::optional<candidates::CandidateFileTarget> m_target;

    QLabel* m_heading = nullptr;            // Label1_2
    QGroupBox* m_modeFrame = nullptr;       // fraCorvale
    QRadioButton* m_workbookMode = nullptr; // optCorvale_0
    QRadioButton* m_fileMode = nullptr;     // optCorvale_1
    QPushButton* m_save = nullptr;          // Command11
    QPushButton* m_undo = nullptr;          // Command2
    QPushButton* m_clear = nullptr;         // cmdClear

    QWidget* m_workbookFrame = nullptr;                                      // FrameMain
    QLabel* m_fileHeading = nullptr;                                         // UniLabel1
    QLabel* m_browseLabel = nullptr;                                         // Label4
    QLineEdit* m_path = nullptr;                                             // Text3
    QPushButton* m_browse = nullptr;                                         // CMDBROWSE
    QCheckBox* m_headingRow = nullptr;                                       // Check4
    QLabel* m_sheetLabel = nullptr;                                          // Label2
    QComboBox* m_sheets = nullptr;                                           // ComboSHEET
    std::array<QRadioButton*, 3> m_manners{};                                // Option3_0 .. Option3_2
    QPushButton* m_import = nullptr;                                         // CMDIMPORT
    QLabel* m_mappingHeading = nullptr;                                      // UniLabel2
    std::array<QCheckBox*, candidates::CandidateFieldCount> m_fieldBoxes{};  // Check2_0 .. Check2_4
    std::array<QComboBox*, candidates::CandidateFieldCount> m_columnLists{}; // Combo1_0 .. Combo1_4
    QTableView* m_preview = nullptr;                                         // DataGrid2
    QStandardItemModel* m_previewRows = nullptr;

    QWidget* m_fileFrame = nullptr;       // Frame5
    QCheckBox* m_selectAll = nullptr;     // Check5
    QLabel* m_memberCount = nullptr;      // Label3_0
    QTreeWidget* m_memberList = nullptr;  // ListView1
    QPushButton* m_showMembers = nullptr; // Command3
    QPushButton* m_showTarget = nullptr;  // Command4
    QPushButton* m_down = nullptr;        // cmdDown
    QCheckBox* m_keepRows = nullptr;      // Check3
    QTreeWidget* m_targetList = nullptr;  // ListView2
    QLabel* m_targetCount = nullptr;      // Label3_1
};

} // namespace vendrel
