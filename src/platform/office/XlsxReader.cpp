#include "platform/office/XlsxReader.h"

#include "platform/RegularFile.h"
#include "platform/office/AgileEncryption.h"
#include "platform/office/CompoundFileCheck.h"
#include "platform/office/DocumentLimits.h"
#include "platform/office/ZipPackageReader.h"

#include <QDateTime>
#include <QFile>
#include <QLocale>
#include <QRegularExpression>
#include <QXmlStreamReader>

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

// What kept things cost in memory, as measured on this platform: a cell in
// its sheet's hash, a text besides the characters it holds, an entry of a
// small table (a row height, a column width).
constexpr qint64 kCellCost = 160;
// A cell of a workbook program holds some 32,767 characters at most; a text
// many times longer is no cell's, and is refused as soon as it is read.
constexpr int kMaxCellText = 1024 * 1024;
constexpr qint64 kTextCost = 48;
constexpr qint64 kEntryCost = 32;
constexpr qint64 kStyleCost = 96;
constexpr qint64 kRuleCost = 256;

qint64 textCost(const QString& text)
{
    return kTextCost + 2 * text.size();
}

// What the values of a start tag's attributes cost once kept as texts.
qint64 attributesCost(const QXmlStreamAttributes& attributes)
{
    qint64 cost = 0;
    for (const QXmlStreamAttribute& a : attributes)
        cost += 2 * a.value().size();
    return cost;
}

// One workbook's reading: its package and what is left of its budget. Every
// part read takes the bytes it inflates to from the package's budget, and
// everything kept (a cell, a text, a style, a link) one item and what it
// costs in memory from the others, so that neither a large part nor many
// parts, nor many small things, can take more than the whole workbook may.
class WorkbookReading
{
public:
    WorkbookReading(const ZipPackageReader& zip, const XlsxReadLimits& limits)
        : zip(zip), m_limits(limits), m_itemsLeft(limits.items),
          m_memory(limits.memoryBytes > 0 ? limits.memoryBytes : documentMemoryBudget(zip.fileSize()))
    {
    }

    const ZipPackageReader& zip;

    // The part as a device; nullptr when the package lacks it.
    Result<std::unique_ptr<ZipPartDevice>> open(const QString& part)
    {
        Result<std::unique_ptr<ZipPartDevice>> device = zip.openPart(part);
        if (!device) return Error(kWorkbookReadError, device.error().description);
        return device;
    }

    // One more thing kept, costing `bytes` of memory; when the budget is
    // spent the parse stops with the reason.
    bool take(QXmlStreamReader& x, qint64 bytes)
    {
        if (!m_memory.take(bytes)) {
            x.raiseError(
                QStringLiteral("the workbook holds more than its size allows: %1").arg(m_memory.refusal()));
            return false;
        }
        if (--m_itemsLeft >= 0) return true;
        x.raiseError(
            QStringLiteral("the workbook holds more than %1 cells, texts and styles").arg(m_limits.items));
        return false;
    }
    // The cost of something already counted as an item (a text found later).
    bool charge(QXmlStreamReader& x, qint64 bytes)
    {
        if (m_memory.take(bytes)) return true;
        x.raiseError(
            QStringLiteral("the workbook holds more than its size allows: %1").arg(m_memory.refusal()));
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
    qint64 m_itemsLeft;
    MemoryBudget m_memory;
};

// How much of a workbook a reading keeps: all of it, or what a window lists
// before a merge (the worksheets' names; row 1 of one worksheet, its texts
// cut short, the sheet's other rows walked only for the columns they use).
struct ReadingScope
{
    bool sheets = true; // read the worksheets at all
    int onlySheet = -1; // only the worksheet at this place (from 0)
    int keptRows = 0;   // cells kept down to this row; 0: every row, and all else a sheet holds
    int textChars = 0;  // texts cut to this many characters; 0: whole

    QString cut(QString text) const
    {
        if (textChars > 0 && text.size() > textChars) text.truncate(textChars);
        return text;
    }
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
        if (!x.isStartElement() || x.name() != u"Relationship") continue;
        const QXmlStreamAttributes a = x.attributes();
        if (!reading.take(x, kStyleCost + attributesCost(a))) break;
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
    // The format shows a day of the calendar (isDateFormat or
    // isMonthFormat), told once for every cell of the style.
    bool showsDate = false;
};

struct Styles
{
    QList<CellStyle> cellStyles;
    QList<std::optional<unsigned>> differentialFills;
};

} // namespace

