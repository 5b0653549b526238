/*
 * Settles which candidate and test a sheet belongs to while its header rows are read, and whether
 * reading goes on. onHeaderRow keeps what an identifier block gave and starts runChecks, a loop of
 * stages: review prompt, test check, candidate check, decision. The checks only leave codes and
 * texts in m_issueCodes and m_issueTexts; the decision stage turns them into a result or a prompt,
 * and corrected texts go round the loop again. When the checks wait for the test row, the
 * candidate row has to come first, since its identifier is taken from the members.
 */
#include "recognition/IdentifierStep.h"

#include "recognition/ReadingSettings.h"

#include <cmath>

namespace vendrel {

// Takes the number at the start of a text and ignores what follows it: spaces, one sign, then
// digits with at most one dot. "0012" gives 12, "12-7" gives 12 and "1e5" gives 1. A result of 0
// can mean a written zero or no number at all.
double leadingNumber(const QString& input)
{
    int i = 0;
    while (i < input.size() && input.at(i) == QLatin1Char(' '))
        ++i;
    int end = i;
    if (end < input.size() && (input.at(end) == QLatin1Char('-') || input.at(end) == QLatin1Char('+'))) ++end;
    bool dot = false;
    while (end < input.size() && (input.at(end).isDigit() || (!dot && input.at(end) == QLatin1Char('.')))) {
        if (input.at(end) == QLatin1Char('.')) dot = true;
        ++end;
    }
    // An empty text or a lone sign or dot does not convert and counts as 0.
    bool ok = false;
    const double v = input.mid(i, end - i).toDouble(&ok);
    return ok ? v : 0;
}

namespace {

QString asText(qint64 id)
{
    return QString::number(id);
}

// Codes that end the sheet at once in the automatic mode; a duplicate
// alone is read to the end and then not stored.
bool stopsAutomaticReading(const QStringList& codes)
{
    // Compared as text, the form m_issueCodes holds. 303, which runChecks looks up as the
    // duplicate, is absent, so a sheet with that code alone reads on.
    static const QStringList stopping{"201", "202", "203", "204", "301", "302", "304", "305"};
    for (const QString& c : codes)
        if (stopping.contains(c)) return true;
    return false;
}

} // namespace

IdentifierStep::IdentifierStep(const SheetReadRequest& request, OperatorPrompt& prompt,
                               bool templateHasTestRow)
    : m_req(request), m_opts(request.identifiers), m_prompt(prompt), m_hasTestRow(templateHasTestRow),
      m_testId(request.identifiers.testId)
{
    // Starting values, which onHeaderRow reports for as long as no check or prompt replaces them.
    m_formId = request.formId;
    m_duplicateSerial = request.duplicateSerial;
}

// The request's language text for the number, or the English text itself when the request brings
// no text source.
QString IdentifierStep::text(int number, const char* english) const
{
    const QString e = QString::fromLatin1(english);
    return m_req.texts ? m_req.texts(number, e) : e;
}

QString IdentifierStep::file() const
{
    return QStringLiteral(" [") + m_req.fileName + QLatin1Char(']');
}

// The skip setting counts for answer sheets only; with forms it leaves the test open.
bool IdentifierStep::testFixed() const
{
    return m_opts.skipTestCheck && m_opts.readerType == ReaderType::AnswerSheets;
}

// Returns false in every case, so a stage can end the sheet with "return end(...)". Code 0 is a
// valid argument: candidateCheck leaves m_code at 0 when only the test was wrong, and the sheet
// then ends as skipped at the prompt but keeps the test's issue text.
bool IdentifierStep::end(SheetReadResult& result, int code, const QString& issue)
{
    // A sheet that ends here is never stored: even a stop keeps a code.
    result.issueCode = code != 0 ? code : IssueCode::SkippedAtPrompt;
    result.issueText = issue.isEmpty() ? text(611, "SHEET SKIPPED") + file() : issue;
    return false;
}

// Returns false when the sheet ends here. `value` goes in as the block's text and may come back
// changed: emptied for automatic numbering, replaced by the default test, or overwritten with what
// the operator typed. Blocks other than the two identifier blocks leave the result untouched.
bool IdentifierStep::onHeaderRow(const QString& blockId, QString& value, const QString& lineMarks,
                                 bool digitLost, SheetReadResult& result)
{
    const ReadingSettings& settings = *m_req.settings;
    bool ok = true;
    if (blockId == QLatin1String("Info")) {
        if (settings.autoId == 1 || settings.autoId == 2) {
            // The number is given where the sheet is stored, in the same
            // transaction, so that two stations never give out one number.
            m_autoNumbered = true;
            value.clear();
        }
        m_idText = value.left(50);
        // Stays as read from the sheet while m_idText may be replaced, so that identifierTypedOver
        // can compare the two.
        m_idRead = m_idText;
        m_idMarks = lineMarks;
        if (digitLost && !m_autoNumbered) m_idAsRead = m_idText;
        // The identifier from the file name replaces the one read, so a digit lost on the sheet no
        // longer matters and its record is dropped.
        if (!m_opts.fileFormId.isEmpty()) {
            m_idText = m_opts.fileFormId;
            m_formId = m_opts.fileFormId;
            m_idAsRead.reset();
        }
        // Nothing is checked at this row. If a test row follows, the checks run there and
        // candidateCheck passes over the candidate.
        if (m_autoNumbered) {
            m_formId = m_idText;
        } else if (testFixed()) {
            ok = runChecks(Stage::Review, value, lineMarks, result);
        } else if (m_hasTestRow) {
            // the checks run at the test row, with the identifier kept here
        } else if (m_opts.defaultTestId > 0) {
            // From here `value` stands for the test, no longer for the candidate, who is kept in
            // m_idText. For forms, Review sets m_testId to the same default, so testCheck compares
            // the number with itself.
            value = asText(m_opts.defaultTestId);
            ok = runChecks(Stage::Review, value, lineMarks, result);
        } else {
            // With neither a test row nor a default test the loop is entered past Review, so
            // manual mode shows no review prompt for this sheet.
            ok = runChecks(Stage::CandidateCheck, value, lineMarks, result);
        }
    } else if (blockId == QLatin1String("Info1")) {
        if (digitLost) m_testAsRead = value;
        // With a fixed test the number read here is not checked, and the review prompt belongs to
        // the candidate row.
        ok = runChecks(testFixed() ? Stage::CandidateCheck : Stage::Review, value, lineMarks, result);
    } else {
        return true;
    }
    // Copied whether or not the sheet goes on, so a sheet that ends still carries the identifiers
    // known so far.
    result.formId = m_formId;
    result.testId = m_testId;
    result.duplicateSerial = m_duplicateSerial;
    result.autoNumbered = m_autoNumbered;
    return ok;
}

// With length 5 and file scan1 the English text reads "INVALID TEST ID LENGTH OF CANDIDATE[5]
// [scan1]".
QString IdentifierStep::testLengthIssue() const
{
    return text(624, "INVALID TEST ID LENGTH OF CANDIDATE") +
           QStringLiteral("[%1]").arg(m_req.settings->testIdLength) + file();
}

// Tests run from the coarsest fault to the finest and the first one found wins, so the lookup sees
// only a number that is complete and of the right length. The outcome goes to m_issueCodes and
// m_issueTexts; `failed` is set only when the lookup itself broke, which is not a fault of the
// sheet's number.
void IdentifierStep::testCheck(const QString& value, const QString& lineMarks, SheetReadResult& result,
                               bool& failed)
{
    int code = 0;
    QString issue;
    if (value.isEmpty() || leadingNumber(value) == 0) {
        // An empty value alone does not show whether the block was left blank. Characters in
        // lineMarks show that marks were read, so the sheet is reported as multiply marked
        // instead.
        if (!lineMarks.isEmpty()) {
            code = IssueCode::MultipleInTest;
            issue = text(622, "MULTIPLE FILLED IN COLUMN OF TEST") + file() + QLatin1Char(' ');
        } else {
            code = IssueCode::BlankTest;
            issue = text(623, "BLANK OR ZERO TEST OF CANDIDATE") + file();
        }
    } else if (testDigitLost(value)) {
        // Whatever setting 13 says: the digits left are not the test written.
        code = IssueCode::TestIdLength;
        issue = testLengthIssue();
        // Tells candidateCheck that a sheet being sorted must keep this code.
        m_testLostReported = true;
    } else if (m_req.settings->testIdLength > 0 && value.size() != m_req.settings->testIdLength) {
        code = IssueCode::TestIdLength;
        issue = testLengthIssue();
    } else if (!m_opts.series.isEmpty()) {
        auto match = m_opts.checker->findSeriesTest(m_opts.series, value);
        if (!match) {
            failed = true;
            result.lookupFailure = match.error();
            result.logLines << QStringLiteral("OMRFORM-READSHEET: test lookup for %1: %2")
                                   .arg(m_req.fileName, match.error().description);
            return;
        }
        // A test that exists but belongs to another layout is as invalid as one not found.
        // Otherwise the test found takes over as m_testId, which the duplicate search then uses.
        if (!*match || (*match)->sheetId != m_opts.sheetId) {
            code = IssueCode::InvalidTest;
        } else {
            m_testId = (*match)->testId;
        }
    } else if (leadingNumber(value) != double(m_testId)) {
        // Compared as numbers: "0012" matches test 12, provided the length setting let it through.
        code = IssueCode::InvalidTest;
    }
    if (code == IssueCode::InvalidTest) issue = text(625, "INVALID TEST OF CANDIDATE") + file();
    if (code != 0) {
        // Replaces the list, so a test code stands first and candidateCheck appends its own behind
        // it.
        m_issueCodes = QStringList{QString::number(code)};
        m_issueTexts = issue;
    }
}

// The identifier the operator put in place of the one read, else empty. Read "1234" and accepted
// as "1235" gives "1235"; accepted unchanged gives nothing. Numbers given automatically or taken
// from the file name do not count as typed.
QString IdentifierStep::identifierTypedOver() const
{
    const bool typed =
        m_promptAnswer == int(PromptAnswer::Accept) && !m_autoNumbered && m_opts.fileFormId.isEmpty();
    return typed && !m_formId.isEmpty() && m_formId != m_idRead ? m_formId : QString();
}

QString IdentifierStep::candidateLengthIssue() const
{
    return text(629, "INVALID ID LENGTH OF CANDIDATE") +
           QStringLiteral("[%1]").arg(m_req.settings->candidateIdLength) + file() +
           QStringLiteral(": EROR = 305");
}

// Needs m_testId settled, because the duplicate search is limited to it, and so runs after the
// test stage. Sets m_formId, m_duplicateSerial and m_earlier, and adds at most one code of its
// own.
void IdentifierStep::candidateCheck(SheetReadResult& result, bool& failed)
{
    int code = 0;
    QString issue;
    auto lookupFailed = [&](const Error& e) {
        failed = true;
        result.lookupFailure = e;
        result.logLines << QStringLiteral("OMRFORM-READSHEET: identifier lookup for %1: %2")
                               .arg(m_req.fileName, e.description);
    };
    if (m_req.purpose != ReadPurpose::Read) {
        m_idText.clear();
        // A sheet is sorted under the test read, but never under the
        // digits left of one: that sheet is set aside instead.
        if (m_req.purpose == ReadPurpose::Sort && !m_testLostReported) {
            // Replaces whatever testCheck found. As 201 is among the stopping codes, the decision
            // stage ends the sheet here, with the test number already taken.
            m_issueCodes = QStringList{QStringLiteral("201")};
            m_code = IssueCode::BlankTest;
        }
        return;
    }
    if (m_autoNumbered) return; // a new number: never in the list, never stored before
    if (m_idText.isEmpty() || m_idText == QLatin1String("0")) {
        if (!m_idMarks.isEmpty()) {
            code = IssueCode::MultipleInId;
            issue = text(626, "MULTIPLE FILLED IN COLUMN OF ID") + file() + QLatin1Char(' ');
        } else {
            code = IssueCode::BlankId;
            issue = text(627, "BLANK OR ZERO ID") + file() + QLatin1Char(' ');
        }
    } else if (candidateDigitLost()) {
        // Whatever setting 7 says: the digits left are not the candidate's
        // number, so they are neither looked up nor compared with earlier
        // sheets, and never stored.
        m_formId = m_idText;
        code = IssueCode::IdLength;
        issue = candidateLengthIssue();
    } else {
        m_formId = m_idText;
        // The candidate list takes the place of the length rule: an identifier found there passes
        // whatever its length.
        if (m_opts.validateCandidates) {
            auto found = m_opts.checker->findCandidate(m_idText);
            if (!found) return lookupFailed(found.error());
            if (!*found) {
                code = IssueCode::UnknownCandidate;
                issue = text(605, "INVALID CANDIDATE ID") + file();
            }
        } else if (m_req.settings->candidateIdLength > 0 &&
                   m_idText.size() != m_req.settings->candidateIdLength) {
            code = IssueCode::IdLength;
            issue = candidateLengthIssue();
        }
        // In series or duplex work an earlier sheet counts as a duplicate whatever test it is
        // stored under.
        const bool anyTest = !m_opts.series.isEmpty() || m_opts.duplex;
        auto earlier = m_opts.checker->findEarlierSheet(
            m_formId, m_opts.sheetId, anyTest ? std::nullopt : std::optional<qint64>(m_testId));
        if (!earlier) return lookupFailed(earlier.error());
        m_earlier = *earlier;
        if (m_earlier) {
            // The stored serial is the highest in use, so 2 gives 3 for this sheet. The duplicate
            // code replaces an unknown-candidate or length code set above.
            m_duplicateSerial = m_earlier->serial + 1;
            code = IssueCode::DuplicateId;
            issue = text(630, "DUPLICATE ID OF CANDIDATE") + file();
            auto who = m_opts.checker->findCandidate(m_formId);
            if (!who) return lookupFailed(who.error());
            // Adds a second line naming the candidate, such as "- [1234]" when the entry has no
            // name.
            if (*who)
                issue += QStringLiteral("\r\n") +
                         ((*who)->name.isEmpty() ? QStringLiteral("-") : (*who)->name) +
                         QStringLiteral(" [") + (*who)->id + QLatin1Char(']');
        }
    }
    // Speaks for the candidate alone: 0 here does not mean that the test passed. The decision
    // stage goes by m_issueCodes.
    m_code = code;
    if (code != 0) {
        m_issueCodes << QString::number(code);
        // With a test fault already noted, both texts are shown, the test as A and the candidate
        // as B.
        m_issueTexts = m_issueTexts.isEmpty()
                           ? issue
                           : QStringLiteral("A) ") + m_issueTexts + QStringLiteral("\r\nB) ") + issue;
    }
}

// Returns true to read on and false to end the sheet. Each stage names the next, and only Decision
// or an early end leaves the loop. In manual handling a faulty sheet comes back after each prompt
// until its texts pass, or the operator skips or stops.
bool IdentifierStep::runChecks(Stage stage, QString& value, const QString& lineMarks, SheetReadResult& result)
{
    const bool answerSheets = m_opts.readerType == ReaderType::AnswerSheets;
    const ReadMode mode = m_req.mode;
    bool failed = false;
    // A failed lookup leaves open whether the identifiers are valid, so the sheet ends as
    // unreadable and is not put to the operator.
    auto readFailed = [&] {
        return end(result, IssueCode::ReadFailed, QStringLiteral("UNREADABLE FILE") + file());
    };
    for (;;) {
        switch (stage) {
        case Stage::Review:
            if (mode == ReadMode::Manual && m_req.purpose == ReadPurpose::Read) {
                IdentifierPromptRequest ask;
                ask.tag = IdentifierPromptTag::Review;
                ask.candidateText = m_idText;
                ask.testText = testFixed() ? asText(m_testId) : value;
                ask.prompt = testFixed() || m_opts.defaultTestId > 0
                                 ? text(609, "ENTER CANDIDATE ID!")
                                 : text(610, "ENTER CANDIDATE ID AND TEST ID!");
                ask.testFieldEnabled = !testFixed() && m_hasTestRow;
                if (candidateDigitLost()) ask.candidateDigitLost = m_idText;
                if (!testFixed() && testDigitLost(value)) ask.testDigitLost = value;
                // Kept because the request comes back with the typed text; the "MANUAL ID" note
                // shows both.
                m_promptShownId = m_idText;
                const PromptAnswer answer = m_prompt.askIdentifiers(ask);
                m_promptAnswer = int(answer);
                m_promptTag = ask.tag;
                m_promptText = ask.prompt;
                if (answer == PromptAnswer::Skip || m_prompt.stopRequested())
                    return end(result, IssueCode::SkippedAtReview, text(611, "SHEET SKIPPED") + file());
                m_idText = ask.candidateText.left(50);
                if (!testFixed()) value = ask.testText;
            }
            // Also catches a stop in the modes that showed no prompt above.
            if (m_prompt.stopRequested())
                return end(result, IssueCode::SkippedAtReview, text(611, "SHEET SKIPPED") + file());
            if (testFixed()) {
                stage = Stage::CandidateCheck;
            } else if (!answerSheets) {
                if (m_opts.defaultTestId > 0) {
                    m_testId = m_opts.defaultTestId;
                    stage = Stage::TestCheck;
                } else {
                    // Forms without a default test take the number read as their test and skip
                    // TestCheck, so the faults that stage would report are raised here.
                    m_testId = qint64(leadingNumber(value));
                    if (testDigitLost(value)) {
                        // Taken unchecked, the test read is still stored with the sheet.
                        m_issueCodes = QStringList{QString::number(IssueCode::TestIdLength)};
                        m_issueTexts = testLengthIssue();
                        m_testLostReported = true;
                    } else if (m_hasTestRow && value.isEmpty() && !lineMarks.isEmpty()) {
                        // A column marked twice emptied the test number: the form
                        // would belong to no test without a word.
                        m_issueCodes = QStringList{QString::number(IssueCode::MultipleInTest)};
                        m_issueTexts =
                            text(622, "MULTIPLE FILLED IN COLUMN OF TEST") + file() + QLatin1Char(' ');
                    }
                    stage = Stage::CandidateCheck;
                }
            } else {
                stage = Stage::TestCheck;
            }
            break;
        case Stage::TestCheck:
            testCheck(value, lineMarks, result, failed);
            if (failed) return readFailed();
            stage = Stage::CandidateCheck;
            break;
        case Stage::CandidateCheck:
            candidateCheck(result, failed);
            if (failed) return readFailed();
            stage = Stage::Decision;
            break;
        case Stage::Decision: {
            const bool sorting = m_req.purpose == ReadPurpose::Sort;
            if (mode == ReadMode::Auto || sorting) {
                // In series mode the sheet keeps the test the lookup found
                // (512), not the digits read (12).
                if (m_opts.series.isEmpty() && ((!testFixed() && answerSheets) || (sorting && !answerSheets)))
                    m_testId = qint64(leadingNumber(value));
                // The first code is the test's when both are wrong. It is taken again from the
                // list because candidateCheck left only its own code in m_code.
                if (!m_issueCodes.isEmpty()) {
                    m_code = m_issueCodes.first().toInt();
                    result.issueCode = m_code;
                    result.issueText = m_issueTexts;
                }
                if (stopsAutomaticReading(m_issueCodes)) return false;
                return true;
            }
            if (m_issueCodes.isEmpty()) {
                // The sheet passed, but only after a prompt: the text records this while no issue
                // code is set. Shown "1234" and typed "1235" at the review gives "MANUAL ID: 1235
                // [1234]"; after an error prompt the text of that prompt comes first.
                if (m_promptAnswer != 0) {
                    const QString manualId = text(632, "MANUAL ID") + QStringLiteral(": ") + m_formId +
                                             QStringLiteral(" [") + m_promptShownId + QLatin1Char(']');
                    if (m_promptAnswer == int(PromptAnswer::Accept) &&
                        m_promptTag.startsWith(QLatin1String("VIEW")))
                        result.issueText = manualId;
                    else if (m_promptAnswer == int(PromptAnswer::Accept))
                        result.issueText = m_promptText.trimmed() + QStringLiteral(", ") + manualId;
                    else
                        result.issueText = m_promptText.trimmed() + QStringLiteral(", ") +
                                           text(536, "MANUAL") + QStringLiteral("  ");
                }
                return true;
            }
            const bool duplicate = m_issueCodes.contains(QStringLiteral("303"));
            IdentifierPromptRequest ask;
            ask.tag = duplicate ? IdentifierPromptTag::Duplicate : IdentifierPromptTag::ReadError;
            ask.prompt = m_issueTexts;
            ask.candidateText = m_idText;
            // The test can be corrected only where it came from a test row; otherwise the prompt
            // shows the test in force, locked.
            const bool testFromValue = !(testFixed() || !m_hasTestRow);
            ask.testText = testFromValue ? value : asText(m_testId);
            ask.testFieldEnabled = testFromValue;
            ask.duplicateSerial = duplicate ? m_duplicateSerial : 0;
            if (candidateDigitLost()) ask.candidateDigitLost = m_idText;
            if (testFromValue && testDigitLost(value)) ask.testDigitLost = value;
            ask.earlierSheet = duplicate ? m_earlier : std::nullopt;
            ask.testId = m_testId;
            m_promptShownId = m_idText;
            const PromptAnswer answer = m_prompt.askIdentifiers(ask);
            m_promptAnswer = int(answer);
            m_promptTag = ask.tag;
            m_promptText = ask.prompt;
            // Asked before the answer is looked at, so a stop ends the sheet under its own issue
            // and not as a skip.
            if (m_prompt.stopRequested()) return end(result, m_code, m_issueTexts);
            if (answer == PromptAnswer::Skip) {
                if (duplicate)
                    return end(result, IssueCode::DuplicateId,
                               m_issueTexts.isEmpty()
                                   ? text(631, "DUPLICATE SHEET SKIPPED") + file()
                                   : m_issueTexts + QStringLiteral(", ") + text(611, "SHEET SKIPPED"));
                return end(result, IssueCode::SkippedAtPrompt,
                           m_issueTexts.isEmpty()
                               ? text(611, "SHEET SKIPPED") + file()
                               : m_issueTexts + QStringLiteral(", ") + text(611, "SHEET SKIPPED"));
            }
            // The corrected texts are judged afresh. Codes left standing would remain beside the
            // new ones, since candidateCheck appends, and the sheet could never pass.
            m_code = 0;
            m_testLostReported = false;
            m_issueCodes.clear();
            m_issueTexts.clear();
            result.issueCode = 0;
            result.issueText.clear();
            m_idText = ask.candidateText.left(50);
            if (testFromValue) value = ask.testText;
            m_duplicateSerial = ask.duplicateSerial;
            m_earlier.reset();
            // Goes back to a check and not to Review, so the review prompt is not repeated.
            stage = answerSheets && !testFixed() ? Stage::TestCheck : Stage::CandidateCheck;
            break;
        }
        }
    }
}

} // namespace vendrel
