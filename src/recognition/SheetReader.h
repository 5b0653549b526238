#pragma once

#include "platform/Error.h"
#include "platform/image/SheetRaster.h"
#include "recognition/BlockReaders.h"
#include "recognition/IdentifierCheck.h"
#include "recognition/IndexMarks.h"
#include "recognition/PageFields.h"
#include "recognition/ReadMode.h"
#include "recognition/ReadingTemplate.h"

#include <QRect>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace vendrel {

struct ReadingSettings;
struct SheetGroundwork;

// Issue codes the sheet reader sets (0 = read).
namespace IssueCode {
constexpr int None = 0;
constexpr int ReadFailed = 100; // a block could not be read at all (shares the unreadable-file prefix)
constexpr int NoIndexMarks = 101;
constexpr int Skewed = 102;
constexpr int SkippedAtReview = 103; // skipped at the identifier review prompt
constexpr int SkippedAtPrompt = 104; // skipped at an error prompt or the custom-index verification
constexpr int ManualVerification = 106;
constexpr int ProbableOrMultiple = 107;
constexpr int MultipleVerification = 109;
constexpr int BlankTest = 201;
constexpr int MultipleInTest = 202;
constexpr int TestIdLength = 203;
constexpr int InvalidTest = 204;
constexpr int BlankId = 301;
constexpr int MultipleInId = 302;
constexpr int DuplicateId = 303;
constexpr int UnknownCandidate = 304;
constexpr int IdLength = 305;
} // namespace IssueCode

// 0 read, 1 sort (only the test-identifier rows), 2 answer-key reading.
enum class ReadPurpose
{
    Read = 0,
    Sort = 1,
    KeyReading = 2
};

// Looks a language text up by number; the English text is the default.
using TextLookup = std::function<QString(int number, const QString& english)>;

// The value read for one row.
struct BlockValue
{
    QString blockId;
    QString value;         // at most 255 characters, as stored; null: emptied by the operator
    bool multiple = false; // a row or column of the block received a second mark
};

// --- The operator -----------------------------------------------------------

// Where a block of the sheet being read lies on its working image (pixels),
// for the operator to be shown the bubbles a question is about.
struct BubblePlace
{
    QRect rect;        // the whole bubble
    QString character; // what the bubble gives when marked; empty: nothing of its own
    BubbleState state = BubbleState::Faint;
};
struct BlockPlace
{
    QString blockId;
    int blockType = 0;
    int columns = 0, rows = 0;        // of bubbles (the block's HOR and VER)
    QRect area;                       // the whole block
    std::vector<BubblePlace> bubbles; // bubble blocks: row by row, each row left to right
};

enum class PromptAnswer
{
    Skip = 0,
    Accept = 1,
    Retry = 2
}; // Retry: marks placed, or read again

enum class AlertKind
{
    Plain = 0,      // accept or skip
    ReadAgain = 1,  // with the read-again panel
    PlaceMarks = 2, // with "&MARK INDEX && RE-READ": the operator may place the index marks
};

// The read-again values: the marked threshold and the shifts of the left
// (Y1) and right (Y2) index marks, in working-image pixels. They start as
// setting 5 and 0, 0 for every image.
struct ReadAgainValues
{
    int threshold = 30;
    int leftShift = 0;  // Y1
    int rightShift = 0; // Y2
};

struct AlertRequest
{
    QString prompt;
    AlertKind kind = AlertKind::Plain;
    // PlaceMarks: where the four index boxes start (estimates for the
    // missing marks); the operator may move them before painting.
    IndexMarks boxes;
    int boxWidth = 0, boxHeight = 0;
    // ReadAgain: the values the panel shows; an answer of Retry leaves the
    // values the operator typed here (checked with parseReadAgainValues).
    ReadAgainValues* readAgain = nullptr;
};

struct VerificationRequest
{
    QString title;           // e.g. "Data Verification [Manual]"
    QStringList shownBlocks; // the block ids to show; every non-header block when empty
};

