// The reader of BIFF workbooks (.xls, Excel 5 to 2003): the workbook stream
// of the compound file walked record by record, every record's length and
// every field checked against the bytes there are, so that no file, however
// damaged, reads outside them. Only what a sheet's records hold becomes a
// cell; what a sheet claims of its size (its DIMENSIONS record) is not
// trusted. Every cell and text takes its cost from one budget for the whole
// workbook.

#include "platform/RegularFile.h"
#include "platform/office/CompoundFileCheck.h"
#include "platform/office/DocumentLimits.h"
#include "platform/office/XlsxReader.h"

#include <QFile>
#include <QHash>
#include <QStringDecoder>
#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace vendrel::office {

namespace {

constexpr int kWorkbookReadError = 1006;

// Record types.
enum : quint16
{
    RecordFormula = 0x0006,
    RecordEof = 0x000A,
    RecordDateMode = 0x0022,
    RecordFilePass = 0x002F,
    RecordContinue = 0x003C,
    RecordCodePage = 0x0042,
    RecordBoundSheet = 0x0085,
    RecordMulRk = 0x00BD,
    RecordRString = 0x00D6,
    RecordXf = 0x00E0,
    RecordSst = 0x00FC,
    RecordLabelSst = 0x00FD,
    RecordNumber = 0x0203,
    RecordLabel = 0x0204,
    RecordBoolErr = 0x0205,
    RecordString = 0x0207,
    RecordRk = 0x027E,
    RecordFormat = 0x041E,
    RecordBof = 0x0809,
    RecordArray = 0x0221,
    RecordTable = 0x0236,
    RecordSharedFormula = 0x04BC,
};

enum : quint16
{
    Biff5 = 0x0500,
    Biff8 = 0x0600,
    GlobalsSubstream = 0x0005,
    WorksheetSubstream = 0x0010,
};

// The largest sheet of a BIFF8 workbook: 65,536 rows (a row number is 16
// bits) of 256 columns.
constexpr int kMaxBiffColumns = 256;

// What kept things cost, as the .xlsx reader counts them.
constexpr qint64 kCellCost = 160;
constexpr qint64 kTextCost = 48;
constexpr qint64 kEntryCost = 32;

// The shared texts and the cells of one workbook may be no more than this
// many, as for an .xlsx workbook.
constexpr qint64 kMaxItems = 4'000'000;

class Damaged
{
public:
    explicit Damaged(QString why) : why(std::move(why)) {}
    QString why;
};

quint16 u16At(const char* p)
{
    return qFromLittleEndian<quint16>(p);
}
quint32 u32At(const char* p)
{
    return qFromLittleEndian<quint32>(p);
}

// One record: its type and its body, within the stream.
struct Record
{
    quint16 type = 0;
    QByteArrayView body;
    qsizetype offset = 0; // of its header in the stream
};

// The records of the workbook stream from an offset, each checked to lie
// within the stream.
class RecordWalk
{
public:
    RecordWalk(QByteArrayView stream, qsizetype from, qsizetype end)
        : m_stream(stream), m_at(from), m_end(end)
    {
    }

    // The next record; false at the end of the walk's range (a record
    // running past it is damage, not an end).
    bool next(Record& record)
    {
        if (m_at >= m_end) return false;
        if (m_end - m_at < 4) throw Damaged(QStringLiteral("it ends within a record's header"));
        const char* p = m_stream.data() + m_at;
        record.type = u16At(p);
        const quint16 size = u16At(p + 2);
        if (m_end - m_at - 4 < size)
            throw Damaged(QStringLiteral("a record at byte %1 runs past the end of the workbook").arg(m_at));
        record.offset = m_at;
        record.body = m_stream.sliced(m_at + 4, size);
        m_at += 4 + size;
        return true;
    }
    // The type of the next record, if there is one.
    std::optional<quint16> peekType() const
    {
        if (m_end - m_at < 4) return std::nullopt;
        return u16At(m_stream.data() + m_at);
    }
    qsizetype position() const { return m_at; }

private:
    QByteArrayView m_stream;
    qsizetype m_at;
    qsizetype m_end;
};

// A record's body with the bodies of the CONTINUE records after it, read as
// one: texts split over them start each piece again with their flags byte.
class ContinuedReader
{
public:
    explicit ContinuedReader(std::vector<QByteArrayView> pieces) : m_pieces(std::move(pieces)) {}

