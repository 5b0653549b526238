/*
 * Gives the layout exports their progress reporting and their error values. ExportSteps reports
 * zero when made, counts up through step, and jumps to its maximum in end before telling the
 * observer that it is finished.
 */
#include "layout/export/ExportSupport.h"

namespace vendrel {

void startProgress(ProgressObserver* progress, int total)
{
    if (progress) progress->progress(0, total, QString());
}

void hideProgress(ProgressObserver* progress)
{
    if (progress) progress->finished();
}

ExportSteps::ExportSteps(ProgressObserver* observer, int maximum) : m_observer(observer), m_maximum(maximum)
{
    startProgress(m_observer, m_maximum);
}

void ExportSteps::step(int count)
{
    // Steps are reported one at a time even for a larger count; a count of zero or below reports
    // nothing. The value is not held at the maximum.
    for (int i = 0; i < count; ++i) {
        ++m_value;
        if (m_observer) m_observer->progress(m_value, m_maximum, QString());
    }
}

void ExportSteps::end()
{
    // Fills the bar even when fewer steps than planned were taken.
    m_value = m_maximum;
    if (m_observer) m_observer->progress(m_value, m_maximum, QString());
    hideProgress(m_observer);
}

namespace ExportErrors {

Error invalidCall(const QString& detail)
{
    QString text = QStringLiteral("Invalid procedure call or argument");
    if (!detail.isEmpty()) text += QStringLiteral(": ") + detail;
    return Error(InvalidCall, text);
}

Error subscriptOutOfRange()
{
    return Error(SubscriptRange, QStringLiteral("Subscript out of range"));
}

Error typeMismatch()
{
    return Error(TypeMismatch, QStringLiteral("Type mismatch"));
}

Error objectNotSet()
{
    return Error(ObjectNotSet, QStringLiteral("Object variable or With block variable not set"));
}

Error timelineTooFine(double spacingY)
{
    return invalidCall(
        QStringLiteral("a vertical grid spacing of %1 dots is too small for timeline marks; it "
                       "must be more than half a dot")
            .arg(spacingY));
}

} // namespace ExportErrors

QString ExportFailure::text() const
{
    if (!message.isEmpty()) return message;
    // The last two texts are filled in by one call, so a "%3" inside the error description is not
    // taken for the procedure's place.
    return QStringLiteral("Error %1 (%2) in procedure %3")
        .arg(error.number)
        .arg(error.description, procedure);
}

} // namespace vendrel
