#include "reading/BatchReader.h"

#include "core/ErrorLog.h"
#include "platform/image/ImageLoader.h"
#include "reading/OnlineTestRow.h"
#include "reading/SheetFileNames.h"
#include "recognition/SheetOrientation.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cmath>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

namespace vendrel {

namespace {

// The operator's prompts, with the values settled so far committed before
// each question, so that the table shows them while the operator decides.
class ValuesCommittedBeforeAsking : public OperatorPrompt
{
public:
    ValuesCommittedBeforeAsking(OperatorPrompt& prompt, TemplateValueWriter& values)
        : m_prompt(prompt), m_values(values)
    {
    }
    PromptAnswer alert(const AlertRequest& request, SheetRaster& workingImage) override
    {
        commit();
        return m_prompt.alert(request, workingImage);
    }
    PromptAnswer verifyValues(const VerificationRequest& request, std::vector<BlockValue>& values) override
    {
        commit();
        return m_prompt.verifyValues(request, values);
    }
    PromptAnswer askIdentifiers(IdentifierPromptRequest& request) override
    {
        commit();
        return m_prompt.askIdentifiers(request);
    }
    bool stopRequested() const override { return m_prompt.stopRequested(); }
    void characterFieldRead(const QString& value) override { m_prompt.characterFieldRead(value); }
    void readingStarted() override { m_prompt.readingStarted(); }
    void marksStage(int percent) override { m_prompt.marksStage(percent); }
    void rowsRead(int done, int total) override { m_prompt.rowsRead(done, total); }
    void indexMarksAccepted(const IndexMarks& marks) override { m_prompt.indexMarksAccepted(marks); }
    void rowsStarting(const SheetRaster& sheet) override { m_prompt.rowsStarting(sheet); }
    void paintedSheetShown() override { m_prompt.paintedSheetShown(); }
    void greyPictureOfRows(const GreyImage* grey) override { m_prompt.greyPictureOfRows(grey); }
    void blockPlaced(const BlockPlace& place) override { m_prompt.blockPlaced(place); }
    // The first commit that failed.
    Status failure() const { return m_failure; }

private:
    void commit()
    {
        if (Status st = m_values.commit(); !st && m_failure) m_failure = st;
    }
    OperatorPrompt& m_prompt;
    TemplateValueWriter& m_values;
    Status m_failure;
};

} // namespace

namespace {

// A failed statement as the operator is told of it.
QString statementFailure(const Error& e)
{
    return QStringLiteral("ERROR# ") + QString::number(e.number) + QStringLiteral("\r\n") + e.description;
}

QString baseNameOf(const QString& fileName)
{
    const int dot = fileName.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? fileName : fileName.left(dot);
}

bool fileExists(const QString& path)
{
    const QFileInfo info(path);
    return info.exists() && info.isFile();
}

std::optional<qint64> wholeNumber(const QString& text)
{
    bool ok = false;
    const qint64 n = text.trimmed().toLongLong(&ok);
    if (!ok) return std::nullopt;
    return n;
}

QString valueOf(const std::vector<BlockValue>& values, const QString& blockId)
{
    for (const BlockValue& v : values)
        if (v.blockId == blockId) return v.value;
    return {};
}

} // namespace

qint64 nextAutoId(const QStringList& storedFormIds)
{
    qint64 largest = 0;
    for (const QString& id : storedFormIds)
        if (const auto n = wholeNumber(id); n && *n > largest) largest = *n;
    return largest + 1;
}

QStringList imageFolderEntries(const QString& folder)
{
    QDir dir(folder);
    QStringList out;
    // Hidden files are listed too, as continuous reading finds them.
    for (const QFileInfo& info :
         dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name))
        if (info.isFile()) out << info.fileName();
    return out;
}

int picturesWithUnreadableNames(const QString& folder, const QStringList& extensions)
{
    const QByteArray path = QFile::encodeName(folder);
    DIR* dir = ::opendir(path.constData());
    if (!dir) return 0;
    int count = 0;
    while (const dirent* entry = ::readdir(dir)) {
        const QByteArray raw(entry->d_name);
        const QString name = QFile::decodeName(raw);
        if (QFile::encodeName(name) == raw) continue;
        if (!extensions.contains(QFileInfo(name).suffix().toLower())) continue;
        struct stat info;
        if (::fstatat(::dirfd(dir), entry->d_name, &info, 0) == 0 && S_ISREG(info.st_mode)) ++count;
    }
    ::closedir(dir);
    return count;
}

namespace {

QStringList issueParts(const QString& text)
{
    static const QString first = QStringLiteral("A) "), next = QStringLiteral("\r\nB) ");
    const int at = text.lastIndexOf(next);
    if (!text.startsWith(first) || at < 0) return {text};
    QStringList parts = issueParts(text.mid(first.size(), at - first.size()));
    parts << text.mid(at + next.size());
    return parts;
}

} // namespace

QString issueListedOnce(const QString& issueText)
{
    QStringList parts = issueParts(issueText);
    if (parts.size() < 2) return issueText;
    parts.removeDuplicates();
    QString listed = parts.first();
    for (qsizetype i = 1; i < parts.size(); ++i)
        listed = QStringLiteral("A) ") + listed + QStringLiteral("\r\nB) ") + parts[i];
    return listed;
}

SheetLoadOptions sheetLoadOptions(const ReadingSettings& settings, const PageFields& page)
{
    SheetLoadOptions load;
    load.workingDpi = int(settings.dpi);
    load.threshold = settings.blackWhiteThreshold;
    load.keepGreyCopy = true; // light pencil counts by its contrast with the paper
    load.layoutMarks = {page.sheetWidth / 100.0, page.sheetHeight / 100.0};
    load.checkOtherPages = true; // a page that cannot be read is named, not passed over in silence
    return load;
}

