/*
 * Feeds settings text in its stored form to loadReadingSettings and checks the typed fields that
 * come out, or the error when a value is refused. The two helpers build the input: sheetText
 * encodes number and value pairs, and sheet wraps the result in a source with a fixed id and name.
 * The tests start from the defaults, then cover single settings, lists, malformed keys and refused
 * values, and end with the program-wide values used when a sheet has no text. The last two tests
 * leave the loader: one reads the default read mode, the other turns settings and page geometry
 * into pixel sizes.
 */
#include "recognition/ReadingSettings.h"
#include "recognition/PageFields.h"
#include "recognition/ReadingTemplate.h"

#include <gtest/gtest.h>

using namespace vendrel;

namespace {

// Writes one separator first and one after each item, so neighbouring items share a separator. The
// number is padded to three digits: {5, "25"} becomes S005, the inner mark, 25, between two bars.
// An empty list gives a lone bar. The value goes in with the last arg call, so a percent sign in
// it is not taken for a placeholder.
QString sheetText(std::initializer_list<std::pair<int, const char*>> items)
{
    QString s = QStringLiteral("\u00A6");
    for (const auto& [id, value] : items)
        s += QStringLiteral("S%1\u00A1%2\u00A6")
                 .arg(id, 3, 10, QLatin1Char('0'))
                 .arg(QString::fromUtf8(value));
    return s;
}

// The program-wide values are left unset here, so a test that needs them fills them in itself. The
// sheet name matters to BadValuesNameTheSheetAndTheSetting, which looks for the same words in the
// error text.
SheetSettingsSource sheet(const QString& opts)
{
    SheetSettingsSource s;
    s.sheetId = 42;
    s.sheetName = QStringLiteral("Entrance 2026");
    s.sheetOpts = opts;
    return s;
}

} // namespace

TEST(ReadingSettings, DefaultsWhenNothingIsStored)
{
    auto s = loadReadingSettings(sheet(QString()));
    // An ASSERT ends the test here on failure, before the lines below reach through a result that
    // holds no settings.
    ASSERT_TRUE(s.ok());
    EXPECT_EQ(s->responseThreshold, 30);
    EXPECT_EQ(s->probableThreshold, 30);
    EXPECT_EQ(s->upperThreshold, 0);
    EXPECT_EQ(s->maximumSkew, 10);
    EXPECT_EQ(s->indicators, 2);
    EXPECT_EQ(s->blackWhiteThreshold, 128);
    EXPECT_DOUBLE_EQ(s->dpi, 100);
    EXPECT_EQ(s->icrElimination, 100);
    // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
    EXPECT_EQ(s->duplexSuffixes, (QStringList{"A", "B"}));
}

// A new value holds every setting at its default, read from the settings
// table: one that failed to read there would be left at zero.
TEST(ReadingSettings, ANewValueHoldsEveryDefault)
{
    const ReadingSettings s;
    EXPECT_EQ(s.responseThreshold, 30);
    EXPECT_FALSE(s.thresholdOutOfRange);
    EXPECT_EQ(s.skipThresholdText, QString());
    EXPECT_EQ(s.upperThreshold, 0);
    EXPECT_EQ(s.probableThreshold, 30);
    EXPECT_EQ(s.candidateIdLength, 0);
    EXPECT_EQ(s.testIdLength, 0);
    EXPECT_EQ(s.ocrAngle, 0);
    EXPECT_EQ(s.maximumSkew, 10);
    EXPECT_EQ(s.storeImages, 0);
    EXPECT_EQ(s.duplexSuffixes, (QStringList{"A", "B"}));
    // Settings 36, 37 and 38 fill these entries in that order; column 0 with no values means that
    // no replacement is set.
    for (const IdReplacement& r : s.idReplacements) {
        EXPECT_EQ(r.column, 0);
        EXPECT_TRUE(r.values.isEmpty());
    }
    EXPECT_EQ(s.autoId, 0);
    EXPECT_EQ(s.leadingZero, 0);
    EXPECT_EQ(s.blackWhiteThreshold, 128);
    EXPECT_EQ(s.indicators, 2);
    EXPECT_DOUBLE_EQ(s.dpi, 100);
    EXPECT_EQ(s.saveAsJpeg, 0);
    EXPECT_EQ(s.autoAcceptSkew, 0);
    EXPECT_EQ(s.continuousCount, 0);
    EXPECT_FALSE(s.continuousReading());
    EXPECT_EQ(s.upload, 0);
    EXPECT_EQ(s.indexScanVertical, (std::array<int, 4>{}));
    EXPECT_EQ(s.searchWindow, (std::array<int, 8>{}));
    EXPECT_EQ(s.subFolders, 0);
    EXPECT_TRUE(s.subFolderPrefix.isEmpty());
    EXPECT_TRUE(s.subFolderPrefixes.isEmpty());
    EXPECT_EQ(s.probableSort, 0);
    EXPECT_EQ(s.multipleSort, 0);
    EXPECT_EQ(s.icrElimination, 100);
    EXPECT_EQ(s.ocrElimination, 100);
}

