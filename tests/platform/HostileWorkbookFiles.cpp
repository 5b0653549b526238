/*
 * Builds spreadsheet files in memory, most of them damaged, oversized or contradictory at one
 * chosen place, and says what reading each should give. An .xlsx starts as a list of named parts
 * that xlsxPackage can zip; an .xls starts as BIFF records that biffStream joins into a workbook
 * stream and a compound file then wraps. Many cases first build a sound file and then overwrite a
 * few bytes, so the searches and offsets used there depend on the exact layout the builders write.
 * hostileWorkbooks and largeHostileWorkbooks gather the cases.
 */
#include "HostileWorkbookFiles.h"

#include "platform/office/ZipPackageWriter.h"

#include <QtEndian>

#include <limits>
#include <tuple>

namespace vendrel::test {

namespace {

const QByteArray MainNs = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
const QByteArray RelNs = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
// Two namespaces are at work in a .rels part: the elements belong to this one, while the Type of
// each relationship starts with RelNs.
const QByteArray PackageRelNs = "http://schemas.openxmlformats.org/package/2006/relationships";

// The type is just the last piece of the address, such as "worksheet". The target is relative to
// the folder of the part that owns the relationships, and nothing is escaped, so the arguments
// must already be fit for an attribute.
QByteArray relationship(const QByteArray& id, const QByteArray& type, const QByteArray& target)
{
    return "<Relationship Id=\"" + id + "\" Type=\"" + RelNs + "/" + type + "\" Target=\"" + target + "\"/>";
}

QByteArray relationships(const QByteArray& items)
{
    return "<?xml version=\"1.0\"?><Relationships xmlns=\"" + PackageRelNs + "\">" + items +
           "</Relationships>";
}

// The prefix r is declared here because the sheet elements passed in point to their parts with
// r:id.
QByteArray workbookXml(const QByteArray& sheets)
{
    return "<?xml version=\"1.0\"?><workbook xmlns=\"" + MainNs + "\" xmlns:r=\"" + RelNs + "\"><sheets>" +
           sheets + "</sheets></workbook>";
}

// The list is taken by value, so the caller's own stays as it was. A part of the same name is
// replaced where it stands and otherwise the new one goes to the end, so a replacement never
// leaves two parts of one name.
WorkbookParts withPart(WorkbookParts parts, const QString& name, const QByteArray& content)
{
    for (WorkbookPart& p : parts) {
        if (p.name == name) {
            p.content = content;
            return parts;
        }
    }
    parts.push_back({name, content});
    return parts;
}

// The cell's value is an index into the shared strings, not a text, so a workbook using this row
// needs a shared strings part with at least one item.
const QByteArray OneText = "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c></row>";

// Styles whose one differential format opens a fill, then an empty dxf
// inside it, then the fill's colour: the colour arrives after the dxf has
// closed, with no cell fill open.
const QByteArray NestedDxfStyles =
    "<?xml version=\"1.0\"?><styleSheet xmlns=\"" + MainNs +
    "\"><fonts count=\"1\"><font><b/></font></fonts><fills count=\"1\"><fill><patternFill "
    "patternType=\"none\"/>"
    "</fill></fills><cellXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\"/></cellXfs>"
    "<dxfs count=\"1\"><dxf><fill><dxf/><patternFill><fgColor rgb=\"FF112233\"/></patternFill></fill></dxf>"
    "</dxfs></styleSheet>";

// Attributes " a0=\"\" a1=\"\" ..." and namespace declarations of their own prefixes.
QByteArray attributes(int count)
{
    // The names are numbered because XML forbids an attribute twice in one tag; a repeated name
    // would be refused for that and not for the count.
    QByteArray all;
    for (int i = 0; i < count; ++i)
        all += " a" + QByteArray::number(i) + "=\"\"";
    return all;
}

QByteArray namespaces(int count)
{
    QByteArray all;
    for (int i = 0; i < count; ++i)
        all += " xmlns:n" + QByteArray::number(i) + "=\"urn:n" + QByteArray::number(i) + "\"";
    return all;
}

// Each entity is ten references to the one before it. e0 is "bomb", e1 is 10 of them, and e9 is
// 1,000,000,000 of them, so a few hundred bytes would expand to 4,000,000,000 characters if the
// one reference in the text were followed.
QByteArray entityBomb()
{
    QByteArray doctype = "<!DOCTYPE sst [<!ENTITY e0 \"bomb\">";
    for (int i = 1; i < 10; ++i) {
        doctype += "<!ENTITY e" + QByteArray::number(i) + " \"";
        for (int k = 0; k < 10; ++k)
            doctype += "&e" + QByteArray::number(i - 1) + ";";
        doctype += "\">";
    }
    doctype += "]>";
    return "<?xml version=\"1.0\"?>" + doctype + "<sst xmlns=\"" + MainNs + "\"><si><t>&e9;</t></si></sst>";
}

} // namespace

// Builds a sound workbook with one text cell and a drawing whose anchor has the given column and
// the largest signed 32-bit number as its row. The column goes into the XML as it is given, so a
// caller may pass something that isn't a number.
WorkbookParts drawingAnchoredAt(const QByteArray& column)
{
    WorkbookParts parts = workbookParts(worksheet(OneText, {}, "<drawing r:id=\"rId1\"/>"),
                                        sharedStrings("<si><t>pictured</t></si>"));
    // The id must be the rId1 that the sheet's drawing element names. Seen from xl/worksheets, the
    // target leads to xl/drawings/drawing1.xml, the part added next.
    parts.push_back({QStringLiteral("xl/worksheets/_rels/sheet1.xml.rels"),
                     relationships(relationship("rId1", "drawing", "../drawings/drawing1.xml"))});
    parts.push_back(
        {QStringLiteral("xl/drawings/drawing1.xml"),
         "<?xml version=\"1.0\"?><xdr:wsDr xmlns:xdr=\"http://schemas.openxmlformats.org/"
         "drawingml/2006/spreadsheetDrawing\"><xdr:oneCellAnchor><xdr:from><xdr:col>" +
             column +
             "</xdr:col><xdr:row>2147483647</xdr:row></xdr:from><xdr:ext cx=\"12700\" cy=\"12700\"/>"
             "</xdr:oneCellAnchor></xdr:wsDr>"});
    return parts;
}

namespace {

// Forty sheets, all naming the one worksheet part.
WorkbookParts sheetsSharingOnePart(int rows)
{
    // The values are scattered so that the rows aren't copies of each other: row 1 holds 7919, and
    // row 13 holds 102947 % 100003 = 2944.
    QByteArray data;
    for (int r = 1; r <= rows; ++r)
        data += "<row r=\"" + QByteArray::number(r) + "\"><c r=\"A" + QByteArray::number(r) + "\"><v>" +
                QByteArray::number(r * 7919 % 100003) + "</v></c></row>";
    WorkbookParts parts = workbookParts(worksheet(data));
    QByteArray sheets;
    // Names and sheet ids differ, as they must within a workbook; just the relationship id is the
    // same forty times. With 1,000 rows in the part, a reader taking each sheet by itself would
    // read 40,000.
    for (int i = 1; i <= 40; ++i)
        sheets += "<sheet name=\"S" + QByteArray::number(i) + "\" sheetId=\"" + QByteArray::number(i) +
                  "\" r:id=\"rId1\"/>";
    return withPart(parts, QStringLiteral("xl/workbook.xml"), workbookXml(sheets));
}

// Overwrites four bytes in place and checks no bounds: at + 4 must not pass the end of the array.
// The builders therefore allocate their zero-filled buffer first and patch it afterwards.
void put32(QByteArray& b, qsizetype at, quint32 v)
{
    qToLittleEndian(v, b.data() + at);
}
void put16(QByteArray& b, qsizetype at, quint16 v)
{
    qToLittleEndian(v, b.data() + at);
}

// A record is its type and its body's length, two bytes each, and then the body. The length has 16
// bits, so a body may have at most 65,535 bytes; a longer one would be given a wrong length. A
// number cell's body of 14 bytes makes a record of 18.
QByteArray biffRecord(quint16 type, const QByteArray& body)
{
    QByteArray record(4, '\0');
    put16(record, 0, type);
    put16(record, 2, quint16(body.size()));
    return record + body;
}

QByteArray littleEndian16(quint16 v)
{
    QByteArray b(2, '\0');
    put16(b, 0, v);
    return b;
}

QByteArray littleEndian32(quint32 v)
{
    QByteArray b(4, '\0');
    put32(b, 0, v);
    return b;
}

} // namespace

// Row and column count from 0, and xf is the index of a cell format in the workbook's globals. The
// double's bytes are copied as the machine holds them, which suits the format on a little-endian
// host, and lets infinities and NaN through unchanged.
QByteArray numberRecord(quint16 row, quint16 column, double value, quint16 xf)
{
    QByteArray body = littleEndian16(row) + littleEndian16(column) + littleEndian16(xf);
    body += QByteArray(reinterpret_cast<const char*>(&value), 8);
    return biffRecord(0x0203, body);
}

// The last field is an index into the workbook's shared texts, so the list given to biffStream
// must be long enough. Format 15 is the last of the sixteen that biffStream writes for every
// workbook.
QByteArray textRecord(quint16 row, quint16 column, quint32 sharedText)
{
    return biffRecord(0x00FD, littleEndian16(row) + littleEndian16(column) + littleEndian16(15) +
                                  littleEndian32(sharedText));
}

// States the area a sheet claims to use, from row 0 and column 0 up to but not including the given
// ones: A1 to B1 is 1 row and 2 columns. Nothing ties it to the cells that follow, so a case can
// claim far more than it holds.
QByteArray dimensions(quint32 rows, quint16 columns)
{
    return biffRecord(0x0200, littleEndian32(0) + littleEndian32(rows) + littleEndian16(0) +
                                  littleEndian16(columns) + littleEndian16(0));
}

QByteArray textFormulaRecord(quint16 row, quint16 column)
{
    // The result's bytes 0 and 6, 7 say "a text, in the STRING record";
    // the formula is a reference to a shared formula (ptgExp).
    QByteArray body = littleEndian16(row) + littleEndian16(column) + littleEndian16(15);
    body += QByteArray::fromHex("000000000000FFFF");
    // The 5 is the length of the tokens after it: one byte for the kind, two for the row and two
    // for the column. Change the tokens and this number must change too.
    body += littleEndian16(0x0008) + littleEndian32(0) + littleEndian16(5) + '\x01' + littleEndian16(row) +
            littleEndian16(column);
    return biffRecord(0x0006, body);
}

// Gives the record that may stand between a formula and the STRING record with its result. Columns
// take one byte each here, so the column must be below 256, and the row must leave room for the
// nine rows added to it.
QByteArray formulaFollowerRecord(FormulaFollower kind, quint16 row, quint16 column)
{
    // The cells the formula covers: its own row and column, down to row + 9.
    const QByteArray range =
        littleEndian16(row) + littleEndian16(quint16(row + 9)) + char(column) + char(column);
    // A reference to cell A1, as a formula's tokens hold it (ptgRef).
    const QByteArray tokens = littleEndian16(5) + '\x24' + littleEndian16(0) + littleEndian16(0xC000);
    switch (kind) {
    case FormulaFollower::SharedFormula:
        return biffRecord(0x04BC, range + '\0' + '\x0A' + tokens);
    case FormulaFollower::ArrayFormula:
        return biffRecord(0x0221, range + littleEndian16(0) + littleEndian32(0) + tokens);
    case FormulaFollower::DataTable:
        return biffRecord(0x0236, range + littleEndian16(0) + littleEndian16(0) + littleEndian16(0) +
                                      littleEndian16(0) + littleEndian16(0));
    }
    // Reached just for a value that is none of the three kinds; an empty array then adds no record
    // to the sheet.
    return {};
}

// The count is in characters and the zero byte after it says one byte per character, so the text
// must be Latin-1 for its letters to survive.
QByteArray stringRecord(const QString& text)
{
    return biffRecord(0x0207, littleEndian16(quint16(text.size())) + '\0' + text.toLatin1());
}

// A1 and B1 hold the same number, but A1 has style 1, whose format is yyyy-mm-dd, and B1 has no
// date format. Only a date is to be moved between the systems: they lie 1,462 days apart, so 43834
// becomes 45296. The flag is passed as text because XML allows both "1" and "true".
WorkbookParts date1904Workbook(const QByteArray& value, const QByteArray& date1904)
{
    const QByteArray styles = "<?xml version=\"1.0\"?><styleSheet xmlns=\"" + MainNs +
                              "\"><numFmts count=\"1\"><numFmt numFmtId=\"164\" formatCode=\"yyyy-mm-dd\"/>"
                              "</numFmts><cellXfs count=\"2\"><xf numFmtId=\"0\"/><xf numFmtId=\"164\"/>"
                              "</cellXfs></styleSheet>";
    WorkbookParts parts = workbookParts(worksheet("<row r=\"1\"><c r=\"A1\" s=\"1\"><v>" + value +
                                                  "</v></c><c r=\"B1\"><v>" + value + "</v></c></row>"),
                                        {}, styles);
    // The workbook part is written out here because workbookXml has no place for workbookPr, which
    // goes before the sheets.
    const QByteArray workbook =
        "<?xml version=\"1.0\"?><workbook xmlns=\"" + MainNs + "\" xmlns:r=\"" + RelNs +
        "\"><workbookPr date1904=\"" + date1904 +
        "\"/><sheets><sheet name=\"Data\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>";
    return withPart(parts, QStringLiteral("xl/workbook.xml"), workbook);
}

namespace {

// A BIFF8 workbook stream: the globals (16 cell formats, a sheet entry per
// sheet, the shared texts) and each sheet's records between its BOF and EOF.
QByteArray biffStream(const std::vector<BiffSheet>& sheets, const QStringList& texts,
                      const std::vector<quint16>& cellFormats = {})
{
    // The order of the pieces matters: the sheet entries hold the sheets' absolute places in the
    // stream, so the size of everything ahead of the sheets must be known before the first entry
    // is written.
    const QByteArray globalsStart =
        biffRecord(0x0809, QByteArray::fromHex("00060500BB0DCC070000000006000000"));
    const QByteArray codepage = biffRecord(0x0042, littleEndian16(1200));
    QByteArray xfs;
    for (int i = 0; i < 16; ++i)
        xfs += biffRecord(0x00E0, QByteArray::fromHex("000000000100000000000000000000000000C020"));
    // These formats follow the sixteen common ones, so the first gets index 16. With {21, 46, 14},
    // cells use xf 16, 17 and 18 to get number formats 21, 46 and 14.
    for (const quint16 format : cellFormats)
        xfs += biffRecord(0x00E0, littleEndian16(0) + littleEndian16(format) +
                                      QByteArray::fromHex("0100000000000000000000000000C020"));
    // Each text is its length, a zero flags byte for one byte a character, and its letters. They
    // all go into a single record, so together they must stay within a record's 16-bit length.
    QByteArray items;
    for (const QString& t : texts)
        items += littleEndian16(quint16(t.size())) + '\0' + t.toLatin1();
    const QByteArray strings = biffRecord(0x00FC, littleEndian32(quint32(texts.size())) +
                                                      littleEndian32(quint32(texts.size())) + items);
    const QByteArray globalsEnd = biffRecord(0x000A, {});
    // The size of the entries is summed up before they exist: 4 bytes of record header, 4 for the
    // sheet's place, 2 for flags, 2 for the name's length and kind, and the name. "Data" takes 16
    // bytes. This sum must match the record built in the loop below, or each sheet's place is off.
    qsizetype boundSheets = 0;
    for (const BiffSheet& sheet : sheets)
        boundSheets += 4 + 4 + 2 + 2 + sheet.name.size();
    // The place of the first sheet's BOF, counted from the start of the stream. For one sheet
    // "Data" and one text "Ann" it is 20 + 6 + 384 + 16 + 18 + 4 = 448.
    quint32 at = quint32(globalsStart.size() + codepage.size() + xfs.size() + boundSheets + strings.size() +
                         globalsEnd.size());
    QByteArray entries, bodies;
    for (const BiffSheet& sheet : sheets) {
        // A sheet with an offset of its own gets that one written, true or not; 0 means its real
        // place. The name's length is one byte, so names must stay below 256 characters.
        entries += biffRecord(0x0085, littleEndian32(sheet.offset ? sheet.offset : at) + littleEndian16(0) +
                                          char(sheet.name.size()) + '\0' + sheet.name);
        const QByteArray body = biffRecord(0x0809, QByteArray::fromHex("00061000BB0DCC070000000006000000")) +
                                sheet.records + biffRecord(0x000A, {});
        bodies += body;
        // Counts the real size even when the entry names another place, so the sheets after it
        // still get correct ones.
        at += quint32(body.size());
    }
    return globalsStart + codepage + xfs + entries + strings + globalsEnd + bodies;
}

// A BIFF8 workbook of one sheet, "Data", whose A1 holds the shared text
// "Ann" and B1 the number 2.5.
QByteArray oneSheetBiff()
{
    const QByteArray globalsStart =
        biffRecord(0x0809, QByteArray::fromHex("00060500BB0DCC070000000006000000"));
    const QByteArray codepage = biffRecord(0x0042, littleEndian16(1200));
    QByteArray xfs;
    for (int i = 0; i < 16; ++i)
        xfs += biffRecord(0x00E0, QByteArray::fromHex("000000000100000000000000000000000000C020"));
    const QByteArray strings =
        biffRecord(0x00FC, littleEndian32(1) + littleEndian32(1) + littleEndian16(3) + '\0' + "Ann");
    const QByteArray globalsEnd = biffRecord(0x000A, {});
    // The same sum as in biffStream, for the four letters of "Data": 16 bytes. Renaming the sheet
    // needs this number and the length byte below changed along with it.
    const qsizetype boundSheetSize = 4 + 4 + 2 + 2 + 4;
    const quint32 sheetStart = quint32(globalsStart.size() + codepage.size() + xfs.size() + boundSheetSize +
                                       strings.size() + globalsEnd.size());
    // The length 2 is given because the literal holds a zero byte, at which a plain conversion
    // from a C string would stop.
    const QByteArray boundSheet = biffRecord(0x0085, littleEndian32(sheetStart) + littleEndian16(0) +
                                                         QByteArray("\x04\x00", 2) + "Data");
    double value = 2.5;
    QByteArray number = littleEndian16(0) + littleEndian16(1) + littleEndian16(15);
    number += QByteArray(reinterpret_cast<const char*>(&value), 8);
    const QByteArray sheet =
        biffRecord(0x0809, QByteArray::fromHex("00061000BB0DCC070000000006000000")) +
        biffRecord(0x0200, littleEndian32(0) + littleEndian32(1) + littleEndian16(0) + littleEndian16(2) +
                               littleEndian16(0)) +
        biffRecord(0x00FD, littleEndian16(0) + littleEndian16(0) + littleEndian16(15) + littleEndian32(0)) +
        biffRecord(0x0203, number) + biffRecord(0x000A, {});
    return globalsStart + codepage + xfs + boundSheet + strings + globalsEnd + sheet;
}

// Fills one 128-byte directory entry. The name is written as 16-bit units and the field for it
// ends at 0x40, so it may have at most 31 characters; its terminating zero is not written but
// expected from the zero-filled buffer.
void directoryEntry(QByteArray& file, qsizetype at, const QString& name, quint8 type, quint32 child,
                    quint32 start, quint32 size)
{
    for (int i = 0; i < name.size(); ++i)
        put16(file, at + 2 * i, name[i].unicode());
    // The length is in bytes and counts the terminating zero: "Workbook" gives 2 * 9 = 18.
    put16(file, at + 0x40, quint16(2 * (name.size() + 1)));
    file[at + 0x42] = char(type);
    file[at + 0x43] = 1; // black
    // The links to the left and right neighbours: 0xFFFFFFFF means none. Zero would point to entry
    // 0, the root.
    put32(file, at + 0x44, 0xFFFFFFFF);
    put32(file, at + 0x48, 0xFFFFFFFF);
    put32(file, at + 0x4C, child);
    put32(file, at + 0x74, start);
    put32(file, at + 0x78, size);
}

// The header of a compound file of 512-byte sectors: its allocation table
// in sectors 0 to tableSectors - 1 (109 at most), its directory in sector
// `directory`, the small streams' table of one sector in `smallTable`
// (none when that is the end of a chain).
void compoundHeader(QByteArray& file, int tableSectors, quint32 directory, quint32 smallTable)
{
    constexpr quint32 End = 0xFFFFFFFE, Free = 0xFFFFFFFF;
    file.replace(0, 8, QByteArray::fromHex("D0CF11E0A1B11AE1"));
    put16(file, 0x18, 0x3E);
    put16(file, 0x1A, 3);
    put16(file, 0x1C, 0xFFFE);
    // Sector sizes are kept as powers of two: 9 stands for 512 bytes and, in the next field, 6 for
    // the 64 bytes of a small sector. They must agree with the constants the two file builders
    // use.
    put16(file, 0x1E, 9);
    put16(file, 0x20, 6);
    put32(file, 0x2C, quint32(tableSectors));
    put32(file, 0x30, directory);
    // Streams shorter than this live in small sectors, the others in whole ones. compoundFile pads
    // its stream up to this size for that reason, and smallStreamCompoundFile needs a stream below
    // it.
    put32(file, 0x38, 4096);
    put32(file, 0x3C, smallTable);
    put32(file, 0x40, smallTable == End ? 0 : 1);
    put32(file, 0x44, End);
    // The list has 109 places and fills the header to its last byte: 0x4C + 4 * 109 = 512. The
    // places beyond the table's sectors must be marked free, as a zero would name sector 0.
    for (int i = 0; i < 109; ++i)
        put32(file, 0x4C + 4 * i, i < tableSectors ? quint32(i) : Free);
}

// Entries 2 and 3 of the directory sector at `at`, unused: linked to nothing.
void unusedDirectoryEntries(QByteArray& file, qsizetype at)
{
    // A directory sector has room for four entries, and the builders use the first two. Left as
    // zeros, the links of the others would lead to the root entry.
    for (int e = 2; e < 4; ++e)
        for (const int link : {0x44, 0x48, 0x4C})
            put32(file, at + 128 * e + link, 0xFFFFFFFF);
}

} // namespace

// Wraps a stream as the "Workbook" of a compound file laid out as header, allocation table,
// directory, stream. The table must fit the header's 109 places, which limits the stream to 109 *
// 127 - 1 = 13,842 sectors, or about 7 MB.
QByteArray compoundFile(QByteArray stream)
{
    constexpr int Sector = 512;
    constexpr quint32 End = 0xFFFFFFFE, Free = 0xFFFFFFFF, TableSector = 0xFFFFFFFD;
    // As large as the streams kept in whole sectors are.
    stream.append(QByteArray(std::max<qsizetype>(4096 - stream.size(), 0), '\0'));
    // Taken after the filling up to 4,096 bytes and before the filling up to whole sectors: a
    // stream of 522 bytes is recorded as 4,096, one of 5,000 as 5,000.
    const quint32 size = quint32(stream.size());
    const int streamSectors = int((stream.size() + Sector - 1) / Sector);
    stream.append(QByteArray(qsizetype(streamSectors) * Sector - stream.size(), '\0'));
    // A table sector has 128 entries. One goes to the sector itself, which leaves 127 for the
    // directory and the stream, rounded up. Eight stream sectors need (8 + 1 + 126) / 127 = 1
    // table sector; 127 need 254 / 127 = 2.
    const int tableSectors = (streamSectors + 1 + 126) / 127;
    const int directory = tableSectors;
    const int first = directory + 1;
    // Holds the header and everything ahead of the stream, which is appended at the end and so
    // lands exactly at sector `first`. With one table sector that is sector 2, at byte 1,536.
    QByteArray file(Sector * (1 + first), '\0');
    compoundHeader(file, tableSectors, quint32(directory), End);
    QByteArray table(qsizetype(tableSectors) * Sector, '\0');
    // Entries that describe no sector must say free. The loops after this one then overwrite those
    // in use: the table itself, the directory's single sector and the stream's chain.
    for (int i = 0; i < tableSectors * Sector / 4; ++i)
        put32(table, 4 * i, Free);
    for (int i = 0; i < tableSectors; ++i)
        put32(table, 4 * i, TableSector);
    put32(table, 4 * directory, End);
    // Each entry names the sector that follows, and the last one ends the chain. The sectors are
    // consecutive, so the chain is the same as the order in the file.
    for (int s = 0; s < streamSectors; ++s)
        put32(table, 4 * (first + s), s + 1 < streamSectors ? quint32(first + s + 1) : End);
    file.replace(Sector, table.size(), table);
    // Sector n starts at (n + 1) * 512, because the header takes the first 512 bytes and has no
    // number.
    const qsizetype dir = qsizetype(directory + 1) * Sector;
    // The root's child is entry 1, the workbook. It has no start and no size of its own, because
    // this file keeps no small streams.
    directoryEntry(file, dir, QStringLiteral("Root Entry"), 5, 1, End, 0);
    directoryEntry(file, dir + 128, QStringLiteral("Workbook"), 2, 0xFFFFFFFF, quint32(first), size);
    unusedDirectoryEntries(file, dir);
    return file + stream;
}

// The counterpart of compoundFile for a stream under 4,096 bytes, which must not be padded: its
// real size is what tells a reader to look for it in the small sectors.
QByteArray smallStreamCompoundFile(const QByteArray& stream)
{
    // The allocation table in sector 0, the directory in 1, the small
    // streams' table in 2 and the small streams themselves from 3 on; the
    // stream in 64-byte small sectors from 0.
    constexpr int Sector = 512, Small = 64;
    constexpr quint32 End = 0xFFFFFFFE, Free = 0xFFFFFFFF, TableSector = 0xFFFFFFFD;
    // Both counts are rounded up. A stream of 504 bytes takes 8 small sectors of 64 bytes, and
    // these fill exactly 1 whole sector, so the file has 5 * 512 = 2,560 bytes with its header.
    const int smallSectors = int((stream.size() + Small - 1) / Small);
    const int holders = (smallSectors * Small + Sector - 1) / Sector;
    QByteArray file(Sector * (4 + holders), '\0');
    compoundHeader(file, 1, 1, 2);
    const auto sector = [](int n) { return qsizetype(n + 1) * Sector; };
    // Both tables, the one of whole sectors and the one of small sectors, start out as free before
    // their used entries are set.
    for (int i = 0; i < Sector / 4; ++i)
        put32(file, sector(0) + 4 * i, Free), put32(file, sector(2) + 4 * i, Free);
    put32(file, sector(0), TableSector);
    put32(file, sector(0) + 4, End);
    put32(file, sector(0) + 8, End);
    // Chains the whole sectors that hold the small ones. The next loop chains the small sectors,
    // whose numbers start again at 0 and are a count of their own.
    for (int h = 0; h < holders; ++h)
        put32(file, sector(0) + 4 * (3 + h), h + 1 < holders ? quint32(4 + h) : End);
    for (int m = 0; m < smallSectors; ++m)
        put32(file, sector(2) + 4 * m, m + 1 < smallSectors ? quint32(m + 1) : End);
    // In such a file the root entry leads to the small streams' container, here from sector 3 on,
    // and gives its size in full small sectors. The workbook entry's start 0 is therefore a small
    // sector, not the allocation table in sector 0.
    directoryEntry(file, sector(1), QStringLiteral("Root Entry"), 5, 1, 3, quint32(smallSectors * Small));
    directoryEntry(file, sector(1) + 128, QStringLiteral("Workbook"), 2, 0xFFFFFFFF, 0,
                   quint32(stream.size()));
    unusedDirectoryEntries(file, sector(1));
    file.replace(sector(3), stream.size(), stream);
    return file;
}

QByteArray biffStreamOf(const std::vector<BiffSheet>& sheets, const QStringList& texts)
{
    return biffStream(sheets, texts);
}

QByteArray biffWorkbook(const std::vector<BiffSheet>& sheets, const QStringList& texts,
                        const std::vector<quint16>& cellFormats)
{
    return compoundFile(biffStream(sheets, texts, cellFormats));
}

// beforeData goes between the opening tag and the cells, where column settings belong, and
// afterData behind the cells, where drawings and extensions belong. Both go in as they are, so a
// case may put any element there.
QByteArray worksheet(const QByteArray& sheetData, const QByteArray& beforeData, const QByteArray& afterData)
{
    return "<?xml version=\"1.0\"?><worksheet xmlns=\"" + MainNs + "\" xmlns:r=\"" + RelNs + "\">" +
           beforeData + "<sheetData>" + sheetData + "</sheetData>" + afterData + "</worksheet>";
}

QByteArray sharedStrings(const QByteArray& items)
{
    return "<?xml version=\"1.0\"?><sst xmlns=\"" + MainNs + "\">" + items + "</sst>";
}

// Makes the smallest complete workbook around one sheet. Shared strings and styles get a part and
// a relationship when they are given; a sheet using t="s" or s="1" needs the matching one.
WorkbookParts workbookParts(const QByteArray& sheetXml, const QByteArray& strings, const QByteArray& styles)
{
    QByteArray rels = relationship("rId1", "worksheet", "worksheets/sheet1.xml");
    WorkbookParts parts;
    parts.push_back({QStringLiteral("[Content_Types].xml"),
                     "<?xml version=\"1.0\"?><Types xmlns=\"http://schemas.openxmlformats.org/package/2006/"
                     "content-types\"><Default Extension=\"xml\" ContentType=\"application/xml\"/></Types>"});
    parts.push_back({QStringLiteral("_rels/.rels"),
                     relationships(relationship("rId1", "officeDocument", "xl/workbook.xml"))});
    parts.push_back({QStringLiteral("xl/workbook.xml"),
                     workbookXml("<sheet name=\"Data\" sheetId=\"1\" r:id=\"rId1\"/>")});
    parts.push_back({QStringLiteral("xl/worksheets/sheet1.xml"), sheetXml});
    // Null and empty differ here: a null array leaves out both the part and its relationship,
    // while an empty one that isn't null makes an empty part.
    if (!strings.isNull()) {
        rels += relationship("rId2", "sharedStrings", "sharedStrings.xml");
        parts.push_back({QStringLiteral("xl/sharedStrings.xml"), strings});
    }
    if (!styles.isNull()) {
        rels += relationship("rId3", "styles", "styles.xml");
        parts.push_back({QStringLiteral("xl/styles.xml"), styles});
    }
    // Comes last because the relationships are collected while the parts are added.
    parts.push_back({QStringLiteral("xl/_rels/workbook.xml.rels"), relationships(rels)});
    return parts;
}

QByteArray xlsxPackage(const WorkbookParts& parts)
{
    office::ZipPackageWriter zip;
    for (const WorkbookPart& p : parts)
        zip.addPart(p.name, p.content);
    // A package that can't be made comes back as an empty array and no message, so a test that
    // reports an empty file should look here first.
    const Result<QByteArray> bytes = zip.toBytes();
    return bytes ? *bytes : QByteArray();
}

// A fixed file of 11 * 512 bytes: the header, the allocation table in sector 0, the directory in 1
// and the stream in sectors 2 to 9. It is written out apart from compoundFile so that each kind of
// damage can change one field of it while the rest stays sound.
QByteArray compoundWorkbook(CompoundDamage damage)
{
    constexpr int Sector = 512;
    constexpr quint32 End = 0xFFFFFFFE, Free = 0xFFFFFFFF, TableSector = 0xFFFFFFFD;
    QByteArray file(Sector * 11, '\0');
    file.replace(0, 8, QByteArray::fromHex("D0CF11E0A1B11AE1"));
    put16(file, 0x18, 0x3E);
    put16(file, 0x1A, 3);
    put16(file, 0x1C, 0xFFFE);
    put16(file, 0x1E, 9);
    put16(file, 0x20, 6);
    put32(file, 0x2C, 1);                                                  // one allocation-table sector
    put32(file, 0x30, damage == CompoundDamage::DirectoryAtTable ? 0 : 1); // directory
    put32(file, 0x38, 4096);
    put32(file, 0x3C, End);
    put32(file, 0x44, End);
    for (int i = 0; i < 109; ++i)
        put32(file, 0x4C + 4 * i, Free);
    // Sector 400 would start at byte 205,312, far beyond the 5,632 bytes of the file.
    put32(file, 0x4C, damage == CompoundDamage::TableOutsideFile ? 400 : 0);

    auto sector = [](int n) { return qsizetype(n + 1) * Sector; };
    for (int i = 0; i < Sector / 4; ++i)
        put32(file, sector(0) + 4 * i, Free);
    put32(file, sector(0), TableSector);
    put32(file, sector(0) + 4, End);
    // Sectors 2 to 8 each lead to the next. Sector 9 ends the chain, or leads back to 2 when the
    // chain is to loop, so that following it never comes to an end.
    for (int s = 2; s < 9; ++s)
        put32(file, sector(0) + 4 * s, quint32(s + 1));
    put32(file, sector(0) + 4 * 9, damage == CompoundDamage::StreamChainLoops ? 2 : End);

    directoryEntry(file, sector(1), QStringLiteral("Root Entry"), 5, 1, End, 0);
    directoryEntry(file, sector(1) + 128, QStringLiteral("Workbook"), 2, 0xFFFFFFFF, 2,
                   damage == CompoundDamage::StreamLargerThanFile ? 1000000000u : 4096u);
    // The workbook's entry becomes its own left neighbour, so walking the directory returns to
    // entry 1 again and again.
    if (damage == CompoundDamage::DirectoryCircle) put32(file, sector(1) + 128 + 0x44, 1);
    for (int e = 2; e < 4; ++e)
        put32(file, sector(1) + 128 * e + 0x44, 0xFFFFFFFF),
            put32(file, sector(1) + 128 * e + 0x48, 0xFFFFFFFF),
            put32(file, sector(1) + 128 * e + 0x4C, 0xFFFFFFFF);

    // The records take 522 bytes of the eight sectors; the zeros after them belong to the stream
    // too, as its size is given as 4,096.
    const QByteArray biff = oneSheetBiff();
    file.replace(sector(2), biff.size(), biff);
    return file;
}

// Each case is a name, then either parts or the bytes of a whole file with the other left empty,
// then a piece of the message a refusal must contain. Where that is nullptr the file is to be
// read, and the last three values are a cell's row and column, counted from 1, and its text: B1 is
// 1, 2.
std::vector<HostileWorkbook> hostileWorkbooks()
{
    std::vector<HostileWorkbook> books;
    books.push_back({"shared strings holding an entity bomb",
                     workbookParts(worksheet(OneText), entityBomb()),
                     {},
                     "xl/sharedStrings.xml"});
    {
        // The cut falls inside the second item's closing tag, leaving "Bo</" at the end: the first
        // item is complete and the second is not.
        const QByteArray whole = sharedStrings("<si><t>Ann</t></si><si><t>Bo</t></si>");
        books.push_back({"shared strings cut off in an item",
                         workbookParts(worksheet(OneText), whole.left(whole.lastIndexOf("</t>") + 2)),
                         {},
                         "xl/sharedStrings.xml"});
    }
    {
        WorkbookParts parts = workbookParts(worksheet(OneText), sharedStrings("<si><t>Ann</t></si>"));
        // The part goes but the relationship and the cell that uses it stay, so the workbook still
        // promises shared strings.
        std::erase_if(parts, [](const WorkbookPart& p) { return p.name == u"xl/sharedStrings.xml"; });
        books.push_back({"shared strings named but missing", parts, {}, "xl/sharedStrings.xml"});
    }
    // With one shared text the sole valid index is 0; the cell asks for 7.
    books.push_back({"a cell naming a text the shared strings lack",
                     workbookParts(worksheet("<row r=\"1\"><c r=\"A1\" t=\"s\"><v>7</v></c></row>"),
                                   sharedStrings("<si><t>Ann</t></si>")),
                     {},
                     "xl/sharedStrings.xml"});
    books.push_back({"a differential format nested in a fill",
                     workbookParts(worksheet("<row r=\"1\"><c r=\"A1\" s=\"0\" t=\"s\"><v>0</v></c></row>"),
                                   sharedStrings("<si><t>styled</t></si>"), NestedDxfStyles),
                     {},
                     nullptr,
                     1,
                     1,
                     QStringLiteral("styled")});
    // XFD1048576 is the last cell a sheet can have, column 16,384 of row 1,048,576. Storage for
    // the whole area between the two cells would be 17,179,869,184 places for two values.
    books.push_back(
        {"one cell at XFD1048576",
         workbookParts(worksheet("<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>near</t></is></c></row>"
                                 "<row r=\"1048576\"><c r=\"XFD1048576\"><v>1</v></c></row>")),
         {},
         nullptr,
         1,
         1,
         QStringLiteral("near")});
    // The second row has no number and so follows the one before it; one more than 2147483647
    // doesn't fit a signed 32-bit integer.
    books.push_back(
        {"a row numbered 2147483647",
         workbookParts(worksheet("<row r=\"2147483647\"><c><v>1</v></c></row><row><c><v>2</v></c></row>")),
         {},
         "last row"});
    // The first row is the last one allowed, and the unnumbered row after it would be 1,048,577.
    books.push_back(
        {"a row after the sheet's last",
         workbookParts(worksheet("<row r=\"1048576\"><c><v>1</v></c></row><row><c><v>2</v></c></row>")),
         {},
         "last row"});
    // The cells carry no references, so their columns come from counting: the 16,385th is one past
    // the last column.
    books.push_back(
        {"a row of more cells than columns",
         workbookParts(worksheet("<row r=\"1\">" + QByteArray("<c><v>1</v></c>").repeated(16385) + "</row>")),
         {},
         "columns"});
    // XFE is the column right after XFD, so this is the nearest reference that must be refused.
    books.push_back({"a cell reference past the last column",
                     workbookParts(worksheet("<row r=\"1\"><c r=\"XFE1\"><v>1</v></c></row>")),
                     {},
                     "outside the sheet"});
    // Setting the width column by column for each range would take 200,000 * 16,384 =
    // 3,276,800,000 steps. The file itself is valid and has to be read.
    books.push_back(
        {"200,000 column ranges over every column",
         workbookParts(
             worksheet(OneText,
                       "<cols>" + QByteArray("<col min=\"1\" max=\"16384\" width=\"9\"/>").repeated(200000) +
                           "</cols>"),
             sharedStrings("<si><t>wide</t></si>")),
         {},
         nullptr,
         1,
         1,
         QStringLiteral("wide")});
    books.push_back({"200,000 nested runs in a shared string",
                     workbookParts(worksheet(OneText),
                                   sharedStrings("<si>" + QByteArray("<r>").repeated(200000) + "<t>deep</t>" +
                                                 QByteArray("</r>").repeated(200000) + "</si>")),
                     {},
                     "nests its elements"});
    books.push_back({"a drawing anchored at column 2147483647",
                     drawingAnchoredAt("2147483647"),
                     {},
                     nullptr,
                     1,
                     1,
                     QStringLiteral("pictured")});
    books.push_back({"forty sheets naming one part", sheetsSharingOnePart(1000), {}, "both name the part"});

    const struct
    {
        const char* name;
        CompoundDamage damage;
    } damaged[] = {
        {".xls whose stream's chain loops", CompoundDamage::StreamChainLoops},
        {".xls whose directory starts at the allocation table", CompoundDamage::DirectoryAtTable},
        {".xls whose stream claims a gigabyte", CompoundDamage::StreamLargerThanFile},
        {".xls whose directory runs in a circle", CompoundDamage::DirectoryCircle},
        {".xls whose allocation table lies past its end", CompoundDamage::TableOutsideFile},
    };
    for (const auto& d : damaged)
        books.push_back({d.name, {}, compoundWorkbook(d.damage), "damaged"});
    // The same file without damage. It has to be read, which shows that the refusals above come
    // from the one changed field and not from the way the file is built.
    books.push_back({".xls of one sheet",
                     {},
                     compoundWorkbook(CompoundDamage::None),
                     nullptr,
                     1,
                     1,
                     QStringLiteral("Ann")});
    {
        // The same, its sheet list lost: the globals end where they begin.
        QByteArray lost = compoundWorkbook(CompoundDamage::None);
        // The stream starts in sector 2, at byte 3 * 512, and its BOF record takes 20 bytes. The
        // header of the record after it is overwritten with an EOF record of length 0, so the
        // globals end before any sheet is named.
        lost.replace(3 * 512 + 20, 4, QByteArray::fromHex("0A000000"));
        books.push_back({".xls whose sheet list is lost", {}, lost, "damaged"});
    }

    // Numbers no sheet can hold are kept as the text they are.
    for (const char* odd : {"nan", "inf", "-inf", "1e400", "-1e400", "1e-400"})
        books.push_back(
            {odd,
             workbookParts(worksheet("<row r=\"1\"><c r=\"A1\"><v>" + QByteArray(odd) + "</v></c></row>")),
             {},
             nullptr,
             1,
             1,
             QString::fromLatin1(odd)});
    {
        // A table of 31,250 rows by 256 columns from 31,251 cells: the
        // values a table of it would hold are those of a sheet 256 wide.
        QByteArray rows;
        for (int r = 1; r <= 31250; ++r)
            rows += "<row r=\"" + QByteArray::number(r) + "\"><c r=\"A" + QByteArray::number(r) + "\"><v>" +
                    QByteArray::number(r) + "</v></c></row>";
        // Column IV is the 256th. This one cell widens the sheet to 31,251 rows by 256 columns,
        // which is 8,000,256 places for 31,251 values.
        rows += "<row r=\"31251\"><c r=\"IV31251\"><v>1</v></c></row>";
        books.push_back({"31,250 rows of one cell and one cell in column IV",
                         workbookParts(worksheet(rows)),
                         {},
                         "too many values"});
    }

    // .xls workbooks whose records lie: the reader checks each against the
    // bytes there are and trusts what a sheet holds, not what it claims.
    const QStringList ann{QStringLiteral("Ann")};
    // The content shared by many cases below: A1 names shared text 0, which is "Ann", and B1 holds
    // 2.5. Cases that lose or spoil A1 can check B1 instead.
    const QByteArray annAndNumber = textRecord(0, 0, 0) + numberRecord(0, 1, 2.5);
    {
        // The bytes searched for are the length 3, the flags 0 and the letters, so the flags are 2
        // bytes in. The literal is split before "Ann" because the A would otherwise be read as
        // another hex digit of \x00.
        QByteArray file = biffWorkbook({{"Data", annAndNumber}}, ann);
        // The shared text's flags byte says two bytes a character, and runs
        // and an extension besides: it reaches past its record.
        file[file.indexOf(QByteArray("\x03\x00\x00"
                                     "Ann",
                                     6)) +
             2] = '\x0D';
        books.push_back({".xls whose shared text's flags are changed", {}, file, "damaged"});
    }
    {
        QByteArray file = biffWorkbook({{"Data", annAndNumber}}, ann);
        // The cell naming the shared text becomes a record no sheet holds.
        const QByteArray text = textRecord(0, 0, 0);
        // Only the low byte of the type changes, from 0x00FD to 0x00FC; the length stays right, so
        // a reader can step over the record and still find 2.5 in B1.
        file[file.indexOf(text)] = '\xFC';
        books.push_back({".xls whose text cell's record type is changed",
                         {},
                         file,
                         nullptr,
                         1,
                         2,
                         QStringLiteral("2.5")});
    }
    {
        QByteArray file = biffWorkbook({{"Data", annAndNumber}}, ann);
        // The pattern is a BOF record's header and the first four bytes of its body. The globals'
        // BOF has 05 where a sheet's has 10, so it can't be found by mistake.
        const qsizetype sheetStart = file.lastIndexOf(QByteArray::fromHex("0908100000061000"));
        file[sheetStart] = '\x0A'; // the sheet's BOF is another record now
        books.push_back({".xls whose sheet's beginning is changed", {}, file, "does not start"});
    }
    {
        std::vector<BiffSheet> sheets;
        for (int i = 0; i < 40; ++i)
            sheets.push_back({"S" + QByteArray::number(i), dimensions(65536, 256) + annAndNumber});
        // Each sheet claims 65,536 * 256 = 16,777,216 cells and holds two; all forty together
        // claim 671,088,640.
        books.push_back({".xls of 40 sheets claiming 65,536 rows of 256 columns",
                         {},
                         biffWorkbook(sheets, ann),
                         nullptr,
                         1,
                         1,
                         QStringLiteral("Ann")});
    }
    {
        // Forty entries (names of three letters: records of 11 bytes), each
        // made to name the first sheet's place.
        std::vector<BiffSheet> sheets;
        // Counting from 10 keeps each name at three letters, S10 to S49. Each entry's body then
        // has 4 + 2 + 2 + 3 = 11 bytes, the 0B in the pattern searched for below.
        for (int i = 0; i < 40; ++i)
            sheets.push_back({"S" + QByteArray::number(10 + i), annAndNumber});
        QByteArray file = biffWorkbook(sheets, ann);
        const QByteArray entry = QByteArray::fromHex("85000B00");
        const qsizetype first = file.indexOf(entry);
        const quint32 place = qFromLittleEndian<quint32>(file.constData() + first + 4);
        // The sheet's place follows the 4-byte record header. The step of 4 moves past the header
        // just found, or the search would find it for ever.
        for (qsizetype at = first; (at = file.indexOf(entry, at)) >= 0; at += 4)
            put32(file, at + 4, place);
        books.push_back({".xls of 40 sheet entries naming one sheet", {}, file, "start at one place"});
    }
    books.push_back({".xls whose first sheet runs into the next",
                     {},
                     [&] {
                         QByteArray file = biffWorkbook({{"A", annAndNumber}, {"B", annAndNumber}}, ann);
                         // The first sheet's EOF (before the second's BOF) becomes a blank record type.
                         const qsizetype second = file.lastIndexOf(QByteArray::fromHex("0908100000061000"));
                         // An EOF record is 4 bytes with no body, so the first sheet's lies
                         // directly before the second's BOF. Its type changes from 0x000A to
                         // 0x0001 and the sheet no longer ends there.
                         file[second - 4] = '\x01';
                         return file;
                     }(),
                     "no end"});
    // Columns count from 0 in a record, so 300 is the 301st, while a BIFF8 sheet has 256.
    books.push_back({".xls with a cell in column 301",
                     {},
                     biffWorkbook({{"Data", numberRecord(0, 300, 1)}}, ann),
                     "last column"});
    books.push_back(
        {".xls with a number that is none",
         {},
         biffWorkbook({{"Data", numberRecord(0, 0, std::numeric_limits<double>::quiet_NaN())}}, ann),
         "holds no number"});
    {
        // A BIFF cell holds its number's bits, not its text: one that is no
        // finite number, as a number, an RK value or a formula's result,
        // leaves nothing to keep.
        double infinity = std::numeric_limits<double>::infinity();
        // An infinity's top two bytes are F0 7F and not FF FF, so the result counts as a number
        // here and not as a text in a STRING record, unlike that of textFormulaRecord.
        QByteArray formula = littleEndian16(0) + littleEndian16(0) + littleEndian16(15);
        formula += QByteArray(reinterpret_cast<const char*>(&infinity), 8);
        formula += littleEndian16(0) + littleEndian32(0) + littleEndian16(3) + QByteArray::fromHex("1E0100");
        // An RK value keeps the upper 30 bits of a double and uses its two lowest bits as flags.
        // With the rest filled with zeros, 0x7FF00000 is infinity and 0xFFF80000 is a NaN.
        const struct
        {
            const char* name;
            QByteArray records;
        } nonFinite[] = {
            {".xls with a number cell of inf", numberRecord(0, 0, infinity)},
            {".xls with a number cell of -inf", numberRecord(0, 0, -infinity)},
            {".xls with an RK value of inf",
             biffRecord(0x027E, littleEndian16(0) + littleEndian16(0) + littleEndian16(15) +
                                    littleEndian32(0x7FF00000))},
            {".xls with an RK value that is no number",
             biffRecord(0x027E, littleEndian16(0) + littleEndian16(0) + littleEndian16(15) +
                                    littleEndian32(0xFFF80000))},
            {".xls with a formula whose result is inf", biffRecord(0x0006, formula)},
        };
        for (const auto& c : nonFinite)
            books.push_back({c.name, {}, biffWorkbook({{"Data", c.records}}, ann), "holds no number"});
    }
    {
        // Sheets named from the package's root, through "." and "..", and
        // climbing above the root, which no part can: each is read as the
        // part its target resolves to.
        WorkbookParts parts = sheetsParts({worksheet("<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>"),
                                           worksheet("<row r=\"1\"><c r=\"A1\"><v>2</v></c></row>")});
        for (WorkbookPart& part : parts)
            if (part.name == u"xl/_rels/workbook.xml.rels") {
                // The search text must match exactly what sheetsParts writes. If its wording
                // changes, nothing is replaced and the case passes with plain targets, testing
                // nothing of its own.
                part.content.replace("Target=\"worksheets/sheet1.xml\"",
                                     "Target=\"/xl/./worksheets/../worksheets/sheet1.xml\"");
                part.content.replace("Target=\"worksheets/sheet2.xml\"",
                                     "Target=\"../../../xl/worksheets/sheet2.xml\"");
            }
        books.push_back({"sheets named from the root and above it", parts, {}, nullptr, 1, 1, "1"});
    }
    // A text formula's result after the record its formula starts: what
    // LibreOffice writes for the first cell of a filled-down text formula
    // (FORMULA, SHRFMLA, STRING), and the same after an array formula and a
    // data table.
    for (const auto& [name, follower] :
         {std::pair{".xls, a text formula filled down (FORMULA, SHRFMLA, STRING)",
                    FormulaFollower::SharedFormula},
          std::pair{".xls of an array formula giving a text", FormulaFollower::ArrayFormula},
          std::pair{".xls of a data table giving a text", FormulaFollower::DataTable}})
        books.push_back(
            {name,
             {},
             biffWorkbook({{"Data", textFormulaRecord(1, 0) + formulaFollowerRecord(follower, 1, 0) +
                                        stringRecord(QStringLiteral("Ann"))}},
                          ann),
             nullptr,
             2,
             1,
             QStringLiteral("Ann")});
    {
        // Many sheets of one cell each: read, and each costs what it holds.
        std::vector<BiffSheet> sheets;
        for (int i = 0; i < 10000; ++i)
            sheets.push_back({"S" + QByteArray::number(i), numberRecord(0, 0, i + 1)});
        books.push_back({".xls of 10,000 one-cell sheets",
                         {},
                         biffWorkbook(sheets, ann),
                         nullptr,
                         1,
                         1,
                         QStringLiteral("1")});
    }
    // A workbook of the 1904 date system: 2024-01-05 is day 43834 there,
    // and day 45296 as every date is kept.
    books.push_back({".xlsx of the 1904 date system",
                     date1904Workbook("43834"),
                     {},
                     nullptr,
                     1,
                     1,
                     QStringLiteral("45296")});
    books.push_back({".xlsx of the 1904 date system, said as \"true\"",
                     date1904Workbook("43834", "true"),
                     {},
                     nullptr,
                     1,
                     1,
                     QStringLiteral("45296")});
    books.push_back(
        {"a date written as its text (t=\"d\")",
         workbookParts(worksheet("<row r=\"1\"><c r=\"A1\" t=\"d\"><v>2024-01-05T00:00:00</v></c></row>")),
         {},
         nullptr,
         1,
         1,
         QStringLiteral("45296")});
    // Times (of day, and elapsed hours) and a date before day 0, as
    // LibreOffice writes them: numbers in their formats.
    books.push_back({".xls of times and a date before 1899-12-30",
                     {},
                     biffWorkbook({{"Data", numberRecord(0, 0, 0.5, 16) + numberRecord(0, 1, 1.5, 17) +
                                                numberRecord(0, 2, -18260, 18)}},
                                  {}, {21, 46, 14}),
                     nullptr,
                     1,
                     2,
                     QStringLiteral("1.5")});
    // Style 1 is a time of day, where 0.270833333333333 is 06:30, and style 2 shows elapsed hours,
    // where 1.5 is 36:00. The text expected of B1 is the number itself, not its formatted look.
    books.push_back(
        {".xlsx of times",
         workbookParts(
             worksheet("<row r=\"1\"><c r=\"A1\" s=\"1\"><v>0.270833333333333</v></c>"
                       "<c r=\"B1\" s=\"2\"><v>1.5</v></c></row>"),
             {},
             "<?xml version=\"1.0\"?><styleSheet "
             "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><numFmts><numFmt "
             "numFmtId=\"164\" formatCode=\"hh:mm:ss\"/><numFmt numFmtId=\"165\" "
             "formatCode=\"[h]:mm\"/></numFmts><cellXfs><xf numFmtId=\"0\"/><xf numFmtId=\"164\"/><xf "
             "numFmtId=\"165\"/></cellXfs></styleSheet>"),
         {},
         nullptr,
         1,
         2,
         QStringLiteral("1.5")});
    // The stream is 504 bytes, below the 4,096 from which streams lie in whole sectors, so it has
    // to be found through the root entry and the small streams' table.
    books.push_back({".xls kept as a small stream",
                     {},
                     smallStreamCompoundFile(biffStream({{"Data", annAndNumber}}, ann)),
                     nullptr,
                     1,
                     2,
                     QStringLiteral("2.5")});
    {
        // The shared texts claim four thousand million items and hold one.
        QByteArray file = biffWorkbook({{"Data", annAndNumber}}, ann);
        // The pattern is the shared texts' record header and its first count. The second count, 8
        // bytes in, is the one overwritten; the single item is still there, so A1 must be read.
        const qsizetype sst = file.indexOf(QByteArray::fromHex("FC000E0001000000"));
        put32(file, sst + 8, 0xFFFFFFFF);
        books.push_back({".xls whose shared texts claim four thousand million",
                         {},
                         file,
                         nullptr,
                         1,
                         1,
                         QStringLiteral("Ann")});
    }
    // What Qt's XML reader would spend beyond a part's length on: the
    // attributes of one tag compared with each other, namespaces looked up
    // through all those in scope, every open element kept.
    books.push_back({"one tag of 200,000 attributes (2 minutes before)",
                     workbookParts(worksheet("<row r=\"1\"><c r=\"A1\"" + attributes(200000) + "/></row>")),
                     {},
                     "more than 64 attributes"});
    books.push_back({"one tag declaring 200 namespaces",
                     workbookParts(worksheet(OneText, "<x" + namespaces(200) + "/>"),
                                   sharedStrings("<si><t>Ann</t></si>")),
                     {},
                     "namespaces at once"});
    // Each element is closed again, so the XML is well formed and its depth alone is what can be
    // refused.
    books.push_back({"elements nested 100,000 deep",
                     workbookParts(worksheet(OneText, {},
                                             "<extLst>" + QByteArray("<ext>").repeated(100000) +
                                                 QByteArray("</ext>").repeated(100000) + "</extLst>"),
                                   sharedStrings("<si><t>Ann</t></si>")),
                     {},
                     "nests its elements more than"});
    {
        // The central directory says the entry's size is in its zip64 field,
        // which it lacks: libzip says "No such file" of a file that is there.
        QByteArray file =
            xlsxPackage(workbookParts(worksheet(OneText), sharedStrings("<si><t>Ann</t></si>")));
        const qsizetype entry = file.indexOf(QByteArray("PK\x01\x02", 4));
        // The inflated size stands 24 bytes into a central directory header, and the value
        // 0xFFFFFFFF there means that the real one is in the zip64 field.
        put32(file, entry + 24, 0xFFFFFFFF);
        books.push_back({"a zip size of 0xFFFFFFFF without its zip64 field", {}, file, "damaged"});
    }
    {
        // A second sheet part renamed in place to the first one's name:
        // which of the two is the sheet depends on the reader.
        WorkbookParts parts = workbookParts(worksheet(OneText), sharedStrings("<si><t>Ann</t></si>"));
        parts.push_back({QStringLiteral("xl/worksheets/sheetZ.xml"),
                         worksheet("<row r=\"1\"><c r=\"A1\"><v>7</v></c></row>")});
        QByteArray file = xlsxPackage(parts);
        // Both names have the same length, so no offset or length in the zip changes. The name is
        // replaced in the local header and in the central directory alike. It has to happen after
        // zipping, on the bytes.
        file.replace("xl/worksheets/sheetZ.xml", "xl/worksheets/sheet1.xml");
        books.push_back({"two zip entries named xl/worksheets/sheet1.xml", {}, file, "two of its entries"});
    }
    return books;
}

// Cases laid out like those of hostileWorkbooks, but with parts of many megabytes once inflated;
// making the list already builds all of them in memory.
std::vector<HostileWorkbook> largeHostileWorkbooks()
{
    std::vector<HostileWorkbook> books;
    {
        // Three million attributes in tags of as many as one may have, each
        // tag with a value of its own (so that the part deflates as a
        // document does): read in time in proportion to their number.
        const QByteArray attributesOfTag = attributes(63);
        // 63 numbered attributes and the v of each tag make 64, the most that is allowed in one
        // tag. 3,000,000 / 64 gives 46,875 tags.
        QByteArray tags = "<extLst>";
        quint32 seed = 12345;
        for (int tag = 0; tag < 3000000 / 64; ++tag) {
            // Unsigned arithmetic wraps around at 32 bits, and the seed is fixed, so each run
            // makes the same file.
            seed = seed * 1103515245u + 12345u;
            tags += "<ext v=\"" + QByteArray::number(seed, 16) + "\"" + attributesOfTag + "/>";
        }
        books.push_back(
            {"3,000,000 attributes in tags of 64",
             workbookParts(worksheet(OneText, {}, tags + "</extLst>"), sharedStrings("<si><t>Ann</t></si>")),
             {},
             nullptr,
             1,
             1,
             QStringLiteral("Ann")});
    }
    {
        // An empty cell is 4 bytes of XML, so this row has 16,777,216 of them, and each would cost
        // a reader far more than 4 bytes to keep.
        books.push_back({"64 MiB of empty cells",
                         workbookParts(worksheet(
                             "<row r=\"1\">" + QByteArray("<c/>").repeated(64 * 1024 * 1024 / 4) + "</row>")),
                         {},
                         "xl/worksheets/sheet1.xml"});
        // One item is 13 bytes, which makes 5,162,220 texts, all of them empty.
        books.push_back(
            {"64 MiB of tiny shared strings",
             workbookParts(worksheet(OneText),
                           sharedStrings(QByteArray("<si><t/></si>").repeated(64 * 1024 * 1024 / 13))),
             {},
             "xl/sharedStrings.xml"});
    }
    {
        // Each sheet just under the size past which a part's compression
        // is judged: one text of sixteen million characters, longer than
        // any cell's, or sixteen texts of a million characters, that
        // together take more memory than so small a file may.
        const QByteArray text(16 * 1024 * 1024 - 1024, 'a');
        // Sixteen of these come to a little over 16,000,000 bytes, under the 16,777,216 of 16 MiB.
        // The long text leaves 1,024 bytes free for the markup around it to stay below the same
        // size.
        const QByteArray cell = "<c t=\"inlineStr\"><is><t>" + QByteArray(1000 * 1000, 'a') + "</t></is></c>";
        std::vector<QByteArray> longTexts, manyTexts;
        for (int i = 0; i < 15; ++i) {
            longTexts.push_back(
                worksheet("<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>" + text + "</t></is></c></row>"));
            manyTexts.push_back(worksheet("<row r=\"1\">" + cell.repeated(16) + "</row>"));
        }
        books.push_back({"15 sheets of one text of 16 million characters",
                         {},
                         xlsxPackage(sheetsParts(longTexts)),
                         "which no cell does"});
        books.push_back({"15 sheets of 16 texts of a million characters",
                         {},
                         xlsxPackage(sheetsParts(manyTexts)),
                         "more than its size allows"});
    }
    {
        // A sheet whose headers say it inflates to 1,000 bytes: it inflates
        // to 300 MB of blanks.
        const QByteArray sheet = worksheet(OneText + QByteArray(300 * 1024 * 1024, ' '));
        books.push_back(
            {"a sheet declaring 1,000 bytes that inflates to 300 MB",
             {},
             withDeclaredSize(xlsxPackage(workbookParts(sheet, sharedStrings("<si><t>Ann</t></si>"))),
                              "xl/worksheets/sheet1.xml", 1000),
             "xl/worksheets/sheet1.xml"});
    }
    return books;
}

// Makes a workbook of one part per given sheet, named Data1, Data2 and so on. The relationships
// are rewritten with worksheets alone, so the sheets can't use shared strings or styles; their
// texts must be inline.
WorkbookParts sheetsParts(const std::vector<QByteArray>& sheetXmls)
{
    // An empty list still gets one blank worksheet part, though the workbook then names no sheet.
    WorkbookParts parts = workbookParts(sheetXmls.empty() ? worksheet({}) : sheetXmls.front());
    QByteArray sheets, rels;
    for (size_t i = 0; i < sheetXmls.size(); ++i) {
        const QByteArray n = QByteArray::number(qulonglong(i + 1));
        sheets += "<sheet name=\"Data" + n + "\" sheetId=\"" + n + "\" r:id=\"rId" + n + "\"/>";
        rels += relationship("rId" + n, "worksheet", "worksheets/sheet" + n + ".xml");
        // The first sheet is already in the list from workbookParts.
        if (i > 0) parts.push_back({QStringLiteral("xl/worksheets/sheet%1.xml").arg(i + 1), sheetXmls[i]});
    }
    // Both parts are replaced together because the r:id values in the one must be found in the
    // other.
    parts = withPart(parts, QStringLiteral("xl/workbook.xml"), workbookXml(sheets));
    return withPart(parts, QStringLiteral("xl/_rels/workbook.xml.rels"), relationships(rels));
}

// Changes what the zip's headers say about a part and leaves its data and checksum alone. Both
// headers are changed, so they agree with each other and it is just the data that contradicts
// them.
QByteArray withDeclaredSize(QByteArray zip, const QByteArray& part, quint32 size)
{
    // The local header keeps the inflated size 22 bytes in, its name 30;
    // the central directory's header 24 and 46.
    for (const auto& [signature, sizeAt, nameAt] :
         {std::tuple{QByteArray("PK\x03\x04", 4), 22, 30}, std::tuple{QByteArray("PK\x01\x02", 4), 24, 46}}) {
        // Compares as many bytes as the given name has, so an entry whose name merely starts with
        // it is changed too. Close to the end of the file mid gives fewer bytes, which then don't
        // match.
        for (qsizetype at = 0; (at = zip.indexOf(signature, at)) >= 0; at += 4)
            if (zip.mid(at + nameAt, part.size()) == part) put32(zip, at + sizeAt, size);
    }
    return zip;
}

} // namespace vendrel::test
