// Writes the sample answer sheets of the program: twelve filled copies of the
// built-in answer sheet 231 as a scanner returns them (grey JPEG and G4 TIFF,
// slightly turned, shifted and speckled), one with a double mark, one with a
// faint mark and one with a candidate number nobody registered, and beside
// them "marks.csv", what was marked on each sheet.
//
//     vendrel_make_samples <folder>

#include "layout/ScanSimulation.h"
#include "layout/SheetImage.h"
#include "platform/image/ImageWriter.h"
#include "platform/image/RasterConversion.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QPainter>
#include <QTextStream>

#include <cstdio>

using namespace vendrel;

namespace {

constexpr int SheetLayout = 231;
constexpr int CandidateBlock = 51; // "Info": 8 digits
constexpr int TestBlock = 52;      // "Info1": 2 digits
constexpr int Questions = 20;
const QString TestId = QStringLiteral("12");
const QString Key = QStringLiteral("BDACABDCCADBBACDDABC");

struct SampleSheet
{
    QString file;
    QString candidate;
    // One letter per question: the option marked, "-" none; a lower-case
    // letter is a faint mark; two letters in brackets a double mark.
    QStringList answers;
    bool g4Tiff = false;
    ScanDistortion scan;
};

int optionIndex(QChar letter)
{
    return letter.toUpper().unicode() - 'A';
}

QChar optionLetter(int index)
{
    return QChar('A' + index);
}

void markNumber(std::vector<FilledBubble>& bubbles, int block, int columns, const QString& number)
{
    const int start = columns - int(number.size());
    for (int i = 0; i < number.size(); ++i) {
        const int digit = number.at(i).digitValue();
        bubbles.push_back({block, start + i, digit == 0 ? 9 : digit - 1});
    }
}

std::vector<SampleSheet> sampleSheets()
{
    std::vector<SampleSheet> sheets;
    for (int i = 1; i <= 12; ++i) {
        SampleSheet sheet;
        sheet.g4Tiff = i > 6;
        sheet.file =
            QStringLiteral("sample%1.%2").arg(i, 2, 10, QLatin1Char('0')).arg(sheet.g4Tiff ? "tif" : "jpg");
        sheet.candidate = QString::number(i == 12 ? 10000099 : 10000000 + i);
        for (int q = 1; q <= Questions; ++q) {
            const int right = optionIndex(Key.at(q - 1));
            if ((q + 2 * i) % 11 == 0)
                sheet.answers << QStringLiteral("-");
            else if ((q * 7 + i) % 6 == 0)
                sheet.answers << QString(optionLetter((right + 1) % 4));
            else
                sheet.answers << QString(optionLetter(right));
        }
        if (i == 3)
            sheet.answers[4] =
                QStringLiteral("[%1%2]").arg(Key.at(4)).arg(optionLetter((optionIndex(Key.at(4)) + 2) % 4));
        if (i == 4) sheet.answers[6] = QString(Key.at(6).toLower());
        sheet.scan.turnDegrees = ((i % 5) - 2) * 0.15;
        sheet.scan.shiftXmm = (i % 3 - 1) * 1.5;
        sheet.scan.shiftYmm = ((i + 1) % 3 - 1) * 1.0;
        sheet.scan.scale = 1 + (i % 4 - 1.5) * 0.002;
        sheet.scan.paperGrey = 248 - i;
        sheet.scan.speckle = 0.0004;
        // Scanners at 200 dpi are as common as at 300.
        sheet.scan.dpi = i >= 4 && i <= 6 ? 200 : 300;
        sheet.scan.seed = unsigned(i);
        sheets.push_back(sheet);
    }
    return sheets;
}

bool writeSheet(const QString& folder, const SampleSheet& sheet)
{
    SheetImageOptions options;
    options.dotsPerInch = 300;
    markNumber(options.filledBubbles, CandidateBlock, 8, sheet.candidate);
    markNumber(options.filledBubbles, TestBlock, 2, TestId);
    std::vector<std::pair<int, int>> faint; // question, option
    for (int q = 1; q <= Questions; ++q) {
        const QString& answer = sheet.answers.at(q - 1);
        if (answer == QLatin1String("-")) continue;
        if (answer.startsWith(QLatin1Char('['))) {
            options.filledBubbles.push_back({q, optionIndex(answer.at(1)), 0});
            options.filledBubbles.push_back({q, optionIndex(answer.at(2)), 0});
        } else if (answer.at(0).isLower()) {
            faint.push_back({q, optionIndex(answer.at(0))});
        } else {
            options.filledBubbles.push_back({q, optionIndex(answer.at(0)), 0});
        }
    }
    auto drawn = drawBuiltInSheetImage(SheetLayout, options);
    if (!drawn) {
        std::fprintf(stderr, "%s\n", qPrintable(drawn.error().description));
        return false;
    }
    // A small dot of pencil in the middle of the bubble, as a candidate
    // leaves who hesitated: less of the bubble than the response threshold
    // asks (40 %), more than the lower skip threshold (20 %): about 30 %;
    // the reader doubts it and shows it to the operator.
    for (const auto& [question, option] : faint)
        if (const DrawnBlock* block = drawn->block(question)) {
            QPainter p(&drawn->image);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(70, 70, 70));
            const QSizeF size = block->bubbleSize * 0.55;
            p.drawEllipse(block->bubbleCentre(option, 0), size.width() / 2, size.height() / 2);
        }

    const QImage scanned = simulateScan(drawn->image, 300, sheet.scan);
    GreyImage grey = greyFromQImage(scanned);
    grey.dpi = sheet.scan.dpi;
    const QString path = folder + sheet.file;
    Status written;
    if (sheet.g4Tiff) {
        SheetRaster raster = thresholdToRaster(viewOf(grey), 128);
        raster.setDpi(grey.dpi);
        written = saveG4Tiff(raster, path);
    } else {
        JpegSaveOptions jpeg;
        jpeg.quality = 80;
        jpeg.dpi = sheet.scan.dpi;
        written = saveJpeg(grey, path, jpeg);
    }
    if (!written.ok()) std::fprintf(stderr, "%s\n", qPrintable(written.error().description));
    return written.ok();
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: vendrel_make_samples <folder>\n");
        return 2;
    }
    const QString folder = QDir(QString::fromLocal8Bit(argv[1])).absolutePath() + QLatin1Char('/');
    if (!QDir().mkpath(folder)) {
        std::fprintf(stderr, "cannot make %s\n", argv[1]);
        return 1;
    }
    QFile marks(folder + QStringLiteral("marks.csv"));
    if (!marks.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text)) {
        std::fprintf(stderr, "cannot write marks.csv\n");
        return 1;
    }
    QTextStream out(&marks);
    out << "file;candidate;test;answers (q1..q" << Questions << "; - none, lower case faint, [XY] double)\n";
    QStringList keyLetters;
    for (const QChar letter : Key)
        keyLetters << QString(letter);
    out << "KEY;;" << TestId << ';' << keyLetters.join(QLatin1Char(',')) << '\n';
    for (const SampleSheet& sheet : sampleSheets()) {
        if (!writeSheet(folder, sheet)) return 1;
        out << sheet.file << ';' << sheet.candidate << ';' << TestId << ';'
            << sheet.answers.join(QLatin1Char(',')) << '\n';
    }
    return 0;
}
