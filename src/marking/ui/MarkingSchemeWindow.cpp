/*
 * Shows the stored marking schemes in a table and edits one of them, or a new one, in a panel
 * beside it. Choosing a row copies that scheme into the boxes and keeps its id in m_editedId,
 * which later tells a save or a deletion what it concerns; an empty id means a new entry. The
 * chosen evaluation method decides which mark boxes are open. A save runs through the entry check,
 * the name-clash check and the write, after which the list is read again and the panel emptied.
 * Table rows and m_schemes share their indexes, so both are replaced together.
 */
#include "marking/ui/MarkingSchemeWindow.h"

#include "core/ErrorLog.h"
#include "core/Language.h"
#include "core/RunState.h"
#include "core/ui/FormUtilities.h"
#include "core/ui/LangCaption.h"
#include "marking/MarkingSchemeStore.h"
#include "marking/ui/MarkingWindowParts.h"

#include <QButtonGroup>
#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QResizeEvent>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace vendrel {

using namespace marking;
using namespace markingui;

namespace {

// Each mark: its caption (text number, English text with its footnote
// mark), the caption's objectName and the footnote under the boxes.
struct MarkCaption
{
    // Number of the caption in the language texts; english is used when there is no translation or
    // GLANGUAGE is 0.
    int number;
    const char* english;
    // Kept apart from the text so that it can be appended to a translated caption too.
    const char* stars;
    const char* labelName;
    const char* footnote;
};
// The position in this table is the mark's index throughout: row i captions m_marks[i], fills
// table column 2 + i and takes its translated footnote from text 860 + i. Moving a row therefore
// moves all of these.
const MarkCaption kMarkCaptions[kMarkFieldCount] = {
    {56, "POSITIVE", "*", "Label1_1", "* Score given when full question is correct"},
    {57, "NEGATIVE", "**", "Label1_2", "** Score deducted when full question is incorrect"},
    {58, "BONUS", "***", "Label1_3", "*** Score given when the question is cancelled"},
    {59, "PART POSITIVE", "****", "Label1_6", "**** Score given when one option/row is correct"},
    {60, "PART NEGATIVE", "*****", "Label1_5", "***** Score deducted when one option/row is wrong"},
    {868, "FAULT", "******", "Label1_4", "****** Score deducted when extra bubbles filled"},
};

// The index is the radio button's id, which is cast straight to EvaluationMethod; the translations
// are texts 883 to 886 in the same order.
const char* const kMethodCaptions[4] = {
    "MODE 0 > Wrong if any incorrect option is marked. Fault if more than one option is marked or no option "
    "is marked.",
    "MODE 1 > Wrong if any incorrect option is marked. Any number of correct options can be marked.",
    "MODE 2 > Wrong if any incorrect options are marked. Any number of correct options can be marked. Marks "
    "are given in proportion to the number of correct options marked.",
    "MODE 3 > Wrong if not all correct options are marked. (All correct options must be marked).",
};

// Fifteen significant digits give back a decimal as it was typed, without binary rounding noise:
// 0.1 shows as "0.1" and 2.0 as "2", where seventeen digits would show 0.10000000000000001.
QString markText(double v)
{
    return QString::number(v, 'g', 15);
}

} // namespace

// The controls must exist before the captions and the list are filled in. The method comes last
// because applyMethod may replace the sixth mark's caption that applyLanguage has just written.
MarkingSchemeWindow::MarkingSchemeWindow(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("QTYPE"));
    setWindowTitle(QStringLiteral("MARKING SCHEME"));
    buildControls();
    applyStandardFont(this);
    applyLanguage();
    loadList();
    m_methods->button(int(EvaluationMethod::AllRightNeeded))->setChecked(true);
    // setChecked does not raise idClicked, so the boxes have to be opened and locked by a direct
    // call.
    applyMethod(EvaluationMethod::AllRightNeeded);
}

