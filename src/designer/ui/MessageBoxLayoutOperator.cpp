/*
 * Passes each notice and question of the layout functions on to the program's message box: notices
 * with an icon and an OK button, plain ones through showPlainMessage, and questions with Yes and
 * No, whose answer goes back to the caller.
 */
#include "designer/ui/MessageBoxLayoutOperator.h"

#include "core/MessageBox.h"

namespace vendrel {

void MessageBoxLayoutOperator::tell(const QString& text, MessageIcon icon)
{
    messageBox().show(text, {}, MessageButtons::Ok, MessageDefaultButton::First, icon);
}

void MessageBoxLayoutOperator::tellPlain(const QString& text)
{
    showPlainMessage(text);
}

MessageAnswer MessageBoxLayoutOperator::askYesNo(const QString& question, MessageDefaultButton defaultButton,
                                                 const QString& caption)
{
    return messageBox().show(question, caption, MessageButtons::YesNo, defaultButton, MessageIcon::Question);
}

} // namespace vendrel
