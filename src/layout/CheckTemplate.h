#pragma once

#include "layout/LayoutModel.h"
#include "platform/Error.h"
#include "platform/TemplateMessages.h"
#include "platform/db/Connection.h"

#include <QString>

#include <optional>
#include <vector>

namespace vendrel {

// One template row of the data window: a block of the chosen sheet under
// the key that the layout's settings rows use (NAME of the 611 and 612 rows).
struct CheckTemplateRow
{
    int id = 0; // the row's place in the template, from 1
    qint64 sheetId = 0;
    QString blockId;     // BlockID: "Info".."Info3" for header blocks, else the block number
    QString basicAnswer; // BASICANS: the block's name, trimmed
    int boxX = 0, boxY = 0, hor = 0, ver = 0, blockType = 0;
    QString questionNumber;          // MQNO: the block's name for header blocks, else its number
    std::optional<qint64> subjectId; // SUBID of a question row of an answer sheet's test
};

// The window's own template of a sheet, held by the window: the header
// blocks, then the other blocks, each in BLOCKID order. From the layout
// tables the header blocks are Info..Info3; from the built-in layouts every
// block whose name starts with "Info", and only blocks named QUESTION
// count among the others. When either set is empty the template is empty.
std::vector<CheckTemplateRow> buildCheckTemplate(const std::vector<LayoutBlock>& blocks, bool builtIn);

// The template of a sheet from the data database; error 587 "SHEET DATA NOT
// FOUND!" when the sheet has no blocks. Nothing is written (see
// replaceTemplateRows).
Result<std::vector<CheckTemplateRow>> loadCheckTemplate(const Connection& dataDb, qint64 sheetId);

// Replaces the reading template of the data database, the T603ANSWER rows
// with EXID 0 (of whatever sheet: it holds one layout at a time), by these
// rows in their order, numbered on from the table's largest ID. One
// transaction: a failure leaves the template as it was. `firstId` (when
// given) receives the ID of the first row; the others follow it by one.
Status replaceTemplateRows(const Connection& dataDb, const std::vector<CheckTemplateRow>& rows,
                           qint64* firstId = nullptr);

// The same replacement step by step, as the data window's sheet choice does
// it: the old template goes, then each row is written on its own; a step
// that fails is passed over and the rows after it are still written.
void writeTemplateRowsPassingOverFailures(const Connection& dataDb,
                                          const std::vector<CheckTemplateRow>& rows);

// The word of a block type in a block label ("NUMERIC", "OCR", "OTHER" ...).
QString blockTypeWord(int blockType);
// "block-[title][TYPE]"; the block identifier stands in for a missing title.
QString blockLabel(const QString& blockId, const QString& title, int blockType);

// One row of the settings tabs' block list: a template row with one of its
// field titles (611 rows) and its label. A block with several distinct titles
// has one row per title.
struct SettingsBlockRow
{
    CheckTemplateRow block;
    QString title; // DESCR of the field title row; empty when there is none
    QString label; // BLOCKNM
};
Result<std::vector<SettingsBlockRow>> settingsBlockList(const Connection& dataDb, qint64 sheetId,
                                                        const std::vector<CheckTemplateRow>& templateRows);

// Keeps the output column rows (612) of the sheet in step with the template:
// a row for each template block that has none (ID the sheet's next, CRIT2 and
// CRIT3 0, DESCR its label: the block identifier when the list has no row
// for it). The rows that exist get their block's current label too (the
// label column is not the operator's to edit). Rows of blocks that left the
// layout stay as they are. One transaction.
Status refreshOutputColumnRows(const Connection& dataDb, qint64 sheetId,
                               const std::vector<CheckTemplateRow>& templateRows,
                               const std::vector<SettingsBlockRow>& blockList);

} // namespace vendrel
