// Writing an Excel workbook of 10,000 records × 250 columns: 240 answer
// columns (A to D, the group fields of the summary rows "11,12,1"), two
// link columns, names, numbers and dates. Reports the seconds of the whole
// export and the peak resident memory above the recordset it reads, without
// and with an open password.

#include "ProcessMemory.h"
#include "export/WorkbookWriter.h"

#include <QDate>
#include <QFileInfo>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace vendrel;
using namespace vendrel::exports;
using namespace vendrel::bench;

namespace {

constexpr int Records = 10000;
constexpr int Answers = 240;

// Gives both benchmarks the same data. The recordset is built on the first call and kept in a
// static, so later repetitions reuse it.
const WorkbookSheetSource& source()
{
    static const WorkbookSheetSource sheet = [] {
        QList<RecordsetField> fields{
            {"ROLLNO", FieldType::VarWChar, 20, true},      {"CANDIDATE NAME", FieldType::VarWChar, 60, true},
            {"TOTAL", FieldType::Double, 8, true},          {"TESTDATE", FieldType::Date, 8, true},
            {"PERCENT", FieldType::Double, 8, true},        {"FRMID", FieldType::Integer, 4, true},
            {"SHEET_LINK", FieldType::VarWChar, 255, true}, {"PHOTO_PATH", FieldType::VarWChar, 255, true}};
        QStringList groups;
        for (int q = 1; q <= Answers; ++q) {
            fields.append({QStringLiteral("Q%1").arg(q), FieldType::VarWChar, 1, true});
            groups.append(fields.last().name);
        }
        // The 8 fixed fields and 240 answers make 248, so this adds INFO248 and INFO249 to reach
        // 250.
        while (fields.size() < 250)
            fields.append({QStringLiteral("INFO%1").arg(fields.size()), FieldType::VarWChar, 20, true});
        Recordset rs = Recordset::inMemory(fields);
        const char* const options[] = {"A", "B", "C", "D"};
        for (int r = 0; r < Records; ++r) {
            rs.addNew();
            // Pads to eight digits: record 0 gets 00100000 and record 9999 gets 00109999.
            rs.setValue(0, QStringLiteral("%1").arg(100000 + r, 8, 10, QLatin1Char('0')));
            rs.setValue(1, QStringLiteral("Candidate %1 of the benchmark").arg(r));
            rs.setValue(2, double(r % 241));
            rs.setValue(3, QDate(2026, 3, 1 + r % 28));
            rs.setValue(4, (r % 1000) / 10.0);
            rs.setValue(5, 4700 + r);
            rs.setValue(6, QStringLiteral("/data/SHEETS_12/scan%1.jpg").arg(r));
            rs.setValue(7, QStringLiteral("/data/PHOTOS/%1.jpg").arg(r));
            // Here q counts from 0, so column 8 is Q1. Every ninth answer of a record is Null; the
            // rest step through the options. Record 1 has D in Q1, since (7 + 0) % 4 = 3, and Null
            // in Q9, where 1 + 8 = 9.
            for (int q = 0; q < Answers; ++q)
                rs.setValue(8 + q, (r + q) % 9 == 0 ? QVariant() : QVariant(options[(r * 7 + q) % 4]));
            for (int c = 8 + Answers; c < fields.size(); ++c)
                rs.setValue(c, QStringLiteral("%1").arg(r * 3 + c));
        }
        rs.updateBatch();
        WorkbookSheetSource s;
        s.records = rs;
        s.linkFields = QStringLiteral("SHEET_LINK,PHOTO_PATH");
        s.summary = {groups.join(QLatin1Char(',')), QStringLiteral("11,12,1"), false, 0};
        return s;
    }();
    return sheet;
}

void exportWorkbook(benchmark::State& state, const QString& password)
{
    // Fetched before the timed loop, so that building the records counts neither in the seconds
    // nor in the memory figure.
    const WorkbookSheetSource& sheet = source();
    QTemporaryDir dir;
    const QString path = dir.filePath("bench.xlsx");
    WorkbookOptions options;
    options.openPassword = password;
    NoProgress none;
    double peakAboveMB = 0;
    for (auto _ : state) {
        // The resident size is read and the peak reset before the export, so that an earlier,
        // higher peak does not hide this one. With 204800 kB before and a peak of 256000 kB the
        // counter shows 50.
        const long before = statusKb("VmRSS:");
        resetPeakMemory();
        const auto written = writeWorkbook({sheet}, path, options, none);
        if (!written) state.SkipWithError(written.error().description.toUtf8().constData());
        peakAboveMB = (statusKb("VmHWM:") - before) / 1024.0;
    }
    state.counters["peak_above_MB"] = peakAboveMB;
    // Read while the temporary directory still exists; it is deleted with dir when the function
    // returns.
    state.counters["file_MB"] = QFileInfo(path).size() / 1048576.0;
}

void BM_Workbook10000x250(benchmark::State& state)
{
    exportWorkbook(state, QString());
}

void BM_Workbook10000x250WithPassword(benchmark::State& state)
{
    exportWorkbook(state, QStringLiteral("bench-password"));
}

} // namespace

// One iteration is one whole export, timed by the wall clock; the repetitions show how far runs
// differ.
BENCHMARK(BM_Workbook10000x250)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1)->Repetitions(3);
BENCHMARK(BM_Workbook10000x250WithPassword)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);
BENCHMARK_MAIN();
