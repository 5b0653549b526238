/*
 * Lays out the merge frame for read data and runs the merge from it. The kind held in m_kind rules
 * everything: selectKind() shows one source and one destination part for it and fills the test
 * lists it needs, and runMerge() sends only the test choices that belong to it. With a test on
 * both sides, the source comes first, because the destination list is built from the source's
 * sheet and stays disabled until then. File paths enter through browse() alone. Captions are
 * looked up by object name, so the names set in the constructor and those in applyLanguage() must
 * agree.
 */
#include "datacheck/ui/ReadDataMergeFrame.h"

#include "core/Language.h"
#include "core/MessageBox.h"
#include "core/RunState.h"
#include "core/ui/BusyCursor.h"
#include "datacheck/SheetLists.h"
#include "datacheck/ui/DataCheckWindow.h"
#include "datacheck/ui/MergeFrameParts.h"
#include "datacheck/ui/MergeMessages.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace vendrel {

namespace {

// A borderless frame of a label over one line of controls.
QWidget* pair(const char* name, QLabel* title, const QList<QWidget*>& line, QWidget* parent)
{
    // The title spans as many columns as the line has controls, and only column 0 stretches. With
    // a path and a browse button the label covers columns 0 and 1, the path takes the spare width
    // and the button keeps its own. Label and controls are reparented to the new frame, so hiding
    // that frame hides them all.
    auto* frame = new QWidget(parent);
    frame->setObjectName(QLatin1String(name));
    auto* layout = new QGridLayout(frame);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setVerticalSpacing(2);
    title->setParent(frame);
    layout->addWidget(title, 0, 0, 1, int(line.size()));
    for (int i = 0; i < line.size(); ++i) {
        line[i]->setParent(frame);
        layout->addWidget(line[i], 1, i);
    }
    layout->setColumnStretch(0, 1);
    return frame;
}

} // namespace

ReadDataMergeFrame::ReadDataMergeFrame(DataCheckWindow& window, QWidget* parent)
    : QFrame(parent), m_window(window)
{
    setObjectName(QStringLiteral("FramMD"));
    setFrameShape(QFrame::StyledPanel);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 6, 8, 8);
    layout->addWidget(frameTitle("Label2(14)", "Merge   ", this));

    auto* options = new QHBoxLayout;
    const char* optionTexts[] = {"Test in Test", "Value in Test", "Value in Value"};
    // The index serves as position in m_options, as number in the object name and as the
    // ReadDataMergeKind value. The texts must therefore stand in the order of the enumerators, and
    // selectKind() finds the button again by the same number.
    for (int i = 0; i < 3; ++i) {
        m_options[size_t(i)] = new QRadioButton(QLatin1String(optionTexts[i]), this);
        m_options[size_t(i)]->setObjectName(QStringLiteral("OptMerge(%1)").arg(i));
        options->addWidget(m_options[size_t(i)]);
        // clicked comes from the operator only, not from setChecked(), so selectKind() can tick
        // the option itself without being called again.
        connect(m_options[size_t(i)], &QRadioButton::clicked, this,
                [this, i] { selectKind(ReadDataMergeKind(i)); });
    }
    options->addStretch(1);
    layout->addLayout(options);

    // The lists, paths and browse buttons start without a parent; pair() gives them one below.
    m_sourceTests = new QComboBox;
    m_sourceTests->setObjectName(QStringLiteral("cmbTestMergeSrc"));
    m_destinationTests = new QComboBox;
    m_destinationTests->setObjectName(QStringLiteral("cmbTestMergeDst"));
    m_sourceFile = new QLineEdit;
    m_sourceFile->setObjectName(QStringLiteral("TextFILE1"));
    m_destinationFile = new QLineEdit;
    m_destinationFile->setObjectName(QStringLiteral("TextFILE2"));
    m_browseSource = browseButton(QStringLiteral("CommandBrowse1"), nullptr);
    m_browseDestination = browseButton(QStringLiteral("CommandBrowse2"), nullptr);
    for (QLineEdit* path : {m_sourceFile, m_destinationFile})
        path->setReadOnly(true);

    m_testSource =
        pair("FraTestSrc", namedLabel("Label2(12)", "SELECT SOURCE TEST", this), {m_sourceTests}, this);
    m_fileSource = pair("FraValueSrc", namedLabel("LabelIMP(3)", "BROWSE SOURCE OMRVALUE", this),
                        {m_sourceFile, m_browseSource}, this);
    m_testDestination = pair("FraTestDst", namedLabel("Label2(9)", "SELECT DESTINATION TEST", this),
                             {m_destinationTests}, this);
    m_fileDestination = pair("FraValueDst", namedLabel("LabelIMP(0)", "BROWSE DESTINATION OMRVALUE", this),
                             {m_destinationFile, m_browseDestination}, this);
    // All four parts go into the layout for good. Hidden ones take up no room, so changing the
    // kind is only a matter of visibility.
    for (QWidget* w : {m_testSource, m_fileSource, m_testDestination, m_fileDestination})
        layout->addWidget(w);

    m_merge = new QPushButton(QStringLiteral("&MERGE DATA"), this);
    m_merge->setObjectName(QStringLiteral("CommandIMPORT"));
    auto* commands = new QHBoxLayout;
    commands->addStretch(1);
    commands->addWidget(m_merge);
    layout->addLayout(commands);
    layout->addStretch(1);

    // activated is sent for the operator's choice only, so clearing and refilling the list in code
    // does not run onSourceTestChosen().
    connect(m_sourceTests, &QComboBox::activated, this, &ReadDataMergeFrame::onSourceTestChosen);
    connect(m_browseSource, &QPushButton::clicked, this, [this] { browse(m_sourceFile); });
    connect(m_browseDestination, &QPushButton::clicked, this, [this] { browse(m_destinationFile); });
    connect(m_merge, &QPushButton::clicked, this, &ReadDataMergeFrame::runMerge);
    // Has to come last, as it touches the options, the four parts and the lists. The starting
    // kind, FileToFile, reads no test list, so building the frame makes no query.
    selectKind(m_kind);
}

