#pragma once

#include "core/MessagePresenter.h"

#include <QString>

namespace vendrel {

// Whoever answers for the operator while a layout is saved, copied, deleted,
// exported or exchanged with the layout server. The layout functions tell
// and ask through it and never open a window themselves: the designer
// window answers through the program's message box, another caller as it
// sees fit.
class LayoutOperator
{
public:
    virtual ~LayoutOperator() = default;

    // A notice with an OK button and the icon.
    virtual void tell(const QString& text, MessageIcon icon) = 0;

    // A failure told in the system's plain box: OK in the platform's own
    // words, the program's title, no icon.
    virtual void tellPlain(const QString& text) { tell(text, MessageIcon::None); }

    // A Yes/No question with a question mark, under the caption or the
    // program title. Gives the button pressed, or NotShown when no question
    // could be asked; callers keep to their own reading of NotShown.
    virtual MessageAnswer askYesNo(const QString& question, MessageDefaultButton defaultButton,
                                   const QString& caption = {}) = 0;
};

} // namespace vendrel
