#pragma once

#include <QPointer>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <functional>
#include <map>
#include <optional>

class QWidget;

namespace vendrel {

// Names under which the module windows and operations are registered: the
// names the program gives its windows, so that callers read like the rest
// of the code ("OMRFORM" with READERTYPE 1, "CHECKDATA" with FORMTYPE 0).
namespace modules {
inline const QString TEST = QStringLiteral("TEST");
inline const QString ANSWER = QStringLiteral("ANSWER");
inline const QString OMRFORM = QStringLiteral("OMRFORM");
inline const QString REPOMR = QStringLiteral("REPOMR");
inline const QString CHECKDATA = QStringLiteral("CHECKDATA");
inline const QString MASTER = QStringLiteral("MASTER");
inline const QString DESIGN = QStringLiteral("DESIGN");
// Windows the answer-key window opens: marking schemes, question tagging
// (property TextTEST: the test), option-wise marks (property Tag: the test)
// and scaled scores.
inline const QString QTYPE = QStringLiteral("QTYPE");
inline const QString QMAP = QStringLiteral("QMAP");
inline const QString OPTIONMARK = QStringLiteral("OPTIONMARK");
inline const QString SCALED = QStringLiteral("SCALED");
// Operations (no window of their own for the caller to hold).
// ONLINELOGIN.ShowLogin: result true when a branch login succeeded.
inline const QString ONLINELOGIN_ShowLogin = QStringLiteral("ONLINELOGIN.ShowLogin");
// DESIGN.DownloadSheetLayouts_Kestrow: a station's download of the
// installation's own layouts (prefix = site code) from the layout server,
// keeping the local layouts the server does not hold; result true when done.
inline const QString DESIGN_DownloadSheetLayouts = QStringLiteral("DESIGN.DownloadSheetLayouts_Kestrow");
// DESIGN.DownloadSheetLayouts_Vendrel: the support menu's download of all the
// installation's own layouts, which replace every local layout once the
// server has answered; result true when done.
inline const QString DESIGN_DownloadAllSheetLayouts = QStringLiteral("DESIGN.DownloadSheetLayouts_Vendrel");
} // namespace modules

// How a registered window is shown.
enum class WindowMode
{
    Child, // a child window inside the main window's workspace
    Modal  // modal over its owner; open() returns when it has closed
};

enum class OpenStatus
{
    Opened,
    NotAvailable,
    Failed
};

struct OpenResult
{
    OpenStatus status = OpenStatus::NotAvailable;
    // The child window (null for a modal window, which is gone when open() returns).
    QPointer<QWidget> window;
    // The exec() result of a modal dialog.
    int dialogResult = 0;
    bool ok() const { return status == OpenStatus::Opened; }
};

// The registry of module windows: the main window and any module open a
// window of another module by its name and properties, without linking that
// module's library. The program fills it at start-up (app/RegisterModules).
//
// Properties are the values a caller sets before the window shows:
// READERTYPE, FORMTYPE, the preferences window's (PreferencesRequest) ...
// A factory applies them to the window it builds. WIDTH and HEIGHT
// (pixels), when given, size the window after the factory built it.
class ModuleOpener
{
public:
    // Builds the window. owner: the caller's window (the owner of a modal
    // window); child windows are reparented into the workspace.
    using WindowFactory = std::function<QWidget*(const QVariantMap& properties, QWidget* owner)>;
    // An operation of a module that is not a window of its own.
    using Operation = std::function<QVariant(const QVariantMap& arguments, QWidget* owner)>;
    // Takes a child window into the main window's workspace and shows it;
    // false when it could not.
    using ChildHost = std::function<bool(QWidget* window, const QString& name)>;

    void registerWindow(const QString& name, WindowMode mode, WindowFactory factory);
    void registerOperation(const QString& name, Operation operation);
    void unregister(const QString& name);
    void clear();

    bool hasWindow(const QString& name) const;
    bool hasOperation(const QString& name) const;
    std::optional<WindowMode> modeOf(const QString& name) const;

    // Opens the window: as a child of the main window (through the child
    // host; a top-level window when there is none) or modally over owner.
    // A child window factory that hands back its window already on screen
    // (one window at a time) has it brought forward instead.
    // A name that is not registered tells the operator that the module is
    // not available in this version and gives NotAvailable.
    OpenResult open(const QString& name, const QVariantMap& properties = {}, QWidget* owner = nullptr);

    // Runs an operation; nothing (after telling the operator) when it is not registered.
    std::optional<QVariant> run(const QString& name, const QVariantMap& arguments = {},
                                QWidget* owner = nullptr);

    void setChildHost(ChildHost host);
    bool hasChildHost() const { return static_cast<bool>(m_host); }

    // The message shown for a module that is not part of this version.
    static QString notAvailableText();
    static void tellNotAvailable();

private:
    struct Entry
    {
        WindowMode mode = WindowMode::Child;
        WindowFactory factory;
    };
    std::map<QString, Entry> m_windows;
    std::map<QString, Operation> m_operations;
    ChildHost m_host;
};

// The program's one registry.
ModuleOpener& moduleOpener();

} // namespace vendrel
