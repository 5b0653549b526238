#pragma once

#include <vector>

namespace vendrel {

// The designer's captions in the operator's language: the control (its
// objectName), the language text number and the English caption the control
// carries. With defaultGiven the English caption is also the lookup's
// default (the check boxes); the others keep their caption when the language
// lacks the text.
struct DesignerCaption
{
    const char* control;
    int text;
    const char* english;
    bool defaultGiven = false;
};

// Every caption row, in the order the window sets them.
const std::vector<DesignerCaption>& designerCaptions();

} // namespace vendrel
