#pragma once

#include <QApplication>
#include <QObject>
#include <QTimer>

#include <functional>
#include <memory>

namespace vendrel {

// A modal dialog runs its own event loop, so a test can only act on it from
// a timer; this one waits up to two seconds for the dialog of the given kind.
template <typename Dialog> void whenModalOpen(const std::function<void(Dialog*)>& action)
{
    auto* timer = new QTimer;
    timer->setInterval(5);
    auto tries = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, [timer, tries, action] {
        auto* box = qobject_cast<Dialog*>(QApplication::activeModalWidget());
        if (!box && ++*tries < 400) return;
        timer->stop();
        timer->deleteLater();
        if (box) action(box);
    });
    timer->start();
}

} // namespace vendrel
