/*
 * Widens a result table with what candidates wrote on their forms. For the ticked tests it finds
 * the sheet and value database, loads the read blocks into a TestForms per test, derives the extra
 * columns from them, copies the rows into a new in-memory table and then overwrites cells in one
 * pass per test. The steps depend on each other: columns can be named only after the reads are
 * loaded, and filling looks columns up by the names given then. Any failure on the way returns an
 * error instead of a partly filled table.
 */
#include "results/FormDataColumns.h"

#include "core/Database.h"
#include "core/ValueDatabaseFiles.h"
#include "layout/LayoutRepository.h"
#include "layout/LayoutSettingsRows.h"
#include "platform/db/BulkStatement.h"
#include "platform/db/SqlDialect.h"
#include "reports/ResultOptionMarks.h"
#include "results/ExportColumnErrors.h"
#include "results/SelectionLists.h"

#include <QFileInfo>
#include <QHash>
#include <QSet>

#include <algorithm>
#include <array>
#include <vector>

namespace vendrel::results {

namespace {

const QString SheetLinkColumn = QStringLiteral("SHEET_LINK");
const QString GroupCodeColumn = QStringLiteral("GRP");
// Rows with this block text stand for the whole form: their file name leads to the sheet link, and
// they get no column of their own.
const QString InfoBlock = QStringLiteral("Info");
// The one layout whose forms carry a group code made of four blocks.
constexpr qint64 GroupCodeSheet = 1357001;
// Columns 2 to 5 of an export (the captions after the candidate id) that a
// form block of the same title fills.
constexpr int FirstCaptionColumn = 1;
// Starting from FirstCaptionColumn these are field indexes 1 to 4 counted from 0, so no form block
// claims field 0.
constexpr int CaptionColumns = 4;

// Also decides whether stored pictures are loaded at all: with paths in the table the binary data
// is not needed.
bool linksPictures(int fileLinks)
{
    return fileLinks == 1 || fileLinks == 3;
}

bool linksSheet(int fileLinks)
{
    return fileLinks == 2 || fileLinks == 3;
}

// One TBLDATA row of a value database.
struct ReadBlock
{
    QString form;  // FRMID
    // 0 for a form number without a suffix; 2 matches the row whose form text is "1203_2".
    int duplicate; // STN
    QVariant test; // C1N
    QString block; // BLKNM: the block number as text, or "Info"
    // Unset when READVAL is Null, so that the cell becomes Null and not empty text.
    std::optional<QString> readValue;
    QString file; // FILENM: the scan as read
    // SHEETREADID, the first half of the key under which this form's pictures are kept.
    qint64 reading = 0;
};

// A form block of a sheet and the column it goes to.
struct BlockColumn
{
    // Kept exactly as stored, because a read finds its column by comparing this text.
    QString block;
    QString title;
    QString column;
    // Set for layout block type 5; a block missing from the layout is treated as text even if it
    // has a field title.
    bool picture = false;
};

// The read form blocks of one ticked test.
struct TestForms
{
    qint64 test = 0;
    qint64 sheet = 0;
    // Empty until load() sets it; the column and translation code dereferences it unchecked, so it
    // must be set before either runs.
    std::optional<LayoutSettingsRows> maps;
    std::vector<ReadBlock> reads; // in block number, then row order
    // From formKey() to positions in reads. Sorting or removing reads afterwards would make these
    // positions point at other rows.
    QHash<QString, std::vector<int>> readsOfForm;
    QHash<QString, QByteArray> pictures; // "<reading>/<block>" -> the first picture stored
    std::vector<BlockColumn> blocks;     // distinct blocks with a value, in block number order
    std::array<int, CaptionColumns> claimedBy{-1, -1, -1, -1}; // index into blocks
};

// The separator keeps the two parts apart: without it, form "1" with duplicate 23 and form "12"
// with duplicate 3 would both give "123".
QString formKey(const QString& form, int duplicate)
{
    return form + QLatin1Char('\x1f') + QString::number(duplicate);
}

// "1203" for a first sheet, "1203_2" for the second.
QString formName(const QString& form, int duplicate)
{
    return duplicate > 0 ? form + QLatin1Char('_') + QString::number(duplicate) : form;
}

// Opening, starting a query and a failure halfway through the rows all report through here, so
// they carry the same number and name the file.
Error valueDatabaseError(const QString& file, const QString& why)
{
    return Error(3044, QStringLiteral("The reading data %1 cannot be read: %2").arg(file, why));
}

// The ticked tests that have a key row for the form-number block, with
// their sheets, in the order the key rows are stored: a later test's values
// take the place of an earlier one's where both read a form.
Result<QList<std::pair<qint64, qint64>>> sheetsOfTests(const Connection& db, const QList<qint64>& tests)
{
    QList<std::pair<qint64, qint64>> sheets;
    // Without tests the IN list below would be empty, so the query is not run.
    if (tests.isEmpty()) return sheets;
    QStringList marks;
    QVariantList params;
    for (qint64 test : tests) {
        marks << QStringLiteral("?");
        params << test;
    }
    // One placeholder per test, so three tests give IN (?,?,?) and the identifiers are bound, not
    // written into the text.
    auto rows = database().query(QStringLiteral("SELECT EXID, SHEETID FROM T603ANSWER WHERE BLOCKID='Info' "
                                                "AND EXID IN (%1) ORDER BY ID")
                                     .arg(marks.join(QLatin1Char(','))),
                                 db, params);
    if (!rows) return rows.error();
    // A key row without a sheet is dropped, as there is no layout to read it by. The sheet goes
    // through a double, so text such as "12.0" still gives 12, where a direct integer conversion
    // of that text would give 0.
    for (; !rows->eof(); rows->moveNext())
        if (!rows->value(1).isNull())
            sheets.append({rows->value(0).toLongLong(), qint64(rows->value(1).toDouble())});
    return sheets;
}

// Loads the reads of one sheet into forms, and its pictures if wanted. The rows of all tests
// stored for that sheet are taken; choosing between tests is left to fill().
Status readValueDatabase(const QString& file, qint64 sheet, TestForms& forms, bool wantPictures)
{
    QString why;
    Connection values = Connection::openSqlite(file, &why, false, false);
    if (!values.isOpen()) return valueDatabaseError(file, why);
    Status status;
    {
        BulkStatement q(
            values, QStringLiteral("SELECT FRMID, STN, C1N, BLKNM, READVAL, FILENM, SHEETREADID, STS FROM "
                                   "TBLDATA WHERE SHEETID=? ORDER BY ID"));
        if (Status started = q.start({sheet}); !started) {
            status = valueDatabaseError(file, started.error().description);
        } else {
            while (q.next()) {
                const QString block = q.value(3).toString();
                // A row whose STS starts with a number other than 0 is left out, and can neither
                // create a column nor fill one.
                if (SqlDialect::leadingNumberSkippingBlanks(q.value(7).toString()) != 0) continue;
                // Block text that yields 0 names no block, so such a row is dropped unless it is
                // the form's "Info" row.
                if (SqlDialect::leadingNumberSkippingBlanks(block) == 0 && block != InfoBlock) continue;
                ReadBlock r{q.value(0).toString(), q.value(1).toInt(),     q.value(2), block, std::nullopt,
                            q.value(5).toString(), q.value(6).toLongLong()};
                if (!q.value(4).isNull()) r.readValue = q.value(4).toString();
                forms.reads.push_back(std::move(r));
            }
            // next() returns false at the end of the rows and on an error alike; without this
            // check a broken read would pass for a short one.
            if (!q.failure()) status = valueDatabaseError(file, q.failure().error().description);
            // The database orders by ID, which must survive among rows of one block because the
            // later read overwrites the earlier in fill(). "Info" counts as 0 and sorts first;
            // comparing numbers puts block 9 before block 10, which text order would not.
            std::stable_sort(forms.reads.begin(), forms.reads.end(),
                             [](const ReadBlock& a, const ReadBlock& b) {
                                 return SqlDialect::leadingNumberSkippingBlanks(a.block) <
                                        SqlDialect::leadingNumberSkippingBlanks(b.block);
                             });
        }
        // Skipped after a failed read, so the first error is the one returned.
        if (status && wantPictures) {
            BulkStatement p(
                values,
                QStringLiteral("SELECT SHEETREADID, PICTYPE, PIC FROM TBLPHOTO WHERE SHEETID=? ORDER BY ID"));
            if (Status started = p.start({sheet}); !started)
                status = valueDatabaseError(file, started.error().description);
            while (status && p.next()) {
                const QString key = p.value(0).toString() + QLatin1Char('/') + p.value(1).toString();
                // Rows come in ID order, so a second picture for the same reading and block is
                // ignored.
                if (!forms.pictures.contains(key)) forms.pictures.insert(key, p.value(2).toByteArray());
            }
            if (status && !p.failure()) status = valueDatabaseError(file, p.failure().error().description);
        }
    }
    // The statements have gone out of scope with the block above, so neither is still using the
    // connection when it closes.
    values.close();
    return status;
}

// The layout's blocks: number -> (type, name); the first of a number counts.
Result<QHash<qint64, std::pair<int, QString>>> layoutBlocks(const Connection& db, qint64 sheet)
{
    auto rows = LayoutRepository(db).blocks(sheet);
    if (!rows) return rows.error();
    QHash<qint64, std::pair<int, QString>> blocks;
    // The check matters because insert() would replace the entry, making the last block of a
    // number count.
    for (const LayoutBlock& block : *rows)
        if (!blocks.contains(block.BlockID)) blocks.insert(block.BlockID, {block.Blocktype, block.name});
    return blocks;
}

// The blocks of the sheet that were read, with their titles and columns.
Status findBlockColumns(const Connection& db, TestForms& forms)
{
    auto layout = layoutBlocks(db, forms.sheet);
    if (!layout) return layout.error();
    QSet<QString> seen;
    for (const ReadBlock& r : forms.reads) {
        // Duplicates are recognised by text, so "5" and "005" are two entries here. If their
        // titles agree, both build the same column name, and fields() adds that column once.
        if (r.block == InfoBlock || seen.contains(r.block)) continue;
        seen.insert(r.block);
        const qint64 number = qint64(SqlDialect::leadingNumberSkippingBlanks(r.block));
        const auto inLayout = layout->constFind(number);
        BlockColumn column{r.block};
        // Upper-casing here and in claimCaptionColumns() makes the caption match ignore case.
        // Title " Name " of block 5 becomes "NAME", and its column "NAME_005".
        column.title = forms.maps->fieldTitle(r.block).left(255).trimmed().toUpper();
        if (column.title.isEmpty()) {
            // The layout is needed only when the field title is blank. A Null layout name fails
            // like a missing block, since no column name can be formed from it.
            if (inLayout == layout->constEnd() || inLayout->second.isNull())
                return Error(
                    -1, QStringLiteral("Block %1 of sheet %2 has neither a field title nor a layout block.")
                            .arg(r.block)
                            .arg(forms.sheet));
            column.title = inLayout->second.toUpper();
        }
        column.column = column.title + QLatin1Char('_') +
                        SqlDialect::formatNumberByPattern(double(number), QStringLiteral("000"));
        // The type comes from the layout even when the title came from the field settings.
        column.picture = inLayout != layout->constEnd() && inLayout->first == 5;
        forms.blocks.push_back(column);
    }
    return {};
}

// The first block titled like each caption column claims it.
void claimCaptionColumns(const Recordset& table, TestForms& forms)
{
    // Blocks are tried in number order and a claimed column is passed over, so the lowest block
    // wins. A block stops at its first match: if two captions are equal, a second block of that
    // title takes the second column.
    for (int b = 0; b < int(forms.blocks.size()); ++b) {
        for (int k = 0; k < CaptionColumns; ++k) {
            const int field = FirstCaptionColumn + k;
            // A table may have fewer than five columns; the captions beyond its end do not exist.
            if (field >= table.fieldCount()) break;
            if (forms.claimedBy[k] < 0 &&
                forms.blocks[b].title == table.fieldName(field).trimmed().toUpper()) {
                forms.claimedBy[k] = b;
                break;
            }
        }
    }
}

// Gives the table field a block fills in place of a column of its own, or -1 if it claimed none.
// fields() and fill() both ask here, which keeps them agreed on which blocks have their own
// column.
int claimedField(const TestForms& forms, int block)
{
    for (int k = 0; k < CaptionColumns; ++k)
        if (forms.claimedBy[k] == block) return FirstCaptionColumn + k;
    return -1;
}

// The scan's name after reading: "<test>_<form>" beside the file read, else
// "<sheet>_<form>", else (neither there) the first.
QString sheetLinkOf(const ReadBlock& info, qint64 sheet)
{
    // With the file "D:/scan/img1.jpg", test 12 and the second sheet of form 1203, the first name
    // tried is "D:/scan/12_1203_2.jpg". Both slash kinds are accepted, and the extension of the
    // file read is kept.
    const QString& path = info.file;
    const qsizetype slash = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    QString folder = path.left(slash + 1);
    if (!folder.endsWith(QLatin1Char('/')) && !folder.endsWith(QLatin1Char('\\'))) folder += QLatin1Char('/');
    const QString name = path.mid(slash + 1);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const QString extension = dot >= 0 ? name.mid(dot + 1) : QString();
    const QString form = formName(info.form, info.duplicate);
    const QString byTest =
        folder + info.test.toString() + QLatin1Char('_') + form + QLatin1Char('.') + extension;
    if (QFileInfo::exists(byTest)) return byTest;
    const QString bySheet =
        folder + QString::number(sheet) + QLatin1Char('_') + form + QLatin1Char('.') + extension;
    return QFileInfo::exists(bySheet) ? bySheet : byTest;
}

// Sheet 1357001's group code: term, battalion and company as read ("0" for
// none) and the platoon in two digits.
QString groupCode(const Recordset& table)
{
    // Reads the current row's own cells, so they must be filled before. Term "1", no battalion,
    // company "B" and platoon "7" give "10B07".
    QString code;
    for (const char* column : {"TERM_081", "BN_082", "COY_083"}) {
        const QVariant v = table.value(QLatin1String(column));
        code += v.isNull() ? QStringLiteral("0") : v.toString();
    }
    return code + SqlDialect::formatNumberByPattern(
                      SqlDialect::leadingNumberSkippingBlanks(table.text(QStringLiteral("PL_084"))),
                      QStringLiteral("00"));
}

// Holds the loaded tests between the steps of withFormData(): load() first, then fields(), then
// fill() for each row and test. It keeps a reference to the request, which must outlive it.
class FormDataBuilder
{
public:
    FormDataBuilder(const Connection& db, const FormDataRequest& request) : m_db(db), m_request(request) {}

