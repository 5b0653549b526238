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

// The span of a layout's corner marks, centre to centre, in inches; 0 when
// not known.
struct MarkSpan
{
    double width = 0, height = 0;
    bool known() const { return width > 0 && height > 0; }
};

// The resolution to read a picture at. The one its file states, unless the
// page's size in pixels contradicts it: at that resolution the page would be
// larger than any sheet a scanner takes, or (with the layout's mark span
// known) too small to hold the layout's marks, as when a converter tags a
// 200-dpi scan 300 dpi. A file that states none, or a screen default (72,
// 96), is not believed either. In place of a resolution not believed: the
// one at which the page is a standard paper (resolutionFromPaperSize), when
// the page then holds the layout; a screen default that makes a plausible
// sheet; else, with the mark span known, the one usual scanner resolution at
// which the page is a sheet of about the layout's size (a scan of a paper
// size not listed). 0 means still unknown (the caller's working resolution
// then holds); a stated resolution nothing better replaces is kept.
int scanResolution(int statedDpi, int width, int height, MarkSpan layout = {});

} // namespace vendrel
