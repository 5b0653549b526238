#pragma once

#include "reading/IdentifierEntry.h"
#include "recognition/SheetReader.h"

#include <QPointer>

#include <functional>
#include <map>
#include <optional>
#include <vector>

class QEventLoop;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace vendrel {

class SheetView;

// The bubbles of a block the operator is to look at: those the reader could
// not settle (probable, or darker than the upper limit); else the marked ones.
std::vector<QRect> bubblesInQuestion(const BlockPlace& place);
// Whether a value typed in the verification grid is one the block could
// give: the letters of a question's bubbles (each at most once a line, the
// lines joined by "-"), the characters of a numeric block's bubbles, no more
// than one a column. Empty is no value, which fits; blocks of other kinds
// take any value.
bool valueFitsBlock(const BlockPlace& place, const QString& value);
// The number of digits a candidate number typed for the block must have, or
// none: no more than the block's columns; where the candidate inked every
// column, no fewer either, but for leading zeros the sheet shows.
struct DigitRange
{
    int least = 0, most = 0;
};
std::optional<DigitRange> identifierDigits(const BlockPlace& place);

// The prompt panel's size: 5655 x 1815 twips, at 15 twips a pixel.
inline constexpr int PromptPanelWidth = 5655 / 15;
inline constexpr int PromptPanelHeight = 1815 / 15;

// The operator prompt of the reading window: the alert text in the window's
// own prompt panel, answered with ACCEPT or SKIP. The batch waits in a local
// event loop, so the window stays live meanwhile; STOP (or closing the
// window) ends a pending prompt with Skip.
class WindowPrompt final : public OperatorPrompt
{
public:
    struct Panel
    {
        QFrame* frame = nullptr;
        QLabel* prompt = nullptr;
        QPushButton* accept = nullptr;
        QPushButton* skip = nullptr;
        // The identifier prompt: the boxes of the candidate and the test with
        // their labels, and CONTINUE.
        QLineEdit* candidate = nullptr;
        QLineEdit* test = nullptr;
        QWidget* candidateLabel = nullptr;
        QWidget* testLabel = nullptr;
        QPushButton* proceed = nullptr;
        // A reported duplicate: the earlier sheet's picture beside the boxes.
        QLabel* earlierPicture = nullptr;
        // Index marks not found: the boxes on the sheet and MARK INDEX.
        SheetView* sheet = nullptr;
        QPushButton* markIndex = nullptr;
        // Marks to check: the read-again strip with the threshold, the
        // index-row shifts and RE-READ.
        QWidget* readAgainStrip = nullptr;
        QLineEdit* threshold = nullptr;
        QLineEdit* leftShift = nullptr;
        QLineEdit* rightShift = nullptr;
        QPushButton* readAgain = nullptr;
        // The verification grid: its title, the values and Accept / Skip.
        QFrame* grid = nullptr;
        QLabel* gridTitle = nullptr;
        QTableWidget* gridValues = nullptr;
        QPushButton* gridAccept = nullptr;
        QPushButton* gridSkip = nullptr;
        // The work picture of the field being read, hidden otherwise, and
        // the control of the same parent it is shown under (none: where it is).
        QLabel* fieldPicture = nullptr;
        QWidget* fieldPictureBelow = nullptr;
    };
    explicit WindowPrompt(Panel panel);
    ~WindowPrompt() override;

    PromptAnswer alert(const AlertRequest& request, SheetRaster& workingImage) override;
    // The verification grid: the operator corrects the values and accepts, or skips.
    PromptAnswer verifyValues(const VerificationRequest& request, std::vector<BlockValue>& values) override;
    // The typed identifiers go through the CONTINUE checks of `check`; with
    // none set (no batch) the prompt skips.
    PromptAnswer askIdentifiers(IdentifierPromptRequest& request) override;
    bool stopRequested() const override { return m_stop; }
    void characterFieldRead(const QString& value) override
    {
        if (m_characterShown) m_characterShown(value);
    }
    // The field's cut-out in its work picture, at its own size, painted at
    // once; hidden again when the field is done.
    void fieldPictureShown(const GreyImage& picture) override;
    void fieldPictureDone() override;
    void readingStarted() override
    {
        m_places.clear();
        if (m_stages.started) m_stages.started();
    }
    void greyPictureOfRows(const GreyImage* grey) override
    {
        if (m_stages.greyOfRows) m_stages.greyOfRows(grey);
    }
    void blockPlaced(const BlockPlace& place) override { m_places[place.blockId] = place; }
    // Where a block of the sheet in work lies (none: not read yet).
    const BlockPlace* placeOf(const QString& blockId) const
    {
        const auto it = m_places.find(blockId);
        return it == m_places.end() ? nullptr : &it->second;
    }
    void marksStage(int percent) override
    {
        if (m_stages.marks) m_stages.marks(percent);
    }
    void indexMarksAccepted(const IndexMarks& marks) override
    {
        if (m_stages.marksAccepted) m_stages.marksAccepted(marks);
    }
    void rowsStarting(const SheetRaster& sheet) override
    {
        if (m_stages.rowsStarting) m_stages.rowsStarting(sheet);
    }
    void paintedSheetShown() override
    {
        if (m_stages.paintedShown) m_stages.paintedShown();
    }
    void rowsRead(int done, int total) override
    {
        if (m_stages.rows) m_stages.rows(done, total);
    }
    // The boxes over the sheet picture, where they stay until the next
    // sheet's marks move them; the view is not scrolled to them.
    void indexMarksFound(const IndexMarks& marks, int boxWidth, int boxHeight) override;

