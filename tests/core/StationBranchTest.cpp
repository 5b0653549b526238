// The online branch of a reading station belongs to its program folder.

#include "core/StationBranch.h"
#include "core/Registry.h"
#include "core/RunState.h"
#include "core/Scrambler.h"
#include "support/TempProgramFolder.h"

#include <gtest/gtest.h>

using namespace vendrel;

namespace {

const QString OlderKey = QStringLiteral("HKEY_CURRENT_USER\\Software\\Brisko\\");

void setOlderBranch(const QString& id, const QString& name)
{
    Registry::setText(OlderKey + "INSTID", Scrambler::scramble(id));
    Registry::setText(OlderKey + "INSTNM", Scrambler::scramble(name));
}

std::string shown(const std::optional<StationBranch>& b)
{
    return b ? QString("%1 %2").arg(b->id).arg(b->name).toStdString() : std::string("none");
}

} // namespace

TEST(StationBranch, EachProgramFolderKeepsItsOwnBranch)
{
    Registry::remove(OlderKey + "INSTID");
    Registry::remove(OlderKey + "INSTNM");
    test::TempProgramFolder station;
    QTemporaryDir otherDir;
    const QString stationIni = runState().configIniFile;
    const QString otherIni = otherDir.path() + "/Config.ini";

    EXPECT_EQ(shown(stationBranch()), "none");
    // Names and numbers as the exchange server holds them, kept whole.
    for (const StationBranch& b : {StationBranch{5, "NORTH"}, StationBranch{0, ""},
                                   StationBranch{123456789012LL, "O'Brien, \"#1\" = 100%"},
                                   StationBranch{7, QStringLiteral("Caf\u00E9 \u20AC")},
                                   // The installation's key itself: it scrambles to NUL characters.
                                   StationBranch{8, Scrambler::installationKey() + "x"}}) {
        rememberStationBranch(b);
        EXPECT_EQ(shown(stationBranch()), shown(b));
    }
    rememberStationBranch({5, "NORTH"});

    // A second program folder of the same user logs into another branch.
    runState().configIniFile = otherIni;
    rememberStationBranch({6, "SOUTH"});
    EXPECT_EQ(shown(stationBranch()), "6 SOUTH");
    runState().configIniFile = stationIni;
    EXPECT_EQ(shown(stationBranch()), "5 NORTH");
    EXPECT_TRUE(Registry::text(OlderKey + "INSTID").isEmpty()) << "nothing per user any more";

    // Each folder makes its station key once and keeps it; no folder, no key.
    const QString key = stationQueueKey();
    EXPECT_EQ(key.size(), 36);
    EXPECT_EQ(stationQueueKey(), key);
    runState().configIniFile = otherIni;
    EXPECT_NE(stationQueueKey(), key);
    runState().configIniFile.clear();
    EXPECT_TRUE(stationQueueKey().isEmpty());
    runState().configIniFile = stationIni;
    EXPECT_EQ(stationQueueKey(), key);
    EXPECT_EQ(shown(stationBranch()), "5 NORTH") << "the key leaves the branch as it was";
}

TEST(StationBranch, AnOlderPerUserBranchIsTakenOverOnce)
{
    test::TempProgramFolder station;
    QTemporaryDir otherDir;
    const QString stationIni = runState().configIniFile;
    setOlderBranch("12", "EAST");
    EXPECT_EQ(shown(stationBranch()), "12 EAST") << "an existing station keeps its branch";
    // The per-user value changes (an older version logs in elsewhere): this folder keeps its own.
    setOlderBranch("13", "WEST");
    EXPECT_EQ(shown(stationBranch()), "12 EAST");
    // A folder that never had one takes what the user holds now.
    runState().configIniFile = otherDir.path() + "/Config.ini";
    EXPECT_EQ(shown(stationBranch()), "13 WEST");
    // A value without a leading number is branch 0, as it always read.
    runState().configIniFile = otherDir.path() + "/Fresh.ini";
    setOlderBranch("x1", "ODD");
    EXPECT_EQ(shown(stationBranch()), "0 ODD");
    runState().configIniFile = stationIni;
    EXPECT_EQ(shown(stationBranch()), "12 EAST");
    Registry::remove(OlderKey + "INSTID");
    Registry::remove(OlderKey + "INSTNM");
}
