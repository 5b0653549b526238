// Candidate and test numbers of which the reader did not see every digit:
// a mark the scan lost (a column left without a mark between marked ones)
// or a mark it doubts (a column whose only ink is a doubtful bubble). The
// digits left are another number: such a sheet gets the wrong-length code
// of its identifier and goes to the operator or is set aside, and no
// number the candidate did not write is ever stored. Each row draws a sheet
// with its own seed and reads it as the batch does, with the grey picture.

#include "RecognitionTestSupport.h"
#include "SheetGenerator.h"
#include "recognition/ReadingSettings.h"
#include "recognition/SheetReader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

using namespace vendrel;
using namespace vendrel::testing;

namespace {

constexpr int kQuestions = 6;
constexpr qint64 kSheetId = 7001;

// The answer sheet with a test block of four columns.
TestLayout fourDigitTestLayout()
{
    TestLayout l = answerSheetLayout(kQuestions);
    for (BlockRow& b : l.blocks)
        if (b.blockId == 202) b.hor = 4;
    return l;
}

// A number as written and as scanned, a character per column: the digit
// the candidate wrote or ' ' for a column left blank; in `lost`, 'x' where
// the scan lost the mark (nothing of it is left), '?' where only a small
// part of it is left (a doubt), anything else where it was scanned whole.
struct WrittenNumber
{
    const char* digits = "";
    const char* lost = "";
};

// Draws a number's marks into block `blockId`: digit d in row d (0 in row 10).
void drawNumber(std::vector<PencilMark>& marks, int blockId, const WrittenNumber& number)
{
    const size_t lostLength = std::strlen(number.lost);
    for (int c = 0; number.digits[c]; ++c) {
        if (number.digits[c] == ' ') continue;
        const char how = size_t(c) < lostLength ? number.lost[c] : '.';
        if (how == 'x') continue;
        const int d = number.digits[c] - '0';
        // A doubt: the first quarter of the bubble pencilled, the rest clean.
        marks.push_back({blockId, c + 1, d == 0 ? 10 : d, greyOfInk(0.85), how == '?' ? 0.25 : 1.0});
    }
}

// An operator who takes the prompt's texts as they come, or types the
// numbers the candidate wrote.
class TypingPrompt : public AutoModePrompt
{
public:
    QString typedCandidate, typedTest; // empty: leave the field as shown
    std::vector<IdentifierPromptRequest> asked;
    PromptAnswer askIdentifiers(IdentifierPromptRequest& r) override
    {
        asked.push_back(r);
        if (asked.size() > 3) return PromptAnswer::Skip; // the same doubt, asked again and again
        if (!typedCandidate.isEmpty()) r.candidateText = typedCandidate;
        if (!typedTest.isEmpty()) r.testText = typedTest;
        return PromptAnswer::Accept;
    }
};

// The store of earlier sheets and the candidate list a row reads against.
class CandidateList : public RegisteredCandidates
{
public:
    QStringList storedBefore;
    Result<std::optional<EarlierSheet>> findEarlierSheet(const QString& formId, qint64,
                                                         std::optional<qint64>) override
    {
        if (!storedBefore.contains(formId)) return std::optional<EarlierSheet>{};
        return std::optional<EarlierSheet>(EarlierSheet{0, 11, QStringLiteral("earlier.tif")});
    }
};

struct SheetSetup
{
    WrittenNumber candidate{"89550443", ""};
    WrittenNumber test{"0875", ""};
    std::function<void(ReadingSettings&)> settings;
    std::function<void(IdentifierCheckOptions&)> options;
    std::function<void(CandidateList&)> registered;
    ReadMode mode = ReadMode::Auto;
    ReadPurpose purpose = ReadPurpose::Read;
    unsigned seed = 1;
};

SheetReadResult readSheet(const SheetSetup& setup, OperatorPrompt& prompt)
{
    SheetDrawing d;
    d.layout = fourDigitTestLayout();
    d.dpi = 150;
    d.scan.noiseSigma = 4;
    d.scan.seed = setup.seed;
    for (int q = 1; q <= kQuestions; ++q)
        d.marks.push_back({q, q % 5 + 1, 1, greyOfInk(0.85), 1.0});
    drawNumber(d.marks, 201, setup.candidate);
    drawNumber(d.marks, 202, setup.test);
    auto tmpl = templateOfLayout(d.layout);
    EXPECT_TRUE(tmpl.ok());
    if (!tmpl) return {};
    ReadingSettings s;
    s.dpi = d.dpi;
    applySkipThreshold(s, QStringLiteral("0,15"));
    s.leadingZero = 1; // numbers kept as written: the test 0875 stays 0875
    if (setup.settings) setup.settings(s);
    const GreyImage grey = drawSheet(d);
    SheetRaster raster = thresholdImage(grey, s.blackWhiteThreshold);
    SheetReadRequest req = readRequest(s, *tmpl, setup.mode, QStringLiteral("s.jpg"));
    req.grey = &grey;
    req.purpose = setup.purpose;
    CandidateList list;
    if (setup.registered) setup.registered(list);
    req.identifiers.checker = &list;
    req.identifiers.readerType = ReaderType::AnswerSheets;
    req.identifiers.sheetId = kSheetId;
    req.identifiers.testId = 875;
    if (setup.options) setup.options(req.identifiers);
    EmptyFieldReader fields;
    std::vector<TemplateRow> rows = tmpl->rowsOfPage(kSheetId);
    if (setup.purpose == ReadPurpose::Sort)
        std::erase_if(rows, [](const TemplateRow& row) { return row.blockId != QLatin1String("Info1"); });
    return SheetReader(prompt, fields).readSheet(raster, rows, req);
}

QString valueOf(const SheetReadResult& res, const char* blockId)
{
    for (const BlockValue& v : res.values)
        if (v.blockId == QLatin1String(blockId)) return v.value;
    return {};
}

} // namespace