// Where the reader asks the operator. The window implements it with its
// panels; a test or a batch without an operator uses AutoModePrompt.
class OperatorPrompt
{
public:
    virtual ~OperatorPrompt() = default;
    // The alert panel. For PlaceMarks an answer of Retry means the operator
    // painted marks into the working image (paintHandPlacedMarks) and the
    // search runs again.
    virtual PromptAnswer alert(const AlertRequest& request, SheetRaster& workingImage) = 0;
    // The verification grid: the operator may correct `values` and accepts or skips.
    virtual PromptAnswer verifyValues(const VerificationRequest& request,
                                      std::vector<BlockValue>& values) = 0;
    // The identifier prompt: Accept (continue, after the CONTINUE checks
    // passed) or Skip; the typed texts come back in the request. An operator
    // who is not there skips.
    virtual PromptAnswer askIdentifiers(IdentifierPromptRequest& request)
    {
        (void)request;
        return PromptAnswer::Skip;
    }
    // The stop flag: set by STOP or by closing the window. A pending prompt
    // then answers Skip, and the reader ends the sheet unstored.
    virtual bool stopRequested() const { return false; }
    // A printed-text or hand-printed field was read: its value, for the
    // operator to see as the sheet is read (empty for a blank field).
    virtual void characterFieldRead(const QString& value) { (void)value; }
    // The cut-out of a printed-text, hand-printed or barcode field, shown
    // while that field is read; fieldPictureDone takes it away again once
    // the field's value is settled.
    virtual void fieldPictureShown(const GreyImage& picture) { (void)picture; }
    virtual void fieldPictureDone() {}
    // How far the sheet's reading has come, for the operator to watch: the
    // start of a sheet; the index marks' stage (50 once they are found and
    // the skew is measured, 100 once the page is placed for its rows); the
    // rows read so far of those to read.
    virtual void readingStarted() {}
    virtual void marksStage(int percent) { (void)percent; }
    // With the read indicators on (setting 43): the corner marks as the
    // search accepted them, each to be ringed on the sheet the operator
    // sees from then on (paintIndexPointRings).
    virtual void indexMarksAccepted(const IndexMarks& marks) { (void)marks; }
    // The sheet as the rows start to be read, before anything is painted
    // on it: what the operator is shown at the prompts until the rows are
    // all read. From paintedSheetShown on, the working image with what the
    // reader painted is shown instead.
    virtual void rowsStarting(const SheetRaster& sheet) { (void)sheet; }
    virtual void paintedSheetShown() {}
    // Outside the automatic mode, as the rows start to be read: the grey
    // picture of the sheet (turned with it; none when the batch keeps none),
    // valid until the sheet's reading ends; and each block once it is read,
    // before its identifier checks, so that a prompt can show where it lies.
    virtual void greyPictureOfRows(const GreyImage* grey) { (void)grey; }
    virtual void blockPlaced(const BlockPlace& place) { (void)place; }
    virtual void rowsRead(int done, int total)
    {
        (void)done;
        (void)total;
    }
    // The four marks the search found on the sheet being read, for the
    // operator to see where the sheet is placed from: a box of the mark's
    // size centred on each.
    virtual void indexMarksFound(const IndexMarks& marks, int boxWidth, int boxHeight)
    {
        (void)marks;
        (void)boxWidth;
        (void)boxHeight;
    }
};

