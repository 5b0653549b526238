#include "platform/office/XlsxReader.h"

#include "platform/office/AgileEncryption.h"
#include "platform/office/CompoundFileCheck.h"
#include "platform/office/ZipPackageReader.h"

#include <QDateTime>
#include <QFile>
#include <QRegularExpression>
#include <QXmlStreamReader>

#include <freexl.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace vendrel::office {

namespace {

constexpr int kWorkbookReadError = 1006;
constexpr double EmuPerPoint = 12700.0;
// The largest sheet the format allows.
constexpr int kMaxSheetRows = 1048576;
constexpr int kMaxSheetColumns = 16384;

Error readError(const QString& path, const QString& why)
{
    return Error(kWorkbookReadError, QStringLiteral("Cannot read the workbook %1: %2").arg(path, why));
}

// The relationship id of an element (r:id, whatever the prefix).
QString relationshipId(const QXmlStreamAttributes& attributes)
{
    for (const QXmlStreamAttribute& a : attributes) {
        if (a.name() == u"id" && a.namespaceUri().endsWith(u"relationships")) return a.value().toString();
    }
    return {};
}

// The folder of a part ("xl/worksheets/sheet1.xml" -> "xl/worksheets/").
QString folderOf(const QString& part)
{
    const qsizetype slash = part.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? QString() : part.left(slash + 1);
}

// A relationship target made a part name ("../drawings/drawing1.xml" from
// "xl/worksheets/" -> "xl/drawings/drawing1.xml").
QString resolvePart(const QString& folder, const QString& target)
{
    if (target.startsWith(QLatin1Char('/'))) return target.mid(1);
    QStringList parts = folder.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (const QString& piece : target.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (piece == QLatin1String("..")) {
            if (!parts.isEmpty()) parts.removeLast();
        } else if (piece != QLatin1String(".")) {
            parts.append(piece);
        }
    }
    return parts.join(QLatin1Char('/'));
}

// One workbook's reading: its package and what is left of its budget. Every
// part read takes its bytes from one budget and everything kept (a cell, a
// text, a style, a link) one item from the other, so that neither a large
// part nor many parts, nor many small things, can take more than the whole
// workbook may.
class WorkbookReading
{
public:
    WorkbookReading(const ZipPackageReader& zip, const XlsxReadLimits& limits)
        : zip(zip), m_limits(limits), m_bytesLeft(limits.xmlBytes), m_itemsLeft(limits.items)
    {
    }

    const ZipPackageReader& zip;

    // The part as a device; nullptr when the package lacks it.
    Result<std::unique_ptr<ZipPartDevice>> open(const QString& part)
    {
        Result<std::unique_ptr<ZipPartDevice>> device = zip.openPart(part, &m_bytesLeft);
        if (!device) return Error(kWorkbookReadError, device.error().description);
        return device;
    }

    // One more thing kept; when none is left the parse stops with the reason.
    bool take(QXmlStreamReader& x)
    {
        if (--m_itemsLeft >= 0) return true;
        x.raiseError(
            QStringLiteral("the workbook holds more than %1 cells, texts and styles").arg(m_limits.items));
        return false;
    }

