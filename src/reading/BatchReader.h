#pragma once

#include "platform/Error.h"
#include "platform/ProgressObserver.h"
#include "platform/image/ImageLoader.h"
#include "reading/ReadingLog.h"
#include "reading/ReadingSession.h"
#include "reading/SheetPrefetch.h"
#include "reading/SheetStore.h"
#include "recognition/SheetReader.h"

#include <QElapsedTimer>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace vendrel {

// The reading station's batch: the selected image files of a folder read one
// by one (load at the working resolution, black and white with the grey copy
// kept, read, store, rename by the result, log), with progress and Stop
// through a BatchObserver.

// Issue codes the batch itself gives.
namespace BatchIssue {
constexpr int UnreadableFile = 100; // not an image, damaged, empty, no pixels
constexpr int BlankTestId = 201;    // answer sheets: no test number on the sheet
constexpr int NotStored = 110;      // the value store refused the sheet (prefix "NOT")
} // namespace BatchIssue

enum class BatchMode
{
    Read = 0, // read, store, rename by the read identifier
    Sort = 1, // read the test number only, rename with it as prefix
    Key = 2   // read one sheet as an answer key; renamed only on failure
};

struct BatchOptions
{
    BatchMode mode = BatchMode::Read;
    QString folder;         // the image folder
    QStringList fileList;   // every entry of the folder's file list, in its order
    QSet<QString> selected; // the entries to read; empty reads every entry
    bool duplex = false;    // read mode: front page + next entry as one paper
    ReadMode readMode = ReadMode::Auto;
    qint64 testId = 0;        // answer sheets: the chosen test; 0 reads it from each sheet
    qint64 defaultTestId = 0; // forms: the default test (0 none)
    qint64 autoIdStart = 1;   // AUTO ID: the first identifier given (see nextAutoId)
    bool serverStore = false; // read data kept on the server
    QString logPath;          // the reading log; empty writes none
    TextLookup texts;         // empty: English texts
    // The identifier checks (candidate list, duplicates, tests); none takes
    // the identifiers as read, duplicates counted within the batch.
    IdentifierChecker* identifierChecker = nullptr;
    bool skipTestCheck = false;      // "SKIP TEST"
    bool validateCandidates = false; // "REGISTERED ID ONLY"
    bool customIndex = false;        // "CUSTOM INDEX": the operator confirms each sheet's index marks
    // Online-test mode: the connection holding T6004DATA; every failed file
    // then gets its row there before its rename. Null otherwise.
    const Connection* onlineTestDb = nullptr;
    // Threads that load the next files while the batch reads, stores and
    // renames the earlier ones in file order (0 or 1: each file is loaded
    // when its turn comes). What is read, asked and stored is the same.
    int loadThreads = 0;
    // The next duplicate number of a read identifier on a layout, as the
    // value store knows it; unset counts within the batch only.
    std::function<int(qint64 sheetId, const QString& readId)> nextDuplicate;
    // Reading and sorting: writes each row's value as the reader settles it,
    // and in reading the operator's corrections at the grid (committed before
    // every prompt and when the sheet ends, or with the group of sheets the
    // store commits together). Null: none.
    TemplateValueWriter* templateValues = nullptr;
    // Entries an earlier batch read, stored and renamed (filesStoredBefore):
    // passed over with a line in the log, never read into a duplicate.
    QSet<QString> storedBefore;
};

// What became of one file.
struct SheetOutcome
{
    enum class Fate
    {
        Read,         // read (and stored, in read mode)
        Issue,        // an issue code; renamed by it
        PassedOver,   // duplex: no front page, or its partner is missing
        Missing,      // gone before it was read, or not read again (an earlier rename failed)
        StoredBefore, // an earlier batch stored it: not read again
    };
    Fate fate = Fate::Read;
    QString fileName; // the name it had
    QString newPath;  // where it is now (its old path when unchanged)
    qint64 sheetId = 0;
    qint64 testId = 0;
    int issueCode = 0;
    QString issueText;
    QString readId;
    int duplicate = 0;
    bool renameFailed = false;      // a good read whose rename the file system refused
    std::vector<BlockValue> values; // key mode: the key as read
};

