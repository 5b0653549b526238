/*
 * Turns a score search into an in-memory summary table with one row per candidate and test. The
 * subject names are read first, because their number and order decide the columns; the column list
 * is then built from the search's own fields. A sorted clone of the search is walked once, and
 * each row either opens a summary row or is added to the one just opened. An error at any stage
 * ends the export without a table.
 */
#include "results/TestSummaryExport.h"

#include <QVariant>

#include <cmath>

namespace vendrel::results {

namespace {

const QStringList DefaultCaptions = {QStringLiteral("CANDIDATE ID"), QStringLiteral("CANDIDATE NAME"),
                                     QStringLiteral("FATHER"), QStringLiteral("GROUP"),
                                     QStringLiteral("OTHER")};

// The search columns under the captions, in caption order.
const char* const DetailSources[] = {"RollNo", "Stname", "Father", "Class", "Phone"};
// Per subject slot: the summary's column suffix and the search's column.
const std::pair<const char*, const char*> SubjectColumns[] = {
    {" R", "QS%1COR"}, {" W", "QS%1INC"}, {" L", "QS%1UNA"}, {" Mk", "QS%1MK"}};
const std::pair<const char*, const char*> MarkColumns[] = {
    {"Test Mk", "ExMk"}, {"Exam Rank", "ExRnk"}, {"Final Rank", "FinRnk"}, {"Group Rank", "ClassExRnk"}};

// Scales, rounds to a whole number and scales back: 0.0625 at 3 places becomes 62.5, then 62, then
// 0.062.
double roundedHalfEven(double value, int places)
{
    const double scale = std::pow(10.0, places);
    return std::nearbyint(value * scale) / scale; // the default rounding mode sends halves to even
}

} // namespace

Result<QStringList> tickedSubjectNames(const Connection& db, const QList<qint64>& subjects)
{
    // With nothing ticked the IN list would be empty; the summary then has no subject columns and
    // its Percentage is 0.
    if (subjects.isEmpty()) return QStringList();
    QStringList ids;
    for (qint64 id : subjects)
        ids << QString::number(id);
    auto rows = Recordset::open(
        db, QStringLiteral(
                "SELECT NAME FROM T000MASTER WHERE MSTID = 600 AND CRIT1 = 0 AND ID IN (%1) ORDER BY ID")
                .arg(ids.join(QLatin1Char(','))));
    if (!rows) return rows.error();
    QStringList names;
    for (rows->moveFirst(); !rows->eof(); rows->moveNext())
        names << rows->value(0).toString();
    return names;
}

Result<Recordset> testSummaryTable(const Connection& db, const Recordset& search,
                                   const QList<qint64>& subjects, const QStringList& captions,
                                   ProgressObserver& progress)
{
    auto names = tickedSubjectNames(db, subjects);
    if (!names) return names.error();
    // Captions are taken as a full set of five or not at all; any other count falls back to the
    // defaults.
    const QStringList& heads = captions.size() == 5 ? captions : DefaultCaptions;

    // Each column copies its source column's kind and may hold Null.
    QList<RecordsetField> fields;
    QList<int> sources; // search column of each summary column; -1 for Percentage
    // Appends to fields and sources together, so one index means the same column in both; a
    // missing search column ends the export.
    const auto copyColumn = [&](const QString& name, const QString& source) -> Status {
        const int at = search.fieldIndex(source);
        if (at < 0) return Error(-1, QStringLiteral("The search has no column %1.").arg(source));
        RecordsetField field = search.field(at);
        field.name = name;
        field.nullable = true;
        fields << field;
        sources << at;
        return {};
    };
    for (int i = 0; i < 5; ++i)
        if (Status s = copyColumn(heads[i], QLatin1String(DetailSources[i])); !s) return s.error();
    for (const char* name : {"ExID", "ExNm"})
        if (Status s = copyColumn(QLatin1String(name), QLatin1String(name)); !s) return s.error();
    // The nth name is paired with the search's QSn columns, which relies on the search numbering
    // its slots in the same ID order.
    for (int n = 1; n <= names->size(); ++n)
        for (const auto& [suffix, source] : SubjectColumns)
            if (Status s =
                    copyColumn(names->at(n - 1) + QLatin1String(suffix), QString::fromLatin1(source).arg(n));
                !s)
                return s.error();
    for (const auto& [name, source] : MarkColumns)
        if (Status s = copyColumn(QLatin1String(name), QLatin1String(source)); !s) return s.error();
    fields << RecordsetField{QStringLiteral("Percentage"), FieldType::Double, 8, true};
    // Five details plus ExID and ExNm come first, so the marks of the first two subjects are in
    // columns 10 and 14.
    const int subjectStart = 7;
    const int percentage = int(fields.size()) - 1;

    Recordset table = Recordset::inMemory(fields);
    // A candidate's rows of one test must meet, whatever the search's order.
    Recordset rows = search.clone();
    rows.sort(QStringLiteral("STID, EXID"));
    const int total = rows.recordCount();
    QString candidate;
    QVariant test;
    double maximumSum = 0;
    int done = 0;
    for (rows.moveFirst(); !rows.eof(); rows.moveNext()) {
        // Only the previous row is compared, hence the sort. The done check makes the first row
        // open a summary row even if its keys are empty.
        const bool sameRow = done > 0 && rows.text(QStringLiteral("STID")) == candidate &&
                             rows.value(QStringLiteral("EXID")) == test;
        if (!sameRow) {
            table.addNew();
            for (int c = 0; c < percentage; ++c)
                table.setValue(c, rows.value(sources[c]));
            // Maxima come from the pair's first row only; merged rows add marks, not maxima.
            maximumSum = 0;
            for (int n = 1; n <= names->size(); ++n)
                maximumSum += rows.value(QStringLiteral("S%1MAX").arg(n)).toDouble();
        } else {
            // Only subject columns are summed, with Null counting as 0; test marks and ranks keep
            // the first row's values.
            for (int c = subjectStart; c < subjectStart + 4 * int(names->size()); ++c)
                table.setValue(c, table.value(c).toDouble() + rows.value(sources[c]).toDouble());
        }
        double marks = 0;
        for (int n = 0; n < names->size(); ++n)
            marks += table.value(subjectStart + 4 * n + 3).toDouble();
        // Recomputed after each merged row, so the last one counts: marks of 30 and 15 against a
        // maximum of 60 give 50, then 75.
        table.setValue(percentage,
                       marks >= 0 && maximumSum > 0 ? roundedHalfEven(marks * 100 / maximumSum, 3) : 0.0);
        candidate = rows.text(QStringLiteral("STID"));
        test = rows.value(QStringLiteral("EXID"));
        progress.progress(++done, total, {});
    }
    if (Status s = table.updateBatch(); !s) return s.error();
    table.moveFirst();
    return table;
}

} // namespace vendrel::results
