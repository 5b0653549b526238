#include "export/ExportText.h"
#include "export/SheetImageExport.h"

#include <QDate>
#include <QDateTime>

#include <gtest/gtest.h>

using namespace vendrel;
using namespace vendrel::exports;

TEST(ExportFieldName, PunctuationGoesBlanksJoinLongNamesKeepBothEnds)
{
    struct Case
    {
        const char* column;
        int maxLength;
        const char* name;
    } cases[] = {
        {"Roll No.", 0, "ROLL_NO"},
        {"CANDIDATE NAME", 10, "CANDI_NAME"},
        {"1st Choice", 10, "F_1ST_CHOI"},
        {"Total_Marks", 0, "TOTALMARKS"},
        {"XML", 0, "F_XML"},
        {"xml", 10, "F_XML"},
        {"2nd", 0, "F_2ND"},
        {"CANDIDATE NAME 1", 10, "CANDIAME_1"},
        {"CANDIDATE NAME 2", 10, "CANDIAME_2"},
        {"FIRST SUBJECT MARK", 10, "FIRST_MARK"},
        {"FIRST SECOND MARK", 10, "FIRST_MARK"},
        {"ABCDEFGHIJ", 9, "ABCDGHIJ"},
        {"!?.-", 0, ""},
        {"Naïve Größe", 0, "NAÏVE_GRÖSSE"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(exportFieldName(QString::fromUtf8(c.column), c.maxLength), QString::fromUtf8(c.name))
            << c.column << " " << c.maxLength;
}

TEST(ExportValueText, EveryKindOfValue)
{
    struct Case
    {
        QVariant value;
        const char* text;
    } cases[] = {
        {QVariant(), ""},
        {QVariant(QMetaType(QMetaType::Int)), ""},
        {true, "True"},
        {false, "False"},
        {12.5, "12.5"},
        {0.1 + 0.2, "0.3"},
        {qint64(9007199254740993LL), "9007199254740993"},
        {QDate(2026, 3, 4), "2026-03-04"},
        {QDateTime(QDate(2026, 3, 4), QTime(0, 0)), "2026-03-04"},
        {QDateTime(QDate(2026, 3, 4), QTime(9, 5, 7)), "2026-03-04 09:05:07"},
        {QByteArray("\x01\x02", 2), ""},
        {QStringLiteral(" padded "), " padded "},
    };
    for (const Case& c : cases)
        EXPECT_EQ(exportValueText(c.value), QString::fromUtf8(c.text)) << c.value.typeName();
}

TEST(SafeFileBaseName, KeepsOnlyLettersDigitsUnderscoreAndHyphen)
{
    EXPECT_EQ(safeFileBaseName("12_../x"), "12_x");
    EXPECT_EQ(safeFileBaseName("231001_A-7"), "231001_A-7");
    EXPECT_EQ(safeFileBaseName("a/b\\c:d e"), "abcde");
    EXPECT_EQ(safeFileBaseName(".."), "");
}