    bool atEnd()
    {
        skipEmpty();
        return m_piece >= m_pieces.size();
    }
    quint8 u8()
    {
        char c;
        bytes(&c, 1);
        return quint8(c);
    }
    quint16 u16()
    {
        char b[2];
        bytes(b, 2);
        return u16At(b);
    }
    quint32 u32()
    {
        char b[4];
        bytes(b, 4);
        return u32At(b);
    }
    void skip(qint64 count)
    {
        while (count > 0) {
            skipEmpty();
            if (m_piece >= m_pieces.size()) throw Damaged(QStringLiteral("a text runs past its record"));
            const qint64 here = std::min<qint64>(count, m_pieces[m_piece].size() - m_at);
            m_at += qsizetype(here);
            count -= here;
        }
    }
    // `count` characters, one or two bytes each as `wide` says; a piece
    // that continues them begins with a flags byte of its own.
    QString characters(int count, bool wide)
    {
        QString text;
        text.reserve(count);
        while (text.size() < count) {
            if (m_at >= m_pieces[m_piece].size()) {
                ++m_piece;
                m_at = 0;
                if (m_piece >= m_pieces.size() || m_pieces[m_piece].isEmpty())
                    throw Damaged(QStringLiteral("a text runs past its record"));
                wide = (quint8(m_pieces[m_piece][0]) & 0x01) != 0;
                m_at = 1;
            }
            const QByteArrayView piece = m_pieces[m_piece];
            const qsizetype left = count - text.size();
            if (wide) {
                const qsizetype here = std::min<qsizetype>(left, (piece.size() - m_at) / 2);
                if (here == 0) throw Damaged(QStringLiteral("a text splits a character"));
                text += QString::fromUtf16(reinterpret_cast<const char16_t*>(piece.data() + m_at), here);
                m_at += 2 * here;
            } else {
                const qsizetype here = std::min<qsizetype>(left, piece.size() - m_at);
                text += QString::fromLatin1(piece.data() + m_at, here);
                m_at += here;
            }
        }
        return text;
    }

private:
    void skipEmpty()
    {
        while (m_piece < m_pieces.size() && m_at >= m_pieces[m_piece].size()) {
            ++m_piece;
            m_at = 0;
        }
    }
    void bytes(char* out, int count)
    {
        for (int i = 0; i < count; ++i) {
            skipEmpty();
            if (m_piece >= m_pieces.size())
                throw Damaged(QStringLiteral("a record is shorter than its fields"));
            out[i] = m_pieces[m_piece][m_at++];
        }
    }

    std::vector<QByteArrayView> m_pieces;
    size_t m_piece = 0;
    qsizetype m_at = 0;
};

// The bounds-checked fields of one record's body.
class Fields
{
public:
    explicit Fields(QByteArrayView body) : m_body(body) {}
    qsizetype size() const { return m_body.size(); }
    void need(qsizetype bytes) const
    {
        if (m_body.size() < bytes) throw Damaged(QStringLiteral("a record is shorter than its fields"));
    }
    quint8 u8(qsizetype at) const
    {
        need(at + 1);
        return quint8(m_body[at]);
    }
    quint16 u16(qsizetype at) const
    {
        need(at + 2);
        return u16At(m_body.data() + at);
    }
    quint32 u32(qsizetype at) const
    {
        need(at + 4);
        return u32At(m_body.data() + at);
    }
    double f64(qsizetype at) const
    {
        need(at + 8);
        double v;
        std::memcpy(&v, m_body.data() + at, 8);
        return qFromLittleEndian(v);
    }
    QByteArrayView bytes(qsizetype at, qsizetype count) const
    {
        need(at + count);
        return m_body.sliced(at, count);
    }

private:
    QByteArrayView m_body;
};

// An RK number: a 30-bit integer or the high 30 bits of a double, perhaps
// divided by 100.
double rkValue(quint32 rk)
{
    double v;
    if (rk & 0x02) {
        v = double(qint32(rk) >> 2);
    } else {
        const quint64 bits = quint64(rk & 0xFFFFFFFCu) << 32;
        std::memcpy(&v, &bits, 8);
    }
    return (rk & 0x01) ? v / 100.0 : v;
}

QString errorText(quint8 code)
{
    switch (code) {
    case 0x00:
        return QStringLiteral("#NULL!");
    case 0x07:
        return QStringLiteral("#DIV/0!");
    case 0x0F:
        return QStringLiteral("#VALUE!");
    case 0x17:
        return QStringLiteral("#REF!");
    case 0x1D:
        return QStringLiteral("#NAME?");
    case 0x24:
        return QStringLiteral("#NUM!");
    default:
        return QStringLiteral("#N/A");
    }
}

class BiffReading
{
public:
    BiffReading(QByteArrayView stream, qint64 memoryBudget) : m_stream(stream), m_memory(memoryBudget) {}

