#pragma once

#include "platform/Error.h"

#include <QString>

namespace vendrel {

// The progress indicator a layout export steps through the cells of a block
// (the designer's second progress bar); the export works without one.
class ExportProgress
{
public:
    virtual ~ExportProgress() = default;
    virtual void setMaximum(int maximum) = 0;
    virtual void setValue(int value) = 0;
    virtual int value() const = 0;
    virtual void setVisible(bool visible) = 0;
};

// Shows the indicator from 0 to maximum, and hides it again; both do nothing
// without an indicator.
void startProgress(ExportProgress* progress, int maximum);
void hideProgress(ExportProgress* progress);

// Error numbers of the document exports, with the texts the program shows for them.
namespace ExportErrors {
constexpr int InvalidCall = 5;    // invalid procedure call or argument
constexpr int SubscriptRange = 9; // no element of that name
constexpr int TypeMismatch = 13;  // a value that does not convert
constexpr int ObjectNotSet = 91;  // an object that was never made
Error invalidCall(const QString& detail = {});
Error subscriptOutOfRange();
Error typeMismatch();
Error objectNotSet();
// Timeline marks on a grid whose vertical spacing rounds to no whole dot.
Error timelineTooFine(double spacingY);
} // namespace ExportErrors

// A step of a layout export that failed, named by the procedure the
// operator's message gives.
struct ExportFailure
{
    Error error;
    QString procedure;

    // "Error <number> (<description>) in procedure <procedure>"
    QString text() const;
};

} // namespace vendrel