    // How the parse of a part through `x` ended.
    Status outcome(const QXmlStreamReader& x, const ZipPartDevice& device) const
    {
        if (device.exceededBudget())
            return Error(kWorkbookReadError,
                         QStringLiteral("the workbook holds more than %1 MB of text (at the part %2)")
                             .arg(m_limits.xmlBytes / (1024 * 1024))
                             .arg(device.partName()));
        if (device.failed()) return Error(kWorkbookReadError, device.errorString());
        if (x.hasError())
            return Error(kWorkbookReadError, QStringLiteral("%1: %2 at line %3")
                                                 .arg(device.partName(), x.errorString())
                                                 .arg(x.lineNumber()));
        return {};
    }

private:
    XlsxReadLimits m_limits;
    qint64 m_bytesLeft;
    qint64 m_itemsLeft;
};

Error missingPart(const QString& part)
{
    return Error(kWorkbookReadError, QStringLiteral("the part %1 is missing").arg(part));
}

struct Relationship
{
    QString target;
    QString type;
    bool external = false;
};

// The relationships of a part, by id; none when it has no relationship part.
Result<QHash<QString, Relationship>> readRelationships(WorkbookReading& reading, const QString& part)
{
    QHash<QString, Relationship> out;
    const QString relsPart =
        folderOf(part) + QStringLiteral("_rels/") + part.mid(folderOf(part).size()) + QStringLiteral(".rels");
    Result<std::unique_ptr<ZipPartDevice>> device = reading.open(relsPart);
    if (!device) return device.error();
    if (!*device) return out;
    QXmlStreamReader x(device->get());
    while (!x.atEnd()) {
        x.readNext();
        if (!x.isStartElement() || x.name() != u"Relationship" || !reading.take(x)) continue;
        const QXmlStreamAttributes a = x.attributes();
        out.insert(a.value(QLatin1String("Id")).toString(),
                   {a.value(QLatin1String("Target")).toString(), a.value(QLatin1String("Type")).toString(),
                    a.value(QLatin1String("TargetMode")) == u"External"});
    }
    if (Status s = reading.outcome(x, **device); !s) return s.error();
    return out;
}

std::optional<unsigned> rgbOf(const QXmlStreamAttributes& a)
{
    const QStringView rgb = a.value(QLatin1String("rgb"));
    if (rgb.size() < 6) return std::nullopt;
    bool ok = false;
    const unsigned v = rgb.right(6).toUInt(&ok, 16);
    return ok ? std::optional<unsigned>(v) : std::nullopt;
}

struct CellStyle
{
    QString numberFormat = QStringLiteral("General");
    std::optional<unsigned> fill;
    bool bold = false;
};

struct Styles
{
    QList<CellStyle> cellStyles;
    QList<std::optional<unsigned>> differentialFills;
};

QString builtInNumberFormat(int id)
{
    switch (id) {
    case 0:
        return QStringLiteral("General");
    case 1:
        return QStringLiteral("0");
    case 2:
        return QStringLiteral("0.00");
    case 3:
        return QStringLiteral("#,##0");
    case 4:
        return QStringLiteral("#,##0.00");
    case 9:
        return QStringLiteral("0%");
    case 10:
        return QStringLiteral("0.00%");
    case 14:
        return QStringLiteral("mm-dd-yy");
    case 15:
        return QStringLiteral("d-mmm-yy");
    case 22:
        return QStringLiteral("m/d/yy h:mm");
    case 49:
        return QStringLiteral("@");
    default:
        return QStringLiteral("General");
    }
}

// The styles part. A font or fill is written to only while its own element
// is open: styles nest elements where they do not belong (a dxf inside a
// fill), and an element closing early must not leave a write aimed at
// nothing.
Result<Styles> readStyles(WorkbookReading& reading, const QString& part)
{
    Result<std::unique_ptr<ZipPartDevice>> device = reading.open(part);
    if (!device) return device.error();
    if (!*device) return missingPart(part);
    Styles styles;
    QHash<int, QString> numberFormats;
    QList<bool> boldFonts;
    QList<std::optional<unsigned>> fills;
    QXmlStreamReader x(device->get());
    QString section;
    qsizetype openFont = -1; // index into boldFonts, -1 outside a cell font
    qsizetype openFill = -1; // index into fills, -1 outside a cell fill
    bool inFill = false;
    int dxfDepth = 0;
    std::optional<unsigned> differentialFill;
    while (!x.atEnd()) {
        x.readNext();
        const QStringView name = x.name();
        if (x.isStartElement()) {
            const QXmlStreamAttributes a = x.attributes();
            if (name == u"numFmt") {
                if (!reading.take(x)) break;
                numberFormats.insert(a.value(QLatin1String("numFmtId")).toInt(),
                                     a.value(QLatin1String("formatCode")).toString());
            } else if (name == u"fonts" || name == u"fills" || name == u"cellXfs" || name == u"dxfs" ||
                       name == u"cellStyleXfs") {
                section = name.toString();
            } else if (name == u"dxf") {
                if (dxfDepth++ == 0) differentialFill.reset();
            } else if (name == u"font" && section == u"fonts" && dxfDepth == 0) {
                if (!reading.take(x)) break;
                boldFonts.append(false);
                openFont = boldFonts.size() - 1;
            } else if (name == u"b" && openFont >= 0) {
                const QStringView val = a.value(QLatin1String("val"));
                boldFonts[openFont] = val.isEmpty() || val == u"1" || val == u"true";
            } else if (name == u"fill") {
                inFill = true;
                if (dxfDepth == 0) {
                    if (!reading.take(x)) break;
                    fills.append(std::nullopt);
                    openFill = fills.size() - 1;
                }
            } else if (inFill && (name == u"fgColor" || name == u"bgColor")) {
                const std::optional<unsigned> rgb = rgbOf(a);
                // A differential fill carries its colour as bgColor; a cell
                // fill as fgColor of a solid pattern.
                if (dxfDepth > 0 && name == u"bgColor" && rgb) differentialFill = rgb;
                if (dxfDepth == 0 && openFill >= 0 && name == u"fgColor" && rgb) fills[openFill] = rgb;
            } else if (name == u"xf" && section == u"cellXfs") {
                if (!reading.take(x)) break;
                CellStyle style;
                const int formatId = a.value(QLatin1String("numFmtId")).toInt();
                style.numberFormat = numberFormats.value(formatId, builtInNumberFormat(formatId));
                const int fontId = a.value(QLatin1String("fontId")).toInt();
                const int fillId = a.value(QLatin1String("fillId")).toInt();
                style.bold = fontId >= 0 && fontId < boldFonts.size() && boldFonts[fontId];
                if (fillId >= 0 && fillId < fills.size()) style.fill = fills[fillId];
                styles.cellStyles.append(style);
            }
        } else if (x.isEndElement()) {
            if (name == u"font") openFont = -1;
            if (name == u"fill") {
                inFill = false;
                openFill = -1;
            }
            if (name == u"dxf" && dxfDepth > 0 && --dxfDepth == 0) {
                if (!reading.take(x)) break;
                styles.differentialFills.append(differentialFill);
            }
        }
    }
    if (Status s = reading.outcome(x, **device); !s) return s.error();
    return styles;
}

// The text of a shared string item or an inline string: its <t> pieces
// joined. Runs hold their text one level down; elements nested deeper than
// any string is written are refused before the parse wades through them.
QString readStringItem(QXmlStreamReader& x, QStringView endName)
{
    constexpr int kMaxDepth = 16;
    QString text;
    int depth = 0;
    while (!x.atEnd()) {
        x.readNext();
        if (x.isStartElement() && x.name() == u"t") {
            text += x.readElementText();
        } else if (x.isStartElement() && (x.name() == u"rPh")) {
            x.skipCurrentElement();
        } else if (x.isStartElement() && ++depth > kMaxDepth) {
            x.raiseError(QStringLiteral("a text nests its elements more than %1 deep").arg(kMaxDepth));
        } else if (x.isEndElement() && x.name() == endName) {
            break;
        } else if (x.isEndElement()) {
            --depth;
        }
    }
    return text;
}

// The shared strings; a part that cannot be read whole is an error, as the
// cells that name its texts would otherwise read as empty.
Result<QStringList> readSharedStrings(WorkbookReading& reading, const QString& part)
{
    Result<std::unique_ptr<ZipPartDevice>> device = reading.open(part);
    if (!device) return device.error();
    if (!*device) return missingPart(part);
    QStringList strings;
    QXmlStreamReader x(device->get());
    while (!x.atEnd()) {
        x.readNext();
        if (x.isStartElement() && x.name() == u"si" && reading.take(x))
            strings.append(readStringItem(x, u"si"));
    }
    if (Status s = reading.outcome(x, **device); !s) return s.error();
    return strings;
}

// One range of a "sqref" or "ref" text ("B12:F12" or "B12").
std::pair<int, int> columnFromRow(QStringView ref)
{
    const auto cell = parseCellReference(ref);
    return cell ? *cell : std::pair<int, int>{0, 0};
}

// A zero-based anchor index of a drawing made a row or column number; 0
// (unknown) for one outside the sheet.
int anchorPosition(const QString& text, int limit)
{
    bool ok = false;
    const int index = text.trimmed().toInt(&ok);
    return ok && index >= 0 && index < limit ? index + 1 : 0;
}

Status readChartPart(WorkbookReading& reading, XlsxDrawingObject& object)
{
    Result<std::unique_ptr<ZipPartDevice>> device = reading.open(object.chartPart);
    if (!device) return device.error();
    if (!*device) return {};
    QXmlStreamReader x(device->get());
    bool inSeries = false;
    bool inSeriesShape = false;
    bool inFill = false;
    bool inValues = false;
    int depthInSeries = 0;
    while (!x.atEnd()) {
        x.readNext();
        const QStringView name = x.name();
        if (x.isStartElement()) {
            if (name == u"title") object.hasTitle = true;
            if (name == u"autoTitleDeleted" && x.attributes().value(QLatin1String("val")) == u"0")
                object.hasTitle = true;
            if (name == u"ser") {
                if (!reading.take(x)) break;
                inSeries = true;
                depthInSeries = 0;
                object.seriesFills.append(std::nullopt);
                object.seriesValues.append(QString());
            } else if (inSeries) {
                ++depthInSeries;
                if (name == u"spPr" && depthInSeries == 1) inSeriesShape = true;
                if (inSeriesShape && name == u"solidFill") inFill = true;
                if (inFill && name == u"srgbClr") {
                    bool ok = false;
                    const unsigned v = x.attributes().value(QLatin1String("val")).toUInt(&ok, 16);
                    if (ok && !object.seriesFills.last()) object.seriesFills.last() = v;
                }
                if (name == u"val") inValues = true;
                if (inValues && name == u"f")
                    object.seriesValues.last() = x.readElementText(), --depthInSeries;
            }
        } else if (x.isEndElement()) {
            if (name == u"ser") {
                inSeries = false;
            } else if (inSeries) {
                --depthInSeries;
                if (name == u"spPr" && depthInSeries == 0) inSeriesShape = false;
                if (name == u"solidFill") inFill = false;
                if (name == u"val") inValues = false;
            }
        }
    }
    return reading.outcome(x, **device);
}

Status readDrawing(WorkbookReading& reading, const QString& part, XlsxSheet& sheet)
{
    Result<std::unique_ptr<ZipPartDevice>> device = reading.open(part);
    if (!device) return device.error();
    if (!*device) return {};
    const Result<QHash<QString, Relationship>> rels = readRelationships(reading, part);
    if (!rels) return rels.error();
    QXmlStreamReader x(device->get());
    XlsxDrawingObject object;
    bool inFrom = false;
    bool inAnchor = false;
    while (!x.atEnd()) {
        x.readNext();
        const QStringView name = x.name();
        if (x.isStartElement()) {
            if (name == u"twoCellAnchor" || name == u"oneCellAnchor" || name == u"absoluteAnchor") {
                inAnchor = true;
                object = {};
            } else if (name == u"from") {
                inFrom = true;
            } else if (inFrom && name == u"col") {
                object.column = anchorPosition(x.readElementText(), kMaxSheetColumns);
            } else if (inFrom && name == u"row") {
                object.row = anchorPosition(x.readElementText(), kMaxSheetRows);
            } else if (inAnchor && name == u"ext" && x.attributes().hasAttribute(QLatin1String("cx"))) {
                object.widthPoints = x.attributes().value(QLatin1String("cx")).toDouble() / EmuPerPoint;
                object.heightPoints = x.attributes().value(QLatin1String("cy")).toDouble() / EmuPerPoint;
            } else if (name == u"chart") {
                object.isChart = true;
                const Relationship rel = rels->value(relationshipId(x.attributes()));
                object.chartPart = resolvePart(folderOf(part), rel.target);
            }
        } else if (x.isEndElement()) {
            if (name == u"from") inFrom = false;
            if (name == u"twoCellAnchor" || name == u"oneCellAnchor" || name == u"absoluteAnchor") {
                inAnchor = false;
                if (!reading.take(x)) break;
                if (object.isChart) {
                    if (Status s = readChartPart(reading, object); !s) return s;
                }
                sheet.drawings.append(object);
            }
        }
    }
    return reading.outcome(x, **device);
}

// A cell worth keeping: one with a value, a formula or a format of its own.
// Sheets can hold millions of bare <c/> elements.
bool holdsSomething(const XlsxCell& cell)
{
    return !cell.value.isNull() || !cell.formula.isEmpty() || cell.fill || cell.bold ||
           cell.numberFormat != u"General";
}

// The row number of <row r="...">, or the one after `previous`; nothing for
// a row outside the sheet.
std::optional<int> rowNumber(const QXmlStreamAttributes& a, int previous)
{
    if (!a.hasAttribute(QLatin1String("r"))) {
        if (previous >= kMaxSheetRows) return std::nullopt;
        return previous + 1;
    }
    bool ok = false;
    const int row = a.value(QLatin1String("r")).toInt(&ok);
    if (!ok || row < 1 || row > kMaxSheetRows) return std::nullopt;
    return row;
}

Status readSheet(WorkbookReading& reading, const QString& part, const QStringList& strings,
                 const QString& stringsPart, const Styles& styles, XlsxSheet& sheet)
{
    Result<std::unique_ptr<ZipPartDevice>> device = reading.open(part);
    if (!device) return device.error();
    if (!*device) return missingPart(part);
    const Result<QHash<QString, Relationship>> rels = readRelationships(reading, part);
    if (!rels) return rels.error();
    QXmlStreamReader x(device->get());
    int row = 0;
    int column = 0;
    // A valid sheet's column ranges do not overlap, so together they span
    // the sheet's columns at most once; more is a sheet gone wrong, and its
    // further widths are not kept.
    int columnsSpanned = 0;
    QStringList drawingParts;
    while (!x.atEnd()) {
        x.readNext();
        if (!x.isStartElement()) continue;
        const QStringView name = x.name();
        const QXmlStreamAttributes a = x.attributes();
        if (name == u"row") {
            const std::optional<int> number = rowNumber(a, row);
            if (!number) {
                x.raiseError(QStringLiteral("a row lies beyond the sheet's last row %1").arg(kMaxSheetRows));
                break;
            }
            row = *number;
            column = 0;
            if (a.value(QLatin1String("customHeight")) == u"1" || a.hasAttribute(QLatin1String("ht")))
                sheet.rowHeights.insert(row, a.value(QLatin1String("ht")).toDouble());
        } else if (name == u"col") {
            const int first = std::max(a.value(QLatin1String("min")).toInt(), 1);
            const int last = std::min(a.value(QLatin1String("max")).toInt(), kMaxSheetColumns);
            if (first > last || columnsSpanned + (last - first + 1) > kMaxSheetColumns) continue;
            columnsSpanned += last - first + 1;
            for (int c = first; c <= last; ++c)
                sheet.columnWidths.insert(c, a.value(QLatin1String("width")).toDouble());
        } else if (name == u"c") {
            if (a.hasAttribute(QLatin1String("r"))) {
                const auto at = parseCellReference(a.value(QLatin1String("r")));
                if (!at || at->first > kMaxSheetRows) {
                    x.raiseError(QStringLiteral("the cell reference \"%1\" lies outside the sheet")
                                     .arg(a.value(QLatin1String("r")).left(20)));
                    break;
                }
                row = at->first;
                column = at->second;
            } else if (++column > kMaxSheetColumns) {
                x.raiseError(
                    QStringLiteral("row %1 holds more than %2 columns").arg(row).arg(kMaxSheetColumns));
                break;
            }
            XlsxCell cell;
            const int styleIndex = a.value(QLatin1String("s")).toInt();
            if (styleIndex >= 0 && styleIndex < styles.cellStyles.size()) {
                const CellStyle& style = styles.cellStyles[styleIndex];
                cell.numberFormat = style.numberFormat;
                cell.fill = style.fill;
                cell.bold = style.bold;
            }
            const QString type = a.value(QLatin1String("t")).toString();
            QString raw;
            bool hasRaw = false;
            while (!x.atEnd()) {
                x.readNext();
                if (x.isEndElement() && x.name() == u"c") break;
                if (!x.isStartElement()) continue;
                if (x.name() == u"f") {
                    cell.formula = QLatin1Char('=') + x.readElementText();
                } else if (x.name() == u"v") {
                    raw = x.readElementText();
                    hasRaw = true;
                } else if (x.name() == u"is") {
                    raw = readStringItem(x, u"is");
                    hasRaw = true;
                }
            }
            if (x.hasError()) break;
            if (hasRaw) {
                if (type == u"s") {
                    bool ok = false;
                    const int index = raw.toInt(&ok);
                    if (!ok || index < 0 || index >= strings.size()) {
                        x.raiseError(
                            QStringLiteral("the cell %1 names text %2, which %3 does not hold")
                                .arg(cellReference(row, column), raw.left(20),
                                     stringsPart.isEmpty() ? QStringLiteral("the workbook") : stringsPart));
                        break;
                    }
                    cell.value = strings[index];
                } else if (type == u"str" || type == u"inlineStr" || type == u"e") {
                    cell.value = raw;
                } else if (type == u"b") {
                    cell.value = raw == u"1";
                } else {
                    bool ok = false;
                    const double v = raw.toDouble(&ok);
                    if (ok) cell.value = v;
                }
            }
            sheet.lastRow = std::max(sheet.lastRow, row);
            sheet.lastColumn = std::max(sheet.lastColumn, column);
            if (!holdsSomething(cell)) continue;
            if (!reading.take(x)) break;
            sheet.cells.insert(XlsxSheet::key(row, column), cell);
        } else if (name == u"conditionalFormatting") {
            const QString range = a.value(QLatin1String("sqref")).toString();
            while (!x.atEnd()) {
                x.readNext();
                if (x.isEndElement() && x.name() == u"conditionalFormatting") break;
                if (x.isStartElement() && x.name() == u"cfRule" && reading.take(x)) {
                    XlsxConditionalRule rule;
                    rule.range = range;
                    const QXmlStreamAttributes ra = x.attributes();
                    rule.type = ra.value(QLatin1String("type")).toString();
                    rule.op = ra.value(QLatin1String("operator")).toString();
                    rule.priority = ra.value(QLatin1String("priority")).toInt();
                    const int dxf = ra.hasAttribute(QLatin1String("dxfId"))
                                        ? ra.value(QLatin1String("dxfId")).toInt()
                                        : -1;
                    if (dxf >= 0 && dxf < styles.differentialFills.size())
                        rule.fill = styles.differentialFills[dxf];
                    while (!x.atEnd()) {
                        x.readNext();
                        if (x.isEndElement() && x.name() == u"cfRule") break;
                        if (x.isStartElement() && x.name() == u"formula")
                            rule.formulas.append(x.readElementText());
                    }
                    sheet.conditionalRules.append(rule);
                }
            }
        } else if (name == u"hyperlink") {
            if (!reading.take(x)) break;
            const auto at =
                columnFromRow(a.value(QLatin1String("ref")).toString().section(QLatin1Char(':'), 0, 0));
            const QString id = relationshipId(a);
            const QString target = id.isEmpty()
                                       ? QLatin1Char('#') + a.value(QLatin1String("location")).toString()
                                       : rels->value(id).target;
            sheet.links.insert(XlsxSheet::key(at.first, at.second), target);
        } else if (name == u"drawing") {
            const Relationship rel = rels->value(relationshipId(a));
            if (!rel.target.isEmpty() && reading.take(x))
                drawingParts.append(resolvePart(folderOf(part), rel.target));
        }
    }
    if (Status s = reading.outcome(x, **device); !s) return s;
    for (const QString& drawing : drawingParts) {
        if (Status s = readDrawing(reading, drawing, sheet); !s) return s;
    }
    return {};
}

} // namespace

