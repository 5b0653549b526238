/*
 * Holds the four property panels as pages of one stack and passes their signals on under its own.
 * Each show function fills a panel from a position and makes it the current page, and elementShown
 * then lets the canvas follow. Closing hides the stack but leaves the current page set, which is
 * why shownElement looks at visibility before it looks at the page.
 */
#include "designer/ui/ElementPanelStack.h"

#include "designer/ui/BlockPropertyPanel.h"
#include "designer/ui/OutputColumnsPanel.h"
#include "designer/ui/PrintedElementPanels.h"

namespace vendrel {

ElementPanelStack::ElementPanelStack(LayoutDocument& doc, QWidget* parent)
    : QStackedWidget(parent), m_doc(doc)
{
    setObjectName(QStringLiteral("ElementPanels"));
    m_block = new BlockPropertyPanel(doc, this);
    m_label = new LabelPropertyPanel(doc, this);
    m_image = new ImagePropertyPanel(doc, this);
    m_output = new OutputColumnsPanel(doc, this);
    // The list's type is spelled out because the four pointers have different classes and no
    // common type would be deduced.
    for (QWidget* panel : std::initializer_list<QWidget*>{m_block, m_label, m_image, m_output})
        addWidget(panel);
    connect(m_block, &BlockPropertyPanel::documentChanged, this, &ElementPanelStack::documentChanged);
    connect(m_block, &BlockPropertyPanel::blockApplied, this, &ElementPanelStack::blockApplied);
    // For blocks elementShown comes from the panel's own signal; showLabelPanel and showImagePanel
    // emit it themselves.
    connect(m_block, &BlockPropertyPanel::blockShown, this,
            [this](size_t position) { emit elementShown(CanvasElementKind::Block, int(position)); });
    connect(m_label, &LabelPropertyPanel::documentChanged, this, &ElementPanelStack::documentChanged);
    connect(m_image, &ImagePropertyPanel::documentChanged, this, &ElementPanelStack::documentChanged);
    connect(m_label, &LabelPropertyPanel::closed, this, &ElementPanelStack::closePanels);
    connect(m_image, &ImagePropertyPanel::closed, this, &ElementPanelStack::closePanels);
    connect(m_output, &OutputColumnsPanel::closed, this, &ElementPanelStack::closePanels);
    hide();
}

void ElementPanelStack::showPanel(QWidget* panel)
{
    setCurrentWidget(panel);
    show();
}

void ElementPanelStack::showBlockPanel(int position)
{
    // The sign is tested before the cast to an unsigned type. A position outside the document is
    // ignored and leaves the present page as it is: with three blocks, 3 and -1 both do nothing.
    if (position < 0 || size_t(position) >= m_doc.blocks.size()) return;
    // The page is made current before it is filled, so a receiver of blockShown that asks
    // shownElement during showBlock finds the block page.
    showPanel(m_block);
    m_block->showBlock(size_t(position));
}

void ElementPanelStack::showLabelPanel(int position)
{
    if (position < 0 || size_t(position) >= m_doc.labels.size()) return;
    m_label->showLabel(size_t(position));
    showPanel(m_label);
    emit elementShown(CanvasElementKind::Label, position);
}

void ElementPanelStack::showImagePanel(int position)
{
    if (position < 0 || size_t(position) >= m_doc.images.size()) return;
    m_image->showImage(size_t(position));
    showPanel(m_image);
    emit elementShown(CanvasElementKind::Image, position);
}

void ElementPanelStack::showOutputColumns()
{
    showPanel(m_output);
    m_output->showColumns();
}

void ElementPanelStack::closePanels()
{
    hide();
}

std::optional<CanvasElementRef> ElementPanelStack::shownElement() const
{
    // isVisible is also false while a parent window is hidden, so no element is reported then
    // either.
    if (!isVisible()) return std::nullopt;
    if (currentWidget() == m_block)
        return CanvasElementRef{CanvasElementKind::Block, int(m_block->position())};
    if (currentWidget() == m_label)
        return CanvasElementRef{CanvasElementKind::Label, int(m_label->position())};
    if (currentWidget() == m_image)
        return CanvasElementRef{CanvasElementKind::Image, int(m_image->position())};
    // Reached with the output columns showing, which belong to the layout and not to one element.
    return std::nullopt;
}

} // namespace vendrel
