#pragma once

#include <QObject>

class QWidget;

namespace vendrel {

// A title ending in a space is usually one still being typed: when the
// operator leaves the box right after a space, the box takes the focus back
// once; the next attempt goes through. Installed on the box it guards and
// owned by it.
class SpaceKeepsFocus : public QObject
{
public:
    explicit SpaceKeepsFocus(QWidget* box);
    // Forgets the last key, as when the box is filled anew.
    void reset() { m_lastKeyWasSpace = false; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* m_box;
    bool m_lastKeyWasSpace = false;
};

} // namespace vendrel
