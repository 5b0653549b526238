// libFuzzer target for the BIFF .xls reader: the input is the file, read as
// a workbook of either kind is (the compound container checked, then every
// record bounded by our own reader).
//   vendrel_fuzz_xls_reader -max_total_time=300 corpus/
// With no fuzzing engine (VENDREL_FUZZ_SMOKE), main() runs the compound
// files of the workbook table (damaged ones and a sound one) through it once.

#include "FuzzInput.h"

#include "platform/office/XlsxReader.h"

using namespace vendrel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const QString path = fuzz::fuzzFile(QStringLiteral("book.xls"));
    if (!fuzz::writeFuzzFile(path, QByteArray(reinterpret_cast<const char*>(data), qsizetype(size))))
        return 0;
    const Result<office::XlsxWorkbookContents> book = office::readWorkbook(path);
    if (!book) return 0;
    for (const office::XlsxSheet& sheet : book->sheets)
        (void)office::worksheetRecordset(sheet, true);
    return 0;
}

#ifdef VENDREL_FUZZ_SMOKE
int main(int argc, char** argv)
{
    return fuzz::runSmoke(fuzz::hostileWorkbookInputs(false), argc, argv);
}
#endif
