#pragma once

#include "candidates/ManualMarks.h"
#include "platform/office/XlsxReader.h"

#include <QWidget>

#include <array>
#include <optional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;

namespace vendrel {

// The manual marks window "MANUAL" (caption "MANUAL MARKS ENTRY"): score rows
// of one test, subject and marking scheme typed, corrected and deleted by
// hand, either the stored rows of that choice or one row for every candidate
// of a group. Edits stay in the grid until SAVE; every action that would
// drop them asks first. The panel below the choices imports the marks of the
// choice from a worksheet. The results window opens it through the module
// opener.
class ManualMarksWindow : public QWidget
{
    Q_OBJECT
public:
    explicit ManualMarksWindow(QWidget* parent = nullptr);
    ~ManualMarksWindow() override;

    // The window on screen, if any: there is one at a time.
    static ManualMarksWindow* openWindow();

    // Reloads the grid for the current choice (nothing without a full choice).
    void loadMarksGrid();

    // The buttons.
    void saveMarks();
    void deleteMarks();
    void clearChoices();

    // The marks import: opens a workbook and lists its worksheets (false and
    // the path emptied for a file that is no workbook), then imports the
    // chosen worksheet's columns.
    bool openWorkbook(const QString& path);
    void importMarks();

    candidates::ManualMarksModel* marksModel() const { return m_model; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void buildControls();
    void layOutGridColumns();
    void applyLanguage();
    void loadLists();
    void onTestChosen();
    void onSubjectChosen();
    void onSchemeChosen();
    void onGroupChosen();
    void onGroupTicked();
    // Asks whether the grid's unsaved edits are saved or dropped; false when
    // the save failed and the edits are still there.
    bool settleUnsavedEdits();
    candidates::MarksChoice currentChoice() const;
    // Whether lists 0 to last-1 each have an entry chosen; an entry's bound
    // value may be 0 (scheme 0 is a scheme like any other).
    bool chosen(int lists) const;
    candidates::MarkFigures boxFigures() const;
    std::optional<candidates::MarksGroup> chosenGroup();
    void detachGrid();
    QWidget* buildImportFrame();
    void browseWorkbook();
    void onSheetChosen();
    void clearImportLists();

    candidates::ManualMarksModel* m_model = nullptr;
    QTableView* m_grid = nullptr;
    std::array<QComboBox*, 4> m_lists{}; // test, subject, scheme, group
    std::array<QLabel*, 9> m_labels{};
    QCheckBox* m_groupTick = nullptr;
    std::array<QLineEdit*, 6> m_boxes{}; // MAX, MIN, QCNT, PLUS, MINUS, BONUS
    QLabel* m_title = nullptr;
    QPushButton* m_save = nullptr;
    QPushButton* m_delete = nullptr;
    QPushButton* m_clear = nullptr;

    std::optional<office::XlsxWorkbookContents> m_workbook;
    std::array<QLabel*, 5> m_importLabels{};
    QLineEdit* m_workbookPath = nullptr;
    QComboBox* m_sheets = nullptr;
    QComboBox* m_idColumns = nullptr;
    QComboBox* m_marksColumns = nullptr;
    QCheckBox* m_memberIds = nullptr;
    QPushButton* m_import = nullptr;
};

} // namespace vendrel
