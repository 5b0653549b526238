/*
 * Routes the candidate windows' messages and questions through the shared message box, and builds
 * their buttons on one helper. The two failure reporters log before they show, and hand success
 * straight back, so callers can test the result.
 */
#include "candidates/ui/WindowPrompts.h"

#include "core/ErrorLog.h"
#include "core/Language.h"
#include "core/MessageBox.h"

#include <QPushButton>

namespace vendrel::candidates::ui {

QString text(int number, const char* english)
{
    return languageText(number, QString::fromLatin1(english));
}

void tell(const QString& message)
{
    messageBox().warn(message);
}

bool ask(const QString& message, const QString& title)
{
    return messageBox().askYesNo(message, title);
}

QPushButton* commandButton(const char* name, const char* caption)
{
    // Made without a parent: the caller must place it in a layout or own it.
    auto* button = new QPushButton(QString::fromLatin1(caption));
    button->setObjectName(QString::fromLatin1(name));
    return button;
}

namespace {

QPushButton* narrowButton(const char* name, const char* caption, const QString& tip)
{
    QPushButton* button = commandButton(name, caption);
    button->setToolTip(tip);
    button->setFixedWidth(32);
    return button;
}

} // namespace

QPushButton* helpButton()
{
    return narrowButton("imgHelp", "?", QStringLiteral("Help"));
}

QPushButton* closeButton()
{
    return narrowButton("cmdClose", "X", QStringLiteral("Close"));
}

bool reportFailure(const Status& status, const char* tag)
{
    if (status) return true;
    logError(QString::fromLatin1(tag), status.error());
    const Error& e = status.error();
    // Only numbers above 0 are shown: 53 gives "ERROR#53", a carriage return and the description,
    // while -1 gives the description alone.
    const QString message =
        e.number > 0 ? QStringLiteral("ERROR#%1\r%2").arg(e.number).arg(e.description) : e.description;
    messageBox().reportError(message);
    return false;
}

bool reportTrappedError(const Status& status, const char* tag)
{
    if (status) return true;
    logError(QString::fromLatin1(tag), status.error());
    const Error& e = status.error();
    // The description goes in last, so a "%1" inside it stays as it is.
    messageBox().reportError(QStringLiteral("ERROR#%1\r%2").arg(e.number).arg(e.description));
    return false;
}

} // namespace vendrel::candidates::ui
