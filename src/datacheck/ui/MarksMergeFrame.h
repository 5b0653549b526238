#pragma once

#include "datacheck/MarksMerge.h"

#include <QFrame>

#include <memory>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QStandardItemModel;
class QTableView;

namespace vendrel {

class DataCheckWindow;

// The merge tab's frame for marks: the marks of a test or
// a series, checked against and written into a table of the operator's
// database, matched by an identifier column.
class MarksMergeFrame : public QFrame
{
    Q_OBJECT
public:
    explicit MarksMergeFrame(DataCheckWindow& window, QWidget* parent = nullptr);
    ~MarksMergeFrame() override;

    // Fills the test list for the series box's state (its click, and the tab's choice).
    void fillTestList();
    void applyLanguage();
    // The file dialog's filter for the marks database.
    static QString marksDatabaseFilter();

private:
    void onTestChosen();
    void browse();
    void onTableChosen();
    // The check; false when it stopped with a message.
    bool check();
    void merge();
    MarksMergeRequest request() const;
    // Says why the choices do not do and moves the focus there; false then.
    bool choicesDo(const MarksMergeRequest& r);

    DataCheckWindow& m_window;
    std::unique_ptr<MarksDatabase> m_target; // held from a browse to the next
    QComboBox* m_tests = nullptr;
    QCheckBox* m_series = nullptr;
    QTableView* m_marksGrid = nullptr;
    QTableView* m_extraGrid = nullptr;
    QTableView* m_existingGrid = nullptr;
    QStandardItemModel* m_marks = nullptr;
    QLineEdit* m_file = nullptr;
    QPushButton* m_browse = nullptr;
    QComboBox* m_tables = nullptr;
    QComboBox* m_idColumn = nullptr;
    QComboBox* m_marksColumn = nullptr;
    QPushButton* m_check = nullptr;
    QPushButton* m_merge = nullptr;
    QStandardItemModel* m_extra = nullptr;
    QStandardItemModel* m_existing = nullptr;
};

} // namespace vendrel
