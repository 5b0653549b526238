/*
 * Lets the operator give a marking scheme or topic tag to the questions of one test, or copy such
 * tagging from another test. The two radio groups decide what refresh() reads: the choices for the
 * combo box, the left list of questions and, once a choice is made, the right list of those
 * carrying it. Positions in the two combo boxes index m_choices and m_sources, and list items hold
 * the row ids that are written. Code that changes the left list calls updateButtons() afterwards,
 * since the buttons depend on its count.
 */
#include "marking/ui/QuestionTagWindow.h"

#include "core/RunState.h"
#include "core/ui/FormUtilities.h"
#include "core/ui/LangCaption.h"
#include "marking/ui/MarkingWindowParts.h"
#include "shell/ModuleOpener.h"
#include "shell/PreferencesRequest.h"

#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiSubWindow>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace vendrel {

using namespace marking;
using namespace markingui;

namespace {

// Ties a radio button to its question kind, its caption's language number and its built-in
// caption. The kind's integer value is also the button's id.
struct BlockTypeOption
{
    QuestionKind kind;
    int number;
    const char* caption;
};
const BlockTypeOption kBlockTypeOptions[] = {{QuestionKind::Options, 888, "SCQ / MCQ"},
                                             {QuestionKind::Numeric, 889, "NUMERIC"},
                                             {QuestionKind::XMatrix, 891, "XMATRIX"},
                                             {QuestionKind::Ocr, 890, "OCR"},
                                             {QuestionKind::YMatrix, 892, "YMATRIX"}};

// Returns a reference, so the constructor and destructor can assign the pointer as well as read
// it. Null means no window is open.
QuestionTagWindow*& openWindow()
{
    static QuestionTagWindow* window = nullptr;
    return window;
}

} // namespace

// An open window keeps its parent, its radio choices and the copy sources read at construction.
// m_testId is set before refresh(), because the list queries read it. Neither path shows the
// window.
QuestionTagWindow* QuestionTagWindow::openFor(qint64 testId, QWidget* parent)
{
    if (QuestionTagWindow* open = openWindow()) {
        // The lists follow the test in the box: the questions listed are the
        // ones that ">" and ">>" change.
        open->m_testId = testId;
        open->m_test->setText(QString::number(testId));
        open->refresh();
        return open;
    }
    return new QuestionTagWindow(testId, parent);
}

QuestionTagWindow::~QuestionTagWindow()
{
    // The constructor is public, so a later window may have taken the slot; it is cleared only by
    // the window it points to.
    if (openWindow() == this) openWindow() = nullptr;
}

// The order matters: the controls must exist before font, captions and lists are applied to them,
// and refresh() reads the checked buttons and m_testId. If the sources cannot be read, the copy
// list stays empty and the rest of the window still loads.
QuestionTagWindow::QuestionTagWindow(qint64 testId, QWidget* parent) : QWidget(parent), m_testId(testId)
{
    openWindow() = this;
    setObjectName(QStringLiteral("QMAP"));
    setWindowTitle(QStringLiteral("QUESTION TAGGING"));
    buildControls();
    applyStandardFont(this);
    applyLanguage();
    m_test->setText(QString::number(testId));

    auto sources = taggingSources(runState().dataConnection);
    if (report(sources.status(), "QMAP-LOAD")) {
        m_sources = std::move(*sources);
        for (const TaggingSource& s : m_sources)
            m_source->addItem(s.text);
    }
    // Adding items to an empty combo box selects the first one; taking that back makes
    // copyTagging() ask for a deliberate choice.
    m_source->setCurrentIndex(-1);
    refresh();
}

