#pragma once

#include "datacheck/WorkbookMerge.h"

#include <QFrame>

#include <array>

class QComboBox;
class QLineEdit;
class QPushButton;

namespace vendrel {

class DataCheckWindow;

// The merge tab's frame for workbooks: each row of a
// destination worksheet gets the source row with the same key, checked in
// up to three key columns, right of its own columns.
class WorkbookMergeFrame : public QFrame
{
    Q_OBJECT
public:
    explicit WorkbookMergeFrame(DataCheckWindow& window, QWidget* parent = nullptr);
    void applyLanguage();

private:
    // The controls of one side: its path, its worksheets, its key and filter columns.
    struct Side
    {
        QLineEdit* path = nullptr;
        QPushButton* browse = nullptr;
        QComboBox* sheets = nullptr;
        std::array<QComboBox*, 3> columns{};
    };
    QWidget* buildSide(Side& side, bool source);
    void browse(Side& side);
    void onSheetChosen(Side& side);
    WorkbookSide chosen(const Side& side) const;
    void merge();

    DataCheckWindow& m_window;
    Side m_source;
    Side m_destination;
    QPushButton* m_merge = nullptr;
};

} // namespace vendrel
