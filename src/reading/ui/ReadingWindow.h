#pragma once

#include "reading/BatchQuestions.h"
#include "reading/BatchReader.h"
#include "reading/ContinuousReading.h"
#include "reading/ReadingRun.h"
#include "reading/ReadingSession.h"
#include "reading/SheetMargins.h"
#include "reading/ui/WindowPrompt.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QImage>
#include <QWidget>

#include <map>
#include <memory>
#include <optional>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QFileSystemWatcher;
class QFrame;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QTimer;
class QToolButton;

namespace vendrel {

class SheetView;

// One row of the test or sheet list: the text shown and what it chooses.
struct ReadingChoice
{
    QString text;      // "id-name"
    qint64 testId = 0; // answer sheets
    qint64 sheetId = 0;
    QString series; // series list: the series code
};

// The rows of the test list: each test whose answer key holds the
// test-identifier block, highest test first.
Result<std::vector<ReadingChoice>> testChoices(const Connection& dataDb);
// The rows of the series list: one per sheet and series code among those
// tests ("code-sheet"), highest code (as a number) first.
Result<std::vector<ReadingChoice>> seriesChoices(const Connection& dataDb);
// The rows of the sheet list: the layouts with an "Info" block whose
// identifier belongs to this installation (built-in, 0101, 0112 or the site
// code), and the built-in layouts when the installation reads them
// (setting 26); ordered by the text shown.
Result<std::vector<ReadingChoice>> sheetChoices(const Connection& dataDb, const QString& siteCode);

// The image files of a folder that a sub-folder setting's prefix part
// selects: every file without one; else those beginning with the prefix, or
// with one of the prefixes of a "|" list (letter case aside; an empty piece
// of a list selects every file).
QStringList selectByPrefix(const QStringList& files, const QString& prefixPart);
// The sub-folders a walk reads: the direct sub-folders of a folder, then
// the walk of each of them in turn; without folders whose name begins with
// ".", and each folder once, so a link back up the tree never loops. Each
// path is its parent's path and its name.
QStringList subFoldersToRead(const QString& folder);

// The reading window "OMRFORM": the operator chooses a test (answer sheets)
// or a sheet layout (forms) and an image folder, and reads the selected
// images into the value database of the chosen layout. The batch runs
// inside the command's handler; the window keeps processing its events
// between sheets and while a prompt waits, so STOP, the prompt buttons, the
// CONTINUOUS box and the close button stay live.
class ReadingWindow : public QWidget
{
    Q_OBJECT
public:
    explicit ReadingWindow(ReaderType readerType, QWidget* parent = nullptr);
    ~ReadingWindow() override;

    ReaderType readerType() const { return m_readerType; }
    // The session of the chosen test or sheet; nothing while none is chosen.
    const ReadingSession* session() const { return m_session ? &*m_session : nullptr; }
    // Shows the images of the folder in the file list, all selected, and
    // remembers the folder (Config.ini).
    void setImageFolder(const QString& folder);
    QString imageFolder() const;
    bool batchRunning() const { return m_running; }
    // The counts of the last batch.
    const BatchCounts& lastCounts() const { return m_counts; }
    // Continuous reading is watching the folder (between batches too).
    bool watching() const;

    // READ SHEET: reads the selected files, walks the
    // sub-folders when the settings say so, or starts continuous reading.
    void readSheets();
    // SORT: reads only the test number and renames by it.
    void sortSheets();
    // GET KEY: reads the one selected sheet as the test's key.
    void readKey();
    // STOP: ends the batch before its next file, a pending
    // prompt, and continuous reading.
    void stopReading();
    // One look of continuous reading (the timer's tick); public for tests.
    void watchTick();
    // Puts the loaded language's text of each numbered caption on its
    // control; a control keeps its own caption where the language has no
    // text, and a translated one shows its own caption as its tool tip.
    void changeLanguage();

    // The system's input box of the questions at the start of a batch (the
    // default test, the AUTO ID start); tests answer it.
    AskText askText;

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class Observer;

