// The export button: the file names the three document kinds share, which
// kind the setting picks, the stop button, a failing writer, and where the
// Word and drawing documents place the canvas's elements.

#include "designer/LayoutExportCommand.h"
#include "core/MessageBox.h"
#include "core/RunState.h"

#include "designer/CanvasEdits.h"
#include "designer/DesignerState.h"
#include "designer/DesignerTestSupport.h"
#include "designer/ElementOptions.h"
#include "designer/ElementSizes.h"
#include "platform/OfficeTestUtil.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QRegularExpression>
#include <QSet>
#include <QSvgRenderer>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>

namespace vendrel {
namespace {

using Outcome = LayoutExportResult::Outcome;

LayoutDocument sampleLayout()
{
    LayoutDocument doc = newLayoutDocument(*pagePreset(0), 100, 100);
    doc.geometry.sheetId = 1234005;
    doc.geometry.title = " Exam A ";
    return doc;
}

// A layout with `count` bubble blocks of 2 x 3 bubbles down the grid.
LayoutDocument layoutWithBubbleBlocks(int count)
{
    LayoutDocument doc = sampleLayout();
    for (int i = 0; i < count; ++i)
        doc.blocks.push_back(
            test::blockAtCell(doc, i + 1, QStringLiteral("QUESTION"), 0, 2, 1 + 3 * i, 2, 3));
    return doc;
}

class RecordingProgress : public ProgressObserver
{
public:
    void progress(int done, int, const QString&) override
    {
        if (done == 0) {
            ++starts;
            if (onStart) onStart(starts);
        }
        shown = true;
    }
    void finished() override { shown = false; }

    int starts = 0;
    bool shown = false;
    std::function<void(int)> onStart;
};

// An element's left, top, width and height on the canvas.
template <typename Element> void expectTwips(const Element& e, const std::array<float, 4>& place)
{
    EXPECT_FLOAT_EQ(e.left, place[0]);
    EXPECT_FLOAT_EQ(e.top, place[1]);
    EXPECT_FLOAT_EQ(e.width, place[2]);
    EXPECT_FLOAT_EQ(e.height, place[3]);
}

class ExportCommand : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    LayoutExportOptions options(int kind) const
    {
        LayoutExportOptions o;
        o.exportKind = kind;
        o.dataFolder = dir.path() + QLatin1Char('/');
        o.now = QDateTime(QDate(2026, 3, 25), QTime(14, 7));
        return o;
    }
    QStringList files() const { return QDir(dir.path()).entryList(QDir::Files, QDir::Name); }

    QTemporaryDir dir;
    test::ScriptedMessages messages;
    MessageBoxLayoutOperator who;
    LayoutExportCommand command;
};

TEST_F(ExportCommand, EachKindWritesItsDocumentAndAsksToOpenIt)
{
    const LayoutDocument doc = layoutWithBubbleBlocks(2);
    struct Case
    {
        int kind;
        const char* extension;
        const char* starts; // the first bytes of the file
    } cases[] = {{0, ".svg", "<?xml"}, {1, ".docx", "PK"}, {2, ".svg", "<?xml"}, {3, ".svg", "<?xml"}};
    for (const Case& c : cases) {
        QTemporaryDir folder;
        LayoutExportOptions o = options(c.kind);
        o.dataFolder = folder.path() + QLatin1Char('/');
        messages.shown.clear();
        messages.answer(MessageAnswer::No);
        const LayoutExportResult result = command.click(doc, true, o, who);
        ASSERT_EQ(result.outcome, Outcome::Written) << c.kind;
        EXPECT_EQ(result.path,
                  o.dataFolder + QStringLiteral("1234005 Exam A 2503") + QLatin1String(c.extension));
        EXPECT_FALSE(result.openRequested);
        QFile file(result.path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << c.kind;
        const QByteArray bytes = file.readAll();
        EXPECT_TRUE(bytes.startsWith(c.starts)) << c.kind;
        // Kind 0 is the designer's own SVG document (the one stored with the
        // layout); the drawing kinds write the drawing, which is another.
        bool stop = false;
        EXPECT_EQ(bytes == layoutSvgDocument(doc, o.svg, stop), c.kind == 0) << c.kind;
        ASSERT_EQ(messages.shown.size(), 1) << c.kind;
        EXPECT_TRUE(messages.shown[0].text.contains(result.path));
        EXPECT_TRUE(messages.shown[0].text.endsWith(QStringLiteral("DO YOU WANT OPEN FILE?")));
        EXPECT_FALSE(command.running());
    }
}

TEST_F(ExportCommand, TheSecondExportOfADayTakesTheMinuteAndAThirdReplacesIt)
{
    const LayoutDocument doc = layoutWithBubbleBlocks(1);
    for (int kind : {1, 2}) {
        QTemporaryDir folder;
        LayoutExportOptions o = options(kind);
        o.dataFolder = folder.path() + QLatin1Char('/');
        const QString extension = kind == 1 ? QStringLiteral(".docx") : QStringLiteral(".svg");
        QStringList paths;
        for (int i = 0; i < 3; ++i)
            paths << command.click(doc, true, o, who).path;
        EXPECT_EQ(paths[0], o.dataFolder + QStringLiteral("1234005 Exam A 2503") + extension);
        EXPECT_EQ(paths[1], o.dataFolder + QStringLiteral("1234005 Exam A 2503 1407") + extension);
        EXPECT_EQ(paths[2], paths[1]);
        EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files).size(), 2) << "no temporary file is left";
    }
}

TEST_F(ExportCommand, AnUnsavedLayoutIsRefused)
{
    for (int kind : {0, 1, 2}) {
        messages.shown.clear();
        EXPECT_EQ(command.click(layoutWithBubbleBlocks(1), false, options(kind), who).outcome,
                  Outcome::NotSaved);
        ASSERT_EQ(messages.texts(), QStringList{QStringLiteral("DESIGN NOT SAVED!")});
    }
    EXPECT_TRUE(files().isEmpty());
}