// Builds the table on the left and the fixed-width panel on the right, then connects them. The
// object names given here matter: applyLanguage finds labels by them, and eventFilter recognises
// the method captions by theirs.
void MarkingSchemeWindow::buildControls()
{
    auto* outer = new QHBoxLayout(this);
    // 120 twips (8 pixels) round the window and between the list and the
    // panel: the panel keeps that much from the right edge, the list is the
    // width less the panel's and 360 twips and ends that much above the bottom.
    outer->setContentsMargins(8, 8, 8, 8);
    outer->setSpacing(8);

    auto* left = new QVBoxLayout;
    auto* hint = new QLabel(QStringLiteral("PRESS CTRL+DEL TO DELETE RECORDS"));
    hint->setObjectName(QStringLiteral("Label_1"));
    left->addWidget(hint);
    // Two columns for id and name, then one for each mark.
    m_grid = new QTableWidget(0, 8);
    m_grid->setObjectName(QStringLiteral("DataGrid1"));
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_grid->verticalHeader()->hide();
    m_grid->verticalHeader()->setDefaultSectionSize(m_grid->fontMetrics().height() + 8);
    m_grid->horizontalHeader()->setStretchLastSection(false);
    // The filter sees Ctrl+Del before the table handles the key itself.
    m_grid->installEventFilter(this);
    left->addWidget(m_grid, 1);
    outer->addLayout(left, 1);

    auto* panel = new QFrame;
    panel->setObjectName(QStringLiteral("FrameOP"));
    panel->setFrameShape(QFrame::StyledPanel);
    panel->setFixedWidth(430);
    auto* p = new QVBoxLayout(panel);

    auto* top = new QHBoxLayout;
    top->addWidget(boldLabel(QStringLiteral("MARKING SCHEME PANEL"), "Label_8"), 1);
    const HelpAndClose corner = addHelpAndClose(top);
    m_close = corner.close;
    p->addLayout(top);

    auto* nameHead = new QLabel(QStringLiteral("1 > SCHEME NAME"));
    nameHead->setObjectName(QStringLiteral("Label1_0"));
    p->addWidget(nameHead);
    m_name = new QLineEdit;
    m_name->setObjectName(QStringLiteral("Text1_1"));
    m_name->setMaxLength(kMaxBaseNameLength);
    // Typed or pasted, a name never takes a character the scheme table must not hold.
    m_name->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("[^") + QRegularExpression::escape(forbiddenBaseNameCharacters()) +
                           QStringLiteral("]*")),
        m_name));
    p->addWidget(m_name);

    auto* methodHead = new QLabel(QStringLiteral("2 > EVALUATION MODE"));
    methodHead->setObjectName(QStringLiteral("Label1_7"));
    p->addWidget(methodHead);
    m_methods = new QButtonGroup(this);
    for (int i = 0; i < 4; ++i) {
        auto* row = new QHBoxLayout;
        auto* option = new QRadioButton;
        option->setObjectName(QStringLiteral("Option3_%1").arg(i));
        // The id must equal the EvaluationMethod value, as chosenMethod and the idClicked handler
        // cast it without a lookup.
        m_methods->addButton(option, i);
        auto* caption = new QLabel(QString::fromLatin1(kMethodCaptions[i]));
        caption->setObjectName(QStringLiteral("Option3Caption_%1").arg(i));
        caption->setWordWrap(true);
        caption->installEventFilter(this); // a click on the caption chooses the method
        row->addWidget(option, 0, Qt::AlignTop);
        row->addWidget(caption, 1);
        p->addLayout(row);
    }

    auto* marksHead = new QLabel(QStringLiteral("3 > SCHEME MARKING"));
    marksHead->setObjectName(QStringLiteral("Label1_8"));
    p->addWidget(marksHead);
    auto* grid = new QGridLayout;
    // This limits the characters but not the number: "1..5" can still be typed. The value itself
    // is judged by parseMark when a box is left and by checkSchemeEntry on a save. A minus sign
    // cannot be typed.
    auto* markValidator =
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9. ]*")), this);
    for (int i = 0; i < kMarkFieldCount; ++i) {
        auto* caption = new QLabel;
        caption->setObjectName(QString::fromLatin1(kMarkCaptions[i].labelName));
        m_markCaptions[size_t(i)] = caption;
        auto* box = new QLineEdit;
        box->setObjectName(QStringLiteral("Text1_%1").arg(i + 2));
        box->setValidator(markValidator);
        box->setMaxLength(12);
        // Needed for the check in eventFilter when the box loses the focus.
        box->installEventFilter(this);
        m_marks[size_t(i)] = box;
        // The marks run down three rows and then start a second pair of columns: i = 4 puts its
        // caption at row 1, column 2, and its box at row 1, column 3.
        grid->addWidget(caption, i % 3, (i / 3) * 2);
        grid->addWidget(box, i % 3, (i / 3) * 2 + 1);
    }
    p->addLayout(grid);
    for (int i = 0; i < kMarkFieldCount; ++i) {
        auto* note = new QLabel(QString::fromLatin1(kMarkCaptions[i].footnote));
        note->setObjectName(QStringLiteral("LabelMARK_%1").arg(i));
        note->setWordWrap(true);
        QFont small = note->font();
        small.setItalic(true);
        note->setFont(small);
        p->addWidget(note);
    }

    auto* buttons = new QHBoxLayout;
    m_save = new QPushButton(QStringLiteral("&SAVE"));
    m_save->setObjectName(QStringLiteral("Command1_0"));
    m_clear = new QPushButton(QStringLiteral("CLEAR"));
    m_clear->setObjectName(QStringLiteral("Command1_2"));
    buttons->addWidget(m_save);
    buttons->addWidget(m_clear);
    p->addLayout(buttons);
    p->addStretch();
    outer->addWidget(panel);

    // Moving with the arrow keys loads a row as a click does. A current row of -1 also arrives
    // here and is ignored by loadRow.
    connect(m_grid, &QTableWidget::currentCellChanged, this, [this](int row) { loadRow(row); });
    // A click on the row already current loads it again (after a clear, for instance).
    connect(m_grid, &QTableWidget::cellClicked, this, [this](int row) { loadRow(row); });
    connect(m_methods, &QButtonGroup::idClicked, this, [this](int id) { applyMethod(EvaluationMethod(id)); });
    connect(m_save, &QPushButton::clicked, this, &MarkingSchemeWindow::saveScheme);
    connect(m_clear, &QPushButton::clicked, this, &MarkingSchemeWindow::clearEntry);
    connect(m_close, &QPushButton::clicked, this, &QWidget::close);
    connect(corner.help, &QPushButton::clicked, this, [] { openHelpTopic(100); });
}

