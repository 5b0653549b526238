#pragma once

#include "platform/Error.h"

#include <QString>

class QPushButton;

// What the candidate windows say and ask, and the buttons they share.
namespace vendrel::candidates::ui {

// The language text of that number, with the English text as its default.
QString text(int number, const char* english);
// Shows a message with the exclamation icon and an OK button.
void tell(const QString& message);
// Asks a Yes/No question; true for Yes.
bool ask(const QString& message, const QString& title = {});
// A push button with its control name.
QPushButton* commandButton(const char* name, const char* caption);
// The narrow "?" and "X" buttons of a window's heading.
QPushButton* helpButton();
QPushButton* closeButton();
// True for success; otherwise logs the failure under the tag and shows it
// ("ERROR#", the number and the description for a numbered error).
bool reportFailure(const Status& status, const char* tag);
// The same, with "ERROR#", the number and the description whatever the
// number: for the files an operator picks, whose failures have no text of
// their own.
bool reportTrappedError(const Status& status, const char* tag);

} // namespace vendrel::candidates::ui
