/*
 * Shows stored layouts as clickable tiles in a scroll area, with a permanent blank tile in front.
 * showEntries makes the tiles with captions and icons at once, then a timer calls decodeSome,
 * which fills in pictures in short slices and places the tiles again as their sizes change. The
 * tile list and the entry list run in parallel, and m_nextPicture indexes both: what lies before
 * it is done, what lies from it on still waits. Clicks on a tile or its icons leave as signals
 * with the layout's id.
 */
#include "designer/ui/LayoutGalleryView.h"

#include "core/ErrorLog.h"
#include "designer/LayoutIdentifiers.h"
#include "designer/LayoutPictures.h"

#include <cmath>

#include <QElapsedTimer>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QToolButton>

#include <algorithm>

namespace vendrel {

namespace {

// A quarter of the A4 page at 96 pixels per inch: the blank tile, and every
// tile until its picture is decoded.
constexpr QSize kBlankTile(198, 281);
constexpr int kTileGap = 8;        // 120 twips
constexpr QPoint kFirstTile(3, 3); // 50 twips in from the corner
constexpr int kRightMarginPx = 40; // a row ends 600 twips short of the gallery's width
// Pictures decoded between two turns of the event loop.
constexpr int kDecodeSliceMs = 15;

} // namespace

// One tile: the page picture with its caption written over its top left
// corner and its icons at the top right.
class GalleryTile : public QFrame
{
    Q_OBJECT
public:
    // An id of 0 marks the blank tile, whose Tag is an empty string in place of a number.
    GalleryTile(qint64 sheetId, QWidget* parent) : QFrame(parent), m_sheetId(sheetId)
    {
        setObjectName(QStringLiteral("picThumb"));
        setProperty("Tag", sheetId > 0 ? QVariant(sheetId) : QVariant(QString()));
        setFrameShape(QFrame::Box);
        setLineWidth(1);
        setAutoFillBackground(true);
        QPalette p = palette();
        p.setColor(QPalette::Window, Qt::white);
        setPalette(p);
        setCursor(Qt::PointingHandCursor);
        // The tile has not been shown yet, so Qt holds back the resize event. That matters because
        // resizeEvent lays out the caption, which is created further down.
        resize(kBlankTile);

        caption = new QLabel(this);
        caption->setObjectName(QStringLiteral("lblSNm"));
        caption->setWordWrap(true);
        caption->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        caption->setStyleSheet(
            QStringLiteral("QLabel { color: #333333; font-weight: bold; background: transparent; }"));
        // The caption covers nearly the whole tile; letting the mouse through it is what makes a
        // click on it reach the tile.
        caption->setAttribute(Qt::WA_TransparentForMouseEvents);
    }

    void setPicture(const QImage& picture)
    {
        m_picture = picture;
        // Two pixels more than the picture leave room for the one-pixel frame on each side: a
        // picture of 198 by 281 makes a tile of 200 by 283. A null picture goes back to the blank
        // size.
        resize(picture.isNull() ? kBlankTile : picture.size() + QSize(2, 2));
        // Called directly because a hidden tile gets its resize event late, and an unchanged size
        // gives none.
        layoutParts();
        update();
    }

    QToolButton* addIcon(const QString& name, const QString& symbol, const QString& tip)
    {
        auto* b = new QToolButton(this);
        b->setObjectName(name);
        b->setText(symbol);
        b->setToolTip(tip);
        b->setProperty("Tag", m_sheetId);
        b->setFixedSize(24, 24);
        b->setAutoRaise(false);
        m_icons.push_back(b);
        layoutParts();
        return b;
    }

    // Places the icons from the right edge inwards in the order they were added. In a tile 200
    // wide the first 24-pixel icon goes to x 172 (196 less 24) and the second to 144, after a gap
    // of 4.
    void layoutParts()
    {
        int right = width() - 4;
        for (QToolButton* icon : m_icons) {
            right -= icon->width();
            icon->move(right, 4);
            right -= 4;
        }
        caption->setGeometry(4, 4, std::max(0, width() - 8), std::max(0, height() - 8));
        caption->raise();
        // The icons go back on top after the caption was raised, or its text would be painted over
        // them.
        for (QToolButton* icon : m_icons)
            icon->raise();
    }

