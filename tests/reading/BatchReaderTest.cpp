// Batches of generated sheets (built-in layouts 231 and 232 drawn with
// filled bubbles, saved as 300-dpi JPEGs) read end to end into a store
// double: values, names, log, counts, stop, duplex pairs and bad input.

#include "reading/BatchReader.h"
#include "../platform/image/TiffPageFiles.h"
#include "../recognition/PageDegradations.h"
#include "../recognition/fields/TestImages.h"
#include "BatchSheetFiles.h"
#include "core/RunState.h"
#include "layout/BuiltInLayouts.h"
#include "platform/barcode/ZXingBarcodeDecoder.h"
#include "platform/image/ImageFileTools.h"
#include "platform/image/ImageLoader.h"
#include "platform/image/ImageWriter.h"
#include "platform/image/RasterConversion.h"
#include "reading/IdentifierStore.h"
#include "reading/ReadSheetStores.h"
#include "reading/SheetFileNames.h"
#include "reading/ValueStoreNames.h"
#include "recognition/fields/SheetFieldBlockReader.h"
#include "schema/BaseSchema.h"
#include "schema/SchemaUpgrader.h"
#include "support/ExifSegment.h"
#include "support/ScriptedMessages.h"
#include "support/TempProgramFolder.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTransform>

#include <gtest/gtest.h>

#include <functional>
#include <map>

using namespace vendrel;

namespace {

Result<std::vector<SheetRow>> sheetRowsOf(int sheetId)
{
    auto rs = BuiltInLayouts::sheetRows(sheetId);
    if (!rs) return rs.error();
    std::vector<SheetRow> out;
    for (rs->moveFirst(); !rs->eof(); rs->moveNext())
        out.push_back(sheetRowOf(*rs));
    return out;
}

std::vector<BlockRow> blockRowsOf(int sheetId)
{
    std::vector<BlockRow> out;
    auto rs = BuiltInLayouts::blockRows(QString::number(sheetId));
    if (!rs) return out;
    for (rs->moveFirst(); !rs->eof(); rs->moveNext())
        out.push_back(blockRowOf(*rs));
    return out;
}

// A forms session on the built-in layout 231 (with its back page 232 for duplex).
ReadingSession formsSession(bool duplex)
{
    ReadingSession s;
    s.request = {ReaderType::Forms, 0, 231, {}};
    s.sheetId = s.firstSheetId = 231;
    TemplateSource src;
    src.readerType = ReaderType::Forms;
    src.duplex = duplex;
    for (int id : duplex ? std::vector<int>{231, 232} : std::vector<int>{231}) {
        auto rows = sheetRowsOf(id);
        EXPECT_TRUE(rows.ok());
        if (rows) src.sheets.insert(src.sheets.end(), rows->begin(), rows->end());
        const auto blocks = blockRowsOf(id);
        src.blocks.insert(src.blocks.end(), blocks.begin(), blocks.end());
    }
    auto tmpl = buildReadingTemplate(src);
    EXPECT_TRUE(tmpl.ok()) << (tmpl ? "" : tmpl.error().description.toStdString());
    if (tmpl) s.readingTemplate = *tmpl;
    s.settings.maximumSkew = 40;
    s.backSettings = s.settings;
    return s;
}

// A forms session on a drawn layout, with the reader's own settings.
ReadingSession formsSessionOn(const vendrel::testing::TestLayout& layout)
{
    ReadingSession s;
    s.request = {ReaderType::Forms, 0, layout.sheet.sheetId, {}};
    s.sheetId = s.firstSheetId = layout.sheet.sheetId;
    TemplateSource src;
    src.readerType = ReaderType::Forms;
    src.sheets = {layout.sheet};
    src.blocks = layout.blocks;
    auto tmpl = buildReadingTemplate(src);
    EXPECT_TRUE(tmpl.ok()) << (tmpl ? "" : tmpl.error().description.toStdString());
    if (tmpl) s.readingTemplate = *tmpl;
    s.backSettings = s.settings;
    return s;
}

// An answer-sheet session on layout 231 for `testId` (0: read from each sheet).
ReadingSession answerSession(qint64 testId)
{
    ReadingSession s;
    s.request = {ReaderType::AnswerSheets, testId, 0, {}};
    s.sheetId = s.firstSheetId = 231;
    s.testId = testId;
    TemplateSource src;
    src.readerType = ReaderType::AnswerSheets;
    auto rows = sheetRowsOf(231);
    EXPECT_TRUE(rows.ok());
    if (rows) src.sheets = *rows;
    src.blocks = blockRowsOf(231);
    src.subjects = {SubjectRow{1, 50}};
    auto tmpl = buildReadingTemplate(src);
    EXPECT_TRUE(tmpl.ok()) << (tmpl ? "" : tmpl.error().description.toStdString());
    if (tmpl) s.readingTemplate = *tmpl;
    s.settings.maximumSkew = 40;
    s.backSettings = s.settings;
    return s;
}

void touch(const QString& path, const QByteArray& content)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(content);
}

class MemoryStore : public SheetStore, public PairedSheetStore
{
public:
    Result<qint64> storeSheet(const ReadSheet& sheet) override
    {
        if (beforeStore) beforeStore(sheet);
        if (sheet.formId == failFormId) return Error(3621, QStringLiteral("constraint failed"));
        sheets.push_back(sheet);
        return qint64(sheets.size());
    }
    Status deletePair(const StoredPair& pair) override
    {
        if (failPairs) return Error(19, QStringLiteral("database is locked"));
        deleted.push_back(pair);
        std::erase_if(sheets, [&](const ReadSheet& s) {
            return (s.sheetId == pair.baseSheetId || s.sheetId == pair.baseSheetId + 1) &&
                   s.formId == pair.formId && s.duplicateSerial == pair.duplicate;
        });
        return {};
    }
    Status moveBackPages(qint64 baseSheetId) override
    {
        if (failPairs) return Error(5, QStringLiteral("disk I/O error"));
        movedFrom.push_back(baseSheetId);
        return {};
    }
    QString value(size_t i, const char* block) const
    {
        for (const BlockValue& v : sheets.at(i).values)
            if (v.blockId == QLatin1String(block)) return v.value;
        return QStringLiteral("<none>");
    }
    std::vector<ReadSheet> sheets;
    std::vector<StoredPair> deleted;
    std::vector<qint64> movedFrom;
    QString failFormId = QStringLiteral("<never>");
    bool failPairs = false; // the pair deletion and the move fail as a statement would
    std::function<void(const ReadSheet&)> beforeStore;
};

class CountingObserver : public BatchObserver
{
public:
    void progress(int done, int total, const QString& what) override
    {
        ++progressCalls;
        lastTotal = total;
        if (onProgress) onProgress(what);
    }
    void sheetFinished(const SheetOutcome& o) override
    {
        outcomes.push_back(o);
        if (stopAfter > 0 && int(outcomes.size()) >= stopAfter) stop = true;
    }
    bool stopRequested() const override { return stop; }

    int progressCalls = 0, lastTotal = 0, stopAfter = 0;
    bool stop = false;
    std::vector<SheetOutcome> outcomes;
    std::function<void(const QString&)> onProgress;
};

void writeSheet(const QString& path, int sheetId, const QString& id, int answers = 3,
                const QString& test = {})
{
    test::writeFormSheet(path, sheetId, id, answers, test);
}

QStringList filesIn(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files, QDir::Name);
}

// Every image file of `folder`, read as a batch of it is.
BatchOptions everyImageOf(const QString& folder)
{
    BatchOptions opt;
    opt.folder = folder;
    opt.fileList = imageFolderEntries(folder);
    return opt;
}

// The batch as most tests read it: AUTO mode, no field reader of its own,
// the values into `store`.
BatchCounts readAuto(const ReadingSession& session, const BatchOptions& opt, CountingObserver& obs,
                     MemoryStore& store)
{
    AutoModePrompt prompt;
    EmptyFieldReader fields;
    BatchReader reader(session, prompt, fields, &store);
    return reader.run(opt, obs);
}

} // namespace

