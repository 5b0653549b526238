/*
 * Builds the question-response table of one test: a row per form, a column per question, count
 * columns and, under them, the summary rows. Callers first pass the request through the check,
 * which hands back a refusal or nothing; the builder then locates the value files, reads the key,
 * and reads and groups the answers before any row is made. The key fixes the columns and the
 * answers fill them, both going through one sheet object that holds rows, tallies and highlights.
 * That sheet must be filled, sorted, headed and summed up in this order, because later steps rely
 * on row positions. Failed reads come back as errors, while a missing key or missing answers come
 * back as a refused table with a message.
 */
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

// The site whose question-wise score export has the school layout.
const int SchoolSite = 604;

// The question-response export types, by what a form's question cell holds.
constexpr int AnswersAsReadExport = 11, AnswerClassesExport = 12, QuestionMarksExport = 14;

// What a form's question cell holds.
enum class ResponseCell
{
    AsRead,      // the answer as read
    AnswerClass, // R, W, L or C against the key
    Marks        // the question's marks of the calculation
};

// A type that is none of the three named ones falls to the answers as read, so a new export type
// has to be added here to get other cells.
ResponseCell responseCellOf(int exportType)
{
    switch (exportType) {
    case AnswerClassesExport:
        return ResponseCell::AnswerClass;
    case QuestionMarksExport:
        return ResponseCell::Marks;
    case AnswersAsReadExport:
    default:
        return ResponseCell::AsRead;
    }
}

// The school layout (1 or 0 per question, a total, school and city) is the
// question-wise score at the school site.
bool usesSchoolLayout(ResponseCell cell, const QString& siteCode)
{
    // A site code that is not a whole number converts to 0 and so gets the ordinary layout.
    return cell == ResponseCell::Marks && siteCode.trimmed().toInt() == SchoolSite;
}

// One question of the key, shared by the heading, the key row and the comparison of each answer.
struct KeyRow
{
    QString question; // BLOCKID
    QVariant key;     // BASICANS
    // Only a tag above 0 gets R, W and L columns; 0 means the question counts in the totals alone.
    qint64 tag = 0;
    // Stays 0 until the ResponseSheet constructor assigns the question's place among the fields;
    // rows must not be written through it before that.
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
    // The error is only a starting value: both branches below replace it before it is tested.
    Result<Recordset> people = Error();
    if (link) {
        // The group column is a field name and cannot be bound as a parameter, so its name is put
        // into the text, quoted by the dialect: group column 5 gives C5N. The join keeps the
        // members whose group is an entry of the chosen master, without entry 0.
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
        // The first row of an identifier has the say. Lookups must trim their identifier as well,
        // as startForm does.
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
        // The number is cut to a whole one, as addQuestionIdRow does with the key's question, so
        // both sides meet on the same integer. Of several rows with one number the first in the
        // order of QNO is kept.
        const int number = int(SqlDialect::leadingNumberSkippingBlanks(rows->value(0).toString()));
        if (!ids.contains(number)) ids.insert(number, rows->value(1));
    }
    return ids;
}

// The first sheet of a candidate keeps the plain identifier and a later one gets its number:
// candidate 1234 with duplicate 2 becomes "1234_2".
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