TEST(IdentifierDigits, ADigitLostIsNeverAShorterNumber)
{
    struct Case
    {
        const char* name;
        SheetSetup setup;
        int code;
        const char* storedCandidate; // when the sheet is read (code 0)
        const char* storedTest;
    };
    auto candidateLength = [](int n) { return [n](ReadingSettings& s) { s.candidateIdLength = n; }; };
    auto zeroRule = [](int n) { return [n](ReadingSettings& s) { s.leadingZero = n; }; };
    const std::vector<Case> cases = {
        {"written in full", {}, 0, "89550443", "0875"},
        {"written in full, lengths set",
         {.settings =
              [](ReadingSettings& s) {
                  s.candidateIdLength = 8;
                  s.testIdLength = 4;
              }},
         0,
         "89550443",
         "0875"},
        // The reported sheets: 89550443 read as 8950443, 23280712 as 272.
        {"candidate, third digit lost", {.candidate = {"89550443", "..x"}}, 305},
        {"candidate, five digits lost", {.candidate = {"23280712", ".xxxx.x."}}, 305},
        {"candidate, two digits lost", {.candidate = {"89550443", "..x..x"}}, 305},
        {"candidate, first digit doubtful", {.candidate = {"89550443", "?"}}, 305},
        {"candidate, last digit doubtful", {.candidate = {"89550443", ".......?"}}, 305},
        {"candidate, middle digit doubtful", {.candidate = {"89550443", "...?"}}, 305},
        // A column lost at the end leaves a number of the right shape:
        // setting 7 tells it from a shorter number.
        {"candidate, last digit lost, length 8",
         {.candidate = {"89550443", ".......x"}, .settings = candidateLength(8)},
         305},
        // Setting 7 asks for 7 digits, and 7 are left: still not the number written.
        {"candidate, middle digit lost, length 7",
         {.candidate = {"89550443", "....x"}, .settings = candidateLength(7)},
         305},
        // The digits left are a registered candidate, or one stored before:
        // neither is looked up.
        {"candidate lost a digit, the rest registered",
         {.candidate = {"89550443", "..x"},
          .options = [](IdentifierCheckOptions& o) { o.validateCandidates = true; },
          .registered = [](CandidateList& r) { r.ids << QStringLiteral("8950443"); }},
         305},
        {"candidate lost a digit, the rest stored before",
         {.candidate = {"89550443", "..x"},
          .registered = [](CandidateList& r) { r.storedBefore << QStringLiteral("8950443"); }},
         305},
        // Columns the candidate left blank before the number: the
        // leading-zero rule, as before.
        {"candidate written from the second column", {.candidate = {" 9550443", ""}}, 0, "9550443", "0875"},
        {"candidate from the second column, zeros filled",
         {.candidate = {" 9550443", ""}, .settings = zeroRule(2)},
         0,
         "09550443",
         "0875"},
        {"test, second digit lost", {.test = {"0875", ".x"}}, 203},
        {"test, two digits lost", {.test = {"0875", ".x.x"}}, 203}, // the reported 0875 read as 07
        {"test, first digit doubtful", {.test = {"0875", "?"}}, 203},
        {"test, last digit doubtful", {.test = {"0875", "...?"}}, 203},
        {"test lost a digit, length 3",
         {.test = {"0875", "..x"}, .settings = [](ReadingSettings& s) { s.testIdLength = 3; }},
         203},
        // A test number the candidate wrote from the second column.
        {"test written from the second column",
         {.test = {" 875", ""}, .settings = zeroRule(0)},
         0,
         "89550443",
         "875"},
    };
    unsigned seed = 880;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SheetSetup setup = c.setup;
        setup.seed = ++seed;
        AutoModePrompt prompt;
        const SheetReadResult res = readSheet(setup, prompt);
        EXPECT_EQ(res.issueCode, c.code) << res.issueText.toStdString();
        if (c.code == 305) {
            EXPECT_TRUE(res.issueText.startsWith(QStringLiteral("INVALID ID LENGTH OF CANDIDATE[")))
                << res.issueText.toStdString();
        }
        if (c.code == 203) {
            EXPECT_TRUE(res.issueText.startsWith(QStringLiteral("INVALID TEST ID LENGTH OF CANDIDATE[")))
                << res.issueText.toStdString();
        }
        if (c.code != 0) continue;
        EXPECT_EQ(res.formId, QString::fromLatin1(c.storedCandidate));
        EXPECT_EQ(valueOf(res, "Info"), QString::fromLatin1(c.storedCandidate));
        EXPECT_EQ(valueOf(res, "Info1"), QString::fromLatin1(c.storedTest));
        EXPECT_EQ(res.testId, 875);
    }
}

