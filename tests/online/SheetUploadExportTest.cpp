// The sheets of a test made ready for the online upload page: which files
// are taken, their 72-dpi JPEG form, the archive, and the page addresses.

#include "online/SheetUploadExport.h"
#include "core/Scrambler.h"
#include "platform/image/Picture.h"
#include "platform/zip/ZipArchive.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUrlQuery>

#include <gtest/gtest.h>

using namespace vendrel;

namespace {

// Writes a black image of that depth (grey below 24 bits) and resolution
// (0: none stated).
void writeImage(const QString& path, const PictureEncoding& encoding, int width, int height, int bpp, int dpi)
{
    const GreyImage black{width, height, 0,
                          std::vector<std::uint8_t>(std::size_t(width) * std::size_t(height), 0)};
    // One-bit pictures come from a cut at 128, eight-bit ones are the grey image itself, and other
    // depths are converted from it. The check below stops the helper if the result has another
    // depth than asked for.
    Picture picture = bpp == 1   ? Picture::oneBitFromGrey(black, 128)
                      : bpp == 8 ? Picture::fromGrey(black)
                                 : Picture::fromGrey(black).toBits(bpp);
    ASSERT_EQ(picture.bitsPerPixel(), bpp);
    picture.setDpi(dpi);
    ASSERT_TRUE(picture.save(path, encoding).ok()) << path.toStdString();
}

// CCITT G4 stores only one-bit images, so this encoding goes with a depth of 1.
const PictureEncoding G4Tiff = PictureEncoding::tiff(TiffCompression::CcittG4);
const PictureEncoding Tiff = PictureEncoding::tiff();
const PictureEncoding Bmp = PictureEncoding::bmp();

// The defaults stand for an entry that could not be read: no format and zero sizes, which match
// none of the expected values.
struct JpegForm
{
    int width = 0, height = 0, bpp = 0;
    unsigned dotsPerMetre = 0;
    std::optional<PictureFormat> format;
};

// The form of an archive entry, written out and loaded.
JpegForm entryForm(const QString& archive, const QString& entry, const QString& scratch)
{
    auto zip = ZipArchive::open(archive, ZipArchive::Mode::ReadOnly);
    EXPECT_TRUE(zip.ok());
    if (!zip) return {};
    // Entries are extracted by position, so the name is looked up first; -1 means the archive
    // lacks it.
    const auto index = zip->entryNames().indexOf(entry);
    EXPECT_GE(index, 0) << entry.toStdString();
    if (index < 0 || !zip->extractEntry(int(index), scratch)) return {};
    JpegForm form;
    // The format is noted before loading, so a file that cannot be decoded still reports it.
    form.format = Picture::formatOfFile(scratch);
    const auto picture = Picture::load(scratch);
    if (!picture) return form;
    form.width = picture->width();
    form.height = picture->height();
    form.bpp = picture->bitsPerPixel();
    form.dotsPerMetre = picture->dotsPerMetreX();
    return form;
}

// Extracted entries go to a second temporary folder, so they never show up in the listings of the
// sheet folder. folder() ends with a slash because the tests append file names directly.
class SheetUploadExportTest : public ::testing::Test
{
protected:
    QString folder() const { return dir.path() + "/"; }
    QTemporaryDir dir, scratch;
};

TEST_F(SheetUploadExportTest, SheetsOfTheTestBecomeSmallJpegsInOneArchive)
{
    writeImage(folder() + "1042_17.tif", G4Tiff, 2550, 3300, 1, 300);
    writeImage(folder() + "1042_17.bmp", Bmp, 100, 100, 24, 300); // same name: the .tif came first
    writeImage(folder() + "1042_2.BMP", Bmp, 500, 250, 8, 0);     // no resolution stated: 100 dpi
    writeImage(folder() + "1042_30.JPEG", PictureEncoding::jpeg(75), 400, 200, 24, 200);
    writeImage(folder() + "10421_3.tif", Tiff, 100, 100, 1, 300);                  // test 10421
    writeImage(folder() + "E5_1042_4.tif", Tiff, 100, 100, 1, 300);                // named by an issue code
    writeImage(folder() + "1042_5.png", PictureEncoding::png(), 100, 100, 8, 300); // not a sheet extension
    QFile broken(folder() + "1042_25.tif");
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("not an image");
    broken.close();
    ASSERT_TRUE(QDir().mkpath(folder() + "sub"));
    writeImage(folder() + "sub/1042_9.tif", Tiff, 100, 100, 1, 300);
    // An archive of an earlier export is replaced, not extended.
    ASSERT_TRUE(QDir().mkpath(folder() + "JPG"));
    QFile old(folder() + "JPG/SHEETS_UPLOAD_1042.zip");
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old");
    old.close();

    // The list is in name order, not the order of writing, so 1042_17.bmp comes before
    // 1042_17.tif. Extensions match in either case. The broken file is listed too, since only its
    // name counts at this stage.
    EXPECT_EQ(online::sheetsOfTest(folder(), 1042),
              QStringList({"1042_17.bmp", "1042_17.tif", "1042_2.BMP", "1042_25.tif", "1042_30.JPEG"}));
    StopFlag progress;
    auto done = online::exportSheetsForUpload(folder(), 1042, &progress);
    ASSERT_TRUE(done.ok()) << done.error().description.toStdString();
    // The count covers all five listed sheets, including the two that are skipped.
    EXPECT_EQ(progress.lastWhat, "[5/5]  1042");
    const QString archive = folder() + "JPG/SHEETS_UPLOAD_1042.zip";
    EXPECT_EQ(done->archive, archive);
    // Entries take the sheet's name with .jpg. Both 1042_17 files would become 1042_17.jpg, so the
    // first in the list, the .bmp, gets the entry and the .tif is reported as skipped.
    EXPECT_EQ(done->entries, QStringList({"1042_17.jpg", "1042_2.jpg", "1042_30.jpg"}));
    // The size must hold before the two elements are read.
    ASSERT_EQ(done->skipped.size(), 2);
    EXPECT_TRUE(done->skipped[0].startsWith("1042_17.tif: ")) << "the second of two same-named sheets";
    EXPECT_TRUE(done->skipped[1].startsWith("1042_25.tif: "))
        << "an unreadable image, and the next one is added";
    auto zip = ZipArchive::open(archive, ZipArchive::Mode::ReadOnly);
    ASSERT_TRUE(zip.ok());
    EXPECT_EQ(zip->entryNames(), done->entries);
    EXPECT_EQ(QDir(folder() + "JPG").entryList(QDir::Files), QStringList{"SHEETS_UPLOAD_1042.zip"})
        << "each JPEG goes once it is in the archive";

    const QString jpeg = scratch.path() + "/entry.jpg";
    struct Case
    {
        const char* entry;
        int width, height, bpp;
    };
    // 1042_17.bmp (24-bit, 300 dpi) was converted first, so it is the 17th sheet's entry.
    const Case cases[] = {
        {"1042_17.jpg", 24, 24, 24}, {"1042_2.jpg", 360, 180, 8}, {"1042_30.jpg", 144, 72, 24}};
    // Each side is pixels times 72 divided by the sheet's dpi: 100 at 300 dpi gives 24, 500 by 250
    // at the assumed 100 dpi gives 360 by 180, and 400 by 200 at 200 dpi gives 144 by 72. Grey
    // stays at 8 bits and colour at 24.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        const JpegForm form = entryForm(archive, c.entry, jpeg);
        EXPECT_EQ(form.format, PictureFormat::Jpeg);
        EXPECT_EQ(form.width, c.width);
        EXPECT_EQ(form.height, c.height);
        EXPECT_EQ(form.bpp, c.bpp);
        // 72 dots per inch divided by 0.0254 metres is 2834.6, rounded to 2835.
        EXPECT_EQ(form.dotsPerMetre, 2835u) << "72 dots per inch";
        // All cases extract to the same path, so the file is cleared for the next one.
        QFile::remove(jpeg);
    }
}