    void buildControls();
    // The control, noted with the number of its caption's language text.
    template <typename Control> Control* captioned(Control* control, int number)
    {
        m_captions.push_back({control, number});
        return control;
    }
    QCheckBox* checkBox(const char* name, int number, const char* caption);
    QWidget* buildFilePanel();
    QWidget* buildButtonPanel();
    QWidget* buildSheetArea();
    void fillChoices();
    void restoreLastChoice();
    void offerDefaultReadMode();
    void choose(int row);
    void chooseTestOrSeries(bool series);
    void onDuplexToggled();
    void onContinuousToggled(bool on);
    // The folder list for the image folder: its path from the root, then its sub-folders.
    void fillFolderList(const QString& folder);
    // Lists the folder's images again: all selected (and the counts cleared),
    // or none, after a batch, so the counts and the sheet read stay shown.
    void refreshFiles(bool selectAll = true);
    // The progress bar, status line, counts and issue list of the last batch emptied.
    void clearBatchFigures();
    void onFileSelection();
    void previewFile(const QString& name);
    void rotateSelected(int degrees);
    void showOriginal(bool shown);
    // The file in work as scanned, over the sheet picture.
    void showScanInWork();
    // The hourglass while a sheet is read; an operator's prompt gives the default pointer back.
    void showBusyPointer(bool busy);
    void setReadSheetBar();
    // The file in work at the working resolution, black and white at the
    // sheet's threshold (a double-click in the file list) or with raised
    // contrast (a right-button press there), in place of the preview.
    enum class SheetViewKind
    {
        BlackAndWhite,
        Contrast
    };
    void showOtherView(SheetViewKind kind);
    void openFolderTools();
    void openSettings();
    ReadMode chosenMode() const;
    bool checkChoiceAndFolder(bool sheetListMessage);
    QStringList selectedFiles() const;
    QStringList listedFiles() const;
    void selectFiles(const QStringList& names);

    struct BatchRequest
    {
        BatchMode mode = BatchMode::Read;
        QStringList selected;
        bool completionMessage = true;
    };
    // Runs one batch over the selected files of the current folder.
    void runBatch(const BatchRequest& request);
    Status readBatch(const BatchRequest& request);
    void showNotice(const Error& notice);
    // Puts an issue at the top of the issue list.
    void listIssue(const QString& text);
    // The two bars of the sheet in work: both empty once it is loaded, then
    // as far as its reading came (by its issue code).
    void startSheetStages();
    // A bar of the sheet in work, painted at once (the sheet is read without
    // running other events), a few times a second at most.
    void showSheetStage(QProgressBar* bar);
    Status readKeySheet(const QString& name);
    void walkSubFolders(BatchMode mode);
    // Continuous reading on the server's online-test tables: the test named
    // by each file is chosen for it; files without a usable test are set
    // aside ("ILT_", "IVT_") with an issue row for their form.
    bool onlineTestMode() const;
    // A reading station that uploads (setting 58) queues the forms read.
    void queueUploads();
    void readOnlineTestFiles(const QStringList& ready);
    // The session's run, made anew after the window closed; and both
    // dropped when another test or sheet is chosen.
    ReadingRun& run();
    void dropSession();
    void setRunning(bool running);
    void updateStatus();
    void showWorkingImage(const SheetRaster& image);
    // The picture a prompt shows: the grey scan of the sheet in work with the
    // reader's indicators laid over it, or `shown` itself without a grey one.
    QImage promptPicture(const SheetRaster& shown) const;
    // The blocks a prompt is about, brought into view on the sheet picture.
    void showPlaces(const QStringList& blocks);
    // The read sheet with the bubbles the grid settled drawn as settled.
    QImage withSettledBubbles(const SheetRaster& read) const;
    // The margin lines and search windows of the chosen sheet over the picture shown.
    void showMargins();
    // The resolution a file states and its bit depth, as the label over the sheet shows them.
    static QString imageInfoText(int fileDpi, int bitsPerPixel);
    // The verification grid over the sheet at its right, beside the scroll bar.
    void placeGrid();
    // A margin line let go: the sheet's margin set anew and stored with it.
    void storeDraggedMargin(MarginUpdate update);
    void stopWatching();