QString unreadableFileIssue(const QString& unreadable, const QString& fileName, const Error& loadFailure)
{
    QString issue = unreadable + QStringLiteral(" [") + fileName + QLatin1Char(']');
    if (loadFailure.number != ImageErrorNoPixels)
        issue += QStringLiteral("\r\n[%1] ").arg(loadFailure.number) + loadFailure.description;
    return issue;
}

int resolutionFromMarks(const LoadedSheet& sheet, const SheetReadResult& result, int workingDpi)
{
    // A resolution at which a file would not be believed (ImageLoader), or
    // beyond the finest scanners, is no reading's.
    constexpr int LeastDpi = 50, MostDpi = 1200;
    if (result.markScale <= 0) return 0;
    const int readAt = sheet.scanDpi > 0 ? sheet.scanDpi : workingDpi;
    const int dpi = int(std::lround(readAt * result.markScale));
    return dpi >= LeastDpi && dpi <= MostDpi && dpi != readAt ? dpi : 0;
}

QString resolutionLogLine(const QString& path, const LoadedSheet& sheet, bool fromMarks, int workingDpi)
{
    const QString stated =
        sheet.fileDpi > 0 ? QStringLiteral("%1 dpi").arg(sheet.fileDpi) : QStringLiteral("no resolution");
    const QString line = QStringLiteral("RESOLUTION [%1] the file states %2; read at %3 dpi, %4");
    if (fromMarks)
        return line.arg(path, stated).arg(sheet.scanDpi).arg(QStringLiteral("as its index marks show"));
    if (sheet.scanDpi > 0 && sheet.scanDpi != sheet.fileDpi)
        return line.arg(path, stated).arg(sheet.scanDpi).arg(QStringLiteral("as the page's size shows"));
    if (sheet.scanDpi <= 0)
        return line.arg(path, stated).arg(workingDpi).arg(QStringLiteral("the working resolution"));
    return {};
}

QString orientationLogLine(const QString& path, const LoadedSheet& sheet)
{
    const QString how = orientationText(sheet.orientation);
    if (how.isEmpty()) return {};
    return QStringLiteral("ORIENTATION [%1] the file says the picture is %2 (orientation %3); read that way")
        .arg(path, how)
        .arg(int(sheet.orientation));
}

namespace {

// What the reader is told of the picture it reads: its grey copy and the
// resolution it was taken as scanned at. `atTheMarksScale`: loaded again at
// the resolution its marks showed, which the file itself did not state.
void describeLoadedSheet(SheetReadRequest& req, const LoadedSheet& sheet, bool atTheMarksScale)
{
    req.grey = sheet.greyCopy.isNull() ? nullptr : &sheet.greyCopy;
    req.readAtDpi = sheet.scanDpi;
    req.fileStatesResolution = sheet.fileDpi > 0 || atTheMarksScale;
}

} // namespace

// What reading one file gave.
struct BatchReader::Read
{
    SheetOutcome outcome;
    std::vector<qint64> storedIds;
};

BatchReader::BatchReader(const ReadingSession& session, OperatorPrompt& prompt, FieldBlockReader& fields,
                         SheetStore* store, PairedSheetStore* pairs)
    : m_session(session), m_prompt(prompt), m_fields(fields), m_store(store), m_pairs(pairs)
{
}

QString BatchReader::text(int number, const char* english) const
{
    const QString fallback = QString::fromLatin1(english);
    return m_options && m_options->texts ? m_options->texts(number, fallback) : fallback;
}

// A reading log that cannot be written fails the batch: the sheet in work
// is finished, and no further file is begun.
void BatchReader::noteLogWrite(const Status& written)
{
    if (!written && m_counts.logFailure.isEmpty()) m_counts.logFailure = written.error().description;
}

void BatchReader::logLine(const QString& line)
{
    if (m_sheetLog) {
        m_sheetLog->append(line);
        return;
    }
    if (m_log) noteLogWrite(m_log->writeLine(line));
}

void BatchReader::logReading(const QString& path)
{
    if (!m_log) return;
    if (m_sheetLog)
        m_sheetLog->append(ReadingLog::readingText(path, QDateTime::currentDateTime()));
    else
        noteLogWrite(m_log->writeReading(path));
}

void BatchReader::writeLogLines(const QStringList& lines)
{
    if (m_log) noteLogWrite(m_log->writeLines(lines));
}

// --- One file ----------------------------------------------------------------

std::optional<LoadedSheet> BatchReader::loadSheet(const QString& path, const ReadingSettings& settings,
                                                  SheetOutcome& out, int knownScanDpi)
{
    SheetLoadOptions load = sheetLoadOptions(settings, m_session.pageFields(out.sheetId));
    load.knownScanDpi = knownScanDpi;
    load.checkOtherPages = knownScanDpi <= 0; // a second load of the sheet names them no more
    m_groundwork.reset();
    std::optional<SheetPrefetch::Loaded> prefetched;
    if (m_prefetch && m_prefetchJobs.contains(path)) {
        QElapsedTimer waited;
        waited.start();
        prefetched = m_prefetch->take(m_prefetchJobs.value(path), path, load);
        m_loadWaitSeconds += double(waited.nsecsElapsed()) / 1e9;
    }
    if (!prefetched) {
        QElapsedTimer clock;
        clock.start();
        prefetched = SheetPrefetch::Loaded{loadSheetImage(path, load), 0};
        prefetched->seconds = double(clock.nsecsElapsed()) / 1e9;
    }
    m_loadSeconds += prefetched->seconds;
    m_readSeconds += prefetched->groundworkSeconds;
    m_groundwork = std::move(prefetched->groundwork);
    auto& sheet = prefetched->sheet;
    if (sheet) return std::move(*sheet);
    out.fate = SheetOutcome::Fate::Issue;
    out.issueCode = BatchIssue::UnreadableFile;
    out.issueText = unreadableFileIssue(text(615, "UNREADABLE FILE"), out.fileName, sheet.error());
    return std::nullopt;
}

