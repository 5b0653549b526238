// Office-scan-like pages of printed lines and hand-printed digits (data/,
// see manifest.json) read as a sheet's fields at a working resolution equal
// to the scan's: each field is placed through the sheet transform of the
// page's four corner marks and read by the field reader with Tesseract, as
// the sheet reader does. The pages were drawn at 300 dpi, turned, shifted,
// blurred, made noisy and saved as JPEGs at 150 and 200 dpi; the printed
// boxes lie a few dots off where their fields say.

#include "recognition/IndexMarks.h"
#include "recognition/fields/FieldValues.h"
#include "recognition/fields/SheetFieldReader.h"

#include "platform/image/ImageLoader.h"
#include "platform/ocr/TesseractRecognizer.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace vendrel;
using namespace vendrel::fields;

namespace {

struct PageRates
{
    int fields = 0, exact = 0, empty = 0;
    QStringList misread; // "want -> got" of every field not read exactly
};

QJsonObject pageOf(const QString& file)
{
    QFile f(QStringLiteral(VENDREL_TEST_DATA "/manifest.json"));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    for (const QJsonValue page : QJsonDocument::fromJson(f.readAll()).array())
        if (page[QStringLiteral("file")].toString() == file) return page.toObject();
    ADD_FAILURE() << "no page " << file.toStdString() << " in the manifest";
    return {};
}

// Reads every field of a page through the field reader: printed fields as
// "OCR" blocks, hand-printed ones as numeric boxes read with the numeric model.
PageRates readPage(const QString& file, CharacterRecognizer& recognizer)
{
    PageRates rates;
    const QJsonObject page = pageOf(file);
    const int dpi = page[QStringLiteral("dpi")].toInt();
    SheetLoadOptions load;
    load.workingDpi = dpi;
    load.keepGreyCopy = true;
    auto sheet = loadSheetImage(QStringLiteral(VENDREL_TEST_DATA "/") + file, load);
    EXPECT_TRUE(sheet.ok());
    if (!sheet.ok()) return rates;

    IndexMarks marks;
    const QJsonArray centres = page[QStringLiteral("marks")].toArray();
    for (int c = 0; c < 4; ++c) {
        CornerMark& mark = marks.corners[size_t(c)];
        mark.centreX = centres[c].toArray()[0].toDouble();
        mark.centreY = centres[c].toArray()[1].toDouble();
        mark.x = int(mark.centreX);
        mark.y = int(mark.centreY);
        mark.kind = MarkKind::Exact;
    }
    const QJsonArray span = page[QStringLiteral("span")].toArray();
    const SheetTransform transform(marks, span[0].toDouble() / 3, span[1].toDouble() / 3);

    QTemporaryDir dataFolder;
    FieldReadingSettings settings;
    settings.scale = dpi / 100.0;
    settings.dataFolder = dataFolder.path();
    settings.engines = {true, HandPrintUse::Numeric};
    const SheetFieldReader reader(&recognizer, nullptr);
    int n = 0;
    for (const QJsonValue f : page[QStringLiteral("fields")].toArray()) {
        const bool printed = f[QStringLiteral("kind")].toString() == QLatin1String("ocr");
        FieldBlock block;
        block.blockId = QString::number(++n);
        block.blockType = printed ? blocktype::PrintedText : blocktype::HandPrintNumeric;
        transform.map(f[QStringLiteral("boxX")].toDouble() / 3, f[QStringLiteral("boxY")].toDouble() / 3,
                      block.placement.blockX, block.placement.blockY);
        block.placement.width = f[QStringLiteral("hor")].toInt();
        block.placement.height = f[QStringLiteral("ver")].toInt();
        block.placement.scale = settings.scale;
        const FieldReading reading = reader.read(block, sheet->greyCopy, nullptr, settings, {});
        EXPECT_TRUE(reading.status.ok());
        const QString want = lettersAndDigitsOnly(f[QStringLiteral("value")].toString());
        const QString got = reading.value == QLatin1String("XX") && !printed ? QString() : reading.value;
        ++rates.fields;
        if (got == want) {
            ++rates.exact;
            continue;
        }
        if (got.isEmpty()) ++rates.empty;
        rates.misread << QStringLiteral("%1: %2 -> %3").arg(block.blockId, want, got);
    }
    return rates;
}

void report(const QString& what, const PageRates& r)
{
    std::printf("%s: %d of %d exact, %d empty; %s\n", qPrintable(what), r.exact, r.fields, r.empty,
                qPrintable(r.misread.join(QStringLiteral(", "))));
}

class ScannedFieldPages : public ::testing::TestWithParam<int>
{
protected:
    void SetUp() override
    {
        if (!recognizer.loadPrintedText().ok() || !recognizer.loadHandPrint(HandPrintModel::Numeric).ok())
            GTEST_SKIP() << "the OCR engine's English model is not installed";
    }
    TesseractRecognizer recognizer;
};

} // namespace

// Lines of 10 to 14 pt: nine in ten come back exactly at either resolution.
TEST_P(ScannedFieldPages, printedLinesComeBackExactly)
{
    const int dpi = GetParam();
    PageRates all;
    for (const char* name : {"ocr00", "ocr01"}) {
        const QString file = QStringLiteral("%1-%2.jpg").arg(QLatin1String(name)).arg(dpi);
        const PageRates r = readPage(file, recognizer);
        report(file, r);
        all.fields += r.fields;
        all.exact += r.exact;
    }
    EXPECT_EQ(all.fields, 30);
    EXPECT_GE(all.exact * 10, all.fields * 9) << all.exact << " of " << all.fields;
}

// Hand-printed digits, one a box with its printed frame: nine in ten right
// and at most one in twenty left empty.
TEST_P(ScannedFieldPages, handPrintedDigitsAreReadAndRarelyLeftEmpty)
{
    const QString file = QStringLiteral("icr00-%1.jpg").arg(GetParam());
    const PageRates r = readPage(file, recognizer);
    report(file, r);
    EXPECT_EQ(r.fields, 60);
    EXPECT_GE(r.exact * 10, r.fields * 9) << r.exact << " of " << r.fields;
    EXPECT_LE(r.empty * 20, r.fields) << r.empty << " of " << r.fields << " empty";
}

INSTANTIATE_TEST_SUITE_P(AtTheScansResolution, ScannedFieldPages, ::testing::Values(150, 200),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return QStringLiteral("dpi%1").arg(info.param).toStdString();
                         });
