/*
 * Checks the text of one log entry as formatLine builds it, and the files that write and
 * appendFields extend on disk. The disk tests create a TempProgramFolder first, since write is
 * given no path and finds its folder through the run state, while appendFields is handed the full
 * file name and reports failure in its status.
 */
#include "core/ErrorLog.h"

#include "core/RunState.h"
#include "support/TempProgramFolder.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace vendrel;

TEST(ErrorLog, LineFormat)
{
    // The third argument, 5 here, becomes the first item of the last column, ahead of the fields:
    // with A and B that column reads "5, A, B".
    const Error e(3021, QStringLiteral("No current record."), 5);
    const Error driver(
        0, QStringLiteral("server closed the connection unexpectedly\n\tThis probably means\r\n"));
    struct Case
    {
        // Null leaves out the time, code and error columns, so the line is the joined fields
        // alone.
        const Error* err;
        QVariantList fields;
        QString line;
    } cases[] = {
        {&e, {}, "T\tCMD-EXC\t3021\tNo current record.\t5"},
        {&e, {"A", "B"}, "T\tCMD-EXC\t3021\tNo current record.\t5, A, B"},
        {nullptr, {"A", "B"}, "A, B"},
        {nullptr, {}, ""},
        {nullptr, {1, QVariant(), 2.5}, "1, , 2.5"},
        // One entry, one line: breaks, tabs and control characters become escapes.
        {&driver,
         {"a\nb", QStringLiteral("x\u0001\u2028y")},
         "T\tCMD-EXC\t0\tserver closed the connection unexpectedly\\n\\tThis probably means\\r\\n\t0, "
         "a\\nb, x\\x{1}\\x{2028}y"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ErrorLog::formatLine("CMD-EXC", c.err, c.fields, "T").toStdString(), c.line.toStdString());
}

TEST(ErrorLog, CreatesThenAppendsToDebugLog)
{
    test::TempProgramFolder home;
    ErrorLog::write("MAIN-FRMACT", Error(5, "Invalid procedure call"), {"x"});
    ErrorLog::write("CMD-EXC", Error(3021, "No current record.\r\nline two"), {"x\ny"});
    const QString text = home.readText("debug.log");
    const QStringList lines = text.split("\r\n");
    ASSERT_EQ(lines.size(), 3) << "two lines, each ended by CR LF";
    // Counts a lone LF too, which the split on CR LF above would not notice.
    EXPECT_EQ(text.count('\n'), 2) << "no break inside an entry";
    EXPECT_TRUE(lines[0].contains("\tMAIN-FRMACT\t5\tInvalid procedure call\t0, x"));
    EXPECT_TRUE(lines[1].contains("\tCMD-EXC\t3021\tNo current record.\\r\\nline two\t0, x\\ny"));
    EXPECT_EQ(lines[2], "");
}

TEST(ErrorLog, NeverFailsWhenTheFileCannotBeWritten)
{
    test::TempProgramFolder home;
    // Neither level of this folder exists, so debug.log cannot be opened there.
    runState().appPath = home.path() + "missing/folder/";
    ErrorLog::write("X-Y", Error(1, "e")); // must simply return
    EXPECT_FALSE(QFile::exists(home.path() + "missing/folder/debug.log"));
}

TEST(ErrorLog, AppendFieldsJoinsThemAndReportsFailure)
{
    test::TempProgramFolder home;
    ASSERT_TRUE(ErrorLog::appendFields(home.file("read.log"), {"a", "", "b"}).ok());
    ASSERT_TRUE(ErrorLog::appendFields(home.file("read.log"), {"c"}).ok());
    // An empty field keeps its place between two separators.
    EXPECT_EQ(home.readText("read.log"), "a, , b\r\nc\r\n");
    EXPECT_FALSE(ErrorLog::appendFields(home.file("no/such/dir/x.log"), {"a"}).ok());
}
