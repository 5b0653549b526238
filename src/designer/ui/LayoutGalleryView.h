#pragma once

#include "designer/LayoutGallery.h"

#include <QElapsedTimer>
#include <QScrollArea>

#include <vector>

class QLabel;
class QTimer;

namespace vendrel {

class GalleryTile;

// The gallery of stored layouts: the blank-template tile, then one tile per
// layout with a page picture, its caption ("id-title", the question and
// block counts) and its duplicate and delete icons. Every tile is made at
// once with its caption; the pictures are decoded from memory afterwards a
// few at a time between window events, and a picture that cannot be decoded
// is logged and its tile keeps the blank face. Rows wrap at the width.
class LayoutGalleryView : public QScrollArea
{
    Q_OBJECT
public:
    explicit LayoutGalleryView(QWidget* parent = nullptr);

    // Replaces the tiles by those of the entries (pictures follow).
    void showEntries(std::vector<GalleryEntry> entries);
    // Places the tiles in rows for the current width.
    void arrangeTiles();
    // True while pictures are still being decoded.
    bool isDecoding() const { return m_nextPicture < m_tiles.size(); }
    // Decodes every picture still waiting (tests and the benchmark).
    void finishDecoding();
    int tileCount() const { return int(m_tiles.size()); } // the blank tile not counted

signals:
    void blankTileClicked();
    void tileClicked(qint64 sheetId);
    void duplicateClicked(qint64 sheetId);
    void deleteClicked(qint64 sheetId);
    void picturesDone();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void decodeSome();

    QWidget* m_canvas = nullptr;
    GalleryTile* m_blank = nullptr;
    QLabel* m_wait = nullptr;
    std::vector<GalleryTile*> m_tiles;
    std::vector<GalleryEntry> m_entries;
    size_t m_nextPicture = 0;
    QTimer* m_decodeTimer = nullptr;
};

} // namespace vendrel