// What a window shows and a test counts. progress() comes before each file,
// sheetFinished() after it; stopRequested() is asked before each entry (a
// duplex pair is finished before it is asked again).
class BatchObserver : public ProgressObserver
{
public:
    virtual void sheetFinished(const SheetOutcome&) {}
    // The file of the sheet once loaded, with the resolution it states (0:
    // none) and the bit depth of its image.
    virtual void sheetLoaded(const QString& fileName, int fileDpi, int bitsPerPixel)
    {
        (void)fileName;
        (void)fileDpi;
        (void)bitsPerPixel;
    }
    // The working image of the file being read: once loaded (`read` false;
    // the reader paints its indicators into it while it reads and asks the
    // operator) and once read (`read` true). The image lives only during
    // the call and the read that follows; copy what is kept.
    virtual void sheetInWork(const QString& fileName, const SheetRaster& workingImage, bool read)
    {
        (void)fileName;
        (void)workingImage;
        (void)read;
    }
    // The grey picture of the file being read, as loaded (none when the
    // batch keeps none), right after sheetInWork with `read` false; it lives
    // as long as that working image.
    virtual void sheetGreyInWork(const GreyImage* grey) { (void)grey; }
    // A failure the operator is told of at once while the batch goes on: the
    // online-test row of a failed file that could not be written ("ERROR# ",
    // its number, a line break and the database's reason); the file is still
    // renamed by its issue.
    virtual void failureToShow(const QString& message) { (void)message; }
};

struct BatchCounts
{
    int done = 0;         // files finished (every fate)
    int good = 0;         // read without issue
    int issues = 0;       // with an issue code
    int passedOver = 0;   // duplex entries that were no front page or had no partner
    int missing = 0;      // gone, or held back after a failed rename
    int storedBefore = 0; // stored by an earlier batch and passed over
    int renameFailures = 0;
    bool stopped = false;
    // The store failed in a way the next sheet would meet too (a full disk,
    // a store that is gone): the batch stopped there, that file and the
    // ones after it keep their names. Empty otherwise.
    QString storeFailure;
    // The reading log could not be written (a full disk, a folder of its
    // name): the batch ended before its next file, which keeps its name.
    // The description of the first such failure; empty otherwise.
    QString logFailure;
    bool backPagesMoved = false; // duplex: the move at the end succeeded
    // A statement of a duplex paper's deletion, or of the move of the back
    // pages, failed: "ERROR# " with its number, a line break and its
    // description. A failed deletion stops the batch there, as a paper
    // whose rows stay behind must not be followed by more. Empty otherwise.
    QString pairFailure;
    // Where the time went: loading (decode, rescale, threshold; with load
    // threads, their own time added up), the sheet reader itself (with load
    // threads, with the groundwork they worked out beside the loads), and
    // the whole run (without load threads, storing, renaming and logging
    // are the rest).
    double loadSeconds = 0, readSeconds = 0, totalSeconds = 0;
    // With load threads: how long the batch's own thread waited for a load
    // to finish. The rest of the run is its own work, which no further
    // load thread shortens.
    double loadWaitSeconds = 0;
};

// The pair of a duplex paper whose back page failed: its stored rows on
// both layouts go.
struct StoredPair
{
    qint64 baseSheetId = 0;
    QString formId;
    int duplicate = 0;
    qint64 testId = 0;
    std::vector<qint64> sheetReadIds; // SHEETREADID of the rows stored for the front page
};

// The part of a value store that duplex pairs need besides storing.
class PairedSheetStore
{
public:
    virtual ~PairedSheetStore() = default;
    virtual Status deletePair(const StoredPair& pair) = 0; // deletePairRows on a database
    // After the last file of a duplex batch (also a stopped one): the back
    // pages' rows go to their own layout's store (moveBackPageRows).
    virtual Status moveBackPages(qint64 baseSheetId) = 0;
};

