#pragma once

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

} // namespace vendrel
