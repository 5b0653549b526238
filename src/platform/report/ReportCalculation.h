#pragma once

#include "platform/Error.h"

#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <vector>

namespace vendrel::report {

// The arithmetic of a template's "calculate" text: numbers, columns of the
// row, + - * / and parentheses ("100 * RIGHTCNT / (RIGHTCNT + WRONGCNT)").
// An empty value, or a text that is no number, counts as 0; a division by 0
// gives no value, so the element shows nothing rather than a made-up figure.
class Calculation
{
public:
    // Reads the expression; the error says what is wrong and where.
    static Result<Calculation> parse(const QString& expression);

    // The columns the expression reads, in the order they appear.
    const QStringList& fields() const { return m_fields; }
    const QString& text() const { return m_text; }

    // The result as a number, or an invalid value after a division by 0.
    QVariant evaluate(const std::function<QVariant(const QString& field)>& valueOf) const;

private:
    // Reverse Polish order: operands pushed, operators applied to the top.
    struct Step
    {
        enum Kind
        {
            Number,
            Field,
            Add,
            Subtract,
            Multiply,
            Divide,
            Negate
        };
        Kind kind = Number;
        double number = 0;
        QString field;
    };
    friend class CalculationParser;

    QString m_text;
    std::vector<Step> m_steps;
    QStringList m_fields;
};

} // namespace vendrel::report
