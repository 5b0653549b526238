/*
 * Turns a list of record sources into one .xlsx file. writeWorkbook checks the password and parses
 * the colour rules before it creates anything, then gives each source its own DataSheetWriter,
 * which splits the records over as many sheets as the limits demand and returns their layout.
 * Summary rows and chart sheets are built from that layout, then the workbook is closed and the
 * temporary file takes its final place. Used sheet names, cell formats, notes and the progress
 * count are shared by all sources. An error on the way returns before the commit.
 */
#include "export/WorkbookWriter.h"

#include "export/SafeFileReplace.h"
#include "export/WorkbookInternals.h"
#include "export/WorkbookPictures.h"
#include "export/XlsxWorkbookFile.h"
#include "platform/office/AgileEncryption.h"
#include "platform/office/XlsxReader.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QUrl>

#include <algorithm>
#include <optional>
#include <vector>

#include <linux/magic.h>
#include <sys/mman.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace vendrel::exports {

namespace workbook {

namespace {
constexpr int kWorkbookError = 1004;
// Excel's own limits: characters in a cell, characters in a sheet name, and the width of a column
// in characters.
constexpr int MaxCellText = 32767;
constexpr int MaxSheetName = 31;
constexpr double MaxColumnWidth = 255;
} // namespace

Error workbookError(lxw_error error, const QString& what)
{
    return xlsxError(error, what);
}

// libxlsxwriter reads a colour of 0 as not set, so black has to go in as LXW_COLOR_BLACK, a value
// of its own.
lxw_color_t lxwColour(unsigned rgb)
{
    return rgb == 0 ? lxw_color_t(LXW_COLOR_BLACK) : lxw_color_t(rgb);
}

// The order of the tests decides: null, bytes, date, then the value's type and last its text. An
// empty value and a picture keep an empty text, and the summaries depend on that to pass over
// them.
CellContent cellContent(const QVariant& value, const RecordsetField& field)
{
    CellContent content;
    if (value.isNull()) return content;
    const int type = value.metaType().id();
    if (isBinaryField(field.type) || type == QMetaType::QByteArray) {
        content.bytes = value.toByteArray();
        if (!content.bytes.isEmpty()) content.type = CellContent::Picture;
        return content;
    }
    if (const auto date = exportDateValue(value, field)) {
        content.type = CellContent::Date;
        content.date = *date;
        // The text leaves the time of day out, so two times on one day fall into the same group in
        // the summaries.
        content.text = content.date.toString(QStringLiteral("dd-MMM-yyyy"));
        return content;
    }
    switch (type) {
    case QMetaType::Bool:
        content.type = CellContent::Boolean;
        content.boolean = value.toBool();
        content.text = content.boolean ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
        return content;
    // The sign is taken off before the digits are counted: -123456789012345 has 15 and falls
    // through to Number, while 1234567890123456 has 16 and stays Text.
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        // A whole number of more than 15 digits is an identifier a cell's
        // double would round.
        if (value.toString().remove(QLatin1Char('-')).size() > 15) {
            content.type = CellContent::Text;
            content.text = value.toString();
            return content;
        }
        [[fallthrough]];
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Double:
    case QMetaType::Float:
        content.type = CellContent::Number;
        content.number = value.toDouble();
        content.text = exportValueText(value);
        return content;
    default:
        break;
    }
    // A string of blanks ends up empty. One that plainDecimal accepts becomes a Number, so that
    // sums can use it, and keeps its trimmed spelling as its text.
    const QString trimmed = trimBlanks(value.toString());
    if (trimmed.isEmpty()) return content;
    content.text = trimmed;
    if (const auto number = plainDecimal(trimmed)) {
        content.type = CellContent::Number;
        content.number = *number;
    } else {
        content.type = CellContent::Text;
    }
    return content;
}

lxw_format* WorkbookFormats::cell(Kind kind, int colourIndex)
{
    // One key per kind and colour, as long as colour indexes stay below 100. It is made before
    // Header changes 0 to 15, so a header asked for with 0 finds its format again. Without the
    // reuse, the calls made for each cell would add a new format to the workbook every time.
    const int key = int(kind) * 100 + colourIndex;
    if (lxw_format* known = m_cells.value(key)) return known;
    lxw_format* format = workbook_add_format(m_workbook);
    if (!format) return nullptr;
    switch (kind) {
    case General:
        break;
    case Text:
        format_set_num_format(format, "@");
        break;
    case Date:
        format_set_num_format(format, "dd-mmm-yyyy");
        break;
    case Link:
        format_set_underline(format, LXW_UNDERLINE_SINGLE);
        format_set_font_color(format, LXW_COLOR_BLUE);
        break;
    case Header:
        format_set_bold(format);
        if (colourIndex == 0) colourIndex = 15; // the header's grey
        break;
    case Bold:
        format_set_bold(format);
        break;
    }
    if (colourIndex > 0) {
        format_set_pattern(format, LXW_PATTERN_SOLID);
        format_set_bg_color(format, lxwColour(paletteColour(colourIndex)));
    }
    m_cells.insert(key, format);
    return format;
}

// Kept apart from cell(): a format for a rule sets just the background and leaves the rest of the
// cell's look as it is.
lxw_format* WorkbookFormats::conditionalFill(int colourIndex)
{
    if (lxw_format* known = m_conditional.value(colourIndex)) return known;
    lxw_format* format = workbook_add_format(m_workbook);
    if (!format) return nullptr;
    format_set_bg_color(format, lxwColour(paletteColour(colourIndex)));
    m_conditional.insert(colourIndex, format);
    return format;
}

// Rows and column are 0-based going in and 1-based coming out: column 2 with rows 1 to 99 gives
// C2:C100. The sheet prefix is left off on the segment's own sheet.
QString segmentRange(const DataSegment& segment, int column, const QString& onSheet)
{
    const QString letters = office::columnLetters(column + 1);
    const QString range = letters + QString::number(segment.firstRow + 1) + QLatin1Char(':') + letters +
                          QString::number(segment.lastRow + 1);
    return segment.sheetName == onSheet ? range : sheetPrefix(segment.sheetName) + range;
}

} // namespace workbook