void ReadDataMergeFrame::applyLanguage()
{
    applyCaptions(this, {{996, "Label2(14)"},
                         {997, "OptMerge(0)"},
                         {998, "OptMerge(1)"},
                         {999, "OptMerge(2)"},
                         {1000, "Label2(12)"},
                         {1001, "Label2(9)"},
                         {1276, "LabelIMP(3)"},
                         {1277, "LabelIMP(0)"},
                         {986, "CommandIMPORT"}});
}

void ReadDataMergeFrame::fillTests(QComboBox* list, qint64 exceptTest, qint64 onlySheet)
{
    // The list is emptied before the read, so a failed read leaves no old entries to choose from.
    list->clear();
    auto tests = testWiseList(runState().dataConnection);
    if (!tests) {
        messageBox().warn(tests.error().description);
        return;
    }
    for (const SheetListEntry& t : *tests) {
        // Zero for exceptTest or onlySheet means no restriction. With exceptTest 7 and onlySheet 3
        // the list holds the tests of sheet 3 without test 7. The sheet goes along as item data,
        // while the test id is taken from the entry's text, here and in chosenTest().
        if (exceptTest && testIdOfEntry(t.text) == exceptTest) continue;
        if (onlySheet && t.sheetId != onlySheet) continue;
        list->addItem(t.text, t.sheetId);
    }
    // A combo box selects the first entry added to it; -1 takes that back, so that a test counts
    // as chosen only once the operator picks it.
    list->setCurrentIndex(-1);
}

std::optional<MergeTestChoice> ReadDataMergeFrame::chosenTest(const QComboBox* list) const
{
    // No current entry gives nullopt, which callers must tell apart from a choice.
    if (list->currentIndex() < 0) return std::nullopt;
    return MergeTestChoice{testIdOfEntry(list->currentText()), list->currentData().toLongLong()};
}

