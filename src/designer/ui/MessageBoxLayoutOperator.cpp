#include "designer/ui/MessageBoxLayoutOperator.h"

#include "core/MessageBox.h"

namespace vendrel {

void MessageBoxLayoutOperator::tell(const QString& text, MessageIcon icon)
{
    messageBox().show(text, {}, vbOKOnly, vbDefaultButton1, icon);
}

MessageAnswer MessageBoxLayoutOperator::askYesNo(const QString& question, MessageDefaultButton defaultButton,
                                                 const QString& caption)
{
    return messageBox().show(question, caption, vbYesNo, defaultButton, vbQuestion);
}

} // namespace vendrel
