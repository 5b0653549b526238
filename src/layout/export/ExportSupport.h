#pragma once

#include "platform/Error.h"
#include "platform/ProgressObserver.h"

#include <QString>

namespace vendrel {

// A layout export steps the progress of its work (the designer's second
// progress bar follows the cells of a block) through these; the export
// works without one. Shows 0 of `total`, and says the steps are over.
void startProgress(ProgressObserver* progress, int total);
void hideProgress(ProgressObserver* progress);

// The progress of a whole export (the designer's first progress bar): shown
// at 0 of its maximum when made, one report per step, so that a window
// answers a click on STOP exactly at the steps; filled and hidden by end().
// Every call does nothing without an observer.
class ExportSteps
{
public:
    ExportSteps(ProgressObserver* observer, int maximum);
    void step(int count = 1);
    void end();
    int value() const { return m_value; }
    int maximum() const { return m_maximum; }

private:
    ProgressObserver* m_observer;
    int m_maximum;
    int m_value = 0;
};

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
    // When set, the message as it is told, in place of the one below.
    QString message;

    // "Error <number> (<description>) in procedure <procedure>"
    QString text() const;
};

} // namespace vendrel