// Answers as the automatic read mode does: every doubtful sheet is skipped
// with its issue code.
class AutoModePrompt : public OperatorPrompt
{
public:
    // `window`, when given, still shows what the operator sees without being asked.
    explicit AutoModePrompt(OperatorPrompt* window = nullptr) : m_window(window) {}
    PromptAnswer alert(const AlertRequest&, SheetRaster&) override { return PromptAnswer::Skip; }
    PromptAnswer verifyValues(const VerificationRequest&, std::vector<BlockValue>&) override
    {
        return PromptAnswer::Skip;
    }
    PromptAnswer askIdentifiers(IdentifierPromptRequest&) override { return PromptAnswer::Skip; }
    void characterFieldRead(const QString& value) override
    {
        if (m_window) m_window->characterFieldRead(value);
    }
    void fieldPictureShown(const GreyImage& picture) override
    {
        if (m_window) m_window->fieldPictureShown(picture);
    }
    void fieldPictureDone() override
    {
        if (m_window) m_window->fieldPictureDone();
    }
    void readingStarted() override
    {
        if (m_window) m_window->readingStarted();
    }
    void marksStage(int percent) override
    {
        if (m_window) m_window->marksStage(percent);
    }
    void indexMarksAccepted(const IndexMarks& marks) override
    {
        if (m_window) m_window->indexMarksAccepted(marks);
    }
    void rowsStarting(const SheetRaster& sheet) override
    {
        if (m_window) m_window->rowsStarting(sheet);
    }
    void paintedSheetShown() override
    {
        if (m_window) m_window->paintedSheetShown();
    }
    void greyPictureOfRows(const GreyImage* grey) override
    {
        if (m_window) m_window->greyPictureOfRows(grey);
    }
    void blockPlaced(const BlockPlace& place) override
    {
        if (m_window) m_window->blockPlaced(place);
    }
    void rowsRead(int done, int total) override
    {
        if (m_window) m_window->rowsRead(done, total);
    }
    void indexMarksFound(const IndexMarks& marks, int boxWidth, int boxHeight) override
    {
        if (m_window) m_window->indexMarksFound(marks, boxWidth, boxHeight);
    }

private:
    OperatorPrompt* m_window;
};

// Rings each corner point that was found: a ring of five pixels round it,
// red where the mark passed the exact test, blue where only the tolerant one.
void paintIndexPointRings(SheetRaster& image, const IndexMarks& marks);

// Paints the four index boxes as filled black marks, so that the next
// search finds the marks the operator placed by hand.
void paintHandPlacedMarks(SheetRaster& workingImage, const IndexMarks& boxes, int boxWidth, int boxHeight);

// --- Blocks of other kinds --------------------------------------------------

// What a reader of character, picture and barcode blocks gets besides its row.
struct FieldContext
{
    BlockReadContext& bubbles; // the shared bubble machinery (alphanumeric grids)
    const AllowedCharacters* allowedCharacters = nullptr;
    QString fileName; // the image file's name
    QString formId;   // the candidate or form identifier read so far
    int duplicateSerial = 0;
    // Shows the field's cut-out to the operator while it is read (the sheet
    // reader takes it away after the field).
    std::function<void(const GreyImage&)> showFieldPicture;

    // The corners of a layout rectangle (dots from the left-top mark) in the image.
    void mapRect(const TemplateRow& row, double& x0, double& y0, double& x1, double& y1) const;
};

// Reads alphanumeric grids (3), OCR (4), picture (5), barcode (6), header
// (7) and hand-printed boxes (41 to 45). An Error fails the sheet.
class FieldBlockReader
{
public:
    virtual ~FieldBlockReader() = default;
    virtual Result<BlockReadResult> readField(const TemplateRow& row, const SheetRaster& workingImage,
                                              const FieldContext& context) = 0;
};

// Reads every such block as an empty value.
class EmptyFieldReader : public FieldBlockReader
{
public:
    Result<BlockReadResult> readField(const TemplateRow&, const SheetRaster&, const FieldContext&) override
    {
        return BlockReadResult{};
    }
};

// --- The reader -------------------------------------------------------------

