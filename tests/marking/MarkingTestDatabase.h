#pragma once

#include "platform/db/Connection.h"
#include "support/TempProgramFolder.h"

#include <QTemporaryDir>
#include <QVariantList>

#include <gtest/gtest.h>

namespace vendrel::test {

// A data database of the current schema in a temporary folder, made the
// run's data connection for the test; rows are added with exec().
class MarkingTestDatabase : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // Runs a statement; the test fails when it fails.
    void exec(const QString& sql, const QVariantList& params = {});
    // The first column of the first row ("" when none).
    QVariant scalar(const QString& sql, const QVariantList& params = {});
    // A test with its subject rows: (SUBID, QCOUNT) pairs.
    void addTest(qint64 testId, const QString& name, const QList<std::pair<qint64, int>>& subjects = {});
    // A key row; gives its ID.
    qint64 addKeyRow(qint64 testId, const QString& blockId, int blockType, int options = 4,
                     qint64 subject = 1, qint64 scheme = 0, qint64 sheetId = 231, const QString& key = {});
    void addScheme(qint64 id, const QString& name, double fullMark);

    TempProgramFolder folder;
    QTemporaryDir dir;
    Connection db;
};

} // namespace vendrel::test
