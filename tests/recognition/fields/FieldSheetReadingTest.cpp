// Whole sheets through the sheet reader with the field-block reader: a
// generated answer sheet with an alphanumeric grid, a barcode, a printed
// line and a hand-printed box, read with Tesseract and ZXing.

#include "recognition/ReadingSettings.h"
#include "recognition/SheetReader.h"
#include "recognition/fields/SheetFieldBlockReader.h"

#include "platform/barcode/ZXingBarcodeDecoder.h"
#include "platform/ocr/TesseractRecognizer.h"

#include "../SheetGenerator.h"
#include "TestImages.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>

using namespace vendrel;
using namespace vendrel::fields;
using namespace vendrel::testing;
namespace ti = vendrel::testimages;

namespace {

constexpr int kGrid = 301, kBarcode = 302, kPrinted = 303, kBox = 304;

// Block rows at (dots from the left-top mark).
BlockRow fieldBlock(int id, int type, int x, int y, int hor, int ver)
{
    BlockRow b;
    b.sheetId = 7001;
    b.blockId = id;
    b.name = QStringLiteral("F%1").arg(id);
    b.boxX = x;
    b.boxY = y;
    b.hor = hor;
    b.ver = ver;
    b.blockType = type;
    return b;
}

struct FieldSheet
{
    TestLayout layout = answerSheetLayout(10);
    double shiftXmm = 0, shiftYmm = 0;

    FieldSheet()
    {
        layout.blocks.push_back(fieldBlock(kGrid, BlockType::AlphaNumeric, 21 * 50, 15 * 40, 4, 42));
        layout.blocks.push_back(fieldBlock(kBarcode, BlockType::Barcode, 1000, 120, 1200, 240));
        layout.blocks.push_back(fieldBlock(kPrinted, BlockType::Ocr, 1550, 440, 900, 150));
        layout.blocks.push_back(fieldBlock(kBox, BlockType::IcrNumeric, 1550, 680, 90, 90));
    }

    // Where a point of the layout (dots from the left-top mark) lies in the
    // 100-dpi image.
    QPoint pixel(int x, int y) const
    {
        return QPoint(int(std::lround((layout.markLeft + x) / 3.0 + shiftXmm / 25.4 * 100)),
                      int(std::lround((layout.markTop + y) / 3.0 + shiftYmm / 25.4 * 100)));
    }

