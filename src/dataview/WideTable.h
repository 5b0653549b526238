#pragma once

#include "dataview/DerivedColumns.h"
#include "dataview/LayoutRules.h"
#include "platform/Error.h"
#include "platform/db/Recordset.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <array>
#include <vector>

namespace vendrel {

// What the block columns show.
enum class DataTypeChoice
{
    Replaced = 0, // the translated value
    Raw = 1,      // the value as read
    Both = 2      // the value as read, and the translated one in "<column> VAL"
};

// Which file links the data view makes (program setting 602/61).
enum FileLinkSetting
{
    NoFileLinks = 0,
    PictureLinks = 1,
    SheetLinks = 2,
    PictureAndSheetLinks = 3
};

// One read block value of one reading, as both read-data stores deliver it.
struct ValueRow
{
    QVariant formId; // FRMID
    QVariant repeat; // STN (DUPID on the server)
    QVariant c1s, c2s, c3s;
    QVariant fileName; // FILENM: the sheet image read
    QVariant readTime;
    QString block;        // BLKNM
    QVariant readValue;   // READVAL: as read
    QVariant translated;  // RVAL: through the layout's field value maps
    qint64 readingId = 0; // SHEETREADID (SRID on the server)
    QVariant picture;     // the block's stored picture, Null when none
};

// A block of the layout's template with its output column row.
struct ViewBlock
{
    QString blockId;
    int blockType = 0;
    QVariant column;                // COLUMN (CRIT2); Null when the block has no output column row
    std::array<QString, 3> repeats; // REPEAT 1 to 3; empty when not set

    bool isPicture() const { return blockType == 5; }
};

// The layout as the wide table is built from it.
struct WideTableLayout
{
    qint64 sheetId = 0;
    std::vector<ViewBlock> templateBlocks; // every block of the template
    QStringList outputBlocks;              // blocks with COLUMN 0, in output column row order
    QHash<QString, QString> fieldTitles;   // field key -> the block's field title
    std::vector<ColumnDefinition> merges, adds;
    const LayoutRule* rule = nullptr;
};

struct WideTableOptions
{
    DataTypeChoice dataType = DataTypeChoice::Replaced;
    int fileLink = NoFileLinks;
    QString dataFolder;       // ends in "/": the picture links point into its FRMPHOTO folder
    bool serverStore = false; // STN is the server's 64-bit DUPID
};

// The fixed columns, the information blocks' columns and SHEET_LINK (any
// case): untitled blocks of these names get no " VAL" companion, and the
// export neither groups by them nor ticks them by default.
bool isNonBlockColumn(const QString& name);
// "F" and the block identifier: a number with at least three digits
// (5: F005, 1234: F1234), any other identifier in upper case (Info: FINFO).
QString fieldKey(const QString& blockId);
// A title holding ";" and "," spreads a block's value over several columns.
bool isSplitTitle(const QString& title);
// The columns of a split title "prefix;name,name": prefix_name, or the name
// alone when the prefix is blank; blank names make no column.
QStringList splitTitleColumns(const QString& title);
// The cells a translated value gives under a split title: the value split at
// "-", part k to name k (a blank name uses its part up), until the parts
// run out; a part of "X" only is "0", then X is dropped and P, Q, R, S are
// 1 to 4. A Null value gives none.
struct SplitCell
{
    QString column;
    QString value;
};
std::vector<SplitCell> splitCells(const QString& title, const QVariant& translated);
// The sheet image's link: its folder, sheet "_" form ["_" repeat] "." its
// extension. Null when the file name has no folder or no extension.
QVariant sheetLink(qint64 sheetId, const QVariant& formId, const QVariant& repeat, const QVariant& fileName);
// Where the reading keeps the picture of a picture block.
QString pictureLink(const QString& dataFolder, const QVariant& formId, const QVariant& repeat,
                    const QString& blockId);
// "$" for a blank mark, ">" for several marks, else the mark.
QString answerCode(const QVariant& translated);

// Builds a layout's wide table from its value rows in one forward pass:
// a row per reading of a form (form number and repeat number), or per
// repeat group inside it. The columns are made and checked when it is
// created, before any row.
class WideTableBuilder
{
public:
    // Refuses, naming the blocks, a layout whose columns collide (two blocks
    // with one title, a title equal to a fixed column), a repeat block whose
    // COLUMN names a block without a column of its own or a picture column,
    // and derived columns that name a missing column.
    static Result<WideTableBuilder> create(const WideTableLayout& layout, const WideTableOptions& options);

    const WideColumns& columns() const { return m_columns; }
    // The columns that hold file paths, in the order they were made.
    const QStringList& linkColumns() const { return m_linkColumns; }

    // Adds the value rows of one run: consecutive rows of one form number
    // and repeat number (one or more readings, each whole), in store order.
    // Stops at a block that is not in the template (1238) or has no output
    // column row (1199).
    Status addRun(const std::vector<ValueRow>& run);
    int rowCount() const { return int(m_rows.size()); }
    // The finished table: an in-memory table, every column nullable.
    Recordset finish();

private:
    struct OutputColumns
    {
        QString blockId;
        bool picture = false;
        bool answerCodes = false;
        int main = -1;      // the block's column; -1 for a split title
        int companion = -1; // "<column> VAL" under Both Data
        QString splitTitle; // non-empty for a split title
    };
    struct RepeatTarget
    {
        int column = -1; // the target column, or -1 for a split title
        QString splitTitle;
    };

    WideTableBuilder() = default;
    Status makeColumns();
    Status addColumn(const QString& name, FieldType type, const QString& block);
    void firstFill(const std::vector<ValueRow>& run, size_t start, qint64 currentColumn,
                   const WideRow* source);
    void writeSplit(WideRow& row, const QString& title, const QVariant& translated) const;

    WideTableLayout m_layout;
    WideTableOptions m_options;
    WideColumns m_columns;
    QList<RecordsetField> m_fields;
    QHash<QString, QString> m_columnBlock; // upper-case column name -> the block that made it
    QSet<int> m_pictureColumns;
    QStringList m_linkColumns;
    std::vector<OutputColumns> m_output;
    QSet<QString> m_outputIds;
    QHash<QString, int> m_blockIndex;            // block id -> templateBlocks index
    QHash<qint64, RepeatTarget> m_repeatTargets; // COLUMN number -> its target
    std::vector<int> m_repeatCopy;               // empty: every non-fixed column
    int m_sheetLinkColumn = -1;
    DerivedColumns m_derived;

    std::vector<WideRow> m_rows;
    QString m_previousForm, m_previousRepeat;
    bool m_started = false;
    bool m_repeatStart = true;
    qint64 m_previousColumn = 0;
    int m_formRowNumber = 0;
};

} // namespace vendrel