SheetReadRequest BatchReader::sheetRequest(const SheetOutcome& out, const ReadingSettings& settings,
                                           const Read* front) const
{
    const BatchOptions& opt = *m_options;
    SheetReadRequest req;
    req.settings = &settings;
    req.page = m_session.pageFields(out.sheetId);
    req.purpose = ReadPurpose(int(opt.mode));
    req.mode = opt.readMode;
    req.serverStore = opt.serverStore;
    req.frontPage = front == nullptr;
    req.fileName = out.fileName;
    if (front) {
        req.formId = front->outcome.readId;
        req.duplicateSerial = front->outcome.duplicate;
    }
    req.doubleMarkSuffixes = m_session.doubleMarkSuffixesFor(out.sheetId);
    req.allowedCharacters = &m_session.readingTemplate.allowedCharacters;
    req.texts = opt.texts;
    req.customIndex = opt.customIndex && opt.mode == BatchMode::Read;
    if (opt.identifierChecker && opt.mode != BatchMode::Key) {
        IdentifierCheckOptions& ids = req.identifiers;
        ids.checker = opt.identifierChecker;
        ids.readerType = m_session.request.readerType;
        ids.skipTestCheck = opt.skipTestCheck;
        ids.validateCandidates = opt.validateCandidates && opt.mode == BatchMode::Read;
        ids.duplex = opt.duplex;
        ids.series = m_session.request.series;
        ids.sheetId = out.sheetId;
        ids.testId = out.testId;
        ids.defaultTestId = opt.defaultTestId;
        if (opt.onlineTestDb) ids.fileFormId = formIdFromFileName(out.fileName);
    }
    return req;
}

bool BatchReader::settleTest(const SheetReadResult& res, bool checked, SheetOutcome& out) const
{
    const BatchOptions& opt = *m_options;
    const bool answerSheets = m_session.request.readerType == ReaderType::AnswerSheets;
    out.issueCode = res.issueCode;
    out.issueText = issueListedOnce(res.issueText);
    // Sorting: codes 201 and 202 say the test number was read.
    if (opt.mode == BatchMode::Sort && checked && res.testId > 0 &&
        (res.issueCode == IssueCode::BlankTest || res.issueCode == IssueCode::MultipleInTest)) {
        out.issueCode = IssueCode::None;
        out.issueText.clear();
        out.testId = res.testId;
        return false;
    }
    if (res.issueCode != IssueCode::None) {
        out.fate = SheetOutcome::Fate::Issue;
        // The identifier the sheet showed before it failed (a duplicate, an
        // unknown candidate) is listed with its issue.
        if (out.readId.isEmpty()) out.readId = res.formId;
        return false;
    }
    // The test the identifier checks settled (an answer sheet's read when
    // none is chosen, a form's read from its test block or the batch's
    // default): the sheet is stored under it, and its duplicates looked for.
    if (checked && res.testId > 0) {
        out.testId = res.testId;
    } else if (answerSheets && out.testId == 0) {
        const auto read = wholeNumber(valueOf(res.values, QStringLiteral("Info1")));
        if (!read || *read <= 0) {
            out.fate = SheetOutcome::Fate::Issue;
            out.issueCode = BatchIssue::BlankTestId;
            out.issueText = QStringLiteral("BLANK TEST ID [") + out.fileName + QLatin1Char(']');
            return false;
        }
        out.testId = *read;
    }
    return true;
}

bool BatchReader::identify(SheetReadResult& res, bool checked, const ReadingSettings& settings,
                           const Read* front, SheetOutcome& out)
{
    // The read identifier: the front page's for a back page, a number of
    // its own under AUTO ID (given for good by the store, inside the
    // transaction that stores the sheet), else the "Info" block.
    if (front) {
        out.readId = front->outcome.readId;
        out.duplicate = front->outcome.duplicate;
        return false;
    }
    const bool autoNumber = res.autoNumbered || settings.autoId == 1 || settings.autoId == 2;
    if (autoNumber) {
        out.readId = QString::number(m_nextAutoId++);
        for (BlockValue& v : res.values)
            if (v.blockId == QLatin1String("Info")) v.value = out.readId;
    } else if (checked) {
        out.readId = res.formId;
    } else {
        out.readId = valueOf(res.values, QStringLiteral("Info"));
    }
    const auto key = std::make_pair(out.sheetId, out.readId);
    int& seen = m_duplicates[key];
    if (checked) {
        out.duplicate = res.duplicateSerial; // the identifier step asked the store
    } else {
        const int duplicate =
            m_options->nextDuplicate ? m_options->nextDuplicate(out.sheetId, out.readId) : seen;
        out.duplicate = std::max(duplicate, seen);
    }
    seen = std::max(seen, out.duplicate + 1);
    return autoNumber;
}

