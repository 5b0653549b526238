#include "platform/office/XlsxReader.h"

#include "platform/office/AgileEncryption.h"
#include "platform/office/ZipPackageReader.h"

#include <QDateTime>
#include <QFile>
#include <QRegularExpression>
#include <QXmlStreamReader>

#include <freexl.h>

#include <cmath>

namespace vendrel::office {

namespace {

constexpr int kWorkbookReadError = 1006;
constexpr double EmuPerPoint = 12700.0;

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

struct Relationship
{
    QString target;
    QString type;
    bool external = false;
};

// The relationships of a part, by id; none when it has no relationship part.
QHash<QString, Relationship> readRelationships(const ZipPackageReader& zip, const QString& part)
{
    QHash<QString, Relationship> out;
    const QString relsPart =
        folderOf(part) + QStringLiteral("_rels/") + part.mid(folderOf(part).size()) + QStringLiteral(".rels");
    const Result<QByteArray> bytes = zip.part(relsPart);
    if (!bytes || bytes->isEmpty()) return out;
    QXmlStreamReader x(*bytes);
    while (!x.atEnd()) {
        x.readNext();
        if (!x.isStartElement() || x.name() != u"Relationship") continue;
        const QXmlStreamAttributes a = x.attributes();
        out.insert(a.value(QLatin1String("Id")).toString(),
                   {a.value(QLatin1String("Target")).toString(), a.value(QLatin1String("Type")).toString(),
                    a.value(QLatin1String("TargetMode")) == u"External"});
    }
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

Styles readStyles(const QByteArray& bytes)
{
    Styles styles;
    QHash<int, QString> numberFormats;
    QList<bool> boldFonts;
    QList<std::optional<unsigned>> fills;
    QXmlStreamReader x(bytes);
    QString section;
    bool inFont = false;
    bool inFill = false;
    bool inDxf = false;
    std::optional<unsigned> fill;
    while (!x.atEnd()) {
        x.readNext();
        const QStringView name = x.name();
        if (x.isStartElement()) {
            const QXmlStreamAttributes a = x.attributes();
            if (name == u"numFmt") {
                numberFormats.insert(a.value(QLatin1String("numFmtId")).toInt(),
                                     a.value(QLatin1String("formatCode")).toString());
            } else if (name == u"fonts" || name == u"fills" || name == u"cellXfs" || name == u"dxfs" ||
                       name == u"cellStyleXfs") {
                section = name.toString();
            } else if (name == u"dxf") {
                inDxf = true;
                fill.reset();
            } else if (name == u"font" && section == u"fonts" && !inDxf) {
                inFont = true;
                boldFonts.append(false);
            } else if (name == u"b" && inFont) {
                const QStringView val = a.value(QLatin1String("val"));
                boldFonts.last() = val.isEmpty() || val == u"1" || val == u"true";
            } else if (name == u"fill") {
                inFill = true;
                if (!inDxf) fills.append(std::nullopt);
            } else if (inFill && (name == u"fgColor" || name == u"bgColor")) {
                const std::optional<unsigned> rgb = rgbOf(a);
                // A differential fill carries its colour as bgColor; a cell
                // fill as fgColor of a solid pattern.
                if (inDxf && name == u"bgColor" && rgb) fill = rgb;
                if (!inDxf && name == u"fgColor" && rgb) fills.last() = rgb;
            } else if (name == u"xf" && section == u"cellXfs") {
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
            if (name == u"font") inFont = false;
            if (name == u"fill") inFill = false;
            if (name == u"dxf") {
                inDxf = false;
                styles.differentialFills.append(fill);
            }
        }
    }
    return styles;
}

// The text of a shared string item or an inline string: its <t> pieces joined.
QString readStringItem(QXmlStreamReader& x, QStringView endName)
{
    QString text;
    while (!x.atEnd()) {
        x.readNext();
        if (x.isStartElement() && x.name() == u"t") {
            text += x.readElementText();
        } else if (x.isStartElement() && (x.name() == u"rPh")) {
            x.skipCurrentElement();
        } else if (x.isEndElement() && x.name() == endName) {
            break;
        }
    }
    return text;
}

QStringList readSharedStrings(const QByteArray& bytes)
{
    QStringList strings;
    QXmlStreamReader x(bytes);
    while (!x.atEnd()) {
        x.readNext();
        if (x.isStartElement() && x.name() == u"si") strings.append(readStringItem(x, u"si"));
    }
    return strings;
}

// One range of a "sqref" or "ref" text ("B12:F12" or "B12").
std::pair<int, int> columnFromRow(QStringView ref)
{
    const auto cell = parseCellReference(ref);
    return cell ? *cell : std::pair<int, int>{0, 0};
}

void readChartPart(const ZipPackageReader& zip, XlsxDrawingObject& object)
{
    const Result<QByteArray> bytes = zip.part(object.chartPart);
    if (!bytes) return;
    QXmlStreamReader x(*bytes);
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
}

void readDrawing(const ZipPackageReader& zip, const QString& part, XlsxSheet& sheet)
{
    const Result<QByteArray> bytes = zip.part(part);
    if (!bytes || bytes->isEmpty()) return;
    const QHash<QString, Relationship> rels = readRelationships(zip, part);
    QXmlStreamReader x(*bytes);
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
                object.column = x.readElementText().toInt() + 1;
            } else if (inFrom && name == u"row") {
                object.row = x.readElementText().toInt() + 1;
            } else if (inAnchor && name == u"ext" && x.attributes().hasAttribute(QLatin1String("cx"))) {
                object.widthPoints = x.attributes().value(QLatin1String("cx")).toDouble() / EmuPerPoint;
                object.heightPoints = x.attributes().value(QLatin1String("cy")).toDouble() / EmuPerPoint;
            } else if (name == u"chart") {
                object.isChart = true;
                const Relationship rel = rels.value(relationshipId(x.attributes()));
                object.chartPart = resolvePart(folderOf(part), rel.target);
            }
        } else if (x.isEndElement()) {
            if (name == u"from") inFrom = false;
            if (name == u"twoCellAnchor" || name == u"oneCellAnchor" || name == u"absoluteAnchor") {
                inAnchor = false;
                if (object.isChart) readChartPart(zip, object);
                sheet.drawings.append(object);
            }
        }
    }
}

Status readSheet(const ZipPackageReader& zip, const QString& part, const QStringList& strings,
                 const Styles& styles, XlsxSheet& sheet)
{
    const Result<QByteArray> bytes = zip.part(part);
    if (!bytes) return bytes.error();
    if (bytes->isEmpty())
        return Error(kWorkbookReadError, QStringLiteral("the part %1 is missing").arg(part));
    const QHash<QString, Relationship> rels = readRelationships(zip, part);
    QXmlStreamReader x(*bytes);
    int row = 0;
    int column = 0;
    QStringList drawingParts;
    while (!x.atEnd()) {
        x.readNext();
        if (!x.isStartElement()) continue;
        const QStringView name = x.name();
        const QXmlStreamAttributes a = x.attributes();
        if (name == u"row") {
            row = a.hasAttribute(QLatin1String("r")) ? a.value(QLatin1String("r")).toInt() : row + 1;
            column = 0;
            if (a.value(QLatin1String("customHeight")) == u"1" || a.hasAttribute(QLatin1String("ht")))
                sheet.rowHeights.insert(row, a.value(QLatin1String("ht")).toDouble());
        } else if (name == u"col") {
            for (int c = a.value(QLatin1String("min")).toInt();
                 c <= a.value(QLatin1String("max")).toInt() && c > 0 && c <= 16384; ++c)
                sheet.columnWidths.insert(c, a.value(QLatin1String("width")).toDouble());
        } else if (name == u"c") {
            if (a.hasAttribute(QLatin1String("r"))) {
                const auto at = parseCellReference(a.value(QLatin1String("r")));
                if (at) {
                    row = at->first;
                    column = at->second;
                }
            } else {
                ++column;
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
            if (hasRaw) {
                if (type == u"s") {
                    const int index = raw.toInt();
                    if (index >= 0 && index < strings.size()) cell.value = strings[index];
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
            sheet.cells.insert(XlsxSheet::key(row, column), cell);
            sheet.lastRow = std::max(sheet.lastRow, row);
            sheet.lastColumn = std::max(sheet.lastColumn, column);
        } else if (name == u"conditionalFormatting") {
            const QString range = a.value(QLatin1String("sqref")).toString();
            while (!x.atEnd()) {
                x.readNext();
                if (x.isEndElement() && x.name() == u"conditionalFormatting") break;
                if (x.isStartElement() && x.name() == u"cfRule") {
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
            const auto at =
                columnFromRow(a.value(QLatin1String("ref")).toString().section(QLatin1Char(':'), 0, 0));
            const QString id = relationshipId(a);
            const QString target = id.isEmpty()
                                       ? QLatin1Char('#') + a.value(QLatin1String("location")).toString()
                                       : rels.value(id).target;
            sheet.links.insert(XlsxSheet::key(at.first, at.second), target);
        } else if (name == u"drawing") {
            const Relationship rel = rels.value(relationshipId(a));
            if (!rel.target.isEmpty()) drawingParts.append(resolvePart(folderOf(part), rel.target));
        }
    }
    if (x.hasError())
        return Error(kWorkbookReadError,
                     QStringLiteral("%1: %2 at line %3").arg(part, x.errorString()).arg(x.lineNumber()));
    for (const QString& drawing : drawingParts)
        readDrawing(zip, drawing, sheet);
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

// The text a text column gives a number: the C locale, up to 15 significant digits.
QString numberText(double v)
{
    return QString::number(v, 'g', 15);
}

} // namespace

Result<Recordset> worksheetRecordset(const XlsxSheet& sheet, bool headerRow)
{
    const int firstRow = headerRow ? 2 : 1;
    enum class Kind
    {
        Unknown,
        Number,
        Date,
        Boolean,
        Text
    };
    QList<RecordsetField> fields;
    QList<Kind> kinds;
    for (int c = 1; c <= sheet.lastColumn; ++c) {
        QString name = headerRow ? sheet.text(1, c).trimmed() : QString();
        if (name.isEmpty()) name = QStringLiteral("F") + QString::number(c);
        Kind kind = Kind::Unknown;
        for (int r = firstRow; r <= sheet.lastRow; ++r) {
            const XlsxCell* cell = sheet.cell(r, c);
            if (!cell || cell->value.isNull()) continue;
            const int type = cell->value.metaType().id();
            const Kind here = type == QMetaType::Double
                                  ? (isDateFormat(cell->numberFormat) ? Kind::Date : Kind::Number)
                              : type == QMetaType::Bool ? Kind::Boolean
                                                        : Kind::Text;
            kind = kind == Kind::Unknown || kind == here ? here : Kind::Text;
        }
        const FieldType type = kind == Kind::Number    ? FieldType::Double
                               : kind == Kind::Date    ? FieldType::Date
                               : kind == Kind::Boolean ? FieldType::Boolean
                                                       : FieldType::LongText;
        fields.append(
            {name, type, type == FieldType::LongText ? UnlimitedFieldSize : fixedFieldSize(type), true});
        kinds.append(kind);
    }
    Recordset rs = Recordset::inMemory(fields);
    for (int r = firstRow; r <= sheet.lastRow; ++r) {
        QVariantList values;
        bool any = false;
        for (int c = 1; c <= sheet.lastColumn; ++c) {
            const XlsxCell* cell = sheet.cell(r, c);
            QVariant v = cell ? cell->value : QVariant();
            // A formula whose result was never cached still makes a record.
            if (cell && !cell->formula.isEmpty()) any = true;
            if (!v.isNull() && v.toString().isEmpty()) v = QVariant();
            if (!v.isNull()) {
                any = true;
                const Kind kind = kinds[c - 1];
                if (kind == Kind::Date) v = excelDate(v.toDouble());
                if (kind == Kind::Text && v.metaType().id() == QMetaType::Double)
                    v = numberText(v.toDouble());
                if (kind == Kind::Text && v.metaType().id() == QMetaType::Bool)
                    v = v.toBool() ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
            }
            values.append(v);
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

Result<XlsxWorkbookContents> readXlsxWorkbook(const QString& path)
{
    QFile probe(path);
    if (probe.open(QIODevice::ReadOnly) && isCompoundFile(probe.read(8)))
        return readError(path, QStringLiteral("it is encrypted or no .xlsx workbook"));
    probe.close();
    Result<ZipPackageReader> zip = ZipPackageReader::open(path);
    if (!zip) return readError(path, zip.error().description);

    const Result<QByteArray> workbook = zip->part(QStringLiteral("xl/workbook.xml"));
    if (!workbook || workbook->isEmpty()) return readError(path, QStringLiteral("it has no workbook part"));
    const QHash<QString, Relationship> rels = readRelationships(*zip, QStringLiteral("xl/workbook.xml"));

    QStringList strings;
    Styles styles;
    for (const Relationship& rel : rels) {
        const QString part = resolvePart(QStringLiteral("xl/"), rel.target);
        if (rel.type.endsWith(u"/sharedStrings")) {
            const Result<QByteArray> bytes = zip->part(part);
            if (bytes) strings = readSharedStrings(*bytes);
        } else if (rel.type.endsWith(u"/styles")) {
            const Result<QByteArray> bytes = zip->part(part);
            if (bytes) styles = readStyles(*bytes);
        }
    }

    XlsxWorkbookContents contents;
    QXmlStreamReader x(*workbook);
    while (!x.atEnd()) {
        x.readNext();
        if (!x.isStartElement() || x.name() != u"sheet") continue;
        XlsxSheet sheet;
        sheet.name = x.attributes().value(QLatin1String("name")).toString();
        const Relationship rel = rels.value(relationshipId(x.attributes()));
        sheet.isChartSheet = rel.type.endsWith(u"/chartsheet");
        const QString part = resolvePart(QStringLiteral("xl/"), rel.target);
        if (Status s = readSheet(*zip, part, strings, styles, sheet); !s)
            return readError(path, s.error().description);
        contents.sheets.append(std::move(sheet));
    }
    if (x.hasError()) return readError(path, x.errorString());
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
        return readError(path, QStringLiteral("its sheets cannot be listed"));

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
