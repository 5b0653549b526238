#pragma once

#include "core/RunState.h"
#include "platform/db/Connection.h"
#include "support/ScriptedMessages.h"
#include "support/TempProgramFolder.h"

#include <QTemporaryDir>
#include <QVariantList>

#include <gtest/gtest.h>

namespace vendrel::test {

// A data database at the current schema version in a temporary data folder,
// installed as the run's data connection, with small helpers to build
// layouts, subjects and tests in code.
class ExamSetupFixture : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    void exec(const QString& sql, const QVariantList& params = {});
    // The first column of the first row (invalid when there is none).
    QVariant scalar(const QString& sql, const QVariantList& params = {});
    qint64 count(const QString& table, const QString& where = {}, const QVariantList& params = {});

    // A layout with the given identifier blocks ("Info", "Info1" ...) and
    // question blocks of type 0, numbered after them.
    void addLayout(qint64 sheetId, const QStringList& infoBlocks, int questionBlocks);
    void addSubject(qint64 id, const QString& name);
    void setSetting(int id, const QString& value);
    // Creates an (empty) value database file in the data folder.
    void touchFile(const QString& name);
    bool fileExists(const QString& name) const;

    QTemporaryDir dir;
    QString dataFolder;
    TempProgramFolder folder;
    ScriptedMessages messages;
    Connection db;
};

} // namespace vendrel::test