void ReadDataMergeFrame::selectKind(ReadDataMergeKind kind)
{
    // Also called from code, so the option is ticked here and not left to the click.
    m_kind = kind;
    m_options[size_t(kind)]->setChecked(true);
    const bool sourceTest = kind == ReadDataMergeKind::TestToTest;
    const bool destinationTest = kind != ReadDataMergeKind::FileToFile;
    m_testSource->setVisible(sourceTest);
    m_fileSource->setVisible(!sourceTest);
    m_testDestination->setVisible(destinationTest);
    m_fileDestination->setVisible(!destinationTest);
    // For test to test the destination waits for a source: nothing is chosen in it and it is
    // disabled until onSourceTestChosen() fills it. For file to test there is no source test to
    // fit, so all tests are offered at once. File to file leaves both lists as they are.
    if (kind == ReadDataMergeKind::TestToTest) {
        fillTests(m_sourceTests);
        m_destinationTests->setCurrentIndex(-1);
        m_destinationTests->setEnabled(false);
    } else if (kind == ReadDataMergeKind::FileToTest) {
        fillTests(m_destinationTests);
        m_destinationTests->setEnabled(true);
    }
}

void ReadDataMergeFrame::onSourceTestChosen()
{
    const std::optional<MergeTestChoice> source = chosenTest(m_sourceTests);
    if (!source) {
        if (m_kind == ReadDataMergeKind::TestToTest) {
            m_destinationTests->setCurrentIndex(-1);
            m_destinationTests->setEnabled(false);
        }
        return;
    }
    // A destination that still fits the new source stays chosen.
    const std::optional<MergeTestChoice> destination = chosenTest(m_destinationTests);
    if (destination && destination->sheetId == source->sheetId && destination->testId != source->testId)
        return;
    // The refill drops the former destination, since fillTests() ends with nothing chosen. The
    // list then offers the tests on the source's sheet, the source itself left out.
    fillTests(m_destinationTests, source->testId, source->sheetId);
    m_destinationTests->setEnabled(true);
}

void ReadDataMergeFrame::browse(QLineEdit* path)
{
    const QString file = m_window.askOpenFile(QString(), QStringLiteral("Microsoft Access Databases(*.mdb)"));
    // An empty name means no file was picked; the former path stays.
    if (!file.isEmpty()) path->setText(file);
}

void ReadDataMergeFrame::runMerge()
{
    ReadDataMergeRequest request;
    request.kind = m_kind;
    request.dataFolder = runState().GDATAPATH;
    // The test lists may still hold a choice made under another kind, so each is read only where
    // the kind uses it and stays nullopt otherwise. The paths are passed on whatever the kind.
    if (m_kind == ReadDataMergeKind::TestToTest) request.sourceTest = chosenTest(m_sourceTests);
    if (m_kind != ReadDataMergeKind::FileToFile) request.destinationTest = chosenTest(m_destinationTests);
    request.sourceFile = m_sourceFile->text();
    request.destinationFile = m_destinationFile->text();
    // The outcome is declared outside the block so that the BusyCursor is gone before a message
    // box opens.
    MergeOutcome outcome;
    {
        BusyCursor busy;
        outcome = mergeReadData(request);
    }
    if (outcome.isDone()) {
        messageBox().warn(languageText(1183, QStringLiteral("Data merging successfully completed!")));
        return;
    }
    showMergeStop(outcome, QStringLiteral("CHKDATA-MERGEDATA"));
    QWidget* focus = nullptr;
    // The refusal's text number tells which choice to correct, and the focus goes there once the
    // message has been closed. The paths are read-only, so for a file it goes to the browse button
    // beside it. Other numbers leave the focus alone.
    switch (outcome.textNumber) {
    case 1231:
        focus = m_sourceTests;
        break;
    case 1217:
        focus = m_destinationTests;
        break;
    case 1229:
    case 1241:
        focus = m_browseSource;
        break;
    case 1499:
        focus = m_browseDestination;
        break;
    default:
        break;
    }
    if (focus) focus->setFocus();
}

} // namespace vendrel
