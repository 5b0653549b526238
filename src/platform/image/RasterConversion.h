#pragma once

#include "platform/image/SheetRaster.h"

#include <QImage>

#include <cstddef>
#include <cstdint>

namespace vendrel {

// A non-owning view of 8-bit grey pixels (0 black, 255 white). The stride may
// be negative (FreeImage keeps its rows bottom-up).
struct GreyView
{
    const std::uint8_t* top = nullptr; // first pixel of the top row
    int width = 0;
    int height = 0;
    std::ptrdiff_t stride = 0; // bytes from one row to the next one down

    const std::uint8_t* row(int y) const { return top + y * stride; }
    bool isNull() const { return !top || width <= 0 || height <= 0; }
};
GreyView viewOf(const GreyImage& image);

// A non-owning view of one-bit pixels, most significant bit leftmost.
struct BitView
{
    const std::uint8_t* top = nullptr;
    int width = 0;
    int height = 0;
    std::ptrdiff_t stride = 0;
    bool zeroIsBlack = true; // what a 0 bit means, from the palette

    const std::uint8_t* row(int y) const { return top + y * stride; }
    bool isNull() const { return !top || width <= 0 || height <= 0; }
};

// A non-owning view of colour pixels, 8 bits a channel, three or four bytes
// a pixel: red, green and blue at the given offsets, or a JPEG's own luma
// and colour differences (Y, Cb, Cr at offsets 0, 1, 2), whose grey is its
// luma as a JPEG decoded to grey has it.
struct ColourView
{
    const std::uint8_t* top = nullptr;
    int width = 0;
    int height = 0;
    std::ptrdiff_t stride = 0;
    int bytesPerPixel = 3;
    int red = 0, green = 1, blue = 2; // offsets within a pixel
    bool lumaAndDifferences = false;  // Y, Cb, Cr

