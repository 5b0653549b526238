#include "results/TopicScoreExport.h"

#include "core/Database.h"
#include "core/Language.h"
#include "platform/db/BoundLists.h"
#include "platform/db/BulkStatement.h"
#include "platform/db/Recordset.h"
#include "platform/db/SqlDialect.h"
#include "platform/db/TransactionGuard.h"
#include "reports/AnalysisData.h"
#include "results/ExportColumnErrors.h"
#include "scoring/ScaleTables.h"

#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <map>

namespace vendrel::results {

namespace {

const QString EssaySection = QStringLiteral("WRITING");
const QString EssayTag = QStringLiteral("WRITING-SEC1");

// The columns of a read row, in the value database and in the data
// database's working table alike.
const QStringList ReadRowColumns = {
    QStringLiteral("SHEETID"), QStringLiteral("FRMID"),   QStringLiteral("STN"),
    QStringLiteral("STS"),     QStringLiteral("C1N"),     QStringLiteral("C1S"),
    QStringLiteral("C2N"),     QStringLiteral("C2S"),     QStringLiteral("C3N"),
    QStringLiteral("C3S"),     QStringLiteral("FILENM"),  QStringLiteral("READTIME"),
    QStringLiteral("BLKNM"),   QStringLiteral("READVAL"), QStringLiteral("SHEETREADID")};

// The columns of a value database's TBLDATA to copy, in the order of
// ReadRowColumns: NULL for one an older value database lacks.
Result<QStringList> columnsToCopy(const QString& file)
{
    QString why;
    Connection values = Connection::openSqlite(file, &why, false, false);
    if (!values.isOpen())
        return Error(-1, QStringLiteral("The value database %1 cannot be opened: %2").arg(file, why));
    QStringList read;
    for (const QString& column : ReadRowColumns) {
        Status looked;
        const bool held = database().columnExists(QStringLiteral("TBLDATA"), column, values, &looked);
        if (!looked) {
            values.close();
            return looked.error();
        }
        read << (held ? column : QStringLiteral("NULL"));
    }
    values.close();
    return read;
}

// Copies the test's rows of a value database into the server data
// database's TBLDATA, row by row in one transaction.
Status copyRowsToServer(const Connection& db, const QString& file, const QStringList& read, qint64 test)
{
    QString why;
    Connection values = Connection::openSqlite(file, &why, false, false);
    if (!values.isOpen())
        return Error(-1, QStringLiteral("The value database %1 cannot be opened: %2").arg(file, why));
    Status status;
    {
        TransactionGuard guard(db);
        if (!guard.active()) {
            values.close();
            return guard.error();
        }
        BulkStatement insert(
            db, QStringLiteral("INSERT INTO TBLDATA (%1) VALUES (%2)")
                    .arg(ReadRowColumns.join(QLatin1Char(',')), placeholders(ReadRowColumns.size())));
        BulkStatement rows(values, QStringLiteral("SELECT %1 FROM TBLDATA WHERE C1N=?").arg(read.join(',')));
        status = rows.start({test});
        while (status && rows.next()) {
            QVariantList row;
            for (int c = 0; c < ReadRowColumns.size(); ++c)
                row << rows.value(c);
            status = insert.run(row);
        }
        if (status) status = rows.failure();
        if (status && !guard.commit()) status = guard.error();
    }
    values.close();
    return status;
}

// Empties the data database's working TBLDATA and copies into it the read
// rows of each test found, in the order of the tests, from its value
// database; the table stays so after the export. A column an older value
// database lacks stays empty. On SQLite the engine copies the rows itself
// from the attached file (read only).
Status copyToWorkingTable(const Connection& db, const reports::ValueDatabases& files,
                          ProgressObserver& progress)
{
    if (Status s = database().execute(QStringLiteral("DELETE FROM TBLDATA"), db); !s) return s;
    for (qsizetype i = 0; i < files.files.size(); ++i) {
        const qint64 test = files.testIds[i];
        progress.progress(0, 0, QStringLiteral("[%1] Importing Data...").arg(test));
        auto read = columnsToCopy(files.files[i]);
        if (!read) return read.error();
        if (db.isServer()) {
            if (Status s = copyRowsToServer(db, files.files[i], *read, test); !s) return s;
            continue;
        }
        const QString uri =
            QString::fromLatin1(
                QUrl::fromLocalFile(QFileInfo(files.files[i]).absoluteFilePath()).toEncoded()) +
            QStringLiteral("?mode=ro");
        // ATTACH and DETACH run outside any transaction.
        if (Status s = database().executeDirect(QStringLiteral("ATTACH DATABASE ? AS readcopy"), db, {uri});
            !s)
            return s;
        const Status copied = database().execute(
            QStringLiteral("INSERT INTO TBLDATA (%1) SELECT %2 FROM readcopy.TBLDATA WHERE C1N=?")
                .arg(ReadRowColumns.join(QLatin1Char(',')), read->join(QLatin1Char(','))),
            db, {test});
        database().executeDirect(QStringLiteral("DETACH DATABASE readcopy"), db);
        if (!copied) return copied;
    }
    return {};
}

qint64 roundedHalfUp(double value)
{
    return qint64(std::floor(value + 0.5));
}

// The value rows of the first scale (by ID) whose test list holds the
// ticked tests, in their order, as consecutive items: a scale is mapped to
// each test of its list, so a scale of tests 301 and 302 is test 301's
// scale too. None when no scale holds them.
Result<std::vector<scoring::ScaleValueRow>> scaleOfTests(const Connection& db, const QList<qint64>& tests)
{
    auto scales =
        database().query(QStringLiteral("SELECT ID, DESCR FROM T000MASTER WHERE MSTID=? ORDER BY ID"), db,
                         {scoring::ScaleRowsId});
    if (!scales) return scales.error();
    QStringList ids;
    for (qint64 test : tests)
        ids << QString::number(test);
    const QString wanted = QLatin1Char(',') + ids.join(QLatin1Char(',')) + QLatin1Char(',');
    for (; !scales->eof(); scales->moveNext()) {
        const QString list = QLatin1Char(',') + scales->value(1).toString() + QLatin1Char(',');
        if (list.contains(wanted)) return scoring::ScaleTables(db).valueRows(scales->value(0).toLongLong());
    }
    return std::vector<scoring::ScaleValueRow>();
}

// The essay marks of the calculation by score-row candidate: the first row
// of a marking scheme whose name starts with ESSAY.
Result<QHash<QString, double>> essayMarks(const Connection& db, const QList<qint64>& tests)
{
    auto rows = database().query(
        QStringLiteral(
            "SELECT STID, EXID, MARK FROM T601DATA WHERE EXID IN (%1) AND QTYPEID IN (SELECT QTYPEID "
            "FROM T602QTYPE WHERE UPPER(SUBSTR(QTYPE, 1, 5)) = 'ESSAY') ORDER BY STID, EXID")
            .arg(placeholders(tests.size())),
        db, boundValues(tests));
    if (!rows) return rows.error();
    QHash<QString, double> marks;
    for (; !rows->eof(); rows->moveNext())
        if (!marks.contains(rows->value(0).toString()))
            marks.insert(rows->value(0).toString(), rows->value(2).toDouble());
    return marks;
}

using QuestionKey = QPair<qint64, QString>; // test, question number as on the sheet

// What one form scored per tag.
struct FormMarks
{
    QString candidateId;
    int sheet = 0;
    std::map<qint64, double> readMarks;   // by tag
    std::map<qint64, double> optionMarks; // by tag
};

} // namespace

QList<TopicColumn> topicColumns(const QList<QPair<qint64, QString>>& tags)
{
    QList<TopicColumn> columns;
    QSet<QString> used;
    for (const auto& [tag, rawName] : tags) {
        QString name = rawName.trimmed();
        if (name.isEmpty()) continue;
        // Columns are found by name whatever its case.
        if (used.contains(name.toUpper())) name += QLatin1Char('_') + QString::number(tag);
        used.insert(name.toUpper());
        TopicColumn c{tag, name, {}, {}};
        if (name.contains(QLatin1Char('-'))) {
            c.section = name.section(QLatin1Char('-'), 0, 0).trimmed();
            c.part = name.section(QLatin1Char('-'), 1, 1).trimmed();
        }
        columns << c;
    }
    return columns;
}

QStringList topicExportColumnNames(const QString& candidateColumn, const QList<TopicColumn>& columns)
{
    QStringList names{candidateColumn};
    QString open;
    QSet<QString> closed;
    const auto close = [&] {
        if (open.isEmpty() || closed.contains(open)) return;
        names << open << open + QStringLiteral("_SCALE");
        closed.insert(open);
    };
    for (const TopicColumn& c : columns) {
        if (!c.section.isEmpty() && c.section != open) {
            close();
            open = c.section;
        }
        names << c.name;
    }
    close();
    return names;
}

SectionLookup sectionLookup(const QString& section, double total, double sec1, double sec2, double sec3)
{
    if (section.compare(EssaySection, Qt::CaseInsensitive) == 0)
        return {roundedHalfUp(sec2 + sec3), roundedHalfUp(sec1)};
    return {roundedHalfUp(total), 0};
}

Result<QuestionLevelTable> topicScoreTable(const Connection& db, const QList<qint64>& tests,
                                           const QStringList& captions, const QString& dataFolder,
                                           ProgressObserver& progress)
{
    if (tests.isEmpty())
        return QuestionLevelTable::refused(languageText(343, QStringLiteral("Select Test First!")));
    const QString tagged = languageText(1170, QStringLiteral("TOPIC TAGGING NOT DONE!"));

    auto files = reports::findValueDatabases(db, dataFolder, tests);
    if (!files) return files.error();
    // The tests before a missing value database stay copied.
    if (Status s = copyToWorkingTable(db, *files, progress); !s) return s.error();
    if (files->missingTest)
        return QuestionLevelTable::refused(
            languageText(1150, QStringLiteral("OMRVALUE DATABASE NOT FOUND FOR TEST")) +
            QStringLiteral(" [%1]!").arg(*files->missingTest));

    auto tagRows = database().query(
        QStringLiteral(
            "SELECT A.TAGID, T.NAME FROM T603ANSWER A INNER JOIN (SELECT ID, NAME FROM T000MASTER "
            "WHERE MSTID=603 AND ID<>0) T ON A.TAGID=T.ID WHERE A.EXID IN (%1) AND A.BLOCKID NOT IN "
            "('Info','Info1') AND A.TAGID<>0 GROUP BY A.TAGID, T.NAME ORDER BY T.NAME, A.TAGID")
            .arg(placeholders(tests.size())),
        db, boundValues(tests));
    if (!tagRows) return tagRows.error();
    QList<QPair<qint64, QString>> tags;
    for (; !tagRows->eof(); tagRows->moveNext())
        tags << qMakePair(tagRows->value(0).toLongLong(), tagRows->value(1).toString());
    if (tags.isEmpty()) return QuestionLevelTable::refused(tagged);
    // By name as the operator reads it, whatever the engine's collation.
    std::stable_sort(tags.begin(), tags.end(), [](const auto& a, const auto& b) {
        const int byName = a.second.compare(b.second, Qt::CaseInsensitive);
        return byName != 0 ? byName < 0 : a.first < b.first;
    });
    const QList<TopicColumn> columns = topicColumns(tags);
    const QString candidateColumn =
        !captions.isEmpty() && !captions[0].isEmpty() ? captions[0] : QStringLiteral("CANDIDATE ID");
    const QStringList names = topicExportColumnNames(candidateColumn, columns);
    QHash<QString, int> columnOf;
    QList<RecordsetField> fields;
    for (const QString& name : names) {
        if (columnOf.contains(name.toUpper())) return columnAlreadyInTable(name);
        columnOf.insert(name.toUpper(), int(fields.size()));
        fields << (fields.isEmpty() ? RecordsetField{name, FieldType::VarWChar, 50, true}
                                    : RecordsetField{name, FieldType::Single, 4, true});
    }

    // The tag of each tagged question of the ticked tests.
    auto keyRows = database().query(
        QStringLiteral("SELECT EXID, BLOCKID, TAGID FROM T603ANSWER WHERE EXID IN (%1) AND TAGID<>0")
            .arg(placeholders(tests.size())),
        db, boundValues(tests));
    if (!keyRows) return keyRows.error();
    QHash<QuestionKey, qint64> tagOf;
    for (; !keyRows->eof(); keyRows->moveNext()) {
        const QuestionKey key{keyRows->value(0).toLongLong(), keyRows->value(1).toString().trimmed()};
        if (!tagOf.contains(key)) tagOf.insert(key, keyRows->value(2).toLongLong());
    }
    // The option marks of the ticked tests by test, question and letter.
    auto optionRows =
        database().query(QStringLiteral("SELECT TESTID, QNO, OPT, OPTMARK FROM QVALUE WHERE TESTID IN (%1)")
                             .arg(placeholders(tests.size())),
                         db, boundValues(tests));
    if (!optionRows) return optionRows.error();
    // An answer earns the mark of every option whose text it holds, in any
    // case: two marked letters earn both.
    QHash<QuestionKey, QList<QPair<QString, double>>> optionMarks;
    for (; !optionRows->eof(); optionRows->moveNext()) {
        const QuestionKey question{
            optionRows->value(0).toLongLong(),
            QString::number(int(SqlDialect::leadingNumberSkippingBlanks(optionRows->value(1).toString())))};
        optionMarks[question] << qMakePair(
            optionRows->value(2).toString(),
            SqlDialect::leadingNumberSkippingBlanks(optionRows->value(3).toString()));
    }

    auto scale = scaleOfTests(db, tests);
    if (!scale) return scale.error();
    auto essays = essayMarks(db, tests);
    if (!essays) return essays.error();

    // The read data of this export: the marks of the forms per tag.
    QStringList ids;
    for (qint64 test : tests)
        ids << QString::number(test);
    auto read = reports::readValueRows(*files);
    if (!read) return read.error();
    progress.progress(0, 0, QStringLiteral("[%1] Creating Structure...").arg(ids.join(QLatin1Char(','))));
    std::map<std::pair<QString, int>, FormMarks> forms;
    for (const reports::ValueRow& r : *read) {
        const auto tag = tagOf.constFind({r.testId, r.question});
        if (tag == tagOf.constEnd()) continue;
        FormMarks& form = forms[{r.candidateId, r.duplicate}];
        form.candidateId = r.candidateId;
        form.sheet = r.duplicate;
        form.readMarks[*tag] += SqlDialect::leadingNumberSkippingBlanks(r.marks);
        if (r.readValue.isEmpty()) continue;
        const QuestionKey numbered{r.testId,
                                   QString::number(int(SqlDialect::leadingNumberSkippingBlanks(r.question)))};
        for (const auto& [option, mark] : optionMarks.value(numbered))
            if (r.readValue.contains(option, Qt::CaseInsensitive)) form.optionMarks[*tag] += mark;
    }
    if (forms.empty()) return QuestionLevelTable::refused(tagged);

    Recordset table = Recordset::inMemory(fields);
    int done = 0;
    for (const auto& [key, form] : forms) {
        progress.progress(++done, int(forms.size()), {});
        const QString id = form.sheet > 0 ? form.candidateId + QLatin1Char('_') + QString::number(form.sheet)
                                          : form.candidateId;
        table.addNew();
        table.setValue(0, id);
        struct Section
        {
            double total = 0, sec[3] = {0, 0, 0};
        };
        std::map<QString, Section> sections;
        // A tag without a section counts into the total of the section its
        // candidate's marks last opened (the one whose columns it follows).
        QString open;
        for (const TopicColumn& c : columns) {
            const auto marks = form.readMarks.find(c.tag);
            if (marks == form.readMarks.end()) continue;
            double cell = marks->second;
            if (!c.section.isEmpty()) open = c.section;
            Section* section = open.isEmpty() ? nullptr : &sections[open];
            if (section) {
                section->total += marks->second;
                const int part = QStringList{"SEC1", "SEC2", "SEC3"}.indexOf(c.part.toUpper());
                if (part >= 0) section->sec[part] += marks->second;
            }
            if (c.name.compare(EssayTag, Qt::CaseInsensitive) == 0) {
                cell = essays->value(id, 0);
                if (section) section->sec[0] = cell;
            }
            const auto options = form.optionMarks.find(c.tag);
            if (options != form.optionMarks.end()) cell += options->second;
            table.setValue(columnOf.value(c.name.toUpper()), cell);
        }
        for (const auto& [name, s] : sections) {
            const SectionLookup lookup = sectionLookup(name, s.total, s.sec[0], s.sec[1], s.sec[2]);
            table.setValue(columnOf.value(name.toUpper()), s.total);
            table.setValue(columnOf.value(name.toUpper() + QStringLiteral("_SCALE")),
                           double(scoring::findScaledScore(*scale, name, lookup.rawScore, lookup.criterion)));
        }
    }
    if (Status s = table.updateBatch(); !s) return s.error();
    table.moveFirst();

    QuestionLevelTable out;
    out.ending = QuestionLevelTable::Ending::Table;
    out.rows = table;
    out.title = QStringLiteral("TOPIC WISE SCORE(%1)").arg(tests.last());
    return out;
}

} // namespace vendrel::results