TEST(BatchReader, GeneratedSheetsEndToEndWithBadInput)
{
    QTemporaryDir dir;
    const QString d = dir.path() + QLatin1Char('/');
    writeSheet(d + "a01.jpg", 231, "4711");
    writeSheet(d + "a02.jpg", 231, "4712");
    writeSheet(d + "a03.jpg", 231, "4711"); // the same form again: duplicate 1
    writeSheet(d + QString::fromUtf8("scan ü 'q\".jpg"), 231, "815");
    touch(d + "notes.txt", "not an image");
    touch(d + "empty.jpg", "");
    touch(d + "doomed.jpg", "deleted while the batch runs");
    ASSERT_TRUE(QDir(d).mkdir("sub"));
    ASSERT_TRUE(QFile::link(d, d + "sub/loop")); // a sub-folder loop is never entered
    ASSERT_TRUE(QFile::link(d + "sub", d + "loop"));

    const ReadingSession session = formsSession(false);
    MemoryStore store;
    BatchOptions opt = everyImageOf(dir.path());
    opt.logPath = d + "231.log";
    EXPECT_FALSE(opt.fileList.contains("loop"));
    EXPECT_FALSE(opt.fileList.contains("sub"));
    opt.fileList.removeAll("231.log");
    CountingObserver obs;
    obs.onProgress = [&](const QString& what) {
        if (what == QLatin1String("a01.jpg")) QFile::remove(d + "doomed.jpg");
    };
    const BatchCounts counts = readAuto(session, opt, obs, store);

    EXPECT_EQ(counts.good, 4);
    EXPECT_EQ(counts.issues, 2);  // notes.txt and empty.jpg
    EXPECT_EQ(counts.missing, 1); // doomed.jpg
    EXPECT_EQ(counts.done, int(opt.fileList.size()));
    EXPECT_EQ(counts.done, counts.good + counts.issues + counts.missing + counts.passedOver);
    EXPECT_FALSE(counts.stopped);
    EXPECT_EQ(obs.lastTotal, int(opt.fileList.size()));

    const QStringList expected{"231.log",     "231_4711.jpg",  "231_4711_1.jpg", "231_4712.jpg",
                               "231_815.jpg", "UNR_empty.jpg", "UNR_notes.txt"};
    EXPECT_EQ(filesIn(d), expected);

    ASSERT_EQ(store.sheets.size(), 4u);
    EXPECT_EQ(store.sheets[0].formId, "4711");
    EXPECT_EQ(store.sheets[0].duplicateSerial, 0);
    EXPECT_EQ(store.sheets[0].sheetId, 231);
    EXPECT_EQ(store.sheets[0].fileName, "a01.jpg");
    EXPECT_EQ(store.value(0, "1"), "A");
    EXPECT_EQ(store.value(0, "2"), "B");
    EXPECT_EQ(store.value(0, "3"), "C");
    EXPECT_EQ(store.value(0, "4"), "");
    EXPECT_EQ(store.sheets[1].formId, "4712");
    EXPECT_EQ(store.sheets[2].formId, "4711");
    EXPECT_EQ(store.sheets[2].duplicateSerial, 1);
    EXPECT_EQ(store.sheets[3].formId, "815");
    EXPECT_EQ(store.sheets[3].fileName, QString::fromUtf8("scan ü 'q\".jpg"));

    QFile log(d + "231.log");
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(log.readAll());
    EXPECT_EQ(text.count("READING ["), 6); // every file but the vanished one
    EXPECT_TRUE(text.contains("FILE NOT FOUND [" + d + "doomed.jpg]"));
    EXPECT_TRUE(text.contains("UNREADABLE FILE [notes.txt]\r\n["));
    EXPECT_TRUE(text.contains("UNREADABLE FILE [empty.jpg]"));
}

// A field reader whose barcode fields fail on the way (the decoder broke)
// and read empty; every other field reads empty too.
class FailingBarcodeFields : public FieldBlockReader
{
public:
    int barcodesRead = 0;
    Result<BlockReadResult> readField(const TemplateRow& row, const SheetRaster&,
                                      const FieldContext&) override
    {
        BlockReadResult result;
        if (row.blockType != BlockType::Barcode) return result;
        ++barcodesRead;
        result.failure = Error(-3, QStringLiteral("decoder broke on %1").arg(row.blockId));
        result.failureTag = QStringLiteral("MBC-READBC");
        return result;
    }
};

// A barcode whose reading failed is passed over (the sheet is stored with
// the field empty), and each failed field leaves one line with its tag and
// no extra fields in the program's error log.
TEST(BatchReader, AFailedBarcodeReadIsWrittenToTheErrorLog)
{
    test::TempProgramFolder program;
    QTemporaryDir dir;
    const QString d = dir.path() + QLatin1Char('/');
    writeSheet(d + "a01.jpg", 231, "4711");
    writeSheet(d + "a02.jpg", 231, "4712");

    ReadingSession session = formsSession(false);
    for (const char* id : {"901", "902"}) {
        TemplateRow barcode;
        barcode.sheetId = 231;
        barcode.blockId = QString::fromLatin1(id);
        barcode.basicAnswer = QStringLiteral("CODE");
        barcode.boxX = 300;
        barcode.boxY = 300;
        barcode.hor = 600;
        barcode.ver = 150;
        barcode.blockType = BlockType::Barcode;
        session.readingTemplate.rows.push_back(barcode);
    }
    AutoModePrompt prompt;
    FailingBarcodeFields fields;
    MemoryStore store;
    BatchReader reader(session, prompt, fields, &store);
    BatchOptions opt;
    opt.folder = dir.path();
    opt.fileList = {QStringLiteral("a01.jpg"), QStringLiteral("a02.jpg")};
    opt.logPath = d + "231.log";
    CountingObserver obs;
    const BatchCounts counts = reader.run(opt, obs);

    EXPECT_EQ(counts.good, 2);
    ASSERT_EQ(store.sheets.size(), 2u);
    EXPECT_EQ(store.value(0, "901"), "");
    EXPECT_EQ(fields.barcodesRead, 4);
    const QStringList lines = program.readText(QStringLiteral("debug.log")).split("\r\n", Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 4) << program.readText(QStringLiteral("debug.log")).toStdString();
    const QStringList expectedBlocks{"901", "902", "901", "902"};
    for (int i = 0; i < lines.size(); ++i) {
        const QStringList fieldsOfLine = lines[i].split(QLatin1Char('\t'));
        ASSERT_EQ(fieldsOfLine.size(), 5) << lines[i].toStdString();
        EXPECT_EQ(fieldsOfLine[1], "MBC-READBC");
        EXPECT_EQ(fieldsOfLine[2], "-3");
        EXPECT_EQ(fieldsOfLine[3], "decoder broke on " + expectedBlocks[i]);
        EXPECT_EQ(fieldsOfLine[4], "0") << "no extra fields after the system error";
    }
}

// A scan whose data ends at a marker half way (a transfer cut off) is set
// aside with what the decoder said, never read with its lower half grey,
// where its answers down there would be stored as blanks.
TEST(BatchReader, AScanCutShortIsSetAsideWithTheReason)
{
    QTemporaryDir dir;
    const QString d = dir.path() + QLatin1Char('/');
    writeSheet(d + "whole.jpg", 231, "4711");
    QFile whole(d + "whole.jpg");
    ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
    const QByteArray jpeg = whole.readAll();
    whole.close();
    const qsizetype scan = jpeg.indexOf(QByteArray("\xFF\xDA", 2));
    ASSERT_GT(scan, 0);
    const qsizetype data = scan + 2 + ((std::uint8_t(jpeg[scan + 2]) << 8) | std::uint8_t(jpeg[scan + 3]));
    touch(d + "cut.jpg", jpeg.left(data + (jpeg.size() - data) / 2) + QByteArray("\xFF\xD9", 2));

    const ReadingSession session = formsSession(false);
    MemoryStore store;
    BatchOptions opt;
    opt.folder = dir.path();
    opt.fileList = {QStringLiteral("cut.jpg"), QStringLiteral("whole.jpg")};
    opt.logPath = d + "231.log";
    CountingObserver obs;
    const BatchCounts counts = readAuto(session, opt, obs, store);
    EXPECT_EQ(counts.good, 1);
    EXPECT_EQ(counts.issues, 1);
    ASSERT_EQ(store.sheets.size(), 1u);
    EXPECT_EQ(store.sheets[0].fileName, "whole.jpg");
    EXPECT_TRUE(filesIn(d).contains("UNR_cut.jpg"));
    QFile log(d + "231.log");
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(log.readAll());
    EXPECT_TRUE(text.contains("UNREADABLE FILE [cut.jpg]\r\n[481] The JPEG file is damaged ("))
        << text.toStdString();
    EXPECT_TRUE(text.contains("Corrupt JPEG data")) << text.toStdString();
}

