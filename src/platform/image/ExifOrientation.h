#pragma once

// The turn a picture's file says it is to be shown with. Phones and scan
// apps store the page as the camera's sensor saw it and say in the file
// how it is turned; every picture viewer shows it upright, and so the
// reader looks for the sheet in the upright picture.

#include "platform/image/SheetRaster.h"

#include <QByteArray>
#include <QImage>
#include <QString>

namespace vendrel {

// The orientations of EXIF and of the TIFF tag: how the stored rows and
// columns lie in the upright picture.
enum class PictureOrientation
{
    Upright = 1,            // as stored (or nothing said)
    Mirrored = 2,           // left and right exchanged
    HalfTurn = 3,           // turned 180 degrees
    MirroredUpsideDown = 4, // top and bottom exchanged
    Transposed = 5,         // rows stored as the upright picture's columns, first row at the left
    QuarterTurnRight = 6,   // to be turned 90 degrees clockwise
    Transversed = 7,        // rows stored as columns, first row at the right, first column at the bottom
    QuarterTurnLeft = 8,    // to be turned 90 degrees counter-clockwise
};

// The orientation an EXIF orientation value (the TIFF tag's value too)
// stands for; any value but 1 to 8 is upright, as viewers take it.
PictureOrientation orientationFromTag(long value);

// The orientation that the EXIF block of a JPEG file states: the tag of
// its first IFD, in the first APP1 segment that holds "Exif". Every
// offset, count and length is checked against the segment's own bytes,
// and only the segments before the picture data are looked at; a missing
// or damaged block is upright.
PictureOrientation jpegExifOrientation(const QByteArray& file);

// The orientation a picture file's bytes state: a JPEG's EXIF block or a
// TIFF's tag of its first page; upright for every other kind.
PictureOrientation orientationOfFileBytes(const QByteArray& file);

// Whether the orientation exchanges width and height.
bool turnsAQuarter(PictureOrientation orientation);

// The raster and grey picture as they lie upright (a null grey picture is
// left so); the resolution is kept.
SheetRaster orientedUpright(const SheetRaster& raster, PictureOrientation orientation);
GreyImage orientedUpright(const GreyImage& grey, PictureOrientation orientation);
// A picture in its own colours (32 bits a pixel) as it lies upright.
QImage orientedUpright(const QImage& image, PictureOrientation orientation);

// What the reader's log says of the orientation, e.g. "turned 90 degrees
// clockwise"; empty for upright.
QString orientationText(PictureOrientation orientation);

} // namespace vendrel
