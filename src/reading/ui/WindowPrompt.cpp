#include "reading/ui/WindowPrompt.h"

#include "core/Language.h"
#include "core/MessageBox.h"

#include "platform/image/Picture.h"
#include "platform/image/RasterConversion.h"
#include "reading/BatchReader.h"
#include "reading/SheetPictures.h"
#include "reading/ui/SheetView.h"
#include "recognition/BlockReaders.h"
#include "recognition/ReadingTools.h"

#include <QEvent>
#include <QEventLoop>
#include <QFrame>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QTimer>
#include <QValidator>

#include <algorithm>

namespace vendrel {

namespace {

// The key filter of an identifier box: each typed character as typeKey
// takes it (refused characters dropped, the candidate upper-cased), so a
// pasted text is filtered the same way.
class IdentifierValidator final : public QValidator
{
public:
    IdentifierValidator(IdentifierBox box, QObject* parent) : QValidator(parent), m_box(box) {}
    State validate(QString& input, int& pos) const override
    {
        const QString filtered = typeText(m_box, QString(), input);
        if (filtered != input) {
            pos = std::min<int>(int(filtered.size()), std::max(0, pos - int(input.size() - filtered.size())));
            input = filtered;
        }
        return Acceptable;
    }

private:
    IdentifierBox m_box;
};

// On focus the whole text is selected, so typing replaces the read value.
class SelectAllOnFocus final : public QObject
{
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::FocusIn)
            if (auto* box = qobject_cast<QLineEdit*>(watched))
                QTimer::singleShot(0, box, &QLineEdit::selectAll);
        return false;
    }
};

// Enter in the verification grid goes down to the next block's value, from
// the last back to the first, so that an operator types the corrections
// one under another; a typed value is kept first. Shift+Enter keeps the
// grid's own behaviour.
void goToNextGridRow(QTableWidget* grid)
{
    const int rows = grid->rowCount();
    if (rows == 0) return;
    const int column = grid->currentColumn() < 0 ? 1 : grid->currentColumn();
    const int next = grid->currentRow() + 1 >= rows ? 0 : grid->currentRow() + 1;
    grid->setCurrentCell(next, column);
}

bool isPlainEnter(const QEvent* event)
{
    if (event->type() != QEvent::KeyPress) return false;
    const auto* key = static_cast<const QKeyEvent*>(event);
    return (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
           !(key->modifiers() & Qt::ShiftModifier);
}

class GridEnterDelegate final : public QStyledItemDelegate
{
public:
    explicit GridEnterDelegate(QTableWidget* grid) : QStyledItemDelegate(grid), m_grid(grid) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* editor = qobject_cast<QWidget*>(watched);
        if (editor && isPlainEnter(event)) {
            emit commitData(editor);
            emit closeEditor(editor, QAbstractItemDelegate::NoHint);
            goToNextGridRow(m_grid);
            return true;
        }
        return QStyledItemDelegate::eventFilter(watched, event);
    }

private:
    QTableWidget* m_grid;
};

class GridEnterKey final : public QObject
{
public:
    explicit GridEnterKey(QTableWidget* grid) : QObject(grid), m_grid(grid) {}
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (!isPlainEnter(event)) return false;
        goToNextGridRow(m_grid);
        return true;
    }

private:
    QTableWidget* m_grid;
};

} // namespace

std::vector<QRect> bubblesInQuestion(const BlockPlace& place)
{
    std::vector<QRect> doubtful, marked;
    for (const BubblePlace& b : place.bubbles) {
        if (b.state == BubbleState::Probable || b.state == BubbleState::AboveUpper)
            doubtful.push_back(b.rect);
        if (b.state == BubbleState::Marked) marked.push_back(b.rect);
    }
    return doubtful.empty() ? marked : doubtful;
}

namespace {

bool isNumericBlock(const BlockPlace& place)
{
    return place.blockType == BlockType::Numeric || place.blockType == BlockType::NumericDecimal;
}

// The characters the bubbles of one row of the block give.
QStringList lineCharacters(const BlockPlace& place, int line)
{
    QStringList out;
    for (size_t i = size_t(line) * size_t(std::max(0, place.columns));
         i < place.bubbles.size() && i < size_t(line + 1) * size_t(std::max(0, place.columns)); ++i)
        if (!place.bubbles[i].character.isEmpty()) out << place.bubbles[i].character;
    return out;
}

} // namespace

