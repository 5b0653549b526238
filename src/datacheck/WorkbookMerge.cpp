#include "datacheck/WorkbookMerge.h"
#include "datacheck/WorkbookStyleCopy.h"

#include "datacheck/AttachedValueFile.h"
#include "export/PlainWorkbookWriter.h"
#include "export/SafeFileReplace.h"
#include "platform/office/DocumentLimits.h"
#include "platform/office/ZipPackageReader.h"
#include "platform/zip/ZipArchive.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QTemporaryFile>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <set>

namespace vendrel {

namespace {

using office::XlsxCell;
using office::XlsxSheet;

using office::readWorkbook;

// A worksheet's last column, XFD.
constexpr int kLastSheetColumn = 16384;

// A merge the destination cannot take (a protected sheet, columns past XFD)
// fails as any other failing step of the work does, with the number the
// workbook writer gives a workbook it cannot make.
constexpr int kWorkbookError = 1004;

MergeOutcome cannotWrite(const QString& why)
{
    return MergeOutcome::failed(Error(kWorkbookError, why));
}

QString keyOf(const QString& shown)
{
    return shown.toCaseFolded();
}

QString sameText(const QString& text)
{
    return text.trimmed().toUpper();
}

MergeOutcome refuse(WorkbookChoice* concerned, WorkbookChoice choice, int number, const char* english,
                    const char* tail = "")
{
    *concerned = choice;
    MergeOutcome o = MergeOutcome::refused(number, QLatin1String(english));
    o.message += QLatin1String(tail);
    return o;
}

// ---- The worksheet's XML ------------------------------------------------------

QString attribute(const QXmlStreamReader& xml, const char* name)
{
    return xml.attributes().value(QLatin1String(name)).toString();
}

// The part of the worksheet at `position` among the worksheets (chart
// sheets left out) that workbook.xml lists, as the reader counts them:
// their relationships give the parts, resolved as the reader resolves them.
Result<QString> sheetPart(const office::ZipPackageReader& zip, int position, const QString& name)
{
    auto workbook = zip.part(QStringLiteral("xl/workbook.xml"));
    auto rels = zip.part(QStringLiteral("xl/_rels/workbook.xml.rels"));
    if (!workbook) return workbook.error();
    if (!rels) return rels.error();
    struct Target
    {
        QString part;
        bool chartSheet = false;
    };
    QHash<QString, Target> targets;
    for (QXmlStreamReader xml(*rels); !xml.atEnd();)
        if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == u"Relationship")
            targets.insert(attribute(xml, "Id"),
                           {office::resolvePart(QStringLiteral("xl/"), attribute(xml, "Target")),
                            attribute(xml, "Type").endsWith(u"/chartsheet")});
    int worksheets = 0;
    for (QXmlStreamReader xml(*workbook); !xml.atEnd();) {
        if (xml.readNext() != QXmlStreamReader::StartElement || xml.name() != u"sheet") continue;
        Target target;
        for (const QXmlStreamAttribute& a : xml.attributes())
            if (a.name() == u"id" && a.namespaceUri().endsWith(u"relationships"))
                target = targets.value(a.value().toString());
        if (target.chartSheet) continue;
        if (worksheets++ == position) {
            if (target.part.isEmpty()) break;
            return target.part;
        }
    }
    return Error(-1, QStringLiteral("The workbook has no worksheet %1.").arg(name));
}

// The merged range of the worksheet reaching furthest right among those
// over a row that gets cells (none: column 0): a range may reach past the
// used columns, whose cells beyond its first are empty, and the new columns
// must not fall under it. A range over rows that get nothing (a title
// merged across the whole sheet's width, say) is no obstacle.
struct MergedReach
{
    int column = 0;
    QString range;
};

// The names of the elements the merge adds, with the prefix the sheet gives
// its own elements: a sheet may bind the spreadsheet namespace to a prefix
// ("x:row"), and an element without it would stand in no namespace, where
// no reader looks for cells.
struct SheetElementNames
{
    explicit SheetElementNames(QStringView prefix = {})
        : row(named(prefix, u"row")), c(named(prefix, u"c")), v(named(prefix, u"v")),
          is(named(prefix, u"is")), t(named(prefix, u"t")), f(named(prefix, u"f"))
    {
    }
    static QString named(QStringView prefix, QStringView local)
    {
        return prefix.isEmpty() ? local.toString() : prefix.toString() + QLatin1Char(':') + local.toString();
    }
    QString row, c, v, is, t, f;
};

QStringView prefixOf(QStringView qualifiedName)
{
    const qsizetype colon = qualifiedName.indexOf(QLatin1Char(':'));
    return colon < 0 ? QStringView() : qualifiedName.left(colon);
}

void writeCell(QXmlStreamWriter& out, const SheetElementNames& names, int row, int column,
               const QVariant& value, int style, const QString& formula = {})
{
    out.writeStartElement(names.c);
    out.writeAttribute(QStringLiteral("r"), office::cellReference(row, column));
    if (style > 0) out.writeAttribute(QStringLiteral("s"), QString::number(style));
    const int type = value.metaType().id();
    if (value.isNull() && formula.isEmpty()) {
        // A format alone.
    } else if (!formula.isEmpty()) {
        // The formula with its last result, which a reader shows until it calculates.
        const bool number =
            type == QMetaType::Double || type == QMetaType::Int || type == QMetaType::LongLong;
        if (type == QMetaType::Bool)
            out.writeAttribute(QStringLiteral("t"), QStringLiteral("b"));
        else if (!number)
            out.writeAttribute(QStringLiteral("t"), QStringLiteral("str"));
        out.writeTextElement(names.f, formula.mid(1));
        out.writeTextElement(names.v, number ? QString::number(value.toDouble(), 'g', 17)
                                      : type == QMetaType::Bool
                                          ? (value.toBool() ? QStringLiteral("1") : QStringLiteral("0"))
                                          : value.toString());
    } else if (type == QMetaType::Double || type == QMetaType::Int || type == QMetaType::LongLong) {
        out.writeTextElement(names.v, QString::number(value.toDouble(), 'g', 17));
    } else if (type == QMetaType::Bool) {
        out.writeAttribute(QStringLiteral("t"), QStringLiteral("b"));
        out.writeTextElement(names.v, value.toBool() ? QStringLiteral("1") : QStringLiteral("0"));
    } else {
        // Inline text: the shared strings part stays as it is.
        out.writeAttribute(QStringLiteral("t"), QStringLiteral("inlineStr"));
        out.writeStartElement(names.is);
        out.writeStartElement(names.t);
        out.writeAttribute(QStringLiteral("xml:space"), QStringLiteral("preserve"));
        out.writeCharacters(value.toString());
        out.writeEndElement();
        out.writeEndElement();
    }
    out.writeEndElement();
}

// Why the appended cells do not fit in the worksheet; empty when they do. A
// cell right of XFD would make a workbook that no reader opens.
QString appendedColumnsOverflow(const AppendedRows& added, const QString& sheet)
{
    int furthest = 0;
    for (const auto& [row, cells] : added.rows)
        if (!cells.isEmpty()) furthest = std::max(furthest, cells.last().column);
    if (furthest == 0 || added.firstColumn + furthest - 1 <= kLastSheetColumn) return {};
    return QStringLiteral("The source's columns up to %1 do not fit right of column %2 of the worksheet %3, "
                          "which ends at column %4; nothing was written.")
        .arg(office::columnLetters(furthest), office::columnLetters(added.firstColumn - 1), sheet,
             office::columnLetters(kLastSheetColumn));
}

void writeCells(QXmlStreamWriter& out, const SheetElementNames& names, int row, const AppendedRows& added)
{
    const auto found = added.rows.find(row);
    if (found == added.rows.end()) return;
    for (const AppendedCell& cell : found->second) {
        const int column = added.firstColumn + cell.column - 1;
        const QString formula = cell.formula.isEmpty()
                                    ? QString()
                                    : movedFormula(cell.formula, row - cell.sourceRow, column - cell.column);
        writeCell(out, names, row, column, cell.value, cell.style, formula);
    }
}

void writeRow(QXmlStreamWriter& out, const SheetElementNames& names, int row, const AppendedRows& added)
{
    out.writeStartElement(names.row);
    out.writeAttribute(QStringLiteral("r"), QString::number(row));
    writeCells(out, names, row, added);
    out.writeEndElement();
}

// What the rewriting needs to know of the worksheet before it starts, in
// one reading: the numbers of the rows its sheetData holds, as a reader
// numbers them (a row without "r" follows the one before it), and the
// merged range reaching furthest right over a row that gets cells.
struct SheetOutline
{
    std::set<int> rows;
    MergedReach merged;
};

SheetOutline outlineOf(QIODevice& xmlIn, const AppendedRows& added)
{
    SheetOutline outline;
    QXmlStreamReader in(&xmlIn);
    in.setNamespaceProcessing(false);
    bool inSheetData = false;
    int rowNumber = 0;
    while (!in.atEnd()) {
        const QXmlStreamReader::TokenType token = in.readNext();
        if (token != QXmlStreamReader::StartElement && token != QXmlStreamReader::EndElement) continue;
        const QStringView name = in.qualifiedName();
        const QStringView local = name.mid(name.indexOf(QLatin1Char(':')) + 1);
        if (local == u"sheetData") inSheetData = token == QXmlStreamReader::StartElement;
        if (token != QXmlStreamReader::StartElement) continue;
        if (inSheetData && local == u"row") {
            const QString r = attribute(in, "r");
            rowNumber = r.isEmpty() ? rowNumber + 1 : r.toInt();
            outline.rows.insert(rowNumber);
        } else if (!inSheetData && local == u"mergeCell") {
            const QString ref = attribute(in, "ref");
            const qsizetype colon = ref.indexOf(QLatin1Char(':'));
            const auto first =
                office::parseCellReference(QStringView(ref).left(colon < 0 ? ref.size() : colon));
            const auto corner = office::parseCellReference(QStringView(ref).mid(colon + 1));
            if (!first || !corner) continue;
            const auto written = added.rows.lower_bound(std::min(first->first, corner->first));
            if (written == added.rows.end() || written->first > std::max(first->first, corner->first))
                continue;
            if (corner->second > outline.merged.column) outline.merged = {corner->second, ref};
        }
    }
    return outline;
}

// The worksheet's XML with the appended cells: every other element,
// attribute and text is copied as it stands (names with their prefixes, so
// the namespaces declared stay as they were). A row the sheet holds gets
// its cells in its own element, once, wherever it stands (a sheet's rows
// may be out of order); a row it lacks is written as a new element before
// the first of the sheet's rows that comes after it. New rows take the
// prefix of sheetData, new cells that of the row they join.
Status appendToSheetXml(QIODevice& xmlIn, const std::set<int>& existing, QIODevice& xmlOut,
                        const AppendedRows& added, int lastRow, bool* isProtected)
{
    std::set<int> filled; // rows of the sheet that got their cells
    QXmlStreamReader in(&xmlIn);
    in.setNamespaceProcessing(false);
    QXmlStreamWriter out(&xmlOut);
    auto next = added.rows.begin();
    int depth = 0;
    int rowNumber = 0;
    bool inSheetData = false;
    std::vector<int> openRows;   // row numbers of the open <row> elements (one at most)
    SheetElementNames rowNames;  // for rows added to sheetData
    SheetElementNames cellNames; // for cells added to the open row
    const auto flushRowsBefore = [&](int row) {
        for (; next != added.rows.end() && next->first < row; ++next)
            if (!existing.contains(next->first)) writeRow(out, rowNames, next->first, added);
    };
    while (!in.atEnd()) {
        switch (in.readNext()) {
        case QXmlStreamReader::StartDocument:
            // A part without a declaration stays without one.
            if (in.documentVersion().isEmpty()) break;
            if (in.isStandaloneDocument())
                out.writeStartDocument(in.documentVersion().toString(), true);
            else
                out.writeStartDocument(in.documentVersion().toString());
            break;
        case QXmlStreamReader::StartElement: {
            ++depth;
            const QStringView name = in.qualifiedName();
            const QStringView local = name.mid(name.indexOf(QLatin1Char(':')) + 1);
            if (local == u"sheetProtection") *isProtected = true;
            if (inSheetData && local == u"row") {
                const QString r = attribute(in, "r");
                rowNumber = r.isEmpty() ? rowNumber + 1 : r.toInt();
                flushRowsBefore(rowNumber);
                openRows.push_back(rowNumber);
                cellNames = SheetElementNames(prefixOf(name));
            }
            out.writeStartElement(name.toString());
            for (const QXmlStreamAttribute& a : in.attributes()) {
                // A row that gets cells no longer spans what it said.
                if (inSheetData && local == u"row" && a.qualifiedName() == u"spans") continue;
                if (local == u"dimension" && a.qualifiedName() == u"ref") {
                    out.writeAttribute(
                        QStringLiteral("ref"),
                        QStringLiteral("A1:") +
                            office::cellReference(std::max(lastRow, 1),
                                                  std::min(added.firstColumn + std::max(added.width, 1) - 1,
                                                           kLastSheetColumn)));
                    continue;
                }
                out.writeAttribute(a.qualifiedName().toString(), a.value().toString());
            }
            if (local == u"sheetData") {
                inSheetData = true;
                rowNames = SheetElementNames(prefixOf(name));
            }
            break;
        }
        case QXmlStreamReader::EndElement: {
            const QStringView name = in.qualifiedName();
            const QStringView local = name.mid(name.indexOf(QLatin1Char(':')) + 1);
            if (inSheetData && local == u"row" && !openRows.empty()) {
                if (filled.insert(openRows.back()).second) writeCells(out, cellNames, openRows.back(), added);
                openRows.pop_back();
            } else if (local == u"sheetData") {
                flushRowsBefore(std::numeric_limits<int>::max());
                inSheetData = false;
            }
            out.writeEndElement();
            --depth;
            break;
        }
        case QXmlStreamReader::Characters:
            if (in.isCDATA())
                out.writeCDATA(in.text().toString());
            else if (!in.isWhitespace() || depth > 0)
                out.writeCharacters(in.text().toString());
            break;
        case QXmlStreamReader::Comment:
            out.writeComment(in.text().toString());
            break;
        case QXmlStreamReader::ProcessingInstruction:
            out.writeProcessingInstruction(in.processingInstructionTarget().toString(),
                                           in.processingInstructionData().toString());
            break;
        case QXmlStreamReader::EndDocument:
            out.writeEndDocument();
            break;
        default:
            break;
        }
    }
    if (in.hasError()) return Error(-1, QStringLiteral("The worksheet cannot be read: ") + in.errorString());
    if (out.hasError())
        return Error(-1, QStringLiteral("The worksheet cannot be written: ") + xmlOut.errorString());
    return {};
}

// Reads the worksheet's part as it inflates, through a reader of its own
// (each pass takes from a fresh inflating budget): the part is never held
// whole, however large, and a part that fails to inflate says why.
// The styles part of a package; empty when it has none.
QString stylesPart(const office::ZipPackageReader& zip)
{
    auto rels = zip.part(QStringLiteral("xl/_rels/workbook.xml.rels"));
    if (!rels) return {};
    for (QXmlStreamReader xml(*rels); !xml.atEnd();)
        if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == u"Relationship" &&
            attribute(xml, "Type").endsWith(u"/styles"))
            return office::resolvePart(QStringLiteral("xl/"), attribute(xml, "Target"));
    return {};
}