TEST_F(SheetUploadExportTest, OneBitScanBecomesGreyAtTheSamePrintedSize)
{
    // At 300 dpi this is 8.5 by 11 inches, which at 72 dpi makes 612 by 792 pixels. JPEG has no
    // one-bit form, so the result has 8 bits.
    writeImage(folder() + "1042_17.tif", G4Tiff, 2550, 3300, 1, 300);
    auto done = online::exportSheetsForUpload(folder(), 1042);
    ASSERT_TRUE(done.ok());
    ASSERT_EQ(done->entries, QStringList{"1042_17.jpg"});
    const JpegForm form = entryForm(done->archive, "1042_17.jpg", scratch.path() + "/entry.jpg");
    EXPECT_EQ(form.width, 612);
    EXPECT_EQ(form.height, 792);
    EXPECT_EQ(form.bpp, 8);
    EXPECT_EQ(form.dotsPerMetre, 2835u);
}

// An archive that cannot be written (a folder stands in its place) leaves
// the work folder with every JPEG made for it, and no archive is named.
TEST_F(SheetUploadExportTest, JpegsThatMissTheArchiveStayInTheWorkFolder)
{
    writeImage(folder() + "1042_1.bmp", Bmp, 100, 100, 24, 300);
    writeImage(folder() + "1042_2.bmp", Bmp, 100, 100, 24, 300);
    // A folder with the archive's exact name keeps a file from being created there, whatever
    // account runs the test.
    ASSERT_TRUE(QDir().mkpath(folder() + "JPG/SHEETS_UPLOAD_1042.zip"));
    auto done = online::exportSheetsForUpload(folder(), 1042);
    // The export still counts as done: the failure is told in archiveFailure and the finished
    // JPEGs in unarchived. The skipped list stays empty because both sheets were converted.
    ASSERT_TRUE(done.ok()) << done.error().description.toStdString();
    EXPECT_TRUE(done->archive.isEmpty());
    EXPECT_TRUE(done->entries.isEmpty());
    EXPECT_TRUE(done->skipped.isEmpty());
    EXPECT_EQ(done->unarchived, QStringList({"1042_1.jpg", "1042_2.jpg"}));
    EXPECT_TRUE(done->archiveFailure.startsWith(folder() + "JPG/SHEETS_UPLOAD_1042.zip: "))
        << done->archiveFailure.toStdString();
    // The listing takes files only, so the folder standing in the archive's place does not appear.
    EXPECT_EQ(QDir(folder() + "JPG").entryList(QDir::Files), QStringList({"1042_1.jpg", "1042_2.jpg"}));
}

