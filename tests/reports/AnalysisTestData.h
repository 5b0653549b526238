#pragma once

// Fixture rows of the analysis reports: tests with answer keys, score rows
// and the value databases the score calculation leaves in the data folder.

#include "ScoreTestDatabase.h"
#include "platform/db/Connection.h"
#include "reports/AnalysisData.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

#include <QString>
#include <QStringList>

#include <vector>

namespace vendrel::test {

// Runs a statement, failing the test when it fails.
void runSql(const Connection& db, const QString& sql, const QVariantList& params = {});

// One read row of a value database's TBLDATA.
struct ReadRow
{
    QString candidate;
    QString question; // STS
    qint64 test = 1;
    QString code;      // C2S; empty: Null
    QString readValue; // READVAL
    int duplicate = 0; // STN
    QString blockName; // BLKNM
};
// Creates (or extends) a value database file with a TBLDATA table.
void writeValueDatabase(const QString& file, const std::vector<ReadRow>& rows);

// Five candidates 101 to 105 of test 1 ("Item Test", sheet 231, subject 1
// "Physics", basic scheme worth 1 mark) on four questions, with the result
// codes 101 RRRR, 102 RRWR, 103 RWRL, 104 WRLW, 105 WWWR; their score rows
// hold the marks of their right answers (4, 3, 2, 1, 1). The value database
// is OMRVALUE_231.mdb in the data folder.
void fillFiveCandidates(const Connection& db, const QString& dataFolder);

// Test 2 "Item Test B" beside fillFiveCandidates' test 1 on sheet 231: its
// key rows 1 to 4 name the master questions masters[0..3]; one candidate
// scored with the mark; the reads go to the value database named.
void addSecondItemTest(const Connection& db, const QString& valueFile, const int (&masters)[4],
                       const QString& candidate, double mark, const std::vector<ReadRow>& reads);

// Test 3 "Options Test" (sheet 300, subject 3 "Chemistry") with questions 1
// and 2 and the option marks A, B, C of question 1 and A, D of question 2.
// First sheets read: 101 A/D, 102 " B "/D, 103 AB/D, 104 A/B; 104 has a
// second sheet reading B/D. The value database is OMRVALUE_300(3).mdb.
void fillOptionTest(const Connection& db, const QString& dataFolder);

// Tests 11 "Term One" and 12 "Term Two" (both of series "1"). Class 9-A:
// 201 Ada Lin sat both, 202 Bo Kim sat 11 only, 203 Cy Diaz sat neither;
// class 9-B: 204 Di Fox sat neither.
void fillAttendance(const Connection& db);

// Test 21 "Opinion Poll" (sheet 400, subject 1 "Physics") with the general
// questions 1 and 2 of four options each. Sheets (and classes): 301 (S-1),
// 302 (S-1), 303 (S-2), 304 (not registered). Reads and codes:
// question 1: 301 A/R, 302 AB/W, 303 blank/L, 304 C/C;
// question 2: 301 B/none, 302 B/R, 303 D/W, 304 B/R.
void fillSurvey(const Connection& db, const QString& dataFolder);

// A score database of either engine holding the five candidates of
// fillFiveCandidates, and the options that select their test and subject.
class FiveCandidatesTest : public ::testing::TestWithParam<SqlEngine>
{
protected:
    void SetUp() override
    {
        db = std::make_unique<ScoreTestDatabase>(GetParam());
        ASSERT_TRUE(db->conn.isOpen()) << db->error.toStdString();
        dataFolder = dataDir.path() + QLatin1Char('/');
        fillFiveCandidates(db->conn, dataFolder);
    }

    reports::AnalysisOptions options() const
    {
        reports::AnalysisOptions o;
        o.selection.testIds = {1};
        o.selection.subjectIds = {1};
        o.dataFolder = dataFolder;
        return o;
    }

    std::unique_ptr<ScoreTestDatabase> db;
    QTemporaryDir dataDir;
    QString dataFolder;
};

} // namespace vendrel::test
