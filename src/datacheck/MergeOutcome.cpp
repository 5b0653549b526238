/*
 * Builds the refusals and failures that the merges return, filling for each only the fields that
 * belong to its kind, and words a failure for the operator.
 */
#include "datacheck/MergeOutcome.h"

#include "core/Language.h"

namespace vendrel {

MergeOutcome MergeOutcome::refused(int number, const QString& english)
{
    MergeOutcome o;
    o.kind = Kind::Refused;
    o.textNumber = number;
    o.message = languageText(number, english);
    return o;
}

MergeOutcome MergeOutcome::refusedPlain(const QString& text)
{
    MergeOutcome o;
    o.kind = Kind::Refused;
    // textNumber stays 0, since a fixed text has no language number.
    o.message = text;
    return o;
}

MergeOutcome MergeOutcome::failed(const Error& error)
{
    MergeOutcome o;
    o.kind = Kind::Failed;
    o.errorNumber = error.number;
    o.message = error.description;
    return o;
}

QString MergeOutcome::failureText() const
{
    return QStringLiteral("ERROR#") + QString::number(errorNumber) + QLatin1Char('\r') + message;
}

} // namespace vendrel
