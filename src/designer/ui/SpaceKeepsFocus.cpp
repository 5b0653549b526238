#include "designer/ui/SpaceKeepsFocus.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QWidget>

namespace vendrel {

SpaceKeepsFocus::SpaceKeepsFocus(QWidget* box) : QObject(box), m_box(box)
{
    box->installEventFilter(this);
}

bool SpaceKeepsFocus::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_box) return false;
    if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) {
        const auto* key = static_cast<QKeyEvent*>(event);
        m_lastKeyWasSpace = key->key() == Qt::Key_Space || key->text() == QLatin1String(" ");
    } else if (event->type() == QEvent::FocusOut && m_lastKeyWasSpace) {
        // Losing the focus to another window or a menu is not leaving the box.
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) {
            m_lastKeyWasSpace = false;
            // Taken back once the focus change under way has finished.
            QMetaObject::invokeMethod(
                this,
                [this] {
                    if (m_box->isVisible() && m_box->isEnabled()) m_box->setFocus(Qt::OtherFocusReason);
                },
                Qt::QueuedConnection);
        }
    }
    return false;
}

} // namespace vendrel