    Status load(const Recordset& table)
    {
        auto sheets = sheetsOfTests(m_db, m_request.tests);
        if (!sheets) return sheets.error();
        for (const auto& [test, sheet] : *sheets) {
            const QString file = testValueDatabaseFile(m_request.dataFolder, sheet, test);
            // A test without a value database gets no entry, so an index into m_tests is not an
            // index into the ticked tests.
            if (file.isEmpty()) continue;
            TestForms forms;
            forms.test = test;
            forms.sheet = sheet;
            auto maps = LayoutSettingsRows::load(m_db, sheet);
            if (!maps) return maps.error();
            forms.maps = std::move(*maps);
            if (Status s = readValueDatabase(file, sheet, forms, !linksPictures(m_request.fileLinks)); !s)
                return s;
            if (Status s = findBlockColumns(m_db, forms); !s) return s;
            // Needs the titles found just before, and compares them with the captions of the table
            // as passed in.
            claimCaptionColumns(table, forms);
            for (int i = 0; i < int(forms.reads.size()); ++i) {
                const ReadBlock& r = forms.reads[i];
                // Done after sorting, so a form's positions are listed in block order, then in
                // stored order.
                forms.readsOfForm[formKey(r.form, r.duplicate)].push_back(i);
            }
            m_tests.push_back(std::move(forms));
        }
        return {};
    }

