#include "examsetup/ui/EntryRules.h"

#include <QEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>

namespace vendrel {

KeyFilter::KeyFilter(QObject* parent, Mode mode, QString characters)
    : QObject(parent), m_mode(mode), m_characters(std::move(characters))
{
}

void KeyFilter::setCharacters(Mode mode, const QString& characters, bool active)
{
    m_mode = mode;
    m_characters = characters;
    m_active = active;
}

bool KeyFilter::accepts(const QString& text) const
{
    if (!m_active) return true;
    for (const QChar c : text) {
        const bool listed = m_characters.contains(c);
        if ((m_mode == Mode::Refuse) == listed) return false;
    }
    return true;
}

bool KeyFilter::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        const QString text = key->text();
        if (!text.isEmpty() && text[0].isPrint() && !(key->modifiers() & Qt::ControlModifier) &&
            !accepts(text))
            return true;
        // A box that takes only its own characters takes no Ctrl+key either
        // (a paste, a cut): each gives a character outside the set. Editing
        // and moving keys pass.
        if (m_active && m_mode == Mode::Allow && !text.isEmpty() &&
            (key->modifiers() & Qt::ControlModifier)) {
            switch (key->key()) {
            case Qt::Key_Backspace:
            case Qt::Key_Tab:
            case Qt::Key_Backtab:
            case Qt::Key_Return:
            case Qt::Key_Enter:
            case Qt::Key_Escape:
            case Qt::Key_Delete:
                break;
            default:
                return true;
            }
        }
    }
    return QObject::eventFilter(watched, event);
}

LeaveCheck::LeaveCheck(QLineEdit* box, std::function<bool(const QString&)> valid,
                       std::function<void()> showRefusal)
    : QObject(box), m_box(box), m_valid(std::move(valid)), m_showRefusal(std::move(showRefusal))
{
    box->installEventFilter(this);
}

bool LeaveCheck::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_box && event->type() == QEvent::FocusOut && !m_showing && m_box->isEnabled() &&
        !m_valid(m_box->text())) {
        // The focus returns once the message has been seen.
        m_showing = true;
        QPointer<QLineEdit> box(m_box);
        QTimer::singleShot(0, this, [this, box] {
            m_showRefusal();
            // The message took the activation: the window is made active
            // again, or no later box would lose its focus and be checked.
            if (box) {
                box->window()->activateWindow();
                box->setFocus();
            }
            m_showing = false;
        });
    }
    return QObject::eventFilter(watched, event);
}

} // namespace vendrel