using namespace workbook;

namespace {

// A sheet name Excel accepts: 1 to 31 characters, none of []:*?/\, not
// beginning or ending with an apostrophe.
Status checkSheetName(const QString& name)
{
    static const QRegularExpression forbidden(QStringLiteral("[\\[\\]:*?/\\\\]"));
    if (name.isEmpty() || name.size() > MaxSheetName || forbidden.match(name).hasMatch() ||
        name.startsWith(QLatin1Char('\'')) || name.endsWith(QLatin1Char('\'')))
        return Error(kWorkbookError, QStringLiteral("Sheet name \"%1\": Excel does not accept it").arg(name));
    return {};
}

// The name of the sheet that continues a full one: "Sheet1" -> "Sheet2",
// "Data" -> "Data2", skipping names in use.
QString continuationName(const QString& name, const QSet<QString>& used)
{
    // The stem is matched lazily so that the whole number at the end is taken: "Q19" splits into
    // "Q" and 19 and goes on as "Q20". A greedy stem would split it into "Q1" and 9 and give
    // "Q110".
    static const QRegularExpression trailingNumber(QStringLiteral("^(.*?)(\\d+)$"));
    const QRegularExpressionMatch m = trailingNumber.match(name);
    QString stem = m.hasMatch() ? m.captured(1) : name;
    qlonglong number = m.hasMatch() ? m.captured(2).toLongLong() + 1 : 2;
    for (;; ++number) {
        const QString suffix = QString::number(number);
        // The stem gives way to the number at the length limit: a name of 31 letters keeps its
        // first 30 and gets a "2". used holds lower-case names, because Excel takes names that
        // differ in case alone for the same.
        const QString candidate = stem.left(MaxSheetName - suffix.size()) + suffix;
        if (!used.contains(candidate.toLower())) return candidate;
    }
}

// The hyperlink target of a link value: a URL as it is, an absolute path as
// a file URL, anything else (a relative path) as it is.
QString linkTarget(const QString& value)
{
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*://|^mailto:"));
    if (scheme.match(value).hasMatch()) return value;
    if (value.startsWith(QLatin1Char('/'))) return QUrl::fromLocalFile(value).toString(QUrl::FullyEncoded);
    return value;
}

// Estimates a column width in characters from the longest line: lines of 2 and 4 characters give
// 4.
double textWidth(const QString& text)
{
    qsizetype longest = 0;
    for (const QStringView line : QStringView(text).split(u'\n'))
        longest = std::max(longest, line.size());
    return double(longest);
}

// Writes one source's records onto its data sheets.
class DataSheetWriter
{
public:
    // Apart from the cloned records, the arguments are kept as references or pointers and must
    // outlive the writer. What depends on the summary is settled here, because the number of rows
    // to reserve must be known before the first record is written.
    DataSheetWriter(lxw_workbook* workbook, WorkbookFormats& formats, const WorkbookSheetSource& source,
                    const ParsedColourRules& rules, const WorkbookOptions& options, QSet<QString>& usedNames,
                    QStringList& notes)
        : m_workbook(workbook), m_formats(formats), m_source(source), m_rules(rules), m_options(options),
          m_usedNames(usedNames), m_notes(notes), m_rs(source.records.clone())
    {
        m_fields = m_rs.fields();
        for (const QString& name : source.linkFields.split(QLatin1Char(','), Qt::SkipEmptyParts))
            m_linkFields.insert(name);
        for (int c = 0; c < m_fields.size(); ++c) {
            if (m_fields[c].name.toUpper() == QLatin1String("FRMID")) m_frmidColumn = c;
        }
        const SummaryCodes codes = parseSummaryCodes(source.summary.summaryCodes);
        m_summaryOn = !source.summary.groupFields.isEmpty() && !source.summary.summaryCodes.isEmpty();
        m_tally = m_summaryOn && isTallyLayout(source.summary.sheetLayoutId);
        m_chartsOn = m_summaryOn && source.summary.charts && codes.any();
        // Row 0 holds the header's highlights, row n those of the nth record of the source.
        for (const HighlightCell& h : rules.highlights)
            m_highlights[h.row].append(h);
        if (m_summaryOn) m_groupValues = summaryGroupValues(m_rs, source.summary);
        const int reserve = m_summaryOn ? summaryRowCount(source.summary, m_groupValues) : 0;
        // With a limit of 1000 rows and 8 summary rows, a sheet takes 992: the header and 991
        // records. The floor of 2 leaves room for the header and one record.
        m_rowsPerSheet = std::max(2, options.sheetRowLimit - reserve);
    }

