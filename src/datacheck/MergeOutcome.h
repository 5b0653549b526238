#pragma once

#include "platform/Error.h"

#include <QString>

namespace vendrel {

// How a merge of the data window ended. A refusal stops before anything is
// written and carries the operator's message (a language text, by number,
// so the window knows which control it concerns); a failure is a statement
// or file operation that went wrong, after which nothing of the merge stays.
struct MergeOutcome
{
    enum class Kind
    {
        Done,
        Refused,
        Failed
    };
    Kind kind = Kind::Done;
    int textNumber = 0; // the refusal's language text
    QString message;    // the refusal's text, or the failure's description
    int errorNumber = 0;

    static MergeOutcome done() { return {}; }
    // The language text `number` (English default given) as a refusal.
    static MergeOutcome refused(int number, const QString& english);
    // A refusal in a fixed English text.
    static MergeOutcome refusedPlain(const QString& text);
    static MergeOutcome failed(const Error& error);

    bool isDone() const { return kind == Kind::Done; }
    bool isRefused() const { return kind == Kind::Refused; }
    bool isFailed() const { return kind == Kind::Failed; }
    // A failure as the operator sees it: "ERROR#" with the number, a
    // carriage return and the description.
    QString failureText() const;
};

} // namespace vendrel