// The checks run from the tests to the question range to the blueprint, and the first that fails
// decides the message and the field to focus. No value means the request may go on.
// questionResponseTable does not repeat these checks, so they have to come before it.
std::optional<QuestionLevelTable> checkQuestionResponseRequest(const QList<qint64>& tests,
                                                               const QuestionExportInputs& inputs)
{
    if (tests.isEmpty())
        return QuestionLevelTable::refused(languageText(343, QStringLiteral("Select Test First!")));
    if (tests.size() != 1)
        return QuestionLevelTable::refused(languageText(1164, QStringLiteral("SELECT ONLY ONE TEST!")));
    const double first = SqlDialect::leadingNumberSkippingBlanks(inputs.firstQuestion);
    const double last = SqlDialect::leadingNumberSkippingBlanks(inputs.lastQuestion);
    // An empty bound is accepted here; only a filled one must start with a number above 0.
    if (!inputs.firstQuestion.isEmpty() && first <= 0)
        return QuestionLevelTable::refused(languageText(1148, QStringLiteral("Invalid start question no.!")),
                                           QStringLiteral("TextQ1"));
    if (!inputs.lastQuestion.isEmpty() && last <= 0)
        return QuestionLevelTable::refused(languageText(1143, QStringLiteral("Invalid end question no.!")),
                                           QStringLiteral("TextQ2"));
    // Equal bounds pass and ask for one question: 7 to 7 is valid, 7 to 6 is refused.
    if (!inputs.firstQuestion.isEmpty() && !inputs.lastQuestion.isEmpty() && last < first)
        return QuestionLevelTable::refused(languageText(1147, QStringLiteral("Invalid question no.!")),
                                           QStringLiteral("TextQ1"));
    // Map and paper are asked for only when the blueprint is ticked; blueprintQuestionIds later
    // binds both in its query.
    if (inputs.blueprint && (inputs.blueprintMap.isNull() || inputs.blueprintMap.toString().isEmpty()))
        return QuestionLevelTable::refused(languageText(1160, QStringLiteral("Select Blue Print!")),
                                           QStringLiteral("DataComboBP"));
    if (inputs.blueprint && (inputs.blueprintPaper.isNull() || inputs.blueprintPaper.toString().isEmpty()))
        return QuestionLevelTable::refused(languageText(1162, QStringLiteral("Select Group/Set!")),
                                           QStringLiteral("DataComboBPSET"));
    return std::nullopt;
}

// The codes run without gaps from 11 for the first name, so the order of the list is the mapping:
// 23 takes place 12, Jaipur, and 40 the last, Visakhapatnam. A name put in the middle would shift
// the codes of all names after it. A code outside 11 to 40 gives an empty text.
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

