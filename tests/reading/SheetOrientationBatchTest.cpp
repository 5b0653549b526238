// A batch through the reading run on a folder where good sheets lie among
// sheets the index marks alone cannot place: fed upside down (drawn, and a
// sample scan turned), a corner mark cut off by the paper's edge with a
// filled bubble beside it, and a sheet turned beyond setting 25. Good sheets
// and the upside-down ones are stored with their own values, the others
// are set aside with their codes, and nothing is stored wrong.

#include "BatchSheetFiles.h"
#include "core/RunState.h"
#include "layout/BuiltInLayouts.h"
#include "layout/SheetImage.h"
#include "platform/image/ImageLoader.h"
#include "platform/image/ImageWriter.h"
#include "platform/image/RasterConversion.h"
#include "reading/ReadingRun.h"
#include "support/ScriptedMessages.h"
#include "support/TempProgramFolder.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

using namespace vendrel;

namespace {

class Outcomes : public BatchObserver
{
public:
    void sheetFinished(const SheetOutcome& o) override { outcomes[o.fileName] = o; }
    std::map<QString, SheetOutcome> outcomes;
};

class AcceptingOperator : public OperatorPrompt
{
public:
    PromptAnswer alert(const AlertRequest& request, SheetRaster&) override
    {
        return request.kind == AlertKind::PlaceMarks ? PromptAnswer::Skip : PromptAnswer::Accept;
    }
    PromptAnswer verifyValues(const VerificationRequest&, std::vector<BlockValue>&) override
    {
        return PromptAnswer::Accept;
    }
    PromptAnswer askIdentifiers(IdentifierPromptRequest& request) override
    {
        return request.continueEnabled ? PromptAnswer::Accept : PromptAnswer::Skip;
    }
};

// Every file of `folder` through the reading run into the data database
// `db` of the data folder `dataFolder`.
Result<ReadingRunOutcome> readFolder(const ReadingSession& session, const Connection& db,
                                     const QString& dataFolder, const QString& folder, ReadMode mode,
                                     ReadingOperator& who, Outcomes& seen)
{
    ReadingPlace place;
    place.dataDb = db;
    place.dataFolder = dataFolder;
    ReadingRun run(session);
    ReadingRunRequest batch;
    batch.folder = folder;
    batch.fileList = imageFolderEntries(folder);
    batch.selected = batch.fileList;
    batch.readMode = mode;
    return run.read(place, batch, who, seen);
}

// Layout 231 with `formId` in its identifier block, the bubble nearest to
// the left-top index mark filled, and the paper cut off through the
// middle of that mark.
void writeCutCornerSheet(const QString& path, const QString& formId)
{
    SheetImageOptions o;
    o.dotsPerInch = 300;
    for (int i = 0; i < formId.size(); ++i) {
        const int digit = formId.at(i).digitValue();
        o.filledBubbles.push_back({51, 8 - int(formId.size()) + i, digit == 0 ? 9 : digit - 1});
    }
    auto plain = drawBuiltInSheetImage(231, o);
    ASSERT_TRUE(plain.ok());
    const QPointF mark = plain->indexMarkCentres[0];
    FilledBubble nearest;
    double best = 1e18;
    for (const DrawnBlock& b : plain->blocks)
        for (int c = 0; c < b.columns; ++c)
            for (int r = 0; r < b.rows && b.bubbleSize.width() > 0; ++r) {
                const QPointF p = b.bubbleCentre(c, r) - mark;
                const double dist = p.x() * p.x() + p.y() * p.y();
                if (dist < best) {
                    best = dist;
                    nearest = {b.blockId, c, r};
                }
            }
    o.filledBubbles.push_back(nearest);
    auto drawn = drawBuiltInSheetImage(231, o);
    ASSERT_TRUE(drawn.ok());
    GreyImage grey = greyFromQImage(drawn->image);
    for (int y = 0; y < grey.height; ++y)
        for (int x = 0; x < grey.width; ++x)
            if (x < mark.x() || y < mark.y()) grey.row(y)[x] = 255;
    grey.dpi = 300;
    JpegSaveOptions jo;
    jo.quality = 85;
    jo.dpi = 300;
    ASSERT_TRUE(saveJpeg(grey, path, jo).ok());
}

void writeTurnedSample(const QString& sample, const QString& path)
{
    QImage image(sample);
    ASSERT_FALSE(image.isNull()) << sample.toStdString();
    ASSERT_TRUE(image.transformed(QTransform().rotate(180)).save(path, "JPEG", 90));
}

// The stored rows of one form: block and value.
std::set<std::pair<QString, QString>> storedValues(const Connection& db, const QString& formId)
{
    std::set<std::pair<QString, QString>> out;
    QSqlQuery q(db.database());
    q.prepare("SELECT BLKNM, READVAL FROM TBLDATA WHERE FRMID=? AND BLKNM<>'Info'");
    q.addBindValue(formId);
    if (!q.exec()) return {{"<no TBLDATA>", q.lastError().text()}};
    while (q.next())
        out.insert({q.value(0).toString(), q.value(1).toString()});
    return out;
}

// The picture of `sample` mirrored left to right or top to bottom, as a
// tool flips it, in the sample's own kind of file: a grey JPEG, or a G4
// TIFF that states no resolution.
void writeMirroredSample(const QString& sample, const QString& path, bool leftRight)
{
    auto grey = loadGreyImage(sample);
    ASSERT_TRUE(grey.ok()) << sample.toStdString();
    GreyImage flipped = *grey;
    for (int y = 0; y < grey->height; ++y)
        for (int x = 0; x < grey->width; ++x)
            flipped.row(leftRight ? y : grey->height - 1 - y)[leftRight ? grey->width - 1 - x : x] =
                grey->row(y)[x];
    if (path.endsWith(QLatin1String(".tif"))) {
        SheetRaster bits = thresholdToRaster(viewOf(flipped), 128);
        bits.setDpi(0);
        ASSERT_TRUE(saveG4Tiff(bits, path).ok());
        return;
    }
    JpegSaveOptions jo;
    jo.quality = 90;
    jo.dpi = grey->dpi;
    ASSERT_TRUE(saveJpeg(flipped, path, jo).ok());
}

} // namespace