// A file of several pages is one sheet, its first page; a page of it that
// cannot be read is named with why, with the sheet's own outcome: the issue
// of the read sheet, or the reason the file is set aside when it is the first.
TEST(BatchReader, ADamagedPageOfAFileOfSeveralIsNamed)
{
    QTemporaryDir dir;
    const QString d = dir.path() + QLatin1Char('/');
    writeSheet(d + "sheet.jpg", 231, "4711");
    const Result<GreyImage> sheet = loadGreyImage(d + "sheet.jpg");
    ASSERT_TRUE(sheet);
    QFile::remove(d + "sheet.jpg");
    const test::TiffTestPage page{*sheet};
    const test::TiffTestPage spare{test::patternPage(400, 300, 300, 1)};
    const test::TiffTestPage noWidth{test::patternPage(400, 300, 300, 2), test::TiffPageStore::GreyLzw,
                                     test::TiffPageDamage::ZeroWidth};
    const test::TiffTestPage badTables{test::patternPage(400, 300, 300, 3),
                                       test::TiffPageStore::JpegGreyTiles,
                                       test::TiffPageDamage::GarbageJpegTables};
    ASSERT_TRUE(test::writeTiffPages(d + "a.tif", {page, noWidth, spare}));
    ASSERT_TRUE(test::writeTiffPages(d + "b.tif", {page, spare, badTables}));
    ASSERT_TRUE(test::writeTiffPages(d + "c.tif", {badTables, page, spare}));

    const ReadingSession session = formsSession(false);
    MemoryStore store;
    BatchOptions opt;
    opt.folder = dir.path();
    opt.fileList = {QStringLiteral("a.tif"), QStringLiteral("b.tif"), QStringLiteral("c.tif")};
    opt.logPath = d + "231.log";
    CountingObserver obs;
    const BatchCounts counts = readAuto(session, opt, obs, store);
    const std::vector<SheetOutcome>& outcomes = obs.outcomes;
    EXPECT_EQ(counts.good, 2);
    EXPECT_EQ(counts.issues, 1);
    ASSERT_EQ(store.sheets.size(), 2u);
    EXPECT_EQ(store.sheets[0].formId, "4711");
    ASSERT_EQ(outcomes.size(), 3u);

    const struct
    {
        const char* file;
        const char* issueStart;
        const char* page;
    } expected[] = {
        {"a.tif", "UNREADABLE PAGE [a.tif]\r\n[", "] Page 2 of 3: "},
        {"b.tif", "UNREADABLE PAGE [b.tif]\r\n[481] ", "Page 3 of 3: The TIFF file is damaged ("},
        {"c.tif", "UNREADABLE FILE [c.tif]\r\n[481] ", "Page 1 of 3: The TIFF file is damaged ("},
    };
    QFile log(d + "231.log");
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(log.readAll());
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(expected[i].file);
        const QString issue = outcomes[i].issueText;
        EXPECT_TRUE(issue.startsWith(QLatin1String(expected[i].issueStart))) << issue.toStdString();
        EXPECT_TRUE(issue.contains(QLatin1String(expected[i].page))) << issue.toStdString();
        EXPECT_TRUE(text.contains(issue)) << text.toStdString();
        EXPECT_TRUE(
            text.contains(QStringLiteral("PAGES [%1%2] the file holds 3 pages").arg(d, expected[i].file)) ||
            i == 2);
    }
    EXPECT_EQ(outcomes[0].fate, SheetOutcome::Fate::Read);
    EXPECT_EQ(outcomes[2].fate, SheetOutcome::Fate::Issue);
    EXPECT_TRUE(filesIn(d).contains("UNR_c.tif"));
}

// A sheet saved as a JPEG-compressed TIFF in any layout libtiff writes
// (strips or 256 x 256 tiles; grey, YCbCr or RGB) reads as its JPEG does.
TEST(BatchReader, JpegCompressedTiffSheetsReadInEveryLayout)
{
    QTemporaryDir dir;
    const QString d = dir.path() + QLatin1Char('/');
    writeSheet(d + "sheet.jpg", 231, "4711");
    const Result<GreyImage> sheet = loadGreyImage(d + "sheet.jpg");
    ASSERT_TRUE(sheet);
    QFile::remove(d + "sheet.jpg");
    const struct
    {
        const char* file;
        test::TiffPageStore store;
    } layouts[] = {
        {"grey-strips.tif", test::TiffPageStore::JpegGreyStrips},
        {"grey-tiles.tif", test::TiffPageStore::JpegGreyTiles},
        {"ycbcr-strips.tif", test::TiffPageStore::JpegYCbCrStrips},
        {"ycbcr-tiles.tif", test::TiffPageStore::JpegYCbCrTiles},
        {"rgb-strips.tif", test::TiffPageStore::JpegRgbStrips},
        {"rgb-tiles.tif", test::TiffPageStore::JpegRgbTiles},
        {"grey-alpha-strips.tif", test::TiffPageStore::JpegGreyAlphaStrips},
        {"grey-alpha-tiles.tif", test::TiffPageStore::JpegGreyAlphaTiles},
    };
    BatchOptions opt;
    for (const auto& layout : layouts) {
        ASSERT_TRUE(test::writeTiffPages(d + layout.file, {{*sheet, layout.store}}));
        opt.fileList << QString::fromLatin1(layout.file);
    }
    const ReadingSession session = formsSession(false);
    AutoModePrompt prompt;
    EmptyFieldReader fields;
    MemoryStore store;
    BatchReader reader(session, prompt, fields, &store);
    opt.folder = dir.path();
    opt.logPath = d + "231.log";
    CountingObserver obs;
    const BatchCounts counts = reader.run(opt, obs);
    EXPECT_EQ(counts.good, 8);
    for (const SheetOutcome& out : obs.outcomes)
        EXPECT_TRUE(out.issueText.isEmpty())
            << out.fileName.toStdString() << ": " << out.issueText.toStdString();
    ASSERT_EQ(store.sheets.size(), 8u);
    for (std::size_t i = 0; i < store.sheets.size(); ++i) {
        SCOPED_TRACE(store.sheets[i].fileName.toStdString());
        EXPECT_EQ(store.sheets[i].formId, "4711");
        EXPECT_EQ(store.value(i, "1"), "A");
        EXPECT_EQ(store.value(i, "2"), "B");
        EXPECT_EQ(store.value(i, "3"), "C");
        EXPECT_EQ(store.value(i, "4"), "");
    }
}

// Every load failure gives the issue, and so the list of issues and the
// log, its number and its description; a file of a picture without pixels
// the short text alone.
TEST(BatchReader, EveryLoadFailureGivesItsNumberAndReason)
{
    QTemporaryDir dir;
    const QString d = dir.path() + QLatin1Char('/');
    const test::TiffTestPage badTables{test::patternPage(400, 300, 300, 3),
                                       test::TiffPageStore::JpegGreyStrips,
                                       test::TiffPageDamage::GarbageJpegTables};
    ASSERT_TRUE(test::writeTiffPages(d + "tables.tif", {badTables}));
    // A page whose header claims a size beyond the largest sheet.
    ASSERT_TRUE(test::writeTiffPages(d + "huge.tif", {{test::patternPage(64, 16, 600, 0)}})); // one strip
    {
        QFile huge(d + "huge.tif");
        ASSERT_TRUE(huge.open(QIODevice::ReadWrite));
        QByteArray b = huge.readAll();
        const auto u16 = [&](qsizetype at) { return quint32(uchar(b[at])) | quint32(uchar(b[at + 1])) << 8; };
        const qsizetype directory = qsizetype(u16(4) | u16(6) << 16);
        for (quint32 i = 0; i < u16(directory); ++i) {
            const qsizetype entry = directory + 2 + 12 * qsizetype(i);
            const quint32 tag = u16(entry);
            const quint32 value = tag == 256 ? 9924 : tag == 257 || tag == 278 ? 14028 : 0;
            if (value == 0) continue;
            b[entry + 8] = char(value & 0xFF);
            b[entry + 9] = char(value >> 8);
        }
        huge.seek(0);
        huge.write(b);
    }
    // A JPEG whose frame says 0 x 0.
    writeSheet(d + "sheet.jpg", 231, "4711");
    QFile jpeg(d + "sheet.jpg");
    ASSERT_TRUE(jpeg.open(QIODevice::ReadOnly));
    QByteArray noPixels = jpeg.readAll();
    jpeg.close();
    QFile::remove(d + "sheet.jpg");
    const qsizetype frame = noPixels.indexOf(QByteArray("\xFF\xC0", 2));
    ASSERT_GT(frame, 0);
    for (int i = 5; i < 9; ++i)
        noPixels[frame + i] = 0;
    touch(d + "empty.jpg", noPixels);

    const ReadingSession session = formsSession(false);
    MemoryStore store;
    BatchOptions opt;
    opt.folder = dir.path();
    opt.fileList = {QStringLiteral("empty.jpg"), QStringLiteral("huge.tif"), QStringLiteral("tables.tif")};
    opt.logPath = d + "231.log";
    CountingObserver obs;
    const BatchCounts counts = readAuto(session, opt, obs, store);
    const std::vector<SheetOutcome>& outcomes = obs.outcomes;
    EXPECT_EQ(counts.issues, 3);
    ASSERT_EQ(outcomes.size(), 3u);
    EXPECT_EQ(outcomes[0].issueText, "UNREADABLE FILE [empty.jpg]");
    EXPECT_EQ(outcomes[1].issueText,
              "UNREADABLE FILE [huge.tif]\r\n[31037] The image is too large (9924 x 14028)");
    EXPECT_TRUE(
        outcomes[2].issueText.startsWith("UNREADABLE FILE [tables.tif]\r\n[481] The TIFF file is damaged ("))
        << outcomes[2].issueText.toStdString();
    QFile log(d + "231.log");
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(log.readAll());
    for (const SheetOutcome& out : outcomes)
        EXPECT_TRUE(text.contains(out.issueText)) << out.issueText.toStdString();
}

