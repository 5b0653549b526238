/*
 * Turns the questions of one group into outcomes and totals. scoreGroup() goes through them in
 * order and lets the linked rule, the attempt limit or scoreQuestion() settle each one, then
 * passes the score to GroupTotals::add(), which keeps counts, mark and number lists in step. The
 * totals of a later pass can be joined on with append(). The minimum mark is a separate step that
 * scoreGroup() does not take.
 */
#include "scoring/GroupScoring.h"

#include <QStringList>

namespace vendrel::scoring {

void appendToList(QString& list, const QString& item)
{
    if (!list.isEmpty()) list += QLatin1Char(',');
    list += item;
}

QString joinLists(const QString& first, const QString& second)
{
    if (first.isEmpty()) return second;
    if (second.isEmpty()) return first;
    return first + QLatin1Char(',') + second;
}

void GroupTotals::add(const QuestionScore& score, const QString& questionNumber)
{
    if (score.right) {
        ++right;
        appendToList(rightList, questionNumber);
    }
    if (score.wrong) {
        ++wrong;
        appendToList(wrongList, questionNumber);
    }
    if (score.left) {
        ++left;
        appendToList(leftList, questionNumber);
    }
    if (score.cancelled) {
        ++cancelled;
        appendToList(cancelledList, questionNumber);
    }
    mark += score.mark;
}

void GroupTotals::append(const GroupTotals& later)
{
    right += later.right;
    wrong += later.wrong;
    left += later.left;
    cancelled += later.cancelled;
    mark += later.mark;
    rightList = joinLists(rightList, later.rightList);
    wrongList = joinLists(wrongList, later.wrongList);
    leftList = joinLists(leftList, later.leftList);
    cancelledList = joinLists(cancelledList, later.cancelledList);
}

QString sheetIdentity(const QString& formId, int sheetNumber)
{
    return sheetNumber > 0 ? formId + QLatin1Char('_') + QString::number(sheetNumber) : formId;
}

MinimumMarks MinimumMarks::fromSetting(const QString& value)
{
    MinimumMarks m;
    // Without a comma the rule stays off. "1,5" switches it on with the minimum 5, while "0,5"
    // keeps the 5 but leaves it off.
    if (!value.contains(QLatin1Char(','))) return m;
    const QStringList items = value.split(QLatin1Char(','));
    m.enabled = int(leadingNumber(items.value(0))) == 1;
    m.minimum = float(leadingNumber(items.value(1)));
    return m;
}

double MinimumMarks::apply(double total) const
{
    // With the minimum 0, a total of -1.5 becomes 0 and 2 stays 2. The negated test also turns a
    // NaN total into the minimum.
    if (enabled && !(float(total) > minimum)) return double(minimum);
    return total;
}

ScoredGroup scoreGroup(const std::vector<GroupQuestion>& questions, const SchemeNameRules& rules,
                       const SchemeValues& scheme, Pass pass)
{
    ScoredGroup out;
    // Sized in advance so that questions after the break keep an empty entry at their own index.
    out.questions.resize(questions.size());
    int attempts = 0;
    for (size_t i = 0; i < questions.size(); ++i) {
        const GroupQuestion& q = questions[i];
        QuestionScore score;
        // Tested before the attempt limit, so a failed link uses up no attempt and still counts as
        // wrong once the limit is reached. A question without a stored base code is scored like
        // any other.
        if (pass == Pass::Linked && q.baseCode && *q.baseCode != QLatin1String("R")) {
            // The base question was not right: wrong, without deduction.
            score.wrong = true;
        } else if (!rules.marksFromSheet && rules.attemptLimit > 0 && attempts >= rules.attemptLimit) {
            // With a limit of 2, two keyed and answered questions use it up, and the next one
            // stops the loop even if it is blank.
            break; // this and the later questions get no outcome
        } else {
            // A cancelled question (no key) is not an attempt.
            if (!rules.marksFromSheet && rules.attemptLimit > 0 && !q.key.isEmpty() && !q.readValue.isEmpty())
                ++attempts;
            score = scoreQuestion(QuestionInput{q.key, q.blockType, q.readValue, rules, scheme});
        }
        out.totals.add(score, q.number);
        out.questions[i] = score;
    }
    return out;
}

} // namespace vendrel::scoring
