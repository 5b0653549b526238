#pragma once

#include <QByteArray>
#include <QString>

namespace vendrel {

// Damage that a decoder of this FreeImage passes over without a word: it
// hands back a picture of what it could make of the data, or of nothing.
// Each returns what is wrong (empty when nothing is, or when the header
// readers already refuse the file).

// The first picture of a GIF: its LZW minimum code size (2 to 8), and its
// LZW stream walked as the decoder walks it, without keeping a pixel: a
// code no table holds yet (random or garbled data), or an end (an end code,
// an empty block or the end of the file) before every pixel of the picture.
QString gifDataDamage(const QByteArray& bytes);

// A TIFF page (0 the first) stored as a palette picture without its colour
// map: libtiff reads an 8-bit one as grey, which is no picture of the page.
QString tiffPageDamage(const QByteArray& bytes, int page);

} // namespace vendrel