TEST(BatchReader, StoppedHalfWayLeavesTheRestUntouched)
{
    QTemporaryDir dir;
    const QString d = dir.path() + QLatin1Char('/');
    for (int i = 1; i <= 6; ++i)
        writeSheet(d + QStringLiteral("s%1.jpg").arg(i), 231, QString::number(100 + i), 1);
    const ReadingSession session = formsSession(false);
    MemoryStore store;
    BatchOptions opt = everyImageOf(dir.path());
    opt.selected = {"s2.jpg", "s3.jpg", "s4.jpg", "s5.jpg", "s6.jpg"};
    CountingObserver obs;
    obs.stopAfter = 2;
    const BatchCounts counts = readAuto(session, opt, obs, store);
    EXPECT_TRUE(counts.stopped);
    EXPECT_EQ(counts.done, 2);
    EXPECT_EQ(counts.good, 2);
    EXPECT_EQ(filesIn(d),
              (QStringList{"231_102.jpg", "231_103.jpg", "s1.jpg", "s4.jpg", "s5.jpg", "s6.jpg"}));
    ASSERT_EQ(store.sheets.size(), 2u);
    EXPECT_EQ(store.sheets[0].formId, "102");
    EXPECT_EQ(store.sheets[1].formId, "103");
}

TEST(BatchReader, StoreFailureFailsTheSheetAndTheBatchGoesOn)
{
    QTemporaryDir dir;
    const QString d = dir.path() + QLatin1Char('/');
    writeSheet(d + "a.jpg", 231, "1", 1);
    writeSheet(d + "b.jpg", 231, "2", 1);
    const ReadingSession session = formsSession(false);
    MemoryStore store;
    store.failFormId = "1";
    BatchOptions opt = everyImageOf(d);
    opt.logPath = d + "x.log";
    CountingObserver obs;
    const BatchCounts counts = readAuto(session, opt, obs, store);
    EXPECT_EQ(counts.issues, 1);
    EXPECT_EQ(counts.good, 1);
    ASSERT_EQ(obs.outcomes.size(), 2u);
    EXPECT_EQ(obs.outcomes[0].issueCode, BatchIssue::NotStored);
    EXPECT_EQ(filesIn(d), (QStringList{"231_2.jpg", "NOT_a.jpg", "x.log"}));
}

TEST(BatchReader, FailedRenameAfterAGoodReadIsNotReadAgain)
{
    QTemporaryDir dir;
    const QString d = dir.path() + QLatin1Char('/');
    writeSheet(d + "a.jpg", 231, "9", 1);
    const ReadingSession session = formsSession(false);
    AutoModePrompt prompt;
    EmptyFieldReader fields;
    MemoryStore store;
    // The file vanishes between the read and the rename.
    store.beforeStore = [&](const ReadSheet&) { QFile::rename(d + "a.jpg", d + "elsewhere.bin"); };
    BatchReader reader(session, prompt, fields, &store);
    BatchOptions opt;
    opt.folder = d;
    opt.fileList = {"a.jpg"};
    CountingObserver obs;
    BatchCounts counts = reader.run(opt, obs);
    EXPECT_EQ(counts.good, 1);
    EXPECT_EQ(counts.renameFailures, 1);
    EXPECT_TRUE(reader.heldBack().contains(d + "a.jpg"));
    // Continuous reading finds it again under its old name: passed over.
    store.beforeStore = nullptr;
    QFile::rename(d + "elsewhere.bin", d + "a.jpg");
    counts = reader.run(opt, obs);
    EXPECT_EQ(counts.missing, 1);
    EXPECT_EQ(counts.good, 0);
    EXPECT_EQ(store.sheets.size(), 1u);
    EXPECT_TRUE(QFile::exists(d + "a.jpg"));
}

TEST(BatchReader, AutoIdGivesNumbersFromTheStart)
{
    QTemporaryDir dir;
    const QString d = dir.path() + QLatin1Char('/');
    writeSheet(d + "a.jpg", 231, "5", 1);
    writeSheet(d + "b.jpg", 231, "5", 1);
    ReadingSession session = formsSession(false);
    session.settings.autoId = 1;
    MemoryStore store;
    BatchOptions opt = everyImageOf(d);
    opt.autoIdStart = nextAutoId({"A-12", "40", "x"});
    CountingObserver obs;
    const BatchCounts counts = readAuto(session, opt, obs, store);
    EXPECT_EQ(counts.good, 2);
    EXPECT_EQ(filesIn(d), (QStringList{"231_41.jpg", "231_42.jpg"}));
    ASSERT_EQ(store.sheets.size(), 2u);
    EXPECT_EQ(store.value(0, "Info"), "41");
}

namespace {

// A duplex forms batch over every file of the folder d into store.
BatchCounts readDuplexFolder(const QString& d, MemoryStore& store)
{
    const ReadingSession session = formsSession(true);
    AutoModePrompt prompt;
    EmptyFieldReader fields;
    BatchReader reader(session, prompt, fields, &store, &store);
    BatchOptions opt;
    opt.folder = d;
    opt.fileList = imageFolderEntries(d);
    opt.duplex = true;
    CountingObserver obs;
    return reader.run(opt, obs);
}

} // namespace

TEST(BatchReader, DuplexPairs)
{
    QTemporaryDir dir;
    const QString d = dir.path() + QLatin1Char('/');
    writeSheet(d + "0001A.jpg", 231, "77");
    writeSheet(d + "0001B.jpg", 232, "");
    writeSheet(d + "0002B.jpg", 232, ""); // no front page before it
    touch(d + "0003A.jpg", "no index marks here");
    writeSheet(d + "0003B.jpg", 232, "");
    writeSheet(d + "0004A.jpg", 231, "78");
    touch(d + "0004B.jpg", "a back page that fails");
    writeSheet(d + "0005a.jpg", 231, "79"); // lower-case suffix: no front page
    writeSheet(d + "0006A.jpg", 231, "80"); // last entry: no back page

    MemoryStore store;
    const BatchCounts counts = readDuplexFolder(d, store);

    EXPECT_EQ(filesIn(d), (QStringList{"0002B.jpg", "0005a.jpg", "0006A.jpg", "231_77.jpg", "232_77.jpg",
                                       "UNR_0003A.jpg", "UNR_0003B.jpg", "UNR_0004A.jpg", "UNR_0004B.jpg"}));
    // The good pair is stored under both layouts with the front's identifier.
    ASSERT_EQ(store.sheets.size(), 2u);
    EXPECT_EQ(store.sheets[0].sheetId, 231);
    EXPECT_EQ(store.sheets[0].formId, "77");
    EXPECT_EQ(store.sheets[1].sheetId, 232);
    EXPECT_EQ(store.sheets[1].formId, "77");
    EXPECT_TRUE(store.sheets[1].backPage);
    // The failed back page took its front page's rows with it.
    ASSERT_EQ(store.deleted.size(), 1u);
    EXPECT_EQ(store.deleted[0].formId, "78");
    EXPECT_EQ(store.deleted[0].baseSheetId, 231);
    EXPECT_EQ(counts.done, counts.good + counts.issues + counts.missing + counts.passedOver);
    EXPECT_EQ(counts.good, 2);
    EXPECT_EQ(counts.passedOver, 4); // 0002B, 0003B (after its failed front), 0005a, 0006A
    EXPECT_EQ(store.movedFrom, std::vector<qint64>{231});
    EXPECT_TRUE(counts.backPagesMoved);
}

// The front page's name is made when it is read and used only after its
// back page: a file that took that name meanwhile is never replaced, the
// front page keeps its old name and its back page is still renamed.
TEST(BatchReader, DuplexFrontPageWhoseNameWasTakenMeanwhileKeepsItsName)
{
    QTemporaryDir dir;
    const QString d = dir.path() + QLatin1Char('/');
    writeSheet(d + "0001A.jpg", 231, "77");
    writeSheet(d + "0001B.jpg", 232, "");
    MemoryStore store;
    store.beforeStore = [&](const ReadSheet& sheet) {
        if (sheet.backPage) touch(d + "231_77.jpg", "arrived meanwhile");
    };
    const BatchCounts counts = readDuplexFolder(d, store);

    EXPECT_EQ(counts.good, 2);
    EXPECT_EQ(filesIn(d), (QStringList{"0001A.jpg", "231_77.jpg", "232_77.jpg"}));
    QFile kept(d + "231_77.jpg");
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), "arrived meanwhile");
}