const XlsxCell* XlsxSheet::cell(int row, int column) const
{
    const auto it = cells.constFind(key(row, column));
    return it == cells.constEnd() ? nullptr : &*it;
}

QString XlsxSheet::text(int row, int column) const
{
    const XlsxCell* c = cell(row, column);
    return c ? c->text() : QString();
}

const XlsxSheet* XlsxWorkbookContents::sheet(const QString& name) const
{
    for (const XlsxSheet& s : sheets) {
        if (s.name == name) return &s;
    }
    return nullptr;
}

QStringList XlsxWorkbookContents::sheetNames() const
{
    QStringList names;
    for (const XlsxSheet& s : sheets)
        names.append(s.name);
    return names;
}

std::optional<std::pair<int, int>> parseCellReference(QStringView reference)
{
    qsizetype i = 0;
    int column = 0;
    if (i < reference.size() && reference[i] == u'$') ++i;
    while (i < reference.size() && reference[i].isLetter() && reference[i].unicode() < 128) {
        column = column * 26 + (reference[i].toUpper().unicode() - 'A' + 1);
        if (column > 16384) return std::nullopt;
        ++i;
    }
    if (i < reference.size() && reference[i] == u'$') ++i;
    bool ok = false;
    const int row = reference.mid(i).toInt(&ok);
    if (column == 0 || !ok || row <= 0 || !reference.mid(i).front().isDigit()) return std::nullopt;
    return std::pair<int, int>{row, column};
}