bool valueFitsBlock(const BlockPlace& place, const QString& value)
{
    if (value.isEmpty() || place.bubbles.empty()) return true;
    if (place.blockType == BlockType::General) {
        // One line a row of bubbles, joined by "-"; in each, a letter of
        // that row's bubbles at most once.
        const QStringList lines = place.rows > 1 ? value.split(QLatin1Char('-')) : QStringList{value};
        if (lines.size() > place.rows) return false;
        for (int l = 0; l < int(lines.size()); ++l) {
            const QStringList letters = lineCharacters(place, l);
            QString seen;
            for (const QChar c : lines[l]) {
                if (!letters.contains(QString(c).toUpper()) || seen.contains(c.toUpper())) return false;
                seen += c.toUpper();
            }
        }
        return true;
    }
    if (isNumericBlock(place)) {
        QStringList characters;
        for (const BubblePlace& b : place.bubbles)
            if (!b.character.isEmpty() && !characters.contains(b.character)) characters << b.character;
        // A one-column block of numbers beyond 9 gives them whole.
        if (std::any_of(characters.begin(), characters.end(), [](const QString& c) { return c.size() > 1; }))
            return characters.contains(value);
        if (value.size() > std::max(place.columns, 1)) return false;
        return std::all_of(value.begin(), value.end(),
                           [&](QChar c) { return characters.contains(QString(c)); });
    }
    return true;
}

std::optional<DigitRange> identifierDigits(const BlockPlace& place)
{
    if (!isNumericBlock(place) || place.columns <= 0 || place.rows <= 1 ||
        place.bubbles.size() != size_t(place.columns) * size_t(place.rows))
        return std::nullopt;
    // Which columns hold ink, and which only the mark of a zero.
    std::vector<bool> inked(size_t(place.columns), false), zero(size_t(place.columns), false);
    for (size_t i = 0; i < place.bubbles.size(); ++i) {
        const BubblePlace& b = place.bubbles[i];
        const size_t column = i % size_t(place.columns);
        if (b.state == BubbleState::Faint) continue;
        if (!inked[column])
            zero[column] = b.character == QLatin1String("0");
        else if (b.character != QLatin1String("0"))
            zero[column] = false;
        inked[column] = true;
    }
    DigitRange range{1, place.columns};
    if (std::all_of(inked.begin(), inked.end(), [](bool i) { return i; })) {
        int leadingZeros = 0;
        while (leadingZeros < place.columns && zero[size_t(leadingZeros)])
            ++leadingZeros;
        range.least = std::max(1, place.columns - leadingZeros);
    }
    return range;
}

WindowPrompt::WindowPrompt(Panel panel) : m_panel(panel)
{
    m_panel.candidate->setValidator(new IdentifierValidator(IdentifierBox::Candidate, m_panel.candidate));
    m_panel.test->setValidator(new IdentifierValidator(IdentifierBox::Test, m_panel.test));
    auto* selectAll = new SelectAllOnFocus(m_panel.frame);
    for (QLineEdit* box : {m_panel.candidate, m_panel.test}) {
        box->installEventFilter(selectAll);
        box->setStyleSheet(QStringLiteral("QLineEdit:focus { background: rgb(255, 255, 192); }"));
    }
    if (m_panel.readAgain)
        QObject::connect(m_panel.readAgain, &QPushButton::clicked, m_panel.frame,
                         [this] { pressReadAgain(); });
    if (m_panel.markIndex)
        QObject::connect(m_panel.markIndex, &QPushButton::clicked, m_panel.frame,
                         [this] { pressMarkIndex(); });
    if (m_panel.grid) {
        m_panel.gridValues->setItemDelegate(new GridEnterDelegate(m_panel.gridValues));
        m_panel.gridValues->installEventFilter(new GridEnterKey(m_panel.gridValues));
        QObject::connect(m_panel.gridValues, &QTableWidget::currentCellChanged, m_panel.grid,
                         [this](int row) { showGridRow(row); });
        QObject::connect(m_panel.gridValues, &QTableWidget::cellChanged, m_panel.grid,
                         [this](int row, int column) { checkGridValue(row, column); });
        QObject::connect(m_panel.gridAccept, &QPushButton::clicked, m_panel.grid,
                         [this] { answer(PromptAnswer::Accept); });
        QObject::connect(m_panel.gridSkip, &QPushButton::clicked, m_panel.grid,
                         [this] { answer(PromptAnswer::Skip); });
        m_panel.grid->hide();
    }
    if (m_panel.readAgainStrip) m_panel.readAgainStrip->hide();
    if (m_panel.markIndex) m_panel.markIndex->hide();
    QObject::connect(m_panel.accept, &QPushButton::clicked, m_panel.frame,
                     [this] { answer(PromptAnswer::Accept); });
    QObject::connect(m_panel.skip, &QPushButton::clicked, m_panel.frame, [this] {
        if (m_identifiers) m_identifiers->pressSkip(m_panel.candidate->text(), m_panel.test->text());
        answer(PromptAnswer::Skip);
    });
    QObject::connect(m_panel.proceed, &QPushButton::clicked, m_panel.frame, [this] { pressContinue(); });
    // Enter in either identifier box is CONTINUE, so typing an identifier needs no mouse.
    for (QLineEdit* box : {m_panel.candidate, m_panel.test})
        QObject::connect(box, &QLineEdit::returnPressed, m_panel.frame, [this] {
            if (m_panel.proceed->isEnabled()) pressContinue();
        });
    // Enter on a focused button presses it.
    for (QPushButton* b : {m_panel.accept, m_panel.skip, m_panel.proceed})
        b->setAutoDefault(true);
    showIdentifierBoxes(false);
}

