#pragma once

#include "platform/db/Connection.h"
#include "support/TempProgramFolder.h"

#include <QString>
#include <QTemporaryDir>
#include <QVariantList>

namespace vendrel::test {

// A data database at the current schema, made the run state's data
// connection for the test's lifetime: an SQLite file in a temporary folder,
// or a database of the test PostgreSQL server. The upgraded schema is built
// once per engine and test program and copied for each test.
class MarkingDatabase
{
public:
    explicit MarkingDatabase(SqlEngine engine = SqlEngine::Sqlite);
    ~MarkingDatabase();

    Connection db;
    QString folder; // ends in "/"
    QString error;
    bool ready() const { return db.isOpen(); }

    // Runs a statement; false (with the reason printed) on failure.
    bool exec(const QString& sql, const QVariantList& params = {});
    // The first column of every row.
    QVariantList column(const QString& sql, const QVariantList& params = {});

    void addTest(int exid, const QString& name);
    void addSubject(int exid, int subId, int questions);
    // A question row (BLOCKID the number) with its block type and size.
    void addQuestion(int exid, int number, int blockType, int hor, int ver, const QVariant& key = {},
                     int subId = 1, int qtypeId = 0, int sheetId = 231);
    void addHeaderRow(int exid, const QString& blockId, int sheetId = 231);

private:
    TempProgramFolder m_program;
    QTemporaryDir m_dir;
};

} // namespace vendrel::test