TEST(SheetOrientationBatch, UpsideDownSheetsAreStoredRightAndDoubtfulOnesSetAside)
{
    test::TempProgramFolder program;
    test::ScriptedMessages messages;
    for (ReadMode mode : {ReadMode::Auto, ReadMode::Alert}) {
        SCOPED_TRACE(mode == ReadMode::Auto ? "auto" : "alert");
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString d = dir.path() + QLatin1Char('/');
        Connection db;
        test::makeDataDatabase(d + "DBOMR12.mdb", {{26, "1"}, {39, "0"}}, db);
        if (HasFatalFailure()) return;
        auto session = test::openFormsSession(db);
        ASSERT_TRUE(session.ok()) << session.error().description.toStdString();

        const QString folder = d + "scans/";
        QDir().mkpath(folder);
        test::writeFormSheet(folder + "p1.jpg", 231, "701", 3);
        ScanDistortion upsideDown;
        upsideDown.turnDegrees = 180.4;
        upsideDown.shiftXmm = 1;
        test::writeScannedFormSheet(folder + "p2.jpg", 231, "702", 3, upsideDown);
        writeCutCornerSheet(folder + "p3.jpg", "703");
        upsideDown.turnDegrees = 179.7;
        upsideDown.shiftYmm = -1.5;
        test::writeScannedFormSheet(folder + "p4.jpg", 231, "704", 3, upsideDown);
        writeTurnedSample(QStringLiteral(VENDREL_SAMPLES_DIR "/sample02.jpg"), folder + "p5.jpg");
        ScanDistortion skewed;
        skewed.turnDegrees = 2.0;
        test::writeScannedFormSheet(folder + "p6.jpg", 231, "706", 3, skewed);
        test::writeFormSheet(folder + "p7.jpg", 231, "707", 3);
        if (HasFatalFailure()) return;

        AcceptingOperator atStation;
        ReadingOperator who;
        who.prompt = &atStation;
        Outcomes seen;
        auto outcome = readFolder(*session, db, d, folder, mode, who, seen);
        ASSERT_TRUE(outcome.ok()) << outcome.error().description.toStdString();

        auto fateOf = [&](const char* file) {
            const SheetOutcome& o = seen.outcomes[QString::fromLatin1(file)];
            return std::make_pair(o.issueCode, o.readId);
        };
        EXPECT_EQ(fateOf("p1.jpg"), std::make_pair(0, QString("701")));
        EXPECT_EQ(fateOf("p2.jpg"), std::make_pair(0, QString("702")));
        EXPECT_EQ(fateOf("p3.jpg").first, IssueCode::NoIndexMarks);
        EXPECT_EQ(fateOf("p4.jpg"), std::make_pair(0, QString("704")));
        EXPECT_EQ(fateOf("p5.jpg"), std::make_pair(0, QString("10000002")));
        // Beyond setting 25: AUTO sets it aside, the operator in ALERT mode accepts it.
        if (mode == ReadMode::Auto)
            EXPECT_EQ(fateOf("p6.jpg").first, IssueCode::Skewed);
        else
            EXPECT_EQ(fateOf("p6.jpg"), std::make_pair(0, QString("706")));
        EXPECT_EQ(fateOf("p7.jpg"), std::make_pair(0, QString("707")));

        // The upside-down sheets hold the same answers as the upright ones.
        const Connection store = Connection::openSqlite(d + "OMRVALUE_231.mdb", nullptr, true);
        ASSERT_TRUE(store.isOpen());
        const auto upright = storedValues(store, "701");
        EXPECT_FALSE(upright.empty());
        EXPECT_EQ(storedValues(store, "702"), upright);
        EXPECT_EQ(storedValues(store, "704"), upright);
        EXPECT_EQ(storedValues(store, "707"), upright);
        EXPECT_TRUE(storedValues(store, "703").empty());
        runState().dataConnection = Connection();
    }
}