bool BatchReader::storeRead(const SheetReadResult& res, const StoreInput& input, Read& r)
{
    SheetOutcome& out = r.outcome;
    ReadSheet stored;
    stored.sheetId = out.sheetId;
    stored.testId = out.testId;
    stored.formId = out.readId;
    stored.duplicateSerial = out.duplicate;
    stored.fileName = out.fileName;
    stored.values = res.values;
    stored.info2Value = res.info2Value;
    stored.info3Value = res.info3Value;
    stored.backPage = input.front != nullptr;
    if (input.front) stored.frontFormId = input.front->outcome.readId;
    stored.imagePath = input.path;
    stored.workingImage = input.pristine;
    stored.halfTurned = res.halfTurned;
    stored.scanDpi = input.scanDpi;
    stored.orientation = input.orientation;
    stored.marks = res.marks;
    stored.stretchX = res.skew.stretchX;
    stored.stretchY = res.skew.stretchY;
    if (!input.rows.empty()) stored.jpegBlockId = input.rows.back().blockId;
    if (input.autoNumber) stored.autoNumberFrom = out.readId.toLongLong();
    auto id = m_store->storeSheet(stored);
    if (!id && id.error().number == SheetAlreadyStored) {
        // Another station stored the form first: a duplicate, as if the
        // read had found it.
        out.fate = SheetOutcome::Fate::Issue;
        out.issueCode = IssueCode::DuplicateId;
        out.issueText = text(630, "DUPLICATE ID OF CANDIDATE") + QStringLiteral(" [") + out.fileName +
                        QStringLiteral("]\r\n") + id.error().description;
        return false;
    }
    if (!id && id.error().number == SheetStoreUnusable) {
        // Every later sheet would fail the same way: the batch ends here,
        // and this file keeps its name to be read again.
        out.fate = SheetOutcome::Fate::Issue;
        out.issueCode = BatchIssue::NotStored;
        out.issueText =
            QStringLiteral("NOT STORED [") + out.fileName + QStringLiteral("] ") + id.error().description;
        m_counts.storeFailure = id.error().description;
        return false;
    }
    if (!id) {
        out.fate = SheetOutcome::Fate::Issue;
        out.issueCode = BatchIssue::NotStored;
        out.issueText =
            QStringLiteral("NOT STORED [") + out.fileName + QStringLiteral("] ") + id.error().description;
        return false;
    }
    if (input.autoNumber) {
        const QString given = m_store->lastStoredFormId();
        if (!given.isEmpty()) {
            out.readId = given;
            out.duplicate = 0;
            m_nextAutoId = std::max(m_nextAutoId, given.toLongLong() + 1);
        }
    }
    r.storedIds.push_back(*id);
    // The values as handed to the store, for whoever watches the batch.
    out.values = std::move(stored.values);
    return true;
}

BatchReader::Read BatchReader::readFile(const QString& path, qint64 chosenSheetId, qint64 testId,
                                        const Read* front)
{
    m_damagedPages.clear();
    Read r = readFileAsSheet(path, chosenSheetId, testId, front);
    if (m_damagedPages.isEmpty()) return r;
    // A read sheet lists them as its issue; beside a failed one, whose own
    // issue is listed, the log names them.
    const QString damaged = m_damagedPages.join(QStringLiteral("\r\n"));
    SheetOutcome& out = r.outcome;
    if (out.fate == SheetOutcome::Fate::Read)
        out.issueText = out.issueText.isEmpty() ? damaged : out.issueText + QStringLiteral("\r\n") + damaged;
    else
        logLine(damaged);
    return r;
}