namespace {

// Step 1, the key: the test's questions in the range, in key-row order. A
// second key row of one question number adds nothing: the first has the say.
struct TestKey
{
    QList<KeyRow> questions;
    // ResponseSheet hands these to the tallies together with the question at the same place.
    QList<int> choiceOptions;          // per question: its options, 0 for a question not of choices
    QHash<QString, int> questionIndex; // BLOCKID -> its place in `questions`
};

// Reads the key in the order of its ID, which becomes the order of the question columns. The
// returned questions have no column yet.
Result<TestKey> readTestKey(const Connection& db, qint64 test, const reports::QuestionRange& range)
{
    auto keyRows = database().query(
        QStringLiteral(
            "SELECT ID, BLOCKID, HOR, BASICANS, TAGID, BLOCKTYPE FROM T603ANSWER WHERE EXID=? ORDER BY ID"),
        db, {test});
    if (!keyRows) return keyRows.error();
    TestKey key;
    for (; !keyRows->eof(); keyRows->moveNext()) {
        const QString question = keyRows->text(QStringLiteral("BLOCKID")).trimmed();
        const double number = SqlDialect::leadingNumberSkippingBlanks(question);
        // Rows whose BLOCKID does not start with a number, or starts with 0, are no questions and
        // are left out. Repeats are recognised by the trimmed text, not by the number, so "1" and
        // "01" would be two questions.
        if (number == 0 || !range.contains(number) || key.questionIndex.contains(question)) continue;
        // The index takes the size before the question is appended, which is the place it is about
        // to get.
        key.questionIndex.insert(question, int(key.questions.size()));
        key.questions << KeyRow{question, keyRows->value(QStringLiteral("BASICANS")),
                                keyRows->value(QStringLiteral("TAGID")).toLongLong()};
        // An entry is appended for every question kept, with 0 where the block type is not 0;
        // skipping one would shift the options of all later questions.
        key.choiceOptions << (keyRows->value(QStringLiteral("BLOCKTYPE")).toInt() == 0
                                  ? keyRows->value(QStringLiteral("HOR")).toInt()
                                  : 0);
    }
    return key;
}

// Step 2, the answers: the test's read values in the range, by form, sheet
// and question number, so that a form's answers lie together. Sorting a
// million rows by their texts took most of the export: the forms are ranked
// once, and the rows sorted by rank and number.
Result<std::vector<reports::ValueRow>> answersByForm(const reports::ValueDatabases& files, qint64 test,
                                                     const reports::QuestionRange& range)
{
    auto read = reports::readValueRows(files);
    if (!read) return read.error();
    struct Placed
    {
        // The form's number in order of first appearance, not its rank.
        int form;
        double number;
        size_t at; // keeps the stored order of a question read twice
    };
    std::vector<Placed> placed;
    QHash<QPair<QString, int>, int> formOf;
    std::vector<const reports::ValueRow*> formRows;
    // Question texts repeat for every form, so the number of each distinct text is worked out once
    // and looked up afterwards.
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
            // Points into the rows read, so these must not be moved or resized before the forms
            // are sorted; the rows are moved out only at the end.
            formRows.push_back(&r);
        }
        placed.push_back(Placed{*known, *number, i});
    }
    std::vector<int> byForm(formRows.size());
    for (size_t f = 0; f < byForm.size(); ++f)
        byForm[f] = int(f);
    // Identifiers are compared as texts, so "10" comes before "9"; the sheets of one candidate
    // follow by their duplicate number.
    std::sort(byForm.begin(), byForm.end(), [&](int a, int b) {
        const reports::ValueRow& x = *formRows[size_t(a)];
        const reports::ValueRow& y = *formRows[size_t(b)];
        if (x.candidateId != y.candidateId) return x.candidateId < y.candidateId;
        return x.duplicate < y.duplicate;
    });
    // Turns the sorted list round, from "which form stands at this rank" to "which rank has this
    // form". With forms first seen as C, A, B the sorted list is 1, 2, 0 and the ranks are 2, 0,
    // 1.
    std::vector<int> formRank(formRows.size());
    for (size_t rank = 0; rank < byForm.size(); ++rank)
        formRank[size_t(byForm[rank])] = int(rank);
    std::sort(placed.begin(), placed.end(), [&](const Placed& a, const Placed& b) {
        if (a.form != b.form) return formRank[size_t(a.form)] < formRank[size_t(b.form)];
        if (a.number != b.number) return a.number < b.number;
        // std::sort does not keep the order of equal elements, so the stored place settles ties. A
        // question read twice in one form thus leaves its later stored value in the cell.
        return a.at < b.at;
    });
    std::vector<reports::ValueRow> answers;
    answers.reserve(placed.size());
    // Each place occurs once in the list, so no row is moved out twice, and the rows read are not
    // used again after this.
    for (const Placed& p : placed)
        answers.push_back(std::move((*read)[p.at]));
    return answers;
}

// Steps 3 to 7: the table itself, from the key and the answers.
class ResponseSheet
{
public:
    using Row = QVariantList;

    // Step 3, the columns: the form's identifier and name (the school
    // layout: identifier, school, city and total), a column per question,
    // and the R, W and L counts per tag and in all.
    ResponseSheet(TestKey key, bool school) : m_key(std::move(key)), m_school(school)
    {
        if (m_school)
            m_fields << textField(QStringLiteral("Student Unique ID"))
                     << textField(QStringLiteral("School Name")) << textField(QStringLiteral("City"))
                     << integerField(QStringLiteral("Total"));
        else
            m_fields << textField(QStringLiteral("STID")) << textField(QStringLiteral("STNAME"));
        QList<qint64> tags;
        for (int i = 0; i < m_key.questions.size(); ++i) {
            KeyRow& k = m_key.questions[i];
            // The number of fields so far is the index of the field appended next; it has to be
            // taken before that field is added.
            k.column = int(m_fields.size());
            m_questionColumns << k.column;
            // Question columns are text in every export, since the same column may hold an answer,
            // a class letter or marks, and in the summary rows a count.
            m_fields << textField(QStringLiteral("Q") + k.question);
            // Questions are registered in column order, and addSummaryRows relies on it: count q
            // of a summary row belongs to question column q. A question with a blank key is
            // registered as having none.
            m_tallies.registerQuestion(k.question, !k.key.toString().trimmed().isEmpty(),
                                       m_key.choiceOptions[i]);
            if (k.tag > 0 && !tags.contains(k.tag)) tags << k.tag;
        }
        // Tags get their columns in the order they first appear in the key, three side by side, so
        // that one stored index and an offset of 0, 1 or 2 reach R, W and L.
        if (!m_school) {
            for (qint64 tag : tags) {
                m_tagColumn.insert(tag, int(m_fields.size()));
                for (const char* c : {"R", "W", "L"})
                    m_fields << integerField(QStringLiteral("TAG%1%2").arg(tag).arg(QLatin1String(c)));
            }
            for (const char* total : {"TOTR", "TOTW", "TOTL"})
                m_fields << integerField(QLatin1String(total));
        }
        // With two questions and two tags the fields are 2 + 2 + 6 + 3 = 13, so the totals start
        // at 10 and the counts at 10 - 6 = 4. In the school layout both are 3, the single Total
        // column.
        m_totals = m_school ? 3 : int(m_fields.size()) - 3;
        m_firstCount = m_school ? m_totals : m_totals - 3 * int(tags.size());
    }

