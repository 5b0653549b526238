#pragma once

#include <QString>

#include <optional>

namespace vendrel {

// The options text of a printed label or picture is a row of items
// "|Name¡value" (FontName, ForeColor, BorderStyle ..., Strech, FileName).

// The value of an item; empty when the text has none.
QString optionItem(const QString& options, const QString& name);
// The text with the item set: replaced in its place, or added at the end.
QString withOptionItem(const QString& options, const QString& name, const QString& value);

// The options text as a save writes it: a label's fourteen items FontName
// to AutoSize in that order (an item the text lacks with the value every
// reader takes for it), a picture's Strech ("True" or "False") and FileName.
QString storedLabelOptions(const QString& options);
// A picture's Strech item reads "True" in any letter case.
bool stretchedPicture(const QString& options);
QString storedImageOptions(const QString& options);

// A size typed into a label or picture panel: the number its text starts
// with when above 0; nothing for 0, an empty text or no number.
std::optional<double> typedSize(const QString& text);

// A size box's text after the up arrow (one more; an empty box gives 1) or
// the down arrow (one less, only from above 1); nothing when it stays.
std::optional<QString> sizeAfterArrow(const QString& text, bool up);

} // namespace vendrel