// Gives the appended cells the destination's indexes of their source
// formats; the destination's styles part, when it gained formats, goes to
// `stylesFile`. A source without a styles part (an .xls) pastes its cells
// in the destination's default format.
Result<bool> carryFormats(const QString& sourceFile, const office::ZipPackageReader& destination,
                          AppendedRows& added, QString* destinationPart, QTemporaryFile& stylesFile)
{
    auto source = office::ZipPackageReader::open(sourceFile);
    const QString sourcePart = source ? stylesPart(*source) : QString();
    *destinationPart = stylesPart(destination);
    if (sourcePart.isEmpty() || destinationPart->isEmpty()) {
        for (auto& [row, cells] : added.rows)
            for (AppendedCell& cell : cells)
                cell.style = 0;
        return false;
    }
    auto sourceStyles = source->part(sourcePart);
    if (!sourceStyles) return sourceStyles.error();
    auto destinationStyles = destination.part(*destinationPart);
    if (!destinationStyles) return destinationStyles.error();
    auto copy = WorkbookStyleCopy::open(*sourceStyles, *destinationStyles);
    if (!copy) return copy.error();
    for (auto& [row, cells] : added.rows)
        for (AppendedCell& cell : cells)
            cell.style = copy->destinationIndex(cell.style);
    if (!copy->changed()) return false;
    const QByteArray bytes = copy->destinationStyles();
    if (!stylesFile.open() || stylesFile.write(bytes) != bytes.size() || !stylesFile.flush())
        return Error(-1, QStringLiteral("The merged workbook's styles cannot be written: %1")
                             .arg(stylesFile.errorString()));
    return true;
}

