#include "reading/ReadingRun.h"

#include "core/Database.h"
#include "core/ErrorLog.h"
#include "core/InstallSettings.h"
#include "core/Language.h"
#include "core/RunState.h"
#include "platform/barcode/ZXingBarcodeDecoder.h"
#include "platform/db/TransactionGuard.h"
#include "platform/ocr/TesseractRecognizer.h"
#include "reading/DuplexPairMove.h"
#include "reading/IdentifierEntry.h"
#include "reading/SheetPictureFiles.h"
#include "reading/SheetPictures.h"
#include "reading/StoredReadFiles.h"
#include "reading/ValueStoreNames.h"
#include "recognition/fields/SheetFieldBlockReader.h"

#include <QDir>
#include <QThread>

#include <dlfcn.h>

namespace vendrel {

namespace {

QString withSlashEnd(const QString& folder)
{
    return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

QString textOf(const TextLookup& texts, int number, const char* english)
{
    const QString fallback = QString::fromLatin1(english);
    return texts ? texts(number, fallback) : fallback;
}

// The OCR engine parallelises with OpenMP over every core by default; on a
// reading station that competes with the window and with other programs for
// no gain in sheets per minute. One thread, once, on the thread that runs
// the engine; the engine library brings OpenMP, so the call is looked up
// rather than linked.
void limitEngineThreads()
{
    static bool done = false;
    if (done) return;
    done = true;
    if (qEnvironmentVariableIsSet("OMP_THREAD_LIMIT") || qEnvironmentVariableIsSet("OMP_NUM_THREADS")) return;
    using SetThreads = void (*)(int);
    if (auto set = reinterpret_cast<SetThreads>(dlsym(RTLD_DEFAULT, "omp_set_num_threads"))) set(1);
}

// The duplex pairs of a batch on the server's read-data tables or on a
// station's data database: a failed paper's rows go; both pages stay in the
// store of the batch (the back pages are not moved to tables of their own).
class ServerPairStore final : public PairedSheetStore
{
public:
    // A station keeps both pages in its data database (no suffix, no move).
    ServerPairStore(Connection db, QString suffix, ReaderType readerType)
        : m_db(std::move(db)), m_suffix(std::move(suffix)), m_readerType(readerType)
    {
    }
    Status deletePair(const StoredPair& pair) override
    {
        return deletePairRows(
            m_db, PairDeletion{pair.baseSheetId, pair.formId, pair.duplicate, pair.testId, m_suffix});
    }
    Status moveBackPages(qint64 baseSheetId) override
    {
        if (m_suffix.isEmpty()) return {};
        auto moved = moveServerBackPageRows(m_db, ServerPairMoveRequest{m_readerType, baseSheetId, m_suffix});
        if (!moved) return moved.error();
        return {};
    }

private:
    Connection m_db;
    QString m_suffix;
    ReaderType m_readerType;
};

bool readsOnlineTests(const ReadingSession& session, const ReadingPlace& place)
{
    return session.request.readerType == ReaderType::AnswerSheets && place.serverStore && !place.station &&
           session.settings.continuousCount == 2;
}

} // namespace

ReadingPlace readingPlace(const RunState& state)
{
    ReadingPlace place;
    place.dataDb = state.dataConnection;
    place.dataFolder = withSlashEnd(state.GDATAPATH);
    place.station = state.install.station;
    place.serverStore = state.install.readStore;
    place.stationNextFormId = state.nextFormId;
    place.openServer = [] {
        ConnectionTarget request;
        return database().openExchangeServer(request);
    };
    place.texts = [](int number, const QString& english) { return languageText(number, english); };
    return place;
}

Result<BatchStores> chooseBatchStores(const ReadingSession& session, const ReadingPlace& place)
{
    auto names = valueStoreNames(session.request, session.sheetId);
    if (!names) return names.error();
    const ReaderType readerType = session.request.readerType;
    const StoreTemplate storeTemplate = StoreTemplate::from(session.readingTemplate, session.request.duplex);
    const SheetPictureOptions pictures =
        sheetPictureOptions(session.settings, session.readingTemplate, place.dataFolder);
    BatchStores stores;
    stores.onlineTest = readsOnlineTests(session, place);
    if (place.station) {
        stores.valueDb = place.dataDb;
        stores.sheets = std::make_unique<ValueDatabaseStore>(stores.valueDb, storeTemplate, pictures);
        stores.identifierTables = ValueStore{stores.valueDb, false, {}};
        // A station keeps both pages of a pair in its data database.
        stores.pairs = std::make_unique<ServerPairStore>(stores.valueDb, QString(), readerType);
    } else if (place.serverStore) {
        auto server = place.openServer ? place.openServer()
                                       : Result<Connection>(Error(-1, QStringLiteral("no server is set")));
        if (!server) {
            // The operator is told the store is out of reach; why goes to the error log.
            logError(QStringLiteral("OMRFORM-CONN"), server.error());
            return Error(-1, textOf(place.texts, 604, "UNABLE TO CONNECT WITH SQL SERVER!"));
        }
        stores.valueDb = *server;
        stores.sheets = std::make_unique<ServerSheetStore>(
            stores.valueDb, storeTemplate, pictures, ServerStoreOptions{names->sqlSuffix, stores.onlineTest});
        stores.identifierTables = ValueStore{stores.valueDb, true, names->sqlSuffix};
        stores.pairs = std::make_unique<ServerPairStore>(stores.valueDb, names->sqlSuffix, readerType);
    } else {
        QString openError;
        const QString file = place.dataFolder + names->databaseFile;
        // A data database on the server leaves nothing in the data folder
        // before the first read: it may not be there yet.
        if (!QDir().mkpath(place.dataFolder))
            openError = QStringLiteral("The folder %1 cannot be created.").arg(place.dataFolder);
        else
            stores.valueDb = Connection::openSqlite(file, &openError, true);
        if (!stores.valueDb.isOpen()) {
            // The message names the file; why it would not open goes to the error log.
            logError(QStringLiteral("OMRFORM-CONN"), Error(-1, openError), {file});
            return Error(-1, textOf(place.texts, 598, "UNABLE TO CONNECT WITH EXTERNAL DATABASE!") +
                                 QLatin1Char('\r') + file);
        }
        stores.sheets = std::make_unique<ValueDatabaseStore>(stores.valueDb, storeTemplate, pictures);
        stores.identifierTables = ValueStore{stores.valueDb, false, {}};
        stores.pairs = std::make_unique<ValueDatabasePairStore>(
            stores.valueDb, PairMoveRequest{readerType, session.sheetId, place.dataFolder});
    }
    if (Status made = stores.sheets->ensureTables(); !made.ok()) return made.error();
    return stores;
}

// The character engines of the layout, loaded at the first batch that
// needs them and freed with the run.
struct ReadingRun::Engines
{
    // The OCR model is looked for where install.ini says, else where the
    // system's package puts it.
    TesseractRecognizer recognizer{InstallSettings::value(runState().appPath,
                                                          QString::fromLatin1(OcrModelFolderSetting),
                                                          QString::fromLatin1(DefaultOcrModelFolder))
                                       .toString()};
    ZXingBarcodeDecoder decoder;
    fields::SheetFieldBlockReader fieldReader{&recognizer, &decoder};
    fields::FieldEngineUse use; // what the layout needs, as loaded
    bool loaded = false;
};

ReadingRun::ReadingRun(const ReadingSession& session)
    : m_session(session), m_engines(std::make_unique<Engines>())
{
}

ReadingRun::~ReadingRun()
{
    if (m_engines->loaded) fields::freeFieldEngines(m_engines->recognizer);
}

Status ReadingRun::loadFieldEngines()
{
    if (m_engines->loaded) return {};
    const ReadingTemplate& t = m_session.readingTemplate;
    fields::FieldEngineUse use;
    use.printedText = t.ocrNeed != 0;
    use.handPrint = fields::HandPrintUse(t.icrNeed);
    Status loaded;
    if (use.printedText || use.handPrint != fields::HandPrintUse::None) {
        limitEngineThreads();
        loaded = fields::loadFieldEngines(m_engines->recognizer, use);
    }
    m_engines->use = use;
    m_engines->loaded = true;
    return loaded;
}

FieldBlockReader& ReadingRun::fieldReader(const QString& dataFolder)
{
    loadFieldEngines(); // a failure was told by the caller's own load; its fields read empty
    m_engines->fieldReader.setBatch(m_engines->use, dataFolder);
    return m_engines->fieldReader;
}

Result<std::optional<qint64>> ReadingRun::askDefaultTestOfBatch(const ReadingPlace& place,
                                                                const ReadingOperator& who)
{
    // Forms with questions but no test block are scored against the test
    // the operator names for the batch, proposed from the latest key rows;
    // a sort of such forms asks it as a read does.
    const ReadingTemplate& t = m_session.readingTemplate;
    if (m_session.request.readerType != ReaderType::Forms || !t.hasQuestions || t.hasInfo[1])
        return std::optional<qint64>(0);
    auto proposal = latestKeyTestOfSheet(place.dataDb, m_session.sheetId);
    if (!proposal) return proposal.error();
    const std::optional<qint64> chosen = askDefaultTest(*proposal, who.ask, who.question);
    if (!chosen) return std::optional<qint64>();
    return chosen;
}

Result<std::optional<qint64>> ReadingRun::autoIdStart(const ReadingPlace& place, const BatchStores& stores,
                                                      const ReadingOperator& who)
{
    // The numbers go on after the largest stored one.
    const auto nextFree = [&]() -> Result<qint64> {
        TransactionGuard guard(stores.valueDb);
        if (!guard.active()) return guard.error();
        auto next = nextFormNumber(stores.identifierTables, 1);
        if (!next) return next.error();
        return next->toLongLong();
    };
    if (place.station) {
        auto next = nextFree();
        if (!next) return next.error();
        return std::optional<qint64>(std::max<qint64>(*next, place.stationNextFormId));
    }
    if (m_session.settings.autoId == 2 && m_autoIdStartOfCommand == 0) {
        // The first folder of a READ SHEET command asks where to start.
        auto asked = askAutoIdStart(nextFree, who.ask, who.question);
        if (!asked) return asked.error();
        if (asked->cancelled) return std::optional<qint64>();
        m_autoIdStartOfCommand = asked->start;
        return std::optional<qint64>(asked->start);
    }
    auto next = nextFree();
    if (!next) return next.error();
    m_autoIdStartOfCommand = *next;
    return std::optional<qint64>(*next);
}

Result<ReadingRunOutcome> ReadingRun::read(const ReadingPlace& place, const ReadingRunRequest& request,
                                           ReadingOperator& who, BatchObserver& observer)
{
    const ReadingSession& session = m_session;
    auto names = valueStoreNames(session.request, session.sheetId);
    if (!names) return names.error();
    ReadingRunOutcome outcome;

    auto defaultTest = askDefaultTestOfBatch(place, who);
    if (!defaultTest) return defaultTest.error();
    if (!*defaultTest) {
        outcome.endedEarly = true;
        return outcome;
    }

    // Only reading stores: a sort batch reads the test number alone and
    // opens no value store (nor makes one for a layout never read). The
    // online-test rows of sorted files that fail still need the server.
    Result<BatchStores> stores{BatchStores{}};
    if (request.mode == BatchMode::Read || readsOnlineTests(session, place)) {
        stores = chooseBatchStores(session, place);
        if (!stores) return stores.error();
    }
    IdentifierStore identifiers(CandidateRegister{place.dataDb, std::nullopt, 0}, stores->identifierTables);
    // The reading log lies in the data folder, which a data database on a
    // server leaves unmade until something is put there: a sort opens no
    // store that would make it.
    QDir().mkpath(place.dataFolder);

    // A layout with printed, hand-printed or barcode fields keeps their
    // pictures in the data folder's picture folder: it is there from the
    // batch's start (a failure shows when a picture is saved).
    const ReadingTemplate& fieldsOf = session.readingTemplate;
    if (fieldsOf.ocrNeed != 0 || fieldsOf.icrNeed != 0 || fieldsOf.hasBarcode)
        QDir().mkpath(QDir(place.dataFolder).filePath(QLatin1String(PictureFolderName)));

    if (Status loaded = loadFieldEngines(); !loaded.ok() && who.notify) who.notify(loaded.error());
    AutoModePrompt automatic(who.prompt);
    OperatorPrompt& prompt = request.readMode == ReadMode::Auto || !who.prompt
                                 ? static_cast<OperatorPrompt&>(automatic)
                                 : *who.prompt;
    BatchReader reader(session, prompt, fieldReader(place.dataFolder),
                       request.mode == BatchMode::Read ? stores->sheets.get() : nullptr, stores->pairs.get());
    reader.holdBack(m_heldBack);

    BatchOptions options;
    options.mode = request.mode;
    options.folder = request.folder;
    options.fileList = request.fileList;
    options.selected = QSet<QString>(request.selected.begin(), request.selected.end());
    options.readMode = request.readMode;
    options.duplex = session.request.duplex && request.mode == BatchMode::Read;
    options.testId = session.testId;
    options.identifierChecker = &identifiers;
    options.logPath = place.dataFolder + names->logFile;
    options.texts = place.texts;
    options.skipTestCheck = request.skipTestCheck;
    options.validateCandidates = request.validateCandidates;
    options.customIndex = request.customIndex;
    options.loadThreads = request.loadThreads > 0 ? request.loadThreads : QThread::idealThreadCount();
    options.serverStore = place.serverStore && !place.station;
    options.onlineTestDb = stores->onlineTest ? &stores->valueDb : nullptr;
    options.defaultTestId = **defaultTest;
    // Each row's value goes into its row as it is settled, the template's in
    // reading, the answer key's test-number rows in sorting.
    TemplateValueWriter templateValues(place.dataDb, session,
                                       request.mode == BatchMode::Sort
                                           ? TemplateValueWriter::Rows::TestIdentifier
                                           : TemplateValueWriter::Rows::Template);
    if (request.mode == BatchMode::Read || request.mode == BatchMode::Sort)
        options.templateValues = &templateValues;
    // A folder read again after an interruption: what was stored is not
    // read into duplicates of itself. A duplex pair's pages lose the suffix
    // that makes them a pair when renamed, so the pair reader passes them over.
    if (request.mode == BatchMode::Read && !options.duplex && !stores->onlineTest) {
        const StoredFileQuery query{session.firstSheetId,
                                    session.request.readerType == ReaderType::AnswerSheets, session.testId};
        auto stored =
            filesStoredBefore(stores->identifierTables,
                              request.selected.isEmpty() ? request.fileList : request.selected, query);
        if (!stored) return stored.error();
        options.storedBefore = std::move(*stored);
    }
    if (request.mode == BatchMode::Read && (session.settings.autoId == 1 || session.settings.autoId == 2)) {
        auto start = autoIdStart(place, *stores, who);
        if (!start) return start.error();
        if (!*start) {
            outcome.endedEarly = true;
            return outcome;
        }
        options.autoIdStart = **start;
    }

    ContinueCheckOptions continueOptions;
    continueOptions.readerType = session.request.readerType;
    continueOptions.skipTestCheck = options.skipTestCheck;
    continueOptions.validateCandidates = options.validateCandidates;
    continueOptions.duplex = options.duplex;
    continueOptions.series = session.request.series;
    continueOptions.sheetId = session.sheetId;
    continueOptions.candidateIdLength = session.settings.candidateIdLength;
    continueOptions.testIdLength = session.settings.testIdLength;
    continueOptions.texts = options.texts;
    IdentifierContinueCheck continueCheck(identifiers, continueOptions);
    if (who.identifierCheck) who.identifierCheck(&continueCheck, session.testId);
    outcome.counts = reader.run(options, observer);
    if (who.identifierCheck) who.identifierCheck(nullptr, 0);
    m_heldBack.unite(reader.heldBack());
    return outcome;
}

} // namespace vendrel
