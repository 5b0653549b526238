#include "platform/SheetSettingsItems.h"
#include "platform/ProgramSettingIds.h"

#include <QString>

#include <gtest/gtest.h>

using namespace vendrel;

namespace {

// "S005=30|S006=0,15" written with the real separators.
QString opts(QString s)
{
    return s.replace('|', SheetSettingsText::ItemSeparator).replace('=', SheetSettingsText::ValueSeparator);
}

// The layout and the reader read a sheet's settings text by this one rule.
// What the program writes ("S" and three or more digits) names its setting;
// a key the program never writes names none (0), so it sets nothing.
TEST(SheetSettingsItems, TheNumberIsTheDigitsRightAfterTheFirstCharacter)
{
    struct Case
    {
        const char* text;
        int id;
        const char* value;
    } cases[] = {
        {"|S005=30|", 5, "30"},
        {"|S1234=x|", 1234, "x"},
        {"|S0000000041=50,50|", 41, "50,50"}, // more leading zeros than written
        {"|S12ab=v|", 12, "v"},               // the digits before the first non-digit
        {"|X042=128|", 42, "128"},            // the first character is skipped, whatever it is
        {"|S 005=30|", 0, "30"},              // a blank before the digits: no setting
        {"|S\xd9\xa5=30|", 0, "30"},          // a digit of another script: no setting
        {"|S5\xd9\xa5=30|", 0, "30"},         // ... also after an ASCII digit
        {"|S99999999999=1|", 0, "1"},         // more than an int holds: no setting
        {"|S=1|", 0, "1"},                    // no digits
        {"|S-5=1|", 0, "1"},                  // no sign
    };
    for (const Case& c : cases) {
        const auto items = SheetSettingsText::parse(opts(QString::fromUtf8(c.text)));
        ASSERT_EQ(items.size(), 1) << c.text;
        EXPECT_EQ(items[0].id, c.id) << c.text;
        EXPECT_EQ(items[0].value, QString::fromUtf8(c.value)) << c.text;
    }
}

TEST(SheetSettingsItems, TheGlobalListIsTheCatalogues)
{
    EXPECT_EQ(SheetSettingsText::globalSettingIds(),
              "1,19,21,23,26,28,29,33,34,44,46,48,49,50,54,55,56,61,63,66,67,68,69,70,73");
    for (int id = 0; id <= 80; ++id)
        EXPECT_EQ(SheetSettingsText::isGlobalSetting(id), settings::isGlobalSetting(id)) << id;
    EXPECT_TRUE(settings::isGlobalSetting(settings::DefaultReadMode));
    EXPECT_FALSE(settings::isGlobalSetting(settings::SheetMargin));
}

} // namespace