// Sets the captions from the language texts. It writes the sixth mark's caption in its fault form,
// so a call made after a method is chosen needs applyMethod again to restore the part-bonus
// caption, and that resets the sixth box to 0.
void MarkingSchemeWindow::applyLanguage()
{
    setLanguageCaption(788, findChild<QLabel*>(QStringLiteral("Label_8")), {});
    setLanguageCaption(207, findChild<QLabel*>(QStringLiteral("Label_1")), {});
    setLanguageCaption(54, findChild<QLabel*>(QStringLiteral("Label1_0")), {});
    setLanguageCaption(882, findChild<QLabel*>(QStringLiteral("Label1_7")), {});
    setLanguageCaption(53, findChild<QLabel*>(QStringLiteral("Label1_8")), {});
    setLanguageCaption(22, m_save, {});
    setLanguageCaption(708, m_clear, {});
    for (int i = 0; i < 4; ++i)
        setLanguageCaption(883 + i, findChild<QLabel*>(QStringLiteral("Option3Caption_%1").arg(i)), {});
    for (int i = 0; i < kMarkFieldCount; ++i) {
        // The English captions carry their footnote marks; a translated one gets them appended.
        const MarkCaption& c = kMarkCaptions[i];
        const QString english = QString::fromLatin1(c.english) + QString::fromLatin1(c.stars);
        const QString translated = languageText(c.number, QString());
        m_markCaptions[size_t(i)]->setText(translated.isEmpty() || runState().GLANGUAGE == 0
                                               ? english
                                               : translated + QString::fromLatin1(c.stars));
        setLanguageCaption(860 + i, findChild<QLabel*>(QStringLiteral("LabelMARK_%1").arg(i)), {});
    }
    // The order must match the columns as loadList fills them.
    const QStringList headers{text(310, "ID"),      text(54, "SCHEME NAME"), text(56, "POSITIVE"),
                              text(57, "NEGATIVE"), text(58, "BONUS"),       text(59, "PART POS"),
                              text(60, "PART NEG"), text(868, "FAULT")};
    m_grid->setHorizontalHeaderLabels(headers);
}