    bool chartsOn() const { return m_chartsOn; }
    bool summaryOn() const { return m_summaryOn; }
    const Recordset& records() const { return m_rs; }
    const QStringList& groupValues() const { return m_groupValues; }

    QString firstSheetName() const { return m_chartsOn ? QStringLiteral("Data") : m_source.name; }

    Result<DataSheetLayout> write(ProgressObserver& progress, int& done, int total)
    {
        if (Status s = startSheet(firstSheetName(), true); !s) return s.error();
        // Counts over the whole source, from 1, while m_row starts again on each sheet. Highlights
        // are looked up by this number.
        int recordNumber = 0;
        for (m_rs.moveFirst(); !m_rs.eof(); m_rs.moveNext()) {
            ++recordNumber;
            if (Status s = writeRecord(recordNumber); !s) return s.error();
            ++m_row;
            // A sheet full of rows, or with as many hyperlinks as it may hold,
            // ends with this record and the next sheet begins at once, also
            // after the last record (the summary rows then stand there).
            m_linksFull = !m_linkFields.isEmpty() && m_linkCount >= m_options.linksPerSheet;
            if (m_row >= m_rowsPerSheet || m_linksFull) {
                if (Status s = startSheet(continuationName(m_sheetName, m_usedNames), false); !s)
                    return s.error();
            }
            progress.progress(++done, total, QString());
            if (progress.stopRequested()) return exportStopped();
        }
        if (Status s = finishSheet(); !s) return s.error();
        // m_row stands one past the last record, which is where the summary rows begin.
        m_layout.nextRow = m_row;
        return m_layout;
    }

private:
    Status startSheet(const QString& name, bool first)
    {
        if (!first) {
            // The sheet being left must be completed first: finishSheet reads m_row, the widths
            // and m_segment, which are all reset below.
            if (Status s = finishSheet(); !s) return s;
        }
        if (Status s = checkSheetName(name); !s) return s;
        if (m_usedNames.contains(name.toLower()))
            return Error(kWorkbookError, QStringLiteral("Sheet name \"%1\" is used twice").arg(name));
        m_usedNames.insert(name.toLower());
        m_sheet = workbook_add_worksheet(m_workbook, name.toUtf8().constData());
        if (!m_sheet) return Error(kWorkbookError, QStringLiteral("Cannot add the sheet \"%1\"").arg(name));
        m_sheetName = name;
        m_row = 0;
        m_linkCount = 0;
        m_linksFull = false;
        m_widths.assign(size_t(m_fields.size()), 0.0);
        m_pictureWidths.assign(size_t(m_fields.size()), 0.0);
        // The first sheet's header is styled; the sheets that continue it get the plain names.
        QHash<int, int> headerFills;
        if (first) {
            for (const HighlightCell& h : m_highlights.value(0))
                headerFills[h.column] = h.colour;
        }
        for (int c = 0; c < m_fields.size(); ++c) {
            lxw_format* format =
                first ? m_formats.cell(WorkbookFormats::Header, headerFills.value(c)) : nullptr;
            const lxw_error e = worksheet_write_string(m_sheet, 0, lxw_col_t(c),
                                                       m_fields[c].name.toUtf8().constData(), format);
            if (e != LXW_NO_ERROR) return workbookError(e, QStringLiteral("Header of %1").arg(m_sheetName));
            // The styled header is bold and takes more room, so 10 letters count as 11.
            m_widths[size_t(c)] = textWidth(m_fields[c].name) * (first ? 1.1 : 1.0);
        }
        // A highlight may lie beyond the last field; it becomes a coloured blank. In the tally
        // layout the title written next replaces a blank in the column right after the fields.
        for (auto it = headerFills.cbegin(); it != headerFills.cend(); ++it) {
            if (it.key() < m_fields.size()) continue;
            worksheet_write_blank(m_sheet, 0, lxw_col_t(it.key()),
                                  m_formats.cell(WorkbookFormats::General, it.value()));
        }
        if (m_tally) writeTallyHeader(m_sheet, int(m_fields.size()), m_formats, first);
        // Rows 1 to 0 mark a segment without records until finishSheet sets the last row.
        m_segment = {name, m_sheet, 1, 0};
        m_row = 1;
        return {};
    }

