#pragma once

namespace vendrel {

// The kinds of element the designer canvas holds and its panels edit.
enum class CanvasElementKind
{
    Block,
    Label,
    Image
};

// One element of a layout document: its kind and its position in the
// document's list of that kind (LayoutDocument::blocks, labels or images).
struct CanvasElementRef
{
    CanvasElementKind kind = CanvasElementKind::Block;
    int position = -1;
    friend bool operator==(const CanvasElementRef&, const CanvasElementRef&) = default;
};

} // namespace vendrel
