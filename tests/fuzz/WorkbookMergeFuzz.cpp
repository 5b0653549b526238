// libFuzzer target for the workbook merge: the input is the parts of the
// destination workbook (FuzzInput.h), packed into a valid zip here; a small
// sound source workbook is merged into it by their first columns.
//   vendrel_fuzz_workbook_merge -max_total_time=300 corpus/
// With no fuzzing engine (VENDREL_FUZZ_SMOKE), main() runs the hostile
// workbooks through it once as destinations.

#include "FuzzInput.h"

#include "datacheck/WorkbookMerge.h"

#include <QDir>
#include <QFile>

using namespace vendrel;

namespace {

struct MergeFiles
{
    QString source = fuzz::fuzzFile(QStringLiteral("source.xlsx"));
    QString destination = fuzz::fuzzFile(QStringLiteral("destination.xlsx"));
    QString backup = fuzz::fuzzFile(QStringLiteral("destination-backup.xlsx"));

    MergeFiles()
    {
        QByteArray rows = "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>Roll</t></is></c>"
                          "<c r=\"B1\" t=\"inlineStr\"><is><t>Mark</t></is></c></row>";
        for (int r = 2; r <= 20; ++r)
            rows += "<row r=\"" + QByteArray::number(r) + "\"><c r=\"A" + QByteArray::number(r) + "\"><v>" +
                    QByteArray::number(1000 + r) + "</v></c><c r=\"B" + QByteArray::number(r) + "\"><v>" +
                    QByteArray::number(r * 3) + "</v></c></row>";
        fuzz::writeFuzzFile(source, test::xlsxPackage(test::workbookParts(test::worksheet(rows))));
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const MergeFiles files;
    QFile::remove(files.backup);
    if (!fuzz::writeFuzzFile(files.destination, fuzz::packageOfInput(data, size))) return 0;
    WorkbookMergeRequest request;
    request.source = {files.source, 0, 1, 0, 0};
    request.destination = {files.destination, 0, 1, 0, 0};
    WorkbookMergeReport report;
    (void)mergeWorkbooks(request, &report);
    return 0;
}

#ifdef VENDREL_FUZZ_SMOKE
int main(int argc, char** argv)
{
    std::vector<std::pair<QString, QByteArray>> inputs = fuzz::hostileWorkbookInputs(true);
    QByteArray rows;
    for (int r = 1; r <= 30; ++r)
        rows += "<row r=\"" + QByteArray::number(r) + "\"><c r=\"A" + QByteArray::number(r) + "\"><v>" +
                QByteArray::number(1000 + r) + "</v></c></row>";
    inputs.push_back({QStringLiteral("sound destination"),
                      fuzz::inputOfParts(test::workbookParts(test::worksheet(rows)))});
    return fuzz::runSmoke(inputs, argc, argv);
}
#endif