void QuestionTagWindow::buildControls()
{
    auto* outer = new QVBoxLayout(this);
    // 120 twips (8 pixels) round the window and between the lists and the
    // panels: the two lists share the width the panels leave less 600 twips.
    outer->setContentsMargins(8, 8, 8, 8);

    auto* top = new QHBoxLayout;
    top->addWidget(
        boldLabel(QStringLiteral("ZER EVEDEZO STEP 2 > ANSWERS > QUESTION TAGGING PANEL"), "Label1_4"), 1);
    const HelpAndClose corner = addHelpAndClose(top);
    outer->addLayout(top);

    auto* choices = new QHBoxLayout;
    auto* kinds = new QGroupBox;
    auto* kindRow = new QHBoxLayout(kinds);
    m_tagKinds = new QButtonGroup(this);
    const std::pair<const char*, int> kindCaptions[] = {{"MARKING SCHEME", 0}, {"TOPIC TAGS", 1}};
    for (const auto& [caption, id] : kindCaptions) {
        auto* option = new QRadioButton(QString::fromLatin1(caption));
        option->setObjectName(QStringLiteral("OptionTAGTYPE_%1").arg(id));
        m_tagKinds->addButton(option, id);
        kindRow->addWidget(option);
    }
    m_tagKinds->button(0)->setChecked(true);
    choices->addWidget(kinds);
    auto* types = new QGroupBox;
    auto* typeRow = new QHBoxLayout(types);
    m_blockTypes = new QButtonGroup(this);
    for (const BlockTypeOption& o : kBlockTypeOptions) {
        auto* option = new QRadioButton(QString::fromLatin1(o.caption));
        option->setObjectName(QStringLiteral("Option1_%1").arg(int(o.kind)));
        m_blockTypes->addButton(option, int(o.kind));
        typeRow->addWidget(option);
    }
    m_blockTypes->button(int(QuestionKind::Options))->setChecked(true);
    choices->addWidget(types);
    choices->addStretch();
    outer->addLayout(choices);

    auto* body = new QHBoxLayout;
    body->setSpacing(8);
    auto* leftColumn = new QVBoxLayout;
    m_counter = new QLabel;
    m_counter->setObjectName(QStringLiteral("lblCNT1"));
    leftColumn->addWidget(m_counter);
    m_left = new QListWidget;
    m_left->setObjectName(QStringLiteral("List1"));
    m_left->setSelectionMode(QAbstractItemView::ExtendedSelection);
    leftColumn->addWidget(m_left, 1);
    body->addLayout(leftColumn, 1);

    auto* arrows = new QFrame;
    arrows->setObjectName(QStringLiteral("FrameOP"));
    auto* arrowColumn = new QVBoxLayout(arrows);
    arrowColumn->addStretch();
    m_giveSelected = new QPushButton(QStringLiteral(">"));
    m_giveSelected->setObjectName(QStringLiteral("Command1_0"));
    m_giveSelected->setToolTip(QStringLiteral("Give the chosen scheme or tag to the selected questions"));
    m_giveAll = new QPushButton(QStringLiteral(">>"));
    m_giveAll->setObjectName(QStringLiteral("Command1_1"));
    m_giveAll->setToolTip(QStringLiteral("Give the chosen scheme or tag to every listed question"));
    arrowColumn->addWidget(m_giveSelected);
    arrowColumn->addWidget(m_giveAll);
    arrowColumn->addStretch();
    body->addWidget(arrows);

    auto* rightColumn = new QVBoxLayout;
    m_tagsHeading = new QLabel;
    m_tagsHeading->setObjectName(QStringLiteral("Label1_2"));
    m_tagsHeading->installEventFilter(this);
    rightColumn->addWidget(m_tagsHeading);
    m_tags = new QComboBox;
    m_tags->setObjectName(QStringLiteral("DataComboTAGS"));
    m_tags->installEventFilter(this);
    rightColumn->addWidget(m_tags);
    m_right = new QListWidget;
    m_right->setObjectName(QStringLiteral("List2"));
    m_right->setSelectionMode(QAbstractItemView::NoSelection);
    rightColumn->addWidget(m_right, 1);
    body->addLayout(rightColumn, 1);

    auto* copyPanel = new QFrame;
    copyPanel->setObjectName(QStringLiteral("FrameCopy"));
    copyPanel->setFrameShape(QFrame::StyledPanel);
    copyPanel->setFixedWidth(260);
    auto* copyColumn = new QVBoxLayout(copyPanel);
    auto* testLabel = new QLabel(QStringLiteral("TAG THIS TEST ID"));
    // applyLanguage() finds this label by its object name, so the two strings must stay the same.
    testLabel->setObjectName(QStringLiteral("Label1_1"));
    copyColumn->addWidget(testLabel);
    m_test = new QLineEdit;
    m_test->setObjectName(QStringLiteral("TextTEST"));
    m_test->setReadOnly(true);
    copyColumn->addWidget(m_test);
    auto* sourceLabel = new QLabel(QStringLiteral("COPY TAGGING FROM TEST ID"));
    sourceLabel->setObjectName(QStringLiteral("Label1_3"));
    copyColumn->addWidget(sourceLabel);
    m_source = new QComboBox;
    m_source->setObjectName(QStringLiteral("DataComboTEST"));
    copyColumn->addWidget(m_source);
    m_copy = new QPushButton(QStringLiteral("COPY TAGGING"));
    m_copy->setObjectName(QStringLiteral("Command1_5"));
    copyColumn->addWidget(m_copy);
    copyColumn->addStretch();
    body->addWidget(copyPanel);
    outer->addLayout(body, 1);

    connect(m_blockTypes, &QButtonGroup::idClicked, this, [this] { refresh(); });
    connect(m_tagKinds, &QButtonGroup::idClicked, this, [this] { refresh(); });
    connect(m_left, &QListWidget::itemSelectionChanged, this, &QuestionTagWindow::updateCounter);
    // The activated signal reports a choice by the user; the clear() and setCurrentIndex(-1) in
    // refresh() do not set it off, so filling the box does not run tagChosen().
    connect(m_tags, &QComboBox::activated, this, [this] { tagChosen(); });
    connect(m_giveSelected, &QPushButton::clicked, this, &QuestionTagWindow::giveToSelected);
    connect(m_giveAll, &QPushButton::clicked, this, &QuestionTagWindow::giveToAll);
    connect(m_copy, &QPushButton::clicked, this, &QuestionTagWindow::copyTagging);
    connect(corner.close, &QPushButton::clicked, this, &QWidget::close);
    connect(corner.help, &QPushButton::clicked, this,
            [this] { openHelpTopic(tagKind() == TagKind::Scheme ? 116 : 117); });
}

