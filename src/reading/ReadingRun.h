#pragma once

#include "platform/Error.h"
#include "platform/db/Connection.h"
#include "reading/BatchQuestions.h"
#include "reading/BatchReader.h"
#include "reading/IdentifierStore.h"
#include "reading/ReadSheetStores.h"
#include "reading/ReadingSession.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace vendrel {

struct RunState;
class IdentifierContinueCheck;

// The reading station's path from a chosen test or sheet and a folder of
// scans to stored sheets: which store the batch writes to, the identifier
// checks, the questions asked before the first file, the AUTO ID start,
// the character engines, and the batch itself. The window, the tests and
// the benchmarks all read through it, so what they measure is what the
// operator gets.

// Where a run stores and what the installation says about it. The program
// takes it from its run state (readingPlace); a test fills it itself.
struct ReadingPlace
{
    Connection dataDb;            // candidates, keys; the store itself on a reading station
    QString dataFolder;           // value databases, reading logs, sheet pictures; ends with "/"
    bool station = false;         // a reading station keeps what it reads in its data database
    bool serverStore = false;     // the read data lives in the server's read-data tables
    qint64 stationNextFormId = 0; // a station's next form number as its site handed it out
    // Opens the server of the read-data tables (server store only).
    std::function<Result<Connection>()> openServer;
    TextLookup texts; // the language texts; empty: English
};

// The place of the program's own run state: the data database and folder,
// the installation's store flags, its exchange server and language texts.
ReadingPlace readingPlace(const RunState& state);

// The store a batch writes to, as the run chose it from the place.
struct BatchStores
{
    Connection valueDb; // the store's connection
    std::unique_ptr<TransactionalSheetStore> sheets;
    ValueStore identifierTables; // where earlier sheets are looked up
    std::unique_ptr<PairedSheetStore> pairs;
    bool onlineTest = false; // continuous reading into the server's online-test tables
};

// The store of a session's batches: the data database on a reading
// station, the server's read-data tables when the installation keeps them
// there, else the layout's own value database in the data folder. Its
// tables are made when missing, since the identifier checks look into them.
Result<BatchStores> chooseBatchStores(const ReadingSession& session, const ReadingPlace& place);

// One batch: the files of one folder.
struct ReadingRunRequest
{
    BatchMode mode = BatchMode::Read;
    QString folder;
    QStringList fileList; // every entry of the folder's list, in its order
    QStringList selected; // the entries to read
    ReadMode readMode = ReadMode::Auto;
    bool skipTestCheck = false;      // "SKIP TEST"
    bool validateCandidates = false; // "REGISTERED ID ONLY"
    bool customIndex = false;        // "CUSTOM INDEX"
    // Threads loading the next files ahead of the batch: 0 one a core, 1 none.
    int loadThreads = 0;
};

// Whoever answers for the operator during a batch.
struct ReadingOperator
{
    // The prompt of ALERT and MANUAL modes; AUTO mode answers itself.
    OperatorPrompt* prompt = nullptr;
    // The input box of the questions before the first file (the default
    // test of a forms batch, the AUTO ID start).
    AskText ask;
    // The Yes/No questions about an invalid answer in that box; none: no
    // answer, the batch ends.
    AskOperator question;
    // Given the CONTINUE checks of the identifier prompt for the batch,
    // and null when it ends.
    std::function<void(IdentifierContinueCheck* check, qint64 testId)> identifierCheck;
    // Told before the batch goes on without something it wanted (character
    // engines that could not be loaded: their fields read empty).
    std::function<void(const Error& notice)> notify;
};

struct ReadingRunOutcome
{
    bool endedEarly = false; // the operator ended the batch before its first file
    BatchCounts counts;
};

// The batches of one chosen test or sheet. It outlives its batches: the
// character engines stay loaded, the AUTO ID start asked for one READ SHEET
// command serves each of its folders, and a file whose rename failed after
// a good read is not read again by a later batch (continuous reading).
class ReadingRun
{
public:
    explicit ReadingRun(const ReadingSession& session);
    ~ReadingRun();
    ReadingRun(const ReadingRun&) = delete;
    ReadingRun& operator=(const ReadingRun&) = delete;

    const ReadingSession& session() const { return m_session; }

    // A new READ SHEET command: AUTO ID 2 asks for its start again.
    void beginCommand() { m_autoIdStartOfCommand = 0; }

    // Loads the character engines the layout needs, once. What cannot be
    // loaded reads empty; the failure is returned the first time only.
    Status loadFieldEngines();
    // The field reader of the layout's character, picture and barcode
    // fields, its engines loaded, keeping field pictures under the folder.
    FieldBlockReader& fieldReader(const QString& dataFolder);

    // Reads one batch. An error is a store that cannot be opened or a
    // failed question; what became of each file goes to the observer.
    Result<ReadingRunOutcome> read(const ReadingPlace& place, const ReadingRunRequest& request,
                                   ReadingOperator& who, BatchObserver& observer);

    // Files held back after a failed rename, by full path.
    const QSet<QString>& heldBack() const { return m_heldBack; }

private:
    struct Engines;
    // The default test of a forms batch whose sheet has questions but no
    // test block; 0 for none, nothing when the operator ended the batch.
    Result<std::optional<qint64>> askDefaultTestOfBatch(const ReadingPlace& place,
                                                        const ReadingOperator& who);
    // The first AUTO ID of the batch; nothing when the operator ended it.
    Result<std::optional<qint64>> autoIdStart(const ReadingPlace& place, const BatchStores& stores,
                                              const ReadingOperator& who);

    const ReadingSession& m_session;
    std::unique_ptr<Engines> m_engines;
    qint64 m_autoIdStartOfCommand = 0; // 0: not asked yet
    QSet<QString> m_heldBack;
};

} // namespace vendrel
