#pragma once

#include <QString>

class QWidget;

namespace vendrel {

// Registry values by full path ("HKEY_CURRENT_USER\Software\Brisko\GEXIDS"),
// kept in per-user QSettings: "HKEY_CURRENT_USER\Software\<Org>\<name>" is
// the value <name> of the native settings of organisation <Org>. Every
// failure is silent; a missing value reads as the empty text.
class CMA
{
public:
    void KeyCreate(const QString& Folder, const QString& Value);
    void KeyCreateDWORD(const QString& Folder, int Value);
    QString fKEYGET(const QString& Value);
    void KeyDelete(const QString& Value);

    // Asks the operator for a folder through the installed folder picker;
    // the empty text when the operator cancels (or no picker is installed).
    QString fGETDIRVIEW(QWidget* odtvOwnerhwnd, const QString& odtvTitle);

    // PROGRAM.LOG in the program folder: one line per failure of the
    // process services, appended and closed at once. A line that cannot be
    // written is lost.
    void AppendProgramLog(const QString& line);
    // "ERROR: <code> at <module>\<procedure> >>> <message>"
    void WriteApiErrorLog(int code, const QString& message, const QString& module, const QString& procedure);
    // "VB ERROR: <number> at <module>\<procedure> >>> <description>"
    void WriteVbErrorLog(int number, const QString& description, const QString& module,
                         const QString& procedure);
};

// The shared instance.
CMA& GCMA();

} // namespace vendrel