WindowPrompt::~WindowPrompt()
{
    // A prompt still waiting must not return into a prompt that is gone.
    if (m_loop) m_loop->exit();
}

PromptAnswer WindowPrompt::alert(const AlertRequest& request, SheetRaster& workingImage)
{
    if (m_stop) return PromptAnswer::Skip;
    const bool readAgain =
        request.kind == AlertKind::ReadAgain && request.readAgain && m_panel.readAgainStrip;
    const bool placeMarks = request.kind == AlertKind::PlaceMarks && m_panel.markIndex && m_panel.sheet;
    if (readAgain) {
        m_panel.threshold->setText(QString::number(request.readAgain->threshold));
        m_panel.leftShift->setText(QString::number(request.readAgain->leftShift));
        m_panel.rightShift->setText(QString::number(request.readAgain->rightShift));
        m_panel.readAgainStrip->show();
    }
    m_alert = &request;
    m_alertImage = &workingImage;
    if (m_panel.markIndex) m_panel.markIndex->setVisible(placeMarks);
    if (placeMarks) {
        std::array<QPoint, 4> centres{};
        for (size_t i = 0; i < 4; ++i)
            centres[i] = QPoint(request.boxes.corners[i].x, request.boxes.corners[i].y);
        // ask() shows the sheet in question first; the boxes go over it.
        m_shownExtra = [this, centres, &request] {
            m_panel.sheet->showMarkBoxes(centres, QSize(request.boxWidth, request.boxHeight));
        };
    }
    const PromptAnswer a = ask(request.prompt);
    m_shownExtra = nullptr;
    if (m_panel.readAgainStrip) m_panel.readAgainStrip->hide();
    if (m_panel.markIndex) m_panel.markIndex->hide();
    if (m_panel.sheet) m_panel.sheet->hideMarkBoxes();
    m_alert = nullptr;
    m_alertImage = nullptr;
    return a;
}

void WindowPrompt::pressReadAgain()
{
    if (!m_loop || !m_alert || !m_alert->readAgain) return;
    const ReadAgainEntry entry = parseReadAgainValues(m_panel.threshold->text(), m_panel.leftShift->text(),
                                                      m_panel.rightShift->text());
    if (!entry.values) {
        messageBox().warn(languageText(entry.messageNumber, entry.message));
        QLineEdit* boxes[] = {m_panel.threshold, m_panel.leftShift, m_panel.rightShift};
        if (entry.field >= 0 && entry.field < 3) boxes[entry.field]->setFocus();
        return;
    }
    *m_alert->readAgain = *entry.values;
    answer(PromptAnswer::Retry);
}

void WindowPrompt::pressMarkIndex()
{
    if (!m_loop || !m_alert || !m_alertImage || !m_panel.sheet) return;
    const std::array<QPoint, 4> centres = m_panel.sheet->markBoxCentres();
    IndexMarks placed;
    for (size_t i = 0; i < 4; ++i) {
        placed.corners[i].x = centres[i].x();
        placed.corners[i].y = centres[i].y();
    }
    paintHandPlacedMarks(*m_alertImage, placed, m_alert->boxWidth, m_alert->boxHeight);
    answer(PromptAnswer::Retry);
}

