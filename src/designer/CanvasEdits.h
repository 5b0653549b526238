#pragma once

#include "designer/CanvasElement.h"
#include "designer/DesignerState.h"
#include "designer/LayoutDocument.h"

#include <QColor>
#include <QImage>
#include <QPointF>

class QRandomGenerator;

namespace vendrel {

// One more than the highest block number in use (1 for none).
int nextBlockIndex(const LayoutDocument& doc);

// The look of a label placed from the element bar: Times New Roman 12 on
// white, sized to its text.
QString newLabelOptions();

// The placeholder picture of a new image: a pale background (each part
// drawn from 150 to 240) with "IMG" and its number in the corner, at its
// size in screen pixels.
QColor placeholderColour(QRandomGenerator& random);
QImage imagePlaceholder(int index, int widthPixels, int heightPixels, const QColor& background);

// Places an element of a read type from the element bar at a page
// position in dots, at its default size: a block numbered one above the
// highest (the newest block then), a label "LABEL<n>" or an image with the
// next number of its own kind. Blocks raise the counters and the last
// block index; labels and images touch neither. The layout is then unsaved.
CanvasElementRef placeElement(LayoutDocument& doc, DesignerState& state, int readType, const QString& title,
                              const QPointF& topLeftDots, const QImage& picture = QImage());

// Removes an element from the document. A block lowers the last block index
// when it was the newest and its counter; its settings rows go with the
// next save. Labels and images leave the counters. The layout is then unsaved.
void removeElement(LayoutDocument& doc, DesignerState& state, const CanvasElementRef& element);

// The element's number (block, label or image number), or -1.
int elementNumber(const LayoutDocument& doc, const CanvasElementRef& element);
// The element of a kind with that number, or none.
std::optional<CanvasElementRef> elementWithNumber(const LayoutDocument& doc, CanvasElementKind kind,
                                                  int number);

} // namespace vendrel