    // The table's fields and the form-data fields, each once.
    Result<QList<RecordsetField>> fields(const Recordset& table)
    {
        QList<RecordsetField> fields = table.fields();
        QStringList names = table.fieldNames();
        const auto add = [&](const QString& name, FieldType type, int size, bool link) -> Status {
            // Asked before the clash check, because names also holds the columns added here: a
            // column shared by two tests would otherwise be refused. The first test to add a
            // column fixes its type.
            if (m_added.contains(name, Qt::CaseInsensitive)) return {};
            if (names.contains(name, Qt::CaseInsensitive)) return columnAlreadyInTable(name);
            names << name;
            m_added << name;
            fields << RecordsetField{name, type, size, true};
            if (link) m_links << name;
            return {};
        };
        for (const TestForms& forms : m_tests) {
            for (int b = 0; b < int(forms.blocks.size()); ++b) {
                const BlockColumn& block = forms.blocks[b];
                // A claimed block writes into the caption column, so a second column would stay
                // unused.
                if (claimedField(forms, b) >= 0) continue;
                // A picture block becomes a text column listed as a link when paths are wanted,
                // else a binary column without a size limit.
                const bool path = block.picture && linksPictures(m_request.fileLinks);
                Status s = block.picture && !path
                               ? add(block.column, FieldType::LongBinary, UnlimitedFieldSize, false)
                               : add(block.column, FieldType::VarWChar, 255, path);
                if (!s) return s.error();
            }
            if (forms.sheet == GroupCodeSheet)
                if (Status s = add(GroupCodeColumn, FieldType::VarWChar, 255, false); !s) return s.error();
            if (linksSheet(m_request.fileLinks))
                if (Status s = add(SheetLinkColumn, FieldType::VarWChar, 255, true); !s) return s.error();
        }
        return fields;
    }