PromptAnswer WindowPrompt::verifyValues(const VerificationRequest& request, std::vector<BlockValue>& values)
{
    if (m_stop) return PromptAnswer::Skip;
    if (!m_panel.grid) return PromptAnswer::Skip;
    const auto shown = [&](const QString& block) {
        return request.shownBlocks.isEmpty() || request.shownBlocks.contains(block);
    };
    // The identifier and the test were settled at the identifier prompt, and
    // the form is stored under what was settled there: editing them here
    // would change one row only. The identifier is shown, not edited.
    std::vector<size_t> rows;
    QString identifier = m_enteredId;
    for (size_t i = 0; i < values.size(); ++i) {
        if (isIdentifierBlock(values[i].blockId)) {
            if (identifier.isEmpty() && values[i].blockId == QLatin1String("Info"))
                identifier = values[i].value;
            continue;
        }
        if (shown(values[i].blockId)) rows.push_back(i);
    }
    QTableWidget* table = m_panel.gridValues;
    m_gridRows.clear();
    m_gridShown.clear();
    {
        const QSignalBlocker quiet(table);
        table->clearContents();
        table->setRowCount(int(rows.size()));
        for (int r = 0; r < int(rows.size()); ++r) {
            const BlockValue& v = values[rows[size_t(r)]];
            auto* block = new QTableWidgetItem(v.blockId);
            block->setFlags(block->flags() & ~Qt::ItemIsEditable);
            table->setItem(r, 0, block);
            table->setItem(r, 1, new QTableWidgetItem(v.value));
            m_gridShown.push_back(v.value);
        }
    }
    m_gridRows = rows;
    // The title stands out over the grid: bold at 10 points, whatever the
    // window's standard font made of it.
    QFont titleFont = m_panel.gridTitle->font();
    titleFont.setBold(true);
    titleFont.setPointSize(10);
    m_panel.gridTitle->setFont(titleFont);
    m_panel.gridTitle->setText(identifier.isEmpty() ? request.title
                                                    : request.title + QStringLiteral("\nID: ") + identifier);
    m_panel.grid->show();
    m_panel.grid->raise();
    if (m_shown) m_shown();
    // Each sheet's grid opens at its first row, whose block is shown.
    table->scrollToTop();
    {
        const QSignalBlocker quiet(table);
        table->setCurrentCell(rows.empty() ? -1 : 0, 1);
    }
    showGridRow(rows.empty() ? -1 : 0);
    m_panel.gridAccept->setFocus();
    m_answer = PromptAnswer::Skip;
    wait();
    m_panel.grid->hide();
    const std::vector<size_t> shownRows = std::exchange(m_gridRows, {});
    if (m_stop || m_answer != PromptAnswer::Accept || shownRows != rows) return PromptAnswer::Skip;
    for (int r = 0; r < int(rows.size()); ++r) {
        const QTableWidgetItem* item = table->item(r, 1);
        if (!item) continue;
        QString& value = values[rows[size_t(r)]].value;
        const QString edited = item->text().left(255);
        if (edited == value) continue;
        // A value the operator emptied is no value at all (Null), where a
        // block read blank keeps the empty text.
        value = edited.isEmpty() ? QString() : edited;
    }
    if (m_valuesSettled) {
        std::map<QString, QString> settled;
        for (size_t row : rows)
            settled[values[row].blockId] = values[row].value;
        m_valuesSettled(settled);
    }
    return PromptAnswer::Accept;
}

void WindowPrompt::showGridRow(int row)
{
    if (!m_placeShown || m_gridRows.empty() || row < 0 || row >= int(m_gridRows.size())) return;
    const QTableWidgetItem* block = m_panel.gridValues->item(row, 0);
    if (block) m_placeShown({block->text()});
}

void WindowPrompt::checkGridValue(int row, int column)
{
    if (column != 1 || m_checkingGridValue || row < 0 || row >= int(m_gridShown.size())) return;
    QTableWidgetItem* item = m_panel.gridValues->item(row, 1);
    const QTableWidgetItem* block = m_panel.gridValues->item(row, 0);
    if (!item || !block) return;
    const QString typed = item->text();
    const BlockPlace* place = placeOf(block->text());
    if (typed == m_gridShown[size_t(row)] || !place || valueFitsBlock(*place, typed)) {
        // A question's letters are its capitals, as the reader gives them.
        const QString kept = place && place->blockType == BlockType::General ? typed.toUpper() : typed;
        m_gridShown[size_t(row)] = kept;
        if (kept != typed) {
            m_checkingGridValue = true;
            item->setText(kept);
            m_checkingGridValue = false;
        }
        return;
    }
    // The grid's data error: the value goes back to what it was, and the
    // operator is told why.
    m_checkingGridValue = true;
    item->setText(m_gridShown[size_t(row)]);
    m_checkingGridValue = false;
    messageBox().warn(languageText(388, QStringLiteral("INVALID VALUE!")));
    m_panel.gridValues->setCurrentCell(row, 1);
}