TEST(ReadingSettings, SheetTextIsParsed)
{
    auto s = loadReadingSettings(sheet(sheetText({{5, "25"},
                                                  {6, "90,20"},
                                                  {7, "8"},
                                                  {25, "40"},
                                                  {32, "_1"},
                                                  {36, "1,A|B|C"},
                                                  {47, "200"},
                                                  {57, "1, SCAN"},
                                                  {59, "1,0,1,0"},
                                                  {60, "30,0,0,0,0,0,0,0"},
                                                  {62, "1,P1|P2"},
                                                  {64, "4"},
                                                  {71, "300"},
                                                  {72, "50"}})));
    ASSERT_TRUE(s.ok()) << s.error().description.toStdString();
    EXPECT_EQ(s->responseThreshold, 25);
    // In setting 6 the number before the comma is the upper threshold and the one after it the
    // probable threshold, so "90,20" gives 90 and 20.
    EXPECT_EQ(s->upperThreshold, 90);
    EXPECT_EQ(s->probableThreshold, 20);
    EXPECT_EQ(s->candidateIdLength, 8);
    EXPECT_EQ(s->maximumSkew, 40);
    // Setting 32 holds "_1" here, a text without a comma, which leaves the default pair in place.
    // ListSettingsSplitAsTheirTextsSay shows "F,R" replacing it.
    EXPECT_EQ(s->duplexSuffixes, (QStringList{"A", "B"}));
    EXPECT_EQ(s->idReplacements[0].column, 1);
    EXPECT_EQ(s->idReplacements[0].values, (QStringList{"A", "B", "C"}));
    // Setting 47 is the resolution, and the scale is measured against 100 dpi: 200 / 100 = 2.0.
    EXPECT_DOUBLE_EQ(s->scale(), 2.0);
    // The stored text is "1, SCAN"; the blank after the comma does not become part of the prefix.
    EXPECT_EQ(s->continuousPrefix, QStringLiteral("SCAN"));
    EXPECT_TRUE(s->continuousReading());
    EXPECT_EQ(s->indexScanVertical, (std::array<int, 4>{1, 0, 1, 0}));
    EXPECT_EQ(s->searchWindow[0], 30);
    EXPECT_EQ(s->searchWindow[1], 0);
    EXPECT_EQ(s->subFolderPrefixes, (QStringList{"P1", "P2"}));
    EXPECT_EQ(s->probableSort, 4);
    EXPECT_EQ(s->icrElimination, 100); // 300 is ignored
    EXPECT_EQ(s->ocrElimination, 50);
}