BatchReader::Read BatchReader::readFileAsSheet(const QString& path, qint64 chosenSheetId, qint64 testId,
                                               const Read* front)
{
    const BatchOptions& opt = *m_options;
    Read r;
    SheetOutcome& out = r.outcome;
    out.fileName = QFileInfo(path).fileName();
    out.newPath = path;
    out.sheetId = chosenSheetId;
    out.testId = testId;
    if (!fileExists(path)) {
        out.fate = SheetOutcome::Fate::Missing;
        logLine(QStringLiteral("FILE NOT FOUND [") + path + QLatin1Char(']'));
        return r;
    }
    logReading(path);

    const ReadingSettings& settings = m_session.settingsFor(chosenSheetId);
    auto sheet = loadSheet(path, settings, out);
    if (!sheet) return r;
    if (m_observer) m_observer->sheetLoaded(out.fileName, sheet->fileDpi, sheet->bitsPerPixel);
    // A file of several pages is read as one sheet, its first page: the
    // others would go unread without a word.
    if (sheet->pageCount > 1)
        logLine(QStringLiteral("PAGES [%1] the file holds %2 pages; only the first is read (SPLIT MULTI-PAGE "
                               "TIFF makes a file of each)")
                    .arg(path)
                    .arg(sheet->pageCount));
    for (const Error& damage : sheet->damagedPages)
        m_damagedPages << QStringLiteral("UNREADABLE PAGE [%1]\r\n[%2] %3")
                              .arg(out.fileName, QString::number(damage.number), damage.description);

    // A sort reads the test number alone (the reader picks its rows out of
    // the page's), on a page checked as a read checks it.
    const std::vector<TemplateRow> rows = m_session.readingTemplate.rowsOfPage(chosenSheetId);
    SheetReadRequest req = sheetRequest(out, settings, front);
    // The stores keep the sheet as scanned, without the painted indicators.
    std::optional<SheetRaster> pristine;
    // Read again at the resolution its marks showed, the page's scale is
    // known: its marks are not sought at every other, and a sheet set
    // aside there does not say that none fits any scale.
    bool atTheMarksScale = false;
    auto readLoaded = [&] {
        describeLoadedSheet(req, *sheet, atTheMarksScale);
        // Worked out for the first sheet's page as loaded: a second load, or
        // a file read as another page, has it not.
        req.groundwork = m_groundwork && chosenSheetId == m_session.firstSheetId ? &*m_groundwork : nullptr;
        if (opt.mode == BatchMode::Read && m_store && m_store->needsWorkingImage()) pristine = sheet->raster;
        if (m_observer) {
            m_observer->sheetInWork(out.fileName, sheet->raster, false);
            m_observer->sheetGreyInWork(sheet->greyCopy.isNull() ? nullptr : &sheet->greyCopy);
        }
        // The display keeps the sheet as it came unless the read indicators
        // are on or a skew note waits, and the rows were all read.
        std::optional<SheetRaster> unpainted;
        if (m_observer) unpainted = sheet->raster;
        QElapsedTimer clock;
        clock.start();
        SheetReadResult read;
        if (opt.templateValues && opt.mode != BatchMode::Key) {
            TemplateValueWriter& values = *opt.templateValues;
            req.valueSettled = [&values, chosenSheetId, testId](const TemplateRow& row,
                                                                const QString& value) {
                values.write(chosenSheetId, testId, row, value);
            };
            ValuesCommittedBeforeAsking prompt(m_prompt, values);
            read = SheetReader(prompt, m_fields).readSheet(sheet->raster, rows, req);
            // Each value is in its row since it was settled: only what the
            // operator corrected at the grid is written again.
            if (opt.mode == BatchMode::Read) values.writeCorrections(chosenSheetId, read.values);
            // Sheets stored in a group commit their values with it: a sync
            // of the data database for each sheet would undo the group.
            Status committed = m_groupOpen ? values.failure() : values.commit();
            if (committed) committed = prompt.failure();
            // A template row that cannot be written ends the batch with the
            // statement's failure, as any failed statement is told.
            if (!committed && !read.lookupFailure)
                read.lookupFailure = Error(committed.error().number, statementFailure(committed.error()));
        } else {
            read = SheetReader(m_prompt, m_fields).readSheet(sheet->raster, rows, req);
        }
        m_readSeconds += double(clock.nsecsElapsed()) / 1e9;
        for (const SheetReadResult::FieldFailure& failure : read.fieldFailures)
            logError(failure.tag, failure.error);
        if (m_observer) {
            if (unpainted && !read.paintedShown && read.halfTurned) turnHalf(*unpainted);
            // Ended early with the indicators on: the marks stay ringed.
            if (unpainted && !read.paintedShown && settings.indicators != Indicators::None)
                paintIndexPointRings(*unpainted, read.marks);
            m_observer->sheetInWork(out.fileName,
                                    unpainted && !read.paintedShown ? *unpainted : sheet->raster, true);
        }
        return read;
    };
    SheetReadResult res = readLoaded();
    // A file read at another resolution than it was scanned at, whose marks
    // show the one: read again at that, once.
    const int working = int(settings.dpi);
    const int marksDpi = resolutionFromMarks(*sheet, res, working);
    if (marksDpi > 0) {
        sheet.reset();
        sheet = loadSheet(path, settings, out, marksDpi);
        if (!sheet) return r;
        atTheMarksScale = true;
        res = readLoaded();
    }
    if (const QString line = orientationLogLine(path, *sheet); !line.isEmpty()) logLine(line);
    if (const QString line = resolutionLogLine(path, *sheet, marksDpi > 0, working); !line.isEmpty())
        logLine(line);
    for (const QString& line : res.logLines)
        logLine(line);
    const int scanDpi = sheet->scanDpi;
    const PictureOrientation orientation = sheet->orientation;
    sheet.reset(); // the pictures go before the next file is loaded
    m_groundwork.reset();
    if (res.lookupFailure) {
        // Every later sheet would fail the same way, and nothing is wrong
        // with this one: the batch ends, and the file keeps its name.
        out.fate = SheetOutcome::Fate::Issue;
        out.issueCode = BatchIssue::NotStored;
        out.issueText = QStringLiteral("NOT READ [") + out.fileName + QStringLiteral("] ") +
                        res.lookupFailure->description;
        m_counts.storeFailure = res.lookupFailure->description;
        return r;
    }

    const bool checked = req.identifiers.checker != nullptr;
    if (!settleTest(res, checked, out)) return r;
    if (opt.mode != BatchMode::Read) {
        out.values = std::move(res.values);
        return r;
    }
    // A sheet fed upside down was read turned: its pictures are cut from
    // the sheet turned the same way, where its marks are.
    if (res.halfTurned && pristine) turnHalf(*pristine);
    const bool autoNumber = identify(res, checked, settings, front, out);
    if (m_store && !storeRead(res,
                              StoreInput{path, rows, pristine ? &*pristine : nullptr, front, autoNumber,
                                         scanDpi, orientation},
                              r))
        return r;
    out.fate = SheetOutcome::Fate::Read;
    return r;
}

// --- Renames and counts -------------------------------------------------------

void BatchReader::finish(SheetOutcome& out)
{
    ++m_counts.done;
    switch (out.fate) {
    case SheetOutcome::Fate::Read:
        ++m_counts.good;
        break;
    case SheetOutcome::Fate::Issue:
        ++m_counts.issues;
        break;
    case SheetOutcome::Fate::PassedOver:
        ++m_counts.passedOver;
        break;
    case SheetOutcome::Fate::Missing:
        ++m_counts.missing;
        break;
    case SheetOutcome::Fate::StoredBefore:
        ++m_counts.storedBefore;
        break;
    }
    if (out.renameFailed) ++m_counts.renameFailures;
    m_observer->sheetFinished(out);
}