    XlsxWorkbookContents read();

private:
    struct SheetEntry
    {
        QString name;
        quint32 offset;
    };

    void take(qint64 bytes)
    {
        if (!m_memory.take(bytes))
            throw Damaged(QStringLiteral("it holds more than its size allows: %1").arg(m_memory.refusal()));
        if (--m_itemsLeft < 0)
            throw Damaged(QStringLiteral("it holds more than %1 cells and texts").arg(kMaxItems));
    }

    // An 8-bit text of a BIFF5 workbook, in its code page.
    QString byteText(QByteArrayView bytes)
    {
        if (m_decoder.isValid()) return m_decoder.decode(bytes);
        return QString::fromLatin1(bytes);
    }
    // A text with a 16-bit length (BIFF8: and its flags), from `at`.
    QString longText(const Fields& f, qsizetype at);
    // A text with an 8-bit length (sheet names).
    QString shortText(const Fields& f, qsizetype at);
    // A text of a record continued by CONTINUE records (SST items, STRING).
    QString continuedText(ContinuedReader& r, int length);

    void readGlobals(RecordWalk& walk, std::vector<SheetEntry>& entries);
    void readSharedStrings(RecordWalk& walk, const Record& first);
    std::vector<QByteArrayView> withContinuations(RecordWalk& walk, const Record& first);
    void readSheet(const SheetEntry& entry, qsizetype end, XlsxSheet& sheet);
    QString formatOf(quint16 xf) const;
    void putCell(XlsxSheet& sheet, int row, int column, XlsxCell cell, qint64 textBytes = 0);
    void putNumber(XlsxSheet& sheet, int row, int column, quint16 xf, double value);

