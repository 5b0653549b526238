#pragma once

#include "candidates/CandidateListModel.h"
#include "candidates/MemberDatabase.h"

#include <QWidget>

#include <array>
#include <memory>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QTableView;

namespace vendrel {

// The candidate window "CANDIDATE" (caption "CANDIDATE RECORDS"): the
// candidates of a group in a list that the operator searches as they type
// and sorts by a header click, the record boxes beside it (save, delete,
// delete the group or all), the printed list, the workbook export, the copy
// to the exchange server, and the fetch of members from the online member
// server. The results window opens it through the module opener.
class CandidateWindow : public QWidget
{
    Q_OBJECT
public:
    explicit CandidateWindow(QWidget* parent = nullptr);
    ~CandidateWindow() override;

    // Refills the group list and then the candidate list, keeping the chosen group.
    void reloadLists();
    // Loads the chosen group's rows; the search and the sort start afresh.
    void loadCandidateList();
    // Empties the boxes: the next save adds a new record.
    void clearEntry();

    // The buttons.
    void saveRecord();
    void deleteRecord();
    void deleteGroupOrAll();
    void printList();
    void exportWorkbook();
    void copyToServer();
    void connectMemberServer();
    void fetchMembers();

    QString chosenGroup() const;
    const candidates::FieldLabels& fieldLabels() const { return m_labels; }
    candidates::CandidateFilterModel* listFilter() const { return m_filter; }

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void buildControls();
    QWidget* buildRecordPanel();
    QGroupBox* buildMemberFrame();
    void loadSettings();
    void applyLanguage();
    void layOutColumns();
    void onRowChanged(const QModelIndex& current);
    void onBoxEdited(int box);
    void onHeaderClicked(int column);
    void openFieldLabels();
    void enableMemberImport(bool on);

    candidates::FieldLabels m_labels;
    candidates::CandidateListModel* m_model = nullptr;
    candidates::CandidateFilterModel* m_filter = nullptr;
    std::unique_ptr<candidates::ConnectionMemberSource> m_members;
    bool m_activationHooked = false;
    // True while the list changes under the current row (a load, a search,
    // a sort): a row that becomes current then was not chosen by the operator.
    bool m_listChanging = false;

    QLabel* m_heading = nullptr;
    QLabel* m_hint = nullptr;
    QLabel* m_groupLabel = nullptr;
    QComboBox* m_groups = nullptr;
    // The bound value last chosen in the group list; empty for all groups.
    QString m_rememberedGroup;
    QLabel* m_count = nullptr; // the list's caption
    QTableView* m_list = nullptr;
    // The edited record's ID, then its five fields; captions of the five.
    std::array<QLineEdit*, 6> m_boxes{};
    std::array<QLabel*, candidates::CandidateFieldCount> m_captions{};
    QPushButton* m_save = nullptr;
    QPushButton* m_delete = nullptr;
    QPushButton* m_print = nullptr;
    QPushButton* m_deleteAll = nullptr;
    QPushButton* m_clear = nullptr;
    QPushButton* m_import = nullptr;
    QPushButton* m_export = nullptr;
    QPushButton* m_exportSql = nullptr;
    QPushButton* m_labelsButton = nullptr;
    QProgressBar* m_progress = nullptr;

    QGroupBox* m_memberFrame = nullptr;
    QLineEdit* m_server = nullptr;
    QLineEdit* m_serverUser = nullptr;
    QLineEdit* m_serverPassword = nullptr;
    QRadioButton* m_students = nullptr;
    QRadioButton* m_enquiries = nullptr;
    QPushButton* m_connect = nullptr;
    QComboBox* m_branches = nullptr;
    QCheckBox* m_allBranches = nullptr;
    QPushButton* m_fetch = nullptr;
};

} // namespace vendrel