    Status finishSheet()
    {
        for (int c = 0; c < m_fields.size(); ++c) {
            // A picture's width overrides the text's. Otherwise 2 is added as a margin and the
            // result is kept between 4 and 255: 10 characters give 12, 1 gives 4, 400 give 255.
            const double width = m_pictureWidths[size_t(c)] > 0
                                     ? m_pictureWidths[size_t(c)]
                                     : std::min(MaxColumnWidth, std::max(m_widths[size_t(c)] + 2.0, 4.0));
            const lxw_error e = worksheet_set_column(m_sheet, lxw_col_t(c), lxw_col_t(c), width, nullptr);
            if (e != LXW_NO_ERROR)
                return workbookError(e, QStringLiteral("Column width on %1").arg(m_sheetName));
        }
        if (m_tally)
            worksheet_set_column(m_sheet, lxw_col_t(m_fields.size()), lxw_col_t(m_fields.size()), 9, nullptr);
        m_segment.lastRow = m_row - 1;
        m_layout.segments.append(m_segment);
        return {};
    }

    QString cellName(int row, int column) const
    {
        return m_sheetName + QLatin1Char('!') + office::cellReference(row + 1, column + 1);
    }

    // A rule value of NULL, in any case, matches a null and a string of blanks. Any other match is
    // exact and case-sensitive against the exported text.
    bool valueColourMatches(const ValueColourRule& rule, const QVariant& value) const
    {
        const bool nullItem = rule.value.toUpper() == QLatin1String("NULL");
        if (nullItem && value.isNull()) return true;
        if (nullItem && value.metaType().id() == QMetaType::QString && trimBlanks(value.toString()).isEmpty())
            return true;
        return !value.isNull() && exportValueText(value) == rule.value;
    }

