#include "results/QuestionResponseExport.h"

#include "core/Database.h"
#include "core/Language.h"
#include "platform/db/SqlDialect.h"
#include "reports/AnalysisData.h"
#include "reports/AnalysisQuestionResponses.h"
#include "results/QuestionTallies.h"

#include <QHash>

#include <algorithm>

namespace vendrel::results {

namespace {

const int SchoolSite = 604;

struct KeyRow
{
    QString question; // BLOCKID
    QVariant key;     // BASICANS
    qint64 tag = 0;
    int column = 0;
};

QString withTest(const QString& text, qint64 test)
{
    return text + QStringLiteral(" [%1]").arg(test);
}

RecordsetField textField(const QString& name)
{
    return RecordsetField{name, FieldType::VarWChar, 50, true};
}

RecordsetField integerField(const QString& name)
{
    return RecordsetField{name, FieldType::Integer, 4, true};
}

// The names of the candidates by their identifiers without outer blanks: the
// member database writes its numbers with a blank in front.
Result<QHash<QString, QVariant>> candidateNames(const Connection& db,
                                                const std::optional<reports::MemberLink>& link)
{
    Result<Recordset> people = Error();
    if (link) {
        people = database().query(
            QStringLiteral("SELECT S.REFID, S.NAME FROM T007MEMBER AS S INNER JOIN (SELECT * FROM T000MASTER "
                           "WHERE MSTID=? AND ID<>0) AS P ON S.%1 = P.ID WHERE S.MODID=?")
                .arg(SqlDialect::ident(QStringLiteral("C%1N").arg(link->groupColumn))),
            link->db, {link->groupMasterId, link->moduleId});
    } else {
        people = database().query(QStringLiteral("SELECT STID, NAME FROM T609STUDENT"), db);
    }
    if (!people) return people.error();
    QHash<QString, QVariant> names;
    for (; !people->eof(); people->moveNext()) {
        const QString id = people->value(0).toString().trimmed();
        if (!names.contains(id)) names.insert(id, people->value(1));
    }
    return names;
}

// The question ids of a blueprint's test paper by question number.
Result<QHash<int, QVariant>> blueprintQuestionIds(const QuestionExportInputs& inputs)
{
    if (!inputs.questionBank.isOpen())
        return Error(-1, QStringLiteral("The question bank is not connected."));
    auto rows = database().query(
        QStringLiteral("SELECT QNO, QID FROM T703SELECT WHERE MAPID=? AND TPID=? ORDER BY QNO"),
        inputs.questionBank, {inputs.blueprintMap, inputs.blueprintPaper});
    if (!rows) return rows.error();
    QHash<int, QVariant> ids;
    for (; !rows->eof(); rows->moveNext()) {
        const int number = int(SqlDialect::leadingNumberSkippingBlanks(rows->value(0).toString()));
        if (!ids.contains(number)) ids.insert(number, rows->value(1));
    }
    return ids;
}

QString formIdentifier(const reports::ValueRow& row)
{
    return row.duplicate > 0 ? row.candidateId + QLatin1Char('_') + QString::number(row.duplicate)
                             : row.candidateId;
}

} // namespace

QuestionLevelTable QuestionLevelTable::refused(const QString& message, const QString& focus)
{
    QuestionLevelTable t;
    t.ending = Ending::Refused;
    t.message = message;
    t.focus = focus;
    return t;
}

std::optional<QuestionLevelTable> checkQuestionResponseRequest(const QList<qint64>& tests,
                                                               const QuestionExportInputs& inputs)
{
    if (tests.isEmpty())
        return QuestionLevelTable::refused(languageText(343, QStringLiteral("Select Test First!")));
    if (tests.size() != 1)
        return QuestionLevelTable::refused(languageText(1164, QStringLiteral("SELECT ONLY ONE TEST!")));
    const double first = SqlDialect::leadingNumberSkippingBlanks(inputs.firstQuestion);
    const double last = SqlDialect::leadingNumberSkippingBlanks(inputs.lastQuestion);
    if (!inputs.firstQuestion.isEmpty() && first <= 0)
        return QuestionLevelTable::refused(languageText(1148, QStringLiteral("Invalid start question no.!")),
                                           QStringLiteral("TextQ1"));
    if (!inputs.lastQuestion.isEmpty() && last <= 0)
        return QuestionLevelTable::refused(languageText(1143, QStringLiteral("Invalid end question no.!")),
                                           QStringLiteral("TextQ2"));
    if (!inputs.firstQuestion.isEmpty() && !inputs.lastQuestion.isEmpty() && last < first)
        return QuestionLevelTable::refused(languageText(1147, QStringLiteral("Invalid question no.!")),
                                           QStringLiteral("TextQ1"));
    if (inputs.blueprint && (inputs.blueprintMap.isNull() || inputs.blueprintMap.toString().isEmpty()))
        return QuestionLevelTable::refused(languageText(1160, QStringLiteral("Select Blue Print!")),
                                           QStringLiteral("DataComboBP"));
    if (inputs.blueprint && (inputs.blueprintPaper.isNull() || inputs.blueprintPaper.toString().isEmpty()))
        return QuestionLevelTable::refused(languageText(1162, QStringLiteral("Select Group/Set!")),
                                           QStringLiteral("DataComboBPSET"));
    return std::nullopt;
}

QString cityName(int code)
{
    static const char* const cities[] = {"Ahmedabad",
                                         "Aurangabd ",
                                         "Bangalore",
                                         "Bhopal",
                                         "Chandigarh",
                                         "Chennai",
                                         "Coimbatore",
                                         "Dehradun",
                                         "Delhi & NCR",
                                         "Guwahati",
                                         "Hyderabad",
                                         "Indore",
                                         "Jaipur",
                                         "Jalandhar ",
                                         "Jamshedpur ",
                                         "Kochi",
                                         "Kolkata",
                                         "Lucknow",
                                         "Ludhiana ",
                                         "Madurai",
                                         "Mumbai & Navi Mumbai",
                                         "Nagpur",
                                         "Nasik",
                                         "Pune",
                                         "Rajkot",
                                         "Thiruvananthapuram",
                                         "Vadodara",
                                         "Varanasi",
                                         "Vijayawada",
                                         "Visakhapatnam"};
    const int first = 11;
    if (code < first || code >= first + int(std::size(cities))) return {};
    return QString::fromLatin1(cities[code - first]);
}

Result<QuestionLevelTable> questionResponseTable(const Connection& db, int exportType, qint64 test,
                                                 const QString& dataFolder, const QString& siteCode,
                                                 const QuestionExportInputs& inputs,
                                                 ProgressObserver& progress)
{
    if (test < 1) return QuestionLevelTable();
    const bool school = exportType == 14 && siteCode.trimmed().toInt() == SchoolSite;
    const bool ranged = !inputs.firstQuestion.isEmpty() && !inputs.lastQuestion.isEmpty();
    const reports::QuestionRange range{
        ranged ? SqlDialect::leadingNumberSkippingBlanks(inputs.firstQuestion) : 0,
        ranged ? SqlDialect::leadingNumberSkippingBlanks(inputs.lastQuestion) : 0};

    auto files = reports::findValueDatabases(db, dataFolder, {test});
    if (!files) return files.error();
    if (files->missingTest)
        return QuestionLevelTable::refused(
            languageText(1133, QStringLiteral("DATABASE OMRVALUE NOT FOUND!")));

    auto keyRows = database().query(
        QStringLiteral(
            "SELECT ID, BLOCKID, HOR, BASICANS, TAGID, BLOCKTYPE FROM T603ANSWER WHERE EXID=? ORDER BY ID"),
        db, {test});
    if (!keyRows) return keyRows.error();
    // A second key row of one question number adds nothing: the first has the say.
    QList<KeyRow> keys;
    QList<int> choiceOptions;
    QHash<QString, int> keyOfQuestion;
    for (; !keyRows->eof(); keyRows->moveNext()) {
        const QString question = keyRows->text(QStringLiteral("BLOCKID")).trimmed();
        const double number = SqlDialect::leadingNumberSkippingBlanks(question);
        if (number == 0 || !range.contains(number) || keyOfQuestion.contains(question)) continue;
        keyOfQuestion.insert(question, int(keys.size()));
        keys << KeyRow{question, keyRows->value(QStringLiteral("BASICANS")),
                       keyRows->value(QStringLiteral("TAGID")).toLongLong()};
        choiceOptions << (keyRows->value(QStringLiteral("BLOCKTYPE")).toInt() == 0
                              ? keyRows->value(QStringLiteral("HOR")).toInt()
                              : 0);
    }
    if (keys.isEmpty())
        return QuestionLevelTable::refused(
            withTest(languageText(1128, QStringLiteral("BASIC ANSWERS NOT FOUND FOR TESTID")), test));

    auto read = reports::readValueRows(*files);
    if (!read) return read.error();
    // By form, sheet and question number: a form's answers lie together.
    // Sorting a million rows by their texts took most of the export: the
    // forms are ranked once, and the rows sorted by rank and number.
    struct Placed
    {
        int form;
        double number;
        size_t at; // keeps the stored order of a question read twice
    };
    std::vector<Placed> placed;
    QHash<QPair<QString, int>, int> formOf;
    std::vector<const reports::ValueRow*> formRows;
    QHash<QString, double> numberOf;
    for (size_t i = 0; i < read->size(); ++i) {
        const reports::ValueRow& r = (*read)[i];
        if (r.testId != test) continue;
        auto number = numberOf.constFind(r.question);
        if (number == numberOf.constEnd())
            number = numberOf.insert(r.question, SqlDialect::leadingNumberSkippingBlanks(r.question));
        if (!range.contains(*number)) continue;
        const QPair<QString, int> form(r.candidateId, r.duplicate);
        auto known = formOf.constFind(form);
        if (known == formOf.constEnd()) {
            known = formOf.insert(form, int(formRows.size()));
            formRows.push_back(&r);
        }
        placed.push_back(Placed{*known, *number, i});
    }
    if (placed.empty())
        return QuestionLevelTable::refused(
            withTest(languageText(1138, QStringLiteral("EXTRACTED ANSWERS NOT FOUND FOR TESTID")), test));
    std::vector<int> byForm(formRows.size());
    for (size_t f = 0; f < byForm.size(); ++f)
        byForm[f] = int(f);
    std::sort(byForm.begin(), byForm.end(), [&](int a, int b) {
        const reports::ValueRow& x = *formRows[size_t(a)];
        const reports::ValueRow& y = *formRows[size_t(b)];
        if (x.candidateId != y.candidateId) return x.candidateId < y.candidateId;
        return x.duplicate < y.duplicate;
    });
    std::vector<int> formRank(formRows.size());
    for (size_t rank = 0; rank < byForm.size(); ++rank)
        formRank[size_t(byForm[rank])] = int(rank);
    std::sort(placed.begin(), placed.end(), [&](const Placed& a, const Placed& b) {
        if (a.form != b.form) return formRank[size_t(a.form)] < formRank[size_t(b.form)];
        if (a.number != b.number) return a.number < b.number;
        return a.at < b.at;
    });
    std::vector<reports::ValueRow> answers;
    answers.reserve(placed.size());
    for (const Placed& p : placed)
        answers.push_back(std::move((*read)[p.at]));

    auto names = candidateNames(db, inputs.memberLink);
    if (!names) return names.error();
    QHash<int, QVariant> blueprint;
    if (inputs.blueprint) {
        auto ids = blueprintQuestionIds(inputs);
        if (!ids) return ids.error();
        blueprint = *ids;
    }

    // Columns and tallies.
    QList<RecordsetField> fields;
    if (school)
        fields << textField(QStringLiteral("Student Unique ID")) << textField(QStringLiteral("School Name"))
               << textField(QStringLiteral("City")) << integerField(QStringLiteral("Total"));
    else
        fields << textField(QStringLiteral("STID")) << textField(QStringLiteral("STNAME"));
    QuestionTallies tallies;
    QList<qint64> tags;
    QList<int> questionColumns;
    for (int i = 0; i < keys.size(); ++i) {
        KeyRow& k = keys[i];
        k.column = int(fields.size());
        questionColumns << k.column;
        fields << textField(QStringLiteral("Q") + k.question);
        tallies.registerQuestion(k.question, !k.key.toString().trimmed().isEmpty(), choiceOptions[i]);
        if (k.tag > 0 && !tags.contains(k.tag)) tags << k.tag;
    }
    QHash<qint64, int> tagColumn; // the R column; W and L follow
    if (!school) {
        for (qint64 tag : tags) {
            tagColumn.insert(tag, int(fields.size()));
            for (const char* c : {"R", "W", "L"})
                fields << integerField(QStringLiteral("TAG%1%2").arg(tag).arg(QLatin1String(c)));
        }
        for (const char* total : {"TOTR", "TOTW", "TOTL"})
            fields << integerField(QLatin1String(total));
    }
    const int totals = school ? 3 : int(fields.size()) - 3; // Total, or TOTR (TOTW, TOTL follow)
    const int firstCount = school ? totals : totals - 3 * int(tags.size());

    using Row = QVariantList;
    const auto newRow = [&] { return Row(fields.size()); };
    std::vector<Row> rows; // the answer-key row and the forms, sorted below
    if (!school) {
        Row key = newRow();
        key[0] = QStringLiteral("0");
        key[1] = QStringLiteral("ANSWER KEY");
        key[totals] = int(keys.size());
        key[totals + 1] = 0;
        key[totals + 2] = 0;
        for (const KeyRow& k : keys)
            key[k.column] = k.key;
        rows.push_back(key);
    }

    const int count = int(answers.size());
    for (int n = 0; n < count; ++n) {
        const reports::ValueRow& a = answers[size_t(n)];
        if (n == 0 || a.candidateId != answers[size_t(n - 1)].candidateId ||
            a.duplicate != answers[size_t(n - 1)].duplicate) {
            Row form = newRow();
            const QString id = formIdentifier(a);
            form[0] = id;
            if (school) {
                form[1] = QString::number(a.testId);
                form[2] = cityName(QString::number(a.testId).left(2).toInt());
            } else {
                form[1] = names->value(id.trimmed());
            }
            for (int c = firstCount; c < (school ? totals + 1 : int(fields.size())); ++c)
                form[c] = 0;
            rows.push_back(form);
            tallies.startForm();
        }
        if ((n + 1) % reports::StopCheckInterval == 0 || n + 1 == count) progress.progress(n + 1, count, {});
        const auto key = keyOfQuestion.constFind(a.question);
        if (key == keyOfQuestion.constEnd()) continue;
        const KeyRow& k = keys[*key];
        Row& form = rows.back();
        const auto addTo = [&](int column) { form[column] = form[column].toInt() + 1; };
        if (school) {
            const bool right = !k.key.isNull() && a.readValue.trimmed() == k.key.toString().trimmed();
            form[k.column] = right ? QStringLiteral("1") : QStringLiteral("0");
            if (right) addTo(totals);
            continue;
        }
        const AnswerClass answerClass = classifyAnswer(k.key, a.readValue);
        switch (exportType) {
        case 12:
            form[k.column] = answerClassLetter(answerClass);
            break;
        case 14:
            form[k.column] = a.marks.isEmpty() ? QVariant() : QVariant(a.marks);
            break;
        default:
            form[k.column] = a.readValue;
            break;
        }
        if (answerClass != AnswerClass::NoKey) {
            const int offset = answerClass == AnswerClass::Right   ? 0
                               : answerClass == AnswerClass::Wrong ? 1
                                                                   : 2;
            addTo(totals + offset);
            if (k.tag > 0) addTo(tagColumn.value(k.tag) + offset);
            tallies.recordClass(k.question, answerClass);
        }
        tallies.recordOption(k.question, a.readValue);
    }

    // Most right answers first, then most wrong ones; the answer-key row
    // has every question right and heads the table.
    const auto text = [](const QVariant& v, const QVariant& w) {
        return v.toString().compare(w.toString(), Qt::CaseInsensitive);
    };
    if (school) {
        std::stable_sort(rows.begin(), rows.end(),
                         [&](const Row& a, const Row& b) { return text(a[0], b[0]) < 0; });
    } else {
        std::stable_sort(rows.begin(), rows.end(), [&](const Row& a, const Row& b) {
            for (int c : {totals, totals + 1})
                if (a[c].toInt() != b[c].toInt()) return a[c].toInt() > b[c].toInt();
            if (const int byId = text(a[0], b[0]); byId != 0) return byId < 0;
            return text(a[1], b[1]) < 0;
        });
    }
    // The question ids head the table, above the answer key.
    if (inputs.blueprint) {
        Row ids = newRow();
        ids[1] = QStringLiteral("QUESTION ID");
        for (const KeyRow& k : keys)
            ids[k.column] = blueprint.value(int(SqlDialect::leadingNumberSkippingBlanks(k.question)));
        rows.insert(rows.begin(), ids);
    }

    HighlightList highlights;
    if (!school) {
        for (const QuestionTallies::SummaryRow& summary : tallies.summaryRows()) {
            Row row = newRow();
            row[0] = QStringLiteral("0");
            row[1] = summary.label;
            QList<std::optional<double>> cells;
            for (int q = 0; q < questionColumns.size(); ++q) {
                const std::optional<int> c = summary.counts.value(q);
                if (c) row[questionColumns[q]] = QString::number(*c);
                cells << (c ? std::optional<double>(*c) : std::nullopt);
            }
            rows.push_back(row);
            highlights.markRowMaximum(int(rows.size()), cells, questionColumns);
        }
    }

    Recordset table = Recordset::inMemory(fields);
    for (const Row& row : rows) {
        table.addNew();
        for (int c = 0; c < row.size(); ++c)
            if (!row[c].isNull()) table.setValue(c, row[c]);
    }
    if (Status s = table.updateBatch(); !s) return s.error();
    table.moveFirst();

    QuestionLevelTable out;
    out.ending = QuestionLevelTable::Ending::Table;
    out.title = QStringLiteral("QUESTION RESPONSE(%1)").arg(test);
    out.rows = table;
    out.highlights = highlights.text();
    return out;
}

} // namespace vendrel::results