// A pair's rows that cannot be deleted stop the batch with the statement's
// error for the operator; the papers after it are not read. A move of the
// back pages that fails is said the same way.
TEST(BatchReader, DuplexPairStatementsThatFailAreSaid)
{
    QTemporaryDir dir;
    const QString d = dir.path() + QLatin1Char('/');
    writeSheet(d + "0004A.jpg", 231, "78");
    touch(d + "0004B.jpg", "a back page that fails");
    writeSheet(d + "0007A.jpg", 231, "81");
    writeSheet(d + "0007B.jpg", 232, "");

    MemoryStore store;
    store.failPairs = true;
    const BatchCounts counts = readDuplexFolder(d, store);

    EXPECT_EQ(counts.pairFailure, "ERROR# 19\r\ndatabase is locked");
    EXPECT_TRUE(counts.stopped);
    EXPECT_FALSE(counts.backPagesMoved);
    EXPECT_EQ(filesIn(d), (QStringList{"0007A.jpg", "0007B.jpg", "UNR_0004A.jpg", "UNR_0004B.jpg"}));
    EXPECT_EQ(store.sheets.size(), 1u)
        << "the failed paper's front rows stay, and nothing after them is read";

    // A good pair is stored; the move at the end fails.
    QTemporaryDir second;
    const QString e = second.path() + QLatin1Char('/');
    writeSheet(e + "0001A.jpg", 231, "77");
    writeSheet(e + "0001B.jpg", 232, "");
    MemoryStore moving;
    moving.failPairs = true;
    const BatchCounts moved = readDuplexFolder(e, moving);
    EXPECT_EQ(moved.good, 2);
    EXPECT_EQ(moved.pairFailure, "ERROR# 5\r\ndisk I/O error");
    EXPECT_FALSE(moved.backPagesMoved);
}

TEST(BatchReader, AnswerSheetsSortedByTheirTestAndReadUnderTheChosenTest)
{
    QTemporaryDir dir;
    const QString d = dir.path() + QLatin1Char('/');
    writeSheet(d + "s1.jpg", 231, "11", 1, "7");
    writeSheet(d + "s2.jpg", 231, "12", 1, ""); // no test marked
    writeSheet(d + "s3.jpg", 231, "13", 1, "7");
    AutoModePrompt prompt;
    EmptyFieldReader fields;
    {
        const ReadingSession session = answerSession(0);
        BatchReader sorter(session, prompt, fields);
        BatchOptions opt;
        opt.mode = BatchMode::Sort;
        opt.folder = d;
        opt.fileList = imageFolderEntries(d);
        CountingObserver obs;
        const BatchCounts counts = sorter.run(opt, obs);
        EXPECT_EQ(counts.good, 2);
        EXPECT_EQ(counts.issues, 1);
        EXPECT_EQ(filesIn(d), (QStringList{"7_s1.jpg", "7_s3.jpg", "BLT_s2.jpg"}));
    }
    {
        const ReadingSession session = answerSession(12);
        MemoryStore store;
        BatchReader reader(session, prompt, fields, &store);
        BatchOptions opt;
        opt.folder = d;
        opt.fileList = imageFolderEntries(d);
        opt.testId = 12;
        CountingObserver obs;
        const BatchCounts counts = reader.run(opt, obs);
        EXPECT_EQ(counts.good, 3);
        EXPECT_EQ(filesIn(d), (QStringList{"12_11.jpg", "12_12.jpg", "12_13.jpg"}));
        ASSERT_EQ(store.sheets.size(), 3u);
        EXPECT_EQ(store.sheets[0].testId, 12);
        EXPECT_EQ(store.value(0, "1"), "A");
    }
}

TEST(BatchReader, TenThousandEmptyFilesAllGetTheirPrefix)
{
    QTemporaryDir dir;
    const QString d = dir.path() + QLatin1Char('/');
    for (int i = 0; i < 10000; ++i)
        touch(d + QStringLiteral("f%1.jpg").arg(i, 5, 10, QLatin1Char('0')), {});
    touch(d + "UNR_f00000.jpg", "an earlier file of that name stays");
    const ReadingSession session = formsSession(false);
    MemoryStore store;
    BatchOptions opt = everyImageOf(d);
    opt.fileList.removeAll("UNR_f00000.jpg");
    CountingObserver obs;
    const BatchCounts counts = readAuto(session, opt, obs, store);
    EXPECT_EQ(counts.done, 10000);
    EXPECT_EQ(counts.issues, 10000);
    const QStringList files = filesIn(d);
    EXPECT_EQ(files.size(), 10001);
    EXPECT_EQ(files.filter(QRegularExpression("^UNR_")).size(), 10001);
    EXPECT_TRUE(files.contains("UNR_1_f00000.jpg"));
    QFile kept(d + "UNR_f00000.jpg");
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), "an earlier file of that name stays");
}

namespace {

// A data database of its own with the built-in layouts switched on, in a
// program folder of its own, opened as the reading window opens it.
struct DataDatabaseOfItsOwn
{
    QTemporaryDir dir;
    const QString d = dir.path() + QLatin1Char('/');
    test::TempProgramFolder folder;
    test::ScriptedMessages messages;
    Connection db;

    DataDatabaseOfItsOwn()
    {
        test::makeDataDatabase(d + "DBOMR12.mdb", {{26, "1"}, {39, "0"}}, db);
        runState().dataConnection = Connection();
    }
};

} // namespace

// The session as the reading window opens it from a data database (the
// built-in layouts switched on), read end to end.
TEST(BatchReader, SessionFromTheDataDatabase)
{
    DataDatabaseOfItsOwn data;
    if (HasFatalFailure()) return;
    const QString& d = data.d;
    Connection& db = data.db;
    auto session = test::openFormsSession(db);
    ASSERT_TRUE(session.ok()) << session.error().description.toStdString();

    QDir(d).mkdir("scans");
    const QString scans = d + "scans/";
    writeSheet(scans + "p1.jpg", 231, "501", 4);
    writeSheet(scans + "p2.jpg", 231, "502", 2);
    touch(scans + "p3.jpg", "damaged");
    MemoryStore store;
    BatchOptions opt = everyImageOf(scans);
    auto mode = storedDefaultReadMode(db);
    ASSERT_TRUE(mode.ok());
    opt.readMode = *mode;
    CountingObserver obs;
    const BatchCounts counts = readAuto(*session, opt, obs, store);
    EXPECT_EQ(counts.good, 2);
    EXPECT_EQ(counts.issues, 1);
    EXPECT_EQ(filesIn(scans), (QStringList{"231_501.jpg", "231_502.jpg", "UNR_p3.jpg"}));
    ASSERT_EQ(store.sheets.size(), 2u);
    EXPECT_EQ(store.value(0, "Info"), "501");
    EXPECT_EQ(store.value(0, "4"), "D");
    EXPECT_EQ(store.value(1, "2"), "B");
    EXPECT_EQ(store.value(1, "3"), "");
}

namespace {

// Every form but "12" was stored before.
class StoredBeforeChecker : public IdentifierChecker
{
public:
    Result<std::optional<TestMatch>> findSeriesTest(const QString&, const QString&) override
    {
        return std::optional<TestMatch>{};
    }
    Result<std::optional<CandidateEntry>> findCandidate(const QString& id) override
    {
        return std::optional<CandidateEntry>{CandidateEntry{id, QStringLiteral("ANA")}};
    }
    Result<std::optional<EarlierSheet>> findEarlierSheet(const QString& formId, qint64,
                                                         std::optional<qint64>) override
    {
        if (formId == QLatin1String("12")) return std::optional<EarlierSheet>{};
        return std::optional<EarlierSheet>{EarlierSheet{0, 1, QStringLiteral("earlier.jpg")}};
    }
};

} // namespace

