#pragma once

namespace vendrel {

// The resolution a sheet image was scanned at, when its file does not say.
// Files without a resolution (or with the 72 or 96 dpi that many programs
// write when they do not know) are common: a 300-dpi A4 scan taken at the
// working 100 dpi is three times too large and no index mark is found. A
// scanner takes the whole paper, so a picture whose size is a standard paper
// size at one of the usual scanner resolutions, in either orientation, was
// scanned at that resolution. Returns 0 when no such resolution fits, or
// when more than one does.
int resolutionFromPaperSize(int width, int height);

// The resolution to read a picture at: the one its file states, unless the
// file states none (0) or a screen default (72, 96) and the picture's size
// is a standard paper at another usual scanner resolution. 0 means still
// unknown (the caller's working resolution then holds).
int scanResolution(int statedDpi, int width, int height);

} // namespace vendrel
