#pragma once

#include "platform/Error.h"
#include "reading/IdentifierStore.h"
#include "recognition/SheetReader.h"

#include <QString>

namespace vendrel {

// Letters and digits only: every other character of the 8-bit code page
// (codes 1-47, 58-64, 91-96, 123-255) is removed. Used on OCR results.
QString replaceChars(const QString& text);

// The two identifier boxes of the identifier prompt.
enum class IdentifierBox
{
    Candidate, // at most 50 characters; letters, digits, "-", ".", "_" and space, upper-cased
    Test,      // at most 10 characters; digits and the double quote
};

constexpr int maxLength(IdentifierBox box)
{
    return box == IdentifierBox::Candidate ? 50 : 10;
}

// What one typed key does to a box's text: a refused key, or one beyond
// the box's length, leaves the text as it is; backspace removes the last character.
QString typeKey(IdentifierBox box, const QString& text, QChar key);
// Text entered at once (pasted): each character as if typed.
QString typeText(IdentifierBox box, const QString& text, const QString& typed);

// --- The CONTINUE checks -------------------------------------------------------

struct ContinueCheckOptions
{
    ReaderType readerType = ReaderType::Forms;
    bool skipTestCheck = false;      // "SKIP TEST"
    bool validateCandidates = false; // "REGISTERED ID ONLY"
    bool duplex = false;
    QString series; // series mode: the series code; empty: a test is chosen
    qint64 sheetId = 0;
    int candidateIdLength = 0; // setting 7; 0 = any
    int testIdLength = 0;      // setting 13; 0 = any
    QString fileName;          // named in the messages
    TextLookup texts;          // empty: English
};

// What the checks carry from one CONTINUE to the next.
struct ContinueState
{
    QString candidateReference; // the identifier measured against: as read, or the last duplicate reported
    int duplicateSerial = 0;    // the serial a confirmed duplicate's stored record receives
    qint64 testId = 0;          // the test the sheet is stored under
    // The identifiers as read when a digit of theirs was lost: refused
    // unchanged (IdentifierPromptRequest).
    std::optional<QString> candidateDigitLost, testDigitLost;
};

enum class PromptField
{
    None,
    Candidate,
    Test
};

struct ContinueOutcome
{
    bool close = false;    // all checks passed: the prompt closes with "continue"
    int messageNumber = 0; // the message shown otherwise
    QString message;
    PromptField focus = PromptField::None;
};

// The checks of CONTINUE in the identifier prompt, in order; the first that
// fails gives its message and the prompt stays open. A second CONTINUE on a
// reported duplicate makes the stored main record that duplicate.
class IdentifierContinueCheck
{
public:
    IdentifierContinueCheck(IdentifierStore& store, ContinueCheckOptions options)
        : m_store(store), m_options(std::move(options))
    {
    }
    Result<ContinueOutcome> onContinue(const QString& candidateText, const QString& testText,
                                       ContinueState& state);
    // The image file the messages name: the one being read.
    void setFileName(const QString& fileName) { m_options.fileName = fileName; }
    // The issue texts the checks give identifiers that lost a digit (the
    // candidate's and the test's, as asked), for a prompt that comes before
    // the checks to name them.
    QStringList lostDigitIssues(bool candidate, bool test) const;
    // The message for a candidate number whose length its block cannot hold.
    QString blockLengthMessage(int columns) const;
    // The picture of the earlier sheet a duplicate was reported against, for
    // the operator to compare with the sheet in question.
    Result<EarlierSheetPicture> earlierSheetPicture(const QString& formId, qint64 testId,
                                                    const EarlierSheet& earlier)
    {
        return m_store.earlierSheetPicture(formId, m_options.sheetId, testId, earlier);
    }

private:
    QString text(int number, const char* english) const;
    IdentifierStore& m_store;
    ContinueCheckOptions m_options;
};

// One pending identifier prompt, as the reading window runs it: opened by
// the reader's request, ended by CONTINUE (when the checks pass), SKIP or
// STOP. Once ended, further presses change nothing.
class IdentifierPromptSession
{
public:
    explicit IdentifierPromptSession(IdentifierContinueCheck& check) : m_check(check) {}

    void open(IdentifierPromptRequest& request, qint64 testId);
    bool isOpen() const { return m_request != nullptr; }

    Result<ContinueOutcome> pressContinue(const QString& candidateText, const QString& testText);
    void pressSkip(const QString& candidateText, const QString& testText);
    // STOP writes the typed texts back; closing the window leaves the request as it came.
    void pressStop(const QString& candidateText, const QString& testText);
    void windowClosing();

    PromptAnswer answer() const { return m_answer; }
    const ContinueState& state() const { return m_state; }

private:
    void finish(PromptAnswer answer, const QString* candidateText, const QString* testText);

    IdentifierContinueCheck& m_check;
    IdentifierPromptRequest* m_request = nullptr;
    ContinueState m_state;
    PromptAnswer m_answer = PromptAnswer::Skip;
};

} // namespace vendrel