// The identifier checks join a sheet's issues as "A) … B) …"; an issue they
// gave twice (SKIP TEST checks the candidate at both header rows) is listed
// once in the outcome and the log.
TEST(BatchReader, AnIssueIsListedOnce)
{
    const struct
    {
        const char* given;
        const char* listed;
    } cases[] = {
        {"DUPLICATE ID [a.jpg]", "DUPLICATE ID [a.jpg]"},
        {"A) DUPLICATE ID [a.jpg]\r\nANA [11]\r\nB) DUPLICATE ID [a.jpg]\r\nANA [11]",
         "DUPLICATE ID [a.jpg]\r\nANA [11]"},
        {"A) INVALID TEST [a.jpg]\r\nB) DUPLICATE ID [a.jpg]",
         "A) INVALID TEST [a.jpg]\r\nB) DUPLICATE ID [a.jpg]"},
        {"A) A) X\r\nB) Y\r\nB) X", "A) X\r\nB) Y"},
        {"A) A) X\r\nB) X\r\nB) X", "X"},
        {"A) not joined", "A) not joined"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(issueListedOnce(QString::fromUtf8(c.given)), QString::fromUtf8(c.listed)) << c.given;

    QTemporaryDir dir;
    const QString d = dir.path() + QLatin1Char('/');
    writeSheet(d + "s1.jpg", 231, "11", 1, "12");
    writeSheet(d + "s2.jpg", 231, "12", 1, "12");
    const ReadingSession session = answerSession(12);
    MemoryStore store;
    StoredBeforeChecker checker;
    BatchOptions opt = everyImageOf(d);
    opt.testId = 12;
    opt.identifierChecker = &checker;
    opt.skipTestCheck = true;
    opt.logPath = d + "batch.log";
    CountingObserver obs;
    const BatchCounts counts = readAuto(session, opt, obs, store);
    EXPECT_EQ(counts.good, 1);
    ASSERT_EQ(obs.outcomes.size(), 2u);
    const QString issue = obs.outcomes[0].issueText;
    EXPECT_EQ(obs.outcomes[0].issueCode, IssueCode::DuplicateId);
    EXPECT_EQ(issue.count("DUPLICATE ID OF CANDIDATE"), 1) << issue.toStdString();
    EXPECT_FALSE(issue.startsWith("A) ")) << issue.toStdString();
    QFile log(d + "batch.log");
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(log.readAll()).count("DUPLICATE ID OF CANDIDATE"), 1);
    EXPECT_EQ(filesIn(d), (QStringList{"12_12.jpg", "DUP_s1.jpg", "batch.log"}));
}

namespace {

const QString NoLog = QStringLiteral("<no log>");

// Reads `files` of `folder` in AUTO mode into `store`, the batch's log
// written beside them; `log` receives its text, or NoLog.
BatchCounts readLogged(const ReadingSession& session, const QString& folder, const QStringList& files,
                       MemoryStore& store, QString& log)
{
    BatchOptions opt;
    opt.folder = folder;
    opt.fileList = files;
    opt.logPath = folder + QStringLiteral("/batch.log");
    CountingObserver obs;
    const BatchCounts counts = readAuto(session, opt, obs, store);
    QFile file(opt.logPath);
    log = file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : NoLog;
    return counts;
}

} // namespace

// A file whose resolution tag the page's size contradicts, or that has none,
// is read at the resolution its paper size shows, and the log says so.
TEST(BatchReader, ResolutionThePageContradictsIsReadAsItsSizeShowsAndNoted)
{
    QTemporaryDir dir;
    const QString d = dir.path() + QLatin1Char('/');
    ScanDistortion scan;
    scan.turnDegrees = 0.4;
    test::writeScannedFormSheet(d + "right.jpg", 231, "4711", 3, scan);
    test::writeScannedFormSheet(d + "untagged.jpg", 231, "4712", 3, scan, 85, false);
    // The same 300-dpi page tagged 600 dpi, as some converters write.
    test::writeScannedFormSheet(d + "scan.jpg", 231, "4713", 3, scan);
    auto page = loadGreyImage(d + "scan.jpg");
    ASSERT_TRUE(page.ok());
    ASSERT_TRUE(saveJpeg(*page, d + "tagged600.jpg", {85, 600}).ok());
    QFile::remove(d + "scan.jpg");

    MemoryStore store;
    QString text;
    const BatchCounts counts = readLogged(formsSession(false), dir.path(),
                                          {"right.jpg", "tagged600.jpg", "untagged.jpg"}, store, text);
    EXPECT_EQ(counts.good, 3);
    ASSERT_EQ(store.sheets.size(), 3u);
    for (size_t i = 0; i < store.sheets.size(); ++i)
        EXPECT_EQ(store.value(i, "1"), "A") << store.sheets[i].fileName.toStdString();
    ASSERT_NE(text, NoLog);
    EXPECT_TRUE(
        text.contains("RESOLUTION [" + d +
                      "tagged600.jpg] the file states 600 dpi; read at 300 dpi, as the page's size shows"))
        << text.toStdString();
    EXPECT_TRUE(
        text.contains("RESOLUTION [" + d +
                      "untagged.jpg] the file states no resolution; read at 300 dpi, as the page's size "
                      "shows"));
    EXPECT_EQ(text.count("RESOLUTION ["), 2);
}

// A phone's picture of a sheet, stored on its side with an EXIF orientation
// that says to turn it 90 degrees clockwise, reads as the upright sheet,
// and the log says how the file had it turned.
TEST(BatchReader, APictureTurnedAsItsFileSaysIsReadUprightAndNoted)
{
    QTemporaryDir dir;
    const QString d = dir.path() + QLatin1Char('/');
    ScanDistortion scan;
    scan.turnDegrees = 0.4;
    test::writeScannedFormSheet(d + "upright.jpg", 231, "4711", 3, scan);
    auto page = loadGreyImage(d + "upright.jpg");
    ASSERT_TRUE(page.ok());
    GreyImage onItsSide = greyFromQImage(toQImage(*page).transformed(QTransform().rotate(-90)));
    onItsSide.dpi = page->dpi;
    ASSERT_TRUE(saveJpeg(onItsSide, d + "phone.jpg", {85, onItsSide.dpi}).ok());
    ASSERT_TRUE(vendrel::testing::addExifOrientation(d + "phone.jpg", 6));
    QFile::remove(d + "upright.jpg");

    MemoryStore store;
    QString text;
    EXPECT_EQ(readLogged(formsSession(false), dir.path(), {"phone.jpg"}, store, text).good, 1);
    ASSERT_EQ(store.sheets.size(), 1u);
    EXPECT_EQ(store.value(0, "1"), "A");
    ASSERT_NE(text, NoLog);
    EXPECT_TRUE(text.contains("ORIENTATION [" + d +
                              "phone.jpg] the file says the picture is turned 90 degrees clockwise "
                              "(orientation 6); read that way"))
        << text.toStdString();
}

// A TIFF of two sheets is read as its first page, and the log says the
// second was not read.
TEST(BatchReader, AFileOfSeveralPagesIsReadAsItsFirstAndNoted)
{
    QTemporaryDir dir;
    const QString d = dir.path() + QLatin1Char('/');
    QTemporaryDir pages;
    const QString p = pages.path() + QLatin1Char('/');
    test::writeFormSheet(p + "a.jpg", 231, "4711", 3, {}, 150);
    test::writeFormSheet(p + "b.jpg", 231, "4712", 3, {}, 150);
    ASSERT_TRUE(copyAsLzwTiff(p + "a.jpg", p + "a.tif").ok());
    ASSERT_TRUE(copyAsLzwTiff(p + "b.jpg", p + "b.tif").ok());
    ASSERT_TRUE(mergeTiffPages({p + "a.tif", p + "b.tif"}, d + "both.tif").written.ok());

    MemoryStore store;
    QString text;
    const BatchCounts counts = readLogged(formsSession(false), dir.path(), {"both.tif"}, store, text);
    EXPECT_EQ(counts.good, 1);
    ASSERT_EQ(store.sheets.size(), 1u);
    EXPECT_EQ(store.value(0, "Info"), "4711");
    ASSERT_NE(text, NoLog);
    EXPECT_TRUE(text.contains("PAGES [" + d + "both.tif] the file holds 2 pages; only the first is read"))
        << text.toStdString();
}

// Files that state no resolution, or 72 dpi, scanned at 100 to 150 dpi as
// phone apps and converters leave them: each read right, at the resolution
// its index marks show when nothing else tells it, and the log says which
// and why. A file whose marks show no scale of the layout is set aside.
TEST(BatchReader, FileWithoutItsResolutionIsReadAtTheScaleItsMarksShowAndNoted)
{
    using namespace vendrel::testing;
    QTemporaryDir dir;
    const QString d = dir.path() + QLatin1Char('/');
    const TestLayout layout = answerSheetLayout(20);
    std::vector<PencilMark> marks;
    for (int q = 1; q <= 20; ++q)
        marks.push_back({q, q % 5 + 1, 1, 40, 1.0});
    struct File
    {
        const char* name;
        int realDpi, statedDpi, frame, frameLevel;
        const char* logged; // how the log tells its resolution; empty: not at all
    };
    const std::vector<File> files = {
        {"phone-116.jpg", 116, 0, 0, 255,
         "the file states no resolution; read at 116 dpi, as its index marks show"},
        {"converter-125.jpg", 125, 72, 12, 255,
         "the file states 72 dpi; read at 125 dpi, as its index marks show"},
        // The page's size makes it a 150-dpi scan of a sheet of the layout's size; its marks say 125.
        {"lid-125.jpg", 125, 0, 50, 0,
         "the file states no resolution; read at 125 dpi, as its index marks show"},
        {"wide-frame-100.jpg", 100, 0, 60, 255,
         "the file states no resolution; read at 100 dpi, the working resolution"},
        // A picture 15 % wider and taller than its paper: its size suggests
        // no scanner's resolution, and its marks are three times the
        // working resolution's.
        {"phone-300-framed.jpg", 300, 0, 186, 255,
         "the file states no resolution; read at 300 dpi, as its index marks show"},
        {"a4-150.jpg", 150, 0, 0, 255,
         "the file states no resolution; read at 150 dpi, as the page's size shows"},
        {"tagged-116.jpg", 116, 116, 0, 255, ""},
    };
    unsigned seed = 960;
    for (const File& f : files) {
        SheetDrawing drawing;
        drawing.layout = layout;
        drawing.dpi = f.realDpi;
        drawing.marks = marks;
        // A form number of its own: 1 followed by the file's seed.
        const QString form = QStringLiteral("1%1").arg(seed + 1);
        for (int c = 0; c < form.size(); ++c)
            drawing.marks.push_back(
                {201, c + 1, form[c].digitValue() == 0 ? 10 : form[c].digitValue(), 40, 1.0});
        drawing.scan.noiseSigma = 4;
        drawing.scan.seed = ++seed;
        ASSERT_TRUE(
            saveGreyJpeg(framed(drawSheet(drawing), {f.frame, f.frameLevel}), d + f.name, f.statedDpi));
    }

    ReadingSession session = formsSessionOn(layout);
    ASSERT_FALSE(session.readingTemplate.rows.empty());
    QStringList names;
    for (const File& f : files)
        names << QString::fromLatin1(f.name);
    MemoryStore store;
    QString text;
    const BatchCounts counts = readLogged(session, dir.path(), names, store, text);
    EXPECT_EQ(counts.good, int(files.size()));
    ASSERT_EQ(store.sheets.size(), files.size());
    for (size_t i = 0; i < store.sheets.size(); ++i) {
        EXPECT_EQ(store.value(i, "Info"), QStringLiteral("1%1").arg(961 + i));
        for (int q = 1; q <= 20; ++q)
            EXPECT_EQ(store.value(i, QByteArray::number(q).constData()), QString(QChar('A' + q % 5)))
                << store.sheets[i].fileName.toStdString() << " question " << q;
    }

    ASSERT_NE(text, NoLog);
    for (const File& f : files) {
        SCOPED_TRACE(f.name);
        const QString line =
            QStringLiteral("RESOLUTION [") + d + QString::fromLatin1(f.name) + QStringLiteral("] ");
        if (*f.logged)
            EXPECT_TRUE(text.contains(line + QString::fromLatin1(f.logged))) << text.toStdString();
        else
            EXPECT_FALSE(text.contains(line)) << text.toStdString();
    }
    EXPECT_FALSE(text.contains("UNREADABLE FILE INDEX")) << text.toStdString();
}

// An A4 sheet scanned at 200 dpi in a corner of an A3 picture that states
// no resolution: the log gives one account of the resolution it was read
// at, and what it gives agrees with the sheet's fate.
TEST(BatchReader, AnA4SheetInACornerOfAnA3PictureIsAccountedForOnce)
{
    using namespace vendrel::testing;
    QTemporaryDir dir;
    const QString d = dir.path() + QLatin1Char('/');
    const TestLayout layout = answerSheetLayout(20);
    SheetDrawing drawing;
    drawing.layout = layout;
    drawing.dpi = 200;
    for (int q = 1; q <= 20; ++q)
        drawing.marks.push_back({q, q % 5 + 1, 1, 40, 1.0});
    drawing.scan.noiseSigma = 4;
    const GreyImage a4 = drawSheet(drawing);
    GreyImage a3;
    a3.width = int(std::lround(297 / 25.4 * 200));
    a3.height = int(std::lround(420 / 25.4 * 200));
    a3.pixels.assign(size_t(a3.width) * size_t(a3.height), 250);
    for (int y = 0; y < a4.height && y < a3.height; ++y)
        std::copy(a4.pixels.begin() + std::ptrdiff_t(y) * a4.width,
                  a4.pixels.begin() + std::ptrdiff_t(y + 1) * a4.width,
                  a3.pixels.begin() + std::ptrdiff_t(y) * a3.width);
    ASSERT_TRUE(saveGreyJpeg(a3, d + "a4-on-a3.jpg", 0));

    ReadingSession session = formsSessionOn(layout);
    ASSERT_FALSE(session.readingTemplate.rows.empty());
    MemoryStore store;
    QString text;
    const BatchCounts counts = readLogged(session, dir.path(), {"a4-on-a3.jpg"}, store, text);
    ASSERT_NE(text, NoLog);
    EXPECT_EQ(counts.good + counts.issues, 1);
    const QString resolution = QStringLiteral("RESOLUTION [") + d + QStringLiteral("a4-on-a3.jpg] ");
    EXPECT_EQ(text.count(resolution), 1) << text.toStdString();
    // It was read again at the resolution its marks showed: the log does
    // not then say that no scale showed any.
    if (text.contains(resolution + QStringLiteral("the file states no resolution; read at 200 dpi, as its "
                                                  "index marks show")))
        EXPECT_FALSE(text.contains(QStringLiteral("NO MARKS AT ANY SCALE"))) << text.toStdString();
    else
        ADD_FAILURE() << "no account of the marks' resolution:\n" << text.toStdString();
}

namespace {

// Checks the values at the verification grid: the template rows of the
// page as the data database holds them then (block id and VAL).
class GridWatchingPrompt : public OperatorPrompt
{
public:
    explicit GridWatchingPrompt(const Connection& db) : m_db(db) {}
    QStringList atGrid;
    PromptAnswer alert(const AlertRequest&, SheetRaster&) override { return PromptAnswer::Skip; }
    PromptAnswer verifyValues(const VerificationRequest&, std::vector<BlockValue>&) override
    {
        QSqlQuery q(m_db.database());
        q.exec("SELECT BLOCKID, VAL FROM T603ANSWER WHERE EXID=0 AND SHEETID=231 ORDER BY ID");
        while (q.next())
            atGrid << q.value(0).toString() + "=" + q.value(1).toString();
        return PromptAnswer::Accept;
    }

private:
    Connection m_db;
};

QStringList queryColumn(const Connection& db, const QString& sql)
{
    QSqlQuery q(db.database());
    QStringList out;
    if (!q.exec(sql)) return {QStringLiteral("failed: ") + sql};
    while (q.next())
        out << q.value(0).toString();
    return out;
}

} // namespace

// Each row's value is in its template row as soon as the reader settles it:
// when the operator is asked (here the verification grid of the manual mode)
// the sheet's values are already in the data database, not only after the
// sheet's prompts.
TEST(BatchReader, TheTemplateRowsHoldTheValuesWhenTheOperatorIsAsked)
{
    DataDatabaseOfItsOwn data;
    if (HasFatalFailure()) return;
    const QString& d = data.d;
    Connection& db = data.db;
    auto session = test::openFormsSession(db);
    ASSERT_TRUE(session.ok()) << session.error().description.toStdString();
    QDir(d).mkdir("scans");
    const QString scans = d + "scans/";
    writeSheet(scans + "p1.jpg", 231, "501", 4);

    GridWatchingPrompt prompt(db);
    EmptyFieldReader fields;
    MemoryStore store;
    BatchReader reader(*session, prompt, fields, &store);
    TemplateValueWriter values(db, *session, TemplateValueWriter::Rows::Template);
    BatchOptions opt;
    opt.folder = scans;
    opt.fileList = imageFolderEntries(scans);
    opt.readMode = ReadMode::Manual;
    opt.templateValues = &values;
    CountingObserver obs;
    EXPECT_EQ(reader.run(opt, obs).good, 1);
    ASSERT_EQ(store.sheets.size(), 1u);
    ASSERT_EQ(prompt.atGrid.size(), int(session->readingTemplate.rowsOfPage(231).size()));
    for (const QString& row : prompt.atGrid) {
        const QString block = row.section('=', 0, 0);
        EXPECT_EQ(row, block + "=" + store.value(0, block.toUtf8().constData()))
            << "the value stored, at the grid already";
    }
    EXPECT_TRUE(prompt.atGrid.contains("1=A"));
    EXPECT_TRUE(prompt.atGrid.contains("4=D"));
    EXPECT_TRUE(prompt.atGrid.contains("Info=" + store.value(0, "Info")));
}

// A template row holds the first 255 characters of a longer value, and a
// blank read as the empty text, not as no value.
TEST(BatchReader, ATemplateRowHoldsTheFirst255CharactersOfAValue)
{
    DataDatabaseOfItsOwn data;
    if (HasFatalFailure()) return;
    Connection& db = data.db;
    auto session = test::openFormsSession(db);
    ASSERT_TRUE(session.ok()) << session.error().description.toStdString();
    const std::vector<TemplateRow> rows = session->readingTemplate.rowsOfPage(231);
    ASSERT_GE(rows.size(), 2u);
    const QString longValue = QString(250, QLatin1Char('A')) + QStringLiteral("BCDEFGHIJ");
    {
        TemplateValueWriter values(db, *session, TemplateValueWriter::Rows::Template);
        values.write(231, 0, rows[0], longValue);
        values.write(231, 0, rows[1], QString());
        ASSERT_TRUE(values.commit());
    }
    QSqlQuery q(db.database());
    ASSERT_TRUE(runQuery(q,
                         "SELECT BLOCKID, VAL FROM T603ANSWER WHERE EXID=0 AND SHEETID=231 AND "
                         "BLOCKID IN (?, ?)",
                         {rows[0].blockId, rows[1].blockId}));
    std::map<QString, QVariant> stored;
    while (q.next())
        stored[q.value(0).toString()] = q.value(1);
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored[rows[0].blockId].toString(), longValue.left(255));
    EXPECT_FALSE(stored[rows[1].blockId].isNull());
    EXPECT_EQ(stored[rows[1].blockId].toString(), QString());
}

