#pragma once

#include "core/ui/LangCaption.h"

#include <QFileDialog>
#include <QFont>
#include <QLabel>
#include <QPushButton>

#include <initializer_list>
#include <utility>

namespace vendrel {

// The pieces the merge tab's frames are made of.

// A label found by its control name.
inline QLabel* namedLabel(const QString& name, const char* text, QWidget* parent)
{
    auto* label = new QLabel(QString::fromUtf8(text), parent);
    label->setObjectName(name);
    return label;
}

// A frame's title, in bold.
inline QLabel* frameTitle(const QString& name, const char* text, QWidget* parent)
{
    QLabel* title = namedLabel(name, text, parent);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    return title;
}

// The narrow "..." button beside a path.
inline QPushButton* browseButton(const QString& name, QWidget* parent)
{
    auto* button = new QPushButton(QStringLiteral("..."), parent);
    button->setObjectName(name);
    button->setFixedWidth(button->fontMetrics().horizontalAdvance(QStringLiteral("....")) + 16);
    return button;
}

// The file dialog's options for a filter. A filter whose name carries
// patterns of its own, written as the operator reads them, ahead of the
// patterns the dialog applies ("Files(*.a;*.b) (*.a *.b)"), is listed by
// that name alone.
inline QFileDialog::Options fileDialogOptions(const QString& filter)
{
    return filter.count(QLatin1Char('(')) > 1 ? QFileDialog::HideNameFilterDetails : QFileDialog::Options();
}

// Sets the captions of a frame's controls, named, from the language texts
// by number; a control keeps its design caption where the language has none.
inline void applyCaptions(QWidget* frame, std::initializer_list<std::pair<int, const char*>> captions)
{
    for (const auto& [number, name] : captions)
        if (auto* control = frame->findChild<QWidget*>(QLatin1String(name)))
            setLanguageCaption(number, control, QString());
}

} // namespace vendrel