    const std::uint8_t* row(int y) const { return top + y * stride; }
    bool isNull() const { return !top || width <= 0 || height <= 0; }
};

// How a colour page becomes grey: by its brightness (FreeImage's luma), or
// as a drop-out scanner sees a form printed in a drop-out colour (red, pink,
// magenta, orange): in red light, where that colour is as light as the paper
// while black print, pencil and a black or blue pen stay dark.
enum class ColourToGrey
{
    Luma,
    DropOut
};

// How to make this page grey: DropOut when it is a form printed in a
// drop-out colour, that is when a sample of its ink is to a large part of
// that colour (not a few red pen marks on black print, nor the coloured
// fringes a scanner leaves along black edges); Luma otherwise.
ColourToGrey colourToGreyFor(ColourView page);

// The colour a form is printed in, told from its line work (the print's
// lines and letters; a pen's or a pencil's fills are not line work): its
// hue as the direction of its colour differences from the paper's, the blue
// and red differences of a JPEG's YCbCr, scaled to a length of 256. On
// tinted paper (pink, yellow) every ink lies over the paper's colour, and a
// line blurred by the scan, or whose colour a JPEG keeps at half its
// resolution, mixes the print's colour with the paper's: measured from the
// paper, the mix keeps the print's hue, measured from grey it takes the
// paper's.
struct PrintColour
{
    bool dropOut = false; // a form printed in a drop-out colour; the rest is black or grey
    int blueDifference = 0, redDifference = 0;
    // The paper: its colour differences from grey (none for white or grey
    // paper), and its red and its grey, so that the print, taken in red
    // light, comes out as light as the paper does by its brightness.
    int paperBlueDifference = 0, paperRedDifference = 0;
    int paperRed = 255, paperGrey = 255;
};
PrintColour printColourOf(ColourView page);

// Whether a pixel whose colour differences from grey are (blue, red), each
// -128..127, is of the print's hue: coloured enough, against the paper, to
// have a hue, and within a narrow angle of the print's. Red pen on magenta
// print, blue pen, black pen and pencil are not.
bool isOfPrintHue(const PrintColour& print, int blueDifference, int redDifference);

// For each pixel of a `width` x `height` picture made from the colour page
// (rescaled to that size), how strongly coloured the page is there in a hue
// other than the print's: GreyImage::offPrintHue. One pixel of the page is
// taken for each (the colour differences of a scan are coarser than its
// brightness anyway: a JPEG keeps one for every four pixels). A pixel of
// the print's hue whose brightness is below `threshold` (setting 42's
// black-and-white level, not one that follows a faded page) is
// GreyImage::DroppedDark.
std::vector<std::uint8_t> offPrintHueOf(ColourView page, const PrintColour& print, int width, int height,
                                        int threshold);

// Size of an image of `size` pixels at `fromDpi` brought to `toDpi` (rounded,
// at least 1); unchanged when either resolution is not above 0.
int scaledLength(int size, int fromDpi, int toDpi);

// Black-and-white by threshold: a pixel is dark when its grey is below
// `threshold` (the rule of FreeImage_Threshold).
SheetRaster thresholdToRaster(GreyView grey, int threshold);

// A one-bit image as it stands, mapped to inks.
SheetRaster bitsToRaster(BitView bits);

// Grey copy of a one-bit image (black 0, white 255).
GreyImage bitsToGrey(BitView bits);

// Rescales by area averaging (a box filter: each target pixel is the mean of
// the source area it covers), rounding to the nearest grey.
GreyImage rescaleGrey(GreyView grey, int width, int height);

// Size of a rescaled picture and how many source pixels one target pixel
// spans in each direction (the ratio of the resolutions). With a span of 0
// the source is spread evenly over the target. A given span keeps the
// geometry of the resolutions exactly: target pixel i covers source
// [i * span, (i + 1) * span), whatever rounding made the sizes.
struct RescaleTarget
{
    int width = 0;
    int height = 0;
    double sourcePerTarget = 0;
    // Down the page, where its rows stand at another resolution than its
    // columns (a fax's 98 dpi rows under 204 dpi columns); 0: sourcePerTarget.
    double sourcePerTargetDown = 0;
};

// The levels of a grey page and the threshold it was made black and white at.
struct PageLevels
{
    int paper = 255;           // the grey most of the page has (its median)
    int ink = 0;               // the grey its darkest two pixels in a thousand reach
    int threshold = 0;         // the threshold used
    bool followedPage = false; // the threshold came from the levels, not the fixed one
};

// The threshold for a page of these levels. The fixed threshold (setting
// 42) stands, unless it would make the page mostly black (paper within a
// noise band of it or darker: grey paper, a scanner without white
// correction) or leave no ink at all black (a faded scan): then the page
// is made black and white the same share of the way from its own ink to
// its own paper as the fixed threshold lies from black to white. A page
// without ink (less contrast than a faint mark) keeps the fixed one.
PageLevels thresholdForPage(int paper, int ink, int fixedThreshold);

// Rescales as rescaleGrey and thresholds the rounded grey in the same pass;
// when `greyCopy` is given it receives the rescaled grey image as well. A
// one-bit image gives what its grey (black 0, white 255) would give, but
// counts the dark pixels of each target pixel from the bits themselves.
// With `followPage`, the threshold follows the page's levels as
// thresholdForPage says (measured on a sample of the rescaled grey; the
// second pass it then takes is paid only by such a page) and the levels and
// threshold used are written there.
SheetRaster rescaleToRaster(GreyView grey, const RescaleTarget& target, int threshold,
                            GreyImage* greyCopy = nullptr, PageLevels* followPage = nullptr);
SheetRaster rescaleToRaster(BitView bits, const RescaleTarget& target, int threshold,
                            GreyImage* greyCopy = nullptr);
// Grey rows handed over one at a time, top to bottom, by a decoder that
// keeps no whole picture: row(y) is asked for in rising order, and a row at
// most eight behind the last one asked for may be asked for again.
class GreyRowSource
{
public:
    virtual ~GreyRowSource() = default;
    virtual int width() const = 0;
    virtual int height() const = 0;
    virtual const std::uint8_t* row(int y) = 0;
};
// The source's rows are read once; a page that follows its own levels is
// thresholded again from the grey copy (kept inside when not asked for).
SheetRaster rescaleToRaster(GreyRowSource& rows, const RescaleTarget& target, int threshold,
                            GreyImage* greyCopy = nullptr, PageLevels* followPage = nullptr);
// A colour page made grey as `how` says, row by row, then as a grey one.
// DropOut drops the hue printColourOf finds on the page (the whole red
// channel when it finds none).
SheetRaster rescaleToRaster(ColourView colour, ColourToGrey how, const RescaleTarget& target, int threshold,
                            GreyImage* greyCopy = nullptr, PageLevels* followPage = nullptr);
// A colour page made grey with the print's colour dropped: a pixel of the
// print's hue by its red channel (where that hue is as light as the
// paper), every other pixel by its brightness, so that ink of another hue
// stays ink. A page without a drop-out print goes by brightness alone.
SheetRaster rescaleToRaster(ColourView colour, const PrintColour& print, const RescaleTarget& target,
                            int threshold, GreyImage* greyCopy = nullptr, PageLevels* followPage = nullptr);
inline SheetRaster rescaleToRaster(GreyView grey, int width, int height, int threshold,
                                   GreyImage* greyCopy = nullptr)
{
    return rescaleToRaster(grey, RescaleTarget{width, height, 0}, threshold, greyCopy);
}
inline SheetRaster rescaleToRaster(BitView bits, int width, int height, int threshold,
                                   GreyImage* greyCopy = nullptr)
{
    return rescaleToRaster(bits, RescaleTarget{width, height, 0}, threshold, greyCopy);
}

// Pictures for showing and saving: the raster in its ink colours (RGB32),
// and a grey image as Grayscale8. Both carry the resolution when known.
QImage toQImage(const SheetRaster& raster);
QImage toQImage(const GreyImage& grey);
// A QImage as grey (luma of its colours); dpi from its dots per metre.
GreyImage greyFromQImage(const QImage& image);

} // namespace vendrel