    // For one batch: the checks of CONTINUE and the test the sheets are stored under.
    void setIdentifierCheck(IdentifierContinueCheck* check, qint64 testId)
    {
        m_check = check;
        m_testId = testId;
    }

    // The image file being read, named in the CONTINUE messages.
    // `formIdOfFile` is the form number the file's name gives (online
    // tests, whose sheets are stored under it); empty otherwise.
    void setFileInWork(const QString& fileName, const QString& formIdOfFile = {})
    {
        m_enteredId = formIdOfFile;
        if (m_check) m_check->setFileName(fileName);
    }
    // Called each time a prompt opens (the window shows the sheet in question).
    void setPromptShown(std::function<void()> shown) { m_shown = std::move(shown); }
    // Called as a prompt opens, and as the operator moves through the grid's
    // rows, with the blocks it is about (none: the sheet as a whole).
    void setPlaceShown(std::function<void(const QStringList& blocks)> shown)
    {
        m_placeShown = std::move(shown);
    }
    // Called once the grid was accepted, with each row's value as settled.
    void setValuesSettled(std::function<void(const std::map<QString, QString>&)> settled)
    {
        m_valuesSettled = std::move(settled);
    }
    // Called with the value of each printed-text or hand-printed field read.
    void setCharacterFieldShown(std::function<void(const QString&)> shown)
    {
        m_characterShown = std::move(shown);
    }

    // Where the window shows how far the sheet in work has come.
    struct SheetStagesShown
    {
        std::function<void()> started;
        std::function<void(int percent)> marks;
        std::function<void(int done, int total)> rows;
        std::function<void(const IndexMarks&)> marksAccepted; // to be ringed on the sheet shown
        std::function<void(const SheetRaster&)> rowsStarting; // the sheet held at the prompts
        std::function<void()> paintedShown;                   // the painted sheet from now on
        std::function<void(const GreyImage*)> greyOfRows;     // the grey picture the rows are read on
    };
    void setSheetStagesShown(SheetStagesShown shown) { m_stages = std::move(shown); }

    // Sets the stop flag and ends a pending prompt with Skip.
    void stop();
    void clearStop() { m_stop = false; }
    bool waiting() const { return m_loop != nullptr; }

private:
    PromptAnswer ask(const QString& text);
    // Waits in a local event loop until a button (or STOP) ends the wait.
    void wait();
    void pressReadAgain();
    void pressMarkIndex();
    void answer(PromptAnswer a);
    void showIdentifierBoxes(bool shown);
    // The panel as high as its message and controls need, within the sheet area.
    void fitPanelHeight();
    // The block of the grid's row, shown to the operator.
    void showGridRow(int row);
    // A value typed in the grid that its block cannot give is refused.
    void checkGridValue(int row, int column);
    void pressContinue();
    // The earlier sheet of a reported duplicate in its picture; hidden otherwise.
    void showEarlierSheet(const IdentifierPromptRequest& request);

    Panel m_panel;
    bool m_stop = false;
    QEventLoop* m_loop = nullptr;
    PromptAnswer m_answer = PromptAnswer::Skip;
    bool m_answered = false; // the pending wait was ended by a button or STOP
    IdentifierContinueCheck* m_check = nullptr;
    qint64 m_testId = 0;
    // The identifier the file in work is stored under: confirmed by the
    // operator, or given by the file's name.
    QString m_enteredId;
    IdentifierPromptSession* m_identifiers = nullptr; // the pending identifier prompt
    const AlertRequest* m_alert = nullptr;            // the pending alert
    SheetRaster* m_alertImage = nullptr;
    std::function<void()> m_shown;
    std::function<void(const QString&)> m_characterShown;
    SheetStagesShown m_stages;
    std::function<void()> m_shownExtra; // the pending alert's own additions
    std::function<void(const QStringList&)> m_placeShown;
    std::function<void(const std::map<QString, QString>&)> m_valuesSettled;
    std::map<QString, BlockPlace> m_places; // of the sheet in work, as read so far
    std::vector<size_t> m_gridRows;         // the values of the grid's rows, while it is open
    std::vector<QString> m_gridShown;       // each row's value as shown or last accepted
    bool m_checkingGridValue = false;
    QStringList m_promptBlocks; // the blocks the pending identifier prompt is about
};

} // namespace vendrel
