/*
 * Turns a CSV file of sample marks into a test stored in a data database. readSampleMarks checks
 * the file as a whole, so a key it returns has the length the sample test needs. loadSamples ends
 * at once if the test exists; otherwise it writes settings, layout, subjects, scheme and
 * candidates, then saves the test that refers to them, and last puts key and scheme on the saved
 * questions. Subjects, scheme and candidates already stored are reused. The first step that fails
 * ends the load, and its error is handed to the caller.
 */
#include "SampleData.h"

#include "core/Database.h"
#include "core/ProgramSettings.h"
#include "examsetup/PreferenceEditing.h"
#include "examsetup/PreferencePanels.h"
#include "examsetup/TestSaving.h"
#include "layout/BuiltInLayouts.h"
#include "marking/AnswerKeyStore.h"
#include "marking/MarkingSchemeStore.h"
#include "recognition/ReadingSettingIds.h"

#include <QDate>
#include <QFile>
#include <QSet>
#include <QTextStream>

namespace vendrel::samples {

namespace {

Error failure(const QString& text)
{
    return Error(-1, text);
}

// A subject row as the preferences window adds it; an existing subject of
// that name is taken as it is.
Result<qint64> subjectNamed(const Connection& db, const QString& name)
{
    PanelChoice subjects;
    subjects.panel = panels::Subjects;
    // The new row comes with its column values filled in, ID among them; only the name is set
    // here, and that ID is what the function returns after the insert.
    auto row = newRowValues(db, subjects);
    if (!row.ok()) return row.error();
    row->insert(QStringLiteral("NAME"), name);
    const EditVerdict verdict = checkEdit(db, subjects, *row, QStringLiteral("NAME"), name, QVariant());
    if (verdict.kind == EditVerdict::Kind::Refused) {
        // Message number 0 means the check itself failed, so its error is passed on. Any other
        // refusal is first taken for a name already in use, and the stored row is looked up.
        if (verdict.refusal.messageNumber == 0) return verdict.error;
        auto found = database().query(
            QStringLiteral(
                "SELECT ID FROM T000MASTER WHERE MSTID=600 AND CRIT1=0 AND TRIM(NAME)=? ORDER BY ID"),
            db, {name});
        if (!found.ok()) return found.error();
        // No subject has the name, so the refusal had another reason and its own text is reported.
        // With several matches the query's order makes the lowest ID win.
        if (found->eof()) return failure(verdict.refusal.english);
        return found->value(0).toLongLong();
    }
    QStringList columns, marks;
    QVariantList values;
    // Names, placeholders and values grow in one loop so that their positions agree: the third "?"
    // is bound to the value of the third column.
    for (auto it = row->cbegin(); it != row->cend(); ++it) {
        columns << it.key();
        marks << QStringLiteral("?");
        values << it.value();
    }
    const Status st =
        database().execute(QStringLiteral("INSERT INTO T000MASTER (%1) VALUES (%2)")
                               .arg(columns.join(QLatin1Char(',')), marks.join(QLatin1Char(','))),
                           db, values);
    if (!st.ok()) return st.error();
    return row->value(QStringLiteral("ID")).toLongLong();
}

// The sample scheme, or the stored one of that name.
Result<qint64> sampleScheme(const Connection& db)
{
    marking::SchemeEntry entry;
    entry.baseName = SampleSchemeName;
    entry.method = marking::EvaluationMethod::AllRightNeeded;
    // The texts go by position: 4 for a right answer first, then the deduction, written as 1
    // without a minus sign.
    entry.markTexts = {QString::number(RightMark), QString::number(WrongDeduction),
                       QStringLiteral("0"),        QStringLiteral("0"),
                       QStringLiteral("0"),        QStringLiteral("0")};
    if (const auto problem = marking::checkSchemeEntry(entry))
        return failure(QStringLiteral("The sample marking scheme is refused."));
    auto clash = marking::findNameClash(db, entry);
    if (!clash.ok()) return clash.error();
    // Only a free name leads to a write. A stored scheme is used with the marks it has; they are
    // not compared with the ones above.
    if (*clash == marking::NameClash::None) return marking::writeScheme(db, entry);
    auto schemes = marking::listSchemes(db);
    if (!schemes.ok()) return schemes.error();
    // Schemes are listed under a name made from base name and method, so the search must build it
    // the same way and not look for the bare base name.
    const QString name = marking::schemeName(entry.baseName, entry.method);
    for (const auto& scheme : *schemes)
        if (scheme.name == name) return scheme.id;
    return failure(QStringLiteral("The marking scheme %1 cannot be found.").arg(name));
}

// Returns how many rows were inserted, not how many candidates exist: 0 when all are registered. A
// known number is skipped, and its name and class stay as stored.
Result<int> addCandidates(const Connection& db)
{
    auto stored = database().query(QStringLiteral("SELECT STID FROM T609STUDENT"), db);
    if (!stored.ok()) return stored.error();
    QSet<QString> known;
    for (; !stored->eof(); stored->moveNext())
        known.insert(stored->value(0).toString().trimmed());
    int added = 0;
    for (const SampleCandidate& c : sampleCandidates()) {
        if (known.contains(c.id)) continue;
        // The ID is chosen by insertWithNextId and arrives as a double, hence the cast back to an
        // integer before it is bound.
        auto written = database().insertWithNextId(
            QStringLiteral("T609STUDENT"), QStringLiteral("ID"), db, {}, [&](double id) {
                return database().execute(
                    QStringLiteral("INSERT INTO T609STUDENT (ID, STID, NAME, CLASS) VALUES (?, ?, ?, ?)"), db,
                    {qint64(id), c.id, c.name, c.group});
            });
        if (!written.ok()) return written.error();
        ++added;
    }
    return added;
}

// The key of marks.csv and the sample scheme on every question.
Status storeKey(const Connection& db, qint64 testId, const QStringList& key, qint64 schemeId)
{
    const marking::AnswerKeyStore store(db);
    auto pasted = store.pasteKey(int(testId), key);
    if (!pasted.ok()) return pasted.error();
    // A key taken only in part would score the remaining questions wrongly, so a message or a row
    // count other than the key's length counts as failure.
    if (!pasted->message.isEmpty() || pasted->rowsWritten != key.size())
        return failure(QStringLiteral("The sample key was not taken whole: %1").arg(pasted->message));
    auto rows = store.gridRows(int(testId));
    if (!rows.ok()) return rows.error();
    if (rows->size() != key.size())
        return failure(QStringLiteral("The sample test has %1 questions, the key %2.")
                           .arg(rows->size())
                           .arg(key.size()));
    // The scheme is set row by row, by the row's own ID and not the question number; the first
    // failure leaves the later rows without it, and the caller then deletes the test.
    for (const marking::KeyRow& row : *rows)
        if (Status st = store.setMarkingScheme(row.id, int(schemeId)); !st.ok()) return st;
    return {};
}

} // namespace

Result<SampleMarks> readSampleMarks(const QString& csvPath)
{
    QFile file(csvPath);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return failure(QStringLiteral("%1 cannot be read: %2").arg(csvPath, file.errorString()));
    SampleMarks marks;
    QTextStream in(&file);
    in.readLine(); // the heading
    int lineNumber = 1;
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        ++lineNumber;
        if (line.isEmpty()) continue;
        const QStringList parts = line.split(QLatin1Char(';'));
        bool testOk = false;
        // value(2) gives an empty string when the line has too few fields, so the conversion fails
        // and the check below reports the line instead of an index running out of range.
        const qint64 testId = parts.value(2).toLongLong(&testOk);
        if (parts.size() != 4 || !testOk)
            return failure(QStringLiteral("%1, line %2: file;candidate;test;answers expected.")
                               .arg(csvPath)
                               .arg(lineNumber));
        const QStringList answers = parts[3].split(QLatin1Char(','));
        if (parts[0] == QLatin1String("KEY")) {
            // If there are several KEY lines, the last one counts.
            marks.testId = testId;
            marks.key = answers;
        } else {
            marks.sheets.push_back({parts[0], parts[1], testId, answers});
        }
    }
    if (marks.key.isEmpty()) return failure(QStringLiteral("%1 holds no KEY line.").arg(csvPath));
    // An empty answers field splits into one empty string, so it passes the check above and is
    // refused here as 1 question against 20.
    if (marks.key.size() != 2 * QuestionsPerSubject)
        return failure(QStringLiteral("%1: the key has %2 questions, the sample test %3.")
                           .arg(csvPath)
                           .arg(marks.key.size())
                           .arg(2 * QuestionsPerSubject));
    // This waits until the whole file is read, since the KEY line may stand after the sheets. A
    // double mark such as "[AC]" has no comma inside and counts as one answer.
    for (const SheetMarks& sheet : marks.sheets)
        if (sheet.answers.size() != marks.key.size())
            return failure(QStringLiteral("%1: %2 answers %3 questions, the key %4.")
                               .arg(csvPath, sheet.file)
                               .arg(sheet.answers.size())
                               .arg(marks.key.size()));
    return marks;
}