Status readSheetPart(const QString& file, const QString& part, const std::function<Status(QIODevice&)>& read)
{
    auto zip = office::ZipPackageReader::open(file);
    if (!zip) return zip.error();
    auto device = zip->openPart(part);
    if (!device) return device.error();
    if (!*device) return Error(-1, QStringLiteral("The workbook has no part %1.").arg(part));
    const Status done = read(**device);
    if ((*device)->failed() || (*device)->exceededBudget()) return Error(-1, (*device)->errorString());
    return done;
}

// An old .xls workbook cannot be rewritten: its worksheets' values (with
// their number formats) and the appended cells go into a new .xlsx, which
// takes its name only when whole (written under a temporary name that the
// next export or merge into the folder removes, should this one be killed).
// What the writer of the new workbook holds, as measured with this
// libxlsxwriter in the merge: a sheet written row by row keeps a temporary
// file and its buffers until the workbook is closed (3,000 one-cell sheets
// took 414 MB, 10,000 1,367 MB), a sheet kept whole some 6 KB besides its
// cells, a cell kept some 140 bytes and its text.
constexpr qint64 kRowByRowSheetCost = 144 * 1024;
constexpr qint64 kWholeSheetCost = 8 * 1024;
constexpr qint64 kKeptCellCost = 160;