    ReaderType m_readerType;
    std::vector<std::pair<QWidget*, int>> m_captions; // each control and its caption's text number
    std::vector<ReadingChoice> m_choices;
    std::optional<ReadingSession> m_session;
    bool m_running = false;
    bool m_closeAfterBatch = false;
    bool m_subFolderRun = false;
    bool m_endedEarly = false; // the operator ended the last batch before its first file
    BatchCounts m_counts;
    std::unique_ptr<ReadingRun> m_run;          // the batches of the session
    QString m_imageInWork;                      // full path of the file read or previewed last
    const SheetRaster* m_sheetInWork = nullptr; // valid while the reader works on it
    std::optional<SheetRaster> m_heldSheet;     // shown at its prompts instead, when set
    bool m_busyPointer = false;                 // the hourglass is shown while a sheet is read
    IndexMarks m_ringedMarks;                   // its corner marks accepted so far, ringed where it is shown
    const GreyImage* m_greyInWork = nullptr;    // its grey picture as loaded, while it is read
    std::optional<GreyImage> m_greyOfRows;      // its grey picture as its rows are read (turned with it)
    std::optional<SheetRaster> m_sheetAsItCame; // unpainted, as its rows are read (outside AUTO)
    std::map<QString, QString> m_settledValues; // the grid's values, once accepted

    // The batch's figures for the status line.
    QElapsedTimer m_batchClock;
    QDateTime m_batchStart; // the elapsed time shown counts from it
    int m_total = 0, m_done = 0, m_good = 0, m_issues = 0, m_asked = 0, m_storedBefore = 0;
    int m_noted = 0; // read and stored, with a note in the issue list
    QElapsedTimer m_lastPicture;
    QElapsedTimer m_lastStage;
    QImage m_pendingPicture; // the last sheet read, when drawing it was put off

    // Continuous reading.
    NewFileWatch m_watch;
    QTimer* m_watchTimer = nullptr;
    QFileSystemWatcher* m_folderWatcher = nullptr;
    bool m_watching = false;

    QFrame* m_testPanel = nullptr;
    QFrame* m_sheetPanel = nullptr;
    QRadioButton* m_testOption = nullptr;
    QRadioButton* m_seriesOption = nullptr;
    QCheckBox* m_skipTest = nullptr;
    QCheckBox* m_duplex = nullptr;
    QComboBox* m_choiceList = nullptr;
    QLineEdit* m_folder = nullptr;
    QListWidget* m_folderList = nullptr; // Dir1
    QListWidget* m_files = nullptr;
    QLabel* m_fileCount = nullptr;
    QLabel* m_imageInfo = nullptr;
    QButtonGroup* m_modes = nullptr;
    QPushButton* m_read = nullptr;
    QPushButton* m_sort = nullptr;
    QPushButton* m_key = nullptr;
    QPushButton* m_stop = nullptr;
    QPushButton* m_close = nullptr;
    QPushButton* m_folderTools = nullptr;
    QToolButton* m_settings = nullptr;
    QCheckBox* m_validOnly = nullptr;
    QCheckBox* m_customIndex = nullptr;
    QCheckBox* m_preview = nullptr;
    QCheckBox* m_continuous = nullptr;
    QLabel* m_settingRange = nullptr;
    QLabel* m_formLabel = nullptr;      // the file in work, then the last character field's value
    QLabel* m_fieldPicture = nullptr;   // the field being read, shown while it is read
    bool m_characterValueShown = false; // m_formLabel holds a character field's value
    QProgressBar* m_progress = nullptr; // PARSING; also the upload queue's rows
    QProgressBar* m_checkBar = nullptr; // READING: the rows of the sheet's template
    QLabel* m_timer = nullptr;
    QLabel* m_status = nullptr;
    QLineEdit* m_remain = nullptr;
    QLineEdit* m_doneBox = nullptr;
    QLineEdit* m_issueBox = nullptr;
    QPlainTextEdit* m_issueList = nullptr;
    QFrame* m_filePanel = nullptr;
    QFrame* m_promptPanel = nullptr;
    QFrame* m_grid = nullptr; // FraGrid
    SheetView* m_sheetView = nullptr;
    QTimer* m_elapsedTimer = nullptr;
    std::unique_ptr<WindowPrompt> m_prompt;
};

} // namespace vendrel
