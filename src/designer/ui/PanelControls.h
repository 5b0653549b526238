#pragma once

#include "core/MessageBox.h"
#include "core/RunState.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>

// The controls of the designer's element panels, named as the window's
// controls are (objectName), with the panels' common limits.
namespace vendrel::panel {

// The panels' sizes at 15 twips a pixel: 3375 twips wide (the output
// columns 4815); the picture panel 1935 and the label panel 4455 twips
// high, the others as high as the design area allows.
inline constexpr int PanelWidth = 225;
inline constexpr int OutputPanelWidth = 321;
inline constexpr int PicturePanelHeight = 129;
inline constexpr int LabelPanelHeight = 297;

// A property panel's own light grey (0xEEEEEE) over the canvas.
inline void paintPanelBackground(QWidget* panel)
{
    panel->setAutoFillBackground(true);
    QPalette p = panel->palette();
    p.setColor(QPalette::Window, QColor(0xEE, 0xEE, 0xEE));
    panel->setPalette(p);
}

// What boxes of numbers and of positions let in, typed or pasted.
inline const QString Digits = QStringLiteral("[0-9]*");
inline const QString Position = QStringLiteral("[0-9.\\-]*");

inline const Connection& dataDb()
{
    return runState().dataConnection;
}

// A text box of at most 50 characters; with a pattern, only text that matches gets in.
inline QLineEdit* box(const char* name, QWidget* parent, const QString& pattern = {})
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(QLatin1String(name));
    e->setMaxLength(50);
    if (!pattern.isEmpty()) e->setValidator(new QRegularExpressionValidator(QRegularExpression(pattern), e));
    return e;
}

// A pattern that keeps the given characters out.
inline QString refusing(const QString& characters)
{
    return QStringLiteral("[^%1]*").arg(QRegularExpression::escape(characters));
}

inline QLabel* caption(const char* name, const QString& text, QWidget* parent)
{
    auto* l = new QLabel(text, parent);
    l->setObjectName(QLatin1String(name));
    return l;
}

// A panel's title: its English caption until the language texts and the
// element number are put in.
inline QLabel* heading(const char* name, const QString& english, QWidget* parent)
{
    QLabel* l = caption(name, english, parent);
    l->setStyleSheet(QStringLiteral("font-weight: bold;"));
    return l;
}

inline QPushButton* button(const char* name, const QString& text, QWidget* parent)
{
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QLatin1String(name));
    return b;
}

inline QCheckBox* check(const char* name, const QString& text, QWidget* parent)
{
    auto* c = new QCheckBox(text, parent);
    c->setObjectName(QLatin1String(name));
    return c;
}

// A refusal or failure told with the exclamation icon.
inline void warn(const QString& text)
{
    messageBox().warn(text);
}

} // namespace vendrel::panel
