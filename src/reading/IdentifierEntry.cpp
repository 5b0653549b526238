/*
 * Filters the identifiers an operator types and decides whether CONTINUE may close the identifier
 * prompt. Keys pass through typeKey one at a time; a finished entry goes from pressContinue to
 * onContinue, which refuses with the first failing check or passes. The session keeps a
 * ContinueState between presses, because a duplicate is reported on one press and confirmed by the
 * next. open must come first, and typed texts reach the caller's request only through finish.
 */
#include "reading/IdentifierEntry.h"

#include "recognition/IdentifierStep.h"

namespace vendrel {

// Code 0 and codes above 255 are kept, since the ranges stop short of them. "AB-12 é" comes out as
// "AB12": the hyphen is 45, the space 32 and é 233.
QString replaceChars(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        const ushort u = c.unicode();
        const bool removed =
            (u >= 1 && u <= 47) || (u >= 58 && u <= 64) || (u >= 91 && u <= 96) || (u >= 123 && u <= 255);
        if (!removed) out += c;
    }
    return out;
}

namespace {

bool refusedByCandidateBox(QChar c)
{
    static const QString refused = QStringLiteral("`~!@#$%^&+*/\\|:;?(){}[]<>=,'\"");
    return refused.contains(c);
}

bool refusedByTestBox(QChar c)
{
    static const QString refused = QStringLiteral("`~!@#$%^&+-.*/\\|:;?_(){}[]<>=,' ");
    const ushort u = c.unicode();
    return refused.contains(c) || (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z');
}

} // namespace

QString typeKey(IdentifierBox box, const QString& text, QChar key)
{
    // Backspace is handled before the other checks, so a full box can still be shortened. On empty
    // text left(-1) returns the whole string, which is empty.
    if (key.unicode() == 8) return text.left(text.size() - 1);
    if (box == IdentifierBox::Candidate ? refusedByCandidateBox(key) : refusedByTestBox(key)) return text;
    if (text.size() >= maxLength(box)) return text;
    return text + (box == IdentifierBox::Candidate ? key.toUpper() : key);
}

// Refused characters drop out singly and the rest still go in: "ab 1#2" pasted into an empty
// candidate box gives "AB 12".
QString typeText(IdentifierBox box, const QString& text, const QString& typed)
{
    QString out = text;
    for (const QChar c : typed)
        out = typeKey(box, out, c);
    return out;
}

QString IdentifierContinueCheck::text(int number, const char* english) const
{
    const QString e = QString::fromLatin1(english);
    return m_options.texts ? m_options.texts(number, e) : e;
}

QStringList IdentifierContinueCheck::lostDigitIssues(bool candidate, bool test) const
{
    const QString file = QStringLiteral(" [") + m_options.fileName + QLatin1Char(']');
    QStringList issues;
    if (candidate)
        issues << text(629, "INVALID ID LENGTH OF CANDIDATE") +
                      QStringLiteral("[%1]").arg(m_options.candidateIdLength) + file +
                      QStringLiteral(": EROR = 305");
    if (test)
        issues << text(624, "INVALID TEST ID LENGTH OF CANDIDATE") +
                      QStringLiteral("[%1]").arg(m_options.testIdLength) + file;
    return issues;
}

QString IdentifierContinueCheck::blockLengthMessage(int columns) const
{
    return text(629, "INVALID ID LENGTH OF CANDIDATE") + QStringLiteral("[%1]!").arg(columns) +
           QStringLiteral("\r\n[") + m_options.fileName + QLatin1Char(']');
}

// A refusal is a normal outcome with close false; an error result means a store call failed.
// Empty, zero and lost-digit entries are refused before the store is asked. `state` changes along
// the way: testId once the test is accepted, the duplicate fields when a duplicate is found.
Result<ContinueOutcome> IdentifierContinueCheck::onContinue(const QString& candidate, const QString& test,
                                                            ContinueState& state)
{
    const QString file = QStringLiteral("\r\n[") + m_options.fileName + QLatin1Char(']');
    auto refuse = [](int number, const QString& message, PromptField focus) {
        return ContinueOutcome{false, number, message, focus};
    };
    // A test is demanded only for answer sheets. In series or duplex mode duplicates are searched
    // without a test filter, so a sheet stored under another test counts too.
    const bool testRequired = !m_options.skipTestCheck && m_options.readerType == ReaderType::AnswerSheets;
    const bool anyTest = !m_options.series.isEmpty() || m_options.duplex;

    if (candidate.trimmed().isEmpty())
        return refuse(609, text(609, "ENTER CANDIDATE ID!"), PromptField::Candidate);
    // Only text that parses as a number is held against zero: "000" and "-5" are refused, while
    // "A12" is no number and goes on.
    bool isNumber = false;
    const double asNumber = candidate.trimmed().toDouble(&isNumber);
    if (isNumber && asNumber <= 0)
        return refuse(609, text(609, "ENTER CANDIDATE ID!"), PromptField::Candidate);
    if (testRequired && test.trimmed().isEmpty())
        return refuse(606, text(606, "ENTER TEST ID!"), PromptField::Test);
    if (testRequired && leadingNumber(test) <= 0)
        return refuse(606, text(606, "ENTER TEST ID!"), PromptField::Test);

    // The digits left of a number that lost one are no number the candidate
    // wrote, whatever the length settings say.
    const QString candidateLength = text(629, "INVALID ID LENGTH OF CANDIDATE") +
                                    QStringLiteral("[%1]!").arg(m_options.candidateIdLength) + file;
    const QString testLength = text(624, "INVALID TEST ID LENGTH OF CANDIDATE") +
                               QStringLiteral("[%1]!").arg(m_options.testIdLength) + file;
    // The comparison is exact, so an edited text is no longer refused here and the remaining
    // checks decide.
    if (state.candidateDigitLost && candidate == *state.candidateDigitLost)
        return refuse(629, candidateLength, PromptField::Candidate);
    if (state.testDigitLost && test == *state.testDigitLost)
        return refuse(624, testLength, PromptField::Test);

    // The register replaces the length rule: with validateCandidates on, an identifier found there
    // passes whatever its length.
    if (m_options.validateCandidates) {
        auto found = m_store.findCandidate(candidate);
        if (!found) return found.error();
        if (!*found) return refuse(605, text(605, "INVALID CANDIDATE ID!") + file, PromptField::Candidate);
    } else if (m_options.candidateIdLength > 0 && candidate.size() != m_options.candidateIdLength) {
        return refuse(629, candidateLength, PromptField::Candidate);
    }

    if (testRequired) {
        if (m_options.testIdLength > 0 && test.size() != m_options.testIdLength)
            return refuse(624, testLength, PromptField::Test);
        const qint64 t = qint64(leadingNumber(test));
        auto match = m_options.series.isEmpty() ? m_store.findTest(t)
                                                : m_store.findSeriesTestExactly(m_options.series, t);
        if (!match) return match.error();
        // The test must exist and also belong to the sheet being read. state.testId is set only
        // afterwards, so a refused test leaves the earlier value.
        if (!*match || (*match)->sheetId != m_options.sheetId)
            return refuse(625, text(625, "INVALID TEST OF CANDIDATE!") + file, PromptField::Test);
        state.testId = t;
    }
    const std::optional<qint64> testFilter = anyTest ? std::nullopt : std::optional<qint64>(state.testId);

    // Identifiers are compared as text: "00123" is another candidate than "123".
    if (candidate == state.candidateReference && state.duplicateSerial > 0) {
        // Second press on the same duplicate. With serials 0, 1 and 2 stored, the first press took
        // 3 as the next; now record 0 becomes 3, which frees serial 0 for the sheet being read.
        Status moved =
            m_store.moveMainRecordToSerial(candidate, m_options.sheetId, testFilter, state.duplicateSerial);
        if (!moved) return moved.error();
    } else {
        auto earlier = m_store.findEarlierSheet(candidate, m_options.sheetId, testFilter);
        if (!earlier) return earlier.error();
        if (*earlier) {
            auto next = m_store.nextDuplicateSerial(candidate, m_options.sheetId, testFilter);
            if (!next) return next.error();
            state.duplicateSerial = *next;
            state.candidateReference = candidate;
            auto who = m_store.findCandidate(candidate);
            if (!who) return who.error();
            // The name only helps the operator: an identifier without a register entry is still
            // reported, just without this line.
            QString nameLine;
            if (*who)
                nameLine = QStringLiteral("\r\n") +
                           ((*who)->name.isEmpty() ? QStringLiteral("-") : (*who)->name) +
                           QStringLiteral(" [") + (*who)->id + QLatin1Char(']');
            return refuse(630,
                          text(630, "DUPLICATE ID OF CANDIDATE, ") + QStringLiteral("\r\n") + nameLine + file,
                          PromptField::Candidate);
        }
    }
    // Cleared so that the spent serial is neither used again nor handed back by finish.
    state.duplicateSerial = 0;
    return ContinueOutcome{true, 0, {}, PromptField::None};
}

// Keeps a pointer to the request, not a copy, so the request must outlive the prompt until finish.
// A request that comes with a serial above 0 counts as already reported: the first CONTINUE on its
// unchanged text confirms it.
void IdentifierPromptSession::open(IdentifierPromptRequest& request, qint64 testId)
{
    m_request = &request;
    m_state = ContinueState{request.candidateText, request.duplicateSerial, testId,
                            request.candidateDigitLost, request.testDigitLost};
    m_answer = PromptAnswer::Accept;
}

// A null text leaves that field of the request alone, and the serial travels with the candidate
// text. Dropping m_request at the end is what makes later presses do nothing.
void IdentifierPromptSession::finish(PromptAnswer answer, const QString* candidate, const QString* test)
{
    if (!m_request) return;
    if (candidate) m_request->candidateText = *candidate;
    if (test) m_request->testText = *test;
    if (candidate) m_request->duplicateSerial = m_state.duplicateSerial;
    m_answer = answer;
    m_request = nullptr;
}

Result<ContinueOutcome> IdentifierPromptSession::pressContinue(const QString& typedCandidate,
                                                               const QString& typedTest)
{
    if (!m_request) return ContinueOutcome{}; // nothing pending: the press changes nothing
    // The boxes hold no more than their lengths.
    const QString candidate = typedCandidate.left(maxLength(IdentifierBox::Candidate));
    const QString test = typedTest.left(maxLength(IdentifierBox::Test));
    // The cut texts are both checked and written back, so the request receives exactly what was
    // tested. A refusal or a store error leaves the session open.
    auto outcome = m_check.onContinue(candidate, test, m_state);
    if (outcome && outcome->close) finish(PromptAnswer::Accept, &candidate, &test);
    return outcome;
}

void IdentifierPromptSession::pressSkip(const QString& candidate, const QString& test)
{
    finish(PromptAnswer::Skip, &candidate, &test);
}

void IdentifierPromptSession::pressStop(const QString& candidate, const QString& test)
{
    finish(PromptAnswer::Skip, &candidate, &test);
}

void IdentifierPromptSession::windowClosing()
{
    finish(PromptAnswer::Skip, nullptr, nullptr);
}

} // namespace vendrel
