#pragma once

#include "platform/Error.h"
#include "platform/image/ExifOrientation.h"
#include "platform/image/RasterConversion.h"
#include "platform/image/ScanResolution.h"
#include "platform/image/SheetRaster.h"

#include <QString>

#include <vector>

namespace vendrel {

// Error numbers of image loading and saving. The batch reader shows the
// number and description of an error it is handed, except for
// ImageErrorNoPixels, for which it shows its short "unreadable" text alone.
enum ImageErrorNumber
{
    ImageErrorFileNotFound = 53, // no such file
    ImageErrorFileAccess = 75,   // the file cannot be opened, read or written
    // An empty file, not a format FreeImage reads, or a picture whose data
    // the decoder found missing or damaged while decoding (the description
    // says what it reported).
    ImageErrorInvalidPicture = 481,
    ImageErrorNoPage = 9, // a page beyond the last page of the file
    // The format is known but no picture came out of it: damaged, cut
    // short, refused by the header checks, or not decoded.
    ImageErrorNoPicture = 31037,
    // The file gives a picture without pixels (a size of 0, a file of no page).
    ImageErrorNoPixels = 31036,
};

// How a sheet image is brought to the working picture.
struct SheetLoadOptions
{
    int workingDpi = 100;      // the working resolution ("DEFAULT SHEET DPI")
    int threshold = 128;       // colour-to-black-and-white threshold: darker than this is black
    bool keepGreyCopy = false; // also hand back the rescaled grey picture (OCR, ICR, barcodes)
    int page = 0;              // page of a multi-page TIFF, from 0
    // Decode a JPEG at 1/2, 1/4 or 1/8 of its size where that stays at or
    // above the working resolution. It saves the inverse DCT of the rest,
    // not the entropy decoding, which is most of a scanned sheet's decode
    // (docs/speed.md); the DCT reduction softens thin strokes a
    // little (at 100 dpi some 5 % of the dark pixels of a sheet, all at
    // stroke edges, differ from averaging the whole picture).
    bool reducedJpegDecode = true;
    // A grey page whose paper or ink the threshold does not suit (grey
    // paper, a faded scan) is made black and white at a threshold from its
    // own levels (thresholdForPage in RasterConversion.h).
    bool followPage = true;
    // A colour page printed in a drop-out colour is made grey with that
    // colour dropped, as a drop-out scanner would (ColourToGrey); off, every
    // colour page by its brightness. A colour JPEG is then decoded in colour.
    bool dropOutColour = true;
    // The span of the layout's corner marks: a resolution the file states
    // at which the page could not hold them is not believed (see
    // ScanResolution.h). Unknown by default.
    MarkSpan layoutMarks;
    // The resolution the page was scanned at, when something surer than its
    // file tells it (the sheet's index marks): the file's and the page
    // size's word then do not count. 0: not known.
    int knownScanDpi = 0;
    // Decode the other pages of a file of several too, so that a page that
    // cannot be read is named (LoadedSheet::damagedPages); they are not read.
    bool checkOtherPages = false;
};

// A sheet image at the working resolution and what the file said of itself.
struct LoadedSheet
{
    SheetRaster raster; // black and white at the working resolution (dpi set)
    GreyImage greyCopy; // the rescaled image before thresholding, when asked for (one-bit: 0 and 255)
    int fileDpi = 0;    // horizontal resolution the file states; 0 when it states none
    int scanDpi = 0; // the resolution read at: fileDpi, or what the page's size shows (see ScanResolution.h)
    int bitsPerPixel = 0; // bit depth of the file's image (page)
    int pageCount = 1;    // pages in the file, every page its chain of directories holds
    // The other pages of a file of several that cannot be read, each with
    // why, when the options asked for them to be checked.
    std::vector<Error> damagedPages;
    int fileWidth = 0; // size of the image as stored, in pixels
    int fileHeight = 0;
    bool rescaled = false; // the file's resolution differed from the working one
    // The grey page's paper and ink and the threshold it was made black and
    // white at (a one-bit file's: the options' threshold, nothing followed).
    PageLevels levels;
    bool colourDropped = false; // a colour page printed in a drop-out colour, read with it dropped
    // How the file says the picture is to be seen (a JPEG's EXIF orientation,
    // a TIFF's Orientation tag): the raster and the grey copy are turned so;
    // fileWidth and fileHeight stay the picture's as stored.
    PictureOrientation orientation = PictureOrientation::Upright;
};

// Loads one image file (BMP, JPEG, TIFF incl. CCITT G4 and multi-page, PNG,
// GIF; the format is found from the content), rescales it to the working
// resolution when the file's resolution differs (a file without one, with
// a screen default, or with one its page's size contradicts is taken at the
// resolution its paper size tells, else at the working resolution: see
// ScanResolution.h) and thresholds it, unless it already has one bit per
// pixel (the threshold following a page it does not suit, and a colour
// page's drop-out print dropped, as the options say). A JPEG is decoded by
// libjpeg row by row into the rescale; the other formats by FreeImage.
// Errors for missing, empty, unknown, truncated or damaged files: a page
// whose decoder reported data missing or corrupt (ImageMessageCapture::
// damageReported) is an error, never a page with the rest grey or white.
Result<LoadedSheet> loadSheetImage(const QString& path, const SheetLoadOptions& options);

// The image of a file (one page) as grey at its own resolution; dpi is the
// resolution the file states (0 when none).
Result<GreyImage> loadGreyImage(const QString& path, int page = 0);

// Number of pages of an image file (1 for single-image formats); of a TIFF,
// every page its chain of directories holds, a damaged one too.
Result<int> imagePageCount(const QString& path);

// Asks the C library to keep freed memory for the next sheet instead of
// handing it back to the system after each one. Without it, glibc's
// heuristics may return the 15 to 20 MB that a 300-dpi sheet passes through
// after every sheet, and the next sheet then faults all of it in again (a
// 300-dpi JPEG took 65 to 95 ms instead of 18 ms on the test machine).
// Process-wide: the program calls it once at start-up. False when the C
// library refused (or is not glibc).
bool keepFreedMemoryForReuse();

} // namespace vendrel
