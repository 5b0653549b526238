#pragma once

#include "platform/Error.h"
#include "platform/db/Connection.h"

#include <QImage>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <optional>
#include <vector>

namespace vendrel::marking {

// A bubble of a block: its column and row, both from 0.
struct KeyBubble
{
    int column = 0;
    int row = 0;
    bool operator==(const KeyBubble&) const = default;
};

// The bubbles a candidate fills to answer a question of that block type
// with the key, as the sheet reader reads them back: option letters across
// a row (rows of a multi-row block joined by "-"), one digit a column
// (from the left) in numeric blocks, the marked cells of a matrix. Of a
// range or of alternatives ("5,10", "3|4") the first number. Nothing when
// the key cannot be shown on the block's bubbles (a letter beyond its
// options, more digits than columns, a block type without bubbles).
// digitStart is the layout's numbering (SHEETDPI's third part): 1 numbers
// the rows 1 to 9 and then 0, 0 numbers them from 0.
std::optional<std::vector<KeyBubble>> keyBubbles(const QString& key, int blockType, int columns, int rows,
                                                 int digitStart);

// One page of a printed key sheet.
struct KeySheetPage
{
    qint64 sheetId = 0;
    QString sheetName;
    QImage image; // the whole A4 page at the resolution asked for
    int keysDrawn = 0;
    // Question numbers with a key that the page does not show: a block type
    // without bubbles, a key the bubbles cannot hold, no block of the layout
    // where the key row places the question.
    QStringList keysNotDrawn;
};

struct KeySheetOptions
{
    double dotsPerInch = 300;
};

// The printed key sheet of a test: each page of its layout that holds key
// rows, drawn as the printed answer sheet is (the layout's own corner marks,
// bubbles, boxes and fields), with the bubbles of the key filled, so that
// the printed sheet reads back as the key. A key row's question is
// the layout's bubble block at the row's position (BOXX, BOXY). An error
// when the test has no key rows or a page's layout is missing or impossible.
Result<std::vector<KeySheetPage>> drawAnswerKeySheet(const Connection& db, qint64 testId,
                                                     const KeySheetOptions& options = {});

// The rows the key sheet report ("6KEYSHEET") prints, one a page.
struct KeySheetRows
{
    // EXID, EXNAME, SHEETID, SHEETNM, KEYSDRAWN, NOTDRAWN (the questions not
    // shown, joined by ", ") and SHEETIMAGE (the page's picture file).
    QStringList columns;
    std::vector<QVariantList> rows;
};
// Writes each page's picture as "<folder><test>_<sheet>.png" (the folder is
// made when missing; a picture of an earlier print is replaced whole) and
// gives the report's rows.
Result<KeySheetRows> keySheetReportRows(const Connection& db, qint64 testId,
                                        const std::vector<KeySheetPage>& pages, const QString& pictureFolder);

} // namespace vendrel::marking