    // Fills are settled first, in rising order of precedence: value colours, then the row
    // comparison, then highlights. Pictures come next because the tallest one sets the row height,
    // and the cells are written last.
    Status writeRecord(int recordNumber)
    {
        const int columns = int(m_fields.size());
        QList<int> fills(columns, 0);
        for (int c = 0; c < columns; ++c) {
            for (const ValueColourRule& rule : m_rules.valueColours) {
                if (rule.field != m_fields[c].name || !valueColourMatches(rule, m_rs.value(c))) continue;
                // When several rules match, the last one stands. The FRMID cell takes on the
                // colour as well, whichever column matched, and a later match overwrites it.
                fills[c] = rule.colour;
                if (m_frmidColumn >= 0) fills[m_frmidColumn] = rule.colour;
            }
        }
        int rowFill = 0;
        for (const RowComparisonRule& rule : m_rules.rowComparisons) {
            const QString a = exportValueText(m_rs.value(rule.firstField));
            const QString b = exportValueText(m_rs.value(rule.secondField));
            if (rule.op == QLatin1String("=") && a == b) rowFill = m_rules.equalRowColour;
            if (rule.op == QLatin1String("<>") && a != b) rowFill = 6;
        }
        // A row colour replaces every value colour set above.
        if (rowFill) fills.fill(rowFill);
        QHash<int, int> extraFills;
        for (const HighlightCell& h : m_highlights.value(recordNumber)) {
            // fills has one entry per field, so a highlight further right must be kept apart to
            // avoid writing past its end.
            if (h.column < columns)
                fills[h.column] = h.colour;
            else
                extraFills[h.column] = h.colour;
        }

        QList<CellContent> contents;
        contents.reserve(columns);
        double rowHeight = 0;
        QList<std::optional<PreparedPicture>> pictures(columns);
        for (int c = 0; c < columns; ++c) {
            contents.append(cellContent(m_rs.value(c), m_fields[c]));
            if (contents[c].type != CellContent::Picture) continue;
            pictures[c] = preparePicture(contents[c].bytes);
            // Bytes that cannot be prepared as a picture cost a note, not the export: the cell
            // keeps just its fill.
            if (!pictures[c]) {
                m_notes.append(cellName(m_row, c) + QStringLiteral(": the bytes are no picture"));
                continue;
            }
            rowHeight = std::max(rowHeight, pictures[c]->heightPoints);
        }
        // A row colour also covers the cells beyond the last field. The height falls back to the
        // default if the record has no usable picture.
        if (rowHeight > 0 || rowFill) {
            const lxw_error e =
                worksheet_set_row(m_sheet, lxw_row_t(m_row), rowHeight > 0 ? rowHeight : LXW_DEF_ROW_HEIGHT,
                                  rowFill ? m_formats.cell(WorkbookFormats::General, rowFill) : nullptr);
            if (e != LXW_NO_ERROR)
                return workbookError(e, QStringLiteral("Row of %1").arg(cellName(m_row, 0)));
        }

        int filled = 0;
        for (int c = 0; c < columns; ++c) {
            const CellContent& content = contents[c];
            // Counts what the tally's COUNTA sees: column A is outside its range, and a picture
            // lies over the cell without giving it a value.
            if (c > 0 && content.type != CellContent::Empty && content.type != CellContent::Picture) ++filled;
            const QVariant value = m_rs.value(c);
            // The limit is tested for each cell because one record can hold several links and
            // reach it midway. From then on, and when the library refuses a link, the value is
            // written as an ordinary cell.
            if (m_linkFields.contains(m_fields[c].name) && !value.isNull() && !content.text.isEmpty() &&
                m_linkCount < m_options.linksPerSheet) {
                const QByteArray target = linkTarget(content.text).toUtf8();
                const lxw_error e =
                    worksheet_write_url_opt(m_sheet, lxw_row_t(m_row), lxw_col_t(c), target.constData(),
                                            m_formats.cell(WorkbookFormats::Link, fills[c]),
                                            content.text.toUtf8().constData(), nullptr);
                if (e == LXW_NO_ERROR) {
                    ++m_linkCount;
                    m_widths[size_t(c)] = std::max(m_widths[size_t(c)], textWidth(content.text));
                    continue;
                }
                m_notes.append(cellName(m_row, c) + QStringLiteral(": no hyperlink (") +
                               QString::fromUtf8(lxw_strerror(e)) + QLatin1Char(')'));
            }
            if (Status s = writeCell(c, content, pictures[c], fills[c]); !s) return s;
        }
        // These come before the tally formula, which takes the first column after the fields and
        // must win over a blank there.
        for (auto it = extraFills.cbegin(); it != extraFills.cend(); ++it)
            worksheet_write_blank(m_sheet, lxw_row_t(m_row), lxw_col_t(it.key()),
                                  m_formats.cell(WorkbookFormats::General, it.value()));
        if (m_tally) return writeTallyRowFormula(m_sheet, m_row, columns, filled);
        return {};
    }

