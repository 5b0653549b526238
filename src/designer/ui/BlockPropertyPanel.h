#pragma once

#include "designer/LayoutDocument.h"

#include <QFrame>

#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;
class QToolButton;

namespace vendrel {

class SpaceKeepsFocus;

class FieldMapModel;

// The block property panel: the title, kind, read type, shape,
// size, position and custom values of one reading block, its field value
// map with the keyword help, and the buttons Revert, Remove,
// Apply, Insert down and Insert right with the copy count. Apply checks the
// boxes, writes the map and the custom values in one transaction and
// rebuilds the block; a refusal is told and the panel keeps its edits.
class BlockPropertyPanel : public QFrame
{
    Q_OBJECT
public:
    BlockPropertyPanel(LayoutDocument& doc, QWidget* parent = nullptr);
    ~BlockPropertyPanel() override;

    // Fills the panel for the block at a position of the document's blocks.
    void showBlock(size_t position);
    size_t position() const { return m_position; }

    void revert();
    bool apply();
    void removeFieldMap();
    bool insertCopies(bool down);

signals:
    // The document was changed by copies or Remove (the window redraws).
    void documentChanged();
    // Apply rebuilt the block: the window redraws, and its BLK and QUE
    // counters stay as they were.
    void blockApplied();
    // The panel now shows the block at this position (after Insert down or
    // right, the last copy): the canvas selects it.
    void blockShown(size_t position);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void onKindChosen(std::optional<qint64> shownType);
    void onTypeChosen();
    void fillTypes(const QString& listCode, qint64 type);
    void loadFieldMap();
    void showKeywords();
    void sizeMapColumns();
    void warnAt(QWidget* box, const QString& text);

    LayoutDocument& m_doc;
    size_t m_position = 0;
    bool m_filling = false;
    QString m_loadedTitle, m_loadedRows, m_loadedColumns, m_loadedX, m_loadedY, m_loadedCustom;
    int m_loadedType = 0;

    QLabel *m_heading = nullptr, *m_rowsCaption = nullptr, *m_columnsCaption = nullptr,
           *m_customCaption = nullptr, *m_mapCaption = nullptr;
    SpaceKeepsFocus* m_titleSpace = nullptr;
    QLineEdit *m_title = nullptr, *m_rows = nullptr, *m_columns = nullptr, *m_x = nullptr, *m_y = nullptr,
              *m_gridX = nullptr, *m_gridY = nullptr, *m_custom = nullptr, *m_copies = nullptr;
    QComboBox *m_kind = nullptr, *m_type = nullptr, *m_shape = nullptr;
    QToolButton* m_keywords = nullptr;
    QTableView* m_mapGrid = nullptr;
    FieldMapModel* m_map = nullptr;
    QPushButton* m_remove = nullptr;
};

} // namespace vendrel