std::vector<SampleCandidate> sampleCandidates()
{
    static const char* const names[] = {"Ada Brennan", "Bruno Castell", "Clara Dunmore", "Dev Okafor",
                                        "Elena Varga", "Felix Aranda",  "Grace Holm",    "Hugo Lindqvist",
                                        "Iris Moreau", "Jonas Petrov",  "Kira Sato"};
    std::vector<SampleCandidate> candidates;
    // The bound must equal the number of names. Even indexes go to 10A and odd ones to 10B: index
    // 0 is 10000001 in 10A, index 1 is 10000002 in 10B.
    for (int i = 0; i < 11; ++i)
        candidates.push_back({QString::number(10000001 + i), QString::fromLatin1(names[i]),
                              i % 2 == 0 ? QStringLiteral("10A") : QStringLiteral("10B")});
    return candidates;
}

Result<LoadOutcome> loadSamples(const Connection& db, const QString& dataFolder, const SampleMarks& marks)
{
    LoadOutcome outcome;
    const marking::AnswerKeyStore keys(db);
    auto exists = keys.testExists(int(marks.testId));
    if (!exists.ok()) return exists.error();
    // Asked before anything is written, so that a repeated run changes neither settings nor rows;
    // the scheme ID and subject list of the outcome then stay empty.
    if (*exists) {
        outcome.alreadyLoaded = true;
        return outcome;
    }

    // Setting 26 (OPERATION PANEL) is left as it is: the sample sheet is
    // stored in the layout tables like any other, and at 1 the setting would
    // keep the school's own layouts from being read long after the samples.
    const ProgramSettings programSettings(db);
    // ALERT mode asks about the sheets a reader doubts: the read indicators
    // on, and the probable (faint) and multiple marks shown in the
    // verification grid with the blocks that hold them.
    for (const auto& [setting, value] :
         {std::pair{settings::ReadIndicators, "1"}, std::pair{settings::SortProbable, "3"},
          std::pair{settings::SortMultiple, "3"}})
        if (Status st = programSettings.setText(setting, QString::fromLatin1(value)); !st.ok())
            return st.error();
    if (Status st = BuiltInLayouts::storeInLayoutTables(db, int(SampleLayout)); !st.ok()) return st.error();
    for (const QString& name : SampleSubjects) {
        auto id = subjectNamed(db, name);
        if (!id.ok()) return id.error();
        // The IDs keep the order of SampleSubjects, which decides the subject's place in the test
        // below.
        outcome.subjectIds << *id;
    }
    auto scheme = sampleScheme(db);
    if (!scheme.ok()) return scheme.error();
    outcome.schemeId = *scheme;
    auto added = addCandidates(db);
    if (!added.ok()) return added.error();
    outcome.candidatesAdded = *added;

    TestEntry entry;
    entry.newTest = true;
    entry.testIdText = QString::number(marks.testId);
    entry.date = QDate::currentDate();
    entry.title = SampleTestTitle;
    entry.layoutId = SampleLayout;
    for (int i = 0; i < outcome.subjectIds.size(); ++i) {
        SubjectEntry& subject = entry.subjects[size_t(i)];
        subject.subjectId = outcome.subjectIds[i];
        subject.choiceEnabled = true;
        // Two subjects of 10 questions make the 20 that readSampleMarks asks of the key and
        // storeKey compares with the stored rows.
        subject.questionCount = QString::number(QuestionsPerSubject);
        subject.cutOff = QStringLiteral("0");
    }
    SaveContext context;
    // Read once and used for both the save and the deletion further down, so both work with the
    // same number of digits.
    context.seriesDigits = marking::readAnswerKeySettings(db).seriesDigits;
    context.dataFolder = dataFolder;
    const SaveOutcome saved = saveTest(db, entry, context);
    if (saved.kind == SaveOutcome::Kind::Failed) return saved.error;
    // A refusal is no database error and carries only a text, which is wrapped into one here.
    if (saved.kind != SaveOutcome::Kind::Saved)
        return failure(QStringLiteral("The sample test was refused: %1").arg(saved.english));

    if (Status st = storeKey(db, saved.testId, marks.key, outcome.schemeId); !st.ok()) {
        // No half-made test stays behind: a second run would pass it over.
        bool filesFailed = false;
        // Only the test is removed; subjects, scheme and candidates stay and are found again by
        // the next run. The caller gets the error of the key, not one from this deletion.
        deleteTest(db, saved.testId, context.seriesDigits, dataFolder, &filesFailed);
        return st.error();
    }
    return outcome;
}

} // namespace vendrel::samples