// Outside the automatic mode the sheet goes to the identifier prompt, as a
// number of the wrong length does: the digits left come back unchanged
// and are refused again; the number the operator types is stored.
TEST(IdentifierDigits, TheOperatorTypesTheNumberALostDigitHid)
{
    const SheetSetup lostCandidate{.candidate = {"89550443", "..x"}, .mode = ReadMode::Alert};
    {
        TypingPrompt keeps;
        const SheetReadResult res = readSheet(lostCandidate, keeps);
        ASSERT_FALSE(keeps.asked.empty());
        EXPECT_EQ(keeps.asked[0].tag, IdentifierPromptTag::ReadError);
        EXPECT_EQ(keeps.asked[0].candidateText, QStringLiteral("8950443"));
        EXPECT_EQ(keeps.asked[0].candidateDigitLost, QStringLiteral("8950443"));
        EXPECT_FALSE(keeps.asked[0].testDigitLost.has_value());
        EXPECT_GT(keeps.asked.size(), size_t(1)); // continued unchanged: asked again
        EXPECT_NE(res.issueCode, 0);              // until skipped: not stored
    }
    {
        TypingPrompt types;
        types.typedCandidate = QStringLiteral("89550443");
        const SheetReadResult res = readSheet(lostCandidate, types);
        EXPECT_EQ(types.asked.size(), size_t(1));
        EXPECT_EQ(res.issueCode, 0) << res.issueText.toStdString();
        EXPECT_EQ(res.formId, QStringLiteral("89550443"));
    }
    {
        TypingPrompt types;
        types.typedTest = QStringLiteral("0875");
        const SheetReadResult res =
            readSheet({.test = {"0875", ".x.x"}, .mode = ReadMode::Alert, .seed = 7}, types);
        ASSERT_EQ(types.asked.size(), size_t(1));
        EXPECT_EQ(types.asked[0].testText, QStringLiteral("07"));
        EXPECT_EQ(types.asked[0].testDigitLost, QStringLiteral("07"));
        EXPECT_EQ(res.issueCode, 0) << res.issueText.toStdString();
        EXPECT_EQ(res.testId, 875);
    }
}

// Sorting files a sheet under the test read; one whose test lost a digit
// is set aside instead. The forms reader takes the test read unchecked,
// but not the digits left of one.
TEST(IdentifierDigits, SortingAndFormsNeverTakeTheDigitsLeft)
{
    AutoModePrompt prompt;
    const SheetReadResult sorted = readSheet({.purpose = ReadPurpose::Sort, .seed = 3}, prompt);
    EXPECT_EQ(sorted.issueCode, IssueCode::BlankTest); // sorting's own code: the test was read
    EXPECT_EQ(sorted.testId, 875);
    const SheetReadResult lost =
        readSheet({.test = {"0875", ".x"}, .purpose = ReadPurpose::Sort, .seed = 4}, prompt);
    EXPECT_EQ(lost.issueCode, IssueCode::TestIdLength) << lost.issueText.toStdString();

    auto forms = [](IdentifierCheckOptions& o) { o.readerType = ReaderType::Forms; };
    const SheetReadResult form = readSheet({.options = forms, .seed = 5}, prompt);
    EXPECT_EQ(form.issueCode, 0) << form.issueText.toStdString();
    const SheetReadResult formLost = readSheet({.test = {"0875", ".x"}, .options = forms, .seed = 6}, prompt);
    EXPECT_EQ(formLost.issueCode, IssueCode::TestIdLength) << formLost.issueText.toStdString();
}
