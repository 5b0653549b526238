#pragma once

// Short ways to the reading template and the read request of a drawn test
// layout, shared by the sheet-reading tests.

#include "SheetGenerator.h"
#include "platform/image/ImageLoader.h"
#include "recognition/ReadingSettings.h"
#include "recognition/SheetGroundwork.h"
#include "recognition/SheetReader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <random>
#include <tuple>
#include <vector>

namespace vendrel::testing {

// The grey a pencil mark of darkness `ink` (0 paper .. 1 black) leaves on
// white paper; the drawing makes it relative to the sheet's own paper.
inline int greyOfInk(double ink)
{
    return int(std::lround(255.0 * (1.0 - ink)));
}

// Firm marks on the candidate number and on questions 1 to `questions`,
// option (q % 5) + 1.
inline std::vector<PencilMark> firmAnswers(double ink, int questions = 12)
{
    std::vector<PencilMark> marks;
    for (int q = 1; q <= questions; ++q)
        marks.push_back({q, q % 5 + 1, 1, greyOfInk(ink), 1.0});
    for (int c = 1; c <= 8; ++c)
        marks.push_back({201, c, c, greyOfInk(ink), 1.0});
    return marks;
}

// The reading template of one drawn layout (its sheet and blocks).
inline Result<ReadingTemplate> templateOfLayout(const TestLayout& layout)
{
    TemplateSource src;
    src.sheets = {layout.sheet};
    src.blocks = layout.blocks;
    return buildReadingTemplate(src);
}

// A request to read the front page of `tmpl` with `settings` as they are
// now; the request keeps a pointer to `settings`.
inline SheetReadRequest readRequest(const ReadingSettings& settings, const ReadingTemplate& tmpl,
                                    ReadMode mode, const QString& fileName)
{
    SheetReadRequest req;
    req.settings = &settings;
    req.page = pageFieldsFor(settings, tmpl.pages[0]);
    req.mode = mode;
    req.fileName = fileName;
    return req;
}

// How the batch loads a page of `tmpl` read with `settings`: at the working
// resolution, its grey copy kept, the corner marks sought where the layout
// has them.
inline SheetLoadOptions batchLoadOptions(const ReadingSettings& settings, const ReadingTemplate& tmpl)
{
    SheetLoadOptions load;
    load.workingDpi = int(settings.dpi);
    load.threshold = settings.blackWhiteThreshold;
    load.keepGreyCopy = true;
    const PageFields page = pageFieldsFor(settings, tmpl.pages[0]);
    load.layoutMarks = {page.sheetWidth / 100, page.sheetHeight / 100};
    return load;
}

// A page filled in the same way every time: question q answered
// `answerOf(q)` (0 blank, 1..5 options A..E), the candidate's digits in
// block 201 and the test's digit at `testColumn` of block 202.
struct FilledAnswerPage
{
    int questions = 0;
    int (*answerOf)(int q) = nullptr;
    const char* candidate = "";
    int testColumn = 1, testDigit = 1;

    std::vector<PencilMark> marks(int level) const
    {
        std::vector<PencilMark> all;
        for (int q = 1; q <= questions; ++q)
            if (answerOf(q) > 0) all.push_back({q, answerOf(q), 1, level, 1.0});
        for (int c = 0; candidate[c]; ++c) {
            const int d = candidate[c] - '0';
            all.push_back({201, c + 1, d == 0 ? 10 : d, level, 1.0});
        }
        all.push_back({202, testColumn, testDigit, level, 1.0});
        return all;
    }

