#pragma once

#include "scoring/ScaleTables.h"

#include <QWidget>

#include <optional>
#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;
class QTreeWidget;

namespace vendrel {

// The scaled-score window "SCALED" (caption "SCALED SCORE"): creates and
// deletes scales, maps the tests that have an answer key to a scale and
// takes them off again, and edits the chosen scale's value rows (section,
// raw score, scaled score) in a grid whose last line starts a new row.
// One window at a time; the answer-key window opens it without properties.
class ScaledScoreWindow : public QWidget
{
    Q_OBJECT
public:
    // Grid columns.
    enum Column
    {
        SectionColumn,
        RawScoreColumn,
        ScaledScoreColumn,
        ColumnCount
    };

    explicit ScaledScoreWindow(QWidget* parent = nullptr);
    ~ScaledScoreWindow() override;

    // The window on screen, if any.
    static ScaledScoreWindow* openWindow();

    // Empties the name box, chooses no scale, empties the grid and lists the scales again.
    void clearEntry();
    // Fills the test list: tests with an answer key, highest first, with their scales.
    void loadTests();
    void sizeTestColumns();
    // Loads the chosen scale's value rows into the grid; unwritten edits are dropped.
    void loadValueRows();
    // The buttons.
    void createScale();
    void deleteScale();
    void mapTests();
    void clearTests();
    void clearScores();
    // Ctrl+Delete in the grid.
    void deleteCurrentValueRow();

    std::optional<qint64> chosenScale() const;
    // Rows with accepted edits that are not in the database (a started row
    // still missing a value, or a write that failed).
    bool hasUnwrittenRows() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // A value row of the grid beside its three shown cells.
    struct GridRow
    {
        qint64 id = 0; // 0 until written
        double criterion = 0;
        bool unwritten = false;
    };

    void buildControls();
    void applyLanguage();
    void layOutColumns();
    void fillGrid(const std::vector<scoring::ScaleValueRow>& rows);
    void appendNewRowLine();
    void startValueRow(int editedColumn);
    void onCellEdited(int row, int column);
    void onCurrentCellChanged(int row, int previousRow);
    bool rowComplete(int row) const;
    // Writes every row with accepted edits, as far as its values are typed;
    // false when a write failed.
    bool writePendingRows();
    QList<qint64> tickedTests(bool* anyMapped) const;
    bool report(const Status& status, const char* tag);

    std::vector<GridRow> m_rows; // the grid's rows above the new-row line
    bool m_adding = false;       // a started row has had no accepted edit yet
    int m_addRow = -1;           // the started row
    bool m_filling = false;
    bool m_reloadQueued = false;
    bool m_sizeTestColumnsOnShow = false; // the test list was filled before it had its width

    QLabel* m_title = nullptr;
    QLineEdit* m_name = nullptr;
    QPushButton* m_create = nullptr;
    QComboBox* m_scales = nullptr;
    QPushButton* m_delete = nullptr;
    QPushButton* m_clearScores = nullptr;
    QLabel* m_gridCaption = nullptr;
    QTableWidget* m_grid = nullptr;
    QTreeWidget* m_tests = nullptr;
    QPushButton* m_mapTests = nullptr;
    QPushButton* m_clearTests = nullptr;
    QPushButton* m_clear = nullptr;
    QPushButton* m_close = nullptr;
};

} // namespace vendrel
