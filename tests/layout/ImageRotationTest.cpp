#include "platform/image/ImageRotation.h"
#include "layout/BuiltInLayouts.h"
#include "layout/SheetDrawing.h"
#include "platform/image/FreeImageHandles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace vendrel;

namespace {

using Bitmap = FreeImageBitmap;

// Pixels addressed top-down (FreeImage keeps rows bottom-up).
bool blackAt(FIBITMAP* b, int x, int y)
{
    const unsigned h = FreeImage_GetHeight(b);
    BYTE* line = FreeImage_GetScanLine(b, int(h) - 1 - y);
    if (FreeImage_GetBPP(b) == 1) return ((line[x / 8] >> (7 - x % 8)) & 1) == 0; // palette 0 is black
    return line[x * 3] == 0 && line[x * 3 + 1] == 0 && line[x * 3 + 2] == 0;
}

// A white image of w x h with one black pixel at (px, py), top-down.
Bitmap fixture(int bpp, int w, int h, int px, int py)
{
    Bitmap b(FreeImage_Allocate(w, h, bpp));
    if (bpp == 1) {
        RGBQUAD* pal = FreeImage_GetPalette(b.get());
        pal[0] = {0, 0, 0, 0};
        pal[1] = {255, 255, 255, 0};
        for (int y = 0; y < h; ++y)
            memset(FreeImage_GetScanLine(b.get(), y), 0xFF, FreeImage_GetPitch(b.get()));
        BYTE* line = FreeImage_GetScanLine(b.get(), h - 1 - py);
        line[px / 8] &= BYTE(~(0x80 >> (px % 8)));
    } else {
        for (int y = 0; y < h; ++y)
            memset(FreeImage_GetScanLine(b.get(), y), 0xFF, FreeImage_GetPitch(b.get()));
        BYTE* line = FreeImage_GetScanLine(b.get(), h - 1 - py);
        line[px * 3] = line[px * 3 + 1] = line[px * 3 + 2] = 0;
    }
    FreeImage_SetDotsPerMeterX(b.get(), 11811); // 300 dpi
    FreeImage_SetDotsPerMeterY(b.get(), 7874);  // 200 dpi
    return b;
}

TEST(rotateImageFile, QuarterTurnsKeepFormatResolutionAndDepth)
{
    struct Case
    {
        const char* name;
        FREE_IMAGE_FORMAT fif;
        int bpp;
    } cases[] = {{"sheet.tif", FIF_TIFF, 1}, {"sheet.png", FIF_PNG, 24}, {"sheet.bmp", FIF_BMP, 1}};
    QTemporaryDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(c.name);
        const QByteArray p = QFile::encodeName(path);
        {
            Bitmap b = fixture(c.bpp, 40, 24, 3, 5);
            ASSERT_TRUE(FreeImage_Save(c.fif, b.get(), p.constData(), 0));
        }

        // A quarter turn counter-clockwise: (x, y) goes to (y, width - 1 - x).
        auto turned = rotateImageFile(path, 90);
        ASSERT_TRUE(turned.ok()) << turned.error().description.toStdString();
        EXPECT_TRUE(*turned);
        EXPECT_EQ(FreeImage_GetFileType(p.constData(), 0), c.fif);
        {
            Bitmap b(FreeImage_Load(c.fif, p.constData(), 0));
            ASSERT_TRUE(b);
            EXPECT_EQ(FreeImage_GetWidth(b.get()), 24u);
            EXPECT_EQ(FreeImage_GetHeight(b.get()), 40u);
            EXPECT_EQ(FreeImage_GetBPP(b.get()), unsigned(c.bpp));
            EXPECT_NEAR(FreeImage_GetDotsPerMeterX(b.get()), 11811, 40);
            EXPECT_NEAR(FreeImage_GetDotsPerMeterY(b.get()), 7874, 40);
            EXPECT_TRUE(blackAt(b.get(), 5, 36));
            EXPECT_FALSE(blackAt(b.get(), 3, 5));
        }

        // Back the other way: the image as it was.
        ASSERT_TRUE(rotateImageFile(path, -90).ok());
        Bitmap b(FreeImage_Load(c.fif, p.constData(), 0));
        ASSERT_TRUE(b);
        EXPECT_EQ(FreeImage_GetWidth(b.get()), 40u);
        EXPECT_EQ(FreeImage_GetHeight(b.get()), 24u);
        int black = 0;
        for (int y = 0; y < 24; ++y)
            for (int x = 0; x < 40; ++x)
                black += blackAt(b.get(), x, y) ? 1 : 0;
        EXPECT_EQ(black, 1);
        EXPECT_TRUE(blackAt(b.get(), 3, 5));
    }
}

TEST(rotateImageFile, UnreadableFileIsAnError)
{
    QTemporaryDir dir;
    EXPECT_FALSE(rotateImageFile(dir.filePath("missing.tif"), 90).ok());
    QFile junk(dir.filePath("junk.jpg"));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("not an image at all");
    junk.close();
    EXPECT_FALSE(rotateImageFile(junk.fileName(), 90).ok());
    EXPECT_EQ(junk.size(), 19) << "a file that is not turned stays as it was";
}

// A 4 x 2 white PCX picture: a format the image library reads but cannot write.
QByteArray pcxPicture()
{
    QByteArray header(128, '\0');
    header[0] = 0x0A;                    // manufacturer
    header[1] = 5;                       // version
    header[2] = 1;                       // run-length encoded
    header[3] = 8;                       // bits per plane
    header[8] = 3;                       // xmax
    header[10] = 1;                      // ymax
    header[12] = header[14] = char(100); // 100 dpi
    header[65] = 3;                      // colour planes
    header[66] = 4;                      // bytes per plane line
    header[68] = 1;                      // colour palette
    QByteArray data;
    for (int line = 0; line < 2 * 3; ++line)
        data.append("\xC4\xFF", 2); // four bytes of 0xFF
    return header + data;
}

QByteArray contents(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TEST(rotateImageFile, FileThatCannotBeWrittenBackStaysAsItWas)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("sheet.bmp"); // the name does not decide the format
    const QByteArray original = pcxPicture();
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(original);
    }
    ASSERT_EQ(FreeImage_GetFileType(QFile::encodeName(path).constData(), 0), FIF_PCX);

    auto turned = rotateImageFile(path, 90);
    EXPECT_FALSE(turned.ok() && *turned) << "the turned picture cannot be saved as PCX";
    EXPECT_EQ(contents(path), original) << "a failed save must not destroy the scanned image";
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList({"sheet.bmp"}))
        << "no temporary file is left behind";
}

TEST(rotateImageFile, MultiPageFileIsNotCutToItsFirstPage)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("batch.tif");
    const QByteArray p = QFile::encodeName(path);
    {
        FIMULTIBITMAP* multi = FreeImage_OpenMultiBitmap(FIF_TIFF, p.constData(), TRUE, FALSE, TRUE);
        ASSERT_TRUE(multi);
        for (int page = 0; page < 3; ++page) {
            Bitmap b = fixture(1, 40, 24, page, page);
            FreeImage_AppendPage(multi, b.get());
        }
        ASSERT_TRUE(FreeImage_CloseMultiBitmap(multi, 0));
    }
    const QByteArray original = contents(path);

    EXPECT_FALSE(rotateImageFile(path, 90).ok());
    EXPECT_EQ(contents(path), original);
}

} // namespace
