#pragma once

#include <QString>

class QWidget;

namespace vendrel {

// Puts the text of a number in the loaded language on a control (label,
// button, check box, radio button, group box) and returns the text now on
// it. A translated control keeps its English caption as its tool tip (unless
// it already has one); without a text of that number the caption becomes the
// default when that is not empty.
QString setLanguageCaption(int number, QWidget* control, const QString& defaultText);

} // namespace vendrel
