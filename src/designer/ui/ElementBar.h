#pragma once

#include <QFrame>

#include <map>

class QCheckBox;
class QRadioButton;
class QToolButton;

namespace vendrel {

// The element bar: the BLOCK or QUESTION choice, the snap choice, and one icon per element
// kind it offers, by its read type, laid out
// in one row by elementBarIcons. A click on an icon asks for an element of
// that read type with the chosen title.
class ElementBar : public QFrame
{
    Q_OBJECT
public:
    explicit ElementBar(QWidget* parent = nullptr);

    // "BLOCK" or "QUESTION".
    QString title() const;
    QToolButton* icon(int readType) const;
    // Chooses BLOCK, as a new layout starts with.
    void chooseBlock();
    // "Snap To Grid", ticked from the start, in the upper row after the choice.
    QCheckBox* snapToGrid() const { return m_snapTo; }

signals:
    void elementChosen(int readType, const QString& title);

protected:
    bool event(QEvent* event) override;

private:
    void layOutIcons();
    void fitSnapToGrid();

    QRadioButton *m_blocks = nullptr, *m_questions = nullptr;
    QCheckBox* m_snapTo = nullptr;
    std::map<int, QToolButton*> m_icons;
};

} // namespace vendrel