// The heading over the tag list is not set here: its text depends on the tag kind, so refresh()
// sets it.
void QuestionTagWindow::applyLanguage()
{
    setLanguageCaption(887, findChild<QLabel*>(QStringLiteral("Label1_4")), {});
    setLanguageCaption(788, m_tagKinds->button(0), {});
    setLanguageCaption(789, m_tagKinds->button(1), {});
    for (const BlockTypeOption& o : kBlockTypeOptions)
        setLanguageCaption(o.number, m_blockTypes->button(int(o.kind)), {});
    setLanguageCaption(792, findChild<QLabel*>(QStringLiteral("Label1_1")), {});
    setLanguageCaption(793, findChild<QLabel*>(QStringLiteral("Label1_3")), {});
    setLanguageCaption(794, m_copy, {});
}

TagKind QuestionTagWindow::tagKind() const
{
    return m_tagKinds->checkedId() == 1 ? TagKind::Topic : TagKind::Scheme;
}

QuestionKind QuestionTagWindow::questionKind() const
{
    // checkedId() is -1 when no button is checked; the clamp turns that into 0 before the cast.
    return QuestionKind(std::max(0, m_blockTypes->checkedId()));
}

// The tag box and m_choices are emptied and filled together, because a box position is used as an
// index into the vector. Clearing the choice leaves the right list empty and both arrow buttons
// disabled until a tag is picked. The left list is rebuilt before updateButtons(), which counts
// its items.
void QuestionTagWindow::refresh()
{
    m_tagsHeading->setText(tagKind() == TagKind::Scheme
                               ? text(790, "SELECT MARKING SCHEME [Right click to Add/Edit]")
                               : text(791, "SELECT TOPIC TAG [Right click to Add/Edit]"));
    m_tags->clear();
    m_choices.clear();
    auto choices = tagChoices(runState().dataConnection, tagKind());
    if (report(choices.status(), "QMAP-LOAD")) {
        m_choices = std::move(*choices);
        for (const TagChoice& c : m_choices)
            m_tags->addItem(c.name);
    }
    m_tags->setCurrentIndex(-1);
    rebuildLeft();
    rebuildRight();
    updateButtons();
}

// Refills the left list for the current test, tag kind and question kind; the old selection goes
// with the old items. The row id kept under UserRole is what the give methods later pass on.
void QuestionTagWindow::rebuildLeft()
{
    m_left->clear();
    auto rows = listQuestions(runState().dataConnection, m_testId, tagKind(), questionKind());
    if (report(rows.status(), "QMAP-LOAD"))
        for (const TaggedQuestion& q : *rows) {
            auto* item = new QListWidgetItem(q.text, m_left);
            item->setData(Qt::UserRole, q.rowId);
        }
    updateCounter();
}

void QuestionTagWindow::rebuildRight()
{
    m_right->clear();
    const int chosen = m_tags->currentIndex();
    if (chosen < 0 || chosen >= int(m_choices.size())) return;
    auto rows = questionsCarrying(runState().dataConnection, m_testId, tagKind(), questionKind(),
                                  m_choices[size_t(chosen)].id);
    if (report(rows.status(), "QMAP-LOAD"))
        for (const TaggedQuestion& q : *rows) {
            auto* item = new QListWidgetItem(q.text, m_right);
            item->setData(Qt::UserRole, q.rowId);
        }
}

void QuestionTagWindow::tagChosen()
{
    rebuildRight();
    updateButtons();
}

// Shows selected over listed questions: 3 picked out of 40 reads 3/40, and an empty list 0/0.
// Selection changes reach it by signal; code that refills or empties the list calls it directly.
void QuestionTagWindow::updateCounter()
{
    m_counter->setText(QStringLiteral("%1/%2").arg(m_left->selectedItems().size()).arg(m_left->count()));
}

// The selection is not looked at: ">" is enabled with nothing selected, and giveToSelected() then
// writes nothing.
void QuestionTagWindow::updateButtons()
{
    const bool enabled = m_tags->currentIndex() >= 0 && m_left->count() > 0;
    m_giveSelected->setEnabled(enabled);
    m_giveAll->setEnabled(enabled);
}