    // Each case leaves its result in e for the single check at the end, and cases with a visible
    // value raise the column's width where needed. Text that had to be cut, and a picture that was
    // refused, become notes instead of errors.
    Status writeCell(int c, const CellContent& content, const std::optional<PreparedPicture>& picture,
                     int fill)
    {
        const lxw_row_t row = lxw_row_t(m_row);
        const lxw_col_t col = lxw_col_t(c);
        lxw_error e = LXW_NO_ERROR;
        double& width = m_widths[size_t(c)];
        switch (content.type) {
        case CellContent::Empty:
            if (fill)
                e = worksheet_write_blank(m_sheet, row, col, m_formats.cell(WorkbookFormats::General, fill));
            break;
        case CellContent::Number:
            e = worksheet_write_number(m_sheet, row, col, content.number,
                                       fill ? m_formats.cell(WorkbookFormats::General, fill) : nullptr);
            width = std::max(width, textWidth(content.text));
            break;
        case CellContent::Text: {
            QString text = content.text;
            if (text.size() > MaxCellText) {
                text.truncate(MaxCellText);
                m_notes.append(cellName(m_row, c) +
                               QStringLiteral(": the text was cut to 32,767 characters"));
            }
            e = worksheet_write_string(m_sheet, row, col, text.toUtf8().constData(),
                                       m_formats.cell(WorkbookFormats::Text, fill));
            width = std::max(width, textWidth(text));
            break;
        }
        case CellContent::Date: {
            const QDate d = content.date.date();
            const QTime t = content.date.time();
            // Seconds are passed with their fraction: 12 s and 500 ms become 12.5.
            lxw_datetime when = {d.year(), d.month(),  d.day(),
                                 t.hour(), t.minute(), t.second() + t.msec() / 1000.0};
            e = worksheet_write_datetime(m_sheet, row, col, &when,
                                         m_formats.cell(WorkbookFormats::Date, fill));
            width = std::max(width, 11.0);
            break;
        }
        case CellContent::Boolean:
            e = worksheet_write_boolean(m_sheet, row, col, content.boolean,
                                        fill ? m_formats.cell(WorkbookFormats::General, fill) : nullptr);
            width = std::max(width, 5.0);
            break;
        case CellContent::Picture:
            // The fill goes into the cell itself and the picture is laid on top, so a damaged
            // picture still leaves the colour.
            if (fill)
                e = worksheet_write_blank(m_sheet, row, col, m_formats.cell(WorkbookFormats::General, fill));
            if (e == LXW_NO_ERROR && picture) {
                lxw_image_options options = {};
                options.x_scale = picture->scale;
                options.y_scale = picture->scale;
                options.description = const_cast<char*>("");
                e = worksheet_insert_image_buffer_opt(
                    m_sheet, row, col, reinterpret_cast<const unsigned char*>(picture->png.constData()),
                    size_t(picture->png.size()), &options);
                if (e != LXW_NO_ERROR) {
                    // A picture libxlsxwriter refuses leaves its cell empty, as a damaged one does.
                    m_notes.append(cellName(m_row, c) + QStringLiteral(": the picture was not placed (") +
                                   QString::fromUtf8(lxw_strerror(e)) + QLatin1Char(')'));
                    e = LXW_NO_ERROR;
                } else {
                    // Each picture sets its column's width: the last one's stands.
                    m_pictureWidths[size_t(c)] = picture->columnWidth;
                }
            }
            break;
        }
        if (e != LXW_NO_ERROR) return workbookError(e, cellName(m_row, c));
        return {};
    }

    lxw_workbook* m_workbook;
    WorkbookFormats& m_formats;
    const WorkbookSheetSource& m_source;
    const ParsedColourRules& m_rules;
    const WorkbookOptions& m_options;
    QSet<QString>& m_usedNames;
    QStringList& m_notes;
    Recordset m_rs;
    QList<RecordsetField> m_fields;
    QSet<QString> m_linkFields;
    QHash<int, QList<HighlightCell>> m_highlights;
    int m_frmidColumn = -1;
    bool m_summaryOn = false;
    bool m_tally = false;
    bool m_chartsOn = false;
    // Counts the header row too; the summary reserve is already taken off.
    int m_rowsPerSheet = 0;
    QStringList m_groupValues;

