#pragma once

#include <QImage>
#include <QScrollArea>

#include <array>

class QLabel;

namespace vendrel {

// The sheet area "PictureSHEETBASE" of the reading window: the sheet picture
// "PictureSHEET" in a scrolled view, centred when narrower than the area,
// framed with a black line, and dragged about with the mouse.
class SheetView : public QScrollArea
{
    Q_OBJECT
public:
    explicit SheetView(QWidget* parent = nullptr);

    // Shows the picture (framed); a null image clears the view.
    void showImage(const QImage& image);
    void clearImage();
    bool hasImage() const { return !m_image.isNull(); }

    // The four index-mark boxes "pIdx(0)" to "pIdx(3)" over the picture,
    // centred on the given points (picture pixels), which the operator drags
    // onto the places of the marks.
    void showMarkBoxes(const std::array<QPoint, 4>& centres, QSize boxSize);
    void hideMarkBoxes();
    // Where the boxes' centres are now, in picture pixels.
    std::array<QPoint, 4> markBoxCentres() const;
    const QImage& image() const { return m_image; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QLabel* m_picture = nullptr;
    std::array<QWidget*, 4> m_markBoxes{};
    QImage m_image;
    bool m_dragging = false;
    QPoint m_pressPoint;
};

} // namespace vendrel