void BatchReader::renameByIssueOf(SheetOutcome& out, const QString& path, int code, const QString& issue)
{
    const QString name = QFileInfo(path).fileName();
    if (m_options->onlineTestDb) {
        const bool answerSheets = m_session.request.readerType == ReaderType::AnswerSheets;
        const FailedOnlineForm form{out.sheetId ? out.sheetId : m_session.firstSheetId,
                                    formIdFromFileName(name), answerSheets ? m_options->testId : out.testId,
                                    path, issue};
        // The file is renamed even when its row cannot be written.
        if (Status st = writeFailedOnlineForm(*m_options->onlineTestDb, form); !st)
            m_observer->failureToShow(statementFailure(st.error()));
    }
    auto renamed = renameByIssue(m_folder, name, code, issue);
    if (renamed) {
        out.newPath = *renamed;
        return;
    }
    // Left under its name, it would be read again by every later run.
    out.renameFailed = true;
    if (fileExists(path)) m_heldBack.insert(path);
    logLine(QStringLiteral("NOT RENAMED [") + path + QStringLiteral("] ") + renamed.error().description);
}

void BatchReader::renamed(SheetOutcome& out, const QString& path, const Result<QString>& renamed)
{
    if (renamed) {
        out.newPath = *renamed;
        return;
    }
    // A good read, or a sorted one: a log line and no second read.
    out.renameFailed = true;
    m_heldBack.insert(path);
    logLine(QStringLiteral("NOT RENAMED [") + path + QStringLiteral("] ") + renamed.error().description);
}

void BatchReader::logIssue(const SheetOutcome& out)
{
    if (!out.issueText.isEmpty()) logLine(out.issueText);
}

// --- The entries of the folder -------------------------------------------------

void BatchReader::passOver(const QString& name, const QString& path, SheetOutcome::Fate fate,
                           const QString& logText)
{
    SheetOutcome out;
    out.fate = fate;
    out.fileName = name;
    out.newPath = path;
    logLine(logText);
    finish(out);
}

void BatchReader::readSingle(const QString& path, qint64 testId)
{
    QStringList sheetLog;
    if (m_grouping) {
        openGroup();
        if (m_groupOpen) m_sheetLog = &sheetLog;
    }
    Read read = readFile(path, m_session.firstSheetId, testId, nullptr);
    m_sheetLog = nullptr;
    SheetOutcome& out = read.outcome;
    if (m_groupOpen && out.fate == SheetOutcome::Fate::Read && m_counts.storeFailure.isEmpty()) {
        m_pending.push_back({path, std::move(out), std::move(sheetLog)});
        return;
    }
    // Whatever else befell the file comes after the good reads before it.
    commitGroup();
    writeLogLines(sheetLog);
    if (out.fate == SheetOutcome::Fate::Missing) {
        finish(out);
        return;
    }
    logIssue(out);
    // After a store failure that repeats, the file is neither stored nor
    // set aside: it is read again once the store works.
    if (!m_counts.storeFailure.isEmpty()) {
    } else if (out.fate == SheetOutcome::Fate::Issue)
        renameByIssueOf(out, path, out.issueCode, out.issueText);
    else if (m_options->mode == BatchMode::Sort)
        renamed(out, path, renameAfterSort(path, out.testId));
    else if (m_options->mode == BatchMode::Read)
        renameGoodRead(out, path);
    finish(out);
}

void BatchReader::renameGoodRead(SheetOutcome& out, const QString& path)
{
    const bool answerSheets = m_session.request.readerType == ReaderType::AnswerSheets;
    renamed(out, path,
            renameAfterRead(path, ReadFileName{answerSheets ? out.testId : m_session.firstSheetId, out.readId,
                                               out.duplicate}));
}

// --- Groups of good reads ----------------------------------------------------------

void BatchReader::openGroup()
{
    if (m_groupOpen) return;
    // A store that cannot open the group now (another station holds its
    // write lock) stores the sheet alone, waiting as it always does.
    if (!m_store->beginGroup()) return;
    m_groupOpen = true;
    m_groupClock.start();
}

bool BatchReader::groupEndsBefore(int next)
{
    if (!m_groupOpen) return false;
    // Enough sheets to spread the disk's sync over, and short enough that
    // another station waiting for the write lock, and the window's counts,
    // are held back for a moment only.
    constexpr size_t kLargestGroup = 32;
    constexpr qint64 kLongestGroupMs = 250;
    if (m_pending.size() >= kLargestGroup || m_groupClock.elapsed() >= kLongestGroupMs) return true;
    if (m_observer->stopRequested()) return true;
    const BatchOptions& opt = *m_options;
    for (int i = next; i < opt.fileList.size(); ++i) {
        const QString& name = opt.fileList.at(i);
        if (!opt.selected.isEmpty() && !opt.selected.contains(name)) continue;
        const QString path = m_folder + name;
        if (m_heldBack.contains(path) || !m_prefetchJobs.contains(path)) return true;
        // While the next sheet still loads, the sync costs no time, as long
        // as it takes no longer than the wait. With the reading done beside
        // the loads that wait is short, and a group committed at each one
        // would sync the disk every few sheets: a group is kept open four
        // times as long as the last commit took, which holds the syncs to
        // about a fifth of the batch's time on a slow disk too.
        return !m_prefetch->loaded(m_prefetchJobs.value(path)) &&
               m_groupClock.nsecsElapsed() >= 4 * m_lastCommitNanoseconds;
    }
    return true; // the last file
}