    // Block id to the value the page must read.
    std::map<QString, QString> expectedValues() const
    {
        std::map<QString, QString> v;
        for (int q = 1; q <= questions; ++q)
            v[QString::number(q)] = answerOf(q) ? QString(QChar('A' + answerOf(q) - 1)) : QString();
        v[QStringLiteral("Info")] = QString::fromLatin1(candidate);
        v[QStringLiteral("Info1")] = QString::number(testDigit);
        return v;
    }
};

// One sheet's answers drawn at random: 0 blank, 1..5 the options A..E of
// each question; the candidate and test numbers.
struct RandomAnswers
{
    std::vector<int> options;
    QString candidate;
    int test = 0;
};

inline RandomAnswers randomAnswers(std::mt19937& rng, int questions, int test)
{
    RandomAnswers a;
    a.options.assign(size_t(questions) + 1, 0);
    for (int q = 1; q <= questions; ++q)
        a.options[size_t(q)] = int(rng() % 6); // one question in six left blank
    for (int c = 0; c < 8; ++c)                // a leading zero would be dropped
        a.candidate += QChar(char16_t(c == 0 ? '1' + rng() % 9 : '0' + rng() % 10));
    a.test = test;
    return a;
}

// A value drawn evenly from low to high, in thousandths.
inline double between(std::mt19937& rng, double low, double high)
{
    return low + (high - low) * double(rng() % 1000) / 999.0;
}

// Every bubble a candidate with answers `a` fills: block, column, row. The
// test number takes two columns, "0" then its one digit.
inline std::vector<std::tuple<int, int, int>> filledBubbles(const RandomAnswers& a)
{
    std::vector<std::tuple<int, int, int>> bubbles;
    for (size_t q = 1; q < a.options.size(); ++q)
        if (a.options[q]) bubbles.emplace_back(int(q), a.options[q], 1);
    for (int c = 0; c < a.candidate.size(); ++c) {
        const int digit = a.candidate[c].digitValue();
        bubbles.emplace_back(201, c + 1, digit == 0 ? 10 : digit);
    }
    bubbles.emplace_back(202, 1, 10);
    bubbles.emplace_back(202, 2, a.test);
    return bubbles;
}

// Block id to the value a sheet filled with `a` must read.
inline std::map<QString, QString> expectedValues(const RandomAnswers& a)
{
    std::map<QString, QString> v;
    for (size_t q = 1; q < a.options.size(); ++q)
        v[QString::number(q)] = a.options[q] ? QString(QChar(char16_t('A' + a.options[q] - 1))) : QString();
    v[QStringLiteral("Info")] = a.candidate;
    v[QStringLiteral("Info1")] = QString::number(a.test);
    return v;
}

// The candidate list of a folder: every candidate whose sheet it holds.
class RegisteredCandidates : public IdentifierChecker
{
public:
    QStringList ids;
    Result<std::optional<TestMatch>> findSeriesTest(const QString&, const QString&) override
    {
        return std::optional<TestMatch>{};
    }
    Result<std::optional<CandidateEntry>> findCandidate(const QString& id) override
    {
        if (!ids.contains(id)) return std::optional<CandidateEntry>{};
        return std::optional<CandidateEntry>{CandidateEntry{id, {}}};
    }
    Result<std::optional<EarlierSheet>> findEarlierSheet(const QString&, qint64,
                                                         std::optional<qint64>) override
    {
        return std::optional<EarlierSheet>{};
    }
};

// How a folder of generated sheet files fared when read as the batch reads.
struct SheetTally
{
    int right = 0, setAside = 0, withoutCornerMarks = 0, silentlyWrong = 0;
    QStringList wrongValues, reasons;
    QList<int> codes;
};

// One generated sheet file of a folder, and what it must read.
struct GeneratedSheetFile
{
    int number = 0; // its place in the folder, named in a wrong value
    QString path;
    QString candidate;
    std::map<QString, QString> expected; // block id to value
};

// What a folder's sheets share when read: the layout's rows, the settings,
// how the files load, the test the batch is for.
struct SheetFolderReading
{
    const ReadingTemplate* tmpl = nullptr;
    std::vector<TemplateRow> rows;
    const ReadingSettings* settings = nullptr;
    SheetLoadOptions load;
    qint64 sheetId = 0;
    qint64 testId = 0;
    bool quoteWrongValues = false; // "\"B\" for \"C\"" rather than "B for C"
};

// How the batch reads the sheets of `layout` with `settings` for test
// `testId`; keeps pointers to `tmpl` and `settings`.
inline SheetFolderReading folderReading(const TestLayout& layout, const ReadingTemplate& tmpl,
                                        const ReadingSettings& settings, qint64 testId)
{
    SheetFolderReading reading;
    reading.tmpl = &tmpl;
    reading.rows = tmpl.rowsOfPage(layout.sheet.sheetId);
    reading.settings = &settings;
    reading.load.workingDpi = int(settings.dpi);
    reading.load.threshold = settings.blackWhiteThreshold;
    reading.load.keepGreyCopy = true;
    reading.sheetId = layout.sheet.sheetId;
    reading.testId = testId;
    return reading;
}

// A read as text, all of it, for two reads to be compared.
inline QString readingTrace(const SheetReadResult& r)
{
    QStringList t;
    t << QStringLiteral("issue %1: %2").arg(r.issueCode).arg(r.issueText);
    for (const BlockValue& v : r.values)
        t << QStringLiteral("%1=%2%3").arg(v.blockId, v.value,
                                           v.multiple ? QStringLiteral(" (multiple)") : QString());
    QStringList marks;
    for (const CornerMark& m : r.marks.corners)
        marks << QStringLiteral("%1,%2 %3 (%4,%5)")
                     .arg(m.x)
                     .arg(m.y)
                     .arg(int(m.kind))
                     .arg(m.centreX)
                     .arg(m.centreY);
    t << QStringLiteral("marks ") + marks.join(QStringLiteral("; "));
    t << QStringLiteral("skew %1 %2x%3 %4")
             .arg(r.skew.valid)
             .arg(r.skew.spanX)
             .arg(r.skew.spanY)
             .arg(r.skew.details);
    const SheetTallies& n = r.tallies;
    t << QStringLiteral("tallies %1 %2 [%3] [%4] %5 %6 %7")
             .arg(n.probableCount)
             .arg(n.multipleCount)
             .arg(n.probableBlocks.join(','), n.multipleBlocks.join(','))
             .arg(n.nearCount)
             .arg(n.near5Count)
             .arg(n.near10Count);
    t << QStringLiteral("by hand %1, scale %2, turned %3, info %4 %5")
             .arg(r.marksPlacedByHand)
             .arg(r.markScale)
             .arg(r.halfTurned)
             .arg(r.info2Value)
             .arg(r.info3Value);
    t << QStringLiteral("ids %1 %2 %3 %4")
             .arg(r.formId)
             .arg(r.testId)
             .arg(r.duplicateSerial)
             .arg(r.autoNumbered);
    t << r.logLines;
    return t.join(QLatin1Char('\n'));
}

inline bool samePixels(const SheetRaster& a, const SheetRaster& b)
{
    if (a.width() != b.width() || a.height() != b.height()) return false;
    for (int y = 0; y < a.height(); ++y)
        if (!std::equal(a.row(y), a.row(y) + a.width(), b.row(y))) return false;
    return true;
}

// Reads `image` both ways a batch reads a sheet: everything worked out in
// the read (a copy of the picture), and with the groundwork a load thread
// works out from the picture beforehand. Both must come to the same, to
// the indicators painted into the picture; the second read is returned
// (its picture left in `image`).
inline SheetReadResult readBothWays(SheetReader& reader, SheetRaster& image,
                                    const std::vector<TemplateRow>& rows, SheetReadRequest req)
{
    SheetRaster alone = image;
    const SheetReadResult withoutGroundwork = reader.readSheet(alone, rows, req);
    SheetReadRequest ahead = req;
    ahead.identifiers = {}; // as a load thread has them: none
    const SheetGroundwork groundwork = workOutGroundwork(image, rows, ahead);
    req.groundwork = &groundwork;
    SheetReadResult read = reader.readSheet(image, rows, req);
    EXPECT_EQ(readingTrace(read).toStdString(), readingTrace(withoutGroundwork).toStdString())
        << req.fileName.toStdString();
    EXPECT_TRUE(samePixels(image, alone)) << req.fileName.toStdString();
    return read;
}

// Loads `path` through the image layer and reads it as the batch does in
// `mode` (the identifier checks as a school runs them: registered
// candidates only, the test of the batch), with and without load threads (readBothWays); nothing
// when the file does not load.
inline std::optional<SheetReadResult> readAsTheBatchDoes(SheetReader& reader,
                                                         const SheetFolderReading& folder,
                                                         const QString& path, const QString& candidate,
                                                         ReadMode mode = ReadMode::Auto)
{
    auto sheet = loadSheetImage(path, folder.load);
    EXPECT_TRUE(sheet.ok()) << path.toStdString();
    if (!sheet) return std::nullopt;
    SheetReadRequest req = readRequest(*folder.settings, *folder.tmpl, mode, path);
    req.grey = &sheet->greyCopy;
    RegisteredCandidates registered;
    registered.ids << candidate;
    req.identifiers.checker = &registered;
    req.identifiers.readerType = ReaderType::AnswerSheets;
    req.identifiers.validateCandidates = true;
    req.identifiers.sheetId = folder.sheetId;
    req.identifiers.testId = folder.testId;
    return readBothWays(reader, sheet->raster, folder.rows, req);
}

// Reads `file` as the batch does and counts it in `tally`: without corner
// marks, set aside, right, or silently wrong with each wrong value listed.
inline void readAndTally(SheetReader& reader, const SheetFolderReading& folder,
                         const GeneratedSheetFile& file, SheetTally& tally)
{
    const std::optional<SheetReadResult> read = readAsTheBatchDoes(reader, folder, file.path, file.candidate);
    if (!read) return;
    const SheetReadResult& res = *read;
    if (res.issueCode == IssueCode::NoIndexMarks) {
        ++tally.withoutCornerMarks;
        return;
    }
    if (res.issueCode != 0) {
        ++tally.setAside;
        tally.reasons << res.issueText;
        tally.codes << res.issueCode;
        return;
    }
    const QString wrongValue = folder.quoteWrongValues
                                   ? QStringLiteral("sheet %1 block %2: \"%3\" for \"%4\"")
                                   : QStringLiteral("sheet %1 block %2: %3 for %4");
    bool right = true;
    for (const BlockValue& v : res.values)
        if (v.value != file.expected.at(v.blockId)) {
            right = false;
            tally.wrongValues
                << wrongValue.arg(file.number).arg(v.blockId, v.value, file.expected.at(v.blockId));
        }
    right ? ++tally.right : ++tally.silentlyWrong;
}

} // namespace vendrel::testing
