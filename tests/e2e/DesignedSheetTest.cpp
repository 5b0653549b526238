// A sheet designed the way the designer window designs one, printed and
// read back, in each print mode of the window ("Text Label", "Two Color",
// both, neither) and from a plain grey and a drop-out scan: the layout is
// saved, opened again and saved again unchanged; its SVG export is
// rendered at 300 dpi, filled for six candidates (one with a double mark)
// in pencil, ball-point or red pen, and scanned-like (turned, speckled,
// JPEG); a test with a key is defined on
// the layout, the folder read in AUTO mode through the reading station's
// run and scored. Every candidate number, every answer and every score
// comes back, and only the sheet with the double mark is set aside; the
// Word export holds every label.

#include "DesignedLayout.h"
#include "SampleData.h"
#include "StationSupport.h"

#include "core/Database.h"
#include "core/ProgramSettings.h"
#include "core/RunState.h"
#include "examsetup/TestSaving.h"
#include "layout/ScanSimulation.h"
#include "marking/AnswerKeyStore.h"
#include "platform/OfficeTestUtil.h"
#include "platform/ProgramSettingIds.h"
#include "platform/ProgressObserver.h"
#include "platform/image/ImageLoader.h"
#include "platform/image/ImageWriter.h"
#include "platform/image/RasterConversion.h"
#include "reading/ReadingRun.h"
#include "reading/ReadingSession.h"
#include "reading/ValueStoreNames.h"
#include "recognition/SheetReader.h"
#include "reports/ResultSearch.h"
#include "scoring/ScoreCalculation.h"
#include "support/ScriptedMessages.h"
#include "support/TempProgramFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageWriter>
#include <QPainter>
#include <QPainterPath>
#include <QSqlQuery>
#include <QSvgRenderer>

#include <gtest/gtest.h>

#include <map>

using namespace vendrel;

