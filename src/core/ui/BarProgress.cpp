/*
 * Drives a progress bar and an optional label from progress reports, with options deciding each
 * reaction. Reports pass a filter for missing totals, move the bar, then update the label and run
 * pending events; the quiet variant stops after the bar. The end state is applied on request and
 * again at destruction, so the widgets must outlive this object.
 */
#include "core/ui/BarProgress.h"

#include <QApplication>
#include <QLabel>
#include <QProgressBar>

#include <algorithm>

namespace vendrel {

BarProgress::BarProgress(QProgressBar* bar, QLabel* label, BarProgressOptions options)
    : m_bar(bar), m_label(label), m_options(options)
{
    if (!m_bar) return;
    if (m_options.atStart == BarProgressOptions::Start::ShowEmpty) m_bar->setValue(0);
    if (m_options.atStart != BarProgressOptions::Start::Leave) m_bar->show();
}

BarProgress::~BarProgress()
{
    finished();
}

void BarProgress::finished()
{
    if (!m_bar) return;
    if (m_options.atEnd == BarProgressOptions::End::Hide) m_bar->hide();
    if (m_options.atEnd == BarProgressOptions::End::Empty) m_bar->setValue(0);
}

void BarProgress::moveBar(int done, int total)
{
    using NoTotal = BarProgressOptions::NoTotal;
    if (m_bar && (total > 0 || m_options.withoutTotal == NoTotal::OneStep)) {
        const int maximum = std::max(total, 1);
        // The maximum is set first because the new value is checked against it: 50 of 100 would be
        // dropped while the maximum was still 10.
        m_bar->setMaximum(maximum);
        // QProgressBar drops a value outside its range.
        m_bar->setValue(m_options.clampValue ? std::clamp(done, 0, maximum) : done);
        if (m_options.showOnReport) m_bar->show();
    } else if (m_bar && m_options.showWithoutTotal) {
        // Reached without a total when the bar keeps its figures.
        m_bar->show();
    }
}

void BarProgress::progress(int done, int total, const QString& what)
{
    if (total <= 0 && m_options.withoutTotal == BarProgressOptions::NoTotal::Ignore) return;
    moveBar(done, total);
    if (m_label && (!what.isEmpty() || m_options.emptyTextClearsLabel)) m_label->setText(what);
    switch (m_options.events) {
    case BarProgressOptions::Events::None:
        break;
    case BarProgressOptions::Events::AllButInput:
        QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        break;
    case BarProgressOptions::Events::All:
        // Handlers for clicks may run inside this call, so the reporting code must expect state to
        // change between reports.
        QApplication::processEvents();
        break;
    }
}

void BarProgress::quietProgress(int done, int total)
{
    if (total <= 0 && m_options.withoutTotal == BarProgressOptions::NoTotal::Ignore) return;
    moveBar(done, total);
}

} // namespace vendrel
