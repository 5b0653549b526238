#pragma once

#include "reading/ui/SheetPointerDrags.h"

#include <QImage>
#include <QScrollArea>

#include <array>
#include <functional>
#include <optional>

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
    // where the operator dragged it last), and hidden again.
    void showScan(const QImage& scan);
    void hideScan();
    bool scanShown() const;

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
    void redraw();
    void fitScrollRange();
    void dragPictureTo(const QPoint& pointer);
    void markBoxEvent(int box, QMouseEvent* event);
    void marginLineEvent(MarginBar bar, QMouseEvent* event);

    QLabel* m_picture = nullptr;
    ScanPicture* m_scan = nullptr;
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
