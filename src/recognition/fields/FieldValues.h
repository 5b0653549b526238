#pragma once

#include <QString>

#include <array>

namespace vendrel::fields {

// The text without the spaces at its ends; other blanks stay, as the value
// texts never held tabs.
QString trimSpaces(const QString& text);

// The text before its first NUL character (all of it when it holds none),
// without control characters and invisible format characters (direction
// overrides and isolates, zero-width characters), and without leading and
// trailing blanks: what an engine read becomes a value or an identifier
// that looks like what it holds.
QString textBeforeNull(const QString& text);

// Only the ASCII digits and letters of the text: what a printed field may
// hold once read.
QString lettersAndDigitsOnly(const QString& text);

// The value of a hand-printed box from the character code the engine gave:
// a printable ASCII character in upper case, "X" and the code for any other
// code ("X10", "X200"), "XX" for a blank box or no character (negative code).
QString handPrintValue(int characterCode);

// The text without the characters ' " % / \ : * ? > < | that a file name
// cannot hold: applied to the candidate identifier read from a barcode.
QString withoutFileNameCharacters(const QString& text);

// The text reduced to ASCII letters, digits, "_" and "-": how a value read
// from a sheet (an identifier, a block name) enters a file name, so that no
// sheet can name a file outside its folder or with characters a file system
// or a shell treats specially.
QString fileNameSafe(const QString& text);

// The black-and-white thresholds of the three tries of a barcode field: the
// first, 10 above it, 10 below it; a threshold above 255 becomes 250 and one
// below 1 becomes 5 (128 gives 128, 138, 118; 250 gives 250, 250, 230; 0
// gives 0, 10, 5).
std::array<int, 3> barcodeThresholds(int first);

} // namespace vendrel::fields
