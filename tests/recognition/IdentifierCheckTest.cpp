// The identifier step of the reader on generated answer sheets: the test
// and candidate checks, duplicates, series mode and the operator's prompt.

#include "RecognitionTestSupport.h"
#include "SheetGenerator.h"
#include "recognition/ReadingSettings.h"
#include "recognition/SheetReader.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <functional>
#include <map>

using namespace vendrel;
using namespace vendrel::testing;

namespace {

// An in-memory register and value store.
class FakeChecker : public IdentifierChecker
{
public:
    std::map<QString, QString> candidates; // id -> name
    std::vector<TestMatch> seriesTests;
    std::map<QString, int> highestSerial; // stored sheets: form id -> highest serial
    int lookups = 0;

    Result<std::optional<TestMatch>> findSeriesTest(const QString& series, const QString& value) override
    {
        ++lookups;
        for (const TestMatch& t : seriesTests)
            if (QString::number(t.testId) == value || QString::number(t.testId) == series + value)
                return std::optional<TestMatch>(t);
        return std::optional<TestMatch>{};
    }
    Result<std::optional<CandidateEntry>> findCandidate(const QString& id) override
    {
        const auto it = candidates.find(id);
        if (it == candidates.end()) return std::optional<CandidateEntry>{};
        return std::optional<CandidateEntry>(CandidateEntry{it->first, it->second});
    }
    Result<std::optional<EarlierSheet>> findEarlierSheet(const QString& formId, qint64,
                                                         std::optional<qint64>) override
    {
        const auto it = highestSerial.find(formId);
        if (it == highestSerial.end()) return std::optional<EarlierSheet>{};
        return std::optional<EarlierSheet>(
            EarlierSheet{it->second, 40 + it->second, QStringLiteral("old.tif")});
    }
};

// An operator who answers the identifier prompt from a script.
class ScriptedPrompt : public OperatorPrompt
{
public:
    std::function<PromptAnswer(IdentifierPromptRequest&)> onIdentifiers;
    std::vector<IdentifierPromptRequest> asked;
    bool stopped = false;
    PromptAnswer alert(const AlertRequest&, SheetRaster&) override { return PromptAnswer::Accept; }
    PromptAnswer verifyValues(const VerificationRequest&, std::vector<BlockValue>&) override
    {
        return PromptAnswer::Accept;
    }
    PromptAnswer askIdentifiers(IdentifierPromptRequest& r) override
    {
        asked.push_back(r);
        if (asked.size() > 5) return PromptAnswer::Skip; // a script that never ends
        return onIdentifiers ? onIdentifiers(r) : PromptAnswer::Skip;
    }
    bool stopRequested() const override { return stopped; }
};

struct Read
{
    SheetReadResult result;
    size_t rowCount = 0;
    int greenPixels = 0; // painted as marked by the read
};

struct ReadSetup
{
    ReadMode mode = ReadMode::Auto;
    const char* candidate = "20260413";
    const char* test = "07";
    std::function<void(IdentifierCheckOptions&)> options;
    std::function<void(ReadingSettings&)> settings;
    std::vector<PencilMark> extraMarks;
    bool withoutCandidateBlock = false; // the candidate block is not named "Info"
    bool withoutTestBlock = false;      // the test block is not named "Info1"
};

Read readWith(const ReadSetup& setup, FakeChecker& checker, OperatorPrompt& prompt)
{
    SheetDrawing d;
    d.layout = answerSheetLayout(4);
    auto digits = [&](int block, const char* text) {
        for (int c = 0; text[c]; ++c) {
            const int v = text[c] - '0';
            d.marks.push_back({block, c + 1, v == 0 ? 10 : v, 20, 1.0});
        }
    };
    digits(201, setup.candidate);
    digits(202, setup.test);
    d.marks.insert(d.marks.end(), setup.extraMarks.begin(), setup.extraMarks.end());
    // The block stays on the page with its marks, under another name.
    if (setup.withoutCandidateBlock)
        for (BlockRow& b : d.layout.blocks)
            if (b.name == QLatin1String("Info")) b.name = QStringLiteral("NUMBER");
    if (setup.withoutTestBlock)
        for (BlockRow& b : d.layout.blocks)
            if (b.name == QLatin1String("Info1")) b.name = QStringLiteral("TESTNO");
    auto tmpl = templateOfLayout(d.layout); // the layout's rows; the checks read answer sheets
    EXPECT_TRUE(tmpl.ok());
    ReadingSettings s;
    if (setup.settings) setup.settings(s);
    SheetReadRequest req = readRequest(s, *tmpl, setup.mode, QStringLiteral("s.tif"));
    req.identifiers.checker = &checker;
    req.identifiers.readerType = ReaderType::AnswerSheets;
    req.identifiers.sheetId = 7001;
    req.identifiers.testId = 7;
    if (setup.options) setup.options(req.identifiers);
    EmptyFieldReader fields;
    SheetReader reader(prompt, fields);
    SheetRaster raster = thresholdImage(drawSheet(d));
    Read r;
    const auto rows = tmpl->rowsOfPage(7001);
    r.rowCount = rows.size();
    r.result = reader.readSheet(raster, rows, req);
    for (int y = 0; y < raster.height(); ++y)
        for (int x = 0; x < raster.width(); ++x)
            r.greenPixels += raster.ink(x, y) == SheetRaster::Green;
    return r;
}

} // namespace

