/*
 * Turns an arithmetic text into a list of steps once, then runs that list whenever a value is
 * wanted. The parser walks the text from left to right and emits operands before their operator,
 * so the order of the steps already settles precedence and brackets, and evaluation needs only a
 * stack of doubles. A parse error comes back through Result with the text and the place;
 * evaluation reports failure as an invalid QVariant.
 */
#include "platform/report/ReportCalculation.h"

#include <cmath>

namespace vendrel::report {

// Recursive descent over the usual precedence: a sum of products of
// (possibly negated) numbers, columns and bracketed expressions.
class CalculationParser
{
public:
    explicit CalculationParser(const QString& text) : m_text(text) {}

    Result<Calculation> run()
    {
        m_out.m_text = m_text;
        if (!sum()) return Error(1, m_error);
        // sum() stops at the first character it cannot use, so anything left over is an error: in
        // "2 3" the 3 remains after a complete expression.
        skipBlanks();
        if (m_pos < m_text.size()) {
            failed(QStringLiteral("unexpected \"%1\"").arg(m_text.at(m_pos)));
            return Error(1, m_error);
        }
        return m_out;
    }

private:
    using Step = Calculation::Step;

    bool failed(const QString& what)
    {
        // Positions count from 0 in the code but from 1 in the message.
        const QString place = m_pos < m_text.size() ? QStringLiteral("at character %1").arg(m_pos + 1)
                                                    : QStringLiteral("at the end");
        m_error = QStringLiteral("\"%1\": %2 %3").arg(m_text, what, place);
        return false;
    }

    void skipBlanks()
    {
        while (m_pos < m_text.size() && m_text.at(m_pos).isSpace())
            ++m_pos;
    }
    bool take(QChar c)
    {
        skipBlanks();
        if (m_pos < m_text.size() && m_text.at(m_pos) == c) {
            ++m_pos;
            return true;
        }
        return false;
    }

    bool sum()
    {
        if (!product()) return false;
        for (;;) {
            if (take(QLatin1Char('+'))) {
                if (!product()) return false;
                // The operator is emitted before the next operand is read, which groups from the
                // left: "8 - 3 - 2" becomes 8 3 Subtract 2 Subtract and gives 3.
                m_out.m_steps.push_back({Step::Add});
            } else if (take(QLatin1Char('-'))) {
                if (!product()) return false;
                m_out.m_steps.push_back({Step::Subtract});
            } else {
                return true;
            }
        }
    }

    bool product()
    {
        if (!factor()) return false;
        for (;;) {
            if (take(QLatin1Char('*'))) {
                if (!factor()) return false;
                m_out.m_steps.push_back({Step::Multiply});
            } else if (take(QLatin1Char('/'))) {
                if (!factor()) return false;
                m_out.m_steps.push_back({Step::Divide});
            } else {
                return true;
            }
        }
    }

    bool factor()
    {
        // Negation applies to the next factor alone and may repeat: "-2 * 3" becomes 2 Negate 3
        // Multiply.
        if (take(QLatin1Char('-'))) {
            if (!factor()) return false;
            m_out.m_steps.push_back({Step::Negate});
            return true;
        }
        if (take(QLatin1Char('('))) {
            if (!sum()) return false;
            if (!take(QLatin1Char(')'))) return failed(QStringLiteral("a \")\" is missing"));
            return true;
        }
        skipBlanks();
        const qsizetype start = m_pos;
        // A leading digit or point means a number, so a column name cannot start with a digit:
        // "2AB" reads 2 and leaves AB for run() to reject.
        if (m_pos < m_text.size() && (m_text.at(m_pos).isDigit() || m_text.at(m_pos) == QLatin1Char('.'))) {
            while (m_pos < m_text.size() &&
                   (m_text.at(m_pos).isDigit() || m_text.at(m_pos) == QLatin1Char('.')))
                ++m_pos;
            bool ok = false;
            const double number = m_text.mid(start, m_pos - start).toDouble(&ok);
            if (!ok) {
                // Going back makes the message point at the start of the number, as for "1.2.3".
                m_pos = start;
                return failed(QStringLiteral("a number is written wrongly"));
            }
            m_out.m_steps.push_back({Step::Number, number});
            return true;
        }
        while (m_pos < m_text.size() &&
               (m_text.at(m_pos).isLetterOrNumber() || m_text.at(m_pos) == QLatin1Char('_')))
            ++m_pos;
        if (m_pos == start)
            return failed(m_pos < m_text.size() ? QStringLiteral("unexpected \"%1\"").arg(m_text.at(m_pos))
                                                : QStringLiteral("a number or column is missing"));
        const QString field = m_text.mid(start, m_pos - start);
        m_out.m_steps.push_back({Step::Field, 0, field});
        // A column used twice gives two steps but one entry in the list.
        if (!m_out.m_fields.contains(field)) m_out.m_fields.append(field);
        return true;
    }

    const QString m_text;
    qsizetype m_pos = 0;
    QString m_error;
    Calculation m_out;
};

Result<Calculation> Calculation::parse(const QString& expression)
{
    return CalculationParser(expression).run();
}

QVariant Calculation::evaluate(const std::function<QVariant(const QString& field)>& valueOf) const
{
    std::vector<double> stack;
    for (const Step& step : m_steps) {
        switch (step.kind) {
        case Step::Number:
            stack.push_back(step.number);
            continue;
        case Step::Field: {
            const QVariant v = valueOf(step.field);
            bool ok = false;
            const double d = v.isNull() ? 0 : v.toDouble(&ok);
            stack.push_back(ok ? d : 0);
            continue;
        }
        case Step::Negate:
            stack.back() = -stack.back();
            continue;
        default:
            break;
        }
        // The right operand was pushed last, so it comes off first, and the result replaces the
        // left one in place: 8, 3 with Subtract leaves 5.
        const double right = stack.back();
        stack.pop_back();
        double& left = stack.back();
        switch (step.kind) {
        case Step::Add:
            left += right;
            break;
        case Step::Subtract:
            left -= right;
            break;
        case Step::Multiply:
            left *= right;
            break;
        case Step::Divide:
            if (right == 0) return {};
            left /= right;
            break;
        default:
            break;
        }
    }
    // A result that overflowed to infinity is dropped like a division by 0. A Calculation without
    // steps leaves the stack empty and gives no value either.
    return stack.size() == 1 && std::isfinite(stack.front()) ? QVariant(stack.front()) : QVariant();
}

} // namespace vendrel::report