QString columnLetters(int column)
{
    QString letters;
    while (column > 0) {
        const int rest = (column - 1) % 26;
        letters.prepend(QChar(u'A' + rest));
        column = (column - 1) / 26;
    }
    return letters;
}

QString cellReference(int row, int column)
{
    return columnLetters(column) + QString::number(row);
}

namespace {

// Excel counts days from 30 December 1899 (its 1900 leap-year slip included).
QDateTime excelDate(double serial)
{
    const QDateTime epoch(QDate(1899, 12, 30), QTime(0, 0));
    return epoch.addMSecs(qint64(std::llround(serial * 86400000.0)));
}

bool isDateFormat(const QString& format)
{
    if (format == u"General" || format == u"@") return false;
    QString bare = format;
    bare.remove(QRegularExpression(QStringLiteral("\\[^\\]|\"[^\"]*\"|\\[[^\\]]*\\]")));
    return bare.contains(QLatin1Char('y'), Qt::CaseInsensitive) ||
           bare.contains(QLatin1Char('d'), Qt::CaseInsensitive);
}

// Rows times columns of a sheet read as a table: a dense sheet at the
// reader's limit fits; a few cells strewn to the sheet's far corners do not.
constexpr qint64 kMaxRecordsetValues = 8'000'000;

// The text a text column gives a number: the C locale, up to 15 significant digits.
QString numberText(double v)
{
    return QString::number(v, 'g', 15);
}

} // namespace

