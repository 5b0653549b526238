#pragma once

#include "designer/LayoutOperator.h"

namespace vendrel {

// The operator of the layout functions as the designer window answers for
// it: every notice and question goes through the program's message box, so
// that tests answer them from their script.
class MessageBoxLayoutOperator : public LayoutOperator
{
public:
    void tell(const QString& text, MessageIcon icon) override;
    void tellPlain(const QString& text) override;
    MessageAnswer askYesNo(const QString& question, MessageDefaultButton defaultButton,
                           const QString& caption = {}) override;
};

} // namespace vendrel