    // Fills the current row of the widened table with the reads of the
    // test at `testIndex` (in the order of the tests' key rows).
    void fill(Recordset& table, int testIndex) const
    {
        const QString formText = table.text(m_request.formColumn);
        QString form = formText;
        int duplicate = 0;
        // "1203_2" splits into form "1203" and duplicate 2, while plain "1203" keeps duplicate 0.
        // These must match FRMID and STN as loaded.
        if (const qsizetype cut = formText.indexOf(QLatin1Char('_')); cut >= 0) {
            form = formText.left(cut);
            bool number = false;
            duplicate = formText.section(QLatin1Char('_'), 1, 1).toInt(&number);
            if (!number) return; // no sheet of ours is named so
        }
        // With a test column a row takes the reads of its own test. Without
        // one, each test writes the form's reads in the order stored, the
        // later test over the earlier; a value database shared by several
        // tests gives each test its own reads where it has them, never
        // another test's answers under its name.
        const QVariant test = m_request.testColumn.isEmpty() ? QVariant() : table.value(m_request.testColumn);
        const QString key = formKey(form, duplicate);
        const TestForms& forms = m_tests[size_t(testIndex)];
        const auto found = forms.readsOfForm.constFind(key);
        // The row keeps what earlier passes wrote; for this test it gets no group code either.
        if (found == forms.readsOfForm.constEnd()) return;
        // 0 means no restriction, so all reads of the form are used. Otherwise it is the one test
        // whose reads may be written.
        qint64 only = 0;
        if (test.isValid())
            only = test.toLongLong();
        else if (std::any_of(found->begin(), found->end(),
                             [&](int i) { return forms.reads[i].test.toLongLong() == forms.test; }))
            only = forms.test;
        // A column that is not in the table has a negative index and is skipped.
        const auto write = [&](int field, const QVariant& value) {
            if (field >= 0) table.setValue(field, value);
        };
        // Writes in block order and overwrites without looking, so if a block was read twice the
        // later row stands, even when its value is Null.
        for (int i : *found) {
            const ReadBlock& r = forms.reads[i];
            if (only != 0 && r.test.toLongLong() != only) continue;
            if (r.block == InfoBlock) {
                if (linksSheet(m_request.fileLinks))
                    write(table.fieldIndex(SheetLinkColumn), sheetLinkOf(r, forms.sheet));
                continue;
            }
            const auto b = std::find_if(forms.blocks.begin(), forms.blocks.end(),
                                        [&](const BlockColumn& c) { return c.block == r.block; });
            // The search cannot miss: findBlockColumns() made an entry for each block text in
            // reads other than "Info", or failed the load.
            const int blockIndex = int(b - forms.blocks.begin());
            if (const int caption = claimedField(forms, blockIndex); caption >= 0) {
                write(caption, translated(forms, r));
            } else if (b->picture && linksPictures(m_request.fileLinks)) {
                // Built from the names alone, without checking that the file exists; the block
                // text is used as stored, leading zeros included.
                write(table.fieldIndex(b->column), m_request.dataFolder + QStringLiteral("FRMPHOTO/") +
                                                       formName(r.form, r.duplicate) + QLatin1Char('-') +
                                                       r.block + QStringLiteral(".jpg"));
            } else if (b->picture) {
                // The block is reduced to its plain number to match the PICTYPE text: reading 41
                // with block "007" looks for "41/7". Without a stored picture the cell becomes
                // Null.
                const auto picture = forms.pictures.constFind(
                    QString::number(r.reading) + QLatin1Char('/') +
                    QString::number(qint64(SqlDialect::leadingNumberSkippingBlanks(r.block))));
                write(table.fieldIndex(b->column),
                      picture == forms.pictures.constEnd() ? QVariant() : QVariant(*picture));
            } else {
                write(table.fieldIndex(b->column), translated(forms, r));
            }
        }
        // Comes last because groupCode() reads cells that the loop above has just filled.
        if (forms.sheet == GroupCodeSheet) write(table.fieldIndex(GroupCodeColumn), groupCode(table));
    }

