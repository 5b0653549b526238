/*
 * Checks the texts and colours used when a layout is exported. Bubble labels are looked up by
 * block type, row and column. Label options are parsed from one text into slots, which are then
 * read as text, flag or number. Colours arrive as integers with red in the lowest byte, as system
 * colour codes or as CMYK percentages, and end as hex digits. One test swaps the application's
 * palette, so it needs a running QGuiApplication.
 */
#include "layout/export/ExportLabels.h"
#include "layout/export/LayoutColors.h"

#include <QGuiApplication>
#include <QPalette>
#include <QStringList>

#include <gtest/gtest.h>

using namespace vendrel;

namespace {
QStringList labelsDown(int blockType, int rows, bool numericFromOne)
{
    QStringList out;
    for (int r = 0; r < rows; ++r)
        out << bubbleLabel(blockType, r, 0, numericFromOne).value_or("<none>");
    return out;
}
QStringList labelsAcross(int blockType, int cols)
{
    QStringList out;
    for (int c = 0; c < cols; ++c)
        out << bubbleLabel(blockType, 0, c, false).value_or("<none>");
    return out;
}
} // namespace

TEST(BubbleLabels, FollowTheBlockTypeRowAndColumn)
{
    EXPECT_EQ(labelsAcross(0, 4), QStringList({"A", "B", "C", "D"}));
    EXPECT_EQ(labelsAcross(2, 3), QStringList({"P", "Q", "R"}));
    EXPECT_EQ(labelsDown(8, 3, false), QStringList({"P", "Q", "R"}));
    EXPECT_EQ(labelsDown(1, 10, false), QStringList({"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"}));
    // Counting from one puts "0" after "9", and rows beyond the tenth repeat "0" instead of going
    // on to 10.
    EXPECT_EQ(labelsDown(1, 11, true), QStringList({"1", "2", "3", "4", "5", "6", "7", "8", "9", "0", "0"}));
    // Two signs come first, so a number is its row less 2: row 12 reads "10". Row 13 is the minus
    // sign in place of 11, and row 14 reads "12".
    EXPECT_EQ(labelsDown(11, 14, false),
              QStringList({"/", ".", "0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "-"}));
    EXPECT_EQ(bubbleLabel(11, 14, 0, false), "12") << "rows past the minus sign count on";

    // 26 letters, 10 digits and 6 signs fill rows 0 to 41; the 43rd row tests what follows them.
    const QStringList alpha = labelsDown(3, 43, false);
    EXPECT_EQ(alpha.mid(0, 3), QStringList({"A", "B", "C"}));
    EXPECT_EQ(alpha[25], "Z");
    EXPECT_EQ(alpha.mid(26, 10), QStringList({"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"}));
    EXPECT_EQ(alpha.mid(36, 6), QStringList({".", "-", "_", "@", ",", "/"}));
    EXPECT_EQ(alpha[42], "k") << "row 42 is the character 65 + 42";

    // Numeric and letter rows do not depend on the column, letter columns not on the row.
    EXPECT_EQ(bubbleLabel(1, 3, 5, false), "3");
    EXPECT_EQ(bubbleLabel(0, 7, 1, false), "B");
    for (int type : {4, 5, 6, 7, 10, 41, 90})
        EXPECT_FALSE(bubbleLabel(type, 0, 0, false).has_value()) << "type " << type;
}

TEST(LabelOptions, DefaultsAndParsing)
{
    const LabelOptions defaults = LabelOptions::parse("");
    // Indexed by slot number, so it needs one entry for each slot, in the order of the enum.
    const char* expected[] = {"Arial", "False", "False", "12", "False", "False", "16777215",
                              "0",     "2064",  "1",     "0",  "0",     "0",     "0"};
    for (int i = 0; i < LabelOptions::SlotCount; ++i)
        EXPECT_EQ(defaults.text(LabelOptions::Slot(i)), expected[i]) << i;

    // "noise" has no "¡" and is skipped, and "fontsize" differs in case from the real key, so its
    // 99 is ignored. An empty value, as for ForeColor, replaces the default, while the unmentioned
    // BackStyle keeps its own.
    const QString opts = QString::fromUtf8("|FontName¡Times New Roman|FontSize¡10|noise|fontsize¡99|"
                                           "BackColor¡255¡trailing|Unknown¡1|FontSize¡14|ForeColor¡");
    const LabelOptions o = LabelOptions::parse(opts);
    EXPECT_EQ(o.text(LabelOptions::FontName), "Times New Roman");
    EXPECT_EQ(o.text(LabelOptions::FontSize), "14") << "the last of two values wins; keys match exactly";
    EXPECT_EQ(o.text(LabelOptions::BackColor), "255") << "the value ends at the next separator";
    EXPECT_EQ(o.text(LabelOptions::ForeColor), "");
    EXPECT_EQ(o.text(LabelOptions::BackStyle), "1");
}

TEST(LabelOptions, ConversionsOfFlagsAndNumbers)
{
    const auto with = [](const char* key, const char* value) {
        return LabelOptions::parse(QString::fromUtf8("|%1¡%2").arg(key, value));
    };
    // Words count in either case, and numbers are true unless zero. Anything else, the empty text
    // included, is an error, and then result is not looked at.
    struct FlagCase
    {
        const char* value;
        bool ok, result;
    } flags[] = {{"True", true, true}, {"false", true, false}, {"1", true, true}, {"0", true, false},
                 {"-1", true, true},   {"yes", false, false},  {"", false, false}};
    for (const FlagCase& c : flags) {
        const Result<bool> r = with("FontBold", c.value).flag(LabelOptions::FontBold);
        ASSERT_EQ(r.ok(), c.ok) << c.value;
        if (c.ok)
            EXPECT_EQ(*r, c.result) << c.value;
        else
            EXPECT_EQ(r.error().number, 13) << c.value;
    }
    EXPECT_DOUBLE_EQ(*with("BackColor", "&HFF00").number(LabelOptions::BackColor), 65280.0);
    // Eight hex digits with the top bit set read as a signed 32-bit value, here -2147483633, the
    // form in which system colours are passed to rgbToHex.
    EXPECT_DOUBLE_EQ(*with("BackColor", "&H8000000F").number(LabelOptions::BackColor),
                     double(qint32(0x8000000F)));
    EXPECT_DOUBLE_EQ(*with("FontSize", "10.5").number(LabelOptions::FontSize), 10.5);
    EXPECT_FALSE(with("FontSize", "big").number(LabelOptions::FontSize).ok());

    // Unlike number(), this never reports an error: it takes the digits at the start, after
    // blanks, and gives 0 when there are none.
    EXPECT_DOUBLE_EQ(leadingExportNumber(" 2069xyz"), 2069.0);
    EXPECT_DOUBLE_EQ(leadingExportNumber("abc"), 0.0);
}

TEST(LayoutColors, HexDigitsRedFirst)
{
    EXPECT_EQ(rgbToHex(1 + 2 * 256 + 3 * 65536), "010203");
    EXPECT_EQ(rgbToHex(0x0000FF), "FF0000");
    EXPECT_EQ(rgbToHex(0xFF00FF), "FF00FF");
    EXPECT_EQ(rgbToHex(0), "000000");
    // The lowest byte EF is red and is written first, so the byte pairs come out reversed.
    EXPECT_EQ(rgbToHex(0x00ABCDEF), "EFCDAB");
    // System colours resolve to the desktop's current colours: those of the
    // application's palette, which follows the desktop.
    const QPalette before = QGuiApplication::palette();
    // Each role gets a different colour, so a system colour mapped to the wrong role shows up in
    // the checks below.
    QPalette desktop = before;
    desktop.setColor(QPalette::Active, QPalette::Base, QColor(0x10, 0x20, 0x30));
    desktop.setColor(QPalette::Active, QPalette::Text, QColor(0xFE, 0xDC, 0xBA));
    desktop.setColor(QPalette::Active, QPalette::Button, QColor(0x33, 0x44, 0x55));
    desktop.setColor(QPalette::Active, QPalette::ToolTipBase, QColor(0x01, 0x02, 0x03));
    QGuiApplication::setPalette(desktop);
    EXPECT_EQ(rgbToHex(qint32(0x80000005)), "102030") << "window background";
    EXPECT_EQ(rgbToHex(qint32(0x80000008)), "FEDCBA") << "window text";
    EXPECT_EQ(rgbToHex(qint32(0x8000000F)), "334455") << "button face";
    EXPECT_EQ(rgbToHex(qint32(0x80000018)), "010203") << "tooltip background";
    // A caption's colour has no part in the palette: the desktop's default.
    EXPECT_EQ(rgbToHex(qint32(0x80000002)), "99B4D1") << "active caption";
    // The palette belongs to the whole application; without this, later tests would see the
    // changed colours.
    QGuiApplication::setPalette(before);
}

TEST(LayoutColors, SystemColourTranslation)
{
    EXPECT_EQ(systemColorToRgb(0x123456), 0x123456);
    EXPECT_EQ(systemColorToRgb(0x02123456), 0x123456) << "the palette mark is dropped";
    // The blue part is the highest byte, so this is red 191, green 205, blue 219.
    EXPECT_EQ(systemColorToRgb(qint32(0x80000003)), 219 * 65536 + 205 * 256 + 191);
    EXPECT_EQ(systemColorToRgb(qint32(0x80000063)), 0) << "an unknown system colour gives black";
    EXPECT_EQ(systemColorToRgb(0x01000005), 0) << "a palette index without a palette gives black";
    EXPECT_EQ(systemColorToRgb(-1), 0);
}

TEST(LayoutColors, CmykShownAsRgb)
{
    EXPECT_EQ(rgbToHex(CmykColor{0, 100, 0, 0}.toRgb()), "FF00FF");
    EXPECT_EQ(rgbToHex(CmykColor{0, 100, 0, 100}.toRgb()), "000000");
    EXPECT_EQ(rgbToHex(CmykColor{0, 0, 0, 100}.toRgb()), "000000");
    EXPECT_EQ(rgbToHex(CmykColor{0, 0, 0, 0}.toRgb()), "FFFFFF");
    // Full cyan leaves no red. Half black halves green and blue to 127.5, which must round up to
    // 128, hex 80; cutting the fraction would give 7F.
    EXPECT_EQ(rgbToHex(CmykColor{100, 0, 0, 50}.toRgb()), "008080");
}
