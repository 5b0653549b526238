#pragma once

#include "platform/Error.h"
#include "platform/db/Connection.h"

#include <QByteArray>
#include <QPoint>
#include <QSize>
#include <QString>
#include <QVariant>

#include <vector>

namespace vendrel {

// The layouts the designer offers: those of the installation's site code
// and of the shared prefixes 101 and 112 (the standard layouts).
bool isOfferedLayout(qint64 sheetId, int siteCode);

// One tile of the gallery: a layout that has a stored page picture.
struct GalleryEntry
{
    qint64 sheetId = 0;
    QString title;
    QByteArray thumbnail; // SHTIMG1 as stored
    int questionCount = 0;
    int blockCount = 0; // blocks other than questions and the two identifier blocks
    QVariant created, modified, uploaded, downloaded;
};

// The gallery's layouts, newest identifier first. The site code reaches
// the statement as bound values.
Result<std::vector<GalleryEntry>> loadGalleryEntries(const Connection& db, int siteCode);

// "id-title", a line break and "( QUE:n    BLK:m )".
QString tileCaption(const GalleryEntry& entry);
// "id-title": the tile's tool tip and the heading of its stamps.
QString tileTitle(qint64 sheetId, const QString& title);
// The four stamp lines (created, modified, uploaded, downloaded), "n/a" for none.
QString tileStamps(const GalleryEntry& entry);

// The layout list: every offered layout, thumbnail or not, newest first,
// shown as "id-title".
struct LayoutListEntry
{
    qint64 sheetId = 0;
    QString text;
};
Result<std::vector<LayoutListEntry>> loadLayoutList(const Connection& db, int siteCode);

// Whether the DUPLICATE button copies a layout: designer layouts (type 1)
// and locked uploaded ones (above 99), not the old formats.
Result<bool> isDuplicableLayout(const Connection& db, qint64 sheetId);

// Places tiles in rows from the blank tile's place: a tile goes right of
// the one before while it ends within the width, else it starts a row
// below the tallest tile of the row before.
struct TileRows
{
    std::vector<QPoint> positions; // one per tile, the blank tile first
    int height = 0;                // from the top of the first row to the bottom of the last
    int wraps = 0;                 // rows started after the first
};
TileRows arrangeTiles(const std::vector<QSize>& tileSizes, QPoint first, int width, int gap);

} // namespace vendrel
