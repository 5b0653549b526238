/*
 * Wraps Qt's text prompt in a callable, so that the caller can tell a cancelled prompt (no value)
 * from an empty answer.
 */
#include "core/ui/InputBox.h"

#include <QInputDialog>

namespace vendrel {

AskText inputBox(QWidget* owner)
{
    return [owner](const QString& prompt, const QString& title,
                   const QString& proposal) -> std::optional<QString> {
        bool ok = false;
        const QString answer = QInputDialog::getText(owner, title, prompt, QLineEdit::Normal, proposal, &ok);
        if (!ok) return std::nullopt;
        return answer;
    };
}

} // namespace vendrel