QString builtInNumberFormat(int id)
{
    switch (id) {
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
    case 16:
        return QStringLiteral("d-mmm");
    case 17:
        return QStringLiteral("mmm-yy");
    case 18:
        return QStringLiteral("h:mm AM/PM");
    case 19:
        return QStringLiteral("h:mm:ss AM/PM");
    case 20:
        return QStringLiteral("h:mm");
    case 21:
        return QStringLiteral("h:mm:ss");
    case 22:
        return QStringLiteral("m/d/yy h:mm");
    case 45:
        return QStringLiteral("mm:ss");
    case 46:
        return QStringLiteral("[h]:mm:ss");
    case 47:
        return QStringLiteral("mm:ss.0");
    case 49:
        return QStringLiteral("@");
    default:
        return QStringLiteral("General");
    }
}

namespace {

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
    QHash<QString, bool> showsDate; // by format: told once, however many styles share it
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
                if (!reading.take(x, kStyleCost + attributesCost(a))) break;
                numberFormats.insert(a.value(QLatin1String("numFmtId")).toInt(),
                                     a.value(QLatin1String("formatCode")).toString());
            } else if (name == u"fonts" || name == u"fills" || name == u"cellXfs" || name == u"dxfs" ||
                       name == u"cellStyleXfs") {
                section = name.toString();
            } else if (name == u"dxf") {
                if (dxfDepth++ == 0) differentialFill.reset();
            } else if (name == u"font" && section == u"fonts" && dxfDepth == 0) {
                if (!reading.take(x, kEntryCost)) break;
                boldFonts.append(false);
                openFont = boldFonts.size() - 1;
            } else if (name == u"b" && openFont >= 0) {
                const QStringView val = a.value(QLatin1String("val"));
                boldFonts[openFont] = val.isEmpty() || val == u"1" || val == u"true";
            } else if (name == u"fill") {
                inFill = true;
                if (dxfDepth == 0) {
                    if (!reading.take(x, kEntryCost)) break;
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
                if (!reading.take(x, kStyleCost)) break;
                CellStyle style;
                const int formatId = a.value(QLatin1String("numFmtId")).toInt();
                style.numberFormat = numberFormats.value(formatId, builtInNumberFormat(formatId));
                auto told = showsDate.constFind(style.numberFormat);
                if (told == showsDate.constEnd())
                    told = showsDate.insert(style.numberFormat, isDateFormat(style.numberFormat) ||
                                                                    isMonthFormat(style.numberFormat));
                style.showsDate = *told;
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
                if (!reading.take(x, kEntryCost)) break;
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
Result<QStringList> readSharedStrings(WorkbookReading& reading, const QString& part,
                                      const ReadingScope& scope)
{
    Result<std::unique_ptr<ZipPartDevice>> device = reading.open(part);
    if (!device) return device.error();
    if (!*device) return missingPart(part);
    QStringList strings;
    QXmlStreamReader x(device->get());
    while (!x.atEnd()) {
        x.readNext();
        if (!x.isStartElement() || x.name() != u"si") continue;
        if (!reading.take(x, kTextCost)) break;
        strings.append(readStringItem(x, u"si"));
        if (strings.last().size() <= kMaxCellText) strings.last() = scope.cut(strings.last());
        if (strings.last().size() > kMaxCellText) {
            x.raiseError(QStringLiteral("text %1 holds more than %2 characters, which no cell does")
                             .arg(strings.size() - 1)
                             .arg(kMaxCellText));
            break;
        }
        if (!reading.charge(x, 2 * strings.last().size())) break;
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
    bool inPlotArea = false; // axis titles stand there
    bool inChartTitle = false;
    while (!x.atEnd()) {
        x.readNext();
        const QStringView name = x.name();
        if (x.isStartElement()) {
            if (name == u"plotArea") inPlotArea = true;
            if (name == u"title") {
                object.hasTitle = true;
                inChartTitle = !inPlotArea;
            }
            if (inChartTitle && name == u"t") {
                const QString piece = x.readElementText();
                object.titleText += piece;
                if (!reading.charge(x, textCost(piece))) break;
                continue;
            }
            if (name == u"autoTitleDeleted" && x.attributes().value(QLatin1String("val")) == u"0")
                object.hasTitle = true;
            if (name == u"ser") {
                if (!reading.take(x, kRuleCost)) break;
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
                if (inValues && name == u"f") {
                    object.seriesValues.last() = x.readElementText(), --depthInSeries;
                    if (!reading.charge(x, textCost(object.seriesValues.last()))) break;
                }
            }
        } else if (x.isEndElement()) {
            if (name == u"plotArea") inPlotArea = false;
            if (name == u"title") inChartTitle = false;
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
    bool inTo = false;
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
            } else if (name == u"to") {
                inTo = true;
            } else if (inFrom && name == u"col") {
                object.column = anchorPosition(x.readElementText(), kMaxSheetColumns);
            } else if (inFrom && name == u"row") {
                object.row = anchorPosition(x.readElementText(), kMaxSheetRows);
            } else if (inTo && name == u"col") {
                object.endColumn = anchorPosition(x.readElementText(), kMaxSheetColumns);
            } else if (inTo && name == u"row") {
                object.endRow = anchorPosition(x.readElementText(), kMaxSheetRows);
            } else if (inTo && name == u"colOff") {
                object.endColumnOffset = x.readElementText().trimmed().toLongLong();
            } else if (inTo && name == u"rowOff") {
                object.endRowOffset = x.readElementText().trimmed().toLongLong();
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
            if (name == u"to") inTo = false;
            if (name == u"twoCellAnchor" || name == u"oneCellAnchor" || name == u"absoluteAnchor") {
                inAnchor = false;
                if (!reading.take(x, kRuleCost + textCost(object.chartPart))) break;
                if (object.isChart) {
                    if (Status s = readChartPart(reading, object); !s) return s;
                }
                sheet.drawings.append(object);
            }
        }
    }
    return reading.outcome(x, **device);
}

// The number a cell's text writes, when it is one a sheet can hold: not
// "nan" nor "inf", nor one beyond a double's range.
std::optional<double> finiteNumber(const QString& raw)
{
    bool ok = false;
    const double v = raw.toDouble(&ok);
    if (!ok || !std::isfinite(v)) return std::nullopt;
    return v;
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

// The day number of an ISO 8601 date ("2024-01-05", "2024-01-05T10:30:00",
// a fraction of a second and a zone allowed, the zone not applied) in the
// 1900 count every date of a workbook is kept in; nothing for a text that
// is no date of the days Excel's dates reach.
std::optional<double> isoDateSerial(const QString& text);

// Whether a number format's date needs its time shown too.
bool hasTimeOfDay(double serial)
{
    return serial != std::floor(serial);
}

Status readSheet(WorkbookReading& reading, const QString& part, const QStringList& strings,
                 const QString& stringsPart, const Styles& styles, bool date1904, const ReadingScope& scope,
                 XlsxSheet& sheet)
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
    const bool everything = scope.keptRows == 0;
    while (!x.atEnd()) {
        x.readNext();
        if (!x.isStartElement()) continue;
        const QStringView name = x.name();
        const QXmlStreamAttributes a = x.attributes();
        if (!everything && name != u"row" && name != u"c") continue;
        if (name == u"row") {
            const std::optional<int> number = rowNumber(a, row);
            if (!number) {
                x.raiseError(QStringLiteral("a row lies beyond the sheet's last row %1").arg(kMaxSheetRows));
                break;
            }
            row = *number;
            column = 0;
            if (!everything) continue;
            if (a.value(QLatin1String("customHeight")) == u"1" || a.hasAttribute(QLatin1String("ht"))) {
                if (!sheet.rowHeights.contains(row) && !reading.charge(x, kEntryCost)) break;
                sheet.rowHeights.insert(row, a.value(QLatin1String("ht")).toDouble());
            }
        } else if (name == u"col") {
            const int first = std::max(a.value(QLatin1String("min")).toInt(), 1);
            const int last = std::min(a.value(QLatin1String("max")).toInt(), kMaxSheetColumns);
            if (first > last || columnsSpanned + (last - first + 1) > kMaxSheetColumns) continue;
            columnsSpanned += last - first + 1;
            if (!reading.charge(x, kEntryCost * (last - first + 1))) break;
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
            if (!everything && row > scope.keptRows) {
                // Walked for the columns it uses, nothing of it kept.
                sheet.lastRow = std::max(sheet.lastRow, row);
                sheet.lastColumn = std::max(sheet.lastColumn, column);
                x.skipCurrentElement();
                continue;
            }
            XlsxCell cell;
            qint64 cost = kCellCost;
            bool showsDate = false;
            const int styleIndex = a.value(QLatin1String("s")).toInt();
            if (styleIndex >= 0 && styleIndex < styles.cellStyles.size()) {
                cell.styleIndex = styleIndex;
                const CellStyle& style = styles.cellStyles[styleIndex];
                cell.numberFormat = style.numberFormat;
                cell.fill = style.fill;
                cell.bold = style.bold;
                showsDate = style.showsDate;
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
            if (raw.size() <= kMaxCellText && type != u"s") raw = scope.cut(raw);
            if (raw.size() > kMaxCellText || cell.formula.size() > kMaxCellText) {
                x.raiseError(QStringLiteral("the cell %1 holds more than %2 characters, which no cell does")
                                 .arg(cellReference(row, column))
                                 .arg(kMaxCellText));
                break;
            }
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
                    cost += textCost(raw);
                } else if (type == u"b") {
                    cell.value = raw == u"1";
                } else if (type == u"d") {
                    // A date written as its text: kept as the day number
                    // every other date is, shown as a date whatever its
                    // style; a text that is no date stays the text it is.
                    if (const std::optional<double> serial = isoDateSerial(raw.trimmed())) {
                        cell.value = *serial;
                        if (!showsDate)
                            cell.numberFormat = hasTimeOfDay(*serial) ? QStringLiteral("yyyy-mm-dd hh:mm:ss")
                                                                      : QStringLiteral("yyyy-mm-dd");
                    } else {
                        cell.value = raw;
                        cost += textCost(raw);
                    }
                } else if (const std::optional<double> v = finiteNumber(raw)) {
                    // A workbook counting its days from 1904 holds its dates
                    // 1,462 days short of the 1900 count kept here, as the
                    // .xls reader keeps them.
                    cell.value = date1904 && showsDate ? serialFrom1904(*v) : *v;
                } else if (!raw.trimmed().isEmpty()) {
                    // "nan", "inf" or "1e400" is no number a sheet can hold:
                    // kept as the text it is, never as a number nor as nothing.
                    cell.value = raw;
                    cost += textCost(raw);
                }
            }
            sheet.lastRow = std::max(sheet.lastRow, row);
            sheet.lastColumn = std::max(sheet.lastColumn, column);
            if (!holdsSomething(cell)) continue;
            if (!cell.formula.isEmpty()) cost += textCost(cell.formula);
            if (!reading.take(x, cost)) break;
            sheet.cells.insert(XlsxSheet::key(row, column), cell);
        } else if (name == u"conditionalFormatting") {
            const QString range = a.value(QLatin1String("sqref")).toString();
            while (!x.atEnd()) {
                x.readNext();
                if (x.isEndElement() && x.name() == u"conditionalFormatting") break;
                if (x.isStartElement() && x.name() == u"cfRule" &&
                    reading.take(x, kRuleCost + textCost(range))) {
                    XlsxConditionalRule rule;
                    rule.range = range;
                    const QXmlStreamAttributes ra = x.attributes();
                    rule.type = ra.value(QLatin1String("type")).toString();
                    rule.op = ra.value(QLatin1String("operator")).toString();
                    rule.priority = ra.value(QLatin1String("priority")).toInt();
                    rule.rank = ra.value(QLatin1String("rank")).toInt();
                    rule.bottom = ra.value(QLatin1String("bottom")) == u"1";
                    rule.percent = ra.value(QLatin1String("percent")) == u"1";
                    const int dxf = ra.hasAttribute(QLatin1String("dxfId"))
                                        ? ra.value(QLatin1String("dxfId")).toInt()
                                        : -1;
                    if (dxf >= 0 && dxf < styles.differentialFills.size())
                        rule.fill = styles.differentialFills[dxf];
                    while (!x.atEnd()) {
                        x.readNext();
                        if (x.isEndElement() && x.name() == u"cfRule") break;
                        if (x.isStartElement() && x.name() == u"formula") {
                            rule.formulas.append(x.readElementText());
                            if (!reading.charge(x, textCost(rule.formulas.last()))) break;
                        }
                    }
                    sheet.conditionalRules.append(rule);
                }
            }
        } else if (name == u"hyperlink") {
            const auto at =
                columnFromRow(a.value(QLatin1String("ref")).toString().section(QLatin1Char(':'), 0, 0));
            const QString id = relationshipId(a);
            const QString target = id.isEmpty()
                                       ? QLatin1Char('#') + a.value(QLatin1String("location")).toString()
                                       : rels->value(id).target;
            if (!reading.take(x, kEntryCost + textCost(target))) break;
            sheet.links.insert(XlsxSheet::key(at.first, at.second), target);
        } else if (name == u"drawing") {
            const Relationship rel = rels->value(relationshipId(a));
            if (!rel.target.isEmpty() && reading.take(x, textCost(rel.target)))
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

const XlsxSheet* XlsxWorkbookContents::worksheet(int position) const
{
    for (const XlsxSheet& s : sheets) {
        if (s.isChartSheet) continue;
        if (position-- == 0) return &s;
    }
    return nullptr;
}

QStringList XlsxWorkbookContents::worksheetNames() const
{
    QStringList names;
    for (const XlsxSheet& s : sheets)
        if (!s.isChartSheet) names.append(s.name);
    return names;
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

// The workbook's 1900 calendar holds a 29 February 1900 (day 60), so its
// days 1 to 59 are counted from 31 December 1899 and the later ones from 30
// December 1899. Day 0 and the days before it (which LibreOffice writes) are
// counted from 30 December 1899 as well.
constexpr double kLeapDay = 60.0;

bool isLeapDay(double serial)
{
    return serial >= kLeapDay && serial < kLeapDay + 1;
}

// A count of days from 30 December 1899 (a 1904 workbook's date brought to
// it, a date written as its text) as that calendar numbers the day: one less
// from 1 January to 28 February 1900; and back.
double serialOfDayCount(double days)
{
    return days >= 2 && days < kLeapDay + 1 ? days - 1 : days;
}

double dayCountOfSerial(double serial)
{
    return serial >= 1 && serial < kLeapDay ? serial + 1 : serial;
}

// The day and time a serial stands for in that calendar; the leap day,
// which is no day, gives the first of March's time on 28 February.
QDateTime excelDate(double serial)
{
    const bool early = serial >= 1 && serial < kLeapDay;
    const QDateTime epoch(QDate(1899, 12, early ? 31 : 30), QTime(0, 0));
    return epoch.addMSecs(qint64(std::llround(serial * 86400000.0)));
}

// The days Excel's dates reach: 0 January 1900 to 31 December 9999. A
// number outside them shows as a number whatever its format.
constexpr double kLastExcelDate = 2958466.0;

std::optional<double> isoDateSerial(const QString& text)
{
    static const QRegularExpression iso(
        QStringLiteral("^(\\d{4})-(\\d{2})-(\\d{2})(?:[T ](\\d{2}):(\\d{2})(?::(\\d{2})(?:\\.(\\d{1,9}))?)?)?"
                       "(?:Z|[+-]\\d{2}(?::?\\d{2})?)?$"));
    const QRegularExpressionMatch m = iso.match(text);
    if (!m.hasMatch()) return std::nullopt;
    const QDate day(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    const int hours = m.captured(4).toInt(), minutes = m.captured(5).toInt(), seconds = m.captured(6).toInt();
    if (!day.isValid() || hours > 23 || minutes > 59 || seconds > 59) return std::nullopt;
    const double fraction = m.captured(7).isEmpty() ? 0.0 : (QStringLiteral("0.") + m.captured(7)).toDouble();
    const double serial = serialOfDayCount(double(QDate(1899, 12, 30).daysTo(day)) +
                                           (hours * 3600.0 + minutes * 60.0 + seconds + fraction) / 86400.0);
    if (serial < 0 || serial >= kLastExcelDate) return std::nullopt;
    return serial;
}

} // namespace

double serialFrom1904(double serial1904)
{
    return serialOfDayCount(serial1904 + 1462);
}

double serialTo1904(double serial1900)
{
    return dayCountOfSerial(serial1900) - 1462;
}

namespace {

// A number format without its quoted texts, escaped characters and
// brackets; the brackets are kept aside when asked for.
QString bareFormat(const QString& format, QString* brackets = nullptr)
{
    static const QRegularExpression literal(QStringLiteral("\"[^\"]*\"|\\\\.|\\[[^\\]]*\\]"));
    QString bare;
    qsizetype at = 0;
    for (QRegularExpressionMatchIterator it = literal.globalMatch(format); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        bare += format.mid(at, m.capturedStart() - at);
        if (brackets && m.captured().startsWith(QLatin1Char('['))) *brackets += m.captured();
        at = m.capturedEnd();
    }
    bare += format.mid(at);
    return bare;
}

// "[h]", "[mm]", "[ss]": a span of time counted beyond a day.
bool hasElapsedTime(const QString& brackets)
{
    static const QRegularExpression elapsed(QStringLiteral("\\[(h+|m+|s+)\\]"),
                                            QRegularExpression::CaseInsensitiveOption);
    return elapsed.match(brackets).hasMatch();
}

} // namespace

bool isDateFormat(const QString& format)
{
    if (format == u"General" || format == u"@") return false;
    const QString bare = bareFormat(format);
    return bare.contains(QLatin1Char('y'), Qt::CaseInsensitive) ||
           bare.contains(QLatin1Char('d'), Qt::CaseInsensitive);
}

bool isTimeFormat(const QString& format)
{
    if (format == u"General" || format == u"@") return false;
    QString brackets;
    const QString bare = bareFormat(format, &brackets);
    return hasElapsedTime(brackets) || bare.contains(QLatin1Char('h'), Qt::CaseInsensitive) ||
           bare.contains(QLatin1Char('s'), Qt::CaseInsensitive);
}

namespace {

// A number cell that shows a date (its time too when the format has one);
// not the 1900 calendar's 29 February, which is no date.
bool holdsDate(const XlsxCell& cell)
{
    if (cell.value.metaType().id() != QMetaType::Double) return false;
    const double serial = cell.value.toDouble();
    return serial >= 0 && serial < kLastExcelDate && !isLeapDay(serial) && isDateFormat(cell.numberFormat);
}

// A number cell in a date format on the 1900 calendar's 29 February:
// shown as the text of that day.
bool holdsLeapDay(const XlsxCell& cell)
{
    return cell.value.metaType().id() == QMetaType::Double && isLeapDay(cell.value.toDouble()) &&
           isDateFormat(cell.numberFormat);
}

// A number cell in a date format before day 0 (30 December 1899), as
// LibreOffice writes the days before it: no date a workbook's date column
// holds, so it is shown as the text of its date.
bool holdsDateBeforeDayZero(const XlsxCell& cell)
{
    if (cell.value.metaType().id() != QMetaType::Double) return false;
    const double serial = cell.value.toDouble();
    // Back to 1 January 100, the first day a date text shows.
    return serial < 0 && serial > -657434.0 && isDateFormat(cell.numberFormat);
}

// A number cell in a time format without a date: a time of day, or a span
// of hours in an elapsed format ([h]:mm), either side of 0.
bool holdsTime(const XlsxCell& cell)
{
    if (cell.value.metaType().id() != QMetaType::Double) return false;
    const double serial = cell.value.toDouble();
    return std::abs(serial) < kLastExcelDate && !isDateFormat(cell.numberFormat) &&
           isTimeFormat(cell.numberFormat);
}

// The digits of a second's fraction a format shows: the zeros after
// "ss." ("mm:ss.0" one, "ss.000" three).
int secondDigits(const QString& format)
{
    static const QRegularExpression fraction(QStringLiteral("s\\.(0{1,3})"),
                                             QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = fraction.match(bareFormat(format));
    return m.hasMatch() ? int(m.capturedLength(1)) : 0;
}

// Minutes and seconds of a time, with the second's fraction the format shows.
QString minutesAndSeconds(qint64 units, int digits)
{
    const qint64 perSecond = qint64(std::pow(10, digits));
    const qint64 seconds = units / perSecond;
    QString text = QStringLiteral("%1:%2")
                       .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
                       .arg(seconds % 60, 2, 10, QLatin1Char('0'));
    if (digits > 0) text += QStringLiteral(".%1").arg(units % perSecond, digits, 10, QLatin1Char('0'));
    return text;
}

// A time as the program shows times, "HH:mm:ss": the time of day, or in an
// elapsed format all the hours; the second's fraction as the format shows
// it ("00:01:00.5"), and a time before 0 with its sign ("-06:00:00").
QString timeText(double serial, const QString& format)
{
    const int digits = secondDigits(format);
    const qint64 units = std::llround(std::abs(serial) * 86400.0 * std::pow(10, digits));
    const qint64 seconds = units / qint64(std::pow(10, digits));
    QString brackets;
    bareFormat(format, &brackets);
    const qint64 hours = hasElapsedTime(brackets) ? seconds / 3600 : seconds / 3600 % 24;
    return QStringLiteral("%1%2:%3")
        .arg(serial < 0 && units > 0 ? QStringLiteral("-") : QString())
        .arg(hours, 2, 10, QLatin1Char('0'))
        .arg(minutesAndSeconds(units, digits));
}

// A date (and its time) as the program shows dates: yyyy-MM-dd, with
// HH:mm:ss when it has a time and the second's fraction the format shows.
QString dateText(double serial, const QString& format)
{
    const int digits = secondDigits(format);
    const QDateTime when = excelDate(serial);
    QString day =
        isLeapDay(serial) ? QStringLiteral("1900-02-29") : when.toString(QStringLiteral("yyyy-MM-dd"));
    const qint64 units = std::llround((serial - std::floor(serial)) * 86400.0 * std::pow(10, digits));
    if (units == 0) return day;
    const qint64 perSecond = qint64(std::pow(10, digits));
    if (units >= 86400 * perSecond)
        return excelDate(std::ceil(serial)).toString(QStringLiteral("yyyy-MM-dd"));
    return day + QStringLiteral(" %1:%2")
                     .arg(units / perSecond / 3600, 2, 10, QLatin1Char('0'))
                     .arg(minutesAndSeconds(units, digits));
}

} // namespace

bool isMonthFormat(const QString& format)
{
    if (format == u"General" || format == u"@") return false;
    // "[h]:mm" is a span of hours: its minutes are no month.
    QString brackets;
    const QString bare = bareFormat(format, &brackets).toLower();
    if (hasElapsedTime(brackets)) return false;
    return bare.contains(QLatin1Char('m')) && !bare.contains(QLatin1Char('y')) &&
           !bare.contains(QLatin1Char('d')) && !bare.contains(QLatin1Char('h')) &&
           !bare.contains(QLatin1Char('s')) && !bare.contains(QLatin1Char('e'));
}

namespace {

// A number cell in a month format.
bool holdsMonth(const XlsxCell& cell)
{
    if (cell.value.metaType().id() != QMetaType::Double) return false;
    const double serial = cell.value.toDouble();
    return serial >= 0 && serial < kLastExcelDate && isMonthFormat(cell.numberFormat);
}

// The month as a month format shows it, its words in English: m 3, mm 03,
// mmm Mar, mmmm March, mmmmm M; texts in quotes, escaped characters and the
// format's other characters as they stand (of its first section).
QString monthText(double serial, const QString& format)
{
    const int month = isLeapDay(serial) ? 2 : serial < 1 ? 1 : excelDate(serial).date().month();
    const QLocale english(QLocale::English);
    const QString section = format.section(QLatin1Char(';'), 0, 0);
    QString text;
    for (qsizetype i = 0; i < section.size(); ++i) {
        const QChar c = section[i];
        if (c == u'"') {
            const qsizetype end = section.indexOf(u'"', i + 1);
            text += section.mid(i + 1, (end < 0 ? section.size() : end) - i - 1);
            i = end < 0 ? section.size() : end;
        } else if (c == u'\\' && i + 1 < section.size()) {
            text += section[++i];
        } else if (c == u'[') {
            const qsizetype end = section.indexOf(u']', i + 1);
            i = end < 0 ? section.size() : end;
        } else if (c == u'_' || c == u'*') {
            ++i; // padding to a character's width, or repeated to fill the cell
        } else if (c.toLower() == u'm') {
            qsizetype run = 1;
            while (i + run < section.size() && section[i + run].toLower() == u'm')
                ++run;
            i += run - 1;
            text += run == 1   ? QString::number(month)
                    : run == 2 ? QStringLiteral("%1").arg(month, 2, 10, QLatin1Char('0'))
                    : run == 3 ? english.monthName(month, QLocale::ShortFormat)
                    : run == 4 ? english.monthName(month, QLocale::LongFormat)
                               : english.monthName(month, QLocale::NarrowFormat);
        } else {
            text += c;
        }
    }
    return text;
}

// Rows times columns of a sheet read as a table (a value costs some 45
// bytes): a dense sheet at the reader's limit fits, and one with blanks
// among its cells; a few cells strewn to the sheet's far corners do not.
constexpr qint64 kMaxRecordsetValues = 8'000'000;
constexpr qint64 kRecordsetValuesFloor = 2'000'000;
constexpr qint64 kMaxValuesPerCell = 16;

} // namespace

QString shownCellText(const XlsxCell* cell)
{
    if (!cell || cell->value.isNull()) return {};
    const QVariant& v = cell->value;
    switch (v.metaType().id()) {
    case QMetaType::Bool:
        return v.toBool() ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
    case QMetaType::Double: {
        if (holdsTime(*cell)) return timeText(v.toDouble(), cell->numberFormat);
        if (holdsMonth(*cell)) return monthText(v.toDouble(), cell->numberFormat);
        if (!holdsDate(*cell) && !holdsLeapDay(*cell) && !holdsDateBeforeDayZero(*cell))
            return QString::number(v.toDouble(), 'g', 15);
        return dateText(v.toDouble(), cell->numberFormat);
    }
    default:
        return v.toString();
    }
}

Result<Recordset> worksheetRecordset(const XlsxSheet& sheet, bool headerRow, TimeCells times)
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
        // A time, a month, or a date no date column holds (before day 0,
        // the 1900 calendar's 29 February) is kept as the text it shows; a
        // time as its number when asked.
        const bool shownAsText = holdsDateBeforeDayZero(cell) || holdsLeapDay(cell) || holdsMonth(cell) ||
                                 (holdsTime(cell) && times == TimeCells::AsText);
        const Kind here = type == QMetaType::Double ? (holdsDate(cell) ? Kind::Date
                                                       : shownAsText   ? Kind::Text
                                                                       : Kind::Number)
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
    const qint64 allowed = std::min(
        kMaxRecordsetValues, std::max(kRecordsetValuesFloor, kMaxValuesPerCell * qint64(placed.size())));
    if (rowsWithCells * width > allowed)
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
        QString name = headerRow ? shownCellText(sheet.cell(1, c)).trimmed() : QString();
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
                // A text column shows each cell as the merge shows it: a
                // date among texts as its date, not its day number; a time
                // taken as a number as that number.
                if (kind == Kind::Text && v.metaType().id() != QMetaType::QString)
                    v = times == TimeCells::AsNumbers && holdsTime(*cell)
                            ? QString::number(v.toDouble(), 'g', 15)
                            : shownCellText(cell);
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

int datesBeforeDayZero(const XlsxSheet& sheet, bool headerRow)
{
    int count = 0;
    for (auto it = sheet.cells.cbegin(); it != sheet.cells.cend(); ++it)
        if ((!headerRow || (it.key() >> 32) > 1) && holdsDateBeforeDayZero(it.value())) ++count;
    return count;
}

namespace {

Result<XlsxWorkbookContents> readXlsxWithin(const QString& path, const XlsxReadLimits& limits,
                                            const ReadingScope& scope)
{
    QFile probe;
    if (Status regular = refuseSpecialFile(path); !regular)
        return readError(path, regular.error().description);
    if (openRegularFile(probe, path) && isCompoundFile(probe.read(8)))
        return readError(path, QStringLiteral("it is encrypted or no .xlsx workbook"));
    probe.close();
    Result<ZipPackageReader> zip = ZipPackageReader::open(path, limits.xmlBytes);
    if (!zip) return readError(path, zip.error().description);
    WorkbookReading reading(*zip, limits);

    const QString workbookPart = QStringLiteral("xl/workbook.xml");
    const Result<QHash<QString, Relationship>> rels = readRelationships(reading, workbookPart);
    if (!rels) return readError(path, rels.error().description);

    QStringList strings;
    QString stringsPart;
    Styles styles;
    for (const Relationship& rel : *rels) {
        if (!scope.sheets) break;
        const QString part = resolvePart(QStringLiteral("xl/"), rel.target);
        if (rel.type.endsWith(u"/sharedStrings")) {
            Result<QStringList> read = readSharedStrings(reading, part, scope);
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
    bool date1904 = false;
    QXmlStreamReader x(workbook->get());
    while (!x.atEnd()) {
        x.readNext();
        if (x.isStartElement() && x.name() == u"workbookPr") {
            const QStringView system = x.attributes().value(QLatin1String("date1904"));
            date1904 = system == u"1" || system == u"true";
            continue;
        }
        if (!x.isStartElement() || x.name() != u"sheet" ||
            !reading.take(x, kStyleCost + attributesCost(x.attributes())))
            continue;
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
    contents.date1904 = date1904;
    int worksheets = 0;
    for (const SheetEntry& entry : entries) {
        XlsxSheet sheet;
        sheet.name = entry.name;
        sheet.isChartSheet = entry.isChartSheet;
        const bool wanted = scope.onlySheet < 0 || (!entry.isChartSheet && worksheets == scope.onlySheet);
        if (!entry.isChartSheet) ++worksheets;
        if (scope.sheets && wanted) {
            if (Status s =
                    readSheet(reading, entry.part, strings, stringsPart, styles, date1904, scope, sheet);
                !s)
                return readError(path, s.error().description);
        }
        contents.sheets.append(std::move(sheet));
    }
    return contents;
}

} // namespace

Result<XlsxWorkbookContents> readXlsxWorkbook(const QString& path, const XlsxReadLimits& limits)
{
    return readXlsxWithin(path, limits, ReadingScope{});
}

namespace {

// A workbook of either kind, told apart by its content: an .xls (a compound
// file, which an encrypted .xlsx is too) whole, an .xlsx within the scope.
Result<XlsxWorkbookContents> readWorkbookWithin(const QString& path, const ReadingScope& scope)
{
    QFile probe;
    if (Status opened = openRegularFile(probe, path); !opened)
        return readError(path, opened.error().description);
    const QByteArray head = probe.read(8);
    probe.close();
    return isCompoundFile(head) ? readXlsWorkbook(path) : readXlsxWithin(path, {}, scope);
}

} // namespace

Result<QStringList> readWorksheetNames(const QString& path)
{
    ReadingScope scope;
    scope.sheets = false;
    Result<XlsxWorkbookContents> book = readWorkbookWithin(path, scope);
    if (!book) return book.error();
    return book->worksheetNames();
}

Result<QStringList> readHeaderRow(const QString& path, int position, int maxChars)
{
    ReadingScope scope;
    scope.onlySheet = position;
    scope.keptRows = 1;
    scope.textChars = maxChars;
    Result<XlsxWorkbookContents> book = readWorkbookWithin(path, scope);
    if (!book) return book.error();
    const XlsxSheet* sheet = book->worksheet(position);
    if (!sheet)
        return Error(kWorkbookReadError,
                     QStringLiteral("The workbook has no worksheet %1.").arg(position + 1));
    QStringList texts;
    for (int c = 1; c <= sheet->lastColumn; ++c)
        texts << shownCellText(sheet->cell(1, c)).left(maxChars);
    return texts;
}

} // namespace vendrel::office

namespace vendrel::office {

Result<XlsxWorkbookContents> readWorkbookByName(const QString& path)
{
    if (path.right(4).toUpper() == QLatin1String("XLSX")) return readXlsxWorkbook(path);
    return readXlsWorkbook(path);
}

Result<XlsxWorkbookContents> readWorkbook(const QString& path)
{
    // An encrypted .xlsx is a compound file too; it holds no workbook
    // stream, and the message names encryption among the causes.
    return readWorkbookWithin(path, ReadingScope{});
}

} // namespace vendrel::office
