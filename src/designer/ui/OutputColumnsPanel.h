#pragma once

#include "designer/LayoutDocument.h"

#include <QFrame>

class QTableView;

namespace vendrel {

class OutputColumnsModel;

// The output column settings panel: one row per block
// of the layout's template with its COL and R1 to R3, edited in memory.
// Update writes the edits in one transaction and closes; Close drops them;
// Clear (after a question) empties the grid, which Update then writes and
// Close undoes. A layout never stored shows a disabled, empty grid.
class OutputColumnsPanel : public QFrame
{
    Q_OBJECT
public:
    explicit OutputColumnsPanel(const LayoutDocument& doc, QWidget* parent = nullptr);

    // Builds the rows of the layout and shows them; a failure is told.
    void showColumns();
    bool update();
    void closePanel();
    void clear();

signals:
    void closed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void sizeColumns();

    const LayoutDocument& m_doc;
    OutputColumnsModel* m_model = nullptr;
    QTableView* m_grid = nullptr;
};

} // namespace vendrel
