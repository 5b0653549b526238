/*
 * Builds a table with a column for each output block from values that arrive one row per block.
 * The builder first lays out and checks its columns, then takes the value rows run by run, and at
 * the end copies its rows into an in-memory recordset. Runs must come in store order, because a
 * new row is started by comparing form, repeat number and COLUMN with the value row before, and
 * that state is kept between calls. The free functions supply column names and cell texts, and the
 * builder finds columns again by those names.
 */
#include "dataview/WideTable.h"

#include "platform/db/SqlDialect.h"
#include "reading/SheetPictureFiles.h"

namespace vendrel {

namespace {

// The fixed columns, in table order.
enum FixedColumn
{
    FormColumn = 0,
    RepeatColumn,
    C1sColumn,
    C2sColumn,
    C3sColumn,
    FileColumn,
    ReadTimeColumn,
    FixedColumnCount
};
// Indexed by FixedColumn, so both lists must keep the same order and length. makeColumns adds
// these names before any other, which makes each enum value the index of its column in a wide row.
const char* const FixedColumnNames[] = {"FRMID", "STN", "C1S", "C2S", "C3S", "FILENM", "READTIME"};

QString textOf(const QVariant& v)
{
    return v.isNull() ? QString() : v.toString();
}

const QString ValSuffix = QStringLiteral(" VAL");

} // namespace

bool isNonBlockColumn(const QString& name)
{
    static const QSet<QString> names{"FRMID",    "STN",  "C1S",   "C2S",   "C3S",    "FILENM",
                                     "READTIME", "INFO", "INFO1", "FINFO", "FINFO1", "SHEET_LINK"};
    return names.contains(name.toUpper());
}

// makeColumns calls this for block identifiers and for COLUMN numbers, so "5", "005" and the
// number 5 must all meet at F005. Blanks are trimmed for the number test only; a text identifier
// keeps them.
QString fieldKey(const QString& blockId)
{
    bool number = false;
    const double value = blockId.trimmed().toDouble(&number);
    if (number) return QLatin1Char('F') + SqlDialect::formatNumberByPattern(value, QStringLiteral("000"));
    return QLatin1Char('F') + blockId.toUpper();
}

// Only the presence of both characters counts, not their order: "A,B;C" is a split title too, with
// the prefix "A,B" and the single name C.
bool isSplitTitle(const QString& title)
{
    const QString t = title.trimmed();
    return t.contains(QLatin1Char(';')) && t.contains(QLatin1Char(','));
}

// "DAY; IN, ,OUT" gives DAY_IN and DAY_OUT. Text after a second ";" is ignored. splitCells must
// build its names by the same rule, because writeSplit looks the columns up by name.
QStringList splitTitleColumns(const QString& title)
{
    const QStringList pieces = title.trimmed().split(QLatin1Char(';'));
    const QString prefix = pieces.value(0).trimmed();
    QStringList columns;
    for (const QString& name : pieces.value(1).split(QLatin1Char(','))) {
        const QString n = name.trimmed();
        if (n.isEmpty()) continue;
        columns << (prefix.isEmpty() ? n : prefix + QLatin1Char('_') + n);
    }
    return columns;
}

// With the title "T;A,B,C" the value "P2-XX-X5" splits into three parts and gives T_A = "12", T_B
// = "0" and T_C = "5". Surplus parts or surplus names are ignored.
std::vector<SplitCell> splitCells(const QString& title, const QVariant& translated)
{
    std::vector<SplitCell> cells;
    const QString value = textOf(translated);
    if (value.isEmpty()) return cells;
    const QStringList pieces = title.trimmed().split(QLatin1Char(';'));
    const QString prefix = pieces.value(0).trimmed();
    const QStringList names = pieces.value(1).split(QLatin1Char(','));
    const QStringList parts = value.split(QLatin1Char('-'));
    for (int k = 0; k < names.size() && k < parts.size(); ++k) {
        const QString name = names[k].trimmed();
        // The name is skipped after k has moved on, so later names keep their own parts: "T;A,,C"
        // with "1-2-3" gives T_A = "1" and T_C = "3".
        if (name.isEmpty()) continue;
        QString part = parts[k];
        // Has to come before X is removed, or a part such as "XX" would end up empty instead of
        // "0".
        if (!part.isEmpty() && part.count(QLatin1Char('X')) == part.size()) part = QStringLiteral("0");
        part.remove(QLatin1Char('X'));
        part.replace(QLatin1Char('P'), QLatin1Char('1'))
            .replace(QLatin1Char('Q'), QLatin1Char('2'))
            .replace(QLatin1Char('R'), QLatin1Char('3'))
            .replace(QLatin1Char('S'), QLatin1Char('4'));
        cells.push_back({prefix.isEmpty() ? name : prefix + QLatin1Char('_') + name, part});
    }
    return cells;
}

// Sheet 12, form 7, repeat 2 and the file "/scans/0001.tif" give "/scans/12_7_2.tif". A repeat
// number that is Null or 0 is left out: "/scans/12_7.tif".
QVariant sheetLink(qint64 sheetId, const QVariant& formId, const QVariant& repeat, const QVariant& fileName)
{
    const QString file = textOf(fileName);
    const int slash = file.lastIndexOf(QLatin1Char('/'));
    const int dot = file.lastIndexOf(QLatin1Char('.'));
    // A dot before the last slash belongs to a folder name, as in "/a.b/page", and a dot at the
    // very end has no extension after it. A missing dot is -1 and is caught by the same
    // comparison.
    if (slash < 0 || dot < slash || dot == file.size() - 1) return QVariant();
    QString link = file.left(slash + 1) + QString::number(sheetId) + QLatin1Char('_') + textOf(formId);
    if (repeat.toLongLong() > 0) link += QLatin1Char('_') + QString::number(repeat.toLongLong());
    return link + file.mid(dot);
}

QString pictureLink(const QString& dataFolder, const QVariant& formId, const QVariant& repeat,
                    const QString& blockId)
{
    PictureName name;
    name.dataFolder = dataFolder;
    name.subFolder = QLatin1String(PictureFolderName);
    name.formId = textOf(formId);
    name.duplicateSerial = int(repeat.toLongLong());
    name.blockId = blockId;
    name.extension = QStringLiteral(".jpg");
    name.chooseFree = false;
    return pictureFileName(name);
}

QString answerCode(const QVariant& translated)
{
    const QString value = textOf(translated);
    // Tested before the length, so that several blanks give "$" and not ">".
    if (value.trimmed().isEmpty()) return QStringLiteral("$");
    if (value.size() > 1) return QStringLiteral(">");
    return value;
}

// ---- WideTableBuilder ------------------------------------------------------------

Result<WideTableBuilder> WideTableBuilder::create(const WideTableLayout& layout,
                                                  const WideTableOptions& options)
{
    WideTableBuilder b;
    // The copy takes over the rule as a plain pointer: the builder does not own the rule.
    b.m_layout = layout;
    b.m_options = options;
    // When a block identifier occurs twice in the template, the first one keeps the index.
    for (int i = 0; i < int(layout.templateBlocks.size()); ++i)
        if (!b.m_blockIndex.contains(layout.templateBlocks[size_t(i)].blockId))
            b.m_blockIndex.insert(layout.templateBlocks[size_t(i)].blockId, i);
    Status made = b.makeColumns();
    if (!made) return made.error();
    auto derived = DerivedColumns::resolve(b.m_columns, layout.rule, layout.merges, layout.adds);
    if (!derived) return derived.error();
    b.m_derived = std::move(*derived);
    return b;
}

// Adds to m_columns and m_fields together, so that one index is valid in both; callers take the
// new column's index as size() - 1. A negative index from add() is reported as a name clash.
// Columns that no block makes pass an empty block, which is how the message tells them from block
// columns.
Status WideTableBuilder::addColumn(const QString& name, FieldType type, const QString& block)
{
    const int index = m_columns.add(name);
    if (index < 0) {
        const QString earlier = m_columnBlock.value(name.toUpper());
        const QString other = earlier.isEmpty() ? QStringLiteral("a fixed column of the data view")
                                                : QStringLiteral("block %1").arg(earlier);
        return Error(-1, QStringLiteral("The field title of block %1 makes the column %2, which %3 makes "
                                        "already. Give the block another field title.")
                             .arg(block, name, other));
    }
    RecordsetField field;
    field.name = name;
    field.type = type;
    field.definedSize = type == FieldType::LongBinary ? UnlimitedFieldSize : 255;
    m_fields << field;
    m_columnBlock.insert(name.toUpper(), block);
    return Status::success();
}

// Works in a fixed order: fixed columns, output blocks, the sheet link, then the repeat targets
// and the rule's copy columns. The last two only look names up, so all columns must exist by then.
Status WideTableBuilder::makeColumns()
{
    for (int i = 0; i < FixedColumnCount; ++i) {
        FieldType type = FieldType::VarWChar;
        if (i == RepeatColumn) type = m_options.serverStore ? FieldType::BigInt : FieldType::Integer;
        if (Status st = addColumn(QLatin1String(FixedColumnNames[i]), type, QString()); !st) return st;
    }
    const bool pictureLinks =
        m_options.fileLink == PictureLinks || m_options.fileLink == PictureAndSheetLinks;
    const bool both = m_options.dataType == DataTypeChoice::Both;
    const LayoutRule* rule = m_layout.rule;

    for (const QString& blockId : m_layout.outputBlocks) {
        const int at = m_blockIndex.value(blockId, -1);
        if (at < 0) continue;
        const ViewBlock& block = m_layout.templateBlocks[size_t(at)];
        OutputColumns out;
        out.blockId = blockId;
        out.picture = block.isPicture();
        const QString key = fieldKey(blockId);
        const auto titled = m_layout.fieldTitles.constFind(key);
        const bool hasTitle = titled != m_layout.fieldTitles.constEnd();
        const QString title = hasTitle ? titled->trimmed() : QString();
        if (hasTitle && isSplitTitle(title)) {
            // A split block leaves `main` at -1; its cells are found by name when a value is
            // written.
            out.splitTitle = title;
            for (const QString& name : splitTitleColumns(title))
                if (Status st = addColumn(name, FieldType::VarWChar, blockId); !st) return st;
        } else {
            const QString name = hasTitle ? title : key;
            if (out.picture) {
                if (Status st =
                        addColumn(name, pictureLinks ? FieldType::VarWChar : FieldType::LongBinary, blockId);
                    !st)
                    return st;
                out.main = m_columns.size() - 1;
                m_pictureColumns.insert(out.main);
                if (pictureLinks) m_linkColumns << name;
            } else {
                if (Status st = addColumn(name, FieldType::VarWChar, blockId); !st) return st;
                out.main = m_columns.size() - 1;
                out.answerCodes =
                    rule && rule->answerCodes && rule->answerCodes->holds(numericReading(blockId));
                // The test uses the block identifier, not the column name: an untitled block
                // "Info" has the column FINFO but is recognised as INFO and gets no companion.
                // With a title of its own it does get one.
                if (both && (hasTitle || !isNonBlockColumn(blockId.toUpper()))) {
                    if (Status st = addColumn(name + ValSuffix, FieldType::VarWChar, blockId); !st) return st;
                    out.companion = m_columns.size() - 1;
                }
            }
        }
        // Membership here decides in addRun whether a value belongs to firstFill or to the second
        // fill.
        m_outputIds.insert(blockId);
        m_output.push_back(out);
    }
    if (m_options.fileLink == SheetLinks || m_options.fileLink == PictureAndSheetLinks) {
        if (Status st = addColumn(QStringLiteral("SHEET_LINK"), FieldType::VarWChar, QString()); !st)
            return st;
        m_sheetLinkColumn = m_columns.size() - 1;
        m_linkColumns << QStringLiteral("SHEET_LINK");
    }

    // Where each repeat block's values go: the columns of the block its COLUMN names.
    for (const ViewBlock& block : m_layout.templateBlocks) {
        if (block.column.isNull() || block.column.toLongLong() <= 0 || m_outputIds.contains(block.blockId))
            continue;
        const qint64 target = block.column.toLongLong();
        RepeatTarget t;
        // If block 12 has COLUMN 5, the key is F005. Its values then go to the column titled under
        // F005, or to F005 itself when there is no title.
        const QString key = fieldKey(QString::number(target));
        const auto titled = m_layout.fieldTitles.constFind(key);
        QStringList names;
        if (titled != m_layout.fieldTitles.constEnd() && isSplitTitle(*titled)) {
            t.splitTitle = titled->trimmed();
            names = splitTitleColumns(t.splitTitle);
        } else {
            names << (titled != m_layout.fieldTitles.constEnd() ? titled->trimmed() : key);
            t.column = m_columns.indexOf(names.front());
        }
        for (const QString& name : names) {
            const int index = m_columns.indexOf(name);
            if (index < 0)
                return Error(-1,
                             QStringLiteral("The output setting of block %1 puts its values into the column "
                                            "of block %2 (COLUMN %2), but block %2 has no column %3 of its "
                                            "own. Correct the output settings of the layout.")
                                 .arg(block.blockId)
                                 .arg(target)
                                 .arg(name));
            // The second fill writes translated text, which has no place in a column holding
            // pictures or their links.
            if (m_pictureColumns.contains(index))
                return Error(-1, QStringLiteral("The output setting of block %1 puts its values into the "
                                                "picture column %2 of block %3. Correct the output settings "
                                                "of the layout.")
                                     .arg(block.blockId, name)
                                     .arg(target));
        }
        // The target depends on the COLUMN number alone, so several blocks with the same COLUMN
        // share one entry.
        m_repeatTargets.insert(target, t);
    }

    if (rule)
        for (const QString& name : rule->repeatCopyColumns) {
            const int index = m_columns.indexOf(name);
            if (index < 0)
                return Error(-1,
                             QStringLiteral("The layout rule copies the column %1 into repeat rows, which "
                                            "the data view does not have.")
                                 .arg(name));
            m_repeatCopy.push_back(index);
        }
    return Status::success();
}

// The index is used without a test because makeColumns has already added or found each column that
// the title can name.
void WideTableBuilder::writeSplit(WideRow& row, const QString& title, const QVariant& translated) const
{
    for (const SplitCell& cell : splitCells(title, translated))
        row[size_t(m_columns.indexOf(cell.column))] = cell.value;
}

// Fills the row just appended. Copied values go in first, so the fixed columns and the blocks
// found from `start` on overwrite them. Value rows before `start` are not searched, so in a repeat
// row an output block that comes earlier in the reading keeps its copied value unless the block
// occurs again later in the run.
void WideTableBuilder::firstFill(const std::vector<ValueRow>& run, size_t start, qint64 currentColumn,
                                 const WideRow* source)
{
    WideRow& row = m_rows.back();
    if (currentColumn > 0 && source) {
        if (m_repeatCopy.empty()) {
            for (size_t c = FixedColumnCount; c < row.size(); ++c)
                row[c] = (*source)[c];
        } else {
            for (int c : m_repeatCopy)
                row[size_t(c)] = (*source)[size_t(c)];
        }
    }
    const ValueRow& first = run[start];
    row[FormColumn] = first.formId;
    row[RepeatColumn] = first.repeat;
    row[C1sColumn] = first.c1s;
    row[C2sColumn] = first.c2s;
    row[C3sColumn] = first.c3s;
    row[FileColumn] = first.fileName;
    row[ReadTimeColumn] = first.readTime;

    // Output blocks and value rows are both in template order: one forward
    // pass finds every block; after a miss the search starts again at the
    // row that started this one.
    size_t cursor = start;
    for (const OutputColumns& out : m_output) {
        size_t found = cursor;
        while (found < run.size() && run[found].block != out.blockId)
            ++found;
        if (found == run.size()) {
            // Without this reset one absent block would leave the cursor at the end and hide the
            // blocks after it. With output blocks A, B, C and value rows A, C, the search for B
            // fails and C is found again from the start.
            cursor = start;
            continue;
        }
        cursor = found;
        const ValueRow& v = run[found];
        if (!out.splitTitle.isEmpty()) {
            writeSplit(row, out.splitTitle, v.translated);
        } else if (out.picture) {
            const bool links =
                m_options.fileLink == PictureLinks || m_options.fileLink == PictureAndSheetLinks;
            row[size_t(out.main)] =
                links ? QVariant(pictureLink(m_options.dataFolder, v.formId, v.repeat, v.block)) : v.picture;
        } else if (out.answerCodes) {
            // Answer codes take precedence over the chosen data type.
            row[size_t(out.main)] = answerCode(v.translated);
        } else {
            switch (m_options.dataType) {
            case DataTypeChoice::Replaced:
                row[size_t(out.main)] = v.translated;
                break;
            case DataTypeChoice::Raw:
                row[size_t(out.main)] = v.readValue;
                break;
            case DataTypeChoice::Both:
                row[size_t(out.main)] = v.readValue;
                if (out.companion >= 0) row[size_t(out.companion)] = v.translated;
                break;
            }
        }
    }
}

// Walks the value rows and opens a wide row when the form or repeat number changes or a repeat
// group begins. A group begins when COLUMN goes from 0 to a positive number or drops to a smaller
// positive one. The COLUMN sequence 0, 0, 1, 2, 1, 2 thus gives three rows: the first for both
// zeros, then one for each pair 1, 2. The same COLUMN twice running stays in its row. On an error
// the rows made so far remain in m_rows.
Status WideTableBuilder::addRun(const std::vector<ValueRow>& run)
{
    for (size_t i = 0; i < run.size(); ++i) {
        const ValueRow& v = run[i];
        const QString form = textOf(v.formId);
        const QString repeat = textOf(v.repeat);
        // Restarts with the form number only, so the count runs on through the repeat numbers of
        // one form: 1, 2, 3, then 1 again for the next form.
        if (!m_started || form != m_previousForm) m_formRowNumber = 0;

        const int at = m_blockIndex.value(v.block, -1);
        if (at < 0)
            return Error(1238,
                         QStringLiteral("SHEET LAYOUT AND READ DATA NOT MATCH, DELETE READ DATA AND READ "
                                        "AGAIN!"));
        const ViewBlock& block = m_layout.templateBlocks[size_t(at)];
        // Null and 0 differ: Null means the block has no output column row, while 0 marks a block
        // with a column of its own.
        if (block.column.isNull())
            return Error(1199, QStringLiteral("INVALID OUTPUT SETTING, DELETE AND RECREATE OUTPUT SETTING"));

        const qint64 column = block.column.toLongLong();
        if (column > 0 && (m_previousColumn == 0 || m_previousColumn > column)) m_repeatStart = true;
        m_previousColumn = column;

        // Compares form and repeat number, not readingId, so a change of readingId alone does not
        // open a new row.
        const bool sameReading = m_started && form == m_previousForm && repeat == m_previousRepeat;
        if (!m_started || !sameReading || m_repeatStart) {
            // A repeat row starts from the row before it, when that row is of the same reading.
            WideRow source;
            const bool copy = column > 0 && m_repeatStart && sameReading && !m_rows.empty();
            // Copied by value before emplace_back, which may move the vector's storage and would
            // invalidate a reference to the last row.
            if (copy) source = m_rows.back();
            ++m_formRowNumber;
            m_rows.emplace_back(size_t(m_columns.size()));
            firstFill(run, i, column, copy ? &source : nullptr);
            m_repeatStart = false;
            m_derived.apply(m_rows.back());
            m_started = true;
        }

        // The second fill: a repeat block writes into the columns of the block its COLUMN names.
        WideRow& row = m_rows.back();
        // Output blocks already got their values in firstFill. For a COLUMN without an entry,
        // value() returns a default target with column -1, and nothing is written.
        if (!m_outputIds.contains(v.block)) {
            const RepeatTarget target = m_repeatTargets.value(column);
            if (!target.splitTitle.isEmpty())
                writeSplit(row, target.splitTitle, v.translated);
            else if (target.column >= 0)
                row[size_t(target.column)] = v.translated;
        }
        // Updated only after the comparisons above, which need the form and repeat number of the
        // value row before.
        m_previousForm = form;
        m_previousRepeat = repeat;
        if (m_sheetLinkColumn >= 0)
            row[size_t(m_sheetLinkColumn)] = sheetLink(m_layout.sheetId, v.formId, v.repeat, v.fileName);
        // REPEAT 1 to 3 fill C1S to C3S, which relies on those three columns being adjacent.
        // Without a REPEAT 3, C3S receives the row's number within the form in place of the stored
        // value. This runs for each value row, so a later one in the same wide row can overwrite
        // an earlier result.
        for (int n = 0; n < 3; ++n) {
            const QString& source = block.repeats[size_t(n)];
            if (source.isEmpty()) {
                if (n == 2) row[C3sColumn] = QString::number(m_formRowNumber);
                continue;
            }
            // The value of the named block in this same reading.
            for (const ValueRow& r : run)
                if (r.readingId == v.readingId && r.block == source) {
                    row[size_t(C1sColumn + n)] = r.translated;
                    break;
                }
        }
        // Applied again after each value row, since the second fill and the C1S to C3S values may
        // have changed what the derived columns are made from.
        m_derived.apply(row);
    }
    return Status::success();
}

// Cell c goes to field c, which holds because addColumn extends both lists together. Null cells
// are not set. The rows are given up here but the form and repeat state is kept, so another table
// needs a new builder.
Recordset WideTableBuilder::finish()
{
    Recordset table = Recordset::inMemory(m_fields);
    for (const WideRow& row : m_rows) {
        table.addNew();
        for (size_t c = 0; c < row.size(); ++c)
            if (!row[c].isNull()) table.setValue(int(c), row[c]);
    }
    table.updateBatch();
    table.moveFirst();
    m_rows.clear();
    return table;
}

} // namespace vendrel
