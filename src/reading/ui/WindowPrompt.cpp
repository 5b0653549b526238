#include "reading/ui/WindowPrompt.h"

#include "core/Language.h"
#include "core/MessageBox.h"

#include <QEventLoop>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace vendrel {

WindowPrompt::WindowPrompt(Panel panel) : m_panel(panel)
{
    QObject::connect(m_panel.accept, &QPushButton::clicked, m_panel.frame,
                     [this] { answer(PromptAnswer::Accept); });
    QObject::connect(m_panel.skip, &QPushButton::clicked, m_panel.frame, [this] {
        if (m_identifiers) m_identifiers->pressSkip(m_panel.candidate->text(), m_panel.test->text());
        answer(PromptAnswer::Skip);
    });
    QObject::connect(m_panel.proceed, &QPushButton::clicked, m_panel.frame, [this] { pressContinue(); });
    showIdentifierBoxes(false);
}

WindowPrompt::~WindowPrompt()
{
    // A prompt still waiting must not return into a prompt that is gone.
    if (m_loop) m_loop->exit();
}

PromptAnswer WindowPrompt::alert(const AlertRequest& request, SheetRaster& workingImage)
{
    (void)workingImage;
    return ask(request.prompt);
}

PromptAnswer WindowPrompt::verifyValues(const VerificationRequest& request, std::vector<BlockValue>& values)
{
    QStringList lines{request.title};
    const auto shown = [&](const QString& block) {
        return request.shownBlocks.isEmpty() || request.shownBlocks.contains(block);
    };
    for (const BlockValue& v : values)
        if (shown(v.blockId)) lines << v.blockId + QStringLiteral(": ") + v.value;
    return ask(lines.join(QLatin1Char('\n')));
}

PromptAnswer WindowPrompt::askIdentifiers(IdentifierPromptRequest& request)
{
    if (!m_check || m_stop) return PromptAnswer::Skip;
    IdentifierPromptSession session(*m_check);
    session.open(request, m_testId);
    m_identifiers = &session;
    m_panel.candidate->setText(request.candidateText);
    m_panel.test->setText(request.testText);
    m_panel.test->setEnabled(request.testFieldEnabled);
    m_panel.proceed->setEnabled(request.continueEnabled);
    m_panel.skip->setEnabled(request.skipEnabled);
    showIdentifierBoxes(true);
    ask(request.prompt);
    showIdentifierBoxes(false);
    m_panel.skip->setEnabled(true);
    m_identifiers = nullptr;
    // Only CONTINUE (checks passed) goes on; a prompt that ended otherwise skips.
    if (m_stop || session.isOpen()) {
        session.windowClosing();
        return PromptAnswer::Skip;
    }
    return session.answer();
}

void WindowPrompt::pressContinue()
{
    if (!m_identifiers || !m_loop) return;
    auto outcome = m_identifiers->pressContinue(m_panel.candidate->text(), m_panel.test->text());
    if (!outcome) {
        messageBox().show(outcome.error().description, {}, vbOKOnly, vbDefaultButton1, vbExclamation);
        return;
    }
    if (outcome->close) {
        answer(PromptAnswer::Accept);
        return;
    }
    // The prompt stays open on the box at fault.
    if (!outcome->message.isEmpty())
        messageBox().show(outcome->message, {}, vbOKOnly, vbDefaultButton1, vbExclamation);
    if (outcome->focus == PromptField::Candidate) m_panel.candidate->setFocus();
    if (outcome->focus == PromptField::Test) m_panel.test->setFocus();
}

void WindowPrompt::showIdentifierBoxes(bool shown)
{
    for (QWidget* w : {static_cast<QWidget*>(m_panel.candidate), static_cast<QWidget*>(m_panel.test),
                       m_panel.candidateLabel, m_panel.testLabel, static_cast<QWidget*>(m_panel.proceed)})
        w->setVisible(shown);
    m_panel.accept->setVisible(!shown);
}

void WindowPrompt::stop()
{
    m_stop = true;
    if (m_identifiers) m_identifiers->pressStop(m_panel.candidate->text(), m_panel.test->text());
    answer(PromptAnswer::Skip);
}

PromptAnswer WindowPrompt::ask(const QString& text)
{
    if (m_stop) return PromptAnswer::Skip;
    m_panel.prompt->setText(text);
    m_panel.frame->show();
    m_panel.frame->raise();
    if (m_shown) m_shown();
    // The answer is typed or clicked at once: the first control takes the keys.
    if (!m_panel.candidate->isHidden())
        m_panel.candidate->setFocus();
    else
        m_panel.accept->setFocus();
    m_answer = PromptAnswer::Skip;
    m_answered = false;
    QEventLoop loop;
    m_loop = &loop;
    loop.exec();
    m_loop = nullptr;
    // A wait that ended without a button (the program is quitting, which
    // ends every event loop and every later one at once) stops the batch:
    // reading on would meet the next prompt and never be answered.
    if (!m_answered) m_stop = true;
    if (m_panel.frame) m_panel.frame->hide();
    return m_stop ? PromptAnswer::Skip : m_answer;
}

void WindowPrompt::answer(PromptAnswer a)
{
    if (!m_loop) return;
    m_answer = a;
    m_answered = true;
    m_loop->exit();
}

} // namespace vendrel
