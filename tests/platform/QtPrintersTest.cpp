#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <string>

namespace {

// A failing comparison of texts must show the texts, not their bytes one by one.
TEST(QtPrinters, FailuresShowTextsAsQuotedUtf8)
{
    struct Case
    {
        std::string printed;
        std::string expected;
    };
    const Case cases[] = {
        {testing::PrintToString(QString("TOTAL")), "\"TOTAL\""},
        {testing::PrintToString(QString::fromUtf8("Prüfung")), "\"Prüfung\""},
        {testing::PrintToString(QString("")), "\"\""},
        {testing::PrintToString(QString()), "null QString"},
        {testing::PrintToString(QStringList{"ROLLNO", "NAME"}), "{\"ROLLNO\", \"NAME\"}"},
        {testing::PrintToString(QStringList{}), "{}"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.printed, c.expected);
}

} // namespace
