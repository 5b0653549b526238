/*
 * Reads the layouts of three identifier prefixes from T600SHEET, as gallery entries with thumbnail
 * and block counts or as a plain list, and turns entries into tile texts and tile positions. Both
 * queries share one range condition and one set of bound values, while isOfferedLayout applies the
 * same prefixes to a single identifier without the database. Nothing is kept between calls, and a
 * failed query is returned as its error instead of a partial list. The tile texts need only a
 * filled entry, and the arrangement needs only sizes.
 */
#include "designer/LayoutGallery.h"

#include "core/Database.h"
#include "designer/LayoutIdentifiers.h"
#include "layout/LayoutRepository.h"

#include <QLocale>

#include <algorithm>
#include <map>

namespace vendrel {

namespace {

constexpr int SharedPrefix = 101;

// The identifier ranges of the offered prefixes, as bound values.
QVariantList prefixRanges(int siteCode)
{
    // Six values, low and high for each prefix, in the order of the placeholders in
    // OfferedRangeTest; the two must change together. A site code equal to one of the fixed
    // prefixes only repeats a range, which the OR tolerates without duplicate rows.
    QVariantList ranges;
    for (int prefix : {SharedPrefix, LayoutIds::StandardPrefix, siteCode})
        ranges << qint64(prefix) * 1000 << qint64(prefix) * 1000 + LayoutIds::MaxSerial;
    return ranges;
}

const QString OfferedRangeTest =
    QStringLiteral("(SHEETID BETWEEN ? AND ? OR SHEETID BETWEEN ? AND ? OR SHEETID BETWEEN ? AND ?)");

QString stampValue(const QVariant& value)
{
    if (value.isNull() || value.toString().trimmed().isEmpty()) return QStringLiteral("n/a");
    // Only a real date-time value is put into the system's short format; a stamp of another type
    // is shown as its text.
    if (value.metaType().id() == QMetaType::QDateTime)
        return QLocale::system().toString(value.toDateTime(), QLocale::ShortFormat);
    return value.toString();
}

} // namespace

bool isOfferedLayout(qint64 sheetId, int siteCode)
{
    if (sheetId <= 0) return false;
    const int prefix = LayoutIds::prefixOf(sheetId);
    return prefix == SharedPrefix || prefix == LayoutIds::StandardPrefix || prefix == siteCode;
}

Result<std::vector<GalleryEntry>> loadGalleryEntries(const Connection& db, int siteCode)
{
    auto rs = database().query(
        QStringLiteral("SELECT SHEETID, SHEETNM, SHTIMG1, UPTM2, DWTM2, DTCREAT, DTMODIF FROM T600SHEET S "
                       "WHERE SHEETID<>0 AND ") +
            OfferedRangeTest + QStringLiteral(" AND SHTIMG1 IS NOT NULL ORDER BY SHEETID DESC"),
        db, prefixRanges(siteCode));
    if (!rs) return rs.error();
    std::vector<GalleryEntry> entries;
    for (; !rs->eof(); rs->moveNext()) {
        GalleryEntry e;
        e.sheetId = rs->value(QStringLiteral("SHEETID")).toLongLong();
        e.title = rs->text(QStringLiteral("SHEETNM"));
        e.thumbnail = rs->value(QStringLiteral("SHTIMG1")).toByteArray();
        e.created = rs->value(QStringLiteral("DTCREAT"));
        e.modified = rs->value(QStringLiteral("DTMODIF"));
        e.uploaded = rs->value(QStringLiteral("UPTM2"));
        e.downloaded = rs->value(QStringLiteral("DWTM2"));
        entries.push_back(std::move(e));
    }

    // The tiles count the question blocks and the other reading blocks.
    if (entries.empty()) return entries;
    auto blocks = LayoutRepository(db).allBlocks();
    if (!blocks) return blocks.error();
    std::map<qint64, std::pair<int, int>> counts; // questions, other blocks
    for (const LayoutBlock& b : *blocks) {
        // A block without a BLOCKID counts in neither figure.
        if (b.isNull(QStringLiteral("BLOCKID"))) continue;
        if (b.nameIsOneOf({u"QUESTION"})) ++counts[b.SheetID].first;
        // Info and Info1 blocks are left out of both counts: two QUESTION blocks, one Info and one
        // block of another name give QUE:2 and BLK:1.
        if (b.nameIsNoneOf({u"Info", u"Info1", u"QUESTION"})) ++counts[b.SheetID].second;
    }
    for (GalleryEntry& e : entries) {
        // A layout without counted blocks gets 0 and 0, as the map creates a missing pair zeroed.
        e.questionCount = counts[e.sheetId].first;
        e.blockCount = counts[e.sheetId].second;
    }
    return entries;
}

QString tileTitle(qint64 sheetId, const QString& title)
{
    return QString::number(sheetId) + QLatin1Char('-') + title;
}

QString tileCaption(const GalleryEntry& e)
{
    // The arg calls bind to the literal alone, so a "%1" inside a title stays as typed.
    return tileTitle(e.sheetId, e.title) +
           QStringLiteral("\r\n( QUE:%1    BLK:%2 )").arg(e.questionCount).arg(e.blockCount);
}

QString tileStamps(const GalleryEntry& e)
{
    return QStringLiteral("CREATED : ") + stampValue(e.created) + QStringLiteral("\r\nMODIFIED : ") +
           stampValue(e.modified) + QStringLiteral("\r\nUPLOADED : ") + stampValue(e.uploaded) +
           QStringLiteral("\r\nDOWNLOADED : ") + stampValue(e.downloaded);
}

Result<std::vector<LayoutListEntry>> loadLayoutList(const Connection& db, int siteCode)
{
    // Unlike the gallery, the list also takes layouts without a thumbnail.
    auto rs = database().query(QStringLiteral("SELECT SHEETID, SHEETNM FROM T600SHEET WHERE ") +
                                   OfferedRangeTest + QStringLiteral(" ORDER BY SHEETID DESC"),
                               db, prefixRanges(siteCode));
    if (!rs) return rs.error();
    std::vector<LayoutListEntry> list;
    for (; !rs->eof(); rs->moveNext()) {
        const qint64 id = rs->value(QStringLiteral("SHEETID")).toLongLong();
        list.push_back({id, tileTitle(id, rs->text(QStringLiteral("SHEETNM")))});
    }
    return list;
}

Result<bool> isDuplicableLayout(const Connection& db, qint64 sheetId)
{
    auto rs = database().query(
        QStringLiteral("SELECT SHEETID FROM T600SHEET WHERE (SHEETTYPE=1 OR SHEETTYPE>99) AND SHEETID=?"), db,
        {sheetId});
    if (!rs) return rs.error();
    // An identifier that is not stored gives false, not an error.
    return !rs->eof();
}

// With first (10,10), width 200, gap 10 and tiles 80x50, 80x70 and 80x40, the second ends at 180
// and stays at (100,10); the third would end at 270 and wraps to (10,90), below the taller tile.
// The height is then 130 - 10 = 120, with one wrap.
TileRows arrangeTiles(const std::vector<QSize>& sizes, QPoint first, int width, int gap)
{
    TileRows rows;
    if (sizes.empty()) return rows;
    rows.positions.push_back(first);
    // A new row starts below the tallest tile of the row before it, so that
    // tiles of different heights never overlap.
    int rowBottom = first.y() + sizes[0].height();
    for (size_t i = 1; i < sizes.size(); ++i) {
        const QPoint p = rows.positions[i - 1];
        const QSize ps = sizes[i - 1];
        // Width is the limit for the right edge in the coordinates of first, so the left offset
        // uses part of it. A tile wider than that still gets a place, at the start of a row.
        if (p.x() + ps.width() + gap + sizes[i].width() <= width) {
            rows.positions.emplace_back(p.x() + ps.width() + gap, p.y());
        } else {
            rows.positions.emplace_back(first.x(), rowBottom + gap);
            rowBottom = 0;
            ++rows.wraps;
        }
        rowBottom = std::max(rowBottom, rows.positions.back().y() + sizes[i].height());
    }
    rows.height = rowBottom - first.y();
    return rows;
}

} // namespace vendrel
