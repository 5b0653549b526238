#pragma once

#include "platform/db/Connection.h"
#include "support/TempProgramFolder.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariantList>

#include <gtest/gtest.h>

#include <utility>

namespace vendrel::test {

// A data database at the current schema, made the run state's data
// connection for the test's lifetime: an SQLite file in a temporary folder,
// or a database of the test PostgreSQL server. The upgraded schema is built
// once per engine and test program and copied for each test.
// Every row a statement gives as one text, its cells joined by "|" (a null
// as "<null>"); a failing statement fails the test.
QStringList rowTexts(const Connection& db, const QString& sql, const QVariantList& params = {});

class DataDatabase
{
public:
    explicit DataDatabase(SqlEngine engine = SqlEngine::Sqlite);
    ~DataDatabase();

    Connection db;
    QString folder; // ends in "/"
    QString error;
    bool ready() const { return db.isOpen(); }

    // Runs a statement; a failure fails the test (with the statement and
    // the reason) and gives false.
    bool exec(const QString& sql, const QVariantList& params = {});
    // The first column of every row.
    QVariantList column(const QString& sql, const QVariantList& params = {});
    // The first column of the first row ("" when none).
    QVariant scalar(const QString& sql, const QVariantList& params = {});
    // Every row: see rowTexts.
    QStringList rows(const QString& sql, const QVariantList& params = {})
    {
        return rowTexts(db, sql, params);
    }

    // A test with its subject rows: (SUBID, QCOUNT) pairs.
    void addTest(qint64 exid, const QString& name, const QList<std::pair<qint64, int>>& subjects = {});
    void addSubject(qint64 exid, qint64 subId, int questions);
    // A question row (BLOCKID the number) with its block type and size.
    void addQuestion(int exid, int number, int blockType, int hor, int ver, const QVariant& key = {},
                     int subId = 1, int qtypeId = 0, int sheetId = 231);
    void addHeaderRow(int exid, const QString& blockId, int sheetId = 231);
    // A key row named by its BLOCKID; gives its ID.
    qint64 addKeyRow(qint64 exid, const QString& blockId, int blockType, int options = 4, qint64 subject = 1,
                     qint64 scheme = 0, qint64 sheetId = 231, const QString& key = {});
    // A marking scheme row with its full mark and no other marks.
    void addScheme(qint64 id, const QString& name, double fullMark);

private:
    TempProgramFolder m_program;
    QTemporaryDir m_dir;
};

// The values as texts, a null one as "<null>", for comparing a column at a glance.
QStringList texts(const QVariantList& values);

// The SQLite database as a test fixture, its helpers called directly.
class DataDatabaseTest : public ::testing::Test, protected DataDatabase
{
protected:
    void SetUp() override { ASSERT_TRUE(ready()) << error.toStdString(); }
};

} // namespace vendrel::test
