/*
 * Turns a layout's sheet and block rows into the reading template: geometry per page, the ordered
 * block rows, and the flags and engine needs derived from them. buildReadingTemplate sorts the
 * sheets, computes the geometry of each page it uses, then runs one Builder pass per page, front
 * before back. The passes write into one shared template, so what the front page has claimed, such
 * as an info header, affects the back. Within a pass, header rows come first, then question rows
 * assigned to subjects, then the remaining blocks. The first error ends the build.
 */
#include "recognition/ReadingTemplate.h"

#include <algorithm>
#include <cmath>

namespace vendrel {

namespace {

const char* const kHeaderNames[4] = {"Info", "Info1", "Info2", "Info3"};

// Compares the whole name without regard to case, so "INFO1" gives 1 and never matches "Info". The
// result also indexes hasInfo and backInfo; -1 means no header. Blanks are not trimmed here, so
// that is up to the caller.
int headerIndex(const QString& name)
{
    for (int i = 0; i < 4; ++i)
        if (name.compare(QLatin1String(kHeaderNames[i]), Qt::CaseInsensitive) == 0) return i;
    return -1;
}

bool isQuestionName(const QString& name)
{
    return name.compare(QLatin1String("QUESTION"), Qt::CaseInsensitive) == 0;
}

QString sheetLabel(const SheetRow& sheet)
{
    return sheet.sheetName.trimmed().isEmpty()
               ? QStringLiteral("sheet %1").arg(sheet.sheetId)
               : QStringLiteral("sheet \"%1\" (%2)").arg(sheet.sheetName.trimmed()).arg(sheet.sheetId);
}

Error templateError(int number, const char* text)
{
    return Error(number, QString::fromLatin1(text));
}

// The integers of a comma-separated part; fewer than `count` or a
// non-numeric one is a failure.
bool integersOf(const QString& part, int count, std::vector<int>& out)
{
    const QStringList items = part.split(QLatin1Char(','));
    if (items.size() < count) return false;
    out.clear();
    for (int i = 0; i < count; ++i) {
        bool ok = false;
        const double v = items.at(i).trimmed().toDouble(&ok);
        if (!ok || !std::isfinite(v) || std::fabs(v) > 32767) return false;
        out.push_back(int(std::nearbyint(v)));
    }
    return true;
}

struct Builder
{
    const TemplateSource& source;
    ReadingTemplate tmpl;
    int ocrNeed = 0;
    int icrNeed = 0;

    // Raises the engine needs for one block type. Level 2 enables the OCR rule, level 1 the ICR
    // rule, level 3 both. icrNeed only climbs: a numeric block sets 3 only from 0, while the other
    // listed types lift 0 or 3 to 4. Numeric then alphabet, or the reverse, therefore both end at
    // 4, and block order does not matter.
    void applyEngineRule(int type)
    {
        const int level = source.recognitionLevel;
        if ((level == 2 || level == 3) && type == BlockType::Ocr) ocrNeed = 1;
        if ((level == 1 || level == 3) && type == BlockType::IcrNumeric && icrNeed == 0) icrNeed = 3;
        if ((level == 1 || level == 3) &&
            (type == BlockType::IcrAlphabet || type == BlockType::IcrAlphaNumeric ||
             type == BlockType::IcrOther || type == BlockType::IcrCustom || type == BlockType::Header) &&
            (icrNeed == 0 || icrNeed == 3))
            icrNeed = 4;
    }

    void add(TemplateRow row, const BlockRow& block)
    {
        applyEngineRule(row.blockType);
        if (row.blockType == BlockType::IcrCustom || row.blockType == BlockType::Header) {
            // Lists are keyed by page and numeric block identifier; a header
            // block (named "Info"...) has none and reads with the default list.
            std::optional<QString> list;
            for (const AllowedCharactersRow& r : source.allowedCharacters)
                if (r.sheetId == block.sheetId && r.blockId == block.blockId &&
                    headerIndex(block.name.trimmed()) < 0) {
                    list = r.list;
                    break;
                }
            // An entry is set even when no list was found; it then holds an empty optional.
            tmpl.allowedCharacters.set(row.sheetId, row.blockId, list);
        }
        if (row.blockType == BlockType::Barcode) tmpl.hasBarcode = true;
        tmpl.rows.push_back(std::move(row));
    }

    static TemplateRow rowOf(const BlockRow& b)
    {
        TemplateRow r;
        r.sheetId = b.sheetId;
        r.boxX = b.boxX;
        r.boxY = b.boxY;
        r.hor = b.hor;
        r.ver = b.ver;
        r.blockType = b.blockType;
        return r;
    }

