/*
 * Helpers for windows built from standard Qt widgets: one gives their controls a common font, one
 * fits grid columns to the visible text, and one recognises the row delete key, even inside a
 * cell's editor. They keep no state between calls and work on the widgets passed in.
 */
#include "core/ui/FormUtilities.h"

#include <QAbstractItemDelegate>
#include <QAbstractItemModel>
#include <QAbstractItemView>
#include <QCheckBox>
#include <QChildEvent>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QFontMetrics>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTextEdit>

#include <cmath>
#include <vector>

namespace vendrel {

namespace {

bool isStandardControl(const QWidget* w)
{
    return qobject_cast<const QLineEdit*>(w) || qobject_cast<const QTextEdit*>(w) ||
           qobject_cast<const QPlainTextEdit*>(w) || qobject_cast<const QPushButton*>(w) ||
           qobject_cast<const QLabel*>(w) || qobject_cast<const QRadioButton*>(w) ||
           qobject_cast<const QCheckBox*>(w) || qobject_cast<const QGroupBox*>(w) ||
           qobject_cast<const QTableView*>(w) || qobject_cast<const QComboBox*>(w) ||
           qobject_cast<const QDateTimeEdit*>(w);
}

} // namespace

void applyStandardFont(QWidget* window)
{
    if (!window) return;
    // The search goes through all levels, so controls inside frames are reached too; the window's
    // own font stays as it is.
    for (QWidget* w : window->findChildren<QWidget*>()) {
        if (!isStandardControl(w)) continue;
        QFont f = w->font();
        f.setFamily(QStringLiteral("MS Sans Serif"));
        f.setPointSize(8);
        w->setFont(f);
    }
}

void resizeGridColumns(QTableView* grid, QWidget* window)
{
    if (!grid || !window || !grid->model()) return;
    // The texts are measured in the window's font, so the window first takes the grid's family;
    // its point size stays its own.
    QFont formFont = window->font();
    formFont.setFamily(grid->font().family());
    window->setFont(formFont);

    // The widths are worked out in twips, as the grid's margins were chosen in them.
    const QFontMetrics metrics(window->font());
    const double twipsPerPixel = 1440.0 / std::max(1, window->logicalDpiX());
    auto measure = [&](const QString& text) { return metrics.horizontalAdvance(text) * twipsPerPixel; };

    const QAbstractItemModel* model = grid->model();
    const int columns = model->columnCount();
    std::vector<double> widths(size_t(std::max(0, columns)), 0.0);
    // At 96 dpi a pixel is 1440 / 96 = 15 twips. A text of 5 characters and 40 pixels measures 600
    // twips and gives 600 + 8 * 5 + 100 = 740, which is set as 49 pixels.
    auto widen = [&](int column, const QString& text) {
        const double w = measure(text);
        const double len = double(text.size());
        if (w + 10 * len + 100 > widths[size_t(column)]) widths[size_t(column)] = w + 8 * len + 100;
    };

    const int first = grid->rowAt(0);
    if (first >= 0) {
        int last = grid->rowAt(grid->viewport()->height() - 1);
        // No row at the bottom edge means that the rows end above it, so the last row of the model
        // closes the range.
        if (last < 0) last = model->rowCount() - 1;
        for (int row = first; row <= last; ++row) {
            if (grid->isRowHidden(row)) continue;
            for (int column = 0; column < columns; ++column) {
                widen(column, model->data(model->index(row, column)).toString().trimmed());
                if (row == first)
                    widen(column, model->headerData(column, Qt::Horizontal).toString().trimmed());
            }
        }
    }
    for (int column = 0; column < columns; ++column)
        grid->setColumnWidth(column, int(std::lround(widths[size_t(column)] / twipsPerPixel)));
}

bool isRowDeleteKey(QAbstractItemView* grid, QObject* filter, QObject* watched, QEvent* event)
{
    // An open editor is a child of the viewport and gets the key presses itself, so the filter is
    // installed on it as soon as it is added.
    if (watched == grid->viewport() && event->type() == QEvent::ChildAdded) {
        QObject* child = static_cast<QChildEvent*>(event)->child();
        if (child->isWidgetType()) child->installEventFilter(filter);
        return false;
    }
    const bool inEditor = watched->parent() == grid->viewport();
    if ((watched != grid && !inEditor) || event->type() != QEvent::KeyPress) return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    // The modifiers must be exactly Ctrl; Ctrl+Shift+Del, for instance, stays with the grid or the
    // editor.
    if (key->key() != Qt::Key_Delete || key->modifiers() != Qt::ControlModifier) return false;
    if (inEditor)
        emit grid->itemDelegate()->closeEditor(static_cast<QWidget*>(watched),
                                               QAbstractItemDelegate::RevertModelCache);
    return true;
}

} // namespace vendrel
