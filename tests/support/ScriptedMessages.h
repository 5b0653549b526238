#pragma once

#include "core/MessagePresenter.h"

#include <QList>

#include <deque>
#include <functional>
#include <ostream>

namespace vendrel::test {

// Answers the operator's questions from a script and records every message
// shown, so that no test ever waits on a window. Installed for its lifetime.
class ScriptedMessages : public MessagePresenter
{
public:
    ScriptedMessages();
    ~ScriptedMessages() override;

    // Queues the answers of the next questions; without one, the default button answers.
    void answer(MessageAnswer answer) { m_answers.push_back(answer); }
    MessageAnswer present(const MessageRequest& request) override;
    // The questions of logic that asks its operator, answered from this script.
    AskOperator asker()
    {
        return [this](const MessageRequest& question) { return present(question); };
    }

    QList<MessageRequest> shown;
    QStringList texts() const;
    // Runs while a box is up, as the event loop a real box runs (nothing by default).
    std::function<void()> whileShown;

private:
    std::deque<MessageAnswer> m_answers;
    MessagePresenter* m_previous;
};

} // namespace vendrel::test

namespace vendrel {
// Names in test failures instead of bytes.
void PrintTo(MessageButtons buttons, std::ostream* out);
void PrintTo(MessageIcon icon, std::ostream* out);
void PrintTo(MessageDefaultButton button, std::ostream* out);
void PrintTo(MessageAnswer answer, std::ostream* out);
} // namespace vendrel