Result<Recordset> worksheetRecordset(const XlsxSheet& sheet, bool headerRow)
{
    const int firstRow = headerRow ? 2 : 1;
    const int width = std::clamp(sheet.lastColumn, 0, kMaxSheetColumns);
    enum class Kind
    {
        Unknown,
        Number,
        Date,
        Boolean,
        Text
    };
    // Only the cells there are are walked, row by row: a sheet may name its
    // last cell far beyond the few it holds.
    struct PlacedCell
    {
        int row;
        int column;
        const XlsxCell* cell;
    };
    std::vector<PlacedCell> placed;
    QList<Kind> kinds(width, Kind::Unknown);
    for (auto it = sheet.cells.cbegin(); it != sheet.cells.cend(); ++it) {
        const int row = int(it.key() >> 32);
        const int column = int(it.key() & 0xFFFFFFFFu);
        if (row < firstRow || column < 1 || column > width) continue;
        const XlsxCell& cell = it.value();
        if (cell.value.isNull() && cell.formula.isEmpty()) continue;
        placed.push_back({row, column, &cell});
        if (cell.value.isNull()) continue;
        const int type = cell.value.metaType().id();
        const Kind here = type == QMetaType::Double
                              ? (isDateFormat(cell.numberFormat) ? Kind::Date : Kind::Number)
                          : type == QMetaType::Bool ? Kind::Boolean
                                                    : Kind::Text;
        Kind& kind = kinds[column - 1];
        kind = kind == Kind::Unknown || kind == here ? here : Kind::Text;
    }
    std::sort(placed.begin(), placed.end(), [](const PlacedCell& a, const PlacedCell& b) {
        return a.row != b.row ? a.row < b.row : a.column < b.column;
    });
    qint64 rowsWithCells = 0;
    for (std::size_t i = 0; i < placed.size(); ++i)
        if (i == 0 || placed[i].row != placed[i - 1].row) ++rowsWithCells;
    if (rowsWithCells * width > kMaxRecordsetValues)
        return Error(
            kWorkbookReadError,
            QStringLiteral("The sheet %1 spreads %2 cells over %3 rows of %4 columns: too many values "
                           "to read as a table.")
                .arg(sheet.name)
                .arg(placed.size())
                .arg(rowsWithCells)
                .arg(width));

    QList<RecordsetField> fields;
    for (int c = 1; c <= width; ++c) {
        QString name = headerRow ? sheet.text(1, c).trimmed() : QString();
        if (name.isEmpty()) name = QStringLiteral("F") + QString::number(c);
        const Kind kind = kinds[c - 1];
        const FieldType type = kind == Kind::Number    ? FieldType::Double
                               : kind == Kind::Date    ? FieldType::Date
                               : kind == Kind::Boolean ? FieldType::Boolean
                                                       : FieldType::LongText;
        fields.append(
            {name, type, type == FieldType::LongText ? UnlimitedFieldSize : fixedFieldSize(type), true});
    }
    Recordset rs = Recordset::inMemory(fields);
    for (std::size_t i = 0; i < placed.size();) {
        QVariantList values(width);
        bool any = false;
        const int row = placed[i].row;
        for (; i < placed.size() && placed[i].row == row; ++i) {
            const XlsxCell* cell = placed[i].cell;
            QVariant v = cell->value;
            // A formula whose result was never cached still makes a record.
            if (!cell->formula.isEmpty()) any = true;
            if (!v.isNull() && v.toString().isEmpty()) v = QVariant();
            if (!v.isNull()) {
                any = true;
                const Kind kind = kinds[placed[i].column - 1];
                if (kind == Kind::Date) v = excelDate(v.toDouble());
                if (kind == Kind::Text && v.metaType().id() == QMetaType::Double)
                    v = numberText(v.toDouble());
                if (kind == Kind::Text && v.metaType().id() == QMetaType::Bool)
                    v = v.toBool() ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
            }
            values[placed[i].column - 1] = v;
        }
        if (!any) continue;
        rs.addNew();
        for (int c = 0; c < values.size(); ++c)
            rs.setValue(c, values[c]);
    }
    if (Status s = rs.updateBatch(); !s) return s.error();
    rs.moveFirst();
    return rs;
}

