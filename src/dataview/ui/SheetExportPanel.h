#pragma once

#include "core/MessagePresenter.h"
#include "dataview/SheetDataExport.h"
#include "dataview/SheetDataView.h"

#include <QFrame>

#include <functional>
#include <optional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace vendrel {

class DataCheckWindow;

// The data tab's EXPORT GRID panel over its grid: which shown
// columns to export, the summaries and their group-by columns, the file
// type and export name, and a workbook merged in by form number.
class SheetExportPanel : public QFrame
{
    Q_OBJECT
public:
    explicit SheetExportPanel(DataCheckWindow& window, QWidget* parent = nullptr);

    // Opens the panel on the shown table (or exports at once, as the
    // layout's rule says).
    void open(const std::optional<ShownData>& shown);
    // EXPORT DATA (charts false) and EXPORT WITH GRAPH.
    void exportData(const std::optional<ShownData>& shown, bool charts);
    // The field lists are filled again at the next opening.
    void forgetColumns();

    // The merge workbook's file dialog, and the file the export offers to
    // open; tests replace both.
    std::function<QString()> chooseWorkbook;
    std::function<void(const QString& file)> openFile;

private:
    void applyLanguage();
    void tell(const QString& message, MessageIcon icon = MessageIcon::Warning);
    void rebuildGroupBy();
    void browseWorkbook();
    void listWorksheetColumns();
    void setAll(QListWidget* list, bool ticked);
    QStringList tickedTexts(QListWidget* list) const;
    bool exportToServer(const Recordset& shownTable, const Recordset& table, const QString& name);
    void setStatus(const QString& text);

    DataCheckWindow& m_window;
    QString m_summaryCodes; // the codes of the current export ("1,11")
    QLabel* m_title = nullptr;
    QCheckBox* m_allFields = nullptr;
    QListWidget* m_fields = nullptr;
    QCheckBox* m_allGroups = nullptr;
    QListWidget* m_groups = nullptr;
    QCheckBox* m_allSummary = nullptr;
    QListWidget* m_summary = nullptr;
    QComboBox* m_type = nullptr;
    QLineEdit* m_name = nullptr;
    QCheckBox* m_merge = nullptr;
    QFrame* m_mergeFrame = nullptr;
    QLineEdit* m_mergeFile = nullptr;
    QComboBox* m_worksheet = nullptr;
    QComboBox* m_idColumn = nullptr;
    QPushButton* m_export = nullptr;
    QPushButton* m_graph = nullptr;
    QPushButton* m_cancel = nullptr;
    bool m_filling = false;
};

} // namespace vendrel
