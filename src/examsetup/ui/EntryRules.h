#pragma once

#include <QObject>
#include <QString>

#include <functional>

class QLineEdit;

namespace vendrel {

// Drops the typed characters of a set, or every character outside a set,
// from a text box; control keys (backspace, tab, enter) always pass. A box
// that takes only a set takes no Ctrl+key (paste, cut) either.
class KeyFilter : public QObject
{
public:
    enum class Mode
    {
        Refuse, // the characters of the set are dropped
        Allow   // only the characters of the set pass
    };
    KeyFilter(QObject* parent, Mode mode, QString characters);
    void setCharacters(Mode mode, const QString& characters, bool active = true);
    // Whether a typed text passes.
    bool accepts(const QString& text) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    Mode m_mode;
    QString m_characters;
    bool m_active = true;
};

// Checks a text box's value when the box loses the focus: a refused value
// shows the message (through showRefusal) and the focus goes back.
class LeaveCheck : public QObject
{
public:
    LeaveCheck(QLineEdit* box, std::function<bool(const QString&)> valid, std::function<void()> showRefusal);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QLineEdit* m_box;
    std::function<bool(const QString&)> m_valid;
    std::function<void()> m_showRefusal;
    bool m_showing = false;
};

} // namespace vendrel