Result<XlsxWorkbookContents> readXlsxWorkbook(const QString& path, const XlsxReadLimits& limits)
{
    QFile probe(path);
    if (probe.open(QIODevice::ReadOnly) && isCompoundFile(probe.read(8)))
        return readError(path, QStringLiteral("it is encrypted or no .xlsx workbook"));
    probe.close();
    Result<ZipPackageReader> zip = ZipPackageReader::open(path);
    if (!zip) return readError(path, zip.error().description);
    WorkbookReading reading(*zip, limits);

    const QString workbookPart = QStringLiteral("xl/workbook.xml");
    const Result<QHash<QString, Relationship>> rels = readRelationships(reading, workbookPart);
    if (!rels) return readError(path, rels.error().description);

    QStringList strings;
    QString stringsPart;
    Styles styles;
    for (const Relationship& rel : *rels) {
        const QString part = resolvePart(QStringLiteral("xl/"), rel.target);
        if (rel.type.endsWith(u"/sharedStrings")) {
            Result<QStringList> read = readSharedStrings(reading, part);
            if (!read) return readError(path, read.error().description);
            strings = std::move(*read);
            stringsPart = part;
        } else if (rel.type.endsWith(u"/styles")) {
            Result<Styles> read = readStyles(reading, part);
            if (!read) return readError(path, read.error().description);
            styles = std::move(*read);
        }
    }

    Result<std::unique_ptr<ZipPartDevice>> workbook = reading.open(workbookPart);
    if (!workbook) return readError(path, workbook.error().description);
    if (!*workbook) return readError(path, QStringLiteral("it has no workbook part"));
    // The sheets are listed before any is read: two sheets naming one part
    // would read it twice.
    struct SheetEntry
    {
        QString name;
        QString part;
        bool isChartSheet;
    };
    std::vector<SheetEntry> entries;
    QHash<QString, QString> sheetOfPart;
    QXmlStreamReader x(workbook->get());
    while (!x.atEnd()) {
        x.readNext();
        if (!x.isStartElement() || x.name() != u"sheet" || !reading.take(x)) continue;
        const QString name = x.attributes().value(QLatin1String("name")).toString();
        const Relationship rel = rels->value(relationshipId(x.attributes()));
        const QString part = resolvePart(QStringLiteral("xl/"), rel.target);
        if (const auto seen = sheetOfPart.constFind(part); seen != sheetOfPart.constEnd())
            return readError(
                path, QStringLiteral("the sheets %1 and %2 both name the part %3").arg(*seen, name, part));
        sheetOfPart.insert(part, name);
        entries.push_back({name, part, rel.type.endsWith(u"/chartsheet")});
    }
    if (Status s = reading.outcome(x, **workbook); !s) return readError(path, s.error().description);

    XlsxWorkbookContents contents;
    for (const SheetEntry& entry : entries) {
        XlsxSheet sheet;
        sheet.name = entry.name;
        sheet.isChartSheet = entry.isChartSheet;
        if (Status s = readSheet(reading, entry.part, strings, stringsPart, styles, sheet); !s)
            return readError(path, s.error().description);
        contents.sheets.append(std::move(sheet));
    }
    return contents;
}

} // namespace vendrel::office