struct CopyWriting
{
    bool rowByRow = true;
    qint64 bytes = 0; // what the writing holds at most
};

// The cheaper way of writing the workbook's copy: row by row, or its sheets
// kept whole until written (a workbook of thousands of small sheets).
CopyWriting copyWriting(const office::XlsxWorkbookContents& workbook, const AppendedRows& added)
{
    qint64 sheets = 0, kept = 0;
    for (const XlsxSheet& s : workbook.sheets) {
        if (s.isChartSheet) continue;
        ++sheets;
        for (const XlsxCell& cell : s.cells)
            kept += kKeptCellCost +
                    (cell.value.metaType().id() == QMetaType::QString ? 2 * cell.text().size() : 0);
    }
    for (const auto& [row, cells] : added.rows)
        kept += kKeptCellCost * cells.size();
    const qint64 rowByRow = sheets * kRowByRowSheetCost;
    const qint64 whole = sheets * kWholeSheetCost + kept;
    return rowByRow <= whole ? CopyWriting{true, rowByRow} : CopyWriting{false, whole};
}

Status writeMergedCopy(const office::XlsxWorkbookContents& workbook, const XlsxSheet* mergedSheet,
                       const AppendedRows& added, const QString& path, bool rowByRow)
{
    exports::TemporarySibling scratch(path);
    if (!scratch.created()) return scratch.created();
    {
        auto file = exports::PlainWorkbookWriter::create(scratch.path(), rowByRow, path);
        if (!file) return file.error();
        for (const XlsxSheet& s : workbook.sheets) {
            if (s.isChartSheet) continue;
            if (Status started = file->addSheet(s.name); !started) return started;
            const bool merged = &s == mergedSheet;
            const int lastRow = merged ? std::max(s.lastRow, 1) : s.lastRow;
            // Row after row, as the file is written.
            for (int row = 1; row <= lastRow; ++row) {
                for (int column = 1; column <= s.lastColumn; ++column) {
                    const XlsxCell* cell = s.cell(row, column);
                    if (!cell || cell->value.isNull()) continue;
                    if (Status written = file->write(row, column, cell->value, cell->numberFormat); !written)
                        return written;
                }
                const auto appended = merged ? added.rows.find(row) : added.rows.end();
                if (appended == added.rows.end()) continue;
                for (const AppendedCell& cell : appended->second) {
                    if (cell.value.isNull()) continue; // the copy keeps values and number formats only
                    if (Status written = file->write(row, added.firstColumn + cell.column - 1, cell.value,
                                                     cell.numberFormat);
                        !written)
                        return written;
                }
            }
        }
        if (Status closed = file->close(); !closed) return closed;
    }
    return scratch.commit();
}