    // Step 4, the rows: the answer-key row (not in the school layout), then
    // a row per form with its answers in the export's cells (the school
    // layout 1 or 0) and its counts; every answer also goes to the tallies
    // of the summary rows.
    void addRows(const std::vector<reports::ValueRow>& answers, const QHash<QString, QVariant>& names,
                 ResponseCell cell, ProgressObserver& progress)
    {
        if (!m_school) {
            Row key = newRow();
            key[0] = QStringLiteral("0");
            key[1] = QStringLiteral("ANSWER KEY");
            // The question count as TOTR, with no wrong or left ones, is what sortRows uses to
            // bring this row to the top.
            key[m_totals] = int(m_key.questions.size());
            key[m_totals + 1] = 0;
            key[m_totals + 2] = 0;
            for (const KeyRow& k : m_key.questions)
                key[k.column] = k.key;
            m_rows.push_back(key);
        }

        // The bar is set to 0 of the answer rows before the first of them.
        const int count = int(answers.size());
        progress.progress(0, count, {});
        for (int n = 0; n < count; ++n) {
            const reports::ValueRow& a = answers[size_t(n)];
            if (n == 0 || a.candidateId != answers[size_t(n - 1)].candidateId ||
                a.duplicate != answers[size_t(n - 1)].duplicate)
                startForm(a, names);
            // The bar rises with every answer row, also one without a key
            // row; the window handles no events until the table is built.
            progress.quietProgress(n + 1, count);
            // The answer's question text is looked up as it is among the trimmed BLOCKIDs. The
            // form's row has been started by then, so a form whose answers all lack a key row
            // still appears, with its counts at 0.
            const auto key = m_key.questionIndex.constFind(a.question);
            if (key == m_key.questionIndex.constEnd()) continue;
            addAnswer(m_key.questions[*key], a, cell);
        }
    }

    // Step 5, the order: most right answers first, then most wrong ones; the
    // answer-key row has every question right and heads the table. The
    // school layout goes by identifier.
    void sortRows()
    {
        // Compares as text without regard to case, so identifiers of different lengths do not sort
        // by their number.
        const auto text = [](const QVariant& v, const QVariant& w) {
            return v.toString().compare(w.toString(), Qt::CaseInsensitive);
        };
        if (m_school) {
            std::stable_sort(m_rows.begin(), m_rows.end(),
                             [&](const Row& a, const Row& b) { return text(a[0], b[0]) < 0; });
        } else {
            std::stable_sort(m_rows.begin(), m_rows.end(), [&](const Row& a, const Row& b) {
                // TOTR and then TOTW, both falling. A candidate with every question right ties
                // with the answer-key row on both, and the identifier decides: "0" stands before
                // "1234".
                for (int c : {m_totals, m_totals + 1})
                    if (a[c].toInt() != b[c].toInt()) return a[c].toInt() > b[c].toInt();
                if (const int byId = text(a[0], b[0]); byId != 0) return byId < 0;
                return text(a[1], b[1]) < 0;
            });
        }
    }

