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

    // A notice with an OK button; icon is a message-box icon
    // (vbExclamation, vbInformation, vbNoIcon, ...).
    virtual void tell(const QString& text, int icon) = 0;

    // A Yes/No question with a question mark, under the caption or the
    // program title. Gives the button pressed (vbYes, vbNo), or 0 when no
    // question could be asked; callers keep to their own reading of 0.
    virtual int askYesNo(const QString& question, int defaultButton, const QString& caption = {}) = 0;
};

} // namespace vendrel