// Gives `scratch` (an empty file of ours) the content of `file`: a hard
// link where the file system has them, else a copy.
Status holdCopy(const QString& file, const QString& scratch)
{
    const QByteArray from = QFile::encodeName(file);
    const QByteArray to = QFile::encodeName(scratch);
    // link(2) never writes over a name, so one taken meanwhile fails it.
    if (::unlink(to.constData()) == 0 && ::link(from.constData(), to.constData()) == 0) return {};
    QFile in(file);
    QFile out(scratch);
    if (!in.open(QIODevice::ReadOnly))
        return Error(-1, QStringLiteral("%1 cannot be read: %2").arg(file, in.errorString()));
    if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return Error(-1, QStringLiteral("%1 cannot be written: %2").arg(scratch, out.errorString()));
    QByteArray block;
    while (!(block = in.read(1 << 20)).isEmpty())
        if (out.write(block) != block.size())
            return Error(-1, QStringLiteral("%1 cannot be written: %2").arg(scratch, out.errorString()));
    if (in.error() != QFileDevice::NoError)
        return Error(-1, QStringLiteral("%1 cannot be read: %2").arg(file, in.errorString()));
    return {};
}

// Puts each file's bytes in place of a part of the package. libzip copies every
// other part as it is stored (never unpacked into memory) into a new package
// that it writes beside the file it opened, as "<file>.XXXXXX", and renames
// over that file. So the package is opened under a temporary name of ours
// (a link to it): a merge killed meanwhile leaves only names that the next
// export or merge into the folder knows as its own and removes. The new
// package then replaces the old in one rename, keeping its mode; on failure
// the package stays as it was.
Status replaceParts(const QString& file, const std::vector<std::pair<QString, QString>>& parts)
{
    exports::TemporarySibling scratch(file);
    if (!scratch.created()) return scratch.created();
    if (Status held = holdCopy(file, scratch.path()); !held) return held;
    // Failures name the workbook, not the temporary name it is opened under.
    const auto failed = [&file, &scratch](const Error& e) {
        QString why = e.description;
        if (why.startsWith(scratch.path() + QStringLiteral(": "))) why = why.mid(scratch.path().size() + 2);
        return Error(-1, QStringLiteral("%1: %2").arg(file, why));
    };
    auto zip = ZipArchive::open(scratch.path(), ZipArchive::Mode::Update);
    if (!zip) return failed(zip.error());
    const QStringList entries = zip->entryNames();
    for (const auto& [part, bytesFile] : parts) {
        if (!entries.contains(part))
            return Error(-1, QStringLiteral("The workbook has no part %1.").arg(part));
        if (Status replaced = zip->replaceEntryFromFile(part, bytesFile); !replaced)
            return failed(replaced.error());
    }
    if (Status closed = zip->close(); !closed) return failed(closed.error());
    return scratch.commit();
}

} // namespace

Result<QStringList> workbookSheetNames(const QString& file)
{
    return office::readWorksheetNames(file);
}

Result<QStringList> workbookHeaderTexts(const QString& file, int sheet)
{
    return office::readHeaderRow(file, sheet, kListedHeaderChars);
}

