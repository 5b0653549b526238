#pragma once

#include "recognition/IdentifierCheck.h"
#include "recognition/SheetReader.h"

#include <QString>
#include <QStringList>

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
    // reader stores in the row afterwards. False: the sheet ends here, with
    // the issue code and text in `result`.
    bool onHeaderRow(const QString& blockId, QString& value, const QString& lineMarks,
                     SheetReadResult& result);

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
    QString text(int number, const char* english) const;
    QString file() const;
    bool testFixed() const;

    const SheetReadRequest& m_req;
    const IdentifierCheckOptions& m_opts;
    OperatorPrompt& m_prompt;
    bool m_hasTestRow;

    QString m_idText;
    QString m_idMarks;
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
