/*
 * Turns a drawn page into an imitation scan and paints single pencil marks on a page. simulateScan
 * draws the page onto fresh paper through one transform, then scatters speckle and sets the
 * resolution, so the specks stay sharp single pixels. paintMark changes the page in place, so a
 * mark that should appear in the scan has to be painted before simulateScan is called.
 */
#include "layout/ScanSimulation.h"

#include <QPainter>
#include <QTransform>

#include <random>

namespace vendrel {

namespace {

// The page as the scanner's sensor sees it in grey: by luma, or the red
// channel alone under a drop-out scanner's red light.
QImage greyAsScanned(const QImage& page, ScannerMode mode)
{
    // The conversion guarantees 32-bit pixels, which the QRgb cast below relies on whatever format
    // the page came in.
    const QImage colour = page.convertToFormat(QImage::Format_RGB32);
    QImage grey(colour.size(), QImage::Format_Grayscale8);
    for (int y = 0; y < colour.height(); ++y) {
        const auto* in = reinterpret_cast<const QRgb*>(colour.constScanLine(y));
        uchar* out = grey.scanLine(y);
        // Adding 500 before dividing by 1000 rounds to the nearest grey. Magenta (255, 0, 255)
        // gives 105315 + 500, hence 105 by luma, but 255 from its red channel in drop-out mode.
        for (int x = 0; x < colour.width(); ++x)
            out[x] = mode == ScannerMode::DropOut
                         ? uchar(qRed(in[x]))
                         : uchar((299 * qRed(in[x]) + 587 * qGreen(in[x]) + 114 * qBlue(in[x]) + 500) / 1000);
    }
    return grey;
}

} // namespace

QImage simulateScan(const QImage& page, double pageDpi, const ScanDistortion& scan)
{
    // A page drawn at 600 dpi and scanned at 300 gives 0.5, so 5100 pixels become 2550. pageDpi
    // must not be 0. The scale distortion is left out of the paper size, so an enlarged page is
    // cut at the edges.
    const double toPixels = scan.dpi / pageDpi;
    const bool colour = scan.mode == ScannerMode::Colour;
    QImage scanned(int(page.width() * toPixels), int(page.height() * toPixels),
                   colour ? QImage::Format_RGB32 : QImage::Format_Grayscale8);
    scanned.fill(QColor(scan.paperGrey, scan.paperGrey, scan.paperGrey));
    {
        // The painter has its own scope so that it has finished with the image before the speckle
        // loop writes to the pixels directly.
        QPainter p(&scanned);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        // Ink darkens the paper; white of the drawing does not lighten it.
        p.setCompositionMode(QPainter::CompositionMode_Darken);
        const double mm = scan.dpi / 25.4;
        // These steps reach a point in reverse order: the page centre moves to the origin, then
        // the page is scaled, turned and carried to the shifted paper centre. In another order the
        // page would turn about a corner.
        QTransform t;
        t.translate(scanned.width() / 2.0 + scan.shiftXmm * mm, scanned.height() / 2.0 + scan.shiftYmm * mm);
        t.rotate(scan.turnDegrees);
        t.scale(toPixels * scan.scale, toPixels * scan.scale);
        t.translate(-page.width() / 2.0, -page.height() / 2.0);
        p.setTransform(t);
        p.drawImage(0, 0,
                    colour ? page.convertToFormat(QImage::Format_RGB32) : greyAsScanned(page, scan.mode));
    }
    if (scan.speckle > 0) {
        std::mt19937 random(scan.seed);
        std::uniform_real_distribution<double> chance(0, 1);
        for (int y = 0; y < scanned.height(); ++y) {
            for (int x = 0; x < scanned.width(); ++x) {
                // A second number is drawn only for a pixel that is hit, and it picks black or
                // white evenly. A share of 0.01 changes about one pixel in a hundred.
                if (chance(random) >= scan.speckle) continue;
                const int speck = chance(random) < 0.5 ? 0 : 255;
                if (colour)
                    reinterpret_cast<QRgb*>(scanned.scanLine(y))[x] = qRgb(speck, speck, speck);
                else
                    scanned.scanLine(y)[x] = uchar(speck);
            }
        }
    }
    // Converts dots per inch to dots per metre, rounded: 300 / 0.0254 gives 11811.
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
    // The mark takes nine tenths of the bubble, so a bubble 30 pixels wide gets a mark of 27,
    // drawn with a radius of 13.5.
    const QSizeF size = block.bubbleSize * 0.9;
    p.drawEllipse(centre, size.width() / 2, size.height() / 2);
}

} // namespace vendrel