MergeOutcome checkWorkbookChoices(const WorkbookMergeRequest& r, WorkbookChoice* concerned)
{
    *concerned = WorkbookChoice::None;
    using C = WorkbookChoice;
    if (r.source.file.isEmpty())
        return refuse(concerned, C::SourceFile, 1228, "SELECT SOURCE EXCEL WORKBOOK!");
    if (r.destination.file.isEmpty())
        return refuse(concerned, C::DestinationFile, 1215, "SELECT DESTINATION EXCEL WORKBOOK!");
    if (!QFileInfo(r.source.file).isFile())
        return refuse(concerned, C::SourceFile, 1243, "SOURCE EXCEL WORKBOOK NOT FOUND!");
    if (!QFileInfo(r.destination.file).isFile())
        return refuse(concerned, C::DestinationFile, 1188, "DESTINATION EXCEL WORKBOOK NOT FOUND!");
    if (r.source.file == r.destination.file || isSameFile(r.source.file, r.destination.file))
        return refuse(concerned, C::DestinationFile, 1240, "SOURCE & DESTINATION WORKBOOK CAN NOT BE SAME!");
    if (r.source.sheet < 0) return refuse(concerned, C::SourceSheet, 1232, "SELECT SOURCE WORKSHEET!");
    if (r.source.key <= 0) return refuse(concerned, C::SourceKey, 1230, "SELECT SOURCE ID COLUMN", " 1!");
    if (r.destination.sheet < 0)
        return refuse(concerned, C::DestinationSheet, 1218, "SELECT DESTINATION WORKSHEET!");
    if (r.destination.key <= 0)
        return refuse(concerned, C::DestinationKey, 1216, "SELECT DESTINATION ID COLUMN", " 1!");
    if (r.source.filter1 > 0 && r.destination.filter1 <= 0)
        return refuse(concerned, C::DestinationFilter1, 1216, "SELECT DESTINATION ID COLUMN", " 2!");
    if (r.source.filter2 > 0 && r.destination.filter2 <= 0)
        return refuse(concerned, C::DestinationFilter2, 1216, "SELECT DESTINATION ID COLUMN", " 3!");
    if (r.destination.filter1 > 0 && r.source.filter1 <= 0)
        return refuse(concerned, C::SourceFilter1, 1230, "SELECT SOURCE ID COLUMN", " 2!");
    if (r.destination.filter2 > 0 && r.source.filter2 <= 0)
        return refuse(concerned, C::SourceFilter2, 1230, "SELECT SOURCE ID COLUMN", " 3!");
    return MergeOutcome::done();
}

AppendedRows appendedRows(const XlsxSheet& source, const XlsxSheet& destination,
                          const WorkbookMergeRequest& r, const std::function<void(int row)>& progress)
{
    AppendedRows added;
    added.firstColumn = destination.lastColumn + 1;
    added.width = source.lastColumn;
    // Each source row's cells that hold a value, gathered in one pass over
    // the cells the sheet keeps (XlsxSheet::key puts the row above the
    // column): walking a row across the last column would visit 16,384
    // columns for one far-right cell. Destination rows that take the same
    // source row share its list.
    QHash<int, QList<AppendedCell>> cellsOfRow;
    QHash<QString, bool> dateFormats; // told once a format, not once a cell
    const auto showsDate = [&](const XlsxCell& cell) {
        if (cell.value.metaType().id() != QMetaType::Double) return false;
        auto known = dateFormats.constFind(cell.numberFormat);
        if (known == dateFormats.constEnd())
            known = dateFormats.insert(cell.numberFormat, office::isDateFormat(cell.numberFormat));
        return *known;
    };
    for (auto it = source.cells.cbegin(); it != source.cells.cend(); ++it)
        // A cell without a value is pasted for its format, as a paste of everything does.
        if (!it->value.isNull() || it->styleIndex > 0)
            cellsOfRow[int(it.key() >> 32)].append(
                {int(it.key() & 0xFFFFFFFFu), it->value, showsDate(*it), it->styleIndex, it->numberFormat,
                 // a shared formula's later cells hold no text of their own
                 it->formula.size() > 1 ? it->formula : QString(), int(it.key() >> 32)});
    for (QList<AppendedCell>& cells : cellsOfRow)
        std::sort(cells.begin(), cells.end(),
                  [](const AppendedCell& a, const AppendedCell& b) { return a.column < b.column; });
    const auto sourceRow = [&](int row) { return cellsOfRow.value(row); };
    added.rows[1] = sourceRow(1);

    // The source rows of each key, in the order a search meets them: from
    // row 2 down, the header row last.
    QHash<QString, QList<int>> rowsOfKey;
    for (int row = 2; row <= source.lastRow; ++row)
        if (const XlsxCell* key = source.cell(row, r.source.key))
            rowsOfKey[keyOf(shownCellText(key))].append(row);
    rowsOfKey[keyOf(shownCellText(source.cell(1, r.source.key)))].append(1);

    const auto filterText = [](const XlsxSheet& sheet, int row, int column) {
        return sameText(shownCellText(sheet.cell(row, column)));
    };
    for (int row = 2; row <= destination.lastRow; ++row) {
        if (progress) progress(row);
        const QString key = shownCellText(destination.cell(row, r.destination.key)).trimmed();
        if (key.isEmpty()) continue;
        const auto found = rowsOfKey.constFind(keyOf(key));
        if (found == rowsOfKey.constEnd()) continue;
        const struct
        {
            int destination;
            int source;
        } filters[] = {{r.destination.filter1, r.source.filter1}, {r.destination.filter2, r.source.filter2}};
        std::optional<int> taken;
        bool rowGivesUp = false;
        for (const int candidate : *found) {
            bool passes = true;
            for (const auto& f : filters) {
                if (f.destination <= 0) continue;
                const QString wanted = filterText(destination, row, f.destination);
                const QString offered = filterText(source, candidate, f.source);
                // An empty filter cell ends the row's search: it gets nothing.
                if (wanted.isEmpty() || offered.isEmpty()) {
                    rowGivesUp = true;
                    break;
                }
                if (wanted != offered) {
                    passes = false;
                    break;
                }
            }
            if (rowGivesUp) break;
            if (passes) {
                taken = candidate;
                break;
            }
        }
        if (taken) added.rows[row] = sourceRow(*taken);
    }
    return added;
}

