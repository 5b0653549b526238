#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <initializer_list>

namespace vendrel {

class Recordset;

// One layout row, with the columns of T600SHEET that describe its grid.
// Positions and sizes are sheet dots (SheetUnits).
struct LayoutSheet
{
    qint64 SheetID = 0;
    QString SheetNm;
    double BxWdth = 0;  // bubble width, percent of BxDistH
    double BxHght = 0;  // bubble height, percent of BxDistV
    double ShtWd = 0;   // grid columns
    double ShtHt = 0;   // grid rows
    double BxDistH = 0; // horizontal spacing in dots
    double BxDistV = 0; // vertical spacing in dots
    int MaxBlock = 0;
    int SheetType = 0;
    QString SheetDPI;  // the SHEETDPI text: margins, index mark size, numeric start
    QString SheetOpts; // the SHEETOPTS text: the sheet's own reading settings (Null when none)
    QString DtModif;   // DTMODIF: when the layout was last saved, as stored
    // The columns above that were Null or missing, named as in T600SHEET.
    QStringList nullColumns;

    // The current row of a recordset over T600SHEET or of a built-in sheet
    // (field names matched without regard to case; Null reads as 0 or "").
    static LayoutSheet fromRecord(const Recordset& rs);

    bool isNull(const QString& column) const { return nullColumns.contains(column, Qt::CaseInsensitive); }
};

// A stored position or size as the whole number a recordset gave the
// template builders: rounded, half away from zero.
inline int storedWholeNumber(double value)
{
    return int(qRound64(value));
}

// One reading block of a layout, with the columns of T600BLOCK.
struct LayoutBlock
{
    qint64 SheetID = 0;
    int BlockID = 0; // block number within the layout, from 1
    // BLKNM: "QUESTION", "Info" (candidate identifier), "Info1" (test identifier) or a field name.
    QString name;
    double BoxX = 0; // position in dots, measured from the centre lines of the index marks
    double BoxY = 0;
    int across = 0; // HOR: a bubble block's bubbles across; a box block's width in dots
    int down = 0;   // VER: a bubble block's bubbles down; a box block's height in dots
    int Blocktype = 0;
    int Shape = 0;
    // The columns above that were Null or missing, named as in T600BLOCK
    // (SHEETID, BLOCKID, BLKNM, BOXX, BOXY, HOR, VER, BLOCKTYPE, SHAPE).
    QStringList nullColumns;

    // The current row of a recordset over T600BLOCK or of a built-in block set.
    static LayoutBlock fromRecord(const Recordset& rs);

    bool isNull(const QString& column) const { return nullColumns.contains(column, Qt::CaseInsensitive); }

    // The name (BLKNM) against a list of names as the layout queries compare it:
    // exactly, and a block whose name is Null is in no list and out of none
    // (as SQL's IN and NOT IN treat a Null).
    bool nameIsOneOf(std::initializer_list<QStringView> names) const;
    bool nameIsNoneOf(std::initializer_list<QStringView> names) const;
};

// One printed element of a layout (T600DESIGN): a label or a picture.
struct LayoutPrintedElement
{
    qint64 SheetID = 0;
    int BlockID = 0;   // the element's number among those of its type
    int Blocktype = 0; // which kind of element
    double BoxX = 0;   // position in dots, as stored
    double BoxY = 0;
    double Hor = 0; // width and height in dots
    double Ver = 0;
    QString BLKOPTS;     // the element's options text
    QString BLKVALS;     // a label's text
    QByteArray BLKIMAGE; // a picture's encoded image
    // The columns above that were Null or missing, named as in T600DESIGN.
    QStringList nullColumns;

    // The current row of a recordset over T600DESIGN.
    static LayoutPrintedElement fromRecord(const Recordset& rs);

    bool isNull(const QString& column) const { return nullColumns.contains(column, Qt::CaseInsensitive); }
};

// Box blocks (OCR 4, picture 5, barcode 6, ICR 41 to 45) are sized in dots;
// every other block type, the writing boxes of type 7 included, counts grid cells.
bool isBoxBlockType(int blockType);

} // namespace vendrel
