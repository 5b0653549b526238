#pragma once

#include "reading/BatchReader.h"
#include "reading/ReadingSession.h"
#include "reading/ui/WindowPrompt.h"

#include <QWidget>

#include <memory>
#include <optional>

class QButtonGroup;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

namespace vendrel {

// One row of the test or sheet list: the text shown and what it chooses.
struct ReadingChoice
{
    QString text;      // "id-name"
    qint64 testId = 0; // answer sheets
    qint64 sheetId = 0;
};

// The rows of the test list: each test whose answer key holds the
// test-identifier block, highest test first.
Result<std::vector<ReadingChoice>> testChoices(const Connection& dataDb);
// The rows of the sheet list: the layouts with an "Info" block whose
// identifier belongs to this installation (built-in, 0101, 0112 or the site
// code), and the built-in layouts when the installation reads them
// (setting 26); ordered by the text shown.
Result<std::vector<ReadingChoice>> sheetChoices(const Connection& dataDb, const QString& siteCode);

// The reading window "OMRFORM": the operator chooses a test (answer sheets)
// or a sheet layout (forms) and an image folder, and reads the selected
// images into the value database of the chosen layout. The batch runs
// inside the READ handler; the window keeps processing its events, so STOP,
// the prompt buttons and the close button stay live.
class ReadingWindow : public QWidget
{
    Q_OBJECT
public:
    explicit ReadingWindow(ReaderType readerType, QWidget* parent = nullptr);
    ~ReadingWindow() override;

    ReaderType readerType() const { return m_readerType; }
    // The session of the chosen test or sheet; nothing while none is chosen.
    const ReadingSession* session() const { return m_session ? &*m_session : nullptr; }
    // Shows the images of the folder in the file list, all selected.
    void setImageFolder(const QString& folder);
    bool batchRunning() const { return m_running; }
    // The counts of the last batch.
    const BatchCounts& lastCounts() const { return m_counts; }

    // The read command (CommandFORM).
    void readSheets();
    // STOP (CommandCLOSE): ends the batch before its next file and a pending prompt.
    void stopReading();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void buildControls();
    void fillChoices();
    void choose(int row);
    void browseFolder();
    ReadMode chosenMode() const;
    void setRunning(bool running);
    Status runBatch(const QStringList& selected);
    void finishBatch();
    class Observer;

    ReaderType m_readerType;
    std::vector<ReadingChoice> m_choices;
    std::optional<ReadingSession> m_session;
    bool m_running = false;
    bool m_closeAfterBatch = false;
    BatchCounts m_counts;

    QComboBox* m_choiceList = nullptr; // DataComboTest or DataComboSheet
    QLineEdit* m_folder = nullptr;     // TextAddress
    QPushButton* m_browse = nullptr;
    QListWidget* m_files = nullptr;        // File1
    QLabel* m_fileCount = nullptr;         // LabelFileCount
    QButtonGroup* m_modes = nullptr;       // OptionSTOP
    QPushButton* m_read = nullptr;         // CommandFORM
    QPushButton* m_stop = nullptr;         // CommandCLOSE
    QPushButton* m_close = nullptr;        // cmdClose
    QProgressBar* m_progress = nullptr;    // ProgressBarRead
    QLineEdit* m_remain = nullptr;         // TextFileTotal
    QLineEdit* m_done = nullptr;           // TextFileRead
    QLineEdit* m_issues = nullptr;         // TextFileProb
    QPlainTextEdit* m_issueList = nullptr; // TextIssue
    QFrame* m_filePanel = nullptr;         // FrameFile
    QFrame* m_promptPanel = nullptr;       // FrameERRDLG
    std::unique_ptr<WindowPrompt> m_prompt;
};

} // namespace vendrel
