// The value rules of the program settings, as one table of setting, value
// and the outcome, and the characters each setting lets through.

#include "examsetup/SettingRules.h"

#include <gtest/gtest.h>

using namespace vendrel;

namespace {

// Checks the two functions behind the settings' input: checkSettingValue, which accepts a value or
// gives a refusal, and settingKeyFilter, which gives the characters a setting lets through. The
// first test runs a table of cases and compares each outcome as one text, which refusalText joins
// from the two parts of the refusal. The second test asks for the filters of single settings. The
// cases share no state, so new ones can go anywhere in the table.
QString refusalText(const std::optional<ValueRefusal>& r)
{
    // An accepted value gives a null QString, which Qt compares equal to the empty text of the
    // accepted cases.
    return r ? r->english + r->suffix : QString();
}

} // namespace

TEST(SettingRules, AcceptOrRefuseWithTheRulesMessage)
{
    const QString are("INVALID VALUE, VALID VALUES ARE"), between("INVALID VALUE, VALID VALUES BETWEEN"),
        like("INVALID VALUE, VALID VALUES LIKE");
    struct Expect
    {
        int setting;
        QString value;
        QString refusal; // empty: accepted
    };
    // The bracketed text is the message to show, not the full rule: setting 7 takes 0 although its
    // message says [1-50]. Several cases sit on both sides of a limit, such as 1500 and 1501 for
    // setting 21, or 30 and 31 for setting 25. Spelling counts for some settings, so 46 refuses
    // "1.0" and 45 refuses "a", while 19 takes "1.0".
    const std::vector<Expect> cases{
        {47, "150", ""},
        {47, "175", are + " [100,150,200,250,300]"},
        {47, "abc", are + " [100,150,200,250,300]"},
        {5, "0", between + " [1-100]"},
        {5, "100", ""},
        {5, "1", ""},
        {5, "50.5", ""},
        {5, "-3", between + " [1-100]"},
        {6, "0", ""},
        {6, "10,90", ""},
        {6, "50", like + " [0, 15]"},
        {6, "10,90,5", like + " [0, 15]"},
        {6, "10,101", like + " [0, 15]"},
        {7, "0", ""},
        {13, "50", ""},
        {7, "51", between + " [1-50]"},
        {13, "-1", between + " [1-50]"},
        {9, "999999999999999", ""},
        {9, "0", between + " [1-999999999999999]"},
        {21, "1,1500,20,30", ""},
        {21, "1,2,3", between + " [1-1500,1-1500,1-1500,1-1500]"},
        {21, "0,2,3,4", between + " [1-1500,1-1500,1-1500,1-1500]"},
        {21, "1,2,3,1501", between + " [1-1500,1-1500,1-1500,1-1500]"},
        {23, "5", ""},
        {23, "6", are + " [0,1,2,3,4,5]"},
        {24, "270", ""},
        {24, "180", are + " [0,90,270]"},
        {25, "30", ""},
        {25, "31", between + " [0-30]"},
        {30, "2", ""},
        {55, "3", are + " [0,1,2]"},
        {32, "S1,S2", ""},
        {32, "S1,", like + " [A,B]"},
        {33, "10,50", ""},
        {33, "10,51", between + " [1-50,1-50]"},
        {34, "3", ""},
        {34, "4", are + " [1,2,3]"},
        {35, "Arial,8", ""},
        {35, "Arial", like + " [Courier New,5]"},
        {35, "Arial,0", like + " [Courier New,5]"},
        {35, "Arial,13", like + " [Courier New,5]"},
        {35, ",8", like + " [Courier New,5]"},
        {36, "0", ""},
        {37, "2,X|Y", ""},
        {38, "0,X|Y", like + " [1,A|B|C|D|E|F|G|H|I|J]"},
        {36, "2,", like + " [1,A|B|C|D|E|F|G|H|I|J]"},
        {39, "2", ""},
        {41, "500,1", ""},
        {41, "501,1", between + " [1-500,1-500]"},
        {42, "255", ""},
        {42, "0", between + " [1-255]"},
        {43, "2", ""},
        {43, "3", are + " [0,1,2]"},
        {43, "4", are + " [0,1,2]"},
        {44, "51", between + " [1-50]"},
        {45, "A", ""},
        {45, "B", ""},
        {45, "a", are + " [A, B]"},
        {46, "1", ""},
        {46, "1.0", are + " [0,1]"},
        {51, " 1", are + " [0,1]"},
        {19, "1.0", ""},
        {26, "2", are + " [0, 1]"},
        {48, "ID,NAME,FATHER,GROUP,OTHER", ""},
        {48, "ID,NAME,FATHER,GROUP", like + " [CANDIDATE ID,CANDIDATE NAME,FATHER,GROUP,OTHER]"},
        {48, "ID,NAME,,GROUP,OTHER", like + " [CANDIDATE ID,CANDIDATE NAME,FATHER,GROUP,OTHER]"},
        {50, "1,-0.5", ""},
        {50, "0,0", ""},
        {50, "2,5", like + " [0,0 / 1,0 / 1,-0.5]"},
        {50, "1,", like + " [0,0 / 1,0 / 1,-0.5]"},
        {57, "1,scan", ""},
        {57, "0", ""},
        {57, "0,scan", like + " [1,scan]"},
        {59, "0,1,1,0", ""},
        {59, "0,1,2,0", between + " [0/1,0/1,0/1,0/1]"},
        {60, "0,0,0,0,0,0,0,1500", ""},
        {75, "1,2,3,4,5,6,7",
         between + " [LTx:0-1500,LTy:0-1500,RTx:0-1500,RTy:0-1500,LBx:0-1500,LBy:0-1500,"
                   "RBx:0-1500,RBy:0-1500]"},
        {62, "1,PFX1|PFX2", ""},
        {62, "0", ""},
        {64, "4", ""},
        {65, "5", are + " [0,1,2,3,4]"},
        {71, "0", ""},
        {72, "255", ""},
        {72, "256", between + " [0-255]"},
        {61, "3", ""},
        {61, "4", are + " [0,1,2,3]"},
        // Settings without a rule take any text, of any length.
        {28, QString(300, 'x'), ""},
        {56, "server,user,pass'word", ""},
        {99, "anything", ""},
    };
    // EXPECT lets the loop go on after a mismatch, so one run reports every wrong case. The value
    // is cut to 40 characters in the output because one case is 300 long.
    for (const Expect& c : cases)
        EXPECT_EQ(refusalText(checkSettingValue(c.setting, c.value)), c.refusal)
            << "setting " << c.setting << " value '" << c.value.left(40).toStdString() << "'";
}

TEST(SettingRules, KeyFiltersFollowTheSetting)
{
    EXPECT_EQ(settingKeyFilter(24), QString("2790"));
    // An empty optional means no filter at all, which fits the table above, where setting 28 takes
    // a text of 300 letters.
    EXPECT_FALSE(settingKeyFilter(28).has_value());
    EXPECT_FALSE(settingKeyFilter(62)->contains('a'));
    EXPECT_TRUE(settingKeyFilter(62)->contains('A'));
    EXPECT_EQ(settingKeyFilter(50), QString("1234567890,-."));
    // The filter is narrower than the value check: "50.5" is accepted for setting 5 above, though
    // the dot is not among these characters.
    EXPECT_EQ(settingKeyFilter(5), QString("1234567890")); // any setting not listed
}
