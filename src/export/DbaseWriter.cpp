/*
 * Writes a recordset as a dBASE table: a .dbf with fixed-width records, a .dbt for long or binary
 * values when a field needs it, and a .cpg naming the code page of the texts. dbaseFields plans
 * the layout first, reading every row to size the text fields, and refuses an export that does not
 * fit. writeDbase then builds the header from that plan and appends each record through
 * fieldBytes, which puts memo contents into a MemoFile and their block numbers into the record.
 * The files are built under temporary names and committed at the end, the table last.
 */
#include "export/DbaseWriter.h"

#include "export/SafeFileReplace.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSet>

#include <QStringList>

#include "platform/Errors.h"
#include "platform/WholeFile.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <optional>

namespace vendrel::exports {

namespace {

// Twenty places hold any 64-bit whole number: 19 digits and a sign.
constexpr int NumberWidth = 20;
constexpr int MemoWidth = 10;
constexpr int MemoBlockSize = 512;
constexpr int MaxTextWidth = 254;
// A field's name has 11 bytes in the header, before the type at offset 11; ten characters leave at
// least one zero byte to end the name.
constexpr int DbaseNameLength = 10;
constexpr int DbaseThreeFieldLimit = 128;
constexpr int DbaseFourFieldLimit = 255;

bool isWholeNumber(FieldType t)
{
    return t == FieldType::SmallInt || t == FieldType::Integer || t == FieldType::BigInt ||
           t == FieldType::TinyInt;
}

void putLe16(QByteArray& b, int at, quint16 v)
{
    // The low byte comes first, so 673 (0x02A1) is stored as A1 02. The array must already reach
    // past the position written.
    b[at] = char(v & 0xFF);
    b[at + 1] = char(v >> 8);
}

void putLe32(QByteArray& b, int at, quint32 v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = char((v >> (8 * i)) & 0xFF);
}

// The first bytes of the text's UTF-8 that fit `width`, never half a character.
QByteArray utf8Within(const QString& text, int width)
{
    QByteArray bytes = text.toUtf8();
    if (bytes.size() <= width) return bytes;
    // The cut moves back while it stands on a continuation byte. With width 4, "abcé" has 5 bytes
    // and the byte at 4 is the second half of "é", so the cut goes to 3 and "abc" remains.
    int cut = width;
    while (cut > 0 && (uchar(bytes[cut]) & 0xC0) == 0x80)
        --cut;
    bytes.truncate(cut);
    return bytes;
}

QByteArray leftAligned(const QByteArray& bytes, int width)
{
    // Pads only and never shortens: the caller must pass no more than `width` bytes, or the record
    // loses its fixed length.
    QByteArray out = bytes;
    out.append(QByteArray(width - bytes.size(), ' '));
    return out;
}

QByteArray rightAligned(const QByteArray& bytes, int width)
{
    return QByteArray(width - bytes.size(), ' ') + bytes;
}

// The memo file: block 0 is the header; each memo starts on a block of its own.
class MemoFile
{
public:
    explicit MemoFile(DbaseVersion version) : m_version(version)
    {
        // Block 0 is reserved from the start, so the first memo gets number 1; finish fills in the
        // header later.
        m_bytes = QByteArray(MemoBlockSize, '\0');
    }

    // Appends one memo and gives the number of its first block.
    quint32 add(const QByteArray& data)
    {
        // The division is exact, because each call ends by filling its last block.
        const quint32 block = quint32(m_bytes.size() / MemoBlockSize);
        if (m_version == DbaseVersion::Four) {
            QByteArray head(8, '\0');
            head[0] = char(0xFF);
            head[1] = char(0xFF);
            head[2] = char(0x08);
            // The stored length includes these 8 head bytes: a memo of 100 bytes is entered as
            // 108.
            putLe32(head, 4, quint32(data.size() + 8));
            m_bytes.append(head);
            m_bytes.append(data);
            // Not counted in the length: ends the text for readers that read past it.
            m_bytes.append(char(0x1F));
        } else {
            m_bytes.append(data);
            // This version stores no length; the two 0x1A bytes mark where the memo ends.
            m_bytes.append("\x1A\x1A", 2);
        }
        // Example for version three: a first memo of 600 bytes takes 602 with its end marks, so
        // the file stands at 1114 bytes. That is 90 past a block boundary, 422 zeros follow, and
        // the next memo starts at block 3.
        const qsizetype rest = m_bytes.size() % MemoBlockSize;
        if (rest) m_bytes.append(QByteArray(MemoBlockSize - rest, '\0'));
        return block;
    }