// ---- BIFF workbooks -------------------------------------------------------

namespace vendrel::office {

namespace {

// FreeXL hands dates and times as text; the .xlsx side holds them as Excel
// day numbers with a date format, so they are turned back into one.
std::optional<double> excelSerial(const char* text)
{
    const QString t = QString::fromUtf8(text);
    const QDateTime epoch(QDate(1899, 12, 30), QTime(0, 0));
    QDateTime when = QDateTime::fromString(t, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (!when.isValid()) when = QDateTime(QDate::fromString(t, QStringLiteral("yyyy-MM-dd")), QTime(0, 0));
    if (!when.isValid()) {
        const QTime time = QTime::fromString(t, QStringLiteral("HH:mm:ss"));
        if (!time.isValid()) return std::nullopt;
        return time.msecsSinceStartOfDay() / 86400000.0;
    }
    return epoch.msecsTo(when) / 86400000.0;
}

// The largest sheet of a BIFF8 workbook.
constexpr unsigned kMaxBiffRows = 65536;
constexpr unsigned kMaxBiffColumns = 256;

class FreeXlHandle
{
public:
    ~FreeXlHandle()
    {
        if (handle) freexl_close(handle);
    }
    const void* handle = nullptr;
};

} // namespace

Result<XlsxWorkbookContents> readXlsWorkbook(const QString& path)
{
    // FreeXL trusts the container's chains and sizes; it is handed only a
    // file whose structure holds together.
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            if (!file.exists()) return readError(path, QStringLiteral("the file does not exist"));
            return readError(path, file.errorString());
        }
        const qint64 size = file.size();
        const uchar* mapped = size > 0 ? file.map(0, size) : nullptr;
        if (!mapped)
            return readError(path, QStringLiteral("it is damaged or no Excel workbook: it cannot be read"));
        const Result<QStringList> streams =
            checkCompoundFile(QByteArrayView(reinterpret_cast<const char*>(mapped), size));
        file.unmap(const_cast<uchar*>(mapped));
        if (!streams)
            return readError(
                path,
                QStringLiteral("it is damaged or no Excel workbook: %1").arg(streams.error().description));
        if (!streams->contains(QStringLiteral("Workbook")) && !streams->contains(QStringLiteral("Book")))
            return readError(path,
                             QStringLiteral("it is encrypted, damaged or no Excel workbook: it holds no "
                                            "workbook stream"));
    }
    FreeXlHandle xls;
    const int opened = freexl_open(QFile::encodeName(path).constData(), &xls.handle);
    if (opened == FREEXL_FILE_NOT_FOUND) return readError(path, QStringLiteral("the file does not exist"));
    if (opened != FREEXL_OK)
        return readError(path, QStringLiteral("it is encrypted, damaged or no Excel workbook"));
    unsigned int password = 0;
    if (freexl_get_info(xls.handle, FREEXL_BIFF_PASSWORD, &password) == FREEXL_OK &&
        password == FREEXL_BIFF_OBFUSCATED)
        return readError(path, QStringLiteral("it is protected by a password"));
    unsigned int sheetCount = 0;
    if (freexl_get_info(xls.handle, FREEXL_BIFF_SHEET_COUNT, &sheetCount) != FREEXL_OK)
        return readError(path, QStringLiteral("it is damaged: its sheets cannot be listed"));
    // Every workbook holds a sheet; none listed means the list was lost.
    if (sheetCount == 0) return readError(path, QStringLiteral("it is damaged: it lists no sheets"));