// The second click arrives while the fifth block is drawn (the window lets
// pending events run from its progress bars): the button reads STOP, the
// click only stops, and the document keeps the four blocks finished.
TEST_F(ExportCommand, StopDuringTheFifthOfTenBlocksKeepsTheFirstFour)
{
    const LayoutDocument doc = layoutWithBubbleBlocks(10);
    const LayoutExportOptions o = options(0);
    std::vector<bool> runningStates;
    command.runningChanged = [&](bool running) { runningStates.push_back(running); };
    RecordingProgress cells;
    Outcome secondClick = Outcome::Failed;
    QString captionWhileRunning;
    cells.onStart = [&](int block) {
        if (block != 5) return;
        captionWhileRunning = command.buttonCaption();
        secondClick = command.click(doc, true, o, who).outcome;
    };
    messages.answer(MessageAnswer::Yes);
    const LayoutExportResult result = command.click(doc, true, o, who, nullptr, &cells);

    EXPECT_EQ(secondClick, Outcome::Stopping);
    EXPECT_EQ(captionWhileRunning, QStringLiteral("STOP"));
    EXPECT_EQ(command.buttonCaption(), QStringLiteral("EXPORT"));
    EXPECT_EQ(runningStates, (std::vector<bool>{true, false}));
    ASSERT_EQ(result.outcome, Outcome::Written);
    EXPECT_TRUE(result.openRequested);
    ASSERT_EQ(messages.shown.size(), 1);
    EXPECT_TRUE(messages.shown[0].text.endsWith(QStringLiteral("DO YOU WANT OPEN FILE?")));
    EXPECT_FALSE(cells.shown) << "the cell bar is hidden at the end";

    QFile file(result.path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray written = file.readAll();
    EXPECT_EQ(written.count("<ellipse"), 4 * 6);
    LayoutDocument firstFour = doc;
    firstFour.blocks.resize(4);
    bool stop = false;
    EXPECT_EQ(written, layoutSvgDocument(firstFour, o.svg, stop));

    // A new click starts afresh: the stop flag is cleared.
    cells.onStart = nullptr;
    messages.answer(MessageAnswer::No);
    const LayoutExportResult again = command.click(doc, true, o, who, nullptr, &cells);
    QFile second(again.path);
    ASSERT_TRUE(second.open(QIODevice::ReadOnly));
    EXPECT_EQ(second.readAll().count("<ellipse"), 10 * 6);
}

// The export's bar: 0 of its maximum when the export starts, one report per
// step (the moments a click on STOP is answered), and at the end its
// maximum before it is hidden. The SVG document steps after each element,
// its element templates included; the drawing after each block and its
// template (labels are not walked); the Word document takes no step while
// it draws. The block column gives the bar's value while each block is drawn.
TEST_F(ExportCommand, TheExportBarStepsAsEachKindWalksTheLayout)
{
    LayoutDocument doc = layoutWithBubbleBlocks(3);
    doc.labels.push_back({4, QStringLiteral("Name"), QString(), 300, 1500, 400, 60});
    class Bar : public ProgressObserver
    {
    public:
        void progress(int done, int total, const QString&) override
        {
            values.push_back(done);
            maxima.insert(total);
        }
        void finished() override { hiddenAt = values.empty() ? -1 : values.back(); }
        std::vector<int> values;
        QSet<int> maxima;
        int hiddenAt = -2;
    };
    const struct
    {
        int kind;
        int maximum;
        std::vector<int> whileBlocks; // the bar's value as each block starts
        int beforeEnd;                // the last step before the bar is filled
    } cases[] = {
        // 3 blocks + 1 label + 3 templates + 30; four set-up steps, then the templates.
        {LayoutExportKinds::Svg, 37, {7, 8, 9}, 11},
        // 3 blocks + the template + 20; nine set-up steps, the template, then
        // each block; the drawing's save and close take two.
        {LayoutExportKinds::Drawing, 24, {10, 11, 12}, 15},
        {3, 24, {10, 11, 12}, 15},
        // Eight set-up steps; the blocks take none; the save takes one.
        {LayoutExportKinds::Word, 24, {8, 8, 8}, 9},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        QTemporaryDir folder;
        LayoutExportOptions o = options(c.kind);
        o.dataFolder = folder.path() + QLatin1Char('/');
        Bar bar;
        RecordingProgress cells;
        std::vector<int> whileBlocks;
        cells.onStart = [&](int) { whileBlocks.push_back(bar.values.empty() ? -1 : bar.values.back()); };
        messages.answer(MessageAnswer::No);
        ASSERT_EQ(command.click(doc, true, o, who, &bar, &cells).outcome, Outcome::Written);
        EXPECT_EQ(exportProgressMaximum(doc, c.kind), c.maximum);
        EXPECT_EQ(bar.maxima, QSet<int>{c.maximum});
        ASSERT_GE(bar.values.size(), 3u);
        EXPECT_EQ(bar.values.front(), 0);
        EXPECT_EQ(whileBlocks, c.whileBlocks);
        // Steps of one, up to the last before the bar is filled.
        std::vector<int> expected;
        for (int v = 0; v <= c.beforeEnd; ++v)
            expected.push_back(v);
        expected.push_back(c.maximum);
        EXPECT_EQ(bar.values, expected);
        EXPECT_EQ(bar.hiddenAt, c.maximum);
    }
}

// A layout without blocks: the drawing holds the page and its four corner
// marks only, the Word document its marks and the one label; the bar still
// counts the block template and ends full.
TEST_F(ExportCommand, ALayoutWithoutBlocksGivesThePageAndItsMarks)
{
    LayoutDocument doc = sampleLayout();
    doc.labels.push_back({1, QStringLiteral("Name"), QString(), 300, 150, 200, 50});
    class Bar : public ProgressObserver
    {
    public:
        void progress(int done, int total, const QString&) override
        {
            last = done;
            maximum = total;
        }
        void finished() override { hiddenAt = last; }
        int last = -1, maximum = -1, hiddenAt = -1;
    };
    for (int kind : {LayoutExportKinds::Drawing, LayoutExportKinds::Word}) {
        SCOPED_TRACE(kind);
        QTemporaryDir folder;
        LayoutExportOptions o = options(kind);
        o.dataFolder = folder.path() + QLatin1Char('/');
        Bar bar;
        messages.answer(MessageAnswer::No);
        const LayoutExportResult result = command.click(doc, true, o, who, &bar);
        ASSERT_EQ(result.outcome, Outcome::Written);
        EXPECT_EQ(bar.maximum, 21);
        EXPECT_EQ(bar.hiddenAt, 21);
        QByteArray body;
        if (kind == LayoutExportKinds::Word) {
            body = test::readZipFile(result.path).parts.value(QStringLiteral("word/document.xml"));
            for (int mark = 1; mark <= 4; ++mark)
                EXPECT_TRUE(body.contains(QStringLiteral("name=\"Index_%1\"").arg(mark).toUtf8())) << mark;
            EXPECT_EQ(body.count("<wp:docPr "), 5) << "four marks and the label";
            EXPECT_TRUE(body.contains(">Name<"));
        } else {
            QFile file(result.path);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            body = file.readAll();
            EXPECT_EQ(body.count("<rect "), 4) << "the four corner marks";
            EXPECT_EQ(body.count("<ellipse"), 0);
            EXPECT_FALSE(body.contains(">Name<"));
        }
    }
}

// The test of the layout comes before the test of the button: a click on
// a layout edited during a running export says "DESIGN NOT SAVED!" and does
// not stop it.
TEST_F(ExportCommand, AClickOnAnEditedLayoutDuringAnExportDoesNotStopIt)
{
    const LayoutDocument doc = layoutWithBubbleBlocks(4);
    for (int kind : {LayoutExportKinds::Svg, LayoutExportKinds::Word, LayoutExportKinds::Drawing}) {
        SCOPED_TRACE(kind);
        QTemporaryDir folder;
        LayoutExportOptions o = options(kind);
        o.dataFolder = folder.path() + QLatin1Char('/');
        RecordingProgress cells;
        Outcome during = Outcome::Written;
        cells.onStart = [&](int block) {
            if (block == 2) during = command.click(doc, false, o, who).outcome;
        };
        messages.shown.clear();
        messages.answer(MessageAnswer::No);
        const LayoutExportResult result = command.click(doc, true, o, who, nullptr, &cells);
        EXPECT_EQ(during, Outcome::NotSaved);
        ASSERT_EQ(result.outcome, Outcome::Written);
        EXPECT_EQ(cells.starts, 4) << "every block was drawn";
        ASSERT_EQ(messages.texts().size(), 2);
        EXPECT_EQ(messages.texts()[0], QStringLiteral("DESIGN NOT SAVED!"));
    }
}

// The SVG document prints each block as "Two Color" and "Text Label" stand
// when the block is written: boxes ticked during the export change the
// blocks written after that.
TEST_F(ExportCommand, TheSvgDocumentPrintsEachBlockAsTheBoxesStandThen)
{
    const LayoutDocument doc = layoutWithBubbleBlocks(3);
    LayoutExportOptions o = options(LayoutExportKinds::Svg);
    bool twoColour = false, textLabel = false;
    o.svg.currentPrintChoices = [&] { return std::pair{twoColour, textLabel}; };
    RecordingProgress cells;
    cells.onStart = [&](int block) {
        // Ticked while block 1 is drawn: block 2 takes Two Color, block 3 both.
        if (block == 1) twoColour = true;
        if (block == 2) textLabel = true;
    };
    messages.answer(MessageAnswer::No);
    const LayoutExportResult result = command.click(doc, true, o, who, nullptr, &cells);
    ASSERT_EQ(result.outcome, Outcome::Written);
    QFile file(result.path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray svg = file.readAll();
    EXPECT_TRUE(svg.contains("<g id=\"blk01\" class=\"gbblblk\"")) << svg.toStdString();
    EXPECT_TRUE(svg.contains("<g id=\"blk02\" class=\"gbblmgt\""));
    EXPECT_TRUE(svg.contains("<g id=\"blk03\" class=\"gbblmgt\""));
    // A cell's letter: empty where the block was written without letters.
    const auto letter = [&](const char* cell) {
        const QRegularExpression text(QStringLiteral("<text id=\"%1\"[^>]*?(/>|>([^<]*)</text>)").arg(cell));
        return text.match(QString::fromUtf8(svg)).captured(2);
    };
    EXPECT_EQ(letter("blk01tr0c0"), QString());
    EXPECT_EQ(letter("blk02tr0c0"), QString()) << "Text Label was ticked while block 2 was written";
    EXPECT_EQ(letter("blk03tr0c0"), QStringLiteral("A"));
}

// The Word document and the drawing take their print mode once, when their
// marks are drawn: a box ticked at the page set-up's step counts, as if it
// had been ticked before the click.
TEST_F(ExportCommand, TheWordDocumentAndTheDrawingTakeTheBoxesAsTheyStandAtTheMarks)
{
    const LayoutDocument doc = layoutWithBubbleBlocks(2);
    class Bar : public ProgressObserver
    {
    public:
        void progress(int done, int, const QString&) override
        {
            if (done == at && onStep) onStep();
        }
        int at = -1;
        std::function<void()> onStep;
    };
    const auto body = [](const QString& path, int kind) {
        if (kind == LayoutExportKinds::Word)
            return test::readZipFile(path).parts.value(QStringLiteral("word/document.xml"));
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    // The first step of the page set-up: after the Word document's four
    // steps and the drawing's five.
    for (const auto& [kind, pageSetUpStep] : {std::pair{LayoutExportKinds::Word, 5}, std::pair{2, 6}}) {
        SCOPED_TRACE(kind);
        std::map<QString, QByteArray> written;
        for (const char* run : {"ticked before", "ticked at the step", "never ticked"}) {
            QTemporaryDir folder;
            LayoutExportOptions o = options(kind);
            o.dataFolder = folder.path() + QLatin1Char('/');
            bool twoColour = QByteArray(run) == "ticked before";
            o.svg.currentPrintChoices = [&] { return std::pair{twoColour, true}; };
            Bar bar;
            bar.at = pageSetUpStep;
            bar.onStep = [&] {
                if (QByteArray(run) == "ticked at the step") twoColour = true;
            };
            messages.answer(MessageAnswer::No);
            const LayoutExportResult result = command.click(doc, true, o, who, &bar);
            ASSERT_EQ(result.outcome, Outcome::Written);
            written[QString::fromLatin1(run)] = body(result.path, kind);
            ASSERT_FALSE(written[QString::fromLatin1(run)].isEmpty());
        }
        EXPECT_EQ(written["ticked at the step"], written["ticked before"]);
        EXPECT_NE(written["never ticked"], written["ticked before"]);
    }
}

// The closing question is one language text: "SHEET LAYOUT EXPORTED!", the
// file and "DO YOU WANT OPEN FILE?" on lines of their own, broken by a
// carriage return, and a language's text 373 in place of all of it.
TEST_F(ExportCommand, TheClosingQuestionIsOneLanguageText)
{
    const LayoutDocument doc = layoutWithBubbleBlocks(1);
    messages.answer(MessageAnswer::No);
    const LayoutExportResult english = command.click(doc, true, options(0), who);
    ASSERT_EQ(messages.texts().size(), 1);
    EXPECT_EQ(messages.texts()[0], "SHEET LAYOUT EXPORTED!\r" + english.path + "\rDO YOU WANT OPEN FILE?");
    EXPECT_EQ(messages.shown[0].icon, MessageIcon::Question);

    Recordset language = Recordset::inMemory(
        {{"CRIT2", FieldType::Integer, 4, true}, {"DESCR", FieldType::VarWChar, 100, true}});
    language.addNew();
    language.setValue("CRIT2", 373);
    language.setValue("DESCR", QStringLiteral("LAYOUT WRITTEN. OPEN IT?"));
    runState().languageRows = language;
    messages.shown.clear();
    messages.answer(MessageAnswer::No);
    command.click(doc, true, options(0), who);
    runState().languageRows = Recordset();
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("LAYOUT WRITTEN. OPEN IT?")});
}

// The Word document or drawing of a stopped export is saved with the blocks
// drawn before the stop, and the operator is asked whether to open it.
TEST_F(ExportCommand, AStoppedWordOrDrawingExportKeepsTheBlocksDrawnBeforeTheStop)
{
    const LayoutDocument doc = layoutWithBubbleBlocks(10);
    for (int kind : {LayoutExportKinds::Word, LayoutExportKinds::Drawing}) {
        SCOPED_TRACE(kind);
        RecordingProgress cells;
        cells.onStart = [&](int block) {
            if (block == 5) command.click(doc, true, options(kind), who);
        };
        messages.shown.clear();
        messages.answer(MessageAnswer::No);
        const LayoutExportResult result = command.click(doc, true, options(kind), who, nullptr, &cells);
        ASSERT_EQ(result.outcome, Outcome::Written);
        EXPECT_TRUE(messages.texts().last().endsWith(QStringLiteral("DO YOU WANT OPEN FILE?")));
        EXPECT_EQ(command.buttonCaption(), QStringLiteral("EXPORT"));
        if (kind == LayoutExportKinds::Word) {
            EXPECT_TRUE(result.path.endsWith(QStringLiteral(".docx")));
            const QByteArray body =
                test::readZipFile(result.path).parts.value(QStringLiteral("word/document.xml"));
            for (int block = 1; block <= 10; ++block)
                EXPECT_EQ(body.contains(QStringLiteral("name=\"B_%1_0_0\"").arg(block).toUtf8()), block <= 4)
                    << block;
        } else {
            EXPECT_TRUE(result.path.endsWith(QStringLiteral(".svg")));
            QFile drawn(result.path);
            ASSERT_TRUE(drawn.open(QIODevice::ReadOnly));
            const QByteArray body = drawn.readAll();
            EXPECT_TRUE(body.startsWith("<?xml") || body.contains("<svg")) << body.left(80).toStdString();
            // Four whole blocks of 2 x 3 bubbles, and no more than part of the fifth.
            EXPECT_GE(body.count("<ellipse"), 4 * 6);
            EXPECT_LT(body.count("<ellipse"), 5 * 6);
        }
    }
}

TEST_F(ExportCommand, AFailingWriterIsToldAndTheButtonReturnsToExport)
{
    for (int kind : {0, 1, 2}) {
        LayoutExportOptions o = options(kind);
        o.dataFolder = dir.path() + QStringLiteral("/missing/");
        messages.shown.clear();
        EXPECT_EQ(command.click(layoutWithBubbleBlocks(1), true, o, who).outcome, Outcome::Failed) << kind;
        ASSERT_EQ(messages.shown.size(), 1) << kind;
        EXPECT_TRUE(messages.shown[0].text.startsWith(QStringLiteral("Error ")))
            << messages.shown[0].text.toStdString();
        EXPECT_FALSE(command.running());
        EXPECT_EQ(command.buttonCaption(), QStringLiteral("EXPORT"));
    }
}

// What a document kind has no place for stays out without a word: the Word
// document leaves pictures out, the drawing pictures and labels; the SVG
// document holds everything. The closing question is the only message.
TEST_F(ExportCommand, WhatADocumentCannotHoldIsLeftOutWithoutAWord)
{
    LayoutDocument doc = layoutWithBubbleBlocks(1);
    doc.labels.push_back({4, QStringLiteral("Candidate name"), QString(), 300, 1500, 400, 60});
    doc.images.push_back({2, QString(), imagePlaceholder(2, 50, 50, Qt::gray), 900, 1500, 50, 50});
    const struct
    {
        int kind;
        bool picture;
        bool label;
    } cases[] = {
        {LayoutExportKinds::Svg, true, true},
        {LayoutExportKinds::Word, false, true},
        {2, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        QTemporaryDir folder;
        LayoutExportOptions o = options(c.kind);
        o.dataFolder = folder.path() + QLatin1Char('/');
        messages.shown.clear();
        messages.answer(MessageAnswer::No);
        const LayoutExportResult result = command.click(doc, true, o, who);
        ASSERT_EQ(result.outcome, Outcome::Written);
        EXPECT_FALSE(result.openRequested);
        const QStringList told = messages.texts();
        ASSERT_EQ(told.size(), 1) << told.join('|').toStdString();
        EXPECT_TRUE(told.last().endsWith(QStringLiteral("DO YOU WANT OPEN FILE?")));
        QByteArray body;
        if (c.kind == LayoutExportKinds::Word) {
            const test::ZipContents zip = test::readZipFile(result.path);
            body = zip.parts.value(QStringLiteral("word/document.xml"));
            EXPECT_EQ(body.contains("<pic:") || body.contains("r:embed"), c.picture);
        } else {
            QFile file(result.path);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            body = file.readAll();
            EXPECT_EQ(body.contains("<image"), c.picture);
        }
        EXPECT_EQ(body.contains("Candidate name"), c.label);
    }
}

// A drawing step that fails stops the export; the operator is told which
// while the button still reads STOP, then gets what was drawn until then
// and the closing question once it reads EXPORT again.
TEST_F(ExportCommand, AFailedDrawingStepIsToldWhileTheButtonReadsStop)
{
    LayoutDocument doc = layoutWithBubbleBlocks(1);
    doc.geometry.spacingY = 0.5f; // too fine for timeline marks
    doc.geometry.deriveSizes();
    LayoutExportOptions o = options(2);
    o.timeline = true;
    struct Recording : LayoutOperator
    {
        const LayoutExportCommand* command = nullptr;
        QStringList told;
        QList<bool> runningWhenTold;
        bool runningWhenAsked = true;
        void tell(const QString& text, MessageIcon) override
        {
            told << text;
            runningWhenTold << command->running();
        }
        MessageAnswer askYesNo(const QString&, MessageDefaultButton, const QString&) override
        {
            runningWhenAsked = command->running();
            return MessageAnswer::No;
        }
    } recording;
    recording.command = &command;
    const LayoutExportResult result = command.click(doc, true, o, recording);
    EXPECT_EQ(result.outcome, Outcome::Written);
    ASSERT_GE(recording.told.size(), 1);
    EXPECT_TRUE(recording.told[0].endsWith(QStringLiteral("in procedure CorelDrawEdges")))
        << recording.told[0].toStdString();
    EXPECT_TRUE(recording.runningWhenTold.value(0)) << "told while the button reads STOP";
    EXPECT_FALSE(recording.runningWhenAsked) << "asked once it reads EXPORT";
    EXPECT_TRUE(messages.shown.isEmpty());
    EXPECT_EQ(files().size(), 1);
    EXPECT_TRUE(QFile::exists(result.path));
}

// The failure of a drawing step comes in the system's plain box: the
// platform's own OK (not the language's caption), the program's title and
// no icon. The Word document's drawing steps are told the same way.
TEST_F(ExportCommand, AFailedDrawingStepIsToldInThePlainBox)
{
    LayoutDocument doc = layoutWithBubbleBlocks(1);
    doc.geometry.spacingY = 0.5f; // too fine for timeline marks
    doc.geometry.deriveSizes();
    {
        LayoutExportOptions o = options(LayoutExportKinds::Drawing);
        o.timeline = true;
        messageBox().setButtonCaptions({}, {}, {}, {}, {}, QStringLiteral("THEEK"), {}, {}, {});
        messages.shown.clear();
        messages.answer(MessageAnswer::No);
        command.click(doc, true, o, who);
        messageBox().setButtonCaptions({}, {}, {}, {}, {}, {}, {}, {}, {});
        ASSERT_FALSE(messages.shown.isEmpty());
        const MessageRequest& told = messages.shown[0];
        EXPECT_TRUE(told.text.startsWith(QStringLiteral("Error "))) << told.text.toStdString();
        EXPECT_TRUE(told.captionOK.isEmpty()) << told.captionOK.toStdString();
        EXPECT_EQ(told.caption, runState().appTitle);
        EXPECT_EQ(told.icon, MessageIcon::None);
        EXPECT_EQ(told.buttons, MessageButtons::Ok);
    }
}

// The SVG document: a block of more than 32767 cells cannot be counted by
// the cell bar; the export tells "Error 6", CR (CR LF for bubbles) and
// "Overflow" while the button reads STOP, and keeps the blocks before it.
TEST_F(ExportCommand, ABlockTooLargeForTheCellBarEndsTheSvgExport)
{
    const struct
    {
        int type;
        const char* message;
    } cases[] = {{7, "Error 6\rOverflow"}, {0, "Error 6\r\nOverflow"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        LayoutDocument doc = layoutWithBubbleBlocks(1);
        DesignBlock huge = test::blockAtCell(doc, 2, QStringLiteral("NAME"), c.type, 2, 10, 2, 2);
        huge.rows = 200;
        huge.columns = 200;
        doc.blocks.push_back(huge);
        doc.blocks.push_back(test::blockAtCell(doc, 3, QStringLiteral("QUESTION"), 0, 20, 20, 1, 4));
        QTemporaryDir folder;
        LayoutExportOptions o = options(LayoutExportKinds::Svg);
        o.dataFolder = folder.path() + QLatin1Char('/');
        struct Recording : LayoutOperator
        {
            const LayoutExportCommand* command = nullptr;
            QStringList told;
            QList<bool> running;
            void tell(const QString& text, MessageIcon) override
            {
                told << text;
                running << command->running();
            }
            MessageAnswer askYesNo(const QString&, MessageDefaultButton, const QString&) override
            {
                return MessageAnswer::No;
            }
        } recording;
        recording.command = &command;
        RecordingProgress cells;
        const LayoutExportResult result = command.click(doc, true, o, recording, nullptr, &cells);
        ASSERT_EQ(result.outcome, Outcome::Written);
        EXPECT_EQ(recording.told, QStringList{QString::fromLatin1(c.message)});
        EXPECT_EQ(recording.running, QList<bool>{true});
        EXPECT_FALSE(cells.shown);
        QFile file(result.path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray body = file.readAll();
        EXPECT_TRUE(body.contains("id=\"blk01\"")) << "the block before it";
        EXPECT_FALSE(body.contains("blk03")) << "nothing after it";
    }
}

// The drawing: a box block at canvas 1440, 1440 twips of 2880 x 720 twips
// (15 twips per pixel) is the rectangle 300, -300 to 900, -450 dots, which
// the SVG page shows at 300, 300 with 600 x 150.
TEST_F(ExportCommand, TheDrawingPlacesABoxBlockInDots)
{
    LayoutDocument doc = sampleLayout();
    doc.blocks.push_back({1, QStringLiteral("NAME"), 4, 0, 150, 600, 300, 300});
    const LayoutExportInput input = layoutExportInput(doc, options(2));
    ASSERT_EQ(input.elements.size(), 1u);
    expectTwips(std::get<ExportBlockElement>(input.elements[0]), {1440, 1440, 2880, 720});

    messages.answer(MessageAnswer::No);
    const LayoutExportResult result = command.click(doc, true, options(2), who);
    QFile file(result.path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QXmlStreamReader xml(&file);
    QStringList outlines;
    while (!xml.atEnd()) {
        if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == QLatin1String("rect") &&
            xml.attributes().value("fill") == QLatin1String("none"))
            outlines << QStringLiteral("%1,%2 %3x%4 %5")
                            .arg(xml.attributes().value("x"), xml.attributes().value("y"),
                                 xml.attributes().value("width"), xml.attributes().value("height"),
                                 xml.attributes().value("stroke-width"));
    }
    EXPECT_EQ(outlines, QStringList{QStringLiteral("300,300 600x150 1.043")});
}

// The commonest colour of the page drawn from an SVG file, paper left out,
// as "RRGGBB": with characters far larger than the bubbles' thin outlines,
// the colour the characters print in.
QString commonestInk(const QString& svgFile)
{
    QSvgRenderer renderer(svgFile);
    if (!renderer.isValid()) return QStringLiteral("unreadable");
    QImage page(QSize(744, 1052) * 2, QImage::Format_RGB32);
    page.fill(Qt::white);
    QPainter painter(&page);
    renderer.render(&painter);
    painter.end();
    std::map<QRgb, int> counts;
    for (int y = 0; y < page.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(page.constScanLine(y));
        for (int x = 0; x < page.width(); ++x)
            if (qRgb(qRed(line[x]), qGreen(line[x]), qBlue(line[x])) != qRgb(255, 255, 255))
                ++counts[line[x] & 0xFFFFFF];
    }
    if (counts.empty()) return QStringLiteral("none");
    const auto most = std::max_element(counts.begin(), counts.end(),
                                       [](const auto& a, const auto& b) { return a.second < b.second; });
    return QStringLiteral("%1").arg(most->first, 6, 16, QLatin1Char('0')).toUpper();
}

// The colours of the characters in the Word document's bubbles.
QSet<QString> wordCharacterColours(const QString& docxFile)
{
    const test::ZipContents zip = test::readZipFile(docxFile);
    QString error;
    const test::XmlNode body = test::parseXml(zip.parts.value(QStringLiteral("word/document.xml")), &error);
    QSet<QString> colours;
    for (const test::XmlNode* run : body.findAll(QStringLiteral("r"))) {
        const test::XmlNode* text = run->findFirst(QStringLiteral("t"));
        const test::XmlNode* colour = run->findFirst(QStringLiteral("color"));
        if (text && !text->text.isEmpty() && colour) colours << colour->attr(QStringLiteral("w:val"));
    }
    return colours;
}

// The bubbles' characters of a print mode in each export: magenta with "Two
// Color" everywhere; over black bubbles the SVG document prints them in its
// black text class, the drawing in its default text colour (black), the Word
// document in grey.
TEST_F(ExportCommand, EveryExportPrintsTheCharactersOfAModeInOneColour)
{
    LayoutDocument doc = sampleLayout();
    doc.blocks.push_back(test::blockAtCell(doc, 1, QStringLiteral("QUESTION"), 0, 4, 4, 2, 3));
    const struct
    {
        bool twoColour;
        const char* colour;
        const char* svgColour; // the SVG document and the drawing
    } modes[] = {{true, "FF00FF", "FF00FF"}, {false, "969696", "000000"}};
    for (const auto& m : modes) {
        SCOPED_TRACE(m.colour);
        for (int kind : {LayoutExportKinds::Svg, LayoutExportKinds::Word, 2}) {
            QTemporaryDir folder;
            LayoutExportOptions o = options(kind);
            o.dataFolder = folder.path() + QLatin1Char('/');
            o.svg.textLabel = true;
            o.svg.twoColour = m.twoColour;
            o.svg.fontSize = 40; // characters far larger than the outlines
            messages.answer(MessageAnswer::No);
            const LayoutExportResult result = command.click(doc, true, o, who);
            ASSERT_EQ(result.outcome, Outcome::Written) << kind;
            if (kind == LayoutExportKinds::Word)
                EXPECT_EQ(wordCharacterColours(result.path), QSet<QString>{QLatin1String(m.colour)});
            else
                EXPECT_EQ(commonestInk(result.path), QLatin1String(m.svgColour)) << "export kind " << kind;
        }
    }
}

// The Word document walks the canvas as the SVG document does: the layout's
// own blocks and labels first, then what was placed since, in that order.
TEST_F(ExportCommand, TheWordDocumentTakesTheElementsInTheCanvasOrder)
{
    LayoutDocument doc = sampleLayout();
    doc.blocks.push_back(test::blockAtCell(doc, 1, QStringLiteral("QUESTION"), 0, 4, 4, 1, 4));
    doc.labels.push_back({1, QStringLiteral("Name"), QString(), 300, 150, 200, 50});
    DesignerState state;
    placeElement(doc, state, 1, QStringLiteral("BLOCK"), QPointF(600, 600));
    placeElement(doc, state, LabelElementType, {}, QPointF(0, 900));
    const LayoutExportInput input = layoutExportInput(doc, options(1));
    QStringList order;
    for (const ExportElement& e : input.elements)
        order << (std::holds_alternative<ExportBlockElement>(e)
                      ? QStringLiteral("B%1").arg(std::get<ExportBlockElement>(e).index)
                      : QStringLiteral("L%1").arg(std::get<ExportLabelElement>(e).index));
    EXPECT_EQ(order, (QStringList{"B1", "L1", "B2", "L2"}));
}

// Word: a label at canvas 1440, 720 twips of 960 x 240 twips is placed at
// 300, 150 dots with 200 x 50 (one inch is 914400 EMU); the canvas's paper
// tag "B5" gives B5 paper, anything else A4.
TEST_F(ExportCommand, TheWordDocumentPlacesALabelInDotsOnThePaperOfTheTag)
{
    LayoutDocument doc = sampleLayout();
    doc.labels.push_back({1, QStringLiteral("Name"), QString(), 300, 150, 200, 50});
    const LayoutExportInput input = layoutExportInput(doc, options(1));
    ASSERT_EQ(input.elements.size(), 1u);
    expectTwips(std::get<ExportLabelElement>(input.elements[0]), {1440, 720, 960, 240});

    for (const char* paper : {"B5", "A4", ""}) {
        QTemporaryDir folder;
        LayoutExportOptions o = options(1);
        o.dataFolder = folder.path() + QLatin1Char('/');
        o.paperSize = QString::fromLatin1(paper);
        messages.answer(MessageAnswer::No);
        const LayoutExportResult result = command.click(doc, true, o, who);
        ASSERT_EQ(result.outcome, Outcome::Written);
        const test::ZipContents zip = test::readZipFile(result.path);
        ASSERT_TRUE(zip.ok()) << zip.error.toStdString();
        const QByteArray body = zip.parts.value(QStringLiteral("word/document.xml"));
        const bool b5 = QLatin1String(paper) == QLatin1String("B5");
        EXPECT_TRUE(body.contains(b5 ? "w:w=\"10318\"" : "w:w=\"11906\"")) << paper;
        QString error;
        const auto anchors = test::readAnchors(body, &error);
        ASSERT_TRUE(error.isEmpty()) << error.toStdString();
        bool found = false;
        for (const auto& a : anchors)
            if (a.texts.contains(QStringLiteral("Name"))) {
                found = true;
                EXPECT_EQ(a.left, 914400);
                EXPECT_EQ(a.top, 457200);
                EXPECT_EQ(a.width, 609600);
                EXPECT_EQ(a.height, 152400);
            }
        EXPECT_TRUE(found) << paper;
    }
}

} // namespace
} // namespace vendrel

namespace vendrel {
namespace {

// Labels in the fonts and sizes a school prints them, regular and bold, with
// underscores and long words, each sized to its text as the label panel
// sizes it; one layout per family.
struct PrintedLabelCase
{
    QString text, family;
    int points = 0;
    bool bold = false;
};

std::vector<PrintedLabelCase> printedLabelCases(const QString& family)
{
    const QStringList texts{QStringLiteral("Candidate signature: ____________________"),
                            QStringLiteral("Examination centre: Wetherspoon-Montgomery Hall"),
                            QStringLiteral("_______________")};
    std::vector<PrintedLabelCase> cases;
    for (const QString& text : texts)
        for (int points = 10; points <= 16; points += 2)
            for (bool bold : {false, true})
                cases.push_back({text, family, points, bold});
    return cases;
}

LayoutDocument layoutOfLabels(const std::vector<PrintedLabelCase>& cases)
{
    LayoutDocument doc = newLayoutDocument(*pagePreset(0), 100, 100);
    doc.geometry.sheetId = 1234006;
    doc.geometry.title = QStringLiteral("Labels");
    double top = 180;
    int index = 1;
    for (const PrintedLabelCase& c : cases) {
        QString options = newLabelOptions();
        options = withOptionItem(options, QStringLiteral("FontName"), c.family);
        options = withOptionItem(options, QStringLiteral("FontSize"), QString::number(c.points));
        options = withOptionItem(options, QStringLiteral("FontBold"), c.bold ? "True" : "False");
        options = withOptionItem(options, QStringLiteral("AutoSize"), QStringLiteral("True"));
        const QSizeF size = printedLabelSize(c.text, options);
        doc.labels.push_back({index++, c.text, options, 200, top, size.width(), size.height()});
        top += size.height() + 60;
    }
    return doc;
}

} // namespace

// Labels sized to their text print whole in the Word document: each text
// box holds its label's text and size, keeps every typed line one line and
// grows with its text (a word processor whose letters run wider than the
// box then neither wraps a line's end away nor cuts it), as the SVG prints
// each label as one line. With VENDREL_LABEL_PROOF set to a folder, both
// documents are copied there to be printed by a word processor.
TEST_F(ExportCommand, LabelsSizedToTheirTextPrintWholeInTheWordDocument)
{
    for (const QString& family : {QStringLiteral("Times New Roman"), QStringLiteral("Arial")}) {
        SCOPED_TRACE(family.toStdString());
        const std::vector<PrintedLabelCase> cases = printedLabelCases(family);
        const LayoutDocument doc = layoutOfLabels(cases);
        QStringList written;
        QTemporaryDir folder;
        for (int kind : {1, 0}) {
            LayoutExportOptions o = options(kind);
            o.dataFolder = folder.path() + QLatin1Char('/');
            messages.answer(MessageAnswer::No);
            const LayoutExportResult result = command.click(doc, true, o, who);
            ASSERT_EQ(result.outcome, Outcome::Written);
            if (const QString proof = qEnvironmentVariable("VENDREL_LABEL_PROOF"); !proof.isEmpty()) {
                const QString copy = QDir(proof).filePath(family.split(' ').first() +
                                                          QFileInfo(result.path).suffix().prepend('.'));
                QFile::remove(copy);
                QFile::copy(result.path, copy);
            }
            written << result.path;
        }

        const test::ZipContents zip = test::readZipFile(written[0]);
        ASSERT_TRUE(zip.ok()) << zip.error.toStdString();
        const QByteArray body = zip.parts.value(QStringLiteral("word/document.xml"));
        QString error;
        const test::XmlNode root = test::parseXml(body, &error);
        ASSERT_TRUE(error.isEmpty()) << error.toStdString();
        int boxes = 0;
        for (const test::XmlNode* shape : root.findAll(QStringLiteral("wsp"))) {
            if (!shape->findFirst(QStringLiteral("txbx"))) continue;
            ++boxes;
            const test::XmlNode* bodyPr = shape->child(QStringLiteral("bodyPr"));
            ASSERT_NE(bodyPr, nullptr);
            EXPECT_EQ(bodyPr->attr(QStringLiteral("wrap")), "none");
            EXPECT_NE(bodyPr->child(QStringLiteral("spAutoFit")), nullptr);
        }
        EXPECT_EQ(boxes, int(cases.size()));
        std::vector<test::DrawingAnchor> anchors;
        for (const test::DrawingAnchor& a : test::readAnchors(body, &error))
            if (a.name.startsWith(QLatin1String("TextBox"))) anchors.push_back(a);
        ASSERT_TRUE(error.isEmpty()) << error.toStdString();
        ASSERT_EQ(anchors.size(), doc.labels.size());
        for (size_t i = 0; i < anchors.size(); ++i) {
            EXPECT_EQ(anchors[i].texts.join(QString()), doc.labels[i].text);
            EXPECT_NEAR(anchors[i].width, doc.labels[i].width / 300 * 914400, 1);
        }

        QFile svg(written[1]);
        ASSERT_TRUE(svg.open(QIODevice::ReadOnly));
        QXmlStreamReader reader(&svg);
        QStringList printed;
        while (!reader.atEnd()) {
            reader.readNext();
            if (reader.isStartElement() && reader.name() == QLatin1String("text") &&
                reader.attributes().value(QLatin1String("id")).startsWith(QLatin1String("lbl")))
                printed << reader.readElementText(QXmlStreamReader::IncludeChildElements);
        }
        QStringList labelled;
        for (const DesignLabel& l : doc.labels)
            labelled << l.text;
        EXPECT_EQ(printed, labelled);
    }
}

// A label in the Word document keeps the box the designer shows: sized by
// hand (Auto Size off) its text box keeps the stored size and fill and
// cuts what does not fit, so a long text never grows a filled box over the
// bubbles below; sized to its text it may grow where a word processor's
// letters run wider. The save says which labels do not fit their boxes.
TEST_F(ExportCommand, AWordLabelKeepsTheBoxTheDesignerShows)
{
    const QString signature = QStringLiteral("Candidate signature: ____________________");
    const struct
    {
        const char* what;
        const char* autoSize;
        const char* backStyle;
        double width, height;
        bool grows;       // spAutoFit and one line per typed line
        bool warnedOfCut; // named by the save
    } cases[] = {
        {"hand-sized, narrower than its text, filled white", "False", "1", 240, 50, false, true},
        {"hand-sized, narrower than its text, no fill", "False", "0", 240, 50, false, true},
        {"hand-sized, wide enough", "False", "1", 0, 0, false, false},
        {"sized to its text", "True", "1", 0, 0, true, false},
    };
    LayoutDocument doc = sampleLayout();
    int index = 1;
    for (const auto& c : cases) {
        QString o = newLabelOptions();
        o = withOptionItem(o, QStringLiteral("FontName"), QStringLiteral("Liberation Serif"));
        o = withOptionItem(o, QStringLiteral("FontSize"), QStringLiteral("14"));
        o = withOptionItem(o, QStringLiteral("AutoSize"), QLatin1String(c.autoSize));
        o = withOptionItem(o, QStringLiteral("BackStyle"), QLatin1String(c.backStyle));
        o = withOptionItem(o, QStringLiteral("BackColor"), QStringLiteral("16777215"));
        const QSizeF fits = printedLabelSize(signature, o);
        doc.labels.push_back({index, signature, o, 200, 150.0 + 100 * index,
                              c.width > 0 ? c.width : fits.width(), c.height > 0 ? c.height : fits.height()});
        ++index;
    }
    QTemporaryDir folder;
    LayoutExportOptions o = options(1);
    o.dataFolder = folder.path() + QLatin1Char('/');
    messages.answer(MessageAnswer::No);
    const LayoutExportResult result = command.click(doc, true, o, who);
    ASSERT_EQ(result.outcome, Outcome::Written);
    if (const QString proof = qEnvironmentVariable("VENDREL_LABEL_PROOF"); !proof.isEmpty()) {
        QFile::remove(QDir(proof).filePath("label-boxes.docx"));
        QFile::copy(result.path, QDir(proof).filePath("label-boxes.docx"));
    }
    const test::ZipContents zip = test::readZipFile(result.path);
    ASSERT_TRUE(zip.ok()) << zip.error.toStdString();
    const QByteArray body = zip.parts.value(QStringLiteral("word/document.xml"));
    QString error;
    const test::XmlNode root = test::parseXml(body, &error);
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    std::vector<const test::XmlNode*> boxes;
    for (const test::XmlNode* shape : root.findAll(QStringLiteral("wsp")))
        if (shape->findFirst(QStringLiteral("txbx"))) boxes.push_back(shape);
    std::vector<test::DrawingAnchor> anchors;
    for (const test::DrawingAnchor& a : test::readAnchors(body, &error))
        if (a.name.startsWith(QLatin1String("TextBox"))) anchors.push_back(a);
    ASSERT_EQ(boxes.size(), std::size(cases));
    ASSERT_EQ(anchors.size(), std::size(cases));
    const QStringList cut = labelsCutByTheirBox(doc);
    for (size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(c.what);
        const DesignLabel& label = doc.labels[i];
        EXPECT_NEAR(anchors[i].width, label.width / 300 * 914400, 1);
        EXPECT_NEAR(anchors[i].height, label.height / 300 * 914400, 1);
        const test::XmlNode* spPr = boxes[i]->child(QStringLiteral("spPr"));
        ASSERT_NE(spPr, nullptr);
        EXPECT_EQ(spPr->child(QStringLiteral("solidFill")) != nullptr, QLatin1String(c.backStyle) == "1");
        const test::XmlNode* bodyPr = boxes[i]->child(QStringLiteral("bodyPr"));
        ASSERT_NE(bodyPr, nullptr);
        EXPECT_EQ(bodyPr->child(QStringLiteral("spAutoFit")) != nullptr, c.grows);
        EXPECT_EQ(bodyPr->attr(QStringLiteral("wrap")), c.grows ? "none" : "square");
        EXPECT_EQ(std::count_if(cut.begin(), cut.end(),
                                [&](const QString& line) {
                                    return line.startsWith(
                                        QStringLiteral("LABEL %1 \"Candidate signature: ").arg(label.index));
                                }),
                  c.warnedOfCut ? 1 : 0)
            << cut.join(" | ").toStdString();
    }
}

} // namespace vendrel
