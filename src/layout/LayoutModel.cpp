/*
 * Turns the current row of a layout recordset into a plain struct and provides small tests on
 * blocks. Each reader copies its columns by name, then notes which of them were Null, because the
 * numeric conversions turn a Null into 0 and a stored 0 would look the same. The readers neither
 * move the recordset nor test for its end, so the caller must already stand on a row.
 */
#include "layout/LayoutModel.h"

#include "platform/db/Recordset.h"

namespace vendrel {

LayoutSheet LayoutSheet::fromRecord(const Recordset& rs)
{
    LayoutSheet s;
    s.SheetID = rs.value(QStringLiteral("SheetID")).toLongLong();
    s.SheetNm = rs.text(QStringLiteral("SheetNm"));
    s.BxWdth = rs.value(QStringLiteral("BxWdth")).toDouble();
    s.BxHght = rs.value(QStringLiteral("BxHght")).toDouble();
    s.ShtWd = rs.value(QStringLiteral("ShtWd")).toDouble();
    s.ShtHt = rs.value(QStringLiteral("ShtHt")).toDouble();
    s.BxDistH = rs.value(QStringLiteral("BxDistH")).toDouble();
    s.BxDistV = rs.value(QStringLiteral("BxDistV")).toDouble();
    s.MaxBlock = rs.value(QStringLiteral("MaxBlock")).toInt();
    s.SheetType = rs.value(QStringLiteral("SheetType")).toInt();
    s.SheetDPI = rs.text(QStringLiteral("SheetDPI"));
    s.SheetOpts = rs.text(QStringLiteral("SheetOpts"));
    s.DtModif = rs.text(QStringLiteral("DtModif"));
    // This list repeats the columns read above in the table's spelling. A column left out of it
    // would never be reported by isNull(), so a new field needs an entry here as well.
    for (const char* column : {"SHEETID", "SHEETNM", "BXWDTH", "BXHGHT", "SHTWD", "SHTHT", "BXDISTH",
                               "BXDISTV", "MAXBLOCK", "SHEETTYPE", "SHEETDPI", "SHEETOPTS", "DTMODIF"})
        if (rs.isNull(QLatin1String(column))) s.nullColumns << QLatin1String(column);
    return s;
}

LayoutBlock LayoutBlock::fromRecord(const Recordset& rs)
{
    LayoutBlock b;
    b.SheetID = rs.value(QStringLiteral("SheetID")).toLongLong();
    b.BlockID = rs.value(QStringLiteral("BlockID")).toInt();
    b.name = rs.text(QStringLiteral("BLKNM"));
    b.BoxX = rs.value(QStringLiteral("BoxX")).toDouble();
    b.BoxY = rs.value(QStringLiteral("BoxY")).toDouble();
    b.across = rs.value(QStringLiteral("Hor")).toInt();
    b.down = rs.value(QStringLiteral("Ver")).toInt();
    b.Blocktype = rs.value(QStringLiteral("Blocktype")).toInt();
    b.Shape = rs.value(QStringLiteral("Shape")).toInt();
    for (const char* column :
         {"SHEETID", "BLOCKID", "BLKNM", "BOXX", "BOXY", "HOR", "VER", "BLOCKTYPE", "SHAPE"})
        if (rs.isNull(QLatin1String(column))) b.nullColumns << QLatin1String(column);
    return b;
}

// Hor and Ver stay fractional here, while a block's HOR and VER are read as whole numbers.
LayoutPrintedElement LayoutPrintedElement::fromRecord(const Recordset& rs)
{
    LayoutPrintedElement e;
    e.SheetID = rs.value(QStringLiteral("SHEETID")).toLongLong();
    e.BlockID = rs.value(QStringLiteral("BLOCKID")).toInt();
    e.Blocktype = rs.value(QStringLiteral("BLOCKTYPE")).toInt();
    e.BoxX = rs.value(QStringLiteral("BOXX")).toDouble();
    e.BoxY = rs.value(QStringLiteral("BOXY")).toDouble();
    e.Hor = rs.value(QStringLiteral("HOR")).toDouble();
    e.Ver = rs.value(QStringLiteral("VER")).toDouble();
    e.BLKOPTS = rs.text(QStringLiteral("BLKOPTS"));
    e.BLKVALS = rs.text(QStringLiteral("BLKVALS"));
    e.BLKIMAGE = rs.value(QStringLiteral("BLKIMAGE")).toByteArray();
    for (const char* column :
         {"SHEETID", "BLOCKID", "BLOCKTYPE", "BOXX", "BOXY", "HOR", "VER", "BLKOPTS", "BLKVALS", "BLKIMAGE"})
        if (rs.isNull(QLatin1String(column))) e.nullColumns << QLatin1String(column);
    return e;
}

bool LayoutBlock::nameIsOneOf(std::initializer_list<QStringView> names) const
{
    // Qt compares a null QString equal to an empty text, so without this test a Null name would
    // match an empty entry in the list.
    if (name.isNull()) return false;
    for (QStringView listed : names)
        if (name == listed) return true;
    return false;
}

// Not the plain opposite of nameIsOneOf(): a Null name answers false to both. With the list
// {"QUESTION"}, "Info" gives true, "QUESTION" false and Null false.
bool LayoutBlock::nameIsNoneOf(std::initializer_list<QStringView> names) const
{
    return !name.isNull() && !nameIsOneOf(names);
}

// The range includes both ends: 41 and 45 pass, 40 and 46 do not.
bool isBoxBlockType(int blockType)
{
    return blockType == 4 || blockType == 5 || blockType == 6 || (blockType >= 41 && blockType <= 45);
}

} // namespace vendrel