// Sorting writes the test number read into the test-number row of the
// chosen test's answer key; the template's own row is left alone.
TEST(BatchReader, SortingWritesTheTestNumberIntoTheKeysTestNumberRow)
{
    DataDatabaseOfItsOwn data;
    if (HasFatalFailure()) return;
    const QString& d = data.d;
    Connection& db = data.db;
    for (const char* sql : {"INSERT INTO T605TEST (EXID, EXNAME) VALUES (12, 'Twelve')",
                            "INSERT INTO T606SUBJECT (EXID, SUBID, QCOUNT, STARTQ) VALUES (12, 1, 4, 1)",
                            "INSERT INTO T603ANSWER (ID, EXID, SHEETID, BLOCKID, BASICANS) VALUES (900, 12, "
                            "231, 'Info1', 'Info1')"}) {
        QSqlQuery q(db.database());
        ASSERT_TRUE(q.exec(sql)) << sql;
    }
    ReadingSessionRequest request;
    request.readerType = ReaderType::AnswerSheets;
    request.testId = 12;
    auto session = openReadingSession(db, request);
    ASSERT_TRUE(session.ok()) << session.error().description.toStdString();
    QDir(d).mkdir("scans");
    const QString scans = d + "scans/";
    writeSheet(scans + "s1.jpg", 231, "501", 2, "12");

    AutoModePrompt prompt;
    EmptyFieldReader fields;
    BatchReader reader(*session, prompt, fields, nullptr);
    TemplateValueWriter values(db, *session, TemplateValueWriter::Rows::TestIdentifier);
    BatchOptions opt;
    opt.mode = BatchMode::Sort;
    opt.folder = scans;
    opt.fileList = imageFolderEntries(scans);
    opt.testId = 12;
    opt.templateValues = &values;
    CountingObserver obs;
    reader.run(opt, obs);
    EXPECT_EQ(filesIn(scans), QStringList{"12_s1.jpg"});
    EXPECT_EQ(queryColumn(db, "SELECT VAL FROM T603ANSWER WHERE ID=900"), QStringList{"12"});
    EXPECT_EQ(queryColumn(db, "SELECT COALESCE(VAL, '') FROM T603ANSWER WHERE EXID=0 AND BLOCKID='Info1'"),
              QStringList{""});
}