TEST(IdentifierChecks, AutomaticModeTable)
{
    struct Case
    {
        const char* name;
        ReadSetup setup;
        std::function<void(FakeChecker&)> store;
        int code;
        qint64 testId;
        int duplicateSerial;
        bool readToTheEnd;
    };
    const std::vector<Case> cases = {
        {"plain", {}, {}, 0, 7, 0, true},
        {"other test chosen",
         {ReadMode::Auto, "20260413", "07", [](IdentifierCheckOptions& o) { o.testId = 8; }},
         {},
         204,
         7, // the automatic decision takes the test read
         0,
         false},
        {"test length",
         {ReadMode::Auto, "20260413", "07", {}, [](ReadingSettings& s) { s.testIdLength = 3; }},
         {},
         203,
         7,
         0,
         false},
        {"blank candidate", {ReadMode::Auto, "", "07"}, {}, 301, 7, 0, false},
        // "0" counts as blank, but the column's mark makes it 302.
        // "0" counts as blank; with the 0 marked in the last column it is a 302.
        {"zero candidate, last column marked", {ReadMode::Auto, "00000000", "07"}, {}, 302, 7, 0, false},
        {"zero candidate, last column blank", {ReadMode::Auto, "0", "07"}, {}, 301, 7, 0, false},
        {"two marks in a candidate column",
         {ReadMode::Auto, "20260413", "07", {}, {}, {{201, 3, 5, 20, 1.0}}},
         {},
         302,
         7,
         0,
         false},
        {"two marks in a test column",
         {ReadMode::Auto, "20260413", "07", {}, {}, {{202, 2, 3, 20, 1.0}}},
         {},
         202,
         0,
         0,
         false},
        // Kept as read (setting 40 at 1), "00" goes through the checks.
        {"00 is an identifier",
         {ReadMode::Auto, "00", "07", {}, [](ReadingSettings& s) { s.leadingZero = 1; }},
         {},
         0,
         7,
         0,
         true},
        {"candidate length",
         {ReadMode::Auto, "20260413", "07", {}, [](ReadingSettings& s) { s.candidateIdLength = 6; }},
         {},
         305,
         7,
         0,
         false},
        {"not registered",
         {ReadMode::Auto, "20260413", "07", [](IdentifierCheckOptions& o) { o.validateCandidates = true; }},
         {},
         304,
         7,
         0,
         false},
        {"registered",
         {ReadMode::Auto, "20260413", "07", [](IdentifierCheckOptions& o) { o.validateCandidates = true; }},
         [](FakeChecker& c) { c.candidates[QStringLiteral("20260413")] = QStringLiteral("ANA"); },
         0,
         7,
         0,
         true},
        // Serials 0, 1 and 2 stored: the new sheet is number 3, read to the end and not stored.
        {"duplicate",
         {},
         [](FakeChecker& c) { c.highestSerial[QStringLiteral("20260413")] = 2; },
         303,
         7,
         3,
         true},
        // A wrong test and a duplicate: the first code found, both texts.
        {"wrong test and duplicate",
         {ReadMode::Auto, "20260413", "07", [](IdentifierCheckOptions& o) { o.testId = 8; }},
         [](FakeChecker& c) { c.highestSerial[QStringLiteral("20260413")] = 0; },
         204,
         7,
         1,
         false},
        // Series 5: the value 7 finds test 57, and the sheet is stored under 57, not 7.
        {"series",
         {ReadMode::Auto, "20260413", "07",
          [](IdentifierCheckOptions& o) { o.series = QStringLiteral("5"); }},
         [](FakeChecker& c) {
             c.seriesTests = {{57, 7001}};
         },
         0,
         57,
         0,
         true},
        {"series test of another sheet",
         {ReadMode::Auto, "20260413", "07",
          [](IdentifierCheckOptions& o) { o.series = QStringLiteral("5"); }},
         [](FakeChecker& c) {
             c.seriesTests = {{57, 7002}};
         },
         204,
         7,
         0,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeChecker checker;
        if (c.store) c.store(checker);
        AutoModePrompt prompt;
        const Read r = readWith(c.setup, checker, prompt);
        EXPECT_EQ(r.result.issueCode, c.code) << r.result.issueText.toStdString();
        EXPECT_EQ(r.result.testId, c.testId);
        EXPECT_EQ(r.result.duplicateSerial, c.duplicateSerial);
        EXPECT_EQ(r.result.values.size() == r.rowCount, c.readToTheEnd);
        if (c.code == 0) {
            EXPECT_EQ(r.result.formId, QString::fromLatin1(c.setup.candidate));
        }
    }
}

TEST(IdentifierChecks, TextsOfTwoIssuesAreJoined)
{
    FakeChecker checker;
    checker.highestSerial[QStringLiteral("20260413")] = 0;
    checker.candidates[QStringLiteral("20260413")] = QString(); // no name: "-"
    AutoModePrompt prompt;
    const Read r = readWith(
        {ReadMode::Auto, "20260413", "07", [](IdentifierCheckOptions& o) { o.testId = 8; }}, checker, prompt);
    EXPECT_EQ(r.result.issueText, QStringLiteral("A) INVALID TEST OF CANDIDATE [s.tif]\r\nB) DUPLICATE ID OF "
                                                 "CANDIDATE [s.tif]\r\n- [20260413]"));
}

TEST(IdentifierChecks, AlertModeLetsTheOperatorCorrectTheTest)
{
    FakeChecker checker;
    ScriptedPrompt prompt;
    prompt.onIdentifiers = [](IdentifierPromptRequest& r) {
        r.testText = QStringLiteral("8");
        return PromptAnswer::Accept;
    };
    const Read r =
        readWith({ReadMode::Alert, "20260413", "07", [](IdentifierCheckOptions& o) { o.testId = 8; }},
                 checker, prompt);
    ASSERT_EQ(prompt.asked.size(), size_t(1));
    EXPECT_EQ(prompt.asked[0].tag, IdentifierPromptTag::ReadError);
    EXPECT_EQ(prompt.asked[0].testText, QStringLiteral("7"));
    EXPECT_EQ(prompt.asked[0].candidateText, QStringLiteral("20260413"));
    EXPECT_TRUE(prompt.asked[0].testFieldEnabled);
    EXPECT_EQ(r.result.issueCode, 0);
    EXPECT_EQ(r.result.values.size(), r.rowCount);
    EXPECT_EQ(r.result.issueText,
              QStringLiteral("INVALID TEST OF CANDIDATE [s.tif], MANUAL ID: 20260413 [20260413]"));
}

TEST(IdentifierChecks, SkipAndStopEndTheSheetUnstored)
{
    struct Case
    {
        const char* name;
        ReadMode mode;
        bool stop;
        bool duplicate;
        int code;
        const char* text;
    };
    const std::vector<Case> cases = {
        {"review skipped", ReadMode::Manual, false, false, 103, "SHEET SKIPPED [s.tif]"},
        {"review stopped", ReadMode::Manual, true, false, 103, "SHEET SKIPPED [s.tif]"},
        {"error skipped", ReadMode::Alert, false, false, 104,
         "INVALID TEST OF CANDIDATE [s.tif], SHEET SKIPPED"},
        {"error stopped", ReadMode::Alert, true, false, 104, "INVALID TEST OF CANDIDATE [s.tif]"},
        {"duplicate skipped", ReadMode::Alert, false, true, 303,
         "A) INVALID TEST OF CANDIDATE [s.tif]\r\nB) DUPLICATE ID OF CANDIDATE [s.tif], SHEET SKIPPED"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeChecker checker;
        if (c.duplicate) checker.highestSerial[QStringLiteral("20260413")] = 0;
        ScriptedPrompt prompt;
        prompt.onIdentifiers = [&](IdentifierPromptRequest&) {
            prompt.stopped = c.stop;
            return PromptAnswer::Skip;
        };
        const Read r = readWith({c.mode, "20260413", "07", [](IdentifierCheckOptions& o) { o.testId = 8; }},
                                checker, prompt);
        EXPECT_EQ(r.result.issueCode, c.code);
        EXPECT_EQ(r.result.issueText, QString::fromLatin1(c.text));
        EXPECT_LT(r.result.values.size(), r.rowCount);
    }
}

// With SKIP TEST the test row only carries the fixed test: a candidate
// read before is put to the operator once, and skipped there, its issue
// is given once.
TEST(IdentifierChecks, WithTheTestFixedASkippedDuplicateIsAskedOnce)
{
    FakeChecker checker;
    checker.highestSerial[QStringLiteral("20260413")] = 0;
    ScriptedPrompt prompt;
    prompt.onIdentifiers = [](IdentifierPromptRequest&) { return PromptAnswer::Skip; };
    const Read r = readWith(
        {ReadMode::Alert, "20260413", "07", [](IdentifierCheckOptions& o) { o.skipTestCheck = true; }},
        checker, prompt);
    ASSERT_EQ(prompt.asked.size(), size_t(1));
    EXPECT_EQ(prompt.asked[0].tag, IdentifierPromptTag::Duplicate);
    EXPECT_EQ(r.result.issueCode, IssueCode::DuplicateId);
    EXPECT_EQ(r.result.issueText.count(QStringLiteral("DUPLICATE ID OF CANDIDATE")), 1)
        << r.result.issueText.toStdString();
}

TEST(IdentifierChecks, ManualReviewShowsBothIdentifiers)
{
    FakeChecker checker;
    ScriptedPrompt prompt;
    prompt.onIdentifiers = [](IdentifierPromptRequest& r) {
        r.candidateText = QStringLiteral("ABC-1");
        return PromptAnswer::Accept;
    };
    const Read r = readWith({ReadMode::Manual}, checker, prompt);
    ASSERT_EQ(prompt.asked.size(), size_t(1));
    EXPECT_EQ(prompt.asked[0].tag, IdentifierPromptTag::Review);
    EXPECT_EQ(prompt.asked[0].prompt, QStringLiteral("ENTER CANDIDATE ID AND TEST ID!"));
    EXPECT_EQ(r.result.issueCode, 0);
    EXPECT_EQ(r.result.formId, QStringLiteral("ABC-1"));
    EXPECT_EQ(r.result.issueText, QStringLiteral("MANUAL ID: ABC-1 [20260413]"));
}

// The manual review's text and test box follow how the test is settled:
// fixed by SKIP TEST, the box shows the batch's test and what is typed
// there is not used; with a test given at the start, or none, the box
// shows the test read from the sheet. The test box takes typing unless
// SKIP TEST fixes the test of answer sheets or the layout has no test block.
TEST(IdentifierChecks, TheReviewPromptFollowsHowTheTestIsSettled)
{
    struct Case
    {
        const char* name;
        bool skipTest;
        qint64 defaultTest;
        const char* prompt;
        const char* testShown;
        bool testEnabled;
        ReaderType reader = ReaderType::AnswerSheets;
        bool withoutTestBlock = false;
    };
    const Case cases[] = {
        {"test fixed by SKIP TEST", true, 0, "ENTER CANDIDATE ID!", "7", false},
        {"test given at the start", false, 8, "ENTER CANDIDATE ID!", "9", true},
        {"test read from the sheet", false, 0, "ENTER CANDIDATE ID AND TEST ID!", "9", true},
        {"forms: SKIP TEST fixes nothing", true, 0, "ENTER CANDIDATE ID AND TEST ID!", "9", true,
         ReaderType::Forms},
        {"no test block on the layout", false, 8, "ENTER CANDIDATE ID!", "8", false, ReaderType::AnswerSheets,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeChecker checker;
        ScriptedPrompt prompt;
        // Typed over the fixed test, something no test check would pass.
        prompt.onIdentifiers = [&c](IdentifierPromptRequest& r) {
            if (c.skipTest && r.tag == IdentifierPromptTag::Review) r.testText = QStringLiteral("55");
            return PromptAnswer::Accept;
        };
        ReadSetup setup{ReadMode::Manual, "20260413", "9", [&c](IdentifierCheckOptions& o) {
                            o.skipTestCheck = c.skipTest;
                            o.defaultTestId = c.defaultTest;
                            o.readerType = c.reader;
                        }};
        setup.withoutTestBlock = c.withoutTestBlock;
        const Read r = readWith(setup, checker, prompt);
        ASSERT_GE(prompt.asked.size(), size_t(1));
        EXPECT_EQ(prompt.asked[0].tag, IdentifierPromptTag::Review);
        EXPECT_EQ(prompt.asked[0].prompt, QString::fromLatin1(c.prompt));
        EXPECT_EQ(prompt.asked[0].testText, QString::fromLatin1(c.testShown));
        EXPECT_EQ(prompt.asked[0].testFieldEnabled, c.testEnabled);
        if (c.skipTest && c.reader == ReaderType::AnswerSheets) {
            EXPECT_EQ(r.result.issueCode, 0) << r.result.issueText.toStdString();
            EXPECT_EQ(r.result.testId, 7);
        }
    }
}

TEST(IdentifierChecks, AutomaticNumberingLeavesTheNumberToTheStore)
{
    FakeChecker checker;
    AutoModePrompt prompt;
    const Read r = readWith({ReadMode::Auto, "20260413", "07", {}, [](ReadingSettings& s) { s.autoId = 1; }},
                            checker, prompt);
    EXPECT_EQ(r.result.issueCode, 0);
    EXPECT_TRUE(r.result.autoNumbered);
    EXPECT_TRUE(r.result.formId.isEmpty());
    // The candidate block marked on the sheet is not read at all: it has no
    // value and nothing is painted over it.
    const auto info = std::find_if(r.result.values.begin(), r.result.values.end(),
                                   [](const BlockValue& v) { return v.blockId == QLatin1String("Info"); });
    ASSERT_NE(info, r.result.values.end());
    EXPECT_EQ(info->value, QString());
    const Read unmarked =
        readWith({ReadMode::Auto, "", "07", {}, [](ReadingSettings& s) { s.autoId = 1; }}, checker, prompt);
    EXPECT_GT(r.greenPixels, 0);
    EXPECT_EQ(r.greenPixels, unmarked.greenPixels);
}

// What the operator types at the review prompt goes through the checks as a
// read value would: cut to 50 characters first, then validated against the
// register and compared with the sheets stored before. A candidate that is
// both unregistered and read before is told as read before only.
TEST(IdentifierChecks, ATypedCandidateIsCutAndCheckedAsARead)
{
    const QString sixty = QString(QLatin1Char('7')).repeated(60);
    const QString fifty = sixty.left(50);
    struct Case
    {
        const char* name;
        ReadMode mode;
        QString typed;
        bool validate;
        bool storedBefore; // the typed (cut) identifier was stored before
        int code;
        QString formId;
    };
    const Case cases[] = {
        {"60 typed, 50 kept", ReadMode::Manual, sixty, false, false, 0, fifty},
        {"60 typed, the cut one read before", ReadMode::Manual, sixty, false, true, IssueCode::DuplicateId,
         fifty},
        {"unregistered and read before", ReadMode::Auto, QString(), true, true, IssueCode::DuplicateId,
         QString()},
        {"unregistered only", ReadMode::Auto, QString(), true, false, IssueCode::UnknownCandidate, QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeChecker checker;
        const QString key = c.typed.isEmpty() ? QStringLiteral("20260413") : fifty;
        if (c.storedBefore) checker.highestSerial[key] = 0;
        ScriptedPrompt prompt;
        prompt.onIdentifiers = [&c](IdentifierPromptRequest& r) {
            if (r.tag != IdentifierPromptTag::Review) return PromptAnswer::Skip;
            r.candidateText = c.typed;
            return PromptAnswer::Accept;
        };
        const Read r = readWith({c.mode, "20260413", "07",
                                 [&c](IdentifierCheckOptions& o) { o.validateCandidates = c.validate; }},
                                checker, prompt);
        if (c.mode == ReadMode::Auto) {
            EXPECT_EQ(r.result.issueCode, c.code) << r.result.issueText.toStdString();
            EXPECT_EQ(r.result.issueText.contains(QStringLiteral("INVALID CANDIDATE ID")),
                      c.code == IssueCode::UnknownCandidate)
                << r.result.issueText.toStdString();
            continue;
        }
        if (c.code == 0) {
            EXPECT_EQ(r.result.issueCode, 0) << r.result.issueText.toStdString();
            EXPECT_EQ(r.result.formId, c.formId);
        } else {
            // The typed identifier read before is put to the operator again.
            ASSERT_EQ(prompt.asked.size(), size_t(2));
            EXPECT_EQ(prompt.asked[1].tag, IdentifierPromptTag::Duplicate);
            EXPECT_EQ(prompt.asked[1].candidateText, c.formId);
        }
    }
}

// A layout with a test-number block but no candidate-number block: there is
// no candidate identifier to read, so in read mode a sheet whose test is
// right is set aside as blank, though its numbered block holds a number.
TEST(IdentifierChecks, WithoutACandidateBlockEverySheetIsBlank)
{
    FakeChecker checker;
    AutoModePrompt prompt;
    ReadSetup setup{ReadMode::Auto, "20260413", "07"};
    setup.withoutCandidateBlock = true;
    const Read r = readWith(setup, checker, prompt);
    EXPECT_EQ(r.result.issueCode, IssueCode::BlankId) << r.result.issueText.toStdString();
    EXPECT_TRUE(r.result.formId.isEmpty());
    // The same sheet with its block named "Info" is read.
    setup.withoutCandidateBlock = false;
    const Read named = readWith(setup, checker, prompt);
    EXPECT_EQ(named.result.issueCode, 0) << named.result.issueText.toStdString();
    EXPECT_EQ(named.result.formId, QStringLiteral("20260413"));
}

// The words of each blank or doubly marked identifier, with the file's name
// (the test's blank alone without the blank after it).
TEST(IdentifierChecks, BlankAndDoublyMarkedIdentifiersSayWhich)
{
    struct Case
    {
        const char* name;
        ReadSetup setup;
        int code;
        const char* text;
    };
    const Case cases[] = {
        {"blank test",
         {ReadMode::Auto, "20260413", ""},
         IssueCode::BlankTest,
         "BLANK OR ZERO TEST OF CANDIDATE [s.tif]"},
        {"two marks in a test column",
         {ReadMode::Auto, "20260413", "07", {}, {}, {{202, 2, 3, 20, 1.0}}},
         IssueCode::MultipleInTest,
         "MULTIPLE FILLED IN COLUMN OF TEST [s.tif] "},
        {"blank candidate", {ReadMode::Auto, "", "07"}, IssueCode::BlankId, "BLANK OR ZERO ID [s.tif] "},
        {"two marks in a candidate column",
         {ReadMode::Auto, "20260413", "07", {}, {}, {{201, 3, 5, 20, 1.0}}},
         IssueCode::MultipleInId,
         "MULTIPLE FILLED IN COLUMN OF ID [s.tif] "},
        // A form takes its test unchecked, but not one a double mark emptied.
        {"forms: two marks in a test column",
         {ReadMode::Auto,
          "20260413",
          "07",
          [](IdentifierCheckOptions& o) {
              o.readerType = ReaderType::Forms;
              o.testId = 0;
          },
          {},
          {{202, 2, 3, 20, 1.0}}},
         IssueCode::MultipleInTest,
         "MULTIPLE FILLED IN COLUMN OF TEST [s.tif] "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeChecker checker;
        AutoModePrompt prompt;
        const Read r = readWith(c.setup, checker, prompt);
        EXPECT_EQ(r.result.issueCode, c.code);
        EXPECT_EQ(r.result.issueText, QString::fromLatin1(c.text));
    }
}