// The sheet picture a store keeps of a sheet fed upside down is the sheet
// the right way round, as an upright feed of the same sheet gives it.
TEST(SheetOrientationBatch, TheStoredPictureOfATurnedSheetStandsUpright)
{
    test::TempProgramFolder program;
    test::ScriptedMessages messages;
    std::map<bool, QImage> pictures;
    for (bool turned : {false, true}) {
        SCOPED_TRACE(turned ? "turned" : "upright");
        QTemporaryDir dir;
        const QString d = dir.path() + QLatin1Char('/');
        Connection db;
        test::makeDataDatabase(d + "DBOMR12.mdb", {{26, "1"}, {39, "0"}, {30, "1"}}, db);
        if (HasFatalFailure()) return;
        auto session = test::openFormsSession(db);
        ASSERT_TRUE(session.ok()) << session.error().description.toStdString();
        ASSERT_EQ(session->settings.storeImages, 1);
        const QString folder = d + "scans/";
        QDir().mkpath(folder);
        ScanDistortion feed;
        feed.turnDegrees = turned ? 180.0 : 0.0;
        test::writeScannedFormSheet(folder + "p1.jpg", 231, "701", 5, feed);
        ReadingOperator nobody;
        Outcomes seen;
        auto outcome = readFolder(*session, db, d, folder, ReadMode::Auto, nobody, seen);
        ASSERT_TRUE(outcome.ok()) << outcome.error().description.toStdString();
        ASSERT_EQ(outcome->counts.good, 1);
        Connection valueDb = Connection::openSqlite(d + "OMRVALUE_231.mdb", nullptr, true);
        QSqlQuery q(valueDb.database());
        ASSERT_TRUE(q.exec("SELECT PIC FROM TBLPHOTO WHERE FRMID='701' ORDER BY ID"));
        ASSERT_TRUE(q.next());
        QImage picture;
        ASSERT_TRUE(picture.loadFromData(q.value(0).toByteArray()));
        pictures[turned] = picture.convertToFormat(QImage::Format_Grayscale8);
        runState().dataConnection = Connection();
    }
    const QImage& upright = pictures[false];
    const QImage& turned = pictures[true];
    ASSERT_EQ(upright.size(), turned.size());
    // Dark pixels where the upright picture is light, and the other way:
    // the same sheet, up to the scan's own speckle and a pixel of shift.
    long differ = 0, dark = 0;
    for (int y = 0; y < upright.height(); ++y)
        for (int x = 0; x < upright.width(); ++x) {
            const bool a = qGray(upright.pixel(x, y)) < 128, b = qGray(turned.pixel(x, y)) < 128;
            dark += a;
            differ += a != b;
        }
    ASSERT_GT(dark, 0);
    EXPECT_LT(double(differ) / double(dark), 0.25) << differ << " of " << dark << " dark pixels differ";
}