    XlsxWorkbookContents contents;
    for (unsigned short index = 0; index < sheetCount; ++index) {
        const char* name = nullptr;
        if (freexl_get_worksheet_name(xls.handle, index, &name) != FREEXL_OK ||
            freexl_select_active_worksheet(xls.handle, index) != FREEXL_OK)
            return readError(path, QStringLiteral("sheet %1 cannot be read").arg(index + 1));
        XlsxSheet sheet;
        sheet.name = QString::fromUtf8(name);
        unsigned int rows = 0;
        unsigned short columns = 0;
        if (freexl_worksheet_dimensions(xls.handle, &rows, &columns) != FREEXL_OK)
            return readError(path, QStringLiteral("the sheet %1 cannot be read").arg(sheet.name));
        // The sheet's size as its header says, walked cell by cell below: no
        // more than the format holds.
        if (rows > kMaxBiffRows || columns > kMaxBiffColumns)
            return readError(path, QStringLiteral("it is damaged: the sheet %1 claims %2 rows of %3 columns")
                                       .arg(sheet.name)
                                       .arg(rows)
                                       .arg(columns));
        for (unsigned int r = 0; r < rows; ++r) {
            for (unsigned short c = 0; c < columns; ++c) {
                FreeXL_CellValue value;
                if (freexl_get_cell_value(xls.handle, r, c, &value) != FREEXL_OK)
                    return readError(path, QStringLiteral("the cell %1 of %2 cannot be read")
                                               .arg(cellReference(int(r) + 1, c + 1), sheet.name));
                XlsxCell cell;
                switch (value.type) {
                case FREEXL_CELL_INT:
                    cell.value = double(value.value.int_value);
                    break;
                case FREEXL_CELL_DOUBLE:
                    cell.value = value.value.double_value;
                    break;
                case FREEXL_CELL_TEXT:
                case FREEXL_CELL_SST_TEXT:
                    cell.value = QString::fromUtf8(value.value.text_value);
                    break;
                case FREEXL_CELL_DATE:
                case FREEXL_CELL_DATETIME:
                case FREEXL_CELL_TIME:
                    if (const std::optional<double> serial = excelSerial(value.value.text_value)) {
                        cell.value = *serial;
                        cell.numberFormat = value.type == FREEXL_CELL_DATE ? QStringLiteral("yyyy-mm-dd")
                                            : value.type == FREEXL_CELL_TIME
                                                ? QStringLiteral("hh:mm:ss")
                                                : QStringLiteral("yyyy-mm-dd hh:mm:ss");
                    } else {
                        cell.value = QString::fromUtf8(value.value.text_value);
                    }
                    break;
                default:
                    continue;
                }
                sheet.cells.insert(XlsxSheet::key(int(r) + 1, c + 1), cell);
                sheet.lastRow = std::max(sheet.lastRow, int(r) + 1);
                sheet.lastColumn = std::max(sheet.lastColumn, c + 1);
            }
        }
        contents.sheets.append(std::move(sheet));
    }
    return contents;
}

Result<XlsxWorkbookContents> readWorkbook(const QString& path)
{
    QFile probe(path);
    if (!probe.open(QIODevice::ReadOnly)) return readError(path, probe.errorString());
    const QByteArray head = probe.read(8);
    probe.close();
    // An encrypted .xlsx is a compound file too; FreeXL then fails and the
    // message names encryption among the causes.
    if (isCompoundFile(head)) return readXlsWorkbook(path);
    return readXlsxWorkbook(path);
}

} // namespace vendrel::office