    lxw_worksheet* m_sheet = nullptr;
    QString m_sheetName;
    // 0-based index of the next row to write on m_sheet.
    int m_row = 0;
    int m_linkCount = 0;
    bool m_linksFull = false;
    std::vector<double> m_widths;
    std::vector<double> m_pictureWidths;
    DataSegment m_segment;
    DataSheetLayout m_layout;
};

// Allows codes 0x20 to 0x7e, so a blank passes and control characters do not. An empty password
// passes too and means no encryption.
Status checkPassword(const QString& password)
{
    for (QChar c : password) {
        if (c.unicode() < 0x20 || c.unicode() > 0x7e)
            return Error(kWorkbookError,
                         QStringLiteral("The open password may hold only ASCII letters, digits and "
                                        "signs"));
    }
    return {};
}

// A file held in memory only (a memfd): what libxlsxwriter writes under its
// path never reaches a disk, and a killed program leaves nothing behind.
class MemoryFile
{
public:
    // MFD_CLOEXEC closes the descriptor in any program this process goes on to execute.
    MemoryFile() : m_fd(memfd_create("vendrel-workbook", MFD_CLOEXEC)) {}
    ~MemoryFile()
    {
        if (m_fd >= 0) ::close(m_fd);
    }
    // A copy would close the same descriptor a second time.
    MemoryFile(const MemoryFile&) = delete;
    MemoryFile& operator=(const MemoryFile&) = delete;

    bool isOpen() const { return m_fd >= 0; }
    // The name under which others open the same file.
    QString path() const { return QStringLiteral("/proc/self/fd/%1").arg(m_fd); }

    // pread takes its own offset, so reading starts at 0 whatever the descriptor's position is and
    // leaves it unmoved. A read may return less than a chunk; only 0 means the end.
    std::optional<QByteArray> contents() const
    {
        QByteArray bytes;
        char chunk[1 << 16];
        for (off_t at = 0;;) {
            const ssize_t got = ::pread(m_fd, chunk, sizeof chunk, at);
            if (got < 0) return std::nullopt;
            if (got == 0) return bytes;
            bytes.append(chunk, got);
            at += got;
        }
    }

private:
    int m_fd = -1;
};

// A folder on a file system held in memory, for the parts libxlsxwriter
// writes before it packs them; nothing when the machine has none.
std::optional<QString> memoryFolder()
{
    QStringList candidates{QStringLiteral("/dev/shm")};
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty()) candidates << runtime;
    for (const QString& folder : candidates) {
        const QByteArray name = QFile::encodeName(folder);
        struct statfs fs = {};
        if (::statfs(name.constData(), &fs) != 0) continue;
        // The type of file system is checked, not the folder's name: a /dev/shm that lies on a
        // disk is passed over, and so is a folder this process cannot write to.
        if ((fs.f_type == TMPFS_MAGIC || fs.f_type == RAMFS_MAGIC) && ::access(name.constData(), W_OK) == 0)
            return folder;
    }
    return std::nullopt;
}

} // namespace

QString workbookFileName(const QString& requested, const QString& dataFolder)
{
    // dataFolder is joined without a separator and must end with one. "report.xls" becomes
    // "report.xlsx", and a name that already ends in x or X stays as it is.
    QString name = requested.isEmpty() ? dataFolder + QStringLiteral("EXPORTDATA.xls") : requested;
    if (!name.endsWith(QLatin1Char('x'), Qt::CaseInsensitive)) name.append(QLatin1Char('x'));
    return name;
}