// Reads the schemes afresh and refills the table. When the read fails, the old rows and m_schemes
// stay as they were. With onResize the failure is logged but not shown, since dragging the
// window's edge can call this many times in a row.
void MarkingSchemeWindow::loadList(bool onResize)
{
    auto schemes = listSchemes(runState().dataConnection);
    if (!schemes) {
        logError(onResize ? QStringLiteral("QTPE-RESIZE") : QStringLiteral("QTPE-LOAD"), schemes.error());
        if (!onResize) tell(schemes.error().description);
        return;
    }
    // loadRow uses the table row as an index into this list, so the two must change together.
    m_schemes = std::move(*schemes);
    // Removing rows can move the current cell. Without the block that would call loadRow, which
    // would overwrite the boxes and change m_editedId.
    const QSignalBlocker block(m_grid);
    m_grid->setRowCount(int(m_schemes.size()));
    for (int r = 0; r < int(m_schemes.size()); ++r) {
        const MarkingScheme& s = m_schemes[size_t(r)];
        m_grid->setItem(r, 0, new QTableWidgetItem(QString::number(s.id)));
        m_grid->setItem(r, 1, new QTableWidgetItem(s.name));
        for (int i = 0; i < kMarkFieldCount; ++i) {
            auto* item = new QTableWidgetItem(markText(s.marks[size_t(i)]));
            item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            m_grid->setItem(r, 2 + i, item);
        }
    }
    // The fault column stays hidden; the name column takes the room left.
    m_grid->setColumnHidden(7, true);
    m_grid->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    m_grid->setColumnWidth(0, 40);
    for (int c = 2; c < 7; ++c)
        m_grid->setColumnWidth(c, 80);
    // The table ends with no current row, but m_editedId is not touched: a scheme loaded before a
    // resize is still the one a save or Ctrl+Del concerns.
    m_grid->setCurrentCell(-1, -1);
    m_grid->clearSelection();
}

// Copies a listed scheme into the panel and makes it the edited one. The method is not a value of
// its own here; it is worked out from the scheme's name.
void MarkingSchemeWindow::loadRow(int row)
{
    // Row -1 means that no cell is current; the boxes then keep their contents.
    if (row < 0 || row >= int(m_schemes.size())) return;
    const MarkingScheme& s = m_schemes[size_t(row)];
    m_editedId = s.id;
    const EvaluationMethod method = methodOfSchemeName(s.name);
    // The box shows the stored name; a save keeps its part before the "_"
    // and puts the chosen method after it.
    m_name->setText(s.name);
    m_methods->button(int(method))->setChecked(true);
    applyMethod(method);
    // This has to follow applyMethod, which sets the sixth box to 0 and zeroes the partial marks
    // when they are locked; the other way round, stored marks would be lost from view.
    for (int i = 0; i < kMarkFieldCount; ++i)
        m_marks[size_t(i)]->setText(markText(s.marks[size_t(i)]));
}

// Opens or locks the last three marks as fieldsOf says for the method. A locked box is set to 0,
// greyed and made read-only, which also exempts it from the check in markBoxLeft.
void MarkingSchemeWindow::applyMethod(EvaluationMethod method)
{
    const MethodFields fields = fieldsOf(method);
    QLineEdit* sixth = m_marks[FaultOrPartBonus];
    // Reset on every call, even when the box stays open, because its meaning can change between
    // fault and part bonus. The partial marks keep their text while they are open.
    sixth->setText(QStringLiteral("0"));
    sixth->setReadOnly(!fields.sixthMark);
    sixth->setEnabled(fields.sixthMark);
    QLabel* sixthCaption = m_markCaptions[FaultOrPartBonus];
    sixthCaption->setEnabled(fields.sixthMark);
    if (fields.sixthMark)
        sixthCaption->setText(fields.sixthIsFault ? text(868, "FAULT") + QStringLiteral("******")
                                                  : text(61, "PART BONUS"));
    for (int i : {PartialMark, PartialNegative}) {
        QLineEdit* box = m_marks[size_t(i)];
        if (!fields.partialMarks) box->setText(QStringLiteral("0"));
        box->setReadOnly(!fields.partialMarks);
        box->setEnabled(fields.partialMarks);
        m_markCaptions[size_t(i)]->setEnabled(fields.partialMarks);
    }
}