// The next automatic identifier after the stored form identifiers: 1 + the
// largest that is a whole number; identifiers with letters are no numbers
// and are passed over (they never fail the batch).
qint64 nextAutoId(const QStringList& storedFormIds);

// An issue text as the batch lists it: the identifier checks join the
// issues of a sheet as "A) first\r\nB) second"; an issue they gave twice
// is listed once.
QString issueListedOnce(const QString& issueText);

// How the batch loads a sheet read with these settings and page geometry:
// at the working resolution, black and white, with the grey copy kept, and
// at the resolution the page's size shows where the file's own cannot hold
// the layout's marks.
SheetLoadOptions sheetLoadOptions(const ReadingSettings& settings, const PageFields& page);

// The issue of a file that cannot be loaded: `unreadable` (text 615), the
// file's name in brackets and, on the next line, the number and the
// description of the load failure; the last line is left out when the file
// gave a picture without pixels.
QString unreadableFileIssue(const QString& unreadable, const QString& fileName, const Error& loadFailure);

// The resolution to load a sheet again at when reading it found its index
// marks at one scale the reader does not follow (SheetReadResult::markScale):
// the one it was read at times that scale, within what a scan may state.
// 0 when there is none.
int resolutionFromMarks(const LoadedSheet& sheet, const SheetReadResult& result, int workingDpi);

// The reading log's line on the resolution a file was read at when that is
// not the one its file states, with what told it (its index marks, else
// its page's size, else the working resolution held); empty otherwise.
QString resolutionLogLine(const QString& path, const LoadedSheet& sheet, bool fromMarks, int workingDpi);

// The reading log's line on a picture whose file says it is turned or
// mirrored (EXIF, the TIFF tag), which was read the way the file says;
// empty for a picture stored upright.
QString orientationLogLine(const QString& path, const LoadedSheet& sheet);

// The entries of an image folder, hidden ones too, sorted by name: regular
// files only, so a sub-folder (or a symbolic link that loops back to a
// folder) is never entered.
QStringList imageFolderEntries(const QString& folder);

// How many regular files of the folder with a picture's extension have a
// name that is not valid text in the system's encoding: no folder listing
// can name them, so they would be passed over without a word.
int picturesWithUnreadableNames(const QString& folder, const QStringList& extensions);

class BatchReader
{
public:
    // `store` may be null for sort and key batches; `pairs` for batches
    // without duplex.
    BatchReader(const ReadingSession& session, OperatorPrompt& prompt, FieldBlockReader& fields,
                SheetStore* store = nullptr, PairedSheetStore* pairs = nullptr);

    BatchCounts run(const BatchOptions& options, BatchObserver& observer);

    // Files a good read could not rename: continuous reading would find them
    // again under their old names, so later runs of this reader pass them over.
    const QSet<QString>& heldBack() const { return m_heldBack; }
    // Files an earlier reader held back, passed over by this one too.
    void holdBack(const QSet<QString>& paths) { m_heldBack.unite(paths); }

private:
    struct Read;
    // What storing a read sheet needs besides the reader's result.
    struct StoreInput
    {
        const QString& path;
        const std::vector<TemplateRow>& rows;
        const SheetRaster* pristine; // the sheet as scanned, without indicators
        const Read* front;           // a back page's front page
        bool autoNumber;
        int scanDpi;                    // the resolution the file was read at
        PictureOrientation orientation; // and the turn its file states
    };

