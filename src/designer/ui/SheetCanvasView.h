#pragma once

#include "designer/LayoutDocument.h"

#include <QGraphicsView>

class QGraphicsRectItem;

namespace vendrel {

class LayoutSheetItem;

// The designer's canvas: a scene in twips over the layout document, drawn
// as a whole (grid, paper edge, index marks, reading blocks) and shown at
// 15 twips to a screen pixel, with the blue handle over the top-left index
// mark. Scroll ranges are the view's own and not bounded to 16 bits.
class SheetCanvasView : public QGraphicsView
{
    Q_OBJECT
public:
    explicit SheetCanvasView(QWidget* parent = nullptr);

    // Shows the layout on the paper (None: no paper edge) and goes back to
    // the top-left corner.
    void showLayout(const LayoutDocument& doc, PaperSize paper);
    void clearLayout();
    // The scene's extent in twips.
    QRectF extent() const { return sceneRect(); }
    // The index mark handle in twips.
    QRectF indexHandle() const;

private:
    LayoutSheetItem* m_sheet = nullptr;
    QGraphicsRectItem* m_handle = nullptr;
};

} // namespace vendrel