namespace {

constexpr qint64 DesignedTestId = 21;

// One filled sheet: the candidate, an answer per question ("-" none), a
// second mark in a question that holds one ("-" elsewhere, none when null)
// and how it was scanned.
struct Candidate
{
    const char* number;
    const char* answers;
    const char* secondMarks;
    double turn;
    double speckle;
    int quality;
};
// The key; the sheets answer it wholly, partly, wrongly, leave some out and
// mark one question twice.
const char* const Key = "ABCDEEDCBAABCDEEDCBAABCDEEDCBA";
const Candidate Candidates[] = {
    {"1234567", "ABCDEEDCBAABCDEEDCBAABCDEEDCBA", nullptr, 0.0, 0.0, 90},
    {"7654321", "ABCDEEDCBAABCDE-----ABCDEEDCBA", nullptr, 0.8, 0.002, 75},
    {"1000009", "BBBBBBBBBBCCCCCCCCCCDDDDDDDDDD", nullptr, -0.5, 0.004, 80},
    {"9080706", "------------------------------", nullptr, 0.3, 0.003, 70},
    {"5050505", "EDCBAABCDEEDCBAABCDEEDCBAABCDE", nullptr, -0.8, 0.001, 85},
    {"2468024", "ABCDEEDCBA--CDEEDCBAABCDEEDCBA", "------B-----------------------", 0.5, 0.002, 80},
};

bool hasDoubleMark(const Candidate& c)
{
    return c.secondMarks != nullptr;
}

// Right answers earn 4, wrong ones cost 1, blank ones nothing (the sample scheme).
int expectedScore(const QString& answers)
{
    int score = 0;
    for (int q = 0; q < answers.size(); ++q)
        if (answers[q] != QLatin1Char('-'))
            score += answers[q] == QLatin1Char(Key[q]) ? samples::RightMark : -samples::WrongDeduction;
    return score;
}

// The designer window's two print boxes.
enum class PrintMode
{
    Plain,     // neither box: black bubbles, no letters
    TextLabel, // "Text Label": grey letters in black bubbles
    TwoColour, // "Two Color": magenta bubbles
    Both,      // both: magenta letters in magenta bubbles
};

enum class ScanKind
{
    Grey,    // an ordinary grey scan: magenta becomes mid-grey, grey letters stay grey
    DropOut, // the drop-out colour removed
    Colour,  // a colour scan, whatever the print: the reader drops the print's colour
};

// What the candidates fill their bubbles with.
enum class Pen
{
    Pencil,    // a dark grey fill
    BallPoint, // dark blue strokes hatched across the bubble
    RedPen,    // a red fill
};

struct Round
{
    PrintMode print;
    ScanKind scan;
    Pen pen = Pen::Pencil;
};
std::string roundName(const testing::TestParamInfo<Round>& info);
void PrintTo(const Round& round, std::ostream* out)
{
    *out << roundName({round, 0});
}

bool textLabel(PrintMode m)
{
    return m == PrintMode::TextLabel || m == PrintMode::Both;
}

bool twoColour(PrintMode m)
{
    return m == PrintMode::TwoColour || m == PrintMode::Both;
}

// How a school gets a drop-out scan of each print. A sheet without magenta
// holds nothing a drop-out scanner's red light could drop (grey letters are
// as grey in red light), so its red-light scan is its grey scan; what
// differs is the school that scans in colour and leaves the dropping to the
// reader, which must find nothing to drop there. A magenta sheet is what a
// drop-out scanner is made for, and an office colour scanner with the
// reader's own drop-out is as common: "Two Color" comes in colour, both
// boxes through the scanner's red light.
ScannerMode dropOutScanner(PrintMode m)
{
    return m == PrintMode::Both ? ScannerMode::DropOut : ScannerMode::Colour;
}

ScannerMode scannerOf(const Round& round)
{
    switch (round.scan) {
    case ScanKind::Grey:
        return ScannerMode::Grey;
    case ScanKind::DropOut:
        return dropOutScanner(round.print);
    case ScanKind::Colour:
        break;
    }
    return ScannerMode::Colour;
}

std::string roundName(const testing::TestParamInfo<Round>& info)
{
    static const char* const prints[] = {"Plain", "TextLabel", "TwoColor", "TextLabelTwoColor"};
    static const char* const pens[] = {"", "_BallPoint", "_RedPen"};
    const std::string print = prints[int(info.param.print)] + std::string(pens[int(info.param.pen)]);
    if (info.param.scan == ScanKind::Grey) return print + "_GreyScan";
    if (info.param.scan == ScanKind::Colour) return print + "_ColourScan";
    return print + (dropOutScanner(info.param.print) == ScannerMode::Colour ? "_ColourScanDroppedByReader"
                                                                            : "_DropOutScanner");
}

// The SVG document as a 300-dpi A4 page, white behind.
QImage renderAt300Dpi(const QString& svgFile)
{
    QSvgRenderer renderer(svgFile);
    if (!renderer.isValid()) return {};
    const QSizeF a4(210 / 25.4 * 300, 297 / 25.4 * 300);
    QImage page(qRound(a4.width()), qRound(a4.height()), QImage::Format_RGB32);
    page.fill(Qt::white);
    QPainter painter(&page);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter, QRectF(QPointF(0, 0), a4));
    return page;
}