    // Step 6, the blueprint's question ids head the table, above the answer key.
    void addQuestionIdRow(const QHash<int, QVariant>& blueprint)
    {
        Row ids = newRow();
        ids[1] = QStringLiteral("QUESTION ID");
        for (const KeyRow& k : m_key.questions)
            ids[k.column] = blueprint.value(int(SqlDialect::leadingNumberSkippingBlanks(k.question)));
        m_rows.insert(m_rows.begin(), ids);
    }

    // Step 7, under the forms the summary rows of option choices and
    // classes, their largest counts highlighted (not in the school layout).
    void addSummaryRows()
    {
        if (m_school) return;
        for (const QuestionTallies::SummaryRow& summary : m_tallies.summaryRows()) {
            Row row = newRow();
            row[0] = QStringLiteral("0");
            row[1] = summary.label;
            QList<std::optional<double>> cells;
            for (int q = 0; q < m_questionColumns.size(); ++q) {
                // A missing count leaves the cell empty and takes no part in the highlight, while
                // a count of 0 is written as "0".
                const std::optional<int> c = summary.counts.value(q);
                if (c) row[m_questionColumns[q]] = QString::number(*c);
                cells << (c ? std::optional<double>(*c) : std::nullopt);
            }
            m_rows.push_back(row);
            // The size after appending is the row's number counted from 1: below a question-id
            // row, the answer key and three forms, the first summary row is 6.
            m_highlights.markRowMaximum(int(m_rows.size()), cells, m_questionColumns);
        }
    }

    // Copies the finished rows into a recordset. Cells without a value are not set, and the cursor
    // is put back to the first row because adding rows moves it.
    Result<QuestionLevelTable> table(qint64 test) const
    {
        Recordset table = Recordset::inMemory(m_fields);
        for (const Row& row : m_rows) {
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
        out.highlights = m_highlights.text();
        return out;
    }

private:
    // One empty value per field, so it is valid only once the constructor has completed the field
    // list.
    Row newRow() const { return Row(m_fields.size()); }

    // Opens the row that the following addAnswer calls write to, and tells the tallies that a new
    // form begins.
    void startForm(const reports::ValueRow& a, const QHash<QString, QVariant>& names)
    {
        Row form = newRow();
        const QString id = formIdentifier(a);
        form[0] = id;
        if (m_school) {
            // The school is the test id itself and the city comes from its first two digits: test
            // 2304 gives school "2304" and, through code 23, Jaipur.
            form[1] = QString::number(a.testId);
            form[2] = cityName(QString::number(a.testId).left(2).toInt());
        } else {
            form[1] = names.value(id.trimmed());
        }
        // Counts start at 0, so a form with no right answer shows 0 and not an empty cell.
        // Question cells stay empty until an answer arrives. The school layout has only Total to
        // set.
        for (int c = m_firstCount; c < (m_school ? m_totals + 1 : int(m_fields.size())); ++c)
            form[c] = 0;
        m_rows.push_back(form);
        m_tallies.startForm();
    }

    // Writes to the last row, so startForm must have been called for this form.
    void addAnswer(const KeyRow& k, const reports::ValueRow& a, ResponseCell cell)
    {
        Row& form = m_rows.back();
        const auto addTo = [&](int column) { form[column] = form[column].toInt() + 1; };
        if (m_school) {
            // The school layout compares the trimmed texts exactly, case included; a question with
            // a null key is never right and shows 0.
            const bool right = !k.key.isNull() && a.readValue.trimmed() == k.key.toString().trimmed();
            form[k.column] = right ? QStringLiteral("1") : QStringLiteral("0");
            if (right) addTo(m_totals);
            // Neither classes nor options reach the tallies here, in line with the school layout
            // having no summary rows.
            return;
        }
        const AnswerClass answerClass = classifyAnswer(k.key, a.readValue);
        switch (cell) {
        case ResponseCell::AnswerClass:
            form[k.column] = answerClassLetter(answerClass);
            break;
        case ResponseCell::Marks:
            // Empty marks become a null value, so the cell stays unset instead of holding an empty
            // text.
            form[k.column] = a.marks.isEmpty() ? QVariant() : QVariant(a.marks);
            break;
        case ResponseCell::AsRead:
            form[k.column] = a.readValue;
            break;
        }
        // Without a key the answer still shows in its cell and its option is still tallied below,
        // but no total or tag count changes.
        if (answerClass != AnswerClass::NoKey) {
            const int offset = answerClass == AnswerClass::Right   ? 0
                               : answerClass == AnswerClass::Wrong ? 1
                                                                   : 2;
            addTo(m_totals + offset);
            // Each tag above 0 was given its columns in the constructor, so the lookup finds one.
            // With two questions and tags 5 and 9, tag 5 starts at column 4, and a wrong answer to
            // its question raises column 5 and, among the totals, column 11.
            if (k.tag > 0) addTo(m_tagColumn.value(k.tag) + offset);
            m_tallies.recordClass(k.question, answerClass);
        }
        m_tallies.recordOption(k.question, a.readValue);
    }

    TestKey m_key;
    bool m_school = false;
    QList<RecordsetField> m_fields;
    QList<int> m_questionColumns;
    QHash<qint64, int> m_tagColumn; // the R column; W and L follow
    int m_totals = 0;               // Total, or TOTR (TOTW, TOTL follow)
    int m_firstCount = 0;           // the first column a form's counts start at 0
    QuestionTallies m_tallies;
    std::vector<Row> m_rows;
    HighlightList m_highlights;
};

} // namespace