PromptAnswer WindowPrompt::askIdentifiers(IdentifierPromptRequest& request)
{
    if (!m_check || m_stop) return PromptAnswer::Skip;
    IdentifierPromptSession session(*m_check);
    // The test the sheet was checked under, where the reader gives it: a
    // form's earlier copy is stored under the test read from it, not the
    // batch's.
    session.open(request, request.testId.value_or(m_testId));
    m_identifiers = &session;
    m_panel.candidate->setText(request.candidateText);
    m_panel.test->setText(request.testText);
    m_panel.test->setEnabled(request.testFieldEnabled);
    m_panel.proceed->setEnabled(request.continueEnabled);
    m_panel.skip->setEnabled(request.skipEnabled);
    showIdentifierBoxes(true);
    showEarlierSheet(request);
    QString shown = issueListedOnce(request.prompt);
    // The review asks for the identifiers before any check: a number that
    // lost a digit is named there as the checks would name it.
    if (request.tag == IdentifierPromptTag::Review && m_check) {
        const QStringList lost = m_check->lostDigitIssues(request.candidateDigitLost.has_value(),
                                                          request.testDigitLost.has_value());
        if (!lost.isEmpty()) shown += QStringLiteral("\n") + lost.join(QStringLiteral("\n"));
    }
    // The candidate's number is shown, and the test's beside it when that lost a digit.
    m_promptBlocks = {QStringLiteral("Info")};
    if (request.testDigitLost) m_promptBlocks << QStringLiteral("Info1");
    ask(shown);
    m_promptBlocks.clear();
    showIdentifierBoxes(false);
    if (m_panel.earlierPicture) m_panel.earlierPicture->hide();
    m_panel.skip->setEnabled(true);
    m_identifiers = nullptr;
    // Only CONTINUE (checks passed) goes on; a prompt that ended otherwise skips.
    if (m_stop || session.isOpen()) {
        session.windowClosing();
        return PromptAnswer::Skip;
    }
    if (session.answer() == PromptAnswer::Accept) m_enteredId = request.candidateText;
    return session.answer();
}