// checkedId gives -1 when no button is checked; the method then falls back to the one the window
// starts with.
EvaluationMethod MarkingSchemeWindow::chosenMethod() const
{
    const int id = m_methods->checkedId();
    return id < 0 ? EvaluationMethod::AllRightNeeded : EvaluationMethod(id);
}

// Takes the texts into an entry once, at the start, and works from that copy; later changes to the
// boxes affect the display and not what is written. A failed check or a database error leaves the
// panel filled, while a refused or declined duplicate empties it.
void MarkingSchemeWindow::saveScheme()
{
    SchemeEntry entry;
    entry.id = m_editedId;
    entry.baseName = m_name->text();
    entry.method = chosenMethod();
    for (int i = 0; i < kMarkFieldCount; ++i)
        entry.markTexts[size_t(i)] = m_marks[size_t(i)]->text();

    if (const auto problem = checkSchemeEntry(entry)) {
        // A negative field stands for the name box; otherwise it is the index of the mark at
        // fault.
        QWidget* focus = problem->field < 0 ? static_cast<QWidget*>(m_name) : m_marks[size_t(problem->field)];
        switch (problem->kind) {
        case EntryProblem::Kind::Empty:
            tell(text(855, "EMPTY SUBMISSION!"));
            break;
        case EntryProblem::Kind::MarkOutOfRange:
            tell(text(869, "SCORE RANGE") + QStringLiteral(" 0-50."));
            break;
        case EntryProblem::Kind::InvalidName:
            tell(text(387, "INVALID VALUE!"));
            break;
        }
        focus->setFocus();
        return;
    }
    // A blank among these three shows as 0 in its box, while the entry keeps the blank text it was
    // given above.
    for (int i : {PartialMark, PartialNegative, FaultOrPartBonus})
        if (entry.markTexts[size_t(i)].trimmed().isEmpty()) m_marks[size_t(i)]->setText(QStringLiteral("0"));
    // The box now shows the name with its method part, while entry.baseName still holds what was
    // typed.
    m_name->setText(schemeName(entry.baseName, entry.method));

    const Connection& db = runState().dataConnection;
    Result<NameClash> clash = findNameClash(db, entry);
    if (!clash) {
        logError(QStringLiteral("QTPE-SAVE"), clash.error());
        tell(clash.error().description);
        return;
    }
    // A new entry may not take another scheme's name. An entry with an id passes on to the
    // question below instead.
    if (*clash == NameClash::OtherScheme && !entry.id) {
        // A refused entry starts afresh, as a written one does.
        tell(text(881, "DUPLICATE RECORDS!"));
        loadList();
        clearEntry();
        return;
    }
    // Any clash left at this point needs the operator's consent; a refusal drops the entry without
    // writing.
    if (*clash != NameClash::None &&
        !ask(text(870, "RECORD ALREADY EXISTS, DO YOU WANT TO CHANGE?"), text(449, "DUPLICATE"))) {
        loadList();
        clearEntry();
        return;
    }
    Result<qint64> saved = writeScheme(db, entry);
    if (!saved) {
        logError(QStringLiteral("QTPE-SAVE"), saved.error());
        tell(saved.error().description);
        // Takes off the method part added before the write, by keeping what stands before the
        // first "_": "ABC_1" becomes "ABC". The marks and m_editedId stay, so the save can be
        // tried again.
        m_name->setText(entry.baseName.section(QLatin1Char('_'), 0, 0).trimmed());
        return;
    }
    loadList();
    clearEntry();
}