// A picture block is cut where the marks put it at any working resolution:
// the same scan read at 100 and at 200 dpi (setting 47) keeps the same part
// of the sheet, the candidate-number block here, twice as large at 200.
TEST(SheetOrientationBatch, APictureBlockIsCutFromTheSamePlaceAtEveryWorkingResolution)
{
    test::TempProgramFolder program;
    test::ScriptedMessages messages;
    std::map<int, QImage> pictures;
    for (int dpi : {100, 200}) {
        SCOPED_TRACE(dpi);
        QTemporaryDir dir;
        const QString d = dir.path() + QLatin1Char('/');
        Connection db;
        test::makeDataDatabase(d + "DBOMR12.mdb",
                               {{26, "1"}, {39, "0"}, {30, "2"}, {47, QString::number(dpi)}}, db);
        if (HasFatalFailure()) return;
        auto session = test::openFormsSession(db);
        ASSERT_TRUE(session.ok()) << session.error().description.toStdString();
        ASSERT_EQ(session->settings.dpi, dpi);
        std::vector<TemplateRow>& rows = session->readingTemplate.rows;
        const auto info = std::find_if(rows.begin(), rows.end(), [](const TemplateRow& r) {
            return r.blockId == QLatin1String("Info");
        });
        ASSERT_NE(info, rows.end());
        TemplateRow picture = *info;
        picture.blockId = QStringLiteral("7");
        picture.basicAnswer = QStringLiteral("PHOTO");
        picture.blockType = BlockType::Picture;
        // A picture block's size is in sheet dots: the number block's 8
        // columns and 10 rows of bubbles (150 and 60 dots apart).
        picture.hor = 1200;
        picture.ver = 600;
        rows.push_back(picture);
        const QString folder = d + "scans/";
        QDir().mkpath(folder);
        test::writeScannedFormSheet(folder + "p1.jpg", 231, "70135", 5, ScanDistortion{});
        ReadingOperator nobody;
        Outcomes seen;
        auto outcome = readFolder(*session, db, d, folder, ReadMode::Auto, nobody, seen);
        ASSERT_TRUE(outcome.ok()) << outcome.error().description.toStdString();
        ASSERT_EQ(outcome->counts.good, 1) << messages.texts().join('|').toStdString();
        const QStringList cuts = QDir(d + "FRMPHOTO").entryList({"*-7.jpg"}, QDir::Files);
        ASSERT_EQ(cuts, QStringList{"70135-7.jpg"});
        QImage cut(d + "FRMPHOTO/" + cuts.first());
        ASSERT_FALSE(cut.isNull());
        EXPECT_EQ(cut.width(), int(std::lround((picture.hor / 3.0 - 1) * dpi / 100.0)));
        pictures[dpi] = cut.convertToFormat(QImage::Format_Grayscale8);
        runState().dataConnection = Connection();
    }
    const QImage& at100 = pictures[100];
    const QImage at200 = pictures[200].scaled(at100.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    long differ = 0, dark = 0;
    for (int y = 0; y < at100.height(); ++y)
        for (int x = 0; x < at100.width(); ++x) {
            const bool a = qGray(at100.pixel(x, y)) < 128, b = qGray(at200.pixel(x, y)) < 128;
            dark += a;
            differ += a != b;
        }
    ASSERT_GT(dark, 0);
    EXPECT_LT(double(differ) / double(dark), 0.3) << differ << " of " << dark << " dark pixels differ";
}

namespace {

// Every built-in layout filled as a candidate fills it: one digit in each
// column of its numeric blocks and of its writing-box blocks, and one
// option of each single-row question but every fifth.
std::vector<FilledBubble> filledBubblesOf(const DrawnSheet& plain)
{
    std::vector<FilledBubble> out;
    for (const DrawnBlock& b : plain.blocks) {
        if (b.bubbleSize.width() <= 0 || b.columns <= 0 || b.rows <= 0) continue;
        if (b.blockType == BlockType::Numeric) {
            for (int c = 0; c < b.columns; ++c)
                out.push_back({b.blockId, c, (3 * c + b.blockId) % b.rows});
        } else if (b.blockType == BlockType::General && b.rows == 1 && b.blockId % 5 != 0) {
            out.push_back({b.blockId, (7 * b.blockId) % b.columns, 0});
        }
    }
    return out;
}

enum class FileKind
{
    Jpeg,
    G4
};

// The drawn sheet put through the scanner and written as the file kind.
void writeScan(const DrawnSheet& drawn, const ScanDistortion& scan, FileKind kind, const QString& path)
{
    GreyImage grey = greyFromQImage(simulateScan(drawn.image, 300, scan));
    grey.dpi = 300;
    if (kind == FileKind::Jpeg) {
        JpegSaveOptions jo;
        jo.quality = 80;
        jo.dpi = 300;
        ASSERT_TRUE(saveJpeg(grey, path, jo).ok());
        return;
    }
    SheetRaster bits = thresholdToRaster(viewOf(grey), 128);
    bits.setDpi(300);
    ASSERT_TRUE(saveG4Tiff(bits, path).ok());
}

// One file read as the batch reads it.
SheetReadResult readScan(const ReadingSession& session, qint64 sheetId, const QString& path, ReadMode mode)
{
    const ReadingSettings& settings = session.settingsFor(sheetId);
    SheetLoadOptions load;
    load.workingDpi = int(settings.dpi);
    load.threshold = settings.blackWhiteThreshold;
    load.keepGreyCopy = true;
    auto sheet = loadSheetImage(path, load);
    EXPECT_TRUE(sheet.ok()) << path.toStdString();
    if (!sheet.ok()) return {};
    SheetReadRequest req;
    req.settings = &settings;
    req.page = session.pageFields(sheetId);
    req.mode = mode;
    req.fileName = QFileInfo(path).fileName();
    req.grey = &sheet->greyCopy;
    req.allowedCharacters = &session.readingTemplate.allowedCharacters;
    AcceptingOperator atStation;
    EmptyFieldReader fields;
    return SheetReader(atStation, fields)
        .readSheet(sheet->raster, session.readingTemplate.rowsOfPage(sheetId), req);
}

std::map<QString, QString> valuesOf(const SheetReadResult& res)
{
    std::map<QString, QString> out;
    for (const BlockValue& v : res.values)
        out[v.blockId] = v.value;
    return out;
}

} // namespace

// Each built-in layout, filled, scanned upright and fed upside down, as a
// JPEG and a G4 TIFF, read in AUTO and ALERT mode: each tells its way round
// from its own print and marks, and the upside-down sheet reads what the
// upright one reads.
TEST(SheetOrientationBatch, EveryBuiltInLayoutFedUpsideDownReadsAsUpright)
{
    test::TempProgramFolder program;
    test::ScriptedMessages messages;
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString d = dir.path() + QLatin1Char('/');
    Connection db;
    test::makeDataDatabase(d + "DBOMR12.mdb", {}, db);
    if (HasFatalFailure()) return;
    ASSERT_TRUE(BuiltInLayouts::storeInLayoutTables(db).ok());
    for (int sheetId : {226, 231, 232, 234, 999001}) {
        auto session = test::openFormsSession(db, sheetId);
        ASSERT_TRUE(session.ok()) << sheetId << ": " << session.error().description.toStdString();
        auto plain = drawBuiltInSheetImage(sheetId);
        ASSERT_TRUE(plain.ok());
        SheetImageOptions o;
        o.filledBubbles = filledBubblesOf(*plain);
        std::set<int> answerBlocks; // single-row questions: read as the option's letter
        for (const DrawnBlock& b : plain->blocks)
            if (b.blockType == BlockType::General && b.rows == 1) answerBlocks.insert(b.blockId);
        auto drawn = drawBuiltInSheetImage(sheetId, o);
        ASSERT_TRUE(drawn.ok());
        for (FileKind kind : {FileKind::Jpeg, FileKind::G4}) {
            const QString ext = kind == FileKind::Jpeg ? ".jpg" : ".tif";
            const QString upright = d + QString::number(sheetId) + "-up" + ext;
            const QString turned = d + QString::number(sheetId) + "-turned" + ext;
            ScanDistortion scan;
            scan.turnDegrees = 0.3;
            scan.shiftXmm = 0.5;
            writeScan(*drawn, scan, kind, upright);
            scan.turnDegrees = 180.4;
            scan.shiftYmm = -1;
            writeScan(*drawn, scan, kind, turned);
            if (HasFatalFailure()) return;
            for (ReadMode mode : {ReadMode::Auto, ReadMode::Alert}) {
                SCOPED_TRACE(::testing::Message()
                             << "layout " << sheetId << (kind == FileKind::Jpeg ? " jpeg" : " g4")
                             << (mode == ReadMode::Auto ? " auto" : " alert"));
                const SheetReadResult up = readScan(*session, sheetId, upright, mode);
                ASSERT_EQ(up.issueCode, 0) << up.issueText.toStdString();
                EXPECT_FALSE(up.halfTurned);
                const std::map<QString, QString> expected = valuesOf(up);
                ASSERT_FALSE(expected.empty());
                for (const FilledBubble& f : o.filledBubbles) {
                    if (!answerBlocks.count(f.blockId)) continue;
                    const auto read = expected.find(QString::number(f.blockId));
                    ASSERT_NE(read, expected.end()) << "question " << f.blockId;
                    EXPECT_EQ(read->second, QString(QChar('A' + f.column))) << "question " << f.blockId;
                }
                const SheetReadResult down = readScan(*session, sheetId, turned, mode);
                ASSERT_EQ(down.issueCode, 0) << down.issueText.toStdString();
                EXPECT_TRUE(down.halfTurned);
                EXPECT_EQ(valuesOf(down), expected);
            }
        }
    }
    runState().dataConnection = Connection();
}

// Every sample sheet mirrored, left to right and top to bottom, is set aside
// as mirrored whatever is filled in on it, with probable marks stored blank
// (64 = 0) or shown (64 = 3): the grey scans by their light printed bubbles,
// which lie on the layout's places only mirrored, the black-and-white ones,
// which lost the print, by their filled bubbles. The samples as they are
// still read.
TEST(SheetOrientationBatch, MirroredSampleSheetsAreSetAsideAsMirrored)
{
    test::TempProgramFolder program;
    test::ScriptedMessages messages;
    const QStringList samples =
        QDir(QStringLiteral(VENDREL_SAMPLES_DIR)).entryList({"sample*.jpg", "sample*.tif"}, QDir::Files);
    ASSERT_EQ(samples.size(), 12);
    for (const char* probable : {"0", "3"}) {
        SCOPED_TRACE(std::string("64 = ") + probable);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString d = dir.path() + QLatin1Char('/');
        Connection db;
        test::makeDataDatabase(d + "DBOMR12.mdb", {{26, "1"}, {39, "0"}, {64, probable}}, db);
        if (HasFatalFailure()) return;
        auto session = test::openFormsSession(db);
        ASSERT_TRUE(session.ok()) << session.error().description.toStdString();
        const QString folder = d + "scans/";
        QDir().mkpath(folder);
        QStringList mirrored;
        for (const QString& sample : samples) {
            const QString from = QStringLiteral(VENDREL_SAMPLES_DIR "/") + sample;
            const QString stem = QFileInfo(sample).completeBaseName(), suffix = QFileInfo(sample).suffix();
            for (const bool leftRight : {true, false}) {
                const QString name = stem + (leftRight ? "_lr." : "_tb.") + suffix;
                writeMirroredSample(from, folder + name, leftRight);
                mirrored << name;
            }
            ASSERT_TRUE(QFile::copy(from, folder + sample));
        }
        if (HasFatalFailure()) return;

        AcceptingOperator atStation;
        ReadingOperator who;
        who.prompt = &atStation;
        Outcomes seen;
        auto outcome = readFolder(*session, db, d, folder, ReadMode::Auto, who, seen);
        ASSERT_TRUE(outcome.ok()) << outcome.error().description.toStdString();
        runState().dataConnection = Connection();

        QString log;
        for (const QString& dirPath : {folder, d})
            for (const QFileInfo& f : QDir(dirPath).entryInfoList({"*.log"}, QDir::Files)) {
                QFile file(f.filePath());
                if (file.open(QIODevice::ReadOnly)) log += QString::fromUtf8(file.readAll());
            }
        for (const QString& name : mirrored) {
            const SheetOutcome& o = seen.outcomes[name];
            EXPECT_EQ(o.issueCode, IssueCode::Skewed)
                << name.toStdString() << ": " << o.issueText.toStdString();
            EXPECT_EQ(o.issueText, "SKEWED / ROTATED FILE SKIPPED [" + name + "]") << name.toStdString();
            EXPECT_TRUE(log.contains(name + ": the picture is mirrored")) << name.toStdString();
        }
        for (const QString& sample : samples) {
            const SheetOutcome& o = seen.outcomes[sample];
            EXPECT_NE(o.issueCode, IssueCode::Skewed) << sample.toStdString();
            EXPECT_FALSE(log.contains(sample + ": the picture is mirrored")) << sample.toStdString();
        }
    }
}
