#include "HostileWorkbookFiles.h"

#include "platform/office/ZipPackageWriter.h"

#include <QtEndian>

namespace vendrel::test {

namespace {

const QByteArray MainNs = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
const QByteArray RelNs = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
const QByteArray PackageRelNs = "http://schemas.openxmlformats.org/package/2006/relationships";

QByteArray relationship(const QByteArray& id, const QByteArray& type, const QByteArray& target)
{
    return "<Relationship Id=\"" + id + "\" Type=\"" + RelNs + "/" + type + "\" Target=\"" + target + "\"/>";
}

QByteArray relationships(const QByteArray& items)
{
    return "<?xml version=\"1.0\"?><Relationships xmlns=\"" + PackageRelNs + "\">" + items + "</Relationships>";
}

QByteArray workbookXml(const QByteArray& sheets)
{
    return "<?xml version=\"1.0\"?><workbook xmlns=\"" + MainNs + "\" xmlns:r=\"" + RelNs + "\"><sheets>" +
           sheets + "</sheets></workbook>";
}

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

const QByteArray OneText = "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c></row>";

// Styles whose one differential format opens a fill, then an empty dxf
// inside it, then the fill's colour: the colour arrives after the dxf has
// closed, with no cell fill open.
const QByteArray NestedDxfStyles =
    "<?xml version=\"1.0\"?><styleSheet xmlns=\"" + MainNs +
    "\"><fonts count=\"1\"><font><b/></font></fonts><fills count=\"1\"><fill><patternFill patternType=\"none\"/>"
    "</fill></fills><cellXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\"/></cellXfs>"
    "<dxfs count=\"1\"><dxf><fill><dxf/><patternFill><fgColor rgb=\"FF112233\"/></patternFill></fill></dxf>"
    "</dxfs></styleSheet>";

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

WorkbookParts drawingAnchoredAt(const QByteArray& column)
{
    WorkbookParts parts = workbookParts(worksheet(OneText, {}, "<drawing r:id=\"rId1\"/>"),
                                        sharedStrings("<si><t>pictured</t></si>"));
    parts.push_back({QStringLiteral("xl/worksheets/_rels/sheet1.xml.rels"),
                     relationships(relationship("rId1", "drawing", "../drawings/drawing1.xml"))});
    parts.push_back({QStringLiteral("xl/drawings/drawing1.xml"),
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
    QByteArray data;
    for (int r = 1; r <= rows; ++r)
        data += "<row r=\"" + QByteArray::number(r) + "\"><c r=\"A" + QByteArray::number(r) + "\"><v>" +
                QByteArray::number(r * 7919 % 100003) + "</v></c></row>";
    WorkbookParts parts = workbookParts(worksheet(data));
    QByteArray sheets;
    for (int i = 1; i <= 40; ++i)
        sheets += "<sheet name=\"S" + QByteArray::number(i) + "\" sheetId=\"" + QByteArray::number(i) +
                  "\" r:id=\"rId1\"/>";
    return withPart(parts, QStringLiteral("xl/workbook.xml"), workbookXml(sheets));
}

void put32(QByteArray& b, qsizetype at, quint32 v)
{
    qToLittleEndian(v, b.data() + at);
}
void put16(QByteArray& b, qsizetype at, quint16 v)
{
    qToLittleEndian(v, b.data() + at);
}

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

// A BIFF8 workbook of one sheet, "Data", whose A1 holds the shared text
// "Ann" and B1 the number 2.5.
QByteArray oneSheetBiff()
{
    const QByteArray globalsStart = biffRecord(0x0809, QByteArray::fromHex("00060500BB0DCC070000000006000000"));
    const QByteArray codepage = biffRecord(0x0042, littleEndian16(1200));
    QByteArray xfs;
    for (int i = 0; i < 16; ++i)
        xfs += biffRecord(0x00E0, QByteArray::fromHex("000000000100000000000000000000000000C020"));
    const QByteArray strings =
        biffRecord(0x00FC, littleEndian32(1) + littleEndian32(1) + littleEndian16(3) + '\0' + "Ann");
    const QByteArray globalsEnd = biffRecord(0x000A, {});
    const qsizetype boundSheetSize = 4 + 4 + 2 + 2 + 4;
    const quint32 sheetStart =
        quint32(globalsStart.size() + codepage.size() + xfs.size() + boundSheetSize + strings.size() + globalsEnd.size());
    const QByteArray boundSheet =
        biffRecord(0x0085, littleEndian32(sheetStart) + littleEndian16(0) + QByteArray("\x04\x00", 2) + "Data");
    double value = 2.5;
    QByteArray number = littleEndian16(0) + littleEndian16(1) + littleEndian16(15);
    number += QByteArray(reinterpret_cast<const char*>(&value), 8);
    const QByteArray sheet = biffRecord(0x0809, QByteArray::fromHex("00061000BB0DCC070000000006000000")) +
                             biffRecord(0x0200, littleEndian32(0) + littleEndian32(1) + littleEndian16(0) +
                                                    littleEndian16(2) + littleEndian16(0)) +
                             biffRecord(0x00FD, littleEndian16(0) + littleEndian16(0) + littleEndian16(15) +
                                                    littleEndian32(0)) +
                             biffRecord(0x0203, number) + biffRecord(0x000A, {});
    return globalsStart + codepage + xfs + boundSheet + strings + globalsEnd + sheet;
}

void directoryEntry(QByteArray& file, qsizetype at, const QString& name, quint8 type, quint32 child,
                    quint32 start, quint32 size)
{
    for (int i = 0; i < name.size(); ++i)
        put16(file, at + 2 * i, name[i].unicode());
    put16(file, at + 0x40, quint16(2 * (name.size() + 1)));
    file[at + 0x42] = char(type);
    file[at + 0x43] = 1; // black
    put32(file, at + 0x44, 0xFFFFFFFF);
    put32(file, at + 0x48, 0xFFFFFFFF);
    put32(file, at + 0x4C, child);
    put32(file, at + 0x74, start);
    put32(file, at + 0x78, size);
}

} // namespace

QByteArray worksheet(const QByteArray& sheetData, const QByteArray& beforeData, const QByteArray& afterData)
{
    return "<?xml version=\"1.0\"?><worksheet xmlns=\"" + MainNs + "\" xmlns:r=\"" + RelNs + "\">" + beforeData +
           "<sheetData>" + sheetData + "</sheetData>" + afterData + "</worksheet>";
}

QByteArray sharedStrings(const QByteArray& items)
{
    return "<?xml version=\"1.0\"?><sst xmlns=\"" + MainNs + "\">" + items + "</sst>";
}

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
    if (!strings.isNull()) {
        rels += relationship("rId2", "sharedStrings", "sharedStrings.xml");
        parts.push_back({QStringLiteral("xl/sharedStrings.xml"), strings});
    }
    if (!styles.isNull()) {
        rels += relationship("rId3", "styles", "styles.xml");
        parts.push_back({QStringLiteral("xl/styles.xml"), styles});
    }
    parts.push_back({QStringLiteral("xl/_rels/workbook.xml.rels"), relationships(rels)});
    return parts;
}

QByteArray xlsxPackage(const WorkbookParts& parts)
{
    office::ZipPackageWriter zip;
    for (const WorkbookPart& p : parts)
        zip.addPart(p.name, p.content);
    const Result<QByteArray> bytes = zip.toBytes();
    return bytes ? *bytes : QByteArray();
}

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
    put32(file, 0x2C, 1);                                                 // one allocation-table sector
    put32(file, 0x30, damage == CompoundDamage::DirectoryAtTable ? 0 : 1); // directory
    put32(file, 0x38, 4096);
    put32(file, 0x3C, End);
    put32(file, 0x44, End);
    for (int i = 0; i < 109; ++i)
        put32(file, 0x4C + 4 * i, Free);
    put32(file, 0x4C, damage == CompoundDamage::TableOutsideFile ? 400 : 0);