// Expects a request that has passed checkQuestionResponseRequest. The steps that can refuse the
// test come before the names and the blueprint are read, so a refused test costs no such queries.
Result<QuestionLevelTable> questionResponseTable(const Connection& db, int exportType, qint64 test,
                                                 const QString& dataFolder, const QString& siteCode,
                                                 const QuestionExportInputs& inputs,
                                                 ProgressObserver& progress)
{
    // An id below 1 gives a table left as constructed, without message or rows.
    if (test < 1) return QuestionLevelTable();
    const ResponseCell cell = responseCellOf(exportType);
    const bool school = usesSchoolLayout(cell, siteCode);
    // The range counts only when both bounds are filled; with one of them empty, both limits are
    // handed on as 0. The same range goes to the key and to the answers, so both cover the same
    // questions.
    const bool ranged = !inputs.firstQuestion.isEmpty() && !inputs.lastQuestion.isEmpty();
    const reports::QuestionRange range{
        ranged ? SqlDialect::leadingNumberSkippingBlanks(inputs.firstQuestion) : 0,
        ranged ? SqlDialect::leadingNumberSkippingBlanks(inputs.lastQuestion) : 0};

    auto files = reports::findValueDatabases(db, dataFolder, {test});
    if (!files) return files.error();
    if (files->missingTest)
        return QuestionLevelTable::refused(
            languageText(1133, QStringLiteral("DATABASE OMRVALUE NOT FOUND!")));
    auto key = readTestKey(db, test, range);
    if (!key) return key.error();
    if (key->questions.isEmpty())
        return QuestionLevelTable::refused(
            withTest(languageText(1128, QStringLiteral("BASIC ANSWERS NOT FOUND FOR TESTID")), test));
    auto answers = answersByForm(*files, test, range);
    if (!answers) return answers.error();
    if (answers->empty())
        return QuestionLevelTable::refused(
            withTest(languageText(1138, QStringLiteral("EXTRACTED ANSWERS NOT FOUND FOR TESTID")), test));

    auto names = candidateNames(db, inputs.memberLink);
    if (!names) return names.error();
    QHash<int, QVariant> blueprint;
    if (inputs.blueprint) {
        auto ids = blueprintQuestionIds(inputs);
        if (!ids) return ids.error();
        blueprint = *ids;
    }

    // The key is moved into the sheet and must not be used after this line.
    ResponseSheet sheet(std::move(*key), school);
    sheet.addRows(*answers, *names, cell, progress);
    sheet.sortRows();
    // Keyed to the tick and not to the ids found: a ticked blueprint without ids still gets its
    // heading row, with empty question cells.
    if (inputs.blueprint) sheet.addQuestionIdRow(blueprint);
    sheet.addSummaryRows();
    return sheet.table(test);
}

} // namespace vendrel::results
