#pragma once

#include "designer/LayoutDocument.h"
#include "designer/LayoutProperties.h"
#include "platform/Error.h"
#include "platform/db/Connection.h"

#include <QFrame>

class QKeyEvent;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;
class QTableWidgetItem;

namespace vendrel {

class SpaceKeepsFocus;

// The layout property panel: the title, grid, spacing,
// bubble size and index mark size of the open layout and the stored
// position of every reading block. Apply checks every box and every edited
// position, stores them in one transaction and asks the window to load the
// layout again; Close drops what was not applied.
class LayoutPropertyPanel : public QFrame
{
    Q_OBJECT
public:
    explicit LayoutPropertyPanel(QWidget* parent = nullptr);

    // Fills the panel from the layout and its stored blocks. A failed read
    // of the blocks is handed back; the boxes are filled all the same.
    Status showLayout(const LayoutDocument& doc, const Connection& db);
    // Puts the values of the boxes as typed into the stored layout's rows;
    // true when stored. A refused value is told and gets the focus.
    bool apply(const LayoutDocument& doc, const Connection& db);

signals:
    void applyRequested(); // Apply: the window calls apply() and loads the layout again
    void closeRequested(); // Close
    void sheetSettingsRequested();
    void outputColumnsRequested();
    void traceBackgroundRequested(); // the trace background picture is to be chosen

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void onCellChanged(QTableWidgetItem* item);
    // Enter without Shift, Ctrl or Alt: the next row of the block grid
    // (the first after the last); true when the key was that step.
    bool stepDownOnEnter(const QKeyEvent& key);

    QLabel* m_heading = nullptr;
    QLineEdit *m_sheetId = nullptr, *m_title = nullptr, *m_spacingX = nullptr, *m_spacingY = nullptr,
              *m_columns = nullptr, *m_rows = nullptr, *m_bubbleWidth = nullptr, *m_bubbleHeight = nullptr,
              *m_indexWidth = nullptr, *m_indexHeight = nullptr;
    QLabel *m_spanX = nullptr, *m_spanY = nullptr, *m_maxBlock = nullptr;
    QTableWidget* m_blocks = nullptr;
    int m_numericStart = 1;
    bool m_filling = false;
    SpaceKeepsFocus* m_titleSpace = nullptr;

    friend class DesignerWindow;
};

} // namespace vendrel
