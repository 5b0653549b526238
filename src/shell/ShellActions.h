#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

namespace vendrel {

// The maker's web site (install.ini "Web/Site"); pages are addressed by
// their fixed path below it.
QString makerSite();
QUrl makerPage(const QString& pathAndQuery);
// The program's help page and the support page of the contact link.
QUrl helpPageUrl();
QUrl supportPageUrl();
// Asks the desktop to open an address; a failure is not reported.
void openAddress(const QUrl& url);
// Opens the folder that holds a file or folder with that item selected,
// through the desktop's file manager call (org.freedesktop.FileManager1
// ShowItems, sent by dbus-send). Where no file manager answers it, the
// folder of a file, or the folder itself, is opened as openAddress does.
void showInFolder(const QString& path);

// The scan program of the installation (install.ini "Scanner/Program",
// default simple-scan) and its arguments ("Scanner/Arguments", split as a
// command line, never run through a shell).
struct ScanProgram
{
    QString program;
    QStringList arguments;
};
ScanProgram scanProgram();

// Starts the scan program as a separate process. False with the reason in
// *message when it is missing or cannot start.
bool startScanProgram(const ScanProgram& scan, QString* message);

} // namespace vendrel
