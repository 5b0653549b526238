// libFuzzer target for the .xlsx reader: the input is the parts of a
// workbook (FuzzInput.h), packed into a valid zip here so that mutations
// reach the XML; the workbook is read and each sheet made a table, as an
// import does.
//   vendrel_fuzz_workbook_reader -max_total_time=300 corpus/
// With no fuzzing engine (VENDREL_FUZZ_SMOKE), main() runs the hostile
// workbooks through it once.

#include "FuzzInput.h"

#include "platform/office/XlsxReader.h"

using namespace vendrel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const QString path = fuzz::fuzzFile(QStringLiteral("book.xlsx"));
    if (!fuzz::writeFuzzFile(path, fuzz::packageOfInput(data, size))) return 0;
    const Result<office::XlsxWorkbookContents> book = office::readXlsxWorkbook(path);
    if (!book) return 0;
    for (const office::XlsxSheet& sheet : book->sheets) {
        (void)office::worksheetRecordset(sheet, true);
        (void)office::worksheetRecordset(sheet, false);
    }
    return 0;
}

#ifdef VENDREL_FUZZ_SMOKE
int main(int argc, char** argv)
{
    return fuzz::runSmoke(fuzz::hostileWorkbookInputs(true), argc, argv);
}
#endif