TEST_F(SheetUploadExportTest, FolderWithoutSheetsOfTheTestCreatesNothing)
{
    // Neither name belongs to test 1042: in the first the number runs on to 10421, and in the
    // second it is not at the start.
    writeImage(folder() + "10421_3.tif", Tiff, 100, 100, 1, 300);
    writeImage(folder() + "E5_1042_4.tif", Tiff, 100, 100, 1, 300);
    auto done = online::exportSheetsForUpload(folder(), 1042);
    ASSERT_FALSE(done.ok());
    EXPECT_EQ(done.error().number, online::SheetsNotFound);
    // The listing includes folders, so it also proves that no JPG folder was made before the
    // export gave up.
    EXPECT_EQ(QDir(folder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              QStringList({"10421_3.tif", "E5_1042_4.tif"}));
}

TEST(OnlinePages, AddressesCarryTheSiteCode)
{
    // The site code goes into the address as a number: 0123 becomes cid=123, without its leading
    // zero.
    const QUrl upload =
        online::sheetUploadPage("https://online.example.org/Downloads/UploadFile.aspx", "0123");
    EXPECT_EQ(upload.toString(),
              "https://online.example.org/Downloads/UploadFile.aspx?cid=123&mid=0&act=test&ddl=omrsht&omr=1");

    const QString page = "https://results.example.org/OMRReports/ReportsPanel.aspx";
    const QUrl first = online::resultsPanelPage(page, "1234");
    const QUrl second = online::resultsPanelPage(page, "1234");
    EXPECT_NE(first, second) << "the scrambled code differs per click";
    // Though the two addresses differ, each must keep the page's address before the query, and its
    // ecid must turn back into the same site code, 1234.
    for (const QUrl& url : {first, second}) {
        EXPECT_EQ(url.adjusted(QUrl::RemoveQuery).toString(), page);
        const auto site = Scrambler::lettersToDigits(QUrlQuery(url).queryItemValue("ecid"));
        ASSERT_TRUE(site.ok());
        EXPECT_EQ(*site, "1234");
    }
}

} // namespace