    qint64 sheetId() const { return m_sheetId; }
    QLabel* caption = nullptr;

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent* event) override
    {
        QFrame::paintEvent(event);
        if (m_picture.isNull()) return;
        QPainter painter(this);
        // Drawn one pixel in, so that the frame painted by QFrame stays visible.
        painter.drawImage(QPoint(1, 1), m_picture);
    }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        // Counts as a click if the left button is let go inside the tile, so dragging off it first
        // cancels. The icon buttons take their own mouse events and do not set this off.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) emit clicked();
    }
    void resizeEvent(QResizeEvent*) override { layoutParts(); }

private:
    qint64 m_sheetId;
    QImage m_picture;
    std::vector<QToolButton*> m_icons;
};

LayoutGalleryView::LayoutGalleryView(QWidget* parent) : QScrollArea(parent)
{
    setObjectName(QStringLiteral("picThumbs"));
    // arrangeTiles sizes the canvas itself; a resizable widget would have its size managed by the
    // scroll area.
    setWidgetResizable(false);
    setFrameShape(QFrame::NoFrame);
    setBackgroundRole(QPalette::Base);
    QPalette white = palette();
    white.setColor(QPalette::Base, Qt::white);
    setPalette(white);
    m_canvas = new QWidget;
    m_canvas->setObjectName(QStringLiteral("picThumbsArea"));
    m_canvas->setAutoFillBackground(true);
    QPalette p = m_canvas->palette();
    p.setColor(QPalette::Window, Qt::white);
    m_canvas->setPalette(p);
    setWidget(m_canvas);

    m_blank = new GalleryTile(0, m_canvas);
    m_blank->caption->setText(QStringLiteral("Blank Template"));
    m_blank->setToolTip(QStringLiteral("Create Blank Template"));
    connect(m_blank, &GalleryTile::clicked, this, &LayoutGalleryView::blankTileClicked);

    m_wait = new QLabel(QStringLiteral("Please wait Loading Thumbnails....."), m_canvas);
    m_wait->setObjectName(QStringLiteral("lblLoadThumb"));
    m_wait->hide();

    m_decodeTimer = new QTimer(this);
    // An interval of 0 fires whenever the event loop has dealt with its waiting events, so input
    // and painting get their turn between slices.
    m_decodeTimer->setInterval(0);
    connect(m_decodeTimer, &QTimer::timeout, this, &LayoutGalleryView::decodeSome);
}

// With no entries the timer is not started, and picturesDone is then not emitted.
void LayoutGalleryView::showEntries(std::vector<GalleryEntry> entries)
{
    // Stopped before the lists change, since decodeSome relies on both lists and the index
    // belonging together.
    m_decodeTimer->stop();
    for (GalleryTile* t : m_tiles)
        delete t;
    m_tiles.clear();
    m_entries = std::move(entries);
    m_nextPicture = 0;
    for (const GalleryEntry& e : m_entries) {
        auto* tile = new GalleryTile(e.sheetId, m_canvas);
        const QString title = tileTitle(e.sheetId, e.title);
        tile->caption->setText(tileCaption(e));
        // Rich text, so both parts are escaped, and the line breaks become tags after the
        // escaping, or the tags would be escaped too. Passing both to one arg call keeps a "%2"
        // inside a title from being taken as a marker.
        tile->setToolTip(
            QStringLiteral("<b>%1</b><br>%2")
                .arg(title.toHtmlEscaped(),
                     tileStamps(e).toHtmlEscaped().replace(QStringLiteral("\r\n"), QStringLiteral("<br>"))));
        QToolButton* dup = tile->addIcon(QStringLiteral("imgDuplicateSheet"), QStringLiteral("+"),
                                         QStringLiteral("Duplicate [%1]").arg(title));
        connect(dup, &QToolButton::clicked, this, [this, id = e.sheetId] { emit duplicateClicked(id); });
        // Layouts with the standard prefix get no delete icon, so deleteClicked cannot come from
        // them.
        if (LayoutIds::prefixOf(e.sheetId) != LayoutIds::StandardPrefix) {
            QToolButton* del = tile->addIcon(QStringLiteral("imgDeleteSheet"), QStringLiteral("\u2715"),
                                             QStringLiteral("Delete [%1]").arg(title));
            connect(del, &QToolButton::clicked, this, [this, id = e.sheetId] { emit deleteClicked(id); });
        }
        connect(tile, &GalleryTile::clicked, this, [this, id = e.sheetId] { emit tileClicked(id); });
        // A child added to a parent that is already visible stays hidden until it is shown.
        tile->show();
        m_tiles.push_back(tile);
    }
    // Comes before the wait line is placed, because it sets the canvas width the line is centred
    // on.
    arrangeTiles();
    if (!m_entries.empty()) {
        // The wait line in 10-point letters, centred across the gallery at
        // its own width (the window's standard font is 8 points).
        QFont font = m_wait->font();
        font.setPointSize(10);
        m_wait->setFont(font);
        m_wait->adjustSize();
        m_wait->move((m_canvas->width() - m_wait->width()) / 2, 0);
        m_wait->show();
        m_decodeTimer->start();
    } else {
        m_wait->hide();
    }
}