    // Complete only after fields() has run, which is what collects the names.
    const QStringList& linkColumns() const { return m_links; }
    int testCount() const { return int(m_tests.size()); }

private:
    // A Null read stays Null, a value with an exact entry in the block's map becomes that entry,
    // and anything else is passed on as read.
    static QVariant translated(const TestForms& forms, const ReadBlock& r)
    {
        if (!r.readValue) return QVariant();
        if (auto value = forms.maps->exactTranslation(r.block, *r.readValue)) return *value;
        return *r.readValue;
    }

    Connection m_db;
    const FormDataRequest& m_request;
    std::vector<TestForms> m_tests;
    QStringList m_added;
    QStringList m_links;
};

} // namespace

// The caller's table is only copied from: its own columns keep their positions in the result, with
// the new ones after them.
Result<FormDataTable> withFormData(const Connection& db, const Recordset& table,
                                   const FormDataRequest& request, ProgressObserver& progress)
{
    FormDataBuilder builder(db, request);
    if (Status s = builder.load(table); !s) return s.error();
    auto fields = builder.fields(table);
    if (!fields) return fields.error();

    // Must follow the call to fields(), or the list of link columns would still be empty.
    FormDataTable widened{Recordset::inMemory(*fields), builder.linkColumns()};
    // A clone is walked, since moving through the rows changes the position and the table passed
    // in is const.
    Recordset rows = table.clone();
    const int own = rows.fieldCount();
    const int total = rows.recordCount();
    for (rows.moveFirst(); !rows.eof(); rows.moveNext()) {
        widened.rows.addNew();
        // fields() starts with the table's own fields, so column c is the same in both tables.
        for (int c = 0; c < own; ++c)
            widened.rows.setValue(c, rows.value(c));
    }
    // One pass over the rows per test, the bar starting again for each.
    for (int t = 0; t < builder.testCount(); ++t) {
        int done = 0;
        progress.progress(0, total, {});
        for (widened.rows.moveFirst(); !widened.rows.eof(); widened.rows.moveNext()) {
            builder.fill(widened.rows, t);
            progress.progress(++done, total, {});
        }
    }
    if (Status s = widened.rows.updateBatch(); !s) return s.error();
    // The passes leave the position past the last row; the caller gets the table at its first.
    widened.rows.moveFirst();
    return widened;
}

} // namespace vendrel::results
