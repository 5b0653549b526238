#include "platform/Errors.h"

#include <gtest/gtest.h>

using namespace vendrel;

TEST(Errors, NumbersAndTextsTheProgramReports)
{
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
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.error.number, c.number) << c.text;
        EXPECT_EQ(c.error.description.toStdString(), c.text);
    }
}
