#pragma once

#include "reading/ui/SheetPointerDrags.h"

#include <QImage>
#include <QMargins>
#include <QScrollArea>

#include <array>
#include <functional>
#include <optional>
#include <vector>

class QLabel;

namespace vendrel {

// The picture with its contrast changed by percent (-100 to 100): each
// channel moved away from (or towards) mid-grey by (100 + percent) / 100.
QImage withContrast(const QImage& image, int percent);

// The sheet area of the reading window: the sheet picture in a scrolled
// view, centred when narrower than the area,
// framed with a black line, and dragged about with the mouse.
class SheetView : public QScrollArea
{
    Q_OBJECT
public:
    explicit SheetView(QWidget* parent = nullptr);

    // Shows the picture (framed); a null image clears the view.
    void showImage(const QImage& image);
    // Shows another view of the sheet in place of the picture, unframed and
    // without margin lines.
    void showView(const QImage& image);
    void clearImage();
    bool hasImage() const { return !m_image.isNull(); }
    // The height of the sheet picture: the picture shown, or the area's own
    // height while it shows none.
    int pictureHeight() const;

    // The scan as it came, in its own small picture over the sheet (left
    // where the operator dragged it last), and hidden again. Its box is no
    // larger than the sheet area: it scrolls, and Ctrl with the wheel zooms it.
    void showScan(const QImage& scan);
    void hideScan();
    bool scanShown() const;
    // The zoom of the scan in its box (1: the size it was given at).
    double scanZoom() const;

    // What a prompt is about: the picture zoomed so that `area` (pixels of
    // the picture) stands whole in the middle of the view at a size the
    // operator can read, `area` outlined and each of `bubbles` framed; the
    // scan, when shown, follows to the same place. The margin lines and index boxes
    // stay hidden while the picture is zoomed. The edges of the view that
    // panels cover (setCoveredEdges) are left out of its middle.
    void focusOn(const QRect& area, const std::vector<QRect>& bubbles);
    void setCoveredEdges(const QMargins& covered) { m_covered = covered; }
    // The whole picture at its own size again, without the frames.
    void clearFocus();
    double zoom() const { return m_zoom; }
    QRect focusArea() const { return m_focusArea; }
    const std::vector<QRect>& focusBubbles() const { return m_focusBubbles; }
    // The part of the picture in view, in pixels of the picture.
    QRect pictureInView() const;

    // The four index-mark boxes over the picture,
    // centred on the given points (picture pixels), which the operator drags
    // onto the places of the marks.
    void showMarkBoxes(const std::array<QPoint, 4>& centres, QSize boxSize, bool bringIntoView = true);
    void hideMarkBoxes();
    // Where the boxes' centres are now, in picture pixels.
    std::array<QPoint, 4> markBoxCentres() const;
    const QImage& image() const { return m_image; }

    // The four margin lines at the margins
    // (pixels of the picture; right and bottom from the far edges): each line
    // whose margin is above 0 is shown. With all four at least 1 the corners'
    // index search windows are outlined in blue on the picture.
    void setMargins(const Margins& margins, const std::array<QRect, 4>& searchWindows = {});
    void hideMargins();
    // Where a margin line stands now (its left or top edge), -1 when hidden.
    int marginLinePosition(MarginBar bar) const;

signals:
    // A margin line was let go with the left button: the update that sets its
    // margin (the line stays where it is until the margins are set again).
    void marginLineReleased(vendrel::MarginUpdate update);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    class Handle;
    class ScanPicture;
    class ScanBox;
    class Picture;
    void redraw();
    // The picture at its zoom, with the frames of the focus, into the label.
    void present();
    void fitScrollRange();
    void centreOn(const QPointF& picturePoint);
    void dragPictureTo(const QPoint& pointer);
    void markBoxEvent(int box, QMouseEvent* event);
    void marginLineEvent(MarginBar bar, QMouseEvent* event);

    Picture* m_picture = nullptr;
    ScanPicture* m_scan = nullptr;
    ScanBox* m_scanBox = nullptr;
    double m_zoom = 1;
    QMargins m_covered;
    QRect m_focusArea;
    std::vector<QRect> m_focusBubbles;
    std::optional<Margins> m_margins; // shown again when the zoom goes back to 1
    std::array<QRect, 4> m_searchWindows{};
    std::array<Handle*, 4> m_markBoxes{};
    std::array<Handle*, 4> m_marginLines{}; // left, right, top, bottom
    IndexBoxes m_boxes;
    std::optional<IndexBoxDrag> m_boxDrag;
    std::optional<MarginBarDrag> m_lineDrag;
    QImage m_plain;                    // the picture as given
    std::array<QRect, 4> m_outlines{}; // search windows drawn on it
    QImage m_image;
    bool m_dragging = false;
    QPoint m_pressPoint;
};

} // namespace vendrel
