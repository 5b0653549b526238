// Generated 300-dpi sheets written as the scanner would (grey JPEG, CCITT G4
// TIFF), loaded by the image layer at the working resolution and read.

#include "RecognitionTestSupport.h"
#include "SheetGenerator.h"
#include "platform/image/ImageLoader.h"
#include "platform/image/ImageWriter.h"
#include "recognition/ReadingSettings.h"
#include "recognition/SheetReader.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <random>

using namespace vendrel;
using namespace vendrel::testing;

TEST(SheetFiles, JpegAndG4ThroughTheImageLayer)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const TestLayout layout = answerSheetLayout(200);
    auto tmpl = templateOfLayout(layout);
    ASSERT_TRUE(tmpl.ok());
    const std::vector<TemplateRow> rows = tmpl->rowsOfPage(layout.sheet.sheetId);

    struct Case
    {
        double rotation, shiftX, shiftY, scale;
        int workingDpi;
    } cases[] = {{0.8, -1.5, 2, 1.0, 100}, {-1.2, 2.5, -1, 0.99, 100}, {1.5, 1, 1, 1.01, 200}};
    std::mt19937 rng(2026);
    int n = 0;
    for (const Case& c : cases) {
        SheetDrawing d;
        d.layout = layout;
        d.dpi = 300;
        d.scan.rotationDeg = c.rotation;
        d.scan.shiftXmm = c.shiftX;
        d.scan.shiftYmm = c.shiftY;
        d.scan.scale = c.scale;
        d.scan.background = 235;
        d.scan.noiseSigma = 6;
        d.scan.seed = unsigned(++n);
        std::map<QString, QString> expected;
        for (int q = 1; q <= 200; ++q) {
            const int option = int(rng() % 6); // 0 blank
            if (option > 0) d.marks.push_back({q, option, 1, 40, 1.0});
            expected[QString::number(q)] = option ? QString(QChar('A' + option - 1)) : QString();
        }
        const char* candidate = "73019264";
        for (int col = 0; candidate[col]; ++col) {
            const int digit = candidate[col] - '0';
            d.marks.push_back({201, col + 1, digit == 0 ? 10 : digit, 40, 1.0});
        }
        expected[QStringLiteral("Info")] = QString::fromLatin1(candidate);
        d.marks.push_back({202, 2, 4, 40, 1.0});
        expected[QStringLiteral("Info1")] = QStringLiteral("4");

        const GreyImage grey = drawSheet(d);
        const QString jpeg = dir.filePath(QStringLiteral("s%1.jpg").arg(n));
        const QString tiff = dir.filePath(QStringLiteral("s%1.tif").arg(n));
        JpegSaveOptions jo;
        jo.quality = 85;
        jo.dpi = 300;
        ASSERT_TRUE(saveJpeg(grey, jpeg, jo).ok());
        ASSERT_TRUE(saveG4Tiff(thresholdImage(grey), tiff).ok());

        for (const QString& file : {jpeg, tiff}) {
            SCOPED_TRACE(file.toStdString());
            ReadingSettings s;
            s.dpi = c.workingDpi;
            s.maximumSkew = 40;
            applySkipThreshold(s, QStringLiteral("0,15"));
            s.probableSort = 1;
            s.multipleSort = 1;
            SheetLoadOptions load;
            load.workingDpi = c.workingDpi;
            auto sheet = loadSheetImage(file, load);
            ASSERT_TRUE(sheet.ok()) << sheet.error().description.toStdString();
            SheetReadRequest req = readRequest(s, *tmpl, ReadMode::Auto, file);
            AutoModePrompt prompt;
            EmptyFieldReader fields;
            const SheetReadResult res = SheetReader(prompt, fields).readSheet(sheet->raster, rows, req);
            ASSERT_EQ(res.issueCode, 0) << res.issueText.toStdString();
            for (const BlockValue& v : res.values)
                EXPECT_EQ(v.value, expected.at(v.blockId)) << "block " << v.blockId.toStdString();
        }
    }
}
