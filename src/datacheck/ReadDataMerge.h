#pragma once

#include "datacheck/MergeOutcome.h"

#include <QString>

#include <optional>

namespace vendrel {

// The three merges of read data, as the options of the merge tab offer them.
enum class ReadDataMergeKind
{
    TestToTest = 0, // "Test in Test"
    FileToTest = 1, // "Value in Test"
    FileToFile = 2  // "Value in Value"
};

// A test of the merge lists: the test and the layout it is read on.
struct MergeTestChoice
{
    qint64 testId = 0;
    qint64 sheetId = 0;
};

struct ReadDataMergeRequest
{
    ReadDataMergeKind kind = ReadDataMergeKind::FileToFile;
    QString dataFolder; // where the tests' value databases are, ending in "/"
    std::optional<MergeTestChoice> sourceTest;
    std::optional<MergeTestChoice> destinationTest;
    QString sourceFile;      // the browsed files
    QString destinationFile; // (file to file)
};

// A test's value database: OMRVALUE_<sheet>(<test>).mdb in the data folder.
QString testValueFile(const QString& dataFolder, const MergeTestChoice& test);

// Adds the source's read data to the destination in one transaction, the
// source attached read-only. Copies get IDs after the destination's highest
// ID and reading numbers after its highest; copies of forms the
// destination already holds arrive with their STN raised by 900 above the
// destination's copies of the form (+900 the first time), beside its own as
// duplicates. The test kinds copy the values only, each
// with the destination's sheet and test; the file kind copies the pictures
// too when both files have a picture table. A test without a value database
// gets a copy of the source file with its test set, built under a temporary
// name. Refusals carry the message's text number.
MergeOutcome mergeReadData(const ReadDataMergeRequest& request);

} // namespace vendrel
