#pragma once

#include "core/MessagePresenter.h"
#include "datacheck/ui/DataWindowTabs.h"
#include "dataview/SheetDataView.h"

#include <QWidget>

#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;

namespace vendrel {

class DataCheckWindow;
class SheetExportPanel;
class WideTableModel;

// The data window's EXTRACT DATA tab: the read data of the layout chosen in
// the tab's sheet list as one wide table (REFRESH GRID), shown as read,
// translated or both, for a range of form numbers; EXPORT GRID opens the
// export panel over the
// grid; DELETE DATA removes the shown range's readings, Ctrl+Del in the grid
// the reading of the current row. The timesheet layout and the first page
// of the four-page layouts get a button of their own.
class DataViewPanel : public QWidget
{
    Q_OBJECT
public:
    // The command buttons, by their index.
    enum Command
    {
        RefreshGrid = 0,
        ExportGrid = 1,
        ExportWithGraph = 2,
        ExportData = 4,
        CancelExport = 5,
        DeleteData = 6
    };

    explicit DataViewPanel(DataCheckWindow& window, QWidget* parent = nullptr);
    ~DataViewPanel() override;

    void runCommand(int command);
    // The table the grid shows; nothing before a show or after one that found nothing.
    const std::optional<ShownData>& shown() const { return m_shown; }
    SheetExportPanel* exportPanel() const { return m_exportPanel; }

private:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void placeExportPanel();
    void applyLanguage();
    void refreshGrid();
    void deleteData();
    void deleteCurrentReading();
    // The chosen sheet's store; tells the operator why when it cannot be opened, and empties the view
    // when the server cannot be reached or holds nothing of the layout. A missing value database is
    // "not read" to a show, a file that cannot be opened to a deletion.
    enum class StoreUse
    {
        Show,
        Delete
    };
    std::optional<OpenedValueStore> openStore(StoreUse use);
    // "DATA NOT READ FOR THIS SHEET!" with the file looked for and the value databases that hold
    // the layout's reads for a test.
    QString notReadText() const;
    // Drops the shown table; the grid's caption becomes `caption`, or stays
    // as it was without one. The export panel is put away with its column
    // lists, but where a command's store cannot be reached: that ending
    // empties the grid alone.
    enum class ExportPanelAfter
    {
        PutAway,
        AsItWas
    };
    void clearShown(const std::optional<QString>& caption,
                    ExportPanelAfter panel = ExportPanelAfter::PutAway);
    void bind(ShownData shown);
    void fitColumnsToShownRows();
    void tell(const QString& message, MessageIcon icon);
    QStringList pictureBlocks() const;
    void updateLayoutButton();
    void runLayoutExport();
    void exportTimesheet();
    void exportDataFiles();

    DataCheckWindow& m_window;
    qint64 m_sheetId = 0;
    bool m_busy = false;
    // The server store the running command opened first; the command's own
    // opening takes it instead of connecting again.
    std::optional<OpenedValueStore> m_preambleStore;
    std::optional<ShownData> m_shown;
    QComboBox* m_dataType = nullptr;
    QLineEdit* m_from = nullptr;
    QLineEdit* m_to = nullptr;
    QPushButton* m_refresh = nullptr;
    QPushButton* m_delete = nullptr;
    QPushButton* m_exportGrid = nullptr;
    QPushButton* m_layoutExport = nullptr;
    SheetExportPanel* m_exportPanel = nullptr;
    QLabel* m_caption = nullptr; // the grid's caption
    QTableView* m_grid = nullptr;
    WideTableModel* m_model = nullptr;
};

// Makes the tab's panel for the data windows; the program installs it as
// their DataViewTabFactory.
class DataViewPanelFactory final : public DataViewTabFactory
{
public:
    QWidget* makePanel(DataCheckWindow& window) const override;
};

} // namespace vendrel
