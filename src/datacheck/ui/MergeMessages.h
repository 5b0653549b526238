#pragma once

#include "core/ErrorLog.h"
#include "core/MessageBox.h"
#include "datacheck/MergeOutcome.h"

namespace vendrel {

// Tells the operator why a merge stopped: a refusal with the exclamation
// icon, a failure as "ERROR#" with the critical icon (and in the error log
// under the merge's tag). Nothing for a merge that was done.
inline void showMergeStop(const MergeOutcome& outcome, const QString& logTag)
{
    if (outcome.isFailed()) {
        logError(logTag, Error(outcome.errorNumber, outcome.message));
        messageBox().reportError(outcome.failureText());
    } else if (outcome.isRefused()) {
        messageBox().warn(outcome.message);
    }
}

} // namespace vendrel
