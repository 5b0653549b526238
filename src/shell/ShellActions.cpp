/*
 * Connects the shell to the desktop: it builds addresses below the configured web site, opens
 * them, shows files in the file manager and launches the scan program. Page addresses go through
 * makerPage, which puts makerSite in front of a path. For scanning, scanProgram reads the settings
 * and startScanProgram checks and launches what they name.
 */
#include "shell/ShellActions.h"

#include "core/InstallSettings.h"
#include "core/RunState.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

namespace vendrel {

QString makerSite()
{
    QString site = InstallSettings::value(runState().appPath, QStringLiteral("Web/Site"),
                                          QStringLiteral("https://vendrel.example.org"))
                       .toString()
                       .trimmed();
    // The page paths begin with a slash, so trailing ones are dropped here: "host//" and
    // "/support.htm" join as "host/support.htm".
    while (site.endsWith(QLatin1Char('/')))
        site.chop(1);
    return site;
}

QUrl makerPage(const QString& pathAndQuery)
{
    return QUrl(makerSite() + pathAndQuery);
}

QUrl helpPageUrl()
{
    return makerPage(QStringLiteral("/webinfo/Help.aspx?ModuleId=11&TopID=173&GRP=DUZ"));
}

QUrl supportPageUrl()
{
    return makerPage(QStringLiteral("/support.htm"));
}

void openAddress(const QUrl& url)
{
    if (url.isValid()) QDesktopServices::openUrl(url);
}

void showInFolder(const QString& path)
{
    const QFileInfo item(path);
    // A path that does not exist skips the file manager call and goes to the fallback, which opens
    // the folder it would be in.
    if (item.exists()) {
        // dbus-send splits an array at commas, which a file URL may hold.
        const QString url = QUrl::fromLocalFile(item.absoluteFilePath())
                                .toString(QUrl::FullyEncoded)
                                .replace(QLatin1Char(','), QStringLiteral("%2C"));
        QProcess call;
        call.start(QStringLiteral("dbus-send"),
                   {QStringLiteral("--session"), QStringLiteral("--print-reply"),
                    QStringLiteral("--reply-timeout=3000"),
                    QStringLiteral("--dest=org.freedesktop.FileManager1"),
                    QStringLiteral("/org/freedesktop/FileManager1"),
                    QStringLiteral("org.freedesktop.FileManager1.ShowItems"),
                    QStringLiteral("array:string:") + url, QStringLiteral("string:")});
        // This blocks the calling thread. The 4000 ms wait exceeds the 3000 ms reply timeout, so
        // dbus-send can normally give up by itself and report that through its exit code.
        if (call.waitForFinished(4000) && call.exitStatus() == QProcess::NormalExit && call.exitCode() == 0)
            return;
        call.kill();
        call.waitForFinished(1000);
    }
    openAddress(QUrl::fromLocalFile(item.isDir() ? path : item.absolutePath()));
}

ScanProgram scanProgram()
{
    const QString folder = runState().appPath;
    ScanProgram s;
    s.program =
        InstallSettings::value(folder, QStringLiteral("Scanner/Program"), QStringLiteral("simple-scan"))
            .toString()
            .trimmed();
    const QString args =
        InstallSettings::value(folder, QStringLiteral("Scanner/Arguments"), QString()).toString();
    // Double quotes keep words together: --device "flat bed" becomes two arguments, not three.
    s.arguments = QProcess::splitCommand(args);
    return s;
}

bool startScanProgram(const ScanProgram& scan, QString* message)
{
    // message may be null; it is written only on failure, so a successful start leaves the
    // caller's text as it was.
    auto fail = [&](const QString& text) {
        if (message) *message = text;
        return false;
    };
    if (scan.program.isEmpty())
        return fail(QStringLiteral("No scan program is set for this installation.\r\n"
                                   "Name one in install.ini (section Scanner, key Program)."));
    // A bare name is looked up on the search path; a path must name a program.
    const QString found = scan.program.contains(QLatin1Char('/'))
                              ? (QFileInfo(scan.program).isExecutable() ? scan.program : QString())
                              : QStandardPaths::findExecutable(scan.program);
    // A path that is not executable and a bare name missing from the search path both arrive here
    // as an empty string.
    if (found.isEmpty())
        return fail(QStringLiteral("The scan program \"%1\" was not found.\r\n"
                                   "Install it, or name another scan program in install.ini "
                                   "(section Scanner, key Program).")
                        .arg(scan.program));
    // Success means only that the process was launched; it runs on independently and its exit code
    // is not seen here.
    if (!QProcess::startDetached(found, scan.arguments))
        return fail(QStringLiteral("The scan program \"%1\" could not be started.").arg(scan.program));
    return true;
}

} // namespace vendrel