struct SheetReadRequest
{
    const ReadingSettings* settings = nullptr; // required
    PageFields page;                           // pageFieldsFor(settings, page geometry)
    ReadPurpose purpose = ReadPurpose::Read;
    ReadMode mode = ReadMode::Auto;
    bool serverStore = false; // read data kept on the server (operator may place marks)
    bool frontPage = true;
    QString fileName; // named in issue texts
    // The resolution the page was taken as scanned at (the file's, or what
    // its size shows; 0: the working resolution), and whether the file
    // states one: the marks of a page whose file states none are sought at
    // every scale a scan may have (fileScalesFor).
    int readAtDpi = 0;
    bool fileStatesResolution = true;
    QString formId; // back page: the front page's identifier
    int duplicateSerial = 0;
    std::map<QString, QString> doubleMarkSuffixes; // block id -> suffix (read purpose only)
    const AllowedCharacters* allowedCharacters = nullptr;
    // The working image before it was made black and white (same size), when
    // the batch keeps it: bubbles then also count light pencil by its
    // contrast with the paper. Index marks are always found in the raster.
    const GreyImage* grey = nullptr;
    TextLookup texts; // empty: English texts
    // The identifier checks of the "Info" and "Info1" rows (sorting and key
    // reading make no candidate check); without a checker the identifiers
    // are taken as read.
    IdentifierCheckOptions identifiers;
    // "CUSTOM INDEX": the read-again values apply to the sheet, and the
    // operator confirms the sheet (or reads it again) before it is stored.
    bool customIndex = false;
    std::optional<ReadAgainValues> readAgain; // none: setting 5, no shifts
    // What was worked out from this very picture ahead of the read
    // (workOutGroundwork), taken where the read reaches the same step; none
    // works everything out here.
    const SheetGroundwork* groundwork = nullptr;
    // Called with each row's value (at most 255 characters) as soon as it is
    // settled: after its block was read and its identifier checks passed,
    // before the next row is read.
    std::function<void(const TemplateRow& row, const QString& value)> valueSettled;
};

struct SheetReadResult
{
    int issueCode = IssueCode::None;
    QString issueText;              // with code 0 an accepted note, or empty
    std::vector<BlockValue> values; // one per row read, in order
    IndexMarks marks;
    SkewMeasure skew;
    SheetTallies tallies;
    double info2Value = 0, info3Value = 0; // numbers read from "Info2" and "Info3"
    bool marksPlacedByHand = false;
    // The sheet display is to show the working image with what the reader
    // painted into it: the rows were read with the read indicators on or a
    // skew note waiting, or a doubtful block stopped the sheet. Otherwise it
    // shows the sheet as it came to the reader.
    bool paintedShown = false;
    // Code 101 for marks that form the layout's rectangle at one scale of the
    // working image the reader does not follow (a file that states no
    // resolution, or a wrong one): the sheet reads when the file is loaded
    // again at the resolution it was read at times this. 0 otherwise.
    double markScale = 0;
    // The sheet was fed upside down: the working image was turned by 180
    // degrees before it was read, and the marks and values are of the turned
    // picture (a copy taken before reading is still upside down).
    bool halfTurned = false;
    // The identifiers the sheet is stored under (with identifier checks).
    QString formId;    // FRMID
    qint64 testId = 0; // the test, as checked (EXID)
    int duplicateSerial = 0;
    // Automatic numbering: the form number is given by the store, inside
    // the transaction that stores the sheet (nextFormNumber).
    bool autoNumbered = false;
    ReadAgainValues readAgain; // the values of the last pass
    QStringList logLines;      // failures to write to the error log
    // Steps of a field's reading that failed and were passed over (a
    // barcode the decoder broke on): one error-log line each, under its tag.
    struct FieldFailure
    {
        QString tag;
        Error error;
    };
    std::vector<FieldFailure> fieldFailures;
    // A database lookup of the identifiers failed (a lost server): nothing
    // in the file is wrong, and the sheet was not judged.
    std::optional<Error> lookupFailure;
};

class SheetReader
{
public:
    SheetReader(OperatorPrompt& prompt, FieldBlockReader& fields) : m_prompt(prompt), m_fields(fields) {}

    // Reads one sheet: the working image (at the working resolution, black
    // and white; the indicators are painted into it) against `rows`, the
    // template rows of the page (or, to sort and to read a key, the key rows).
    SheetReadResult readSheet(SheetRaster& workingImage, const std::vector<TemplateRow>& rows,
                              const SheetReadRequest& request);

private:
    SheetReadResult readPass(SheetRaster& workingImage, const std::vector<TemplateRow>& rows,
                             const SheetReadRequest& request, ReadAgainValues& readAgain,
                             bool& readAgainAsked, bool marksPlacedBefore);

    OperatorPrompt& m_prompt;
    FieldBlockReader& m_fields;
};

} // namespace vendrel
