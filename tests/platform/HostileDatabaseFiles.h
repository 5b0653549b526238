#pragma once

// SQLite files whose schema holds code of their own, each made by a few
// statements, with what the outside-database check must name (empty: the
// file holds nothing that runs and is used). The refusal tests and the
// fuzz target's seeds share them.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <vector>

namespace vendrel::test {

struct HostileDatabase
{
    const char* name;
    QStringList statements;
    QString named;
};

std::vector<HostileDatabase> hostileDatabases();

// Makes `file` from the statements (a new SQLite file).
void makeDatabaseFile(const QString& file, const QStringList& statements);

// Each file's bytes, made in a temporary folder.
std::vector<std::pair<QString, QByteArray>> hostileDatabaseFileBytes();

} // namespace vendrel::test