MergeOutcome mergeWorkbooks(const WorkbookMergeRequest& request, WorkbookMergeReport* report,
                            const std::function<void(int row, int rows)>& progress)
{
    *report = {};
    auto source = readWorkbook(request.source.file);
    if (!source) return MergeOutcome::failed(source.error());
    auto destination = readWorkbook(request.destination.file);
    if (!destination) return MergeOutcome::failed(destination.error());
    const XlsxSheet* from = source->worksheet(request.source.sheet);
    const XlsxSheet* into = destination->worksheet(request.destination.sheet);
    if (!from || !into)
        return MergeOutcome::failed(
            Error(-1, QStringLiteral("The worksheet %1 of %2 is no longer in its workbook.")
                          .arg(from ? request.destination.sheet + 1 : request.source.sheet + 1)
                          .arg(QFileInfo(from ? request.destination.file : request.source.file).fileName())));

    // The bar measures the destination's rows from nothing, also when it
    // has none below its header.
    if (progress) progress(0, into->lastRow);
    AppendedRows added = appendedRows(*from, *into, request, [&](int row) {
        if (progress) progress(row, into->lastRow);
    });

    const QString file = request.destination.file;
    auto zip = office::ZipPackageReader::open(file);
    if (!zip) {
        // Read, so a workbook, but no package: an old .xls.
        const QFileInfo info(file);
        const QString copy = info.dir().filePath(info.completeBaseName() + QStringLiteral("-merged.xlsx"));
        if (const QString overflow = appendedColumnsOverflow(added, into->name); !overflow.isEmpty())
            return cannotWrite(overflow);
        // The copy is written within the memory the workbook may take, as
        // it was read, or not begun.
        const CopyWriting writing = copyWriting(*destination, added);
        office::MemoryBudget budget(office::documentMemoryBudget(info.size()));
        if (!budget.take(writing.bytes))
            return cannotWrite(
                QStringLiteral("The merged copy of %1 cannot be written: %2; nothing was written.")
                    .arg(info.fileName(), budget.refusal()));
        if (Status written = writeMergedCopy(*destination, into, added, copy, writing.rowByRow); !written)
            return MergeOutcome::failed(written.error());
        report->writtenFile = copy;
        report->rowsFilled = int(added.rows.size()) - 1;
        return MergeOutcome::done();
    }
    // Dates are read in the 1900 count; a destination counting from 1904
    // takes them in its own, so that they are its dates once formatted.
    if (destination->date1904)
        for (auto& [row, cells] : added.rows)
            for (AppendedCell& cell : cells)
                if (cell.isDate) cell.value = office::serialTo1904(cell.value.toDouble());
    auto part = sheetPart(*zip, request.destination.sheet, into->name);
    if (!part) return MergeOutcome::failed(part.error());
    // The pasted cells keep their formats, as a paste of everything does.
    QString styles;
    QTemporaryFile stylesFile;
    auto formats = carryFormats(request.source.file, *zip, added, &styles, stylesFile);
    if (!formats) return MergeOutcome::failed(formats.error());
    // The worksheet is read and rewritten as it streams, into a file of its
    // own: a destination holding a large sheet takes no more memory than
    // reading it did.
    SheetOutline outline;
    const Status scanned = readSheetPart(file, *part, [&](QIODevice& xml) {
        outline = outlineOf(xml, added);
        return Status::success();
    });
    if (!scanned) return MergeOutcome::failed(scanned.error());
    const MergedReach& merged = outline.merged;
    added.firstColumn = std::max(added.firstColumn, merged.column + 1);
    if (const QString overflow = appendedColumnsOverflow(added, into->name); !overflow.isEmpty()) {
        if (merged.column + 1 == added.firstColumn)
            return cannotWrite(
                QStringLiteral(
                    "The cells merged in %1 of the worksheet %2 leave no room right of them for the "
                    "source's columns; nothing was written.")
                    .arg(merged.range, into->name));
        return cannotWrite(overflow);
    }
    QTemporaryFile rewritten;
    if (!rewritten.open())
        return MergeOutcome::failed(Error(
            -1, QStringLiteral("The merged worksheet cannot be written: %1").arg(rewritten.errorString())));
    bool isProtected = false;
    if (Status written = readSheetPart(file, *part,
                                       [&](QIODevice& xml) {
                                           return appendToSheetXml(xml, outline.rows, rewritten, added,
                                                                   into->lastRow, &isProtected);
                                       });
        !written)
        return MergeOutcome::failed(written.error());
    if (isProtected)
        return cannotWrite(
            QStringLiteral("The worksheet %1 of %2 is protected against changes; nothing was written.")
                .arg(into->name, QFileInfo(file).fileName()));
    if (!rewritten.flush())
        return MergeOutcome::failed(Error(
            -1, QStringLiteral("The merged worksheet cannot be written: %1").arg(rewritten.errorString())));

    // The workbook is saved in place; until the new file replaces it whole,
    // the old one stays as it was.
    std::vector<std::pair<QString, QString>> parts{{*part, rewritten.fileName()}};
    if (*formats) parts.emplace_back(styles, stylesFile.fileName());
    if (Status saved = replaceParts(file, parts); !saved) return MergeOutcome::failed(saved.error());
    report->writtenFile = file;
    report->rowsFilled = int(added.rows.size()) - 1;
    return MergeOutcome::done();
}