    std::vector<BlockRow> blocksOf(qint64 sheetId) const
    {
        std::vector<BlockRow> out;
        for (const BlockRow& b : source.blocks)
            if (b.sheetId == sheetId) out.push_back(b);
        // Questions are dealt to subjects in this order, so it must be fixed; blocks with equal
        // numbers keep their source order.
        std::stable_sort(out.begin(), out.end(),
                         [](const BlockRow& a, const BlockRow& b) { return a.blockId < b.blockId; });
        return out;
    }

    // Adds one page's rows to the shared template. The page must hold at least one block in
    // `others`, and the front page a header as well; a back page may do without headers.
    Status pass(qint64 sheetId, bool backPage)
    {
        const std::vector<BlockRow> blocks = blocksOf(sheetId);
        std::vector<BlockRow> headers, others;
        for (const BlockRow& b : blocks) {
            if (headerIndex(b.name) >= 0)
                headers.push_back(b);
            else if (source.readerType == ReaderType::Forms || isQuestionName(b.name))
                others.push_back(b);
        }
        if (!((!headers.empty() && !others.empty()) || (backPage && !others.empty())))
            return templateError(TemplateMessage::SheetDataInvalid, "SHEET DATA IS INVALID!");

        for (const BlockRow& b : headers) {
            const QString name = b.name.trimmed();
            const int index = headerIndex(name);
            // Recorded before the duplicate test, so a header printed on both pages is still noted
            // for the back although its row comes from the front.
            if (backPage) tmpl.backInfo[size_t(index)] = true;
            if (tmpl.hasInfo[size_t(index)]) continue;
            TemplateRow row = rowOf(b);
            row.blockId = QLatin1String(kHeaderNames[index]);
            row.basicAnswer = name;
            row.questionNumber = name;
            add(std::move(row), b);
            tmpl.hasInfo[size_t(index)] = true;
        }

        std::vector<BlockRow> remaining;
        if (source.readerType == ReaderType::AnswerSheets) {
            // The subjects take the question blocks in the order they are
            // given; their first question numbers play no part.
            const std::vector<SubjectRow>& subjects = backPage ? source.backSubjects : source.subjects;
            if (subjects.empty())
                return templateError(TemplateMessage::TestNotComplete, "TEST DEFINITION NOT COMPLETE!");
            tmpl.hasQuestions = true;
            // `next` runs on across subjects: with counts of 10 and 5, the first subject takes
            // blocks 0 to 9 of `others` and the second 10 to 14. Running out of blocks is an
            // error; question blocks beyond the total get no row.
            std::size_t next = 0;
            for (const SubjectRow& subject : subjects) {
                for (int q = 0; q < subject.questionCount; ++q) {
                    if (next >= others.size())
                        return templateError(TemplateMessage::BlockCountMismatch,
                                             "INVALID SHEET DATA [BLOCKS COUNT MISMATCH]!");
                    const BlockRow& b = others[next++];
                    TemplateRow row = rowOf(b);
                    row.blockId = QString::number(b.blockId);
                    row.basicAnswer = b.name.trimmed();
                    row.questionNumber = row.blockId;
                    row.subjectId = subject.subjectId;
                    add(std::move(row), b);
                }
            }
            // Goes back to the full block list because on answer sheets `others` holds question
            // blocks only.
            for (const BlockRow& b : blocks)
                if (headerIndex(b.name) < 0 && !isQuestionName(b.name)) remaining.push_back(b);
            if (remaining.empty()) return {};
        } else {
            remaining = others;
        }

        // Reached on an answer sheet only when it has further blocks. The front page's flag is
        // cleared here, and the back page's pass sets it again when it finds questions.
        if (source.duplex && !backPage) tmpl.hasQuestions = false;
        for (const BlockRow& b : remaining) {
            const QString name = b.name.trimmed();
            if (headerIndex(name) >= 0) continue;
            TemplateRow row = rowOf(b);
            row.blockId = QString::number(b.blockId);
            row.basicAnswer = name;
            row.questionNumber = row.blockId;
            add(std::move(row), b);
            if (isQuestionName(name)) tmpl.hasQuestions = true;
        }
        return {};
    }
};

} // namespace

// Grid steps are a third of the spacing, and each side gets one step more than its cell count: a
// spacing of 60 with 30 columns gives a step of 20 and a width of 31 x 20 = 620.
Result<PageGeometry> pageGeometryFromSheet(const SheetRow& sheet)
{
    PageGeometry g;
    g.bubbleWidthFactor = float(sheet.bubbleWidth / 100.0);
    g.bubbleHeightFactor = float(sheet.bubbleHeight / 100.0);
    g.hStep = sheet.spacingH / 3.0;
    g.vStep = sheet.spacingV / 3.0;
    g.sheetWidth = (sheet.gridColumns + 1) * g.hStep;
    g.sheetHeight = (sheet.gridRows + 1) * g.vStep;
    if (g.hStep <= 0 || g.vStep <= 0 || sheet.gridColumns < 1 || sheet.gridRows < 1)
        return Error(TemplateMessage::SheetDataInvalid,
                     QStringLiteral("The layout of %1 has no grid (spacing %2 x %3 dots, %4 x %5 cells).")
                         .arg(sheetLabel(sheet))
                         .arg(sheet.spacingH)
                         .arg(sheet.spacingV)
                         .arg(sheet.gridColumns)
                         .arg(sheet.gridRows));
    // Expected form is "top,bottom,left,right;width,height;flag", for example "10,20,30,40;5,6;1".
    // A text without a semicolon leaves the margin and index fields at their initial values.
    if (sheet.sheetDpi.contains(QLatin1Char(';'))) {
        const QStringList parts = sheet.sheetDpi.split(QLatin1Char(';'));
        std::vector<int> margins, index;
        bool flagOk = false;
        // value(2) yields an empty string when the part is absent, so this can run before the size
        // check below; at(2) could not.
        const int flag = parts.value(2).trimmed().toInt(&flagOk);
        if (parts.size() < 3 || !integersOf(parts.at(0), 4, margins) || !integersOf(parts.at(1), 2, index) ||
            !flagOk || flag < 0 || flag > 255)
            return Error(
                TemplateMessage::SheetDataInvalid,
                QStringLiteral("The index settings (SHEETDPI \"%1\") of %2 are incomplete or not numeric.")
                    .arg(sheet.sheetDpi, sheetLabel(sheet)));
        g.marginTop = margins[0];
        g.marginBottom = margins[1];
        g.marginLeft = margins[2];
        g.marginRight = margins[3];
        g.indexWidth = index[0];
        g.indexHeight = index[1];
        g.digitStart = flag;
    }
    return g;
}

std::vector<TemplateRow> ReadingTemplate::rowsOfPage(qint64 sheetId) const
{
    std::vector<TemplateRow> out;
    for (const TemplateRow& r : rows)
        if (r.sheetId == sheetId) out.push_back(r);
    return out;
}

// `rowsSoFar` may be null. It is filled only when a page's pass fails, with the rows added up to
// that point; on success or an earlier error it is left untouched.
Result<ReadingTemplate> buildReadingTemplate(const TemplateSource& source,
                                             std::vector<TemplateRow>* rowsSoFar)
{
    std::vector<SheetRow> sheets = source.sheets;
    std::stable_sort(sheets.begin(), sheets.end(),
                     [](const SheetRow& a, const SheetRow& b) { return a.sheetId < b.sheetId; });
    // Duplex needs consecutive sheet numbers because the passes address the back page as
    // firstSheetId + 1. Sheets after those used are ignored.
    if (sheets.empty() ||
        (source.duplex && (sheets.size() < 2 || sheets[1].sheetId != sheets[0].sheetId + 1)))
        return templateError(TemplateMessage::SheetDataNotFound, "SHEET DATA NOT FOUND!");

    Builder b{source, {}};
    b.tmpl.firstSheetId = sheets[0].sheetId;
    b.tmpl.pageCount = source.duplex ? 2 : 1;
    for (int page = 0; page < b.tmpl.pageCount; ++page) {
        auto g = pageGeometryFromSheet(sheets[size_t(page)]);
        if (!g) return g.error();
        b.tmpl.pages[size_t(page)] = *g;
    }
    // Only the front page is tested here; a back page without blocks fails in its pass as invalid
    // data instead.
    if (b.blocksOf(b.tmpl.firstSheetId).empty())
        return templateError(TemplateMessage::SheetDataNotFound, "SHEET DATA NOT FOUND!");

    for (int page = 0; page < b.tmpl.pageCount; ++page)
        if (Status st = b.pass(b.tmpl.firstSheetId + page, page == 1); !st) {
            if (rowsSoFar) *rowsSoFar = b.tmpl.rows;
            return st.error();
        }

    b.tmpl.ocrNeed = b.ocrNeed;
    b.tmpl.icrNeed = b.icrNeed;
    // The template is a member of `b`, not a local variable, so a plain return would copy it.
    return std::move(b.tmpl);
}

} // namespace vendrel