// A mark over a printed bubble: a fill in pencil or red pen, or a
// ball-point's strokes (0.3 mm, 0.5 mm apart) hatched across it.
void fill(QImage& page, const e2e::BubbleCentre& at, int width, int height, Pen pen)
{
    QPainter painter(&page);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bubble(at.x - width * 0.45, at.y - height * 0.45, width * 0.9, height * 0.9);
    if (pen == Pen::BallPoint) {
        QPainterPath outline;
        outline.addEllipse(bubble);
        painter.setClipPath(outline);
        painter.setPen(QPen(QColor(25, 35, 110), 3.5, Qt::SolidLine, Qt::RoundCap));
        for (double y = bubble.top() + 2; y < bubble.bottom(); y += 6)
            painter.drawLine(QPointF(bubble.left(), y + 3), QPointF(bubble.right(), y - 3));
        return;
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(pen == Pen::RedPen ? QColor(228, 30, 45) : QColor(40, 40, 40));
    painter.drawEllipse(bubble);
}

void fillAnswers(QImage& sheet, const e2e::DesignedLayout& layout, const char* answers, Pen pen)
{
    const QString marks = QLatin1String(answers);
    for (int q = 0; q < marks.size(); ++q)
        if (marks[q] != QLatin1Char('-'))
            fill(sheet, layout.options[size_t(q)][size_t(marks[q].unicode() - 'A')], layout.bubbleWidth,
                 layout.bubbleHeight, pen);
}

// The candidate's sheet filled in, scanned and written as the scanner writes
// it: a grey JPEG, or a colour one from a colour scan.
testing::AssertionResult writeScannedSheet(const QImage& printed, const e2e::DesignedLayout& layout,
                                           const Candidate& c, ScannerMode scanner, Pen pen, unsigned seed,
                                           const QString& file, const QString& shotName)
{
    QImage sheet = printed;
    const QString number = QLatin1String(c.number);
    for (int column = 0; column < number.size(); ++column) {
        const int digit = number[column].digitValue();
        // Digit columns read 1 to 9, then 0.
        fill(sheet, layout.idDigits[size_t(column)][size_t(digit == 0 ? 9 : digit - 1)], layout.bubbleWidth,
             layout.bubbleHeight, pen);
    }
    fillAnswers(sheet, layout, c.answers, pen);
    if (hasDoubleMark(c)) fillAnswers(sheet, layout, c.secondMarks, pen);
    ScanDistortion scan;
    scan.mode = scanner;
    scan.turnDegrees = c.turn;
    scan.speckle = c.speckle;
    scan.seed = seed;
    const QImage scanned = simulateScan(sheet, 300, scan);
    if (const QString shots = qEnvironmentVariable("VENDREL_SHOTS"); !shots.isEmpty())
        scanned.copy(0, 0, 1400, 1800).save(shots + QLatin1Char('/') + shotName + QStringLiteral(".png"));
    if (scanner == ScannerMode::Colour) {
        QImageWriter writer(file, "jpg");
        writer.setQuality(c.quality);
        if (!writer.write(scanned))
            return testing::AssertionFailure()
                   << file.toStdString() << ": " << writer.errorString().toStdString();
        return testing::AssertionSuccess();
    }
    GreyImage grey = greyFromQImage(scanned);
    grey.dpi = 300;
    JpegSaveOptions jpeg;
    jpeg.quality = c.quality;
    jpeg.dpi = 300;
    if (const Status saved = saveJpeg(grey, file, jpeg); !saved)
        return testing::AssertionFailure()
               << file.toStdString() << ": " << saved.error().description.toStdString();
    return testing::AssertionSuccess();
}

class DesignedSheetRound : public testing::TestWithParam<Round>
{
};

TEST_P(DesignedSheetRound, PrintedFilledScannedReadAndScored)
{
    const PrintMode print = GetParam().print;
    const ScannerMode scanner = scannerOf(GetParam());
    test::TempProgramFolder program;
    test::ScriptedMessages messages;
    const QString dataFolder = withSlash(program.state().GDATAPATH);
    QString why;
    Connection db = e2e::freshDataDatabase(program, &why);
    ASSERT_TRUE(db.isOpen()) << why.toStdString();
    program.state().install.siteCode = QStringLiteral("1234");
    // The subjects, the marking scheme and the reading settings of the samples.
    auto marks = samples::readSampleMarks(QStringLiteral(VENDREL_SAMPLES_DIR "/marks.csv"));
    ASSERT_TRUE(marks.ok()) << marks.error().description.toStdString();
    auto samplesLoaded = samples::loadSamples(db, dataFolder, *marks);
    ASSERT_TRUE(samplesLoaded.ok()) << samplesLoaded.error().description.toStdString();
    // The samples leave OPERATION PANEL at 0: the station reads the layouts of
    // the data database, not the built-in ones only.
    Status panelRead;
    ASSERT_EQ(ProgramSettings(db).number(settings::OperationPanel, -1, &panelRead), 0);
    ASSERT_TRUE(panelRead.ok());

    // 1. Designed, saved, opened again and saved again: nothing changed.
    messages.answer(MessageAnswer::No); // the SVG export's question: not opened
    messages.answer(
        MessageAnswer::No); // and the Word document's: the picture it cannot hold goes without a word
    const e2e::DesignedLayout layout =
        e2e::designLayoutAsTheWindowDoes(db, dataFolder, textLabel(print), twoColour(print));
    ASSERT_TRUE(layout.failure.isEmpty()) << layout.failure.toStdString();
    ASSERT_FALSE(layout.rowsSavedFirst.isEmpty());
    ASSERT_EQ(layout.rowsSavedAgain.size(), layout.rowsSavedFirst.size());
    for (qsizetype i = 0; i < layout.rowsSavedFirst.size(); ++i) {
        const QString& was = layout.rowsSavedFirst[i];
        const QString& is = layout.rowsSavedAgain[i];
        qsizetype at = 0;
        while (at < was.size() && at < is.size() && was[at] == is[at])
            ++at;
        EXPECT_TRUE(is == was) << "row " << i << " differs from character " << at << ": "
                               << was.mid(std::max<qsizetype>(0, at - 60), 160).toStdString() << " | "
                               << is.mid(std::max<qsizetype>(0, at - 60), 160).toStdString();
    }
    ASSERT_EQ(layout.idDigits.size(), 7u);
    ASSERT_EQ(layout.options.size(), 30u);
    ASSERT_EQ(messages.shown.size(), 2) << messages.texts().join('\n').toStdString();
    EXPECT_FALSE(messages.texts().join('\n').contains("left out"))
        << messages.texts().join('\n').toStdString();

    // 2. The Word document holds every label.
    const auto docx = test::readZipFile(layout.wordFile);
    ASSERT_TRUE(docx.ok()) << docx.error.toStdString();
    QString error;
    const test::XmlNode body = test::parseXml(docx.parts["word/document.xml"], &error);
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    QString words;
    for (const test::XmlNode* t : body.findAll(QStringLiteral("t")))
        words += t->text + QLatin1Char('\n');
    for (const QString& label : layout.labelTexts)
        EXPECT_TRUE(words.contains(label)) << label.toStdString();

    // 3. Printed from the SVG at 300 dpi, filled and scanned.
    const QImage printed = renderAt300Dpi(layout.svgFile);
    ASSERT_FALSE(printed.isNull()) << layout.svgFile.toStdString();
    const QString name = QString::fromStdString(roundName({GetParam(), 0}));
    if (const QString shots = qEnvironmentVariable("VENDREL_SHOTS"); !shots.isEmpty()) {
        printed.save(shots + QStringLiteral("/designed-printed-") + name + QStringLiteral(".png"));
        QFile::copy(layout.svgFile, shots + QStringLiteral("/designed-") + name + QStringLiteral(".svg"));
    }
    const QString scans = program.path() + QStringLiteral("scans/");
    ASSERT_TRUE(QDir().mkpath(scans));
    unsigned seed = 7;
    for (const Candidate& c : Candidates)
        ASSERT_TRUE(writeScannedSheet(printed, layout, c, scanner, GetParam().pen, ++seed,
                                      scans + QLatin1String(c.number) + QStringLiteral(".jpg"),
                                      QStringLiteral("designed-") + name + QLatin1Char('-') +
                                          QLatin1String(c.number)));

    // A colour scan is made grey by the reader: with the magenta of a "Two
    // Color" print dropped, and by its brightness where nothing is magenta.
    if (scanner == ScannerMode::Colour) {
        auto loaded =
            loadSheetImage(scans + QLatin1String(Candidates[0].number) + QStringLiteral(".jpg"), {});
        ASSERT_TRUE(loaded.ok()) << loaded.error().description.toStdString();
        EXPECT_EQ(loaded->colourDropped, twoColour(print));
    }

    // 4. A test on the layout: one subject of 30 questions, the key, the scheme.
    TestEntry entry;
    entry.newTest = true;
    entry.testIdText = QString::number(DesignedTestId);
    entry.date = QDate(2026, 12, 14);
    entry.title = QStringLiteral("DESIGNED");
    entry.layoutId = layout.sheetId;
    entry.subjects[0].subjectId = samplesLoaded->subjectIds.value(0);
    entry.subjects[0].choiceEnabled = true;
    entry.subjects[0].questionCount = QStringLiteral("30");
    entry.subjects[0].cutOff = QStringLiteral("0");
    SaveContext context;
    context.seriesDigits = marking::readAnswerKeySettings(db).seriesDigits;
    context.dataFolder = dataFolder;
    const SaveOutcome saved = saveTest(db, entry, context);
    ASSERT_EQ(saved.kind, SaveOutcome::Kind::Saved) << saved.english.toStdString();
    const marking::AnswerKeyStore keys(db);
    QStringList key;
    for (const char k : std::string(Key))
        key << QString(QLatin1Char(k));
    auto pasted = keys.pasteKey(int(saved.testId), key);
    ASSERT_TRUE(pasted.ok()) << pasted.error().description.toStdString();
    ASSERT_EQ(pasted->rowsWritten, 30) << pasted->message.toStdString();
    auto keyRows = keys.gridRows(int(saved.testId));
    ASSERT_TRUE(keyRows.ok());
    for (const marking::KeyRow& row : *keyRows)
        ASSERT_TRUE(keys.setMarkingScheme(row.id, int(samplesLoaded->schemeId)).ok());

    // 5. Read in AUTO mode as the reading station reads a folder.
    ReadingSessionRequest request;
    request.readerType = ReaderType::AnswerSheets;
    request.testId = saved.testId;
    auto session = openReadingSession(db, request);
    ASSERT_TRUE(session.ok()) << session.error().description.toStdString();
    ASSERT_EQ(session->sheetId, layout.sheetId);
    {
        ReadingRun run(*session);
        ReadingRunRequest batch;
        batch.folder = scans;
        batch.fileList = imageFolderEntries(scans);
        batch.selected = batch.fileList;
        batch.readMode = ReadMode::Auto;
        batch.skipTestCheck = true;
        e2e::AcceptingStation station;
        ReadingOperator who;
        who.prompt = &station;
        e2e::CollectedOutcomes observer;
        auto outcome = run.read(readingPlace(runState()), batch, who, observer);
        ASSERT_TRUE(outcome.ok()) << outcome.error().description.toStdString();
        // Only the sheet with a true double mark is set aside, for that reason.
        std::map<QString, const Candidate*> byFile;
        for (const Candidate& c : Candidates)
            byFile[QLatin1String(c.number) + QStringLiteral(".jpg")] = &c;
        int setAside = 0;
        for (const SheetOutcome& o : observer.outcomes) {
            const Candidate* c = byFile[QFileInfo(o.fileName).fileName()];
            ASSERT_NE(c, nullptr) << o.fileName.toStdString();
            if (hasDoubleMark(*c)) {
                ++setAside;
                EXPECT_EQ(o.fate, SheetOutcome::Fate::Issue) << c->number;
                EXPECT_EQ(o.issueCode, IssueCode::ProbableOrMultiple) << c->number;
                EXPECT_TRUE(o.issueText.contains(QLatin1String("MULTIPLE MARKED BLOCK")))
                    << o.issueText.toStdString();
            } else {
                EXPECT_EQ(o.fate, SheetOutcome::Fate::Read)
                    << o.fileName.toStdString() << ": " << o.issueText.toStdString();
                EXPECT_EQ(o.readId, QLatin1String(c->number)) << "the number read on the sheet";
            }
        }
        EXPECT_EQ(observer.outcomes.size(), std::size(Candidates));
        EXPECT_EQ(outcome->counts.good, int(std::size(Candidates)) - setAside);
        EXPECT_EQ(outcome->counts.issues, setAside);
        EXPECT_TRUE(station.asked.isEmpty()) << station.asked.join('\n').toStdString();
    }

    // Every answer as read, from the test's value database.
    auto names = valueStoreNames(request, layout.sheetId);
    ASSERT_TRUE(names.ok());
    {
        Connection values = Connection::openSqlite(dataFolder + names->databaseFile, nullptr, true);
        ASSERT_TRUE(values.isOpen()) << names->databaseFile.toStdString();
        std::map<QString, std::map<int, QString>> read; // candidate -> question -> answer
        QSqlQuery q(values.database());
        ASSERT_TRUE(q.exec(QStringLiteral("SELECT FRMID, BLKNM, READVAL FROM TBLDATA")));
        while (q.next()) {
            bool isQuestion = false;
            const int question = q.value(1).toString().toInt(&isQuestion);
            if (isQuestion) read[q.value(0).toString().trimmed()][question] = q.value(2).toString().trimmed();
        }
        values.close();
        for (const Candidate& c : Candidates) {
            if (hasDoubleMark(c)) {
                EXPECT_EQ(read.count(QLatin1String(c.number)), 0u)
                    << c.number << " was set aside, not stored";
                continue;
            }
            const QString answers = QLatin1String(c.answers);
            QString got;
            for (int q = 1; q <= 30; ++q) {
                const QString a = read[QLatin1String(c.number)][q];
                got += a.isEmpty() ? QStringLiteral("-") : a;
            }
            EXPECT_EQ(got, answers) << c.number;
        }
    }

    // 6. Scored as the results window starts it; every score as counted by hand.
    scoring::CalculationRequest calculation;
    calculation.testIds = {saved.testId};
    StopFlag progress;
    const scoring::CalculationOutcome scored =
        scoring::calculateScores(calculation, scoring::calculationOptions(runState()), progress);
    ASSERT_EQ(scored.ending, scoring::CalculationOutcome::Ending::Done) << scored.message.toStdString();
    reports::ScoreSearchOptions search;
    search.selection.testIds = {saved.testId};
    search.selection.subjectIds = {samplesLoaded->subjectIds.value(0)};
    search.dataFolder = dataFolder;
    auto found = reports::searchScores(db, search, progress);
    ASSERT_TRUE(found.ok()) << found.error().description.toStdString();
    ASSERT_EQ(found->outcome, reports::ScoreSearchResult::Outcome::Completed);
    std::map<QString, int> scores;
    for (Recordset& rows = found->rows; !rows.eof(); rows.moveNext())
        scores[rows.text(QStringLiteral("STID")).trimmed()] =
            qRound(rows.value(QStringLiteral("QS1MK")).toDouble());
    std::map<QString, int> expected;
    for (const Candidate& c : Candidates)
        if (!hasDoubleMark(c)) expected[QLatin1String(c.number)] = expectedScore(QLatin1String(c.answers));
    EXPECT_EQ(scores, expected) << found->rows.fieldNames().join(',').toStdString();

    program.state().dataConnection = Connection();
    db.close();
}

INSTANTIATE_TEST_SUITE_P(EachPrintModeAndScan, DesignedSheetRound,
                         testing::Values(Round{PrintMode::Plain, ScanKind::Grey},
                                         Round{PrintMode::Plain, ScanKind::DropOut},
                                         Round{PrintMode::TextLabel, ScanKind::Grey},
                                         Round{PrintMode::TextLabel, ScanKind::DropOut},
                                         Round{PrintMode::TwoColour, ScanKind::Grey},
                                         Round{PrintMode::TwoColour, ScanKind::DropOut},
                                         Round{PrintMode::Both, ScanKind::Grey},
                                         Round{PrintMode::Both, ScanKind::DropOut}),
                         roundName);

// Filled in ball-point and in red pen. Red pen on a drop-out scanner's red
// light is as light as the paper, as the print is: a school that fills in
// red scans in grey or in colour.
INSTANTIATE_TEST_SUITE_P(EachPrintModeInPen, DesignedSheetRound,
                         testing::Values(Round{PrintMode::Plain, ScanKind::Grey, Pen::BallPoint},
                                         Round{PrintMode::Plain, ScanKind::Colour, Pen::BallPoint},
                                         Round{PrintMode::TextLabel, ScanKind::Grey, Pen::BallPoint},
                                         Round{PrintMode::TextLabel, ScanKind::Colour, Pen::BallPoint},
                                         Round{PrintMode::TwoColour, ScanKind::Grey, Pen::BallPoint},
                                         Round{PrintMode::TwoColour, ScanKind::Colour, Pen::BallPoint},
                                         Round{PrintMode::Both, ScanKind::Grey, Pen::BallPoint},
                                         Round{PrintMode::Both, ScanKind::DropOut, Pen::BallPoint},
                                         Round{PrintMode::Plain, ScanKind::Grey, Pen::RedPen},
                                         Round{PrintMode::Plain, ScanKind::Colour, Pen::RedPen},
                                         Round{PrintMode::TextLabel, ScanKind::Grey, Pen::RedPen},
                                         Round{PrintMode::TextLabel, ScanKind::Colour, Pen::RedPen},
                                         Round{PrintMode::TwoColour, ScanKind::Grey, Pen::RedPen},
                                         Round{PrintMode::TwoColour, ScanKind::Colour, Pen::RedPen},
                                         Round{PrintMode::Both, ScanKind::Grey, Pen::RedPen},
                                         Round{PrintMode::Both, ScanKind::Colour, Pen::RedPen}),
                         roundName);

} // namespace
