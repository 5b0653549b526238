#pragma once

#include "core/ui/BusyCursor.h"
#include "platform/Error.h"

#include <QString>

class QHBoxLayout;
class QLabel;
class QPushButton;
class QWidget;

namespace vendrel::markingui {

// What the windows of the answer keys and marking share.

// The text of that number in the chosen language; the English one where it has none.
QString text(int number, const char* english);
// A message with the exclamation mark and OK.
void tell(const QString& message);
// A Yes/No question; true for Yes.
bool ask(const QString& message, const QString& caption = {});
// Logs a failure under the tag and tells its description; true when `st` holds none.
bool report(const Status& st, const char* tag);

// Opens the help page of that topic of the answer key module.
void openHelpTopic(int topic);

// A label in bold type, its objectName set.
QLabel* boldLabel(const QString& caption, const char* objectName);

using vendrel::BusyCursor;

// The help "?" and close buttons of a panel's top
// row, added at the row's end. The caller connects them.
struct HelpAndClose
{
    QPushButton* help = nullptr;
    QPushButton* close = nullptr;
};
HelpAndClose addHelpAndClose(QHBoxLayout* row);

} // namespace vendrel::markingui
