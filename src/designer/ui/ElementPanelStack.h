#pragma once

#include "designer/CanvasElement.h"
#include "designer/LayoutDocument.h"

#include <QStackedWidget>

#include <optional>

namespace vendrel {

class BlockPropertyPanel;
class ImagePropertyPanel;
class LabelPropertyPanel;
class OutputColumnsPanel;

// The property panels of the design view, one shown at a time at the right
// of the canvas: the block, label and picture panels of an element (the
// position indexes LayoutDocument::blocks, labels or images) and the output
// columns of the layout. Hidden while none is shown.
class ElementPanelStack : public QStackedWidget
{
    Q_OBJECT
public:
    explicit ElementPanelStack(LayoutDocument& doc, QWidget* parent = nullptr);

    void showBlockPanel(int position);
    void showLabelPanel(int position);
    void showImagePanel(int position);
    void showOutputColumns();
    // Hides the panels; edits not applied are dropped.
    void closePanels();

    // The element the shown block, label or picture panel edits; none while
    // hidden or showing the output columns.
    std::optional<CanvasElementRef> shownElement() const;

    BlockPropertyPanel* blockPanel() const { return m_block; }
    LabelPropertyPanel* labelPanel() const { return m_label; }
    ImagePropertyPanel* imagePanel() const { return m_image; }
    OutputColumnsPanel* outputColumnsPanel() const { return m_output; }

signals:
    // A panel changed the document (the canvas draws it again).
    void documentChanged();
    // Apply of the block panel changed the document: as documentChanged,
    // with the BLK and QUE counters kept.
    void blockApplied();
    // A panel now shows this element: the canvas's selection follows, so
    // that the panel and the outline never name two elements.
    void elementShown(vendrel::CanvasElementKind kind, int position);

private:
    void showPanel(QWidget* panel);

    LayoutDocument& m_doc;
    BlockPropertyPanel* m_block = nullptr;
    LabelPropertyPanel* m_label = nullptr;
    ImagePropertyPanel* m_image = nullptr;
    OutputColumnsPanel* m_output = nullptr;
};

} // namespace vendrel