    QByteArrayView m_stream;
    MemoryBudget m_memory;
    qint64 m_itemsLeft = kMaxItems;
    quint16 m_version = Biff8;
    bool m_date1904 = false;
    QStringDecoder m_decoder;
    QStringList m_sharedStrings;
    QHash<int, QString> m_formats;
    std::vector<quint16> m_xfFormats;
};

QString BiffReading::longText(const Fields& f, qsizetype at)
{
    const quint16 length = f.u16(at);
    if (m_version < Biff8) return byteText(f.bytes(at + 2, length));
    const quint8 flags = f.u8(at + 2);
    qsizetype pos = at + 3;
    // The rich-text runs and the extension after the characters are not
    // kept; only their counts shift the characters' place.
    if (flags & 0x08) pos += 2;
    if (flags & 0x04) pos += 4;
    QString text;
    if (flags & 0x01) {
        const QByteArrayView b = f.bytes(pos, 2 * qsizetype(length));
        text = QString::fromUtf16(reinterpret_cast<const char16_t*>(b.data()), length);
    } else {
        text = QString::fromLatin1(f.bytes(pos, length));
    }
    return text;
}

QString BiffReading::shortText(const Fields& f, qsizetype at)
{
    const quint8 length = f.u8(at);
    if (m_version < Biff8) return byteText(f.bytes(at + 1, length));
    const quint8 flags = f.u8(at + 1);
    if (flags & 0x01) {
        const QByteArrayView b = f.bytes(at + 2, 2 * qsizetype(length));
        return QString::fromUtf16(reinterpret_cast<const char16_t*>(b.data()), length);
    }
    return QString::fromLatin1(f.bytes(at + 2, length));
}

QString BiffReading::continuedText(ContinuedReader& r, int length)
{
    if (m_version < Biff8) {
        QByteArray bytes;
        for (int i = 0; i < length; ++i)
            bytes.append(char(r.u8()));
        return byteText(bytes);
    }
    const quint8 flags = r.u8();
    quint16 runs = 0;
    quint32 extra = 0;
    if (flags & 0x08) runs = r.u16();
    if (flags & 0x04) extra = r.u32();
    QString text = r.characters(length, flags & 0x01);
    r.skip(4 * qint64(runs) + qint64(extra));
    return text;
}

std::vector<QByteArrayView> BiffReading::withContinuations(RecordWalk& walk, const Record& first)
{
    std::vector<QByteArrayView> pieces{first.body};
    Record next;
    while (walk.peekType() == RecordContinue && walk.next(next))
        pieces.push_back(next.body);
    return pieces;
}

void BiffReading::readSharedStrings(RecordWalk& walk, const Record& first)
{
    ContinuedReader r(withContinuations(walk, first));
    r.u32(); // references to the texts, not needed
    const quint32 unique = r.u32();
    // The count is the file's claim: texts are taken as they come, and the
    // budget pays for each before it is made.
    for (quint32 i = 0; i < unique && !r.atEnd(); ++i) {
        const quint16 length = r.u16();
        take(kTextCost + 2 * qint64(length));
        m_sharedStrings.append(continuedText(r, length));
    }
}

void BiffReading::readGlobals(RecordWalk& walk, std::vector<SheetEntry>& entries)
{
    Record record;
    while (walk.next(record)) {
        const Fields f(record.body);
        switch (record.type) {
        case RecordEof:
            return;
        case RecordFilePass:
            throw Damaged(QStringLiteral("it is protected by a password"));
        case RecordCodePage: {
            const quint16 page = f.u16(0);
            if (m_version < Biff8 && page != 1200) {
                const QByteArray name = page == 10000 || page == 32768 ? QByteArray("macintosh")
                                        : page == 367                  ? QByteArray("US-ASCII")
                                        : page == 32769                ? QByteArray("windows-1252")
                                                        : "windows-" + QByteArray::number(page);
                m_decoder = QStringDecoder(name.constData());
            }
            break;
        }
        case RecordDateMode:
            m_date1904 = f.u16(0) == 1;
            break;
        case RecordBoundSheet: {
            // Worksheets only: charts, macro sheets and modules hold no cells.
            if (f.u8(5) != 0) break;
            take(kTextCost + 2 * 256);
            entries.push_back({shortText(f, 6), f.u32(0)});
            break;
        }
        case RecordSst:
            readSharedStrings(walk, record);
            break;
        case RecordFormat: {
            take(kTextCost + 2 * 256);
            const quint16 index = f.u16(0);
            if (m_version < Biff8)
                m_formats.insert(index, byteText(f.bytes(3, f.u8(2))));
            else
                m_formats.insert(index, longText(f, 2));
            break;
        }
        case RecordXf:
            take(kEntryCost);
            m_xfFormats.push_back(f.u16(2));
            break;
        case RecordBof:
            throw Damaged(QStringLiteral("its workbook globals hold another substream"));
        default:
            break;
        }
    }
    throw Damaged(QStringLiteral("its workbook globals have no end"));
}

QString BiffReading::formatOf(quint16 xf) const
{
    if (xf >= m_xfFormats.size()) return QStringLiteral("General");
    const quint16 index = m_xfFormats[xf];
    const auto custom = m_formats.constFind(index);
    return custom != m_formats.constEnd() ? *custom : builtInNumberFormat(index);
}

void BiffReading::putCell(XlsxSheet& sheet, int row, int column, XlsxCell cell, qint64 textBytes)
{
    if (column >= kMaxBiffColumns)
        throw Damaged(QStringLiteral("the sheet %1 holds a cell beyond its last column").arg(sheet.name));
    const quint64 key = XlsxSheet::key(row + 1, column + 1);
    if (!sheet.cells.contains(key)) take(kCellCost + textBytes);
    sheet.cells.insert(key, std::move(cell));
    sheet.lastRow = std::max(sheet.lastRow, row + 1);
    sheet.lastColumn = std::max(sheet.lastColumn, column + 1);
}

void BiffReading::putNumber(XlsxSheet& sheet, int row, int column, quint16 xf, double value)
{
    if (!std::isfinite(value))
        throw Damaged(QStringLiteral("the cell %1 of %2 holds no number")
                          .arg(cellReference(row + 1, column + 1), sheet.name));
    XlsxCell cell;
    cell.numberFormat = formatOf(xf);
    // A workbook counting its days from 1904 holds its dates 1,462 days
    // short of the 1900 count that every other workbook uses.
    if (m_date1904 && (isDateFormat(cell.numberFormat) || isMonthFormat(cell.numberFormat)))
        value = serialFrom1904(value);
    cell.value = value;
    putCell(sheet, row, column, std::move(cell));
}

void BiffReading::readSheet(const SheetEntry& entry, qsizetype end, XlsxSheet& sheet)
{
    RecordWalk walk(m_stream, entry.offset, end);
    Record record;
    if (!walk.next(record) || record.type != RecordBof || Fields(record.body).u16(2) != WorksheetSubstream)
        throw Damaged(QStringLiteral("the sheet %1 does not start where the workbook says").arg(entry.name));
    // Charts and other substreams placed inside the sheet end with their own
    // EOF; only the sheet's own ends it.
    int depth = 0;
    // The cell of a formula whose text result follows in a STRING record.
    struct
    {
        bool waiting = false;
        int row = 0, column = 0;
    } pendingString;
    while (walk.next(record)) {
        const Fields f(record.body);
        if (record.type == RecordBof) {
            ++depth;
            continue;
        }
        if (record.type == RecordEof) {
            if (depth-- == 0) return;
            continue;
        }
        if (depth > 0) continue;
        // A formula's text result follows it, after the shared, array or
        // table formula it starts (a filled-down text formula written by
        // LibreOffice: FORMULA, SHRFMLA, STRING); any other record ends the wait.
        if (record.type != RecordString && record.type != RecordContinue &&
            record.type != RecordSharedFormula && record.type != RecordArray && record.type != RecordTable)
            pendingString.waiting = false;
        switch (record.type) {
        case RecordNumber:
            putNumber(sheet, f.u16(0), f.u16(2), f.u16(4), f.f64(6));
            break;
        case RecordRk:
            putNumber(sheet, f.u16(0), f.u16(2), f.u16(4), rkValue(f.u32(6)));
            break;
        case RecordMulRk: {
            const int row = f.u16(0);
            const int first = f.u16(2);
            const qsizetype count = (f.size() - 6) / 6;
            if (count < 1) throw Damaged(QStringLiteral("a record is shorter than its fields"));
            for (qsizetype i = 0; i < count; ++i)
                putNumber(sheet, row, first + int(i), f.u16(4 + 6 * i), rkValue(f.u32(6 + 6 * i)));
            break;
        }
        case RecordLabelSst: {
            const quint32 index = f.u32(6);
            if (index >= quint32(m_sharedStrings.size()))
                throw Damaged(QStringLiteral("the cell %1 of %2 names a text the workbook does not hold")
                                  .arg(cellReference(f.u16(0) + 1, f.u16(2) + 1), sheet.name));
            XlsxCell cell;
            cell.value = m_sharedStrings[qsizetype(index)];
            putCell(sheet, f.u16(0), f.u16(2), std::move(cell));
            break;
        }
        case RecordLabel:
        case RecordRString: {
            XlsxCell cell;
            const QString text = longText(f, 6);
            cell.value = text;
            putCell(sheet, f.u16(0), f.u16(2), std::move(cell), kTextCost + 2 * text.size());
            break;
        }
        case RecordBoolErr: {
            XlsxCell cell;
            if (f.u8(7) == 0)
                cell.value = f.u8(6) != 0;
            else
                cell.value = errorText(f.u8(6));
            putCell(sheet, f.u16(0), f.u16(2), std::move(cell));
            break;
        }
        case RecordFormula: {
            const int row = f.u16(0);
            const int column = f.u16(2);
            const QByteArrayView result = f.bytes(6, 8);
            if (quint8(result[6]) == 0xFF && quint8(result[7]) == 0xFF) {
                XlsxCell cell;
                switch (quint8(result[0])) {
                case 0: // a text, in the STRING record that follows
                    pendingString = {true, row, column};
                    break;
                case 1:
                    cell.value = quint8(result[2]) != 0;
                    putCell(sheet, row, column, std::move(cell));
                    break;
                case 2:
                    cell.value = errorText(quint8(result[2]));
                    putCell(sheet, row, column, std::move(cell));
                    break;
                default: // an empty text
                    break;
                }
            } else {
                putNumber(sheet, row, column, f.u16(4), f.f64(6));
            }
            break;
        }
        case RecordString: {
            if (!pendingString.waiting) break;
            ContinuedReader r(withContinuations(walk, record));
            const quint16 length = r.u16();
            take(kTextCost + 2 * qint64(length));
            XlsxCell cell;
            cell.value = continuedText(r, length);
            putCell(sheet, pendingString.row, pendingString.column, std::move(cell));
            pendingString.waiting = false;
            break;
        }
        default:
            break;
        }
    }
    throw Damaged(QStringLiteral("the sheet %1 has no end before the next sheet begins").arg(entry.name));
}

XlsxWorkbookContents BiffReading::read()
{
    RecordWalk walk(m_stream, 0, m_stream.size());
    Record bof;
    if (!walk.next(bof) || bof.type != RecordBof)
        throw Damaged(
            QStringLiteral("it is damaged or no Excel workbook: its workbook stream has no beginning"));
    const Fields head(bof.body);
    m_version = head.u16(0);
    if (m_version != Biff8 && m_version != Biff5)
        throw Damaged(QStringLiteral("it is a workbook of an Excel older than Excel 5, which is not read"));
    if (head.u16(2) != GlobalsSubstream)
        throw Damaged(QStringLiteral("its workbook stream does not begin with the workbook globals"));

    std::vector<SheetEntry> entries;
    readGlobals(walk, entries);
    // Every workbook holds a sheet; none listed means the list was lost.
    if (entries.empty()) throw Damaged(QStringLiteral("no sheet is listed"));

    // Each sheet runs from its beginning to the next sheet's at most, so
    // no byte is read for two sheets.
    const qsizetype globalsEnd = walk.position();
    std::vector<quint32> starts;
    for (const SheetEntry& e : entries) {
        if (e.offset < globalsEnd || e.offset >= m_stream.size())
            throw Damaged(QStringLiteral("the sheet %1 starts outside the workbook").arg(e.name));
        starts.push_back(e.offset);
    }
    std::sort(starts.begin(), starts.end());
    if (std::adjacent_find(starts.begin(), starts.end()) != starts.end())
        throw Damaged(QStringLiteral("two of its sheets start at one place"));

    XlsxWorkbookContents contents;
    contents.date1904 = m_date1904;
    for (const SheetEntry& e : entries) {
        const auto next = std::upper_bound(starts.begin(), starts.end(), e.offset);
        XlsxSheet sheet;
        sheet.name = e.name;
        readSheet(e, next == starts.end() ? m_stream.size() : qsizetype(*next), sheet);
        contents.sheets.append(std::move(sheet));
    }
    return contents;
}

Error xlsError(const QString& path, const QString& why)
{
    return Error(kWorkbookReadError, QStringLiteral("Cannot read the workbook %1: %2").arg(path, why));
}

} // namespace