// Forgets the edited scheme, so the next save makes a new one. The chosen method and the locks on
// the boxes stay as they are.
void MarkingSchemeWindow::clearEntry()
{
    m_editedId.reset();
    m_name->clear();
    for (QLineEdit* box : m_marks)
        box->clear();
    const QSignalBlocker block(m_grid);
    m_grid->setCurrentCell(-1, -1);
    m_grid->clearSelection();
}

// Deletes the scheme loaded in the panel, which is the one in m_editedId and not necessarily a
// highlighted row.
void MarkingSchemeWindow::deleteScheme()
{
    // Nothing chosen (after a save or a clear): nothing to delete.
    if (!m_editedId) return;
    const Connection& db = runState().dataConnection;
    // Checked before the question, so the operator is not asked to confirm a deletion that would
    // be refused.
    Result<DeletionCheck> check = checkSchemeDeletion(db, *m_editedId);
    if (check && *check == DeletionCheck::Allowed &&
        !ask(text(873, "DO YOU WANT TO DELETE THIS TAG?"), text(80, "DELETE")))
        return;
    // The qualifier is needed because this method hides the free function of the same name. Its
    // answer replaces the first one, so a refusal at this stage reaches the same messages below.
    if (check && *check == DeletionCheck::Allowed) check = marking::deleteScheme(db, *m_editedId);
    // Covers a failure of either the check or the deletion.
    if (!check) {
        logError(QStringLiteral("QTPE-DELETE"), check.error());
        tell(check.error().description);
        return;
    }
    switch (*check) {
    case DeletionCheck::BasicScheme:
        tell(text(871, "BASIC TAG, CAN NOT DELETE."));
        return;
    case DeletionCheck::UsedByQuestions:
    case DeletionCheck::UsedByScores:
        tell(text(872, "MAPPING EXISTS FOR THIS TAG, CAN NOT DELETE."));
        return;
    case DeletionCheck::Allowed:
        break;
    }
    loadList();
    clearEntry();
}

// Qt also sends a resize when the window is first shown, so the list is read again then, after the
// constructor's own read.
void MarkingSchemeWindow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Every resize shows the schemes as the table now holds them; the boxes
    // keep what is being typed.
    if (width() > 0 && height() > 0) loadList(true);
}

// Returns true when the box may be left: it is locked, or parseMark accepts its text. Otherwise it
// shows the range and brings the focus back through a zero timer, because a focus set while the
// focus is still moving away would be lost again.
bool MarkingSchemeWindow::markBoxLeft(QLineEdit* box)
{
    if (box->isReadOnly() || parseMark(box->text())) return true;
    tell(text(869, "SCORE RANGE") + QStringLiteral(" 0-50."));
    // The message took the activation: the window is made the active one
    // again, or no later box would lose its focus (and be checked) at all.
    QTimer::singleShot(0, box, [box] {
        box->window()->activateWindow();
        // The box is also the timer's context object, so nothing runs if it is destroyed first.
        box->setFocus();
    });
    return false;
}

// Handles three things for the watched widgets: Ctrl+Del on the table, a click on a method's
// caption, and a mark box losing the focus.
bool MarkingSchemeWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_grid && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // The modifiers must be exactly Ctrl; Ctrl+Shift+Del goes on to the table.
        if (key->key() == Qt::Key_Delete && key->modifiers() == Qt::ControlModifier) {
            deleteScheme();
            return true;
        }
    }
    if (event->type() == QEvent::MouseButtonRelease)
        for (int i = 0; i < 4; ++i)
            if (watched->objectName() == QStringLiteral("Option3Caption_%1").arg(i)) {
                // click() raises idClicked and so runs applyMethod; setChecked would move the dot
                // and leave the boxes as they were.
                m_methods->button(i)->click();
                return true;
            }
    if (event->type() == QEvent::FocusOut && !m_checkingMark)
        for (QLineEdit* box : m_marks)
            if (watched == box) {
                // The message in markBoxLeft moves the focus itself, and a further FocusOut
                // arriving while it is open would start a second check and a second message.
                m_checkingMark = true;
                markBoxLeft(box);
                m_checkingMark = false;
            }
    // The FocusOut is passed on even after a refused mark, so the box still finishes its own
    // handling of the lost focus.
    return QWidget::eventFilter(watched, event);
}

} // namespace vendrel
