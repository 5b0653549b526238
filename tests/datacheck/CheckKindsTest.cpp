/*
 * Exercises the small lookups behind the data check: which kinds are offered and in what order,
 * the run of blanks a typed value stands for, the record list's columns, and the station's branch
 * number. The first three groups need nothing but their arguments. The last goes through a stored
 * per-user value and a temporary program folder, so it sets that value for each case and removes
 * it before the final one.
 */
#include "datacheck/CheckKinds.h"
#include "core/Registry.h"
#include "core/Scrambler.h"
#include "datacheck/DataCheckSettings.h"
#include "datacheck/RecordList.h"
#include "support/TempProgramFolder.h"

#include <gtest/gtest.h>

using namespace vendrel;

namespace {

QList<int> kinds(const std::vector<CheckKindEntry>& entries)
{
    QList<int> out;
    for (const CheckKindEntry& e : entries)
        out << e.kind;
    return out;
}

} // namespace

TEST(CheckKinds, OfferedListFollowsStationAndKeyLengths)
{
    EXPECT_EQ(kinds(offeredCheckKinds(false, true)), (QList<int>{0, 1, 2, 8, 9, 10, 3, 7, 18, 14, 19}));
    // Without a key length to check, "Invalid Key Length" is left out.
    EXPECT_EQ(kinds(offeredCheckKinds(false, false)), (QList<int>{0, 1, 2, 8, 9, 10, 7, 18, 14, 19}));
    // A station lists every read only.
    EXPECT_EQ(kinds(offeredCheckKinds(true, true)), QList<int>{0});
    EXPECT_EQ(checkKindEntry(3)->name, QStringLiteral("Invalid Key Length"));
    // Kind 4 has no entry, and the answer is a null pointer, so a caller has to test it before
    // reading the name.
    EXPECT_EQ(checkKindEntry(4), nullptr);
}

TEST(CheckKinds, SpaceRunLengthComesFromTheValueText)
{
    // 2.6 rounds up to 3, "4 spaces" counts by its leading number, and 99999 is capped at 255.
    // Empty, zero, negative and non-numeric texts still give one blank, so the run is not empty in
    // these cases.
    const struct
    {
        const char* text;
        int spaces;
    } cases[] = {{"", 1},  {"0", 1},   {"-1", 1},       {"abc", 1},    {"1", 1},
                 {"3", 3}, {"2.6", 3}, {"4 spaces", 4}, {"99999", 255}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const QString run = spaceRunOf(QString::fromUtf8(c.text));
        EXPECT_EQ(run.size(), c.spaces);
        EXPECT_EQ(run.trimmed(), QString());
    }
}

TEST(CheckKinds, ColumnSetsOfTheRecordList)
{
    auto titles = [](const std::vector<RecordColumn>& cols) {
        QStringList out;
        for (const RecordColumn& c : cols)
            out << QStringLiteral("%1 %2").arg(c.title).arg(c.widthTwips);
        return out;
    };
    EXPECT_EQ(titles(recordColumns(FormType::SheetWise, true)),
              (QStringList{"FORM NO 1500", "STN 900", "C1N 900"}));
    EXPECT_EQ(titles(recordColumns(FormType::TestWise, false)),
              (QStringList{"ID 1800", "STN 705", "TID 650"}));
    // The extra column takes its 900 twips from the others (500, 200 and 200), so both test-wise
    // sets add up to 3155.
    EXPECT_EQ(titles(recordColumns(FormType::TestWise, true)),
              (QStringList{"ID 1300", "STN 505", "TID 450", "BVAL 900"}));
}

TEST(StationBranch, LeadingNumberOfTheUnscrambledValue)
{
    // The per-user value is what an older version left; each program folder
    // takes it over once, so every case starts with a folder of its own.
    const QString path = QStringLiteral("HKEY_CURRENT_USER\\Software\\Brisko\\INSTID");
    const struct
    {
        const char* stored;
        int branch;
    } cases[] = {{"42", 42}, {"42-NORTH", 42}, {"NORTH", 0}, {"", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        test::TempProgramFolder folder;
        const QString clear = QLatin1String(c.stored);
        Registry::setText(path, clear.isEmpty() ? QString() : Scrambler::scramble(clear));
        EXPECT_EQ(stationBranchId(), c.branch);
    }
    Registry::remove(path);
    test::TempProgramFolder folder;
    EXPECT_EQ(stationBranchId(), 0);
}
