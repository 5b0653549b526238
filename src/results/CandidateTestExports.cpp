#include "results/CandidateTestExports.h"

#include "core/Database.h"
#include "platform/Errors.h"
#include "reports/ResultOptionMarks.h"
#include "results/ExportColumnErrors.h"
#include "results/QuestionTallies.h"
#include "results/SelectionLists.h"

#include <QHash>
#include <QVariant>

namespace vendrel::results {

namespace {

const QStringList DefaultCaptions = {QStringLiteral("CANDIDATE ID"), QStringLiteral("CANDIDATE NAME"),
                                     QStringLiteral("FATHER"), QStringLiteral("GROUP"),
                                     QStringLiteral("OTHER")};
// The search columns under the captions, in caption order.
const char* const DetailSources[] = {"RollNo", "Stname", "Father", "Class", "Phone"};

// How a later search row of the same candidate and test changes a column.
enum class Merge
{
    KeepFirst,
    Add,
    JoinList // "R: 1,2" and "R: 9" give "1,2,9"; "R: 5" and "R: " give "5,"
};

struct ColumnSource
{
    QString name;
    QString source;
    Merge merge = Merge::KeepFirst;
};

struct SourcePattern
{
    const char* suffix; // after the subject's name
    const char* source; // %1: the subject's slot
    Merge merge;
};

// The list of a question-list column without its "R: " prefix.
QString questionList(const QVariant& value)
{
    return value.toString().mid(3);
}

QList<ColumnSource> detailColumns(const QStringList& captions)
{
    const QStringList& heads = captions.size() == 5 ? captions : DefaultCaptions;
    QList<ColumnSource> columns;
    for (int i = 0; i < 5; ++i)
        columns << ColumnSource{heads[i], QLatin1String(DetailSources[i])};
    return columns;
}

void addSubjectColumns(QList<ColumnSource>& columns, const QStringList& subjects,
                       std::initializer_list<SourcePattern> patterns)
{
    for (int n = 1; n <= subjects.size(); ++n)
        for (const SourcePattern& p : patterns)
            columns << ColumnSource{subjects[n - 1] + QLatin1String(p.suffix),
                                    QString::fromLatin1(p.source).arg(n), p.merge};
}

// The fields of `columns` copied from the search (each may hold Null) and,
// unless left out, "Percentage", with the search column of each; two
// columns of one name fail, "Percentage" and a subject of that name too.
Result<QList<RecordsetField>> copiedFields(const Recordset& search, const QList<ColumnSource>& columns,
                                           QList<int>& sources, bool withPercentage = true)
{
    QList<RecordsetField> fields;
    QStringList names;
    if (withPercentage) names << QStringLiteral("Percentage");
    for (const ColumnSource& c : columns) {
        const int at = search.fieldIndex(c.source);
        if (at < 0) return errors::itemNotFound(c.source);
        if (names.contains(c.name, Qt::CaseInsensitive)) return columnAlreadyInTable(c.name);
        names << c.name;
        RecordsetField field = search.field(at);
        field.name = c.name;
        field.nullable = true;
        fields << field;
        sources << at;
    }
    if (withPercentage) fields << RecordsetField{QStringLiteral("Percentage"), FieldType::Double, 8, true};
    return fields;
}

// A row's percentage is set only where its marks and the maxima allow one;
// otherwise the export row keeps what it had: 0 on its first search row, the
// earlier row's percentage on a later one.
void setPercentage(Recordset& table, int column, double marks, double maximumSum)
{
    if (marks >= 0 && maximumSum > 0) table.setValue(column, roundedHalfToEven(marks * 100 / maximumSum, 3));
}

// Where a search row stands among the rows of its candidate.
struct RowPlace
{
    bool newCandidate = false; // the candidate's first row
    bool newTest = false;      // the first row of its candidate and test
};

// Walks the search in candidate, then test order, so that the rows of one
// candidate and test meet wherever the search holds them, then commits the
// table and moves it to its first row. The search itself (the window's, as
// copies share it) is left sorted by candidate and past its last row.
template <typename Visit>
Result<Recordset> walkByCandidateAndTest(const Recordset& search, Recordset table, ProgressObserver& progress,
                                         Visit visit)
{
    Recordset shared = search;
    shared.sort(QStringLiteral("STID"));
    shared.moveLast();
    shared.moveNext();
    Recordset rows = shared.clone();
    rows.sort(QStringLiteral("STID, EXID"));
    const int total = rows.recordCount();
    QString candidate;
    QVariant test;
    int done = 0;
    // The bar shows the whole range from 0 before the first row is taken.
    progress.progress(0, total, {});
    for (rows.moveFirst(); !rows.eof(); rows.moveNext()) {
        RowPlace place;
        place.newCandidate = done == 0 || rows.text(QStringLiteral("STID")) != candidate;
        place.newTest = place.newCandidate || rows.value(QStringLiteral("EXID")) != test;
        visit(rows, place);
        candidate = rows.text(QStringLiteral("STID"));
        test = rows.value(QStringLiteral("EXID"));
        progress.progress(++done, total, {});
    }
    if (Status s = table.updateBatch(); !s) return s.error();
    table.moveFirst();
    return table;
}

// The table of `columns` and "Percentage", one row per candidate and test.
Result<Recordset> mergedPerCandidateAndTest(const Recordset& search, const QList<ColumnSource>& columns,
                                            int subjectCount, ProgressObserver& progress)
{
    QList<int> sources;
    auto fields = copiedFields(search, columns, sources);
    if (!fields) return fields.error();
    const int percentage = int(columns.size());

    Recordset table = Recordset::inMemory(*fields);
    double maximumSum = 0;
    return walkByCandidateAndTest(search, table, progress, [&](const Recordset& rows, RowPlace place) {
        if (place.newTest) {
            table.addNew();
            for (int c = 0; c < percentage; ++c) {
                const QVariant value = rows.value(sources[c]);
                table.setValue(c,
                               columns[c].merge == Merge::JoinList ? QVariant(questionList(value)) : value);
            }
            table.setValue(percentage, 0.0);
            maximumSum = 0;
            for (int n = 1; n <= subjectCount; ++n)
                maximumSum += rows.value(QStringLiteral("S%1MAX").arg(n)).toDouble();
        } else {
            for (int c = 0; c < percentage; ++c) {
                const QVariant value = rows.value(sources[c]);
                if (columns[c].merge == Merge::Add) {
                    table.setValue(c, table.value(c).toDouble() + value.toDouble());
                } else if (columns[c].merge == Merge::JoinList) {
                    table.setValue(c, table.value(c).toString() + QLatin1Char(',') + questionList(value));
                }
            }
        }
        // The test mark of the search, not the ticked subjects' marks summed here.
        setPercentage(table, percentage, rows.value(QStringLiteral("ExMk")).toDouble(), maximumSum);
    });
}

QString formAndSheetKey(const QVariant& form, const QVariant& sheet)
{
    return form.toString() + QLatin1Char('\x1f') + QString::number(sheet.toInt());
}

// Question rows read with more than one mark, per form and sheet number;
// nothing when the value database cannot be read.
std::optional<QHash<QString, int>> multipleMarkCounts(const QString& file)
{
    if (file.isEmpty()) return std::nullopt;
    Connection values = Connection::openSqlite(file, nullptr, false, false);
    if (!values.isOpen()) return std::nullopt;
    std::optional<QHash<QString, int>> counts;
    {
        auto q =
            database().query(QStringLiteral("SELECT FRMID, STN, COUNT(*) FROM TBLDATA WHERE VAL(STS)<>0 AND "
                                            "LENGTH(READVAL)>1 GROUP BY FRMID, STN"),
                             values);
        if (q) {
            counts.emplace();
            for (; !q->eof(); q->moveNext())
                counts->insert(formAndSheetKey(q->value(0), q->value(1)), q->value(2).toInt());
        }
    }
    values.close();
    return counts;
}

// A candidate of the search as form and sheet number: "1203_2" is form
// 1203's second sheet.
QString formAndSheetKeyOf(const QString& candidate)
{
    const qsizetype cut = candidate.indexOf(QLatin1Char('_'));
    bool number = false;
    const int sheet = cut < 0 ? 0 : candidate.mid(cut + 1).toInt(&number);
    if (cut < 0 || !number) return formAndSheetKey(candidate, 0);
    return formAndSheetKey(candidate.left(cut), sheet);
}

} // namespace

Result<QStringList> tickedSubjectNames(const Connection& db, const QList<qint64>& subjects)
{
    if (subjects.isEmpty()) return QStringList();
    auto rows = database().openRecordset(
        QStringLiteral(
            "SELECT NAME FROM T000MASTER WHERE MSTID = 600 AND CRIT1 = 0 AND ID IN (%1) ORDER BY ID")
            .arg(commaList(subjects)),
        db);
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
    QList<ColumnSource> columns = detailColumns(captions);
    columns << ColumnSource{QStringLiteral("ExID"), QStringLiteral("ExID")}
            << ColumnSource{QStringLiteral("ExNm"), QStringLiteral("ExNm")};
    addSubjectColumns(columns, *names,
                      {{" R", "QS%1COR", Merge::Add},
                       {" W", "QS%1INC", Merge::Add},
                       {" L", "QS%1UNA", Merge::Add},
                       {" Mk", "QS%1MK", Merge::Add}});
    for (const auto& [name, source] :
         {std::pair{"Test Mk", "ExMk"}, std::pair{"Exam Rank", "ExRnk"}, std::pair{"Final Rank", "FinRnk"},
          std::pair{"Group Rank", "ClassExRnk"}})
        columns << ColumnSource{QLatin1String(name), QLatin1String(source)};
    return mergedPerCandidateAndTest(search, columns, int(names->size()), progress);
}

Result<Recordset> testDetailsTable(const Connection& db, const Recordset& search,
                                   const QList<qint64>& subjects, const QStringList& captions,
                                   ProgressObserver& progress)
{
    auto names = tickedSubjectNames(db, subjects);
    if (!names) return names.error();
    QList<ColumnSource> columns = detailColumns(captions);
    for (const auto& [name, source] : {std::pair{"Test ID", "ExID"}, std::pair{"Test Name", "ExNm"},
                                       std::pair{"Test Date", "ExDt"}, std::pair{"Duration", "Duration"}})
        columns << ColumnSource{QLatin1String(name), QLatin1String(source)};
    addSubjectColumns(columns, *names,
                      {{" Max", "S%1MAX", Merge::KeepFirst},
                       {" Min", "S%1MIN", Merge::KeepFirst},
                       {" R", "QS%1COR", Merge::Add},
                       {" R IDS", "QS%1CORIDS", Merge::JoinList},
                       {" W", "QS%1INC", Merge::Add},
                       {" W IDS", "QS%1INCORIDS", Merge::JoinList},
                       {" L", "QS%1UNA", Merge::Add},
                       {" L IDS", "QS%1LEFTIDS", Merge::JoinList},
                       {" C", "QS%1CAN", Merge::Add},
                       {" C IDS", "QS%1CANC", Merge::JoinList},
                       {" Mk", "QS%1MK", Merge::Add},
                       {" GMax", "S%1GMAX", Merge::KeepFirst},
                       {" GMin", "S%1GMIN", Merge::KeepFirst},
                       {" Avg", "S%1AVG", Merge::KeepFirst}});
    for (const auto& [name, source] :
         {std::pair{"Test Mk", "ExMk"}, std::pair{"Test GMax", "ExGMax"}, std::pair{"Test GMin", "ExGmin"},
          std::pair{"Test Avg", "ExAvg"}, std::pair{"Test Rank", "ExRnk"},
          std::pair{"Test Group Rank", "ClassExRnk"}})
        columns << ColumnSource{QLatin1String(name), QLatin1String(source)};
    return mergedPerCandidateAndTest(search, columns, int(names->size()), progress);
}

Result<Recordset> candidateSummaryTable(const Connection& db, const Recordset& search,
                                        const QList<qint64>& subjects, const QStringList& captions,
                                        bool oneTest, ProgressObserver& progress)
{
    auto names = tickedSubjectNames(db, subjects);
    if (!names) return names.error();
    QList<ColumnSource> columns = detailColumns(captions);
    if (oneTest)
        columns << ColumnSource{QStringLiteral("ExID"), QStringLiteral("ExID")}
                << ColumnSource{QStringLiteral("ExNm"), QStringLiteral("ExNm")};
    const int firstSubject = int(columns.size());
    for (int n = 1; n <= names->size(); ++n)
        columns << ColumnSource{names->at(n - 1), QStringLiteral("S%1MK").arg(n), Merge::Add};
    columns << ColumnSource{QStringLiteral("Total"), QStringLiteral("AllExMk")}
            << ColumnSource{QStringLiteral("Final Rank"),
                            oneTest ? QStringLiteral("ExRnk") : QStringLiteral("FinRnk")}
            << ColumnSource{QStringLiteral("Group Rank"),
                            oneTest ? QStringLiteral("ClassExRnk") : QStringLiteral("ClassRnk")};
    QList<int> sources;
    auto fields = copiedFields(search, columns, sources);
    if (!fields) return fields.error();
    const int percentage = int(columns.size());
    const int subjectCount = int(names->size());

    Recordset table = Recordset::inMemory(*fields);
    // The walk brings a candidate's rows of one test together, so each test's maxima count once.
    double maximumSum = 0;
    return walkByCandidateAndTest(search, table, progress, [&](const Recordset& rows, RowPlace place) {
        if (place.newCandidate) {
            table.addNew();
            for (int c = 0; c < percentage; ++c)
                if (c < firstSubject || c >= firstSubject + subjectCount)
                    table.setValue(c, rows.value(sources[c]));
            table.setValue(percentage, 0.0);
            maximumSum = 0;
        }
        for (int n = 1; n <= subjectCount; ++n) {
            const int c = firstSubject + n - 1;
            const double marks = rows.value(QStringLiteral("QS%1MK").arg(n)).toDouble();
            table.setValue(c, place.newCandidate ? marks : table.value(c).toDouble() + marks);
            if (place.newTest) maximumSum += rows.value(QStringLiteral("S%1MAX").arg(n)).toDouble();
        }
        // The candidate's total over the search, not the ticked columns summed here.
        setPercentage(table, percentage, rows.value(QStringLiteral("AllExMk")).toDouble(), maximumSum);
    });
}

Result<Recordset> answerCountSummaryTable(const Connection& db, const Recordset& search,
                                          const QList<qint64>& subjects, const QStringList& captions,
                                          const QString& valueDatabase, ProgressObserver& progress)
{
    auto names = tickedSubjectNames(db, subjects);
    if (!names) return names.error();
    const QList<ColumnSource> details = detailColumns(captions);
    const QList<ColumnSource> copied = {
        details[0], details[1], ColumnSource{QStringLiteral("Marks Obtained"), QStringLiteral("AllExMk")}};
    QList<int> sources;
    auto fields = copiedFields(search, copied, sources, false); // no percentage here
    if (!fields) return fields.error();
    enum Count
    {
        Correct = 3,
        Incorrect,
        Attempted,
        Unattempted,
        Multiple
    };
    for (const char* name :
         {"No. of Correct Answers", "No. of Incorrect Answers", "No. of Questions Attempted",
          "No. of Questions Unattempted", "No. of Questions Marked Multiple"})
        *fields << RecordsetField{QLatin1String(name), FieldType::Double, 8, true};
    for (int n = 1; n <= names->size(); ++n)
        for (const char* column : {"QS%1COR", "QS%1INC", "QS%1UNA"})
            if (search.fieldIndex(QString::fromLatin1(column).arg(n)) < 0)
                return errors::itemNotFound(QString::fromLatin1(column).arg(n));
    const std::optional<QHash<QString, int>> multiple = multipleMarkCounts(valueDatabase);

    Recordset table = Recordset::inMemory(*fields);
    return walkByCandidateAndTest(search, table, progress, [&](const Recordset& rows, RowPlace place) {
        if (place.newCandidate) {
            table.addNew();
            for (int c = 0; c < int(sources.size()); ++c)
                table.setValue(c, rows.value(sources[c]));
            for (int c : {Correct, Incorrect, Unattempted})
                table.setValue(c, 0.0);
            if (multiple)
                table.setValue(Multiple,
                               multiple->value(formAndSheetKeyOf(rows.text(QStringLiteral("STID"))), 0));
        }
        // A count the search left Null is unknown, and so is every sum it enters.
        const auto sum = [](const QVariant& a, const QVariant& b) {
            return a.isNull() || b.isNull() ? QVariant() : QVariant(a.toDouble() + b.toDouble());
        };
        for (int n = 1; n <= names->size(); ++n) {
            const auto add = [&](int column, const char* source) {
                table.setValue(column,
                               sum(table.value(column), rows.value(QString::fromLatin1(source).arg(n))));
            };
            add(Correct, "QS%1COR");
            add(Incorrect, "QS%1INC");
            add(Unattempted, "QS%1UNA");
        }
        table.setValue(Attempted, sum(table.value(Correct), table.value(Incorrect)));
    });
}

} // namespace vendrel::results
