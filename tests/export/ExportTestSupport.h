#pragma once

#include "platform/ProgressObserver.h"
#include "platform/db/Recordset.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <optional>

namespace vendrel::test {

// An in-memory export table with these columns and rows, committed.
Recordset exportTable(const QList<RecordsetField>& fields, const QList<QVariantList>& rows);

QByteArray readFileBytes(const QString& path);
void writeFileBytes(const QString& path, const QByteArray& bytes);
// Every entry of a folder, hidden ones too, sorted.
QStringList folderEntries(const QString& folder);

// A Python interpreter that can import `module` (Debian's own first, as a
// user's interpreter may lack the Debian packages), or nothing.
std::optional<QString> pythonWith(const QString& module);
// Runs a Python script with arguments; its standard output, or nothing when
// it failed (the error goes to `error`).
std::optional<QByteArray> runPython(const QString& python, const QString& script, const QStringList& args,
                                    QString* error);

// Asks to stop once `afterRows` rows were reported.
class StopAfter : public ProgressObserver
{
public:
    explicit StopAfter(int afterRows) : m_after(afterRows) {}
    void progress(int done, int, const QString&) override { m_done = done; }
    bool stopRequested() const override { return m_done >= m_after; }

private:
    int m_after;
    int m_done = 0;
};

} // namespace vendrel::test
