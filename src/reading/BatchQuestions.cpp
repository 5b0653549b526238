/*
 * Settles the numbers a reading batch needs before it starts: a sheet's latest key test, the
 * default test and the first AUTO ID. The two asking functions loop over an input box and a
 * follow-up question, both passed in as callables, until the answer is valid or the operator
 * declines. They keep no state between calls.
 */
#include "reading/BatchQuestions.h"

#include "core/Database.h"
#include "core/Language.h"
#include "platform/db/SqlDialect.h"

#include <cmath>

namespace vendrel {

namespace {

// Without anyone to ask, no button is pressed: the batch ends.
MessageAnswer askWith(const AskOperator& question, const QString& text, MessageButtons buttons)
{
    if (!question) return MessageAnswer::NotShown;
    MessageRequest r;
    r.text = text;
    r.buttons = buttons;
    r.icon = MessageIcon::Question;
    return question(r);
}

} // namespace

Result<qint64> latestKeyTestOfSheet(const Connection& dataDb, qint64 sheetId)
{
    auto q = database().query(
        QStringLiteral("SELECT EXID FROM T603ANSWER WHERE SHEETID=? ORDER BY EXID DESC, ID DESC"), dataDb,
        {sheetId});
    if (!q)
        return Error(-1, QStringLiteral("The key rows of sheet %1 could not be read: %2")
                             .arg(sheetId)
                             .arg(q.error().description));
    // Only the first row matters, as the query sorts the highest test to the front; a NULL test
    // there counts as none.
    if (q->eof() || q->value(0).isNull()) return qint64(0);
    return q->value(0).toLongLong();
}

std::optional<qint64> askDefaultTest(qint64 proposal, const AskText& ask, const AskOperator& question)
{
    for (;;) {
        const std::optional<QString> typed = ask(QStringLiteral("Enter the Default Test ID:"),
                                                 QStringLiteral("Test ID"), QString::number(proposal));
        // A dismissed box counts as 0 and so leads to the question below, not straight out. The
        // sign is dropped and the cast cuts the fraction: -12.7 gives test 12, while 0.5 is
        // invalid.
        const double value = typed ? std::fabs(SqlDialect::leadingNumberSkippingBlanks(*typed)) : 0;
        // A test number beyond what the tables hold is no test either.
        if (value >= 1 && value < 9.0e15) return qint64(value);
        const MessageAnswer again = askWith(
            question, languageText(597, QStringLiteral("INVALID TEST ID, DO YOU WANT TO ENTER AGAIN?")),
            MessageButtons::YesNo);
        // NotShown lands here too, so a missing question callable cannot make the loop spin.
        if (again != MessageAnswer::Yes) return std::nullopt;
    }
}

Result<AutoIdStart> askAutoIdStart(const std::function<Result<qint64>()>& nextFree, const AskText& ask,
                                   const AskOperator& question)
{
    for (;;) {
        auto next = nextFree();
        if (!next) return next.error();
        const std::optional<QString> typed = ask(QStringLiteral("ENTER THE STARTING NUMBER OF AUTO ID :"),
                                                 QStringLiteral("AUTO ID"), QString::number(*next));
        // Rounded, where askDefaultTest() cuts: 12.5 gives 13.
        const double value =
            typed ? std::round(std::fabs(SqlDialect::leadingNumberSkippingBlanks(*typed))) : 0;
        AutoIdStart out;
        // A number too large for the cast becomes 0, which is below any positive next number and
        // so is asked about.
        out.start = value < 9.0e15 ? qint64(value) : 0;
        if (out.start >= *next) return out;
        const QString message =
            languageText(599, QStringLiteral("INVALID STARTING NUMBER OF AUTO ID!")) +
            QStringLiteral("\r\r") +
            languageText(601, QStringLiteral("PRESS [YES] IF YOU WANT TO ENTER AGAIN.")) +
            QStringLiteral("\r") +
            languageText(602, QStringLiteral("PRESS [NO] TO CONTINUE WITH DEFAULT NUMBER.")) +
            QStringLiteral("\r") + languageText(603, QStringLiteral("PRESS [CANCEL] TO CANCEL READING."));
        const MessageAnswer choice = askWith(question, message, MessageButtons::YesNoCancel);
        if (choice == MessageAnswer::Yes) continue;
        // The typed number is returned as it is: with 120 free next and 50 typed, start is 50.
        if (choice == MessageAnswer::No) return out;
        // Reached by Cancel and by no answer. start still holds the typed number, so callers must
        // test cancelled first.
        out.cancelled = true;
        return out;
    }
}

} // namespace vendrel
