#pragma once

#include <QImage>
#include <QScrollArea>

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
    const QImage& image() const { return m_image; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QLabel* m_picture = nullptr;
    QImage m_image;
    bool m_dragging = false;
    QPoint m_pressPoint;
};

} // namespace vendrel