// Decodes pictures until the time slice is used up. The clock is looked at between pictures, so a
// single slow one can overrun the 15 ms. A picture that fails is logged and still counted as done,
// which keeps the queue moving.
void LayoutGalleryView::decodeSome()
{
    QElapsedTimer slice;
    slice.start();
    while (m_nextPicture < m_tiles.size() && slice.elapsed() < kDecodeSliceMs) {
        const GalleryEntry& e = m_entries[m_nextPicture];
        const QImage picture = decodeThumbnail(e.thumbnail);
        if (picture.isNull())
            logError(
                QStringLiteral("DGN-THUMB"),
                Error(-1, QStringLiteral("The page picture of layout %1 cannot be decoded.").arg(e.sheetId)),
                {e.sheetId});
        else
            m_tiles[m_nextPicture]->setPicture(picture);
        // The stored bytes are not needed again.
        m_entries[m_nextPicture].thumbnail = QByteArray();
        ++m_nextPicture;
    }
    // A decoded picture changes its tile's size, so the rows are worked out again after each
    // slice.
    arrangeTiles();
    if (m_nextPicture >= m_tiles.size()) {
        m_decodeTimer->stop();
        m_wait->hide();
        emit picturesDone();
    }
}

// Runs the same slices back to back without returning to the event loop; the last one stops the
// timer and emits picturesDone as usual.
void LayoutGalleryView::finishDecoding()
{
    while (isDecoding())
        decodeSome();
}

// The blank tile takes slot 0, so m_tiles[i] belongs to positions[i + 1]. The extra height is 100
// twips for each wrap at 15 twips a pixel: three wraps add 20 pixels.
void LayoutGalleryView::arrangeTiles()
{
    std::vector<QSize> sizes{m_blank->size()};
    for (GalleryTile* t : m_tiles)
        sizes.push_back(t->size());
    // A narrow gallery still gets a row wide enough for one blank tile, 3 + 198 = 201 pixels. At a
    // width of 1000 the rows may reach 960.
    const int width = std::max(this->width() - kRightMarginPx, kFirstTile.x() + kBlankTile.width());
    // The namespace has to be named, because the member function of the same name hides the free
    // one.
    const TileRows rows = vendrel::arrangeTiles(sizes, kFirstTile, width, kTileGap);
    m_blank->move(rows.positions[0]);
    for (size_t i = 0; i < m_tiles.size(); ++i)
        m_tiles[i]->move(rows.positions[i + 1]);
    // The gallery reaches 50 twips below its last row for every row
    // started after the first, and its scroll range as far again.
    m_canvas->resize(viewport()->width(),
                     kFirstTile.y() + rows.height + int(std::lround(rows.wraps * 100 / 15.0)));
    m_wait->move((m_canvas->width() - m_wait->width()) / 2, 0);
    m_wait->raise();
}

void LayoutGalleryView::resizeEvent(QResizeEvent* event)
{
    QScrollArea::resizeEvent(event);
    arrangeTiles();
}

} // namespace vendrel

#include "LayoutGalleryView.moc"