QString movedFormula(const QString& formula, int rows, int columns)
{
    QString out;
    out.reserve(formula.size() + 8);
    const qsizetype n = formula.size();
    const auto isWordChar = [](QChar c) {
        return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('.');
    };
    qsizetype i = 0;
    while (i < n) {
        const QChar c = formula[i];
        // A text in double quotes, and a sheet name in single ones, go as they are.
        if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            qsizetype j = i + 1;
            while (j < n) {
                if (formula[j] == c) {
                    if (j + 1 < n && formula[j + 1] == c) {
                        j += 2;
                        continue;
                    }
                    break;
                }
                ++j;
            }
            out += formula.mid(i, j + 1 - i);
            i = j + 1;
            continue;
        }
        if (c != QLatin1Char('$') && !c.isLetter()) {
            out += c;
            ++i;
            continue;
        }
        if (c.isLetter() && i > 0 && isWordChar(formula[i - 1])) {
            out += c;
            ++i;
            continue;
        }
        // A word: a cell reference ($A$1, AB12) or something else (SUM, TRUE, a name).
        qsizetype j = i;
        const bool columnFixed = formula[j] == QLatin1Char('$');
        if (columnFixed) ++j;
        const qsizetype lettersStart = j;
        while (j < n && j - lettersStart < 3 && formula[j].isLetter() && formula[j].unicode() < 128)
            ++j;
        const QString letters = formula.mid(lettersStart, j - lettersStart).toUpper();
        const bool rowFixed = j < n && formula[j] == QLatin1Char('$');
        if (rowFixed) ++j;
        const qsizetype digitsStart = j;
        while (j < n && formula[j].isDigit())
            ++j;
        const QString digits = formula.mid(digitsStart, j - digitsStart);
        const bool reference = !letters.isEmpty() && !digits.isEmpty() &&
                               (j >= n || !isWordChar(formula[j])) &&
                               (j >= n || formula[j] != QLatin1Char('('));
        if (!reference) {
            // Not a reference: copy the whole word, so that its tail is not read as one.
            qsizetype k = i + (columnFixed ? 1 : 0);
            while (k < n && isWordChar(formula[k]))
                ++k;
            out += formula.mid(i, std::max<qsizetype>(k - i, 1));
            i = std::max<qsizetype>(k, i + 1);
            continue;
        }
        int column = 0;
        for (const QChar letter : letters)
            column = column * 26 + (letter.unicode() - 'A' + 1);
        int row = digits.toInt();
        if (!columnFixed) column += columns;
        if (!rowFixed) row += rows;
        if (column < 1 || column > kLastSheetColumn || row < 1 || row > 1048576) {
            out += QStringLiteral("#REF!");
        } else {
            if (columnFixed) out += QLatin1Char('$');
            out += office::columnLetters(column);
            if (rowFixed) out += QLatin1Char('$');
            out += QString::number(row);
        }
        i = j;
    }
    return out;
}

} // namespace vendrel
