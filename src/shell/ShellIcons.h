#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QString>

namespace vendrel {

// The line pictures of the home screen ("settings", "support", "downloads",
// "design", "scanner", "backup", "help", "qbank"), drawn in one colour at a
// size in device-independent pixels. A null pixmap for an unknown name.
QPixmap shellPicture(const QString& name, const QColor& colour, int size, qreal devicePixelRatio = 1.0);

// The program's window icon.
QIcon programIcon();

} // namespace vendrel
