/*
 * Opens the real input box and answers it from an action that runs while it is open, then checks
 * what the box showed and what the caller got back.
 */
#include "core/ui/InputBox.h"

#include "support/WhenModalOpen.h"

#include <QApplication>
#include <QInputDialog>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace vendrel;

namespace {

// Acts on the input box once it is open.
void whenOpen(const std::function<void(QInputDialog*)>& action)
{
    whenModalOpen<QInputDialog>(action);
}

} // namespace

TEST(InputBox, ShowsThePromptAndProposalAndGivesTheTypedTextOrNothingForCancel)
{
    struct Row
    {
        bool accept;
        // Cancel gives no value at all, which keeps it apart from an accepted empty text.
        std::optional<QString> answer;
    };
    QWidget owner;
    const AskText ask = inputBox(&owner);
    for (const Row& row : {Row{true, QString("Second term")}, Row{false, std::nullopt}}) {
        QString prompt, title, proposal;
        QWidget* parent = nullptr;
        // Has to be set up before the call to ask, which does not return until the box is closed.
        whenOpen([&](QInputDialog* box) {
            prompt = box->labelText();
            title = box->windowTitle();
            proposal = box->textValue();
            parent = box->parentWidget();
            // Typed in both rounds, so the cancelled one shows that the text is dropped.
            box->setTextValue("Second term");
            if (row.accept)
                box->accept();
            else
                box->reject();
        });
        EXPECT_EQ(ask("ENTER SHEET LAYOUT TITLE:", "LAYOUT NAME", "First term"), row.answer);
        EXPECT_EQ(prompt, "ENTER SHEET LAYOUT TITLE:");
        EXPECT_EQ(title, "LAYOUT NAME");
        EXPECT_EQ(proposal, "First term");
        EXPECT_EQ(parent, &owner);
    }
}
