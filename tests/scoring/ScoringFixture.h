#pragma once

#include "platform/db/Connection.h"
#include "scoring/ScoreCalculation.h"
#include "support/EngineConnection.h"
#include "support/TempProgramFolder.h"

#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariantList>

#include <gtest/gtest.h>

#include <vector>

namespace vendrel::test {

// One read block of a sheet in a value database.
struct ReadRow
{
    QString formId;
    int copy = 0;   // STN
    QString number; // STS: question number, "0" for header blocks
    QString value;  // READVAL
    QString block;  // BLKNM; empty: the number
};

// A data database at the current version and value databases in a
// temporary data folder, with helpers that write the rows a test needs:
// tests, answer keys, marking schemes, linked questions, score rows and
// read sheets.
class ScoringFixture : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    QString folder() const { return m_dir.path() + QLatin1Char('/'); }
    // Puts the data database on the test server (the value databases stay
    // files): the base tables and the later columns the calculation reads.
    void useServerDatabase();
    const Connection& db() const { return m_db; }

    void exec(const Connection& c, const QString& sql, const QVariantList& params = {});
    QVariant scalar(const Connection& c, const QString& sql, const QVariantList& params = {});
    // Rows of a query, each row's columns joined by "|" (Null as "~").
    QStringList rows(const Connection& c, const QString& sql, const QVariantList& params = {});

    void addScheme(int id, const QString& name, const scoring::SchemeValues& v);
    // A test on a sheet, its header key rows and one key row per question
    // (numbered from 1) with the keys given; block type, subject and scheme alike.
    void addTest(qint64 test, qint64 sheet, const QStringList& keys, int blockType = 0, int subject = 1,
                 int scheme = 0);
    void setKey(qint64 test, const QString& question, const QVariant& key, const QVariant& scheme = {},
                const QVariant& subject = {});
    void addLink(qint64 test, int question, int baseQuestion);
    void insertScoreRow(qint64 test, const QString& sheetId, double mark, const QString& remark,
                        int subject = 1, int scheme = 0);

    // A value database file in the data folder with TBLDATA and TBLPHOTO;
    // the rows of each sheet get a header "Info" row first.
    Connection makeValueDatabase(const QString& fileName, qint64 test, const std::vector<ReadRow>& rows);
    // One candidate's answers to questions 1..n as read rows.
    static std::vector<ReadRow> answers(const QString& formId, const QStringList& values, int copy = 0);

    scoring::CalculationOutcome calculate(const scoring::CalculationRequest& request);
    scoring::CalculationOptions options();

    scoring::CalculationSettings settings;
    int rowsPerReader = scoring::CalculationOptions().rowsPerReader;
    StopFlag progress;

private:
    QTemporaryDir m_dir;
    std::unique_ptr<TempProgramFolder> m_program;
    std::unique_ptr<EngineDatabase> m_server;
    Connection m_db;
};

} // namespace vendrel::test
