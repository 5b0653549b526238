/*
 * Checks two ways an Error comes into being: the ready-made ones of the errors functions, and
 * those sqlError derives from a database driver's QSqlError. Each test walks a table of cases and
 * compares both the number and the whole description, so a changed word, a lost line break or a
 * code shown twice fails the row it belongs to.
 */
#include "platform/Errors.h"
#include "platform/db/Connection.h"

#include <gtest/gtest.h>

using namespace vendrel;

TEST(Errors, NumbersAndTextsTheProgramReports)
{
    // Functions that take a detail add it after a colon, and without one the sentence stands
    // alone; itemNotFound and typeMismatch are tried both ways. The serverUnreachable row passes a
    // text ending in a line break and expects it trimmed.
    struct Case
    {
        Error error;
        int number;
        const char* text;
    } cases[] = {
        {errors::objectClosed(), 3704, "Operation is not allowed when the object is closed."},
        {errors::noCurrentRecord(), 3021,
         "Either BOF or EOF is True, or the current record has been deleted. Requested operation requires a "
         "current record."},
        {errors::itemNotFound(), 3265,
         "Item cannot be found in the collection corresponding to the requested name or ordinal."},
        {errors::itemNotFound("QPGUP0003"), 3265,
         "Item cannot be found in the collection corresponding to the requested name or ordinal: QPGUP0003"},
        {errors::typeMismatch(), 13, "Type mismatch"},
        {errors::typeMismatch("x1"), 13, "Type mismatch: x1"},
        {errors::pathAccess("a.log"), 75, "Path/File access error: a.log"},
        {errors::pathNotFound(), 76, "Path not found"},
        {errors::providerNotFound(), 3706, "Provider cannot be found. It may not be properly installed."},
        {errors::databaseFileMissing(), 53, ""},
        {errors::invalidName("T1;X"), -1, "Invalid table or column name: T1;X"},
        {errors::serverUnreachable("connection refused\n"), -2147467259,
         "The database server cannot be reached: connection refused"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.error.number, c.number) << c.text;
        EXPECT_EQ(c.error.description.toStdString(), c.text);
    }
}

// The server driver's texts end with the error's code in parentheses, which
// is empty when the connection broke: the operator sees the code once, in
// front, and never an empty "()".
TEST(Errors, DriverTextsWithoutTheirCodeInParentheses)
{
    // The code decides the result. "22003" becomes the number 22003, while "57P01" is no number,
    // so the error gets -1 and the code goes in front of the text. "55P03" has a number and a
    // sentence of its own. In the last row the text ends in "()" but the code is "1", so nothing
    // is cut off.
    struct Case
    {
        const char* databaseText;
        const char* code;
        int number;
        const char* text;
    } cases[] = {
        {"server closed the connection unexpectedly\n\tThis probably means the server terminated "
         "abnormally\n\tbefore or while processing the request.\n()",
         "", -1,
         "server closed the connection unexpectedly\n\tThis probably means the server terminated "
         "abnormally\n\tbefore or while processing the request."},
        {"FATAL:  terminating connection due to administrator command\n(57P01)", "57P01", -1,
         "57P01: FATAL:  terminating connection due to administrator command"},
        {"ERROR:  value (3) is out of range(22003)", "22003", 22003, "ERROR:  value (3) is out of range"},
        {"ERROR:  syntax error at or near \"FORM\"\nLINE 1: SELECT * FORM T1\n                 ^\n(42601)",
         "42601", 42601, "ERROR:  syntax error at or near \"FORM\""},
        {"ERROR:  canceling statement due to lock timeout\n(55P03)", "55P03", -2147217871,
         "The database server is busy: another connection held what this work needs for too long, and the "
         "wait was ended. Nothing of this step was written; try again later."},
        {"UNIQUE constraint failed: T.ID", "2067", 2067, "UNIQUE constraint failed: T.ID"},
        {"near \"(\": syntax error ()", "1", 1, "near \"(\": syntax error ()"},
    };
    for (const Case& c : cases) {
        // The driver's own text is the word "driver" in each row; it appears in no expected
        // description, so only the database's text may be shown.
        const Error e = sqlError(QSqlError("driver", c.databaseText, QSqlError::StatementError, c.code));
        EXPECT_EQ(e.number, c.number) << c.databaseText;
        EXPECT_EQ(e.description.toStdString(), c.text);
    }
}