Result<WorkbookOutcome> writeWorkbook(const QList<WorkbookSheetSource>& sheets, const QString& path,
                                      const WorkbookOptions& options, ProgressObserver& progress)
{
    if (Status s = checkPassword(options.openPassword); !s) return s.error();
    int total = 0;
    QList<ParsedColourRules> rules;
    for (const WorkbookSheetSource& source : sheets) {
        total += std::max(0, source.records.recordCount());
        const WorkbookColourRules& c = source.colours;
        // Rules are parsed for all sources before a file exists, so a bad rule stops the export
        // with nothing written. rules[i] belongs to sheets[i].
        Result<ParsedColourRules> parsed =
            parseColourRules(source.records, c.fields, c.values, c.colours, c.highlights);
        if (!parsed) return parsed.error();
        rules.append(*parsed);
    }
    // No records at all means no file; an existing one under path is left alone.
    if (total <= 0) return WorkbookOutcome{ExportOutcome::NothingToWrite, {}};
    // The bar stands at 0 of every record before the first one is written.
    progress.progress(0, total, QString());

    // A workbook with an open password is put together in memory and only
    // its encrypted form is written to disk.
    const bool encrypted = !options.openPassword.isEmpty();
    // Both are declared before file, so they are destroyed after it: the memory file's path works
    // only while its descriptor is open.
    std::optional<TemporarySibling> temporary;
    std::optional<MemoryFile> memory;
    XlsxWorkbookFile::Options fileOptions;
    fileOptions.shownName = path;
    if (encrypted) {
        const std::optional<QString> folder = memoryFolder();
        memory.emplace();
        // Both are needed: the memory file for the finished package, the folder for the parts
        // written on the way. If either is missing, the export fails instead of falling back to a
        // disk.
        if (!folder || !memory->isOpen())
            return Error(kWorkbookError, QStringLiteral("A workbook with an open password is put together in "
                                                        "memory, and this machine offers no memory for it "
                                                        "(no /dev/shm): nothing was written."));
        fileOptions.temporaryFolder = *folder;
    } else {
        temporary.emplace(path);
        if (Status s = temporary->created(); !s) return s.error();
    }
    Result<XlsxWorkbookFile> file =
        XlsxWorkbookFile::create(encrypted ? memory->path() : temporary->path(), fileOptions);
    if (!file) return file.error();
    WorkbookFormats formats(file->get());
    WorkbookOutcome outcome;
    QSet<QString> usedNames;
    int done = 0;
    for (qsizetype i = 0; i < sheets.size(); ++i) {
        DataSheetWriter writer(file->get(), formats, sheets[i], rules[i], options, usedNames, outcome.notes);
        Result<DataSheetLayout> layout = writer.write(progress, done, total);
        if (!layout) return layout.error();
        if (!writer.summaryOn()) continue;
        Result<SummaryPlacement> placement =
            writeSummaryRows(formats, writer.records(), sheets[i].summary, writer.groupValues(), *layout);
        if (!placement) return placement.error();
        if (!writer.chartsOn()) continue;
        // The names are claimed before the chart sheets are added, against earlier sources and for
        // later ones alike. A second source with charts stops sooner, as its first sheet is again
        // called "Data".
        for (const char* name : {"Charts", "Charts Data", "Count of Values", "Sum of Values"}) {
            if (usedNames.contains(QString::fromLatin1(name).toLower()))
                return Error(kWorkbookError,
                             QStringLiteral("Sheet name \"%1\" is used twice").arg(QLatin1String(name)));
            usedNames.insert(QString::fromLatin1(name).toLower());
        }
        if (Status s = writeChartSheets(file->get(), formats, writer.records(), sheets[i].summary, *layout,
                                        *placement);
            !s)
            return s.error();
    }
    // Closing completes the workbook in its file, so it has to come before the contents are read
    // back or the temporary is committed.
    if (Status s = file->close(); !s) return s.error();

    if (encrypted) {
        const std::optional<QByteArray> package = memory->contents();
        if (!package) return cannotWrite(path, QStringLiteral("the workbook in memory cannot be read"));
        Result<QByteArray> locked = office::encryptOfficePackage(*package, options.openPassword);
        if (!locked) return locked.error();
        // The temporary is created this late so that the first bytes to reach it are already
        // encrypted.
        temporary.emplace(path);
        if (Status s = temporary->created(); !s) return s.error();
        QFile out(temporary->path());
        // A short write counts as a failure, and flush brings out errors that buffering would
        // hide, before commit puts the file in place.
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(*locked) != locked->size() ||
            !out.flush())
            return cannotWrite(path, out.errorString());
        out.close();
    }
    if (Status s = temporary->commit(); !s) return s.error();
    // Every export asks for its workbook under the old ".xls" name, which
    // takes the "x" here: a file of the name asked for is the earlier export
    // this one replaces, and goes too, once the new workbook stands.
    if (path.endsWith(QLatin1String(".xlsx"), Qt::CaseInsensitive)) {
        // For "report.xlsx" this is "report.xls". The new workbook already stands, so a failed
        // delete becomes a note and not an error.
        const QString oldName = path.chopped(1);
        if (QFileInfo(oldName).isFile() && !QFile::remove(oldName))
            outcome.notes.append(oldName + QStringLiteral(": the earlier export of this name could not be "
                                                          "deleted"));
    }
    return outcome;
}

} // namespace vendrel::exports
