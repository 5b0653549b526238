#include "designer/ui/MessageBoxLayoutOperator.h"

#include "core/MessageBox.h"

namespace vendrel {

void MessageBoxLayoutOperator::tell(const QString& text, int icon)
{
    messageBox().show(text, {}, vbOKOnly, vbDefaultButton1, icon);
}

int MessageBoxLayoutOperator::askYesNo(const QString& question, int defaultButton, const QString& caption)
{
    return messageBox().show(question, caption, vbYesNo, defaultButton, vbQuestion);
}

} // namespace vendrel
