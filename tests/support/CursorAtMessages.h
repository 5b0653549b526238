#pragma once

#include "support/ScriptedMessages.h"

#include <QCursor>
#include <QGuiApplication>

namespace vendrel::test {

// Scripted messages that also note the pointer shown while each message
// waits: a command keeps its hourglass until it ends, messages included.
// Header-only, for window tests (it needs the GUI application).
struct CursorAtMessages : ScriptedMessages
{
    QList<int> shapes; // one per message; -1 for the normal pointer
    MessageAnswer present(const MessageRequest& request) override
    {
        const QCursor* c = QGuiApplication::overrideCursor();
        shapes << (c ? int(c->shape()) : -1);
        return ScriptedMessages::present(request);
    }
};

} // namespace vendrel::test
