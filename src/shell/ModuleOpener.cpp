/*
 * Looks up window factories and operations by name and runs them. open() builds a window, sizes
 * it, then hands it to the child host or runs it as a modal dialog; run() calls an operation and
 * passes its value on. Unknown names are told to the operator, while exceptions from a factory or
 * operation are logged and become a failed or empty result. The maps and the host are shared
 * through the single object of moduleOpener(), so a name must be registered before it is opened or
 * run.
 */
#include "shell/ModuleOpener.h"

#include "core/ErrorLog.h"
#include "core/MessageBox.h"

#include <QDialog>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QVBoxLayout>
#include <QWidget>

#include <exception>

namespace vendrel {

namespace {

void applySize(QWidget* window, const QVariantMap& properties)
{
    // A missing or non-numeric property reads as 0, so WIDTH 800 without HEIGHT leaves the size
    // the factory gave.
    const int w = properties.value(QStringLiteral("WIDTH")).toInt();
    const int h = properties.value(QStringLiteral("HEIGHT")).toInt();
    if (w > 0 && h > 0) window->resize(w, h);
}

void logFailure(const QString& name, const QString& what)
{
    logError(QStringLiteral("MAIN-OPENMOD"), Error(0, what), {name});
}

} // namespace

void ModuleOpener::registerWindow(const QString& name, WindowMode mode, WindowFactory factory)
{
    m_windows[name] = Entry{mode, std::move(factory)};
}

void ModuleOpener::registerOperation(const QString& name, Operation operation)
{
    m_operations[name] = std::move(operation);
}

void ModuleOpener::unregister(const QString& name)
{
    m_windows.erase(name);
    m_operations.erase(name);
}

void ModuleOpener::clear()
{
    m_windows.clear();
    m_operations.clear();
}

bool ModuleOpener::hasWindow(const QString& name) const
{
    return m_windows.count(name) > 0;
}

bool ModuleOpener::hasOperation(const QString& name) const
{
    return m_operations.count(name) > 0;
}

std::optional<WindowMode> ModuleOpener::modeOf(const QString& name) const
{
    auto it = m_windows.find(name);
    if (it == m_windows.end()) return std::nullopt;
    return it->second.mode;
}

void ModuleOpener::setChildHost(ChildHost host)
{
    m_host = std::move(host);
}

QString ModuleOpener::notAvailableText()
{
    return QStringLiteral("This module is not available in this version.");
}

void ModuleOpener::tellNotAvailable()
{
    messageBox().inform(notAvailableText());
}

OpenResult ModuleOpener::open(const QString& name, const QVariantMap& properties, QWidget* owner)
{
    OpenResult result;
    auto it = m_windows.find(name);
    // A fresh OpenResult already holds NotAvailable, so it is returned untouched.
    if (it == m_windows.end()) {
        tellNotAvailable();
        return result;
    }
    // Copies: the factory may register or unregister windows while it runs.
    const Entry entry = it->second;

    QWidget* window = nullptr;
    try {
        window = entry.factory(properties, owner);
    } catch (const std::exception& e) {
        logFailure(name, QString::fromLocal8Bit(e.what()));
    } catch (...) {
        logFailure(name, QStringLiteral("unknown failure"));
    }
    // A factory that threw and one that returned null both end here; only the exception is logged
    // by this method.
    if (!window) {
        result.status = OpenStatus::Failed;
        return result;
    }
    // Tested before applySize, so WIDTH and HEIGHT do not resize a window already on screen, and
    // the host is not asked to take it in again.
    if (entry.mode == WindowMode::Child && window->isVisible()) {
        // A module that keeps one window at a time hands back the one on
        // screen: it comes forward as it is.
        if (auto* frame = qobject_cast<QMdiSubWindow*>(window->parentWidget())) {
            if (QMdiArea* area = frame->mdiArea()) area->setActiveSubWindow(frame);
        }
        window->raise();
        window->activateWindow();
        result.status = OpenStatus::Opened;
        result.window = window;
        return result;
    }
    applySize(window, properties);

    if (entry.mode == WindowMode::Child) {
        const bool hosted = m_host ? m_host(window, name) : false;
        if (!hosted) {
            window->setAttribute(Qt::WA_DeleteOnClose);
            window->show();
        }
        result.status = OpenStatus::Opened;
        result.window = window;
        return result;
    }

    // Modal over its owner.
    auto* dialog = qobject_cast<QDialog*>(window);
    // A plain widget has no exec(), so it is wrapped in a dialog that takes over its title and its
    // size, including one set by applySize.
    if (!dialog) {
        dialog = new QDialog(owner);
        dialog->setWindowTitle(window->windowTitle());
        auto* layout = new QVBoxLayout(dialog);
        layout->setContentsMargins(0, 0, 0, 0);
        window->setParent(dialog);
        layout->addWidget(window);
        dialog->resize(window->size());
    } else if (!dialog->parentWidget() && owner) {
        // Passing the flags keeps the dialog a separate window; setParent with the parent alone
        // would reset them and embed it in owner.
        dialog->setParent(owner, dialog->windowFlags() | Qt::Dialog);
    }
    dialog->setModal(true);
    // The dialog can be deleted while exec() runs, for example through WA_DeleteOnClose. The guard
    // is null then, which prevents a second delete.
    QPointer<QDialog> guard(dialog);
    result.dialogResult = dialog->exec();
    if (guard) delete guard.data();
    result.status = OpenStatus::Opened;
    return result;
}

std::optional<QVariant> ModuleOpener::run(const QString& name, const QVariantMap& arguments, QWidget* owner)
{
    auto it = m_operations.find(name);
    if (it == m_operations.end()) {
        tellNotAvailable();
        return std::nullopt;
    }
    // Copied so that the callable outlives a change to its own registration while it runs.
    const Operation operation = it->second;
    try {
        // An operation that returns false still gives a filled optional; an empty one means an
        // unknown name or an exception.
        return operation(arguments, owner);
    } catch (const std::exception& e) {
        logFailure(name, QString::fromLocal8Bit(e.what()));
    } catch (...) {
        logFailure(name, QStringLiteral("unknown failure"));
    }
    return std::nullopt;
}

ModuleOpener& moduleOpener()
{
    static ModuleOpener opener;
    return opener;
}

} // namespace vendrel
