#pragma once

#include "platform/Error.h"
#include "platform/image/SheetRaster.h"
#include "reading/SheetPictureFiles.h"
#include "reading/SheetStore.h"
#include "recognition/ReadingTemplate.h"

#include <QByteArray>
#include <QImage>
#include <QString>

#include <optional>
#include <vector>

namespace vendrel {

struct ReadingSettings;

// What the reading settings and the template say about the pictures of a sheet.
struct SheetPictureOptions
{
    QString dataFolder;              // the data folder; pictures go to its FRMPHOTO folder
    int storeImages = 0;             // setting 30: 0 none, 1 database and folder, 2 folder
    bool saveAsJpeg = false;         // setting 51: the sheet JPEG
    int blackWhiteThreshold = 128;   // setting 42
    double dpi = 100;                // setting 47: the working resolution
    bool fieldEnginesNeeded = false; // the OCR or ICR engine reads the OCR blocks (then they are not cut)

    bool anything() const { return saveAsJpeg || storeImages != 0; }
};

SheetPictureOptions sheetPictureOptions(const ReadingSettings& settings,
                                        const ReadingTemplate& readingTemplate, const QString& dataFolder);

// One picture kept of a sheet: its bytes, the file it goes to (empty: none)
// and the row it gets in the picture table (when storedInDatabase).
struct SheetPicture
{
    int code = 0;
    QString blockId;
    bool toFile = false; // written into the picture folder
    QString filePath;    // the file's name once written
    QByteArray bytes;
    bool storedInDatabase = false;
};

// Size of the sheet JPEG: the working image at 72 pixels per inch.
int sheetJpegLength(int workingPixels, double workingDpi);

// The rectangle of a picture block in pixels of the working image: from
// corner 1 by the block's place in sheet dots (300 per inch) stretched by
// the marks' spans (measured in the working image over the layout's at 100
// dpi, minus 1), its size scaled to the working resolution.
struct PixelRect
{
    int left = 0, top = 0, width = 0, height = 0;
};
PixelRect pictureBlockRect(const TemplateRow& row, const CornerMark& topLeft, double stretchX,
                           double stretchY, double dpi);

// The template rows of a page that are cut out as pictures.
std::vector<TemplateRow> pictureBlocks(const std::vector<TemplateRow>& pageRows, bool fieldEnginesNeeded);

// Makes every picture of a sheet the options ask for, in memory:
// the sheet JPEG, the sheet image (one-bit GIF, database only) and the block
// pictures cut from the image file. Creates the picture folder when a file
// goes there. Fails for a sheet whose image file cannot be read.
Result<std::vector<SheetPicture>> makeSheetPictures(const ReadSheet& sheet,
                                                    const std::vector<TemplateRow>& pageRows,
                                                    const SheetPictureOptions& options);

// Writes the pictures that go into the picture folder through the batch,
// each under a free name (read identifier, duplicate, block; see
// pictureFileName), and notes the name in the picture.
Status writePictureFiles(std::vector<SheetPicture>& pictures, const ReadSheet& sheet,
                         const SheetPictureOptions& options, PictureFileBatch& files);

// The sheet preview: the image file scaled (box filter) to two thirds of the
// sheet display's height, the width in proportion; the first page of a
// multi-page file. Nothing for an empty name or a missing file.
Result<std::optional<QImage>> loadSheetPreview(const QString& path, int displayHeight);
// The sheet image at its own size, upright; nothing for an empty name or a
// missing file.
Result<std::optional<QImage>> loadSheetAtItsSize(const QString& path);

} // namespace vendrel
