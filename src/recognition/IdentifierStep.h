#pragma once

#include "recognition/IdentifierCheck.h"
#include "recognition/SheetReader.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace vendrel {

// The identifier step of one sheet: the sheet reader hands it each header
// row ("Info" ... "Info3") after the row was read. It numbers forms, checks
// the test and the candidate identifier, looks for earlier sheets of the
// candidate and, outside the automatic mode, lets the operator correct the
// identifiers in the identifier prompt until the checks pass or the sheet
// is skipped.
class IdentifierStep
{
public:
    IdentifierStep(const SheetReadRequest& request, OperatorPrompt& prompt, bool templateHasTestRow);

    // Handles one header row; `value` is the row's value and is what the
    // reader stores in the row afterwards; `digitLost`: the block lost a
    // digit the candidate wrote (BlockReadResult::digitLost). False: the
    // sheet ends here, with the issue code and text in `result`.
    bool onHeaderRow(const QString& blockId, QString& value, const QString& lineMarks, bool digitLost,
                     SheetReadResult& result);

    // The candidate identifier as the "Info" block read it, and the one the
    // operator settled at a prompt in its place (empty: none was typed over it).
    const QString& identifierAsRead() const { return m_idRead; }
    QString identifierTypedOver() const;

private:
    enum class Stage
    {
        Review,
        TestCheck,
        CandidateCheck,
        Decision
    };
    bool runChecks(Stage start, QString& value, const QString& lineMarks, SheetReadResult& result);
    void testCheck(const QString& value, const QString& lineMarks, SheetReadResult& result, bool& failed);
    void candidateCheck(SheetReadResult& result, bool& failed);
    bool end(SheetReadResult& result, int code, const QString& text);
    // An identifier that lost a digit stands for no number while it is the
    // text read; the operator's own text is checked as typed.
    bool candidateDigitLost() const { return m_idAsRead && m_idText == *m_idAsRead; }
    bool testDigitLost(const QString& value) const { return m_testAsRead && value == *m_testAsRead; }
    QString testLengthIssue() const;
    QString candidateLengthIssue() const;
    QString text(int number, const char* english) const;
    QString file() const;
    bool testFixed() const;

    const SheetReadRequest& m_req;
    const IdentifierCheckOptions& m_opts;
    OperatorPrompt& m_prompt;
    bool m_hasTestRow;

    QString m_idText;
    QString m_idRead;
    QString m_idMarks;
    // The candidate and test identifiers as read when their blocks lost a
    // digit; none when they did not.
    std::optional<QString> m_idAsRead, m_testAsRead;
    bool m_testLostReported = false; // the test check found the lost digit (kept by sorting)
    QStringList m_issueCodes;
    QString m_issueTexts;
    int m_code = 0;
    QString m_formId;
    qint64 m_testId = 0;
    int m_duplicateSerial = 0;
    std::optional<EarlierSheet> m_earlier;
    bool m_autoNumbered = false;
    // The last prompt of this sheet: its answer, tag, text and the candidate first shown.
    int m_promptAnswer = 0;
    QString m_promptTag, m_promptText, m_promptShownId;
};

// The leading number of a text (leading spaces skipped), 0 when it starts with none.
double leadingNumber(const QString& text);

} // namespace vendrel