void WindowPrompt::showEarlierSheet(const IdentifierPromptRequest& request)
{
    QLabel* shown = m_panel.earlierPicture;
    if (!shown) return;
    shown->hide();
    shown->clear();
    if (!request.earlierSheet || !m_check) return;
    const EarlierSheet& earlier = *request.earlierSheet;
    auto found =
        m_check->earlierSheetPicture(request.candidateText, request.testId.value_or(m_testId), earlier);
    // Without its picture the operator still decides on the identifiers.
    if (!found) return;
    constexpr int height = 320;
    QImage picture;
    if (!found->picture.isEmpty()) {
        // Decoded within the budget of every picture from outside.
        if (auto decoded = Picture::decode(found->picture)) picture = decoded->toImage();
    } else if (!found->filePath.isEmpty())
        if (auto preview = loadSheetPreview(found->filePath, height * 3 / 2); preview && *preview)
            picture = **preview;
    if (picture.isNull()) return;
    shown->setPixmap(QPixmap::fromImage(
        picture.scaled(shown->maximumWidth(), height, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    shown->setToolTip(QStringLiteral("The earlier sheet (copy %1): %2")
                          .arg(earlier.serial)
                          .arg(found->filePath.isEmpty() ? earlier.fileName : found->filePath));
    shown->show();
}

void WindowPrompt::pressContinue()
{
    if (!m_identifiers || !m_loop) return;
    // A number of more digits than the block has columns cannot be on the
    // sheet, nor one of fewer where the candidate inked every column.
    const QString candidate = m_panel.candidate->text();
    const BlockPlace* info = placeOf(QStringLiteral("Info"));
    const bool digits = !candidate.isEmpty() &&
                        std::all_of(candidate.begin(), candidate.end(), [](QChar c) { return c.isDigit(); });
    if (const auto range = info && digits ? identifierDigits(*info) : std::nullopt;
        range && (candidate.size() < range->least || candidate.size() > range->most)) {
        messageBox().warn(m_check->blockLengthMessage(info->columns));
        m_panel.candidate->setFocus();
        return;
    }
    auto outcome = m_identifiers->pressContinue(m_panel.candidate->text(), m_panel.test->text());
    if (!outcome) {
        messageBox().warn(outcome.error().description);
        return;
    }
    if (outcome->close) {
        answer(PromptAnswer::Accept);
        return;
    }
    // The prompt stays open on the box at fault.
    if (!outcome->message.isEmpty()) messageBox().warn(outcome->message);
    if (outcome->focus == PromptField::Candidate) m_panel.candidate->setFocus();
    if (outcome->focus == PromptField::Test) m_panel.test->setFocus();
}

void WindowPrompt::showIdentifierBoxes(bool shown)
{
    for (QWidget* w : {static_cast<QWidget*>(m_panel.candidate), static_cast<QWidget*>(m_panel.test),
                       m_panel.candidateLabel, m_panel.testLabel, static_cast<QWidget*>(m_panel.proceed)})
        w->setVisible(shown);
    m_panel.accept->setVisible(!shown);
}

void WindowPrompt::stop()
{
    m_stop = true;
    if (m_identifiers) m_identifiers->pressStop(m_panel.candidate->text(), m_panel.test->text());
    answer(PromptAnswer::Skip);
}

PromptAnswer WindowPrompt::ask(const QString& text)
{
    if (m_stop) return PromptAnswer::Skip;
    // The reader's texts break their lines with a carriage return (the skew
    // note and its threshold counts), which a label would run together.
    QString shown = text;
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    m_panel.prompt->setText(shown);
    m_panel.frame->show();
    fitPanelHeight();
    m_panel.frame->raise();
    if (m_shown) m_shown();
    if (m_placeShown) m_placeShown(m_promptBlocks);
    if (m_shownExtra) m_shownExtra();
    // The answer is typed or clicked at once: the first control takes the keys.
    if (!m_panel.candidate->isHidden())
        m_panel.candidate->setFocus();
    else
        m_panel.accept->setFocus();
    m_answer = PromptAnswer::Skip;
    wait();
    if (m_panel.frame) m_panel.frame->hide();
    return m_stop ? PromptAnswer::Skip : m_answer;
}

void WindowPrompt::fitPanelHeight()
{
    QFrame* frame = m_panel.frame;
    if (!frame || !frame->layout()) return;
    frame->layout()->activate();
    int height = std::max(PromptPanelHeight, frame->layout()->totalHeightForWidth(frame->width()));
    if (const QWidget* area = frame->parentWidget())
        height = std::min(height, std::max(PromptPanelHeight, area->height()));
    frame->setFixedHeight(height);
}

void WindowPrompt::wait()
{
    m_answered = false;
    QEventLoop loop;
    m_loop = &loop;
    loop.exec();
    m_loop = nullptr;
    // A wait that ended without a button (the program is quitting, which
    // ends every event loop and every later one at once) stops the batch:
    // reading on would meet the next prompt and never be answered.
    if (!m_answered) m_stop = true;
}

void WindowPrompt::answer(PromptAnswer a)
{
    if (!m_loop) return;
    m_answer = a;
    m_answered = true;
    m_loop->exit();
}

void WindowPrompt::fieldPictureShown(const GreyImage& picture)
{
    QLabel* shown = m_panel.fieldPicture;
    if (!shown) return;
    shown->setPixmap(QPixmap::fromImage(toQImage(picture)));
    shown->setFixedSize(picture.width, picture.height);
    if (const QWidget* below = m_panel.fieldPictureBelow)
        shown->move(below->x(), below->geometry().bottom() + 4);
    shown->show();
    shown->raise();
    shown->repaint(); // seen while the field is read, without running other events
}

void WindowPrompt::indexMarksFound(const IndexMarks& marks, int boxWidth, int boxHeight)
{
    if (!m_panel.sheet) return;
    std::array<QPoint, 4> centres{};
    for (size_t i = 0; i < 4; ++i)
        centres[i] = QPoint(marks.corners[i].x, marks.corners[i].y);
    m_panel.sheet->showMarkBoxes(centres, QSize(boxWidth, boxHeight), false);
}

void WindowPrompt::fieldPictureDone()
{
    if (!m_panel.fieldPicture) return;
    m_panel.fieldPicture->hide();
}

} // namespace vendrel
