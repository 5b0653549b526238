/*
 * Renders SVG resources to pixmaps, either tinted for the home screen or in several sizes for the
 * window icon. An unreadable or invalid picture gives a null pixmap.
 */
#include "shell/ShellIcons.h"

#include <QFile>
#include <QPainter>
#include <QSvgRenderer>

namespace vendrel {

namespace {

QByteArray pictureSource(const QString& name)
{
    QFile f(QStringLiteral(":/shell/%1.svg").arg(name));
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll();
}

QPixmap render(const QByteArray& svg, int size, qreal ratio)
{
    QSvgRenderer renderer(svg);
    if (!renderer.isValid()) return {};
    // Size 24 at ratio 1.5 gives a pixmap of 36 by 36 real pixels.
    const int device = qRound(size * ratio);
    QPixmap pm(device, device);
    pm.fill(Qt::transparent);
    {
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        renderer.render(&p, QRectF(0, 0, device, device));
    }
    // Set after painting, because the painter would otherwise scale the device-pixel rectangle a
    // second time.
    pm.setDevicePixelRatio(ratio);
    return pm;
}

} // namespace

QPixmap shellPicture(const QString& name, const QColor& colour, int size, qreal devicePixelRatio)
{
    QByteArray svg = pictureSource(name);
    if (svg.isEmpty() || size <= 0) return {};
    // The placeholder becomes "#rrggbb", for example "#ff0000" for red; any alpha in the colour is
    // dropped.
    svg.replace("#COLOR#", colour.name(QColor::HexRgb).toLatin1());
    return render(svg, size, devicePixelRatio);
}

QIcon programIcon()
{
    const QByteArray svg = pictureSource(QStringLiteral("vendrel"));
    QIcon icon;
    for (int size : {16, 24, 32, 48, 64, 128})
        icon.addPixmap(render(svg, size, 1.0));
    return icon;
}

} // namespace vendrel
