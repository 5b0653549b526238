#pragma once

#include "platform/ProgressObserver.h"

#include <QApplication>
#include <QLabel>
#include <QProgressBar>

#include <algorithm>

namespace vendrel {

// Long work of the data tab on the window's bar and status label; the
// window repaints between rows. A report without a text keeps the label.
class WindowProgress final : public ProgressObserver
{
public:
    WindowProgress(QProgressBar* bar, QLabel* status) : m_bar(bar), m_status(status) {}
    ~WindowProgress() override
    {
        if (m_bar) m_bar->setValue(0);
    }
    WindowProgress(const WindowProgress&) = delete;
    WindowProgress& operator=(const WindowProgress&) = delete;
    void progress(int done, int total, const QString& what) override
    {
        if (m_bar) {
            m_bar->setMaximum(std::max(total, 1));
            m_bar->setValue(done);
        }
        if (m_status && !what.isEmpty()) m_status->setText(what);
        QApplication::processEvents();
    }

private:
    QProgressBar* m_bar;
    QLabel* m_status;
};

} // namespace vendrel