    QByteArray finish(const QString& tableName) const
    {
        QByteArray out = m_bytes;
        // The header begins with the number of the next free block, which is known only once all
        // memos are in. This is why the memo file is kept in memory until the rows are done.
        putLe32(out, 0, quint32(out.size() / MemoBlockSize));
        if (m_version == DbaseVersion::Four) {
            const QByteArray name = tableName.toUtf8().left(8);
            out.replace(8, name.size(), name);
            putLe16(out, 20, MemoBlockSize);
        } else {
            out[16] = char(0x03);
        }
        return out;
    }

private:
    DbaseVersion m_version;
    QByteArray m_bytes;
};

// Returns exactly the field's width in bytes, since readers find a value by its offset alone, or
// an error naming the row and column. For a memo field the call also adds to `memos`, so it must
// run once per value.
Result<QByteArray> fieldBytes(const DbaseField& f, const RecordsetField& column, const QVariant& v,
                              MemoFile& memos, int row)
{
    auto refused = [&](const QString& why) {
        return Error(13, QStringLiteral("Row %1, column \"%2\": %3").arg(row).arg(column.name, why));
    };
    switch (f.type) {
    case 'N': {
        if (v.isNull()) return QByteArray(f.width, ' ');
        bool ok = false;
        const double d = v.toDouble(&ok);
        if (!ok || !std::isfinite(d)) return refused(QStringLiteral("\"%1\" is no number").arg(v.toString()));
        const QByteArray text = QByteArray::number(d, 'f', f.decimals);
        // A number that does not fit is refused, not cut. With 6 decimals, 20 places leave 13
        // digits before the point, or 12 with a minus sign. 12.5 becomes 12.500000 behind 11
        // blanks.
        if (text.size() > f.width)
            return refused(QStringLiteral("%1 is too large for the field").arg(v.toString()));
        return rightAligned(text, f.width);
    }
    case 'D': {
        if (v.isNull()) return QByteArray(f.width, ' ');
        QDate date = v.typeId() == QMetaType::QDateTime ? v.toDateTime().date() : v.toDate();
        // A value that does not convert directly gets a second try as ISO text; if that fails as
        // well, the export stops instead of leaving the date blank.
        if (!date.isValid()) date = QDateTime::fromString(v.toString(), Qt::ISODate).date();
        if (!date.isValid()) return refused(QStringLiteral("\"%1\" is no date").arg(v.toString()));
        return date.toString(QStringLiteral("yyyyMMdd")).toLatin1();
    }
    case 'L':
        if (v.isNull()) return QByteArray("?");
        return QByteArray(v.toBool() ? "T" : "F");
    case 'M': {
        const QByteArray data = isBinaryField(column.type) ? v.toByteArray() : exportValueText(v).toUtf8();
        // Null and empty values use no block: the field stays blank. Otherwise it holds the block
        // number, so block 3 is nine blanks and a 3.
        if (v.isNull() || data.isEmpty()) return QByteArray(f.width, ' ');
        return rightAligned(QByteArray::number(memos.add(data)), f.width);
    }
    default:
        // dbaseFields measured this same text in bytes, so the cut matters only for a value longer
        // than the measured ones.
        return leftAligned(utf8Within(exportValueText(v), f.width), f.width);
    }
}

bool isPlainAscii(const QString& s)
{
    // Blanks and control characters are refused along with everything outside ASCII, so one
    // character of a name is one byte in the header.
    for (QChar c : s)
        if (c.unicode() > 126 || c.unicode() < 33) return false;
    return true;
}

// dBASE programs keep shortened names apart by a number at the end:
// PART_R_IDS, PART_R_ID2, PART_R_ID3 ...
QString uniqueDbaseName(const QString& name, const QSet<QString>& taken)
{
    QString unique = name;
    // The number takes the place of the last characters only when the name is full: a second MARKS
    // becomes MARKS2, while a ten-character name gives up its last one.
    for (int n = 2; taken.contains(unique); ++n) {
        const QString number = QString::number(n);
        unique = name.left(DbaseNameLength - number.size()) + number;
    }
    return unique;
}

} // namespace

// Works in three passes: types and names from the columns, text widths from the rows, then the fit
// into the record budget. Fields keep the order of the columns, and `column` links each one back
// to its source.
Result<std::vector<DbaseField>> dbaseFields(const Recordset& source, DbaseVersion version)
{
    Recordset rs = source.clone();
    std::vector<DbaseField> fields;
    std::vector<int> textFields; // positions in `fields` of the C fields, sized below
    QSet<QString> taken;
    for (int c = 0; c < rs.fieldCount(); ++c) {
        const RecordsetField column = rs.field(c);
        DbaseField f;
        f.column = c;
        const QString shortened = exportFieldName(column.name, DbaseNameLength);
        if (shortened.isEmpty() || !isPlainAscii(shortened))
            return Error(-1, QStringLiteral("The column \"%1\" gives no dBASE field name.").arg(column.name));
        f.name = uniqueDbaseName(shortened, taken);
        taken.insert(f.name);
        switch (column.type) {
        case FieldType::SmallInt:
        case FieldType::Integer:
        case FieldType::BigInt:
        case FieldType::TinyInt:
        case FieldType::Single:
        case FieldType::Double:
        case FieldType::Currency:
        case FieldType::Numeric:
            f.type = 'N';
            f.width = NumberWidth;
            // Whole numbers get no decimals, currency 4 and the other numbers 6.
            f.decimals = isWholeNumber(column.type) ? 0 : column.type == FieldType::Currency ? 4 : 6;
            break;
        case FieldType::Date:
            f.type = 'D';
            f.width = 8;
            break;
        case FieldType::Boolean:
            f.type = 'L';
            f.width = 1;
            break;
        case FieldType::Char:
        case FieldType::WChar:
        case FieldType::VarChar:
        case FieldType::VarWChar:
            f.type = 'C';
            // Starting at 1 keeps a column of empty texts from getting a field of width 0.
            f.width = 1;
            textFields.push_back(int(fields.size()));
            break;
        default:
            // Whatever kind is not listed above goes to the memo file, binary columns included.
            f.type = 'M';
            f.width = MemoWidth;
            break;
        }
        fields.push_back(f);
    }

    // A text field is as wide as the longest value it holds; a longer one
    // than a text field can take goes to the memo file.
    for (rs.moveFirst(); !rs.eof(); rs.moveNext())
        for (int i : textFields) {
            DbaseField& f = fields[size_t(i)];
            if (f.type != 'C') continue;
            // Widths count UTF-8 bytes, not characters: "é" needs 2.
            const qsizetype bytes = exportValueText(rs.value(f.column)).toUtf8().size();
            if (bytes > MaxTextWidth)
                f.type = 'M', f.width = MemoWidth;
            else
                f.width = std::max(f.width, int(bytes));
        }
    int cost = 0;
    for (DbaseField& f : fields) {
        // A field is charged one more than its width, except a memo: a number costs 21, a date 9,
        // a Boolean 2 and a memo 10.
        f.cost = f.type == 'M' ? MemoWidth : f.width + 1;
        cost += f.cost;
    }
    // Still too wide a record: the widest texts go to memos too, as long as
    // that saves room.
    while (cost > DbaseRecordBudget) {
        auto widest =
            std::max_element(fields.begin(), fields.end(), [](const DbaseField& a, const DbaseField& b) {
                return (a.type == 'C' ? a.cost : 0) < (b.type == 'C' ? b.cost : 0);
            });
        // A text costing 10 or less would save nothing as a memo, and as this is the dearest one
        // left, no other would help either. A text of width 200 costs 201 and saves 191. Each
        // round turns one text into a memo or leaves the loop, so it ends.
        if (widest == fields.end() || widest->type != 'C' || widest->cost <= MemoWidth) break;
        cost -= widest->cost - MemoWidth;
        widest->type = 'M';
        widest->width = MemoWidth;
        widest->cost = MemoWidth;
    }

    // Never a table that silently lacks columns: what does not fit is named.
    const int fieldLimit = version == DbaseVersion::Three ? DbaseThreeFieldLimit : DbaseFourFieldLimit;
    QStringList leftOut;
    int used = 0;
    for (size_t i = 0; i < fields.size(); ++i) {
        // The sum runs on past the limit, so once the budget is exceeded every later column is
        // listed too. With 130 fields in version three, at least the last two are named.
        used += fields[i].cost;
        if (used > DbaseRecordBudget || int(i) >= fieldLimit) leftOut << rs.fieldName(fields[i].column);
    }
    if (!leftOut.isEmpty())
        return Error(-1, QStringLiteral("A dBASE table cannot hold all %1 columns of this export (a record "
                                        "holds %2 bytes and at most %3 fields); these %4 columns do not "
                                        "fit: %5. Nothing was written: export fewer subjects or choose "
                                        "another file format.")
                             .arg(rs.fieldCount())
                             .arg(DbaseRecordBudget)
                             .arg(fieldLimit)
                             .arg(leftOut.size())
                             .arg(leftOut.join(QStringLiteral(", "))));
    return fields;
}

Result<ExportOutcome> writeDbase(const Recordset& source, const QString& folder, const QString& tableName,
                                 DbaseVersion version, ProgressObserver& progress)
{
    Recordset rs = source.clone();
    const int total = rs.recordCount();
    if (total < 1) return ExportOutcome::NothingToWrite;
    // A separator in the name would lead the files out of the chosen folder.
    if (tableName.isEmpty() || tableName.contains(QLatin1Char('/')) || tableName.contains(QLatin1Char('\\')))
        return errors::invalidName(tableName);
    // The layout is settled before any file is created, so a refused export leaves nothing behind
    // in the folder.
    auto fields = dbaseFields(rs, version);
    if (!fields) return fields.error();
    bool hasMemo = false;
    // The first byte of a record is its deletion mark, ahead of the fields.
    int recordSize = 1;
    for (const DbaseField& f : *fields) {
        hasMemo = hasMemo || f.type == 'M';
        recordSize += f.width;
    }

    const QDir dir(folder);
    const QString dbfPath = dir.filePath(tableName + QStringLiteral(".dbf"));
    const QString dbtPath = dir.filePath(tableName + QStringLiteral(".dbt"));
    const QString cpgPath = dir.filePath(tableName + QStringLiteral(".cpg"));
    TemporarySibling dbf(dbfPath);
    if (!dbf.created()) return dbf.created().error();
    // dBASE has no language-driver byte for UTF-8: readers that know the
    // texts' code page take it from the ".cpg" file beside the table.
    TemporarySibling cpg(cpgPath);
    if (!cpg.created()) return cpg.created().error();
    std::optional<TemporarySibling> dbt;
    if (hasMemo) {
        dbt.emplace(dbtPath);
        if (!dbt->created()) return dbt->created().error();
    }

    const int fieldCount = int(fields->size());
    // 32 bytes for the table, 32 for each field and one end byte: 20 fields give 673. Even 255
    // fields need only 8193, which fits the 16-bit entry below.
    const int headerSize = 32 + 32 * fieldCount + 1;
    QByteArray header(headerSize, '\0');
    header[0] = char(hasMemo ? (version == DbaseVersion::Four ? 0x8B : 0x83) : 0x03);
    const QDate today = QDate::currentDate();
    // The year is stored as a count from 1900, so 2024 becomes 124.
    header[1] = char(today.year() - 1900);
    header[2] = char(today.month());
    header[3] = char(today.day());
    // The count goes out ahead of the records, so the loop below has to write exactly `total` of
    // them; stopping early therefore abandons the table.
    putLe32(header, 4, quint32(total));
    putLe16(header, 8, quint16(headerSize));
    putLe16(header, 10, quint16(recordSize));
    for (int i = 0; i < fieldCount; ++i) {
        const DbaseField& f = (*fields)[size_t(i)];
        const int at = 32 + 32 * i;
        const QByteArray name = f.name.toLatin1();
        header.replace(at, name.size(), name);
        header[at + 11] = f.type;
        // One byte is enough, as no width exceeds 254.
        header[at + 16] = char(f.width);
        header[at + 17] = char(f.decimals);
    }
    header[headerSize - 1] = char(0x0D);

    QFile out(dbf.path());
    if (!out.open(QIODevice::WriteOnly)) return cannotWrite(dbfPath, out.errorString());
    QByteArray buffer = header;
    MemoFile memos(version);
    const QList<RecordsetField> columns = rs.fields();
    int done = 0;
    for (rs.moveFirst(); !rs.eof(); rs.moveNext()) {
        // A blank here marks the record as not deleted.
        buffer.append(' ');
        for (const DbaseField& f : *fields) {
            auto bytes = fieldBytes(f, columns[f.column], rs.value(f.column), memos, done + 1);
            if (!bytes) return bytes.error();
            buffer.append(*bytes);
        }
        if (buffer.size() >= (1 << 20)) {
            // Cleared so that a value left by an earlier call is not there when the cause of a
            // failure is looked up.
            errno = 0;
            if (out.write(buffer) != buffer.size()) return cannotWrite(dbfPath, writeFailureCause(out));
            buffer.clear();
        }
        progress.progress(++done, total, QString());
        if (progress.stopRequested()) return exportStopped();
    }
    // The 0x1A byte closes the table after its last record.
    buffer.append(char(0x1A));
    errno = 0;
    // QFile buffers what it is given, so a full disk may show only at the flush; without this
    // check a short file could be committed.
    if (out.write(buffer) != buffer.size() || !out.flush())
        return cannotWrite(dbfPath, writeFailureCause(out));
    out.close();
    if (hasMemo) {
        QFile memoOut(dbt->path());
        const QByteArray memoBytes = memos.finish(tableName);
        errno = 0;
        if (!memoOut.open(QIODevice::WriteOnly) || memoOut.write(memoBytes) != memoBytes.size() ||
            !memoOut.flush())
            return cannotWrite(dbtPath, writeFailureCause(memoOut));
    }

    {
        QFile codePage(cpg.path());
        errno = 0;
        if (!codePage.open(QIODevice::WriteOnly) || codePage.write(DbaseCodePage) != DbaseCodePage.size() ||
            !codePage.flush())
            return cannotWrite(cpgPath, writeFailureCause(codePage));
    }

    // The old table may be spelt differently; it goes once the new one is in place.
    const QString oldDbf = findFileIgnoringCase(folder, tableName + QStringLiteral(".dbf"));
    const QString oldDbt = findFileIgnoringCase(folder, tableName + QStringLiteral(".dbt"));
    const QString oldCpg = findFileIgnoringCase(folder, tableName + QStringLiteral(".cpg"));
    // The table is committed last, so a new .dbf never appears before the memo and code page files
    // it relies on.
    if (hasMemo) {
        if (Status s = dbt->commit(); !s) return s.error();
    }
    if (Status s = cpg.commit(); !s) return s.error();
    if (Status s = dbf.commit(); !s) return s.error();
    if (!oldDbf.isEmpty() && oldDbf != dbfPath) QFile::remove(oldDbf);
    // An old memo file also goes when the new table has no memos, even under the very same name,
    // because no table would refer to it any more.
    if (!oldDbt.isEmpty() && (oldDbt != dbtPath || !hasMemo)) QFile::remove(oldDbt);
    if (!oldCpg.isEmpty() && oldCpg != cpgPath) QFile::remove(oldCpg);
    return ExportOutcome::Written;
}

} // namespace vendrel::exports