void BatchReader::commitGroup()
{
    if (!m_groupOpen) return;
    m_groupOpen = false;
    QElapsedTimer syncClock;
    syncClock.start();
    // The template rows' values of the group's sheets, written as each
    // was settled, go in before the sheets themselves.
    QString templateFailure;
    if (m_options->templateValues)
        if (Status st = m_options->templateValues->commit(); !st)
            templateFailure = statementFailure(st.error());
    const Status committed = m_store->commitGroup();
    m_lastCommitNanoseconds = syncClock.nsecsElapsed();
    for (PendingRead& read : m_pending) {
        writeLogLines(read.log);
        SheetOutcome& out = read.outcome;
        if (committed) {
            logIssue(out);
            renameGoodRead(out, read.path);
        } else {
            // Not stored: the file keeps its name and is read again once
            // the store works.
            out.fate = SheetOutcome::Fate::Issue;
            out.issueCode = BatchIssue::NotStored;
            out.issueText = QStringLiteral("NOT STORED [") + out.fileName + QStringLiteral("] ") +
                            committed.error().description;
            logIssue(out);
        }
        finish(out);
    }
    m_pending.clear();
    if (!committed)
        m_counts.storeFailure = committed.error().description;
    else if (!templateFailure.isEmpty())
        m_counts.storeFailure = templateFailure;
}

bool BatchReader::readPair(int index, qint64 testId)
{
    const BatchOptions& opt = *m_options;
    const bool answerSheets = m_session.request.readerType == ReaderType::AnswerSheets;
    const qint64 base = m_session.firstSheetId;
    const QString frontSuffix = m_session.settings.duplexSuffixes.value(0);
    const QString backSuffix = m_session.settings.duplexSuffixes.value(1);
    const QString name = opt.fileList.at(index);
    const QString path = m_folder + name;
    const QString stem = baseNameOf(name);
    const bool isFront = !frontSuffix.isEmpty() && stem.endsWith(frontSuffix) &&
                         !(!backSuffix.isEmpty() && stem.endsWith(backSuffix));
    const bool partner = index + 1 < opt.fileList.size();
    const QString backName = partner ? opt.fileList.at(index + 1) : QString();
    const QString backPath = m_folder + backName;
    if (!isFront || !partner || !fileExists(path) || !fileExists(backPath)) {
        SheetOutcome out;
        out.fate = SheetOutcome::Fate::PassedOver;
        out.fileName = name;
        out.newPath = path;
        if (isFront) logLine(QStringLiteral("NO BACK PAGE [") + path + QLatin1Char(']'));
        finish(out);
        return false;
    }
    Read frontRead = readFile(path, base, testId, nullptr);
    SheetOutcome& fo = frontRead.outcome;
    if (fo.fate != SheetOutcome::Fate::Read) {
        logIssue(fo);
        if (m_counts.storeFailure.isEmpty()) {
            renameByIssueOf(fo, path, fo.issueCode, fo.issueText);
            SheetOutcome backOut;
            backOut.fileName = backName;
            backOut.newPath = backPath;
            renameByIssueOf(backOut, backPath, fo.issueCode, fo.issueText);
        }
        finish(fo);
        return false;
    }
    const QString frontNewPath =
        readFilePath(path, ReadFileName{answerSheets ? fo.testId : base, fo.readId, fo.duplicate});
    // Past the back page: the pair is not interrupted.
    m_observer->progress(m_counts.done, m_total, backName);
    Read backRead = readFile(backPath, base + 1, answerSheets ? fo.testId : testId, &frontRead);
    SheetOutcome& bo = backRead.outcome;
    if (bo.fate == SheetOutcome::Fate::Read) {
        logIssue(fo);
        logIssue(bo);
        if (!bo.readId.isEmpty()) {
            if (fileExists(path) && frontNewPath != path) {
                const Status moved = renameWithoutReplacing(path, frontNewPath);
                if (moved)
                    fo.newPath = frontNewPath;
                else
                    logLine(QStringLiteral("NOT RENAMED [") + path + QStringLiteral("] ") +
                            moved.error().description);
            }
            renamed(bo, backPath,
                    renameAfterRead(backPath, ReadFileName{answerSheets ? bo.testId : base + 1, bo.readId,
                                                           bo.duplicate}));
        }
    } else {
        logIssue(bo);
        if (m_counts.storeFailure.isEmpty()) {
            renameByIssueOf(fo, path, bo.issueCode, bo.issueText);
            renameByIssueOf(bo, backPath, bo.issueCode, bo.issueText);
        }
        // The front page's rows go with the failed paper.
        if (!fo.readId.isEmpty() && !frontRead.storedIds.empty()) {
            const StoredPair pair{base, fo.readId, fo.duplicate, fo.testId, frontRead.storedIds};
            const Status deleted =
                m_pairs ? m_pairs->deletePair(pair) : Status(Error(5, QStringLiteral("no pair store")));
            if (!deleted) {
                logLine(QStringLiteral("PAIR NOT DELETED [") + path + QStringLiteral("] ") +
                        deleted.error().description);
                m_counts.pairFailure = statementFailure(deleted.error());
            }
        }
        fo.fate = SheetOutcome::Fate::Issue;
        fo.issueCode = bo.issueCode;
        fo.issueText = bo.issueText;
    }
    finish(fo);
    finish(bo);
    return true;
}

// --- The run ---------------------------------------------------------------------

void BatchReader::beginRun(const BatchOptions& options, BatchObserver& observer)
{
    m_options = &options;
    m_observer = &observer;
    m_log.reset();
    if (!options.logPath.isEmpty()) m_log.emplace(options.logPath);
    m_nextAutoId = std::max<qint64>(1, options.autoIdStart);
    m_duplicates.clear();
    m_loadSeconds = m_readSeconds = m_loadWaitSeconds = 0;
    m_lastCommitNanoseconds = 0;
    m_counts = {};
    m_folder = options.folder;
    if (!m_folder.endsWith(QLatin1Char('/'))) m_folder += QLatin1Char('/');
    m_total = options.selected.isEmpty() ? int(options.fileList.size()) : int(options.selected.size());
    if (m_log) noteLogWrite(m_log->writeHeader(options.folder));
}

