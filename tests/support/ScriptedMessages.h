#pragma once

#include "core/MessagePresenter.h"

#include <QList>

#include <deque>

namespace vendrel::test {

// Answers the operator's questions from a script and records every message
// shown, so that no test ever waits on a window. Installed for its lifetime.
class ScriptedMessages : public MessagePresenter
{
public:
    ScriptedMessages();
    ~ScriptedMessages() override;

    // Queues the answers of the next questions; without one, the default button answers.
    void answer(int code) { m_answers.push_back(code); }
    int present(const MessageRequest& request) override;

    QList<MessageRequest> shown;
    QStringList texts() const;

private:
    std::deque<int> m_answers;
    MessagePresenter* m_previous;
};

} // namespace vendrel::test
