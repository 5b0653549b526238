#include "ExportTestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

namespace vendrel::test {

Recordset exportTable(const QList<RecordsetField>& fields, const QList<QVariantList>& rows)
{
    Recordset rs = Recordset::inMemory(fields);
    for (const QVariantList& row : rows) {
        rs.addNew();
        for (int c = 0; c < row.size(); ++c)
            rs.setValue(c, row[c]);
        rs.updateBatch();
    }
    rs.moveFirst();
    return rs;
}

QByteArray readFileBytes(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll();
}

void writeFileBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    if (f.open(QIODevice::WriteOnly)) f.write(bytes);
}

QStringList folderEntries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

std::optional<QString> pythonWith(const QString& module)
{
    QStringList candidates{QStringLiteral("/usr/bin/python3")};
    const QString onPath = QStandardPaths::findExecutable(QStringLiteral("python3"));
    if (!onPath.isEmpty()) candidates << onPath;
    for (const QString& python : candidates) {
        if (!QFile::exists(python)) continue;
        QProcess p;
        p.start(python, {QStringLiteral("-c"), QStringLiteral("import ") + module});
        if (p.waitForFinished(30000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0)
            return python;
    }
    return std::nullopt;
}

std::optional<QByteArray> runPython(const QString& python, const QString& script, const QStringList& args,
                                    QString* error)
{
    QProcess p;
    p.start(python, QStringList{QStringLiteral("-c"), script} + args);
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        if (error) *error = QString::fromUtf8(p.readAllStandardError());
        return std::nullopt;
    }
    return p.readAllStandardOutput();
}

} // namespace vendrel::test