    GreyImage draw() const
    {
        SheetDrawing d;
        d.layout = layout;
        d.scan.shiftXmm = shiftXmm;
        d.scan.shiftYmm = shiftYmm;
        // "AB7" in the grid: rows 1, 2 and 34; the fourth column blank.
        d.marks = {{kGrid, 1, 1, 20, 1.0}, {kGrid, 2, 2, 20, 1.0}, {kGrid, 3, 34, 20, 1.0}};
        d.marks.push_back({1, 2, 1, 20, 1.0}); // question 1: B
        GreyImage grey = drawSheet(d);
        const QPoint code = pixel(1000, 120);
        ti::paste(grey, ti::barcode(ti::Symbology::Code128, "FORM-0815", 2, 60), code.x() + 8, code.y() + 8);
        const QPoint line = pixel(1550, 440);
        ti::paste(grey, ti::text(QStringLiteral("KX9203MP"), ti::testFont(18)), line.x() + 8, line.y() + 8);
        const QPoint box = pixel(1550, 680);
        ti::paste(grey, ti::handPrintBox(30, QLatin1Char('6'), ti::testFont(20, true), 200), box.x(),
                  box.y());
        return grey;
    }
};

// What the window would show of the character fields as they are read:
// the values, and in `events` also each field's picture (its size and
// whether it holds ink) as it comes and goes.
class ShownCharacterValues : public AutoModePrompt
{
public:
    void characterFieldRead(const QString& value) override
    {
        shown << value;
        events << QStringLiteral("value ") + value;
    }
    void fieldPictureShown(const GreyImage& picture) override
    {
        const bool ink =
            std::any_of(picture.pixels.begin(), picture.pixels.end(), [](auto p) { return p < 100; });
        events << QStringLiteral("picture %1x%2%3")
                      .arg(picture.width)
                      .arg(picture.height)
                      .arg(ink ? " ink" : "");
    }
    void fieldPictureDone() override { events << QStringLiteral("done"); }
    QStringList shown;
    QStringList events;
};

std::map<QString, QString> readFieldSheet(const FieldSheet& sheet, const QString& dataFolder,
                                          SheetReadResult* out = nullptr, QStringList* shown = nullptr,
                                          QStringList* events = nullptr)
{
    const GreyImage grey = sheet.draw();
    SheetRaster raster = thresholdImage(grey);
    TemplateSource src;
    src.readerType = ReaderType::Forms;
    src.sheets = {sheet.layout.sheet};
    src.blocks = sheet.layout.blocks;
    auto tmpl = buildReadingTemplate(src);
    EXPECT_TRUE(tmpl.ok());
    if (!tmpl) return {};

    ReadingSettings settings;
    settings.dpi = 100;
    SheetReadRequest request;
    request.settings = &settings;
    request.page = pageFieldsFor(settings, tmpl->pages[0]);
    request.mode = ReadMode::Auto;
    request.fileName = QStringLiteral("scan1.tif");
    request.grey = &grey;
    request.allowedCharacters = &tmpl->allowedCharacters;

    TesseractRecognizer recognizer;
    FieldEngineUse engines{true, HandPrintUse::Numeric};
    EXPECT_TRUE(loadFieldEngines(recognizer, engines).ok());
    const ZXingBarcodeDecoder decoder;
    SheetFieldBlockReader fields(&recognizer, &decoder);
    fields.setBatch(engines, dataFolder);
    ShownCharacterValues window;
    AutoModePrompt prompt(&window); // the automatic mode still shows them
    SheetReader reader(prompt, fields);
    const SheetReadResult result = reader.readSheet(raster, tmpl->rowsOfPage(7001), request);
    EXPECT_EQ(result.issueCode, 0) << result.issueText.toStdString();
    std::map<QString, QString> values;
    for (const BlockValue& v : result.values)
        values[v.blockId] = v.value;
    if (out) *out = result;
    if (shown) *shown = window.shown;
    if (events) *events = window.events;
    freeFieldEngines(recognizer);
    return values;
}

TEST(FieldSheetReading, everyFieldOfAGeneratedSheetIsRead)
{
    QTemporaryDir dataFolder;
    QStringList shown, events;
    const std::map<QString, QString> values =
        readFieldSheet(FieldSheet(), dataFolder.path(), nullptr, &shown, &events);
    EXPECT_EQ(values.at(QString::number(kGrid)), "AB7");
    EXPECT_EQ(values.at(QString::number(kBarcode)), "FORM-0815");
    EXPECT_EQ(values.at(QString::number(kPrinted)), "KX9203MP");
    EXPECT_EQ(values.at(QString::number(kBox)), "6");
    EXPECT_EQ(values.at(QStringLiteral("1")), "B");
    EXPECT_TRUE(QFile::exists(dataFolder.filePath(QStringLiteral("FRMPHOTO/-303.jpg"))));
    EXPECT_TRUE(QFile::exists(dataFolder.filePath(QStringLiteral("FRMPHOTO/-304.jpg"))));
    // The printed and hand-printed fields are shown as read, not the grid or the barcode.
    EXPECT_EQ(shown, (QStringList{"KX9203MP", "6"}));
    // Each barcode, printed and hand-printed field is shown as it is read,
    // cut unscaled (the barcode and the line moved in by 0.02 in, the box
    // with two pixels round it) and taken away once its value is shown;
    // the grid is no field picture.
    EXPECT_EQ(events, (QStringList{"picture 396x76 ink", "done", "picture 296x46 ink", "value KX9203MP",
                                   "done", "picture 34x34 ink", "value 6", "done"}));
}

TEST(FieldSheetReading, fieldsFollowAShiftedScan)
{
    FieldSheet sheet;
    sheet.shiftXmm = 3;
    sheet.shiftYmm = -2;
    QTemporaryDir dataFolder;
    const std::map<QString, QString> values = readFieldSheet(sheet, dataFolder.path());
    EXPECT_EQ(values.at(QString::number(kGrid)), "AB7");
    EXPECT_EQ(values.at(QString::number(kBarcode)), "FORM-0815");
    EXPECT_EQ(values.at(QString::number(kPrinted)), "KX9203MP");
    EXPECT_EQ(values.at(QString::number(kBox)), "6");
}

} // namespace
