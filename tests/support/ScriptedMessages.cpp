#include "support/ScriptedMessages.h"

namespace vendrel::test {

ScriptedMessages::ScriptedMessages() : m_previous(messagePresenter())
{
    setMessagePresenter(this);
}

ScriptedMessages::~ScriptedMessages()
{
    setMessagePresenter(m_previous);
}

int ScriptedMessages::present(const MessageRequest& request)
{
    shown << request;
    if (!m_answers.empty()) {
        const int a = m_answers.front();
        m_answers.pop_front();
        return a;
    }
    return defaultAnswer(request);
}

QStringList ScriptedMessages::texts() const
{
    QStringList out;
    for (const auto& r : shown)
        out << r.text;
    return out;
}

} // namespace vendrel::test
