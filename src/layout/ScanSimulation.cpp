#include "layout/ScanSimulation.h"

#include <QPainter>
#include <QTransform>

#include <random>

namespace vendrel {

QImage simulateScan(const QImage& page, double pageDpi, const ScanDistortion& scan)
{
    const double toPixels = scan.dpi / pageDpi;
    QImage scanned(int(page.width() * toPixels), int(page.height() * toPixels), QImage::Format_Grayscale8);
    scanned.fill(QColor(scan.paperGrey, scan.paperGrey, scan.paperGrey));
    {
        QPainter p(&scanned);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        // Ink darkens the paper; white of the drawing does not lighten it.
        p.setCompositionMode(QPainter::CompositionMode_Darken);
        const double mm = scan.dpi / 25.4;
        QTransform t;
        t.translate(scanned.width() / 2.0 + scan.shiftXmm * mm, scanned.height() / 2.0 + scan.shiftYmm * mm);
        t.rotate(scan.turnDegrees);
        t.scale(toPixels * scan.scale, toPixels * scan.scale);
        t.translate(-page.width() / 2.0, -page.height() / 2.0);
        p.setTransform(t);
        p.drawImage(0, 0, page.convertToFormat(QImage::Format_Grayscale8));
    }
    if (scan.speckle > 0) {
        std::mt19937 random(scan.seed);
        std::uniform_real_distribution<double> chance(0, 1);
        for (int y = 0; y < scanned.height(); ++y) {
            uchar* row = scanned.scanLine(y);
            for (int x = 0; x < scanned.width(); ++x)
                if (chance(random) < scan.speckle) row[x] = chance(random) < 0.5 ? 0 : 255;
        }
    }
    const int dotsPerMetre = int(scan.dpi / 0.0254 + 0.5);
    scanned.setDotsPerMeterX(dotsPerMetre);
    scanned.setDotsPerMeterY(dotsPerMetre);
    return scanned;
}

void paintMark(QImage& page, const DrawnBlock& block, int column, int row, int grey)
{
    QPainter p(&page);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(grey, grey, grey));
    const QPointF centre = block.bubbleCentre(column, row);
    const QSizeF size = block.bubbleSize * 0.9;
    p.drawEllipse(centre, size.width() / 2, size.height() / 2);
}

} // namespace vendrel
