// The export button: the file names the three document kinds share, which
// kind the setting picks, the stop button, a failing writer, and where the
// Word and drawing documents place the canvas's elements.

#include "designer/LayoutExportCommand.h"

#include "designer/DesignerTestSupport.h"
#include "platform/OfficeTestUtil.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <array>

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

class RecordingProgress : public ExportProgress
{
public:
    void setMaximum(int maximum) override
    {
        ++starts;
        if (onStart) onStart(starts);
        m_maximum = maximum;
    }
    void setValue(int value) override { m_value = value; }
    int value() const override { return m_value; }
    void setVisible(bool visible) override { shown = visible; }

    int starts = 0;
    bool shown = false;
    std::function<void(int)> onStart;

private:
    int m_maximum = 0, m_value = 0;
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

// A drawing step that fails stops the export; the operator is told which,
// once the button reads EXPORT again, and no file is left.
TEST_F(ExportCommand, AFailedDrawingStepIsToldAfterTheExportEnded)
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
        bool runningWhenTold = false;
        void tell(const QString& text, MessageIcon) override
        {
            told << text;
            runningWhenTold = runningWhenTold || command->running();
        }
        MessageAnswer askYesNo(const QString&, MessageDefaultButton, const QString&) override
        {
            return MessageAnswer::No;
        }
    } recording;
    recording.command = &command;
    EXPECT_EQ(command.click(doc, true, o, recording).outcome, Outcome::Stopped);
    ASSERT_EQ(recording.told.size(), 1);
    EXPECT_TRUE(recording.told[0].endsWith(QStringLiteral("in procedure CorelDrawEdges")))
        << recording.told[0].toStdString();
    EXPECT_FALSE(recording.runningWhenTold);
    EXPECT_TRUE(messages.shown.isEmpty());
    EXPECT_TRUE(files().isEmpty());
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