    // The run: its per-run state set up, and handed back as counts.
    void beginRun(const BatchOptions& options, BatchObserver& observer);
    // The loads the load threads start on, in file order.
    void startPrefetch(bool duplex);
    BatchCounts endRun(bool duplex, const QElapsedTimer& runClock);
    // The entries of the folder: a file read alone, a duplex pair (false
    // when the entry was no front page with its partner, or the front page
    // failed, so the next entry is looked at on its own), a file passed over.
    void readSingle(const QString& path, qint64 testId);
    // A group of good reads stored in one transaction (load threads, AUTO
    // mode, a store that can group): they are renamed, logged and counted,
    // in file order, once the group is committed.
    void openGroup();
    // Whether the group is committed now, before the entry at `next` is read.
    bool groupEndsBefore(int next);
    void commitGroup();
    void renameGoodRead(SheetOutcome& out, const QString& path);
    void writeLogLines(const QStringList& lines);
    bool readPair(int index, qint64 testId);
    // A file not read at all (held back, or stored by an earlier batch), with the log line that says why.
    void passOver(const QString& name, const QString& path, SheetOutcome::Fate fate, const QString& logText);

    // One file: loaded, read, its test settled, identified and stored; the
    // other pages of a file of several that cannot be read are named.
    Read readFile(const QString& path, qint64 chosenSheetId, qint64 testId, const Read* front);
    Read readFileAsSheet(const QString& path, qint64 chosenSheetId, qint64 testId, const Read* front);
    // `knownScanDpi`: the resolution the sheet's marks showed (0: as the file and the page tell).
    std::optional<LoadedSheet> loadSheet(const QString& path, const ReadingSettings& settings,
                                         SheetOutcome& out, int knownScanDpi = 0);
    SheetReadRequest sheetRequest(const SheetOutcome& out, const ReadingSettings& settings,
                                  const Read* front) const;
    // False when the file ends here: an issue, or a sorted sheet.
    bool settleTest(const SheetReadResult& result, bool checked, SheetOutcome& out) const;
    // The identifier the sheet is stored and renamed under; true when AUTO
    // ID gave it.
    bool identify(SheetReadResult& result, bool checked, const ReadingSettings& settings, const Read* front,
                  SheetOutcome& out);
    bool storeRead(const SheetReadResult& result, const StoreInput& input, Read& read);

    void finish(SheetOutcome& out);
    // A failed file: its issue in the log, its name by the issue code.
    void renameByIssueOf(SheetOutcome& out, const QString& path, int code, const QString& issue);
    // A good or sorted read: its new name, or a log line and no second read.
    void renamed(SheetOutcome& out, const QString& path, const Result<QString>& renamed);
    void logIssue(const SheetOutcome& out);
    void noteLogWrite(const Status& written);
    void logLine(const QString& text);
    void logReading(const QString& path);
    QString text(int number, const char* english) const;

    struct PendingRead
    {
        QString path;
        SheetOutcome outcome;
        QStringList log; // its lines, written when the group is committed
    };

    const ReadingSession& m_session;
    OperatorPrompt& m_prompt;
    FieldBlockReader& m_fields;
    SheetStore* m_store;
    PairedSheetStore* m_pairs;
    QSet<QString> m_heldBack;

    // Per run.
    const BatchOptions* m_options = nullptr;
    BatchObserver* m_observer = nullptr;
    std::optional<ReadingLog> m_log;
    QString m_folder; // ends with "/"
    int m_total = 0;
    std::unique_ptr<SheetPrefetch> m_prefetch;
    QHash<QString, size_t> m_prefetchJobs; // path -> its load
    BatchCounts m_counts;
    qint64 m_nextAutoId = 1;
    std::map<std::pair<qint64, QString>, int> m_duplicates;
    double m_loadSeconds = 0, m_readSeconds = 0, m_loadWaitSeconds = 0;
    bool m_grouping = false;  // this run stores its good reads in groups
    bool m_groupOpen = false; // the store holds a group open
    QElapsedTimer m_groupClock;
    qint64 m_lastCommitNanoseconds = 0; // how long the last group's commit took
    std::vector<PendingRead> m_pending; // stored in the open group, in file order
    QStringList* m_sheetLog = nullptr;  // where the log lines of the sheet in work go meanwhile
    QStringList m_damagedPages;         // of the file in work: the issue of each page that cannot be read
    // The reader's groundwork of the file in work, worked out on the
    // thread that loaded it; the first sheet's page only.
    std::optional<SheetGroundwork> m_groundwork;
};

} // namespace vendrel