// Forms whose candidate number is printed as a barcode, read by the batch
// with the barcode decoder: the characters a file name cannot hold are
// taken out of the candidate number, which names the stored form and the
// file; a barcode in any other block is stored as it reads.
TEST(BatchReader, ACandidateNumberPrintedAsABarcodeNamesTheForm)
{
    using namespace vendrel::testing;
    namespace ti = vendrel::testimages;
    QTemporaryDir dir;
    const QString d = dir.path() + QLatin1Char('/');
    TestLayout layout = answerSheetLayout(4);
    for (BlockRow& b : layout.blocks)
        if (b.name == QLatin1String("Info")) {
            b.blockType = BlockType::Barcode;
            b.boxX = 1000;
            b.boxY = 120;
            b.hor = 1200;
            b.ver = 240;
        }
    BlockRow code = layout.blocks.back();
    code.blockId = 301;
    code.name = QStringLiteral("CODE");
    code.blockType = BlockType::Barcode;
    code.boxX = 1000;
    code.boxY = 1500;
    code.hor = 1200;
    code.ver = 240;
    layout.blocks.push_back(code);
    // Where a point of the layout (dots from the left-top mark) lies in the 100-dpi image.
    const auto pixel = [&layout](int x, int y) {
        return QPoint(int(std::lround((layout.markLeft + x) / 3.0)),
                      int(std::lround((layout.markTop + y) / 3.0)));
    };
    const struct
    {
        const char* file;
        const char* printed;
        const char* form;
    } sheets[] = {{"a.jpg", "12/34", "1234"}, {"b.jpg", "A:7*8?", "A78"}};
    for (const auto& s : sheets) {
        SheetDrawing drawing;
        drawing.layout = layout;
        for (int q = 1; q <= 4; ++q)
            drawing.marks.push_back({q, q, 1, 20, 1.0});
        GreyImage grey = drawSheet(drawing);
        const QPoint info = pixel(1000, 120), other = pixel(1000, 1500);
        ti::paste(grey, ti::barcode(ti::Symbology::Code128, s.printed, 2, 60), info.x() + 8, info.y() + 8);
        ti::paste(grey, ti::barcode(ti::Symbology::Code128, s.printed, 2, 60), other.x() + 8, other.y() + 8);
        ASSERT_TRUE(saveGreyJpeg(grey, d + QString::fromLatin1(s.file), 100));
    }

    ReadingSession session = formsSessionOn(layout);
    ASSERT_TRUE(session.readingTemplate.hasBarcode);
    AutoModePrompt prompt;
    const ZXingBarcodeDecoder decoder;
    fields::SheetFieldBlockReader fields(nullptr, &decoder);
    fields.setBatch({}, QString());
    MemoryStore store;
    BatchReader reader(session, prompt, fields, &store);
    BatchOptions opt;
    opt.folder = dir.path();
    opt.fileList = {QStringLiteral("a.jpg"), QStringLiteral("b.jpg")};
    opt.logPath = d + "7001.log";
    CountingObserver obs;
    const BatchCounts counts = reader.run(opt, obs);
    EXPECT_EQ(counts.good, 2);
    ASSERT_EQ(store.sheets.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(sheets[i].file);
        EXPECT_EQ(store.value(i, "Info"), QString::fromLatin1(sheets[i].form));
        EXPECT_EQ(store.value(i, "301"), QString::fromLatin1(sheets[i].printed));
    }
    EXPECT_EQ(filesIn(d), (QStringList{"7001.log", "7001_1234.jpg", "7001_A78.jpg"}));
}

namespace {

// Notes the threshold and shifts the custom-index verification offers;
// on the first sheet the operator types new ones and reads again.
class CustomIndexOperator : public OperatorPrompt
{
public:
    std::vector<ReadAgainValues> offered;
    PromptAnswer alert(const AlertRequest& r, SheetRaster&) override
    {
        if (r.kind != AlertKind::ReadAgain || !r.readAgain) return PromptAnswer::Accept;
        offered.push_back(*r.readAgain);
        if (offered.size() == 1) {
            *r.readAgain = ReadAgainValues{45, 2, -1};
            return PromptAnswer::Retry;
        }
        return PromptAnswer::Accept;
    }
    PromptAnswer verifyValues(const VerificationRequest&, std::vector<BlockValue>&) override
    {
        return PromptAnswer::Accept;
    }
};

} // namespace

// The values typed to read one sheet again hold for that sheet only: the
// next sheet starts from the layout's response threshold and no shifts.
TEST(BatchReader, ValuesTypedToReadASheetAgainAreForgottenAtTheNextSheet)
{
    QTemporaryDir dir;
    const QString d = dir.path() + QLatin1Char('/');
    writeSheet(d + "a01.jpg", 231, "4711");
    writeSheet(d + "a02.jpg", 231, "4712");
    ReadingSession session = formsSession(false);
    session.settings.responseThreshold = 33;
    session.backSettings = session.settings;
    BatchOptions opt = everyImageOf(dir.path());
    opt.readMode = ReadMode::Alert;
    opt.customIndex = true;
    CustomIndexOperator prompt;
    EmptyFieldReader fields;
    MemoryStore store;
    CountingObserver obs;
    BatchReader reader(session, prompt, fields, &store);
    const BatchCounts counts = reader.run(opt, obs);

    EXPECT_EQ(counts.good, 2);
    ASSERT_EQ(prompt.offered.size(), 3u);
    const int expected[][3] = {{33, 0, 0}, {45, 2, -1}, {33, 0, 0}};
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(prompt.offered[i].threshold, expected[i][0]);
        EXPECT_EQ(prompt.offered[i].leftShift, expected[i][1]);
        EXPECT_EQ(prompt.offered[i].rightShift, expected[i][2]);
    }
}