void QuestionTagWindow::give(const QList<qint64>& rowIds)
{
    const int chosen = m_tags->currentIndex();
    if (chosen < 0 || chosen >= int(m_choices.size()) || rowIds.isEmpty()) return;
    BusyCursor busy;
    report(giveTag(runState().dataConnection, m_testId, tagKind(), m_choices[size_t(chosen)].id, rowIds),
           "QMAP-TAG");
}

// The ids are gathered before the rebuild, which destroys the items holding them. Rebuilding reads
// the left list afresh and drops the selection; tagChosen() reloads the right list even when
// nothing was selected.
void QuestionTagWindow::giveToSelected()
{
    QList<qint64> ids;
    for (int i = 0; i < m_left->count(); ++i)
        if (m_left->item(i)->isSelected()) ids << m_left->item(i)->data(Qt::UserRole).toLongLong();
    if (!ids.isEmpty()) {
        give(ids);
        rebuildLeft();
    }
    tagChosen();
}

void QuestionTagWindow::giveToAll()
{
    QList<qint64> ids;
    for (int i = 0; i < m_left->count(); ++i)
        ids << m_left->item(i)->data(Qt::UserRole).toLongLong();
    give(ids);
    // Every listed question has been given the choice: the list stays empty
    // until the next block-type choice, refresh or ">" fills it again.
    m_left->clear();
    updateCounter();
    tagChosen();
}

void QuestionTagWindow::copyTagging()
{
    const int chosen = m_source->currentIndex();
    if (chosen < 0 || chosen >= int(m_sources.size())) {
        tell(text(793, "SELECT TEST TO COPY FROM!"));
        m_source->setFocus();
        tagChosen();
        return;
    }
    // The lambda limits the busy cursor to the copy itself, so it is gone before a message
    // appears. The marking:: prefix is needed because the member function of the same name hides
    // the free one.
    Result<CopyResult> r = [&] {
        BusyCursor busy;
        return marking::copyTagging(runState().dataConnection, m_testId, m_sources[size_t(chosen)].testId,
                                    tagKind());
    }();
    if (!report(r.status(), "QMAP-COPY")) return;
    if (r->outcome == CopyOutcome::DifferentSheets) {
        tell(text(895, "UNIDENTICAL SHEETS!"));
        return;
    }
    tell(text(896, "TAGGING COMPLETE!"));
    rebuildLeft();
    tagChosen();
}

// The two kinds refresh differently. For schemes the marker is set before the window opens, and
// activated() reloads the lists on return. For topic tags the lists are also reloaded as soon as
// openPreferences() returns; a marker still at 2 then causes one more reload at the next
// activation.
void QuestionTagWindow::editTags()
{
    if (tagKind() == TagKind::Scheme) {
        // The scheme list shows the schemes as they are when this window is
        // active again.
        m_refreshMarker = 1;
        moduleOpener().open(modules::QTYPE, {}, this);
        return;
    }
    m_refreshMarker = 2;
    PreferencesRequest request;
    request.panel = 2;
    // Multiplying first suits integer arithmetic: a width of 803 gives 2409 / 4 = 602, while 3 / 4
    // alone would be 0.
    request.size = QSize(width() * 3 / 4, height() * 3 / 4);
    openPreferences(request, this);
    refresh();
}

// Reached from event() and from the MDI frame's signal. Without a marker it does nothing, so an
// ordinary activation keeps the chosen tag and the selection. The marker is reset before
// refresh(), so an activation arriving meanwhile returns at once.
void QuestionTagWindow::activated()
{
    if (m_refreshMarker == 0) return;
    m_refreshMarker = 0;
    refresh();
}

bool QuestionTagWindow::event(QEvent* event)
{
    if (event->type() == QEvent::WindowActivate) activated();
    return QWidget::event(event);
}

// The frame becomes the parent when the window is put into an MDI area, after construction, so the
// hook waits for a show that finds it. The flag prevents a second connection on later shows.
void QuestionTagWindow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // As a child window of the main window it is activated through its frame.
    if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget()); sub && !m_activationHooked) {
        m_activationHooked = true;
        connect(sub, &QMdiSubWindow::aboutToActivate, this, &QuestionTagWindow::activated);
    }
}

bool QuestionTagWindow::eventFilter(QObject* watched, QEvent* event)
{
    if ((watched == m_tags || watched == m_tagsHeading) && event->type() == QEvent::MouseButtonPress &&
        static_cast<QMouseEvent*>(event)->button() == Qt::RightButton) {
        editTags();
        // Swallowing the press keeps the combo box from acting on it; other events go on as usual.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace vendrel
