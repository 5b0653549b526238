#pragma once

#include <QAbstractItemView>
#include <QLineEdit>
#include <QTest>

namespace vendrel::test {

// Opens the grid's editor on the cell, puts the cursor at its start and
// presses Ctrl+Del there, as an operator does who means the row while a
// cell is open. False when no line editor opened.
inline bool pressCtrlDelInCellEditor(QAbstractItemView* grid, const QModelIndex& cell)
{
    grid->setFocus();
    grid->setCurrentIndex(cell);
    grid->edit(cell);
    auto* editor = grid->viewport()->findChild<QLineEdit*>();
    if (!editor) return false;
    editor->setCursorPosition(0);
    QTest::keyClick(editor, Qt::Key_Delete, Qt::ControlModifier);
    return true;
}

} // namespace vendrel::test