// Setting 57: its first number (2 reads online tests into the server store)
// is the number before a comma; a text without a comma leaves it at 0, so
// "2" alone reads no online tests. Only a prefix makes reading continuous.
TEST(ReadingSettings, TheContinuousReadingNumberIsTheOneBeforeAComma)
{
    struct Case
    {
        const char* text;
        int count;
        const char* prefix;
    };
    // A prefix after a zero count is dropped, as "0,SCAN" shows, while "2," keeps its count of 2
    // but has no prefix and so does not read continuously. The blanks around " 2 " make no
    // difference to the missing comma.
    const Case cases[] = {
        {"2", 0, ""},      {" 2 ", 0, ""}, {"2,", 2, ""}, {"1, SCAN", 1, "SCAN"}, {"1", 0, ""},
        {"0,SCAN", 0, ""}, {"0,", 0, ""},  {"", 0, ""},   {"2,ILT", 2, "ILT"},    {"x", 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        auto s = loadReadingSettings(sheet(sheetText({{57, c.text}})));
        ASSERT_TRUE(s.ok()) << s.error().description.toStdString();
        EXPECT_EQ(s->continuousCount, c.count);
        EXPECT_EQ(s->continuousPrefix, QString::fromLatin1(c.prefix));
        // Works out the expected flag from the table instead of storing it: the count must be
        // above zero and the prefix must have a first character. "2,ILT" meets both, "2," fails
        // the second.
        EXPECT_EQ(s->continuousReading(), c.count > 0 && *c.prefix != '\0');
    }
}

// Each plain number lands in its own field and in no other; a number no
// setting has, or the read mode (a program-wide setting), changes nothing.
TEST(ReadingSettings, EachNumberedSettingFillsItsOwnFieldAlone)
{
    using F = int ReadingSettings::*;
    // Pairs a setting number with a pointer to the int member it fills, so one loop can compare
    // the whole table after each load. Settings with a list, a double or a compound text don't fit
    // this type; some of those are compared separately below.
    const std::pair<int, F> fields[] = {
        {5, &ReadingSettings::responseThreshold},
        {7, &ReadingSettings::candidateIdLength},
        {13, &ReadingSettings::testIdLength},
        {24, &ReadingSettings::ocrAngle},
        {25, &ReadingSettings::maximumSkew},
        {30, &ReadingSettings::storeImages},
        {39, &ReadingSettings::autoId},
        {40, &ReadingSettings::leadingZero},
        {42, &ReadingSettings::blackWhiteThreshold},
        {43, &ReadingSettings::indicators},
        {51, &ReadingSettings::saveAsJpeg},
        {53, &ReadingSettings::autoAcceptSkew},
        {58, &ReadingSettings::upload},
        {64, &ReadingSettings::probableSort},
        {65, &ReadingSettings::multipleSort},
        {71, &ReadingSettings::icrElimination},
        {72, &ReadingSettings::ocrElimination},
    };
    const ReadingSettings defaults;
    // The first seventeen numbers have an entry in the table. The last four, 1, 3, 55 and 99, have
    // none, so for them each field in the table must still hold its default.
    for (int id : {5, 7, 13, 24, 25, 30, 39, 40, 42, 43, 51, 53, 58, 64, 65, 71, 72, 1, 3, 55, 99}) {
        SCOPED_TRACE(id);
        // The value 3 is the default of none of the listed fields, so a field that was filled
        // can't be mistaken for one left alone. For setting 5 it lies below the range that passes
        // without a warning, yet the sheet still loads.
        auto s = loadReadingSettings(sheet(sheetText({{id, "3"}})));
        ASSERT_TRUE(s.ok()) << s.error().description.toStdString();
        // With id 25, for example, maximumSkew must be 3 while responseThreshold stays 30 and the
        // other listed fields keep their defaults. A number wired to the wrong member fails twice:
        // once where the 3 is missing and once where it turned up.
        for (const auto& [fieldId, field] : fields)
            EXPECT_EQ((*s).*field, fieldId == id ? 3 : defaults.*field) << "field of setting " << fieldId;
        EXPECT_EQ(s->dpi, defaults.dpi);
        EXPECT_EQ(s->duplexSuffixes, defaults.duplexSuffixes);
        EXPECT_EQ(s->subFolders, 0);
    }
}

// The list settings: the suffixes split at commas, each replacement its own
// column and values, the sub-folder switch with or without its prefixes.
TEST(ReadingSettings, ListSettingsSplitAsTheirTextsSay)
{
    auto s = loadReadingSettings(sheet(sheetText({{32, "F,R"}, {37, "2,X|Y"}, {38, "0,Z"}, {62, "3"}})));
    ASSERT_TRUE(s.ok()) << s.error().description.toStdString();
    EXPECT_EQ(s->duplexSuffixes, (QStringList{"F", "R"}));
    // Setting 36 is absent from the text, so entry 0 stays empty although entry 1 is filled by
    // setting 37: the entries don't move up.
    EXPECT_EQ(s->idReplacements[0].column, 0);
    EXPECT_EQ(s->idReplacements[1].column, 2);
    EXPECT_EQ(s->idReplacements[1].values, (QStringList{"X", "Y"}));
    EXPECT_EQ(s->idReplacements[2].column, 0);
    EXPECT_TRUE(s->idReplacements[2].values.isEmpty()); // a column of 0 takes no values
    EXPECT_EQ(s->subFolders, 3);
    EXPECT_TRUE(s->subFolderPrefix.isEmpty());

    // One prefix is the prefix text alone; only a "|" list splits.
    auto one = loadReadingSettings(sheet(sheetText({{62, "1,ab"}})));
    ASSERT_TRUE(one.ok());
    EXPECT_EQ(one->subFolders, 1);
    EXPECT_EQ(one->subFolderPrefix, "ab");
    EXPECT_TRUE(one->subFolderPrefixes.isEmpty());
}

// A key the program never writes sets nothing: the setting keeps its value
// from the items the program wrote, or its default.
TEST(ReadingSettings, KeysNotWrittenByTheProgramSetNothing)
{
    const QString bar = QStringLiteral("\u00A6");
    const QString mark = QStringLiteral("\u00A1");
    // The first three keys leave the default of 30. In the fourth row a loader that accepted the
    // blank key would let 25 replace the 35 written before it. In the last row the item without
    // its mark is passed over and reading goes on to the proper item behind it, which gives 35.
    struct Case
    {
        const char* name;
        QString text;
        int threshold;
    } cases[] = {
        {"a blank before the number", bar + "S 005" + mark + "25" + bar, 30},
        {"a digit of another script", bar + QString::fromUtf8("S\xd9\xa5") + mark + "25" + bar, 30},
        {"more digits than an int holds", bar + "S99999999999" + mark + "25" + bar, 30},
        {"after a written item", sheetText({{5, "35"}}) + "S 005" + mark + "25" + bar, 35},
        {"empty items and one without its mark", bar + bar + "S00525" + bar + "S005" + mark + "35" + bar, 35},
    };
    for (const Case& c : cases) {
        auto s = loadReadingSettings(sheet(c.text));
        ASSERT_TRUE(s.ok()) << c.name;
        EXPECT_EQ(s->responseThreshold, c.threshold) << c.name;
    }
}

TEST(ReadingSettings, ThresholdRulesTable)
{
    // A skip text without a comma sets neither number, so "90" leaves the upper threshold at 0. A
    // probable value of 0 means that the response threshold is used: threshold 40 with "0,0" gives
    // 40, while "0,15" gives 15. The warning stays off from 10 to 40, both ends included, and
    // comes on at 9 and 41.
    struct Case
    {
        const char* thr;
        const char* skip;
        int upper, probable;
        bool warn;
    } cases[] = {
        {"30", "90", 0, 30, false},   {"30", "90,20", 90, 20, false}, {"30", "0,0", 0, 30, false},
        {"30", "0,15", 0, 15, false}, {"9", "0,0", 0, 9, true},       {"10", "0,0", 0, 10, false},
        {"40", "0,0", 0, 40, false},  {"41", "0,0", 0, 41, true},
    };
    for (const Case& c : cases) {
        // setting 6 before setting 5: the probable band follows the threshold in force
        auto s = loadReadingSettings(sheet(sheetText({{6, c.skip}, {5, c.thr}})));
        // A threshold outside the range raises a flag but does not refuse the sheet, so the rows
        // that expect a warning must load as well.
        ASSERT_TRUE(s.ok());
        EXPECT_EQ(s->upperThreshold, c.upper) << c.thr << " " << c.skip;
        EXPECT_EQ(s->probableThreshold, c.probable) << c.thr << " " << c.skip;
        EXPECT_EQ(s->thresholdOutOfRange, c.warn) << c.thr;
    }
}

TEST(ReadingSettings, BadValuesNameTheSheetAndTheSetting)
{
    // The rows cover text that is no plain whole number, lists that are too short (setting 59
    // fills four numbers, setting 60 eight), a replacement column without values, a resolution of
    // zero, and numbers that are too large. "99999,5" has the same shape as the accepted "90,20",
    // so its size is what refuses it.
    struct Case
    {
        int id;
        const char* value;
    } cases[] = {{5, "abc"},    {5, ""},   {25, "1e9"}, {43, "300"},    {59, "1,0"},
                 {60, "1,2,3"}, {36, "2"}, {47, "0"},   {6, "99999,5"}, {62, "300"}};
    for (const Case& c : cases) {
        auto s = loadReadingSettings(sheet(sheetText({{c.id, c.value}})));
        ASSERT_FALSE(s.ok()) << c.id << " " << c.value;
        // The message must name both the sheet and the setting number, so that a user can find the
        // bad value among many sheets.
        EXPECT_TRUE(s.error().description.contains(QStringLiteral("Entrance 2026")))
            << s.error().description.toStdString();
        EXPECT_TRUE(s.error().description.contains(QStringLiteral("setting %1").arg(c.id)))
            << s.error().description.toStdString();
    }
}

// Settings 6, 57 and 62 take the number each part begins with, blanks left
// out, and 0 where a part begins with none: no such text refuses the sheet.
TEST(ReadingSettings, TheSwitchesAndBandTakeTheNumberTheirTextBeginsWith)
{
    // Blanks are removed before the number is read, so "90abc, 2 0" gives 90 and 20. "90," has
    // nothing after its comma, which counts as 0 and makes the probable threshold fall back to 30.
    // A fraction is rounded: " 2.6 " gives 3. The prefix column is for setting 62; fields that a
    // row does not touch are expected at their defaults.
    struct Case
    {
        int id;
        const char* text;
        int upper, probable, continuous, subFolders;
        const char* prefix;
    } cases[] = {
        {6, "x,5", 0, 5, 0, 0, ""},       {6, "90abc, 2 0", 90, 20, 0, 0, ""}, {6, "90,", 90, 30, 0, 0, ""},
        {57, "x,scan", 0, 30, 0, 0, ""},  {57, "2abc,OLT", 0, 30, 2, 0, ""},   {62, "x", 0, 30, 0, 0, ""},
        {62, "1x,ab", 0, 30, 0, 1, "ab"}, {62, " 2.6 ", 0, 30, 0, 3, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        auto s = loadReadingSettings(sheet(sheetText({{c.id, c.text}})));
        ASSERT_TRUE(s.ok()) << s.error().description.toStdString();
        EXPECT_EQ(s->upperThreshold, c.upper);
        EXPECT_EQ(s->probableThreshold, c.probable);
        EXPECT_EQ(s->continuousCount, c.continuous);
        EXPECT_EQ(s->subFolders, c.subFolders);
        EXPECT_EQ(s->subFolderPrefix, QString::fromLatin1(c.prefix));
    }
}

TEST(ReadingSettings, ProgramSettingsStandInForASheetWithoutItsOwn)
{
    SheetSettingsSource src = sheet(QString());
    // Setting 55, the read mode, may stand among the program values without disturbing the load;
    // defaultReadMode reads it.
    src.program = {{5, "22"}, {25, "15"}, {55, "0"}, {47, "150"}};
    auto s = loadReadingSettings(src);
    ASSERT_TRUE(s.ok());
    EXPECT_EQ(s->responseThreshold, 22);
    EXPECT_EQ(s->maximumSkew, 15);
    EXPECT_DOUBLE_EQ(s->dpi, 150);

    // The source keeps its program values while the sheet gets a text of its own. The two are not
    // merged: the program's 15 for setting 25 is now ignored and maximumSkew goes back to 10.
    src.sheetOpts = sheetText({{5, "35"}});
    auto own = loadReadingSettings(src);
    ASSERT_TRUE(own.ok());
    EXPECT_EQ(own->responseThreshold, 35);
    EXPECT_EQ(own->maximumSkew, 10); // the sheet's own text wins; absent settings keep their defaults
}

// With no stored value the mode is Alert. A number with no mode, or a word in place of a number,
// is an error and does not fall back to Alert.
TEST(ReadingSettings, DefaultReadMode)
{
    EXPECT_EQ(*defaultReadMode({}), ReadMode::Alert);
    EXPECT_EQ(*defaultReadMode({{55, "0"}}), ReadMode::Auto);
    EXPECT_EQ(*defaultReadMode({{55, "2"}}), ReadMode::Manual);
    EXPECT_FALSE(defaultReadMode({{55, "3"}}).ok());
    EXPECT_FALSE(defaultReadMode({{55, "auto"}}).ok());
}

// Page measures are held for 100 dpi and multiplied by the scale. At 200 dpi the scale is 2, so a
// margin of 10 becomes 20 and an index width of 7 becomes 14.
TEST(ReadingSettings, PageFieldsInImagePixels)
{
    ReadingSettings s;
    s.dpi = 200;
    PageGeometry g;
    g.bubbleWidthFactor = 0.7;
    g.bubbleHeightFactor = 0.5;
    // Dividing by 3.0 keeps the fraction; whole-number division would give 16 in place of 16.67.
    g.hStep = 50 / 3.0;
    g.vStep = 40 / 3.0;
    g.marginTop = g.marginBottom = g.marginLeft = g.marginRight = 10;
    g.indexWidth = g.indexHeight = 7;
    const PageFields f = pageFieldsFor(s, g);
    EXPECT_EQ(f.marginTop, 20);
    EXPECT_EQ(f.marginRight, 20);
    EXPECT_EQ(f.indexWidth, 14);
    EXPECT_EQ(f.indexHeight, 14);
    // The bubble is a share of the grid step: 0.7 * 16.67 * 2 is about 23.33. It stays a fraction,
    // so it is compared within a tolerance.
    EXPECT_NEAR(f.bubbleWidth, 0.7 * 50 / 3.0 * 2, 1e-9);
    EXPECT_NEAR(f.bubbleHeight, 0.5 * 40 / 3.0 * 2, 1e-9);
    // A half goes to the even neighbour: 30.5 becomes 30, where rounding halves up would give 31.
    EXPECT_EQ(roundEven(30.5), 30);
    EXPECT_EQ(roundEven(31.5), 32);
}