void BatchReader::startPrefetch(bool duplex)
{
    const BatchOptions& opt = *m_options;
    m_prefetch.reset();
    m_prefetchJobs.clear();
    if (opt.loadThreads <= 1 || opt.mode == BatchMode::Key) return;
    const QString frontSuffix = m_session.settings.duplexSuffixes.value(0);
    const qint64 first = m_session.firstSheetId;
    // The groundwork of a sheet as read mode reads it: sorting reads one
    // row, a key other rows, and the custom index sets each sheet's
    // threshold at the operator's word.
    SheetPrefetch::Groundwork groundwork;
    const bool withGroundwork = opt.mode == BatchMode::Read && !opt.customIndex;
    if (withGroundwork) {
        SheetOutcome page;
        page.sheetId = first;
        // As the read's own request, without the identifier checks (which
        // come after the groundwork) and the language texts (which only
        // word what the groundwork drops).
        SheetReadRequest req = sheetRequest(page, m_session.settingsFor(first), nullptr);
        req.identifiers = {};
        req.texts = {};
        req.allowedCharacters = nullptr;
        groundwork = [req, rows = m_session.readingTemplate.rowsOfPage(first)](const SheetPrefetch::Job& job,
                                                                               const LoadedSheet& sheet) {
            SheetReadRequest sheetReq = req;
            sheetReq.fileName = QFileInfo(job.path).fileName();
            describeLoadedSheet(sheetReq, sheet, false);
            return workOutGroundwork(sheet.raster, rows, sheetReq);
        };
    }
    std::vector<SheetPrefetch::Job> jobs;
    for (const QString& name : opt.fileList) {
        if (!opt.selected.isEmpty() && !opt.selected.contains(name)) continue;
        const QString path = m_folder + name;
        if (m_heldBack.contains(path) || opt.storedBefore.contains(name)) continue;
        // A duplex back page is read with its own layout's settings; a
        // guess that turns out wrong only means the batch loads it itself.
        const bool back = duplex && !(!frontSuffix.isEmpty() && baseNameOf(name).endsWith(frontSuffix));
        m_prefetchJobs.insert(path, jobs.size());
        const qint64 pageSheetId = first + (back ? 1 : 0);
        jobs.push_back(
            {path, sheetLoadOptions(m_session.settingsFor(pageSheetId), m_session.pageFields(pageSheetId)),
             withGroundwork && !back});
    }
    // A few sheets a thread: enough that no thread waits, few enough that
    // a 300-dpi batch stays within some hundred megabytes.
    m_prefetch = std::make_unique<SheetPrefetch>(std::move(jobs), opt.loadThreads, 2 * opt.loadThreads,
                                                 std::move(groundwork));
}

BatchCounts BatchReader::endRun(bool duplex, const QElapsedTimer& runClock)
{
    commitGroup();
    m_grouping = false;
    m_prefetch.reset(); // a stopped batch leaves its loads unread
    m_prefetchJobs.clear();
    m_observer->progress(m_counts.done, m_total, QString());
    if (duplex && m_pairs) {
        const Status moved = m_pairs->moveBackPages(m_session.firstSheetId);
        m_counts.backPagesMoved = moved.ok();
        if (!moved) {
            logLine(QStringLiteral("BACK PAGES NOT MOVED: ") + moved.error().description);
            if (m_counts.pairFailure.isEmpty()) m_counts.pairFailure = statementFailure(moved.error());
        }
    }
    m_counts.loadSeconds = m_loadSeconds;
    m_counts.readSeconds = m_readSeconds;
    m_counts.loadWaitSeconds = m_loadWaitSeconds;
    m_counts.totalSeconds = double(runClock.nsecsElapsed()) / 1e9;
    m_log.reset();
    m_options = nullptr;
    m_observer = nullptr;
    return m_counts;
}

BatchCounts BatchReader::run(const BatchOptions& options, BatchObserver& observer)
{
    QElapsedTimer runClock;
    runClock.start();
    beginRun(options, observer);
    const bool answerSheets = m_session.request.readerType == ReaderType::AnswerSheets;
    const bool duplex = options.duplex && options.mode == BatchMode::Read;
    const qint64 testId = answerSheets ? options.testId : options.defaultTestId;
    startPrefetch(duplex);
    // One sheet at a time wherever the operator may be asked, or the
    // store writes picture files beside its rows.
    m_grouping = m_prefetch && m_store && m_store->canGroupSheets() && options.mode == BatchMode::Read &&
                 options.readMode == ReadMode::Auto && !duplex && !options.onlineTestDb;
    for (int i = 0; i < options.fileList.size(); ++i) {
        if (groupEndsBefore(i)) commitGroup();
        if (observer.stopRequested() || !m_counts.storeFailure.isEmpty() || !m_counts.pairFailure.isEmpty() ||
            !m_counts.logFailure.isEmpty()) {
            m_counts.stopped = true;
            break;
        }
        const QString name = options.fileList.at(i);
        if (!options.selected.isEmpty() && !options.selected.contains(name)) continue;
        observer.progress(m_counts.done, m_total, name);
        const QString path = m_folder + name;
        if (m_heldBack.contains(path))
            passOver(name, path, SheetOutcome::Fate::Missing,
                     QStringLiteral("NOT READ AGAIN [") + path +
                         QStringLiteral("] (its earlier rename failed)"));
        else if (options.storedBefore.contains(name))
            passOver(name, path, SheetOutcome::Fate::StoredBefore,
                     QStringLiteral("ALREADY STORED [") + path + QStringLiteral("] (not read again)"));
        else if (duplex) {
            if (readPair(i, testId)) i += 1;
        } else
            readSingle(path, testId);
    }
    return endRun(duplex, runClock);
}

} // namespace vendrel
