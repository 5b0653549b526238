/*
 * Turns the stored key of a test into pictures of filled-in answer sheets, and those pictures into
 * report rows. Key rows are grouped by sheet, each row is matched to a layout block by position,
 * and its key text is translated into column and row pairs that the sheet drawing fills in. A key
 * that cannot be placed is listed on its page and the print goes on, while a failed query, layout
 * or drawing ends the whole call with an error. The report step takes the finished pages, so it
 * comes second; it saves each image as a PNG file and names that file in the page's row.
 */
#include "marking/AnswerKeySheet.h"

#include "core/Database.h"
#include "layout/LayoutRepository.h"
#include "layout/SheetImage.h"
#include "layout/SheetSettingsText.h"
#include "marking/KeyEntry.h"
#include "platform/Errors.h"
#include "platform/WholeFile.h"

#include <QDir>
#include <QRegularExpression>
#include <QSaveFile>

#include <algorithm>
#include <cmath>
#include <map>

namespace vendrel::marking {

namespace {

// The row of a numeric column that reads as the character, from 0; -1 for none.
int numericRow(QChar c, int blockType, int rows, bool wide, int digitStart)
{
    // Decimal blocks have a fixed order of rows: slash 0, point 1, digits 2 to 11, minus 12. A "7"
    // therefore gives row 9, whatever digitStart says. The caller checks the result against the
    // block's rows, so a block of 12 rows refuses a minus.
    if (blockType == blocktype::NumericDecimal) {
        if (c == QLatin1Char('/')) return 0;
        if (c == QLatin1Char('.')) return 1;
        if (c.isDigit()) return 2 + c.digitValue();
        if (c == QLatin1Char('-')) return 12;
        return -1;
    }
    // An integer block has a minus row, the eleventh, only when it has several columns and at
    // least 11 rows; otherwise the -1 makes the caller refuse the whole key.
    if (c == QLatin1Char('-')) return wide && rows >= 11 ? 10 : -1;
    if (!c.isDigit()) return -1;
    const int d = c.digitValue();
    // With numbering from 1, "1" is row 0, "9" is row 8 and "0" comes last in row 9.
    if (digitStart != 0) return d == 0 ? 9 : d - 1;
    return d;
}

// Of a range ("5,10") or of alternatives ("3|4"), the first number.
QString firstAlternative(const QString& key)
{
    // "5,10" gives "5". A key that starts with a separator gives an empty text, which the caller
    // refuses.
    return key.section(QRegularExpression(QStringLiteral("[,|]")), 0, 0).trimmed();
}

} // namespace

// The translation is all or nothing: the first character that does not fit drops the bubbles
// gathered so far, so a caller never gets half a key.
std::optional<std::vector<KeyBubble>> keyBubbles(const QString& key, int blockType, int columns, int rows,
                                                 int digitStart)
{
    // Upper case lets "a" count as option A and "x" as an empty matrix cell.
    const QString text = key.trimmed().toUpper();
    if (text.isEmpty() || columns <= 0 || rows <= 0) return std::nullopt;
    std::vector<KeyBubble> bubbles;
    switch (blockType) {
    case blocktype::General: {
        // "AB-C" gives columns 0 and 1 in row 0 and column 2 in row 1. Fewer lines than rows are
        // accepted, and an empty line, as in "A--C", leaves its row without a bubble.
        const QStringList lines = text.split(QLatin1Char('-'));
        if (lines.size() > rows) return std::nullopt;
        for (int r = 0; r < lines.size(); ++r)
            for (QChar c : lines[r]) {
                const int column = c.unicode() - u'A';
                // The last test limits options to A to Z even when the block has more than 26
                // columns.
                if (column < 0 || column >= columns || column >= 26) return std::nullopt;
                bubbles.push_back({column, r});
            }
        break;
    }
    case blocktype::NumericInteger:
    case blocktype::NumericDecimal: {
        const QString number = firstAlternative(text);
        if (number.isEmpty()) return std::nullopt;
        // In a single row several digits share row 0, so the length of the number is not compared
        // with the columns here. With digitStart 0, "13" fills columns 1 and 3.
        if (rows == 1 && blockType == blocktype::NumericInteger) {
            // One row of digits: each digit is a column.
            for (QChar c : number) {
                if (!c.isDigit()) return std::nullopt;
                const int column = digitStart != 0 ? c.digitValue() - 1 : c.digitValue();
                if (column < 0 || column >= columns) return std::nullopt;
                bubbles.push_back({column, 0});
            }
            break;
        }
        // Digits are set from the left and spare columns stay empty: "12" in a block of four
        // columns, numbered from 0, gives row 1 in column 0 and row 2 in column 1.
        if (number.size() > columns) return std::nullopt;
        for (int column = 0; column < number.size(); ++column) {
            const int row = numericRow(number[column], blockType, rows, columns > 1, digitStart);
            if (row < 0 || row >= rows) return std::nullopt;
            bubbles.push_back({column, row});
        }
        break;
    }
    case blocktype::XMatrix:
    case blocktype::YMatrix: {
        // X: a part per row, a letter per column; Y the other way round.
        const bool partsAreColumns = blockType == blocktype::YMatrix;
        const QStringList parts = text.split(QLatin1Char('-'));
        const int outer = partsAreColumns ? columns : rows;
        const int inner = partsAreColumns ? rows : columns;
        // A matrix key must spell out every part and every cell, unlike an option key, which may
        // stop early.
        if (parts.size() != outer) return std::nullopt;
        for (int i = 0; i < outer; ++i) {
            if (parts[i].size() != inner) return std::nullopt;
            // X stands for an unmarked cell, and any other character marks its position. "AXX-XBX"
            // on an X matrix of 2 rows and 3 columns gives column 0 in row 0 and column 1 in row
            // 1.
            for (int j = 0; j < inner; ++j)
                if (parts[i][j] != QLatin1Char('X'))
                    bubbles.push_back(partsAreColumns ? KeyBubble{i, j} : KeyBubble{j, i});
        }
        break;
    }
    default:
        return std::nullopt;
    }
    // The list can be empty, for example for a matrix key made only of X. That is still a result,
    // and the drawing counts such a key as drawn.
    return bubbles;
}

namespace {

// One key row as the drawing needs it. The position finds the block in the layout, and the block
// type decides how the key text is read.
struct KeyRowPlace
{
    QString question;
    QString key;
    double boxX = 0, boxY = 0;
    int blockType = 0;
};

// The layout of a page: the layout tables', or else the built-in one of that number.
Result<StoredLayout> pageLayout(const Connection& db, qint64 sheetId)
{
    const LayoutRepository repository(db);
    auto stored = repository.load({sheetId});
    if (!stored) return stored.error();
    // A load can succeed and still hold no sheet; only that case goes on to the built-in layouts,
    // while a failed load is returned as an error.
    if (!stored->sheets.empty()) return stored;
    // Sheet number 0 has no built-in fallback. A failed built-in load, or one that does not hold
    // exactly one sheet, ends in the general error below.
    if (sheetId != 0) {
        auto builtIn = repository.load({sheetId}, LayoutSource::BuiltIn);
        if (builtIn && builtIn->sheets.size() == 1) return builtIn;
    }
    return Error(-1, QStringLiteral("The layout %1 of the key is not in the layout tables.").arg(sheetId));
}

int digitStartOf(const LayoutSheet& sheet)
{
    bool ok = false;
    // A third part that is not a whole number counts as 1, so digits are then numbered from 1.
    const int start = SheetSettingsText::sheetDpiParts(sheet.SheetDPI).at(2).trimmed().toInt(&ok);
    return ok ? start : 1;
}

// Keeps blocks without bubbles out of the position match, so that a box at the same place is not
// taken for the question's block.
bool hasBubbles(const LayoutBlock& block)
{
    return !isBoxBlockType(block.Blocktype) && block.Blocktype != 7;
}

} // namespace

Result<std::vector<KeySheetPage>> drawAnswerKeySheet(const Connection& db, qint64 testId,
                                                     const KeySheetOptions& options)
{
    auto keyRows = database().query(
        QStringLiteral("SELECT SHEETID, BLOCKID, BASICANS, BOXX, BOXY, BLOCKTYPE FROM T603ANSWER "
                       "WHERE EXID=? AND BLOCKID NOT LIKE '%Info%' ORDER BY ID"),
        db, {testId});
    if (!keyRows) return keyRows.error();
    // The map orders the pages by sheet number, and the query's ID order is kept within each page.
    std::map<qint64, std::vector<KeyRowPlace>> pages; // by SHEETID, in page order
    for (Recordset& q = *keyRows; !q.eof(); q.moveNext())
        pages[q.value(0).toLongLong()].push_back({q.value(1).toString().trimmed(), q.value(2).toString(),
                                                  q.value(3).toDouble(), q.value(4).toDouble(),
                                                  q.value(5).toInt()});
    if (pages.empty()) return Error(-1, QStringLiteral("Test %1 has no answer key to print.").arg(testId));

    std::vector<KeySheetPage> out;
    for (const auto& [sheetId, keyRows] : pages) {
        auto stored = pageLayout(db, sheetId);
        if (!stored) return stored.error();
        // front() relies on pageLayout, which gives a value only when it holds a sheet. Both
        // references point into stored and must not outlive this pass of the loop.
        const LayoutSheet& layout = stored->sheets.front();
        const std::vector<LayoutBlock>& blocks = stored->blocks;
        const int digitStart = digitStartOf(layout);

        KeySheetPage page;
        page.sheetId = sheetId;
        page.sheetName = layout.SheetNm;
        SheetImageOptions drawing;
        drawing.dotsPerInch = options.dotsPerInch;
        for (const KeyRowPlace& row : keyRows) {
            // A question without a key is passed over silently; it is neither counted nor listed
            // as not drawn.
            if (row.key.trimmed().isEmpty()) continue;
            // Key rows and blocks are joined by position alone. A difference under 0.5 on both
            // axes is accepted, and the first such block wins.
            const auto block = std::find_if(blocks.begin(), blocks.end(), [&](const LayoutBlock& b) {
                return hasBubbles(b) && std::abs(b.BoxX - row.boxX) < 0.5 &&
                       std::abs(b.BoxY - row.boxY) < 0.5;
            });
            // The size comes from the layout's block but the type from the key row. The end test
            // must come first, since block is dereferenced in the other branch; a missing block
            // and a refused key then share one path.
            const auto bubbles = block == blocks.end() ? std::nullopt
                                                       : keyBubbles(row.key, row.blockType, block->across,
                                                                    block->down, digitStart);
            if (!bubbles) {
                page.keysNotDrawn.append(row.question);
                continue;
            }
            for (const KeyBubble& b : *bubbles)
                drawing.filledBubbles.push_back({block->BlockID, b.column, b.row});
            // Counts questions, not bubbles: a key of three letters adds 1.
            ++page.keysDrawn;
        }
        // The page is drawn even when none of its keys could be placed, so every sheet with key
        // rows gets a picture.
        auto drawn = drawSheetImage(layout, blocks, drawing);
        if (!drawn) return drawn.error();
        page.image = std::move(drawn->image);
        out.push_back(std::move(page));
    }
    return out;
}

Result<KeySheetRows> keySheetReportRows(const Connection& db, qint64 testId,
                                        const std::vector<KeySheetPage>& pages, const QString& pictureFolder)
{
    if (!QDir().mkpath(pictureFolder))
        return errors::fileAccess(QStringLiteral("The folder %1 cannot be made.").arg(pictureFolder));
    // A test without a T605TEST row is no error here; its name stays empty in the report.
    auto test = database().query(QStringLiteral("SELECT EXNAME FROM T605TEST WHERE EXID=?"), db, {testId});
    if (!test) return test.error();
    const QString testName = test->eof() ? QString() : test->value(0).toString();

    KeySheetRows out;
    // The order must match the values pushed for each page below, since the rows carry no names of
    // their own.
    out.columns = {QStringLiteral("EXID"),      QStringLiteral("EXNAME"),    QStringLiteral("SHEETID"),
                   QStringLiteral("SHEETNM"),   QStringLiteral("KEYSDRAWN"), QStringLiteral("NOTDRAWN"),
                   QStringLiteral("SHEETIMAGE")};
    for (const KeySheetPage& page : pages) {
        // Test 12 with sheet 3 gives "12_3.png", so a new print of the same test reuses the same
        // names.
        const QString file =
            QDir(pictureFolder).filePath(QStringLiteral("%1_%2.png").arg(testId).arg(page.sheetId));
        // Written under a temporary name, so a preview of the last print never reads half a picture.
        QSaveFile picture(file);
        if (!picture.open(QIODevice::WriteOnly) || !page.image.save(&picture, "PNG"))
            return errors::fileAccess(QStringLiteral("The key sheet picture %1 cannot be written (%2).")
                                          .arg(file, picture.errorString()));
        // Only the commit puts the new picture in place; a return before it leaves an earlier file
        // as it was. Pictures committed for earlier pages stay in the folder when a later one
        // fails.
        if (Status written = commitWholeFile(picture); !written) return written.error();
        out.rows.push_back({testId, testName, page.sheetId, page.sheetName, page.keysDrawn,
                            page.keysNotDrawn.join(QStringLiteral(", ")), file});
    }
    return out;
}

} // namespace vendrel::marking
