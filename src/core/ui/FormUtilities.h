#pragma once

class QAbstractItemView;
class QEvent;
class QObject;
class QTableView;
class QWidget;

namespace vendrel {

// Gives the standard controls of a window (text boxes, buttons, labels,
// option and check boxes, picture boxes, frames, grids, combos, date
// pickers) the font "MS Sans Serif" at 8 points.
void applyStandardFont(QWidget* window);

// Widens each column of a grid to its widest cell among the rows it shows
// and, in the first shown row's pass, its caption; a grid that shows no
// rows gets columns of width 0. The window takes the grid's font family.
void resizeGridColumns(QTableView* grid, QWidget* window);

// For a window that filters the events of a grid and of its viewport: true
// when the event is Ctrl+Del pressed on the grid or in a cell's open editor,
// whose edit is then given up, so that the window deletes the current row
// (the editor would otherwise take it as deleting a word). Makes the window
// filter the editors the grid opens.
bool isRowDeleteKey(QAbstractItemView* grid, QObject* filter, QObject* watched, QEvent* event);

} // namespace vendrel
