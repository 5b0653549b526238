#pragma once

#include "platform/Error.h"
#include "platform/TemplateMessages.h"
#include "recognition/AllowedCharacters.h"

#include <QString>

#include <array>
#include <optional>
#include <vector>

namespace vendrel {

// Block types of T600BLOCK.BLOCKTYPE that the reader tells apart.
namespace BlockType {
constexpr int General = 0;
constexpr int Numeric = 1;
constexpr int XMatrix = 2;
constexpr int AlphaNumeric = 3;
constexpr int Ocr = 4;
constexpr int Picture = 5;
constexpr int Barcode = 6;
constexpr int Header = 7;
constexpr int YMatrix = 8;
constexpr int Litho = 10;
constexpr int NumericDecimal = 11;
constexpr int IcrAlphabet = 41;
constexpr int IcrAlphaNumeric = 42;
constexpr int IcrNumeric = 43;
constexpr int IcrOther = 44;
constexpr int IcrCustom = 45;
} // namespace BlockType

// --- Rows a loader reads from the layout tables (plain values) -------------

// One T600SHEET row (or a built-in sheet row with the same columns).
struct SheetRow
{
    qint64 sheetId = 0;      // SHEETID
    QString sheetName;       // SHEETNM
    double bubbleWidth = 0;  // BxWdth: bubble width, percent of the horizontal spacing
    double bubbleHeight = 0; // BxHght: percent of the vertical spacing
    int gridColumns = 0;     // ShtWd
    int gridRows = 0;        // ShtHt
    double spacingH = 0;     // BxDistH: horizontal spacing in sheet dots (300 per inch)
    double spacingV = 0;     // BxDistV
    QString sheetDpi;        // SHEETDPI: "margins T,B,L,R;index W,H;flag" (a plain number on built-in rows)
    QString sheetOpts;       // SHEETOPTS: the sheet's settings text
};

// One T600BLOCK row (or a built-in block row).
struct BlockRow
{
    qint64 sheetId = 0; // SHEETID
    int blockId = 0;    // BLOCKID
    QString name;       // BLKNM: "Info", "Info1", "Info2", "Info3", "QUESTION" or a field name
    int boxX = 0;       // BoxX: dots from the left-top index mark
    int boxY = 0;       // BoxY
    int hor = 0;        // Hor: columns (bubble blocks) or width in dots (fields)
    int ver = 0;        // Ver: rows, or height in dots
    int blockType = 0;  // BLOCKTYPE
};

// One T606SUBJECT row of the chosen test.
struct SubjectRow
{
    qint64 subjectId = 0;  // SUBID
    int questionCount = 0; // QCOUNT
};

// One block value list row: T000MASTER with MSTID 613.
struct AllowedCharactersRow
{
    qint64 sheetId = 0;          // CRIT1
    int blockId = 0;             // ID
    std::optional<QString> list; // DESCR (nullopt for Null)
};

// --- The template -----------------------------------------------------------

// The geometry of one page as the layout stores it (100-dpi pixels unless said).
struct PageGeometry
{
    double bubbleWidthFactor = 0;  // BxWdth / 100
    double bubbleHeightFactor = 0; // BxHght / 100
    double hStep = 0;              // BxDistH / 3: horizontal grid spacing
    double vStep = 0;              // BxDistV / 3
    double sheetWidth = 0;         // (ShtWd + 1) * hStep: expected distance of left and right marks
    double sheetHeight = 0;        // (ShtHt + 1) * vStep
    int marginTop = 1, marginBottom = 1, marginLeft = 1, marginRight = 1; // index search margins
    int indexWidth = 7, indexHeight = 7;                                  // index mark size
    int digitStart = 1; // SHEETDPI flag: 1 numbers rows and columns from 1, 0 from 0
};

// Page geometry of a sheet row. A SHEETDPI text with ";" but too few or
// non-numeric parts is an error naming the sheet.
Result<PageGeometry> pageGeometryFromSheet(const SheetRow& sheet);

// One row the reader reads, in reading order.
struct TemplateRow
{
    qint64 sheetId = 0;
    QString blockId;     // "Info".."Info3" for header rows, else the numeric block identifier
    QString basicAnswer; // BASICANS: the block's name ("QUESTION" on question rows)
    int boxX = 0, boxY = 0, hor = 0, ver = 0, blockType = 0;
    std::optional<qint64> subjectId; // SUBID of question rows of answer sheets
    QString questionNumber;          // MQNO

    bool isQuestion() const { return basicAnswer == QLatin1String("QUESTION"); }
};

enum class ReaderType
{
    AnswerSheets = 1,
    Forms = 2
};

// Everything the template is built from. Loading these rows from the
// database (or from the built-in layouts) is the caller's work.
struct TemplateSource
{
    ReaderType readerType = ReaderType::Forms;
    bool duplex = false;
    std::vector<SheetRow> sheets;         // the chosen sheet, and with duplex its back page (id + 1)
    std::vector<BlockRow> blocks;         // the block rows of those sheets, any order
    std::vector<SubjectRow> subjects;     // answer sheets: the subjects of the front page's test
    std::vector<SubjectRow> backSubjects; // answer sheets, duplex: the subjects of the back page's test
    std::vector<AllowedCharactersRow> allowedCharacters; // MSTID 613 rows of those sheets
    int recognitionLevel = 0;                            // GRECOGLEVEL: 1 ICR, 2 OCR, 3 both
};

// The reading template of one layout (one sheet, or a duplex pair), held by
// the reading session that built it.
struct ReadingTemplate
{
    qint64 firstSheetId = 0;
    std::vector<TemplateRow> rows;       // reading order
    std::array<PageGeometry, 2> pages{}; // 0 front, 1 back
    int pageCount = 1;
    std::array<bool, 4> hasInfo{};  // rows "Info", "Info1", "Info2", "Info3" exist
    std::array<bool, 4> backInfo{}; // the back page has a header block of that name
    bool hasQuestions = false;
    bool hasBarcode = false;
    int ocrNeed = 0; // 1 when an OCR field needs the engine
    int icrNeed = 0; // 0 none, 3 numeric model, 4 full model
    AllowedCharacters allowedCharacters;

    // The rows of one page, in reading order.
    std::vector<TemplateRow> rowsOfPage(qint64 sheetId) const;
    // The geometry of a page: 0 for the chosen sheet, 1 for its back page.
    const PageGeometry& pageOf(qint64 sheetId) const { return pages[sheetId == firstSheetId ? 0 : 1]; }
};

// Builds the template. Errors carry the message number and its English text
// (586 to 590) and, for bad stored values, a text naming the sheet. Each row
// is kept as it is added: when a page pass fails (588, 589, 590),
// `rowsSoFar` (when given) receives the rows added before the failure.
Result<ReadingTemplate> buildReadingTemplate(const TemplateSource& source,
                                             std::vector<TemplateRow>* rowsSoFar = nullptr);

} // namespace vendrel