Result<XlsxWorkbookContents> readXlsWorkbook(const QString& path)
{
    if (fileKindOf(path) == FileKind::Missing)
        return xlsError(path, QStringLiteral("the file does not exist"));
    QFile file;
    if (Status opened = openRegularFile(file, path); !opened)
        return xlsError(path, opened.error().description);
    const qint64 size = file.size();
    const uchar* mapped = size > 0 ? file.map(0, size) : nullptr;
    if (!mapped)
        return xlsError(path, QStringLiteral("it is damaged or no Excel workbook: it cannot be read"));
    const QByteArrayView bytes(reinterpret_cast<const char*>(mapped), size);
    const Result<QStringList> streams = checkCompoundFile(bytes);
    if (!streams) {
        file.unmap(const_cast<uchar*>(mapped));
        return xlsError(
            path, QStringLiteral("it is damaged or no Excel workbook: %1").arg(streams.error().description));
    }
    const bool biff8 = streams->contains(QStringLiteral("Workbook"), Qt::CaseInsensitive);
    if (!biff8 && !streams->contains(QStringLiteral("Book"), Qt::CaseInsensitive)) {
        file.unmap(const_cast<uchar*>(mapped));
        return xlsError(path, QStringLiteral("it is encrypted, damaged or no Excel workbook: it holds no "
                                             "workbook stream"));
    }
    Result<QByteArray> stream =
        readCompoundStream(bytes, biff8 ? QStringLiteral("Workbook") : QStringLiteral("Book"));
    file.unmap(const_cast<uchar*>(mapped));
    if (!stream) return xlsError(path, QStringLiteral("it is damaged: %1").arg(stream.error().description));
    try {
        BiffReading reading(*stream, documentMemoryBudget(size));
        return reading.read();
    } catch (const Damaged& damage) {
        return xlsError(path, damage.why.startsWith(QLatin1String("it "))
                                  ? damage.why
                                  : QStringLiteral("it is damaged: ") + damage.why);
    }
}

} // namespace vendrel::office
