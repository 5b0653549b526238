/*
 * Replaces the program's message presenter: each request is recorded, then answered from the
 * queue, or with its default answer once the queue is empty. The constructor keeps the presenter
 * it replaces and the destructor puts that one back, so nested objects must end in reverse order.
 */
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

MessageAnswer ScriptedMessages::present(const MessageRequest& request)
{
    shown << request;
    // Runs after the request is recorded and before the queue is looked at, so the callback can
    // inspect this message and still queue its answer.
    if (whileShown) whileShown();
    if (!m_answers.empty()) {
        const MessageAnswer a = m_answers.front();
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

namespace vendrel {

void PrintTo(MessageButtons buttons, std::ostream* out)
{
    // Indexed by the enum's integer value, so the order here must follow the enum's; a value
    // outside the table prints as "?".
    static const char* const names[] = {"Ok",    "OkCancel",    "AbortRetryIgnore",      "YesNoCancel",
                                        "YesNo", "RetryCancel", "CancelTryAgainContinue"};
    const int i = int(buttons);
    *out << "MessageButtons::" << (i >= 0 && i < int(std::size(names)) ? names[i] : "?") << " (" << i << ")";
}

void PrintTo(MessageIcon icon, std::ostream* out)
{
    static const char* const names[] = {"None", "Critical", "Question", "Warning", "Information", "Resource"};
    const int i = int(icon);
    *out << "MessageIcon::" << (i >= 0 && i < int(std::size(names)) ? names[i] : "?") << " (" << i << ")";
}

// The value counts from zero, so 0 prints as #1.
void PrintTo(MessageDefaultButton button, std::ostream* out)
{
    *out << "MessageDefaultButton #" << int(button) + 1;
}

void PrintTo(MessageAnswer answer, std::ostream* out)
{
    static const char* const names[] = {"NotShown", "Ok",  "Cancel", "Abort",    "Retry",
                                        "Ignore",   "Yes", "No",     "TryAgain", "Continue"};
    const int i = int(answer);
    *out << "MessageAnswer::" << (i >= 0 && i < int(std::size(names)) ? names[i] : "?") << " (" << i << ")";
}

} // namespace vendrel