    auto sector = [](int n) { return qsizetype(n + 1) * Sector; };
    for (int i = 0; i < Sector / 4; ++i)
        put32(file, sector(0) + 4 * i, Free);
    put32(file, sector(0), TableSector);
    put32(file, sector(0) + 4, End);
    for (int s = 2; s < 9; ++s)
        put32(file, sector(0) + 4 * s, quint32(s + 1));
    put32(file, sector(0) + 4 * 9, damage == CompoundDamage::StreamChainLoops ? 2 : End);

    directoryEntry(file, sector(1), QStringLiteral("Root Entry"), 5, 1, End, 0);
    directoryEntry(file, sector(1) + 128, QStringLiteral("Workbook"), 2, 0xFFFFFFFF, 2,
                   damage == CompoundDamage::StreamLargerThanFile ? 1000000000u : 4096u);
    if (damage == CompoundDamage::DirectoryCircle) put32(file, sector(1) + 128 + 0x44, 1);
    for (int e = 2; e < 4; ++e)
        put32(file, sector(1) + 128 * e + 0x44, 0xFFFFFFFF), put32(file, sector(1) + 128 * e + 0x48, 0xFFFFFFFF),
            put32(file, sector(1) + 128 * e + 0x4C, 0xFFFFFFFF);

    const QByteArray biff = oneSheetBiff();
    file.replace(sector(2), biff.size(), biff);
    return file;
}

std::vector<HostileWorkbook> hostileWorkbooks()
{
    std::vector<HostileWorkbook> books;
    books.push_back({"shared strings holding an entity bomb", workbookParts(worksheet(OneText), entityBomb()), {},
                     "xl/sharedStrings.xml"});
    {
        const QByteArray whole = sharedStrings("<si><t>Ann</t></si><si><t>Bo</t></si>");
        books.push_back({"shared strings cut off in an item",
                         workbookParts(worksheet(OneText), whole.left(whole.lastIndexOf("</t>") + 2)), {},
                         "xl/sharedStrings.xml"});
    }
    {
        WorkbookParts parts = workbookParts(worksheet(OneText), sharedStrings("<si><t>Ann</t></si>"));
        std::erase_if(parts, [](const WorkbookPart& p) { return p.name == u"xl/sharedStrings.xml"; });
        books.push_back({"shared strings named but missing", parts, {}, "xl/sharedStrings.xml"});
    }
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
    books.push_back({"one cell at XFD1048576",
                     workbookParts(worksheet("<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>near</t></is></c></row>"
                                             "<row r=\"1048576\"><c r=\"XFD1048576\"><v>1</v></c></row>")),
                     {},
                     nullptr,
                     1,
                     1,
                     QStringLiteral("near")});
    books.push_back({"a row numbered 2147483647",
                     workbookParts(worksheet("<row r=\"2147483647\"><c><v>1</v></c></row><row><c><v>2</v></c></row>")),
                     {},
                     "last row"});
    books.push_back({"a row after the sheet's last",
                     workbookParts(worksheet("<row r=\"1048576\"><c><v>1</v></c></row><row><c><v>2</v></c></row>")),
                     {},
                     "last row"});
    books.push_back({"a row of more cells than columns",
                     workbookParts(worksheet("<row r=\"1\">" + QByteArray("<c><v>1</v></c>").repeated(16385) +
                                             "</row>")),
                     {},
                     "columns"});
    books.push_back({"a cell reference past the last column",
                     workbookParts(worksheet("<row r=\"1\"><c r=\"XFE1\"><v>1</v></c></row>")),
                     {},
                     "outside the sheet"});
    books.push_back({"200,000 column ranges over every column",
                     workbookParts(worksheet(OneText,
                                             "<cols>" +
                                                 QByteArray("<col min=\"1\" max=\"16384\" width=\"9\"/>").repeated(200000) +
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
    books.push_back({"a drawing anchored at column 2147483647", drawingAnchoredAt("2147483647"), {}, nullptr, 1, 1,
                     QStringLiteral("pictured")});
    books.push_back({"forty sheets naming one part", sheetsSharingOnePart(1000), {},
                     "both name the part"});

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
    books.push_back({".xls of one sheet", {}, compoundWorkbook(CompoundDamage::None), nullptr, 1, 1,
                     QStringLiteral("Ann")});
    {
        // The same, its sheet list lost: the globals end where they begin.
        QByteArray lost = compoundWorkbook(CompoundDamage::None);
        lost.replace(3 * 512 + 20, 4, QByteArray::fromHex("0A000000"));
        books.push_back({".xls whose sheet list is lost", {}, lost, "damaged"});
    }

    return books;
}

std::vector<HostileWorkbook> largeHostileWorkbooks()
{
    std::vector<HostileWorkbook> books;
    {
        books.push_back({"64 MiB of empty cells",
                         workbookParts(worksheet("<row r=\"1\">" + QByteArray("<c/>").repeated(64 * 1024 * 1024 / 4) +
                                                 "</row>")),
                         {},
                         "xl/worksheets/sheet1.xml"});
        books.push_back({"64 MiB of tiny shared strings",
                         workbookParts(worksheet(OneText),
                                       sharedStrings(QByteArray("<si><t/></si>").repeated(64 * 1024 * 1024 / 13))),
                         {},
                         "xl/sharedStrings.xml"});
    }
    return books;
}

} // namespace vendrel::test
