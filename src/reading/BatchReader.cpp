#include "reading/BatchReader.h"

#include "platform/image/ImageLoader.h"
#include "reading/OnlineTestRow.h"
#include "reading/SheetFileNames.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>

#include <algorithm>

namespace vendrel {

namespace {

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
    for (const QFileInfo& info : dir.entryInfoList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name))
        if (info.isFile()) out << info.fileName();
    return out;
}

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

void BatchReader::logLine(const QString& line)
{
    if (m_log) m_log->writeLine(line); // the log is a trace: a full disk must not stop the reading
}

BatchReader::Read BatchReader::readFile(const QString& path, qint64 chosenSheetId, qint64 testId,
                                        const Read* front)
{
    const BatchOptions& opt = *m_options;
    const bool answerSheets = m_session.request.readerType == ReaderType::AnswerSheets;
    const bool backPage = front != nullptr;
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
    if (m_log) m_log->writeReading(path);

    const ReadingSettings& settings = m_session.settingsFor(chosenSheetId);
    SheetLoadOptions load;
    load.workingDpi = int(settings.dpi);
    load.threshold = settings.blackWhiteThreshold;
    load.keepGreyCopy = true; // light pencil counts by its contrast with the paper
    QElapsedTimer clock;
    clock.start();
    auto sheet = loadSheetImage(path, load);
    m_loadSeconds += double(clock.nsecsElapsed()) / 1e9;
    if (!sheet) {
        out.fate = SheetOutcome::Fate::Issue;
        out.issueCode = BatchIssue::UnreadableFile;
        out.issueText = text(615, "UNREADABLE FILE") + QStringLiteral(" [") + out.fileName + QLatin1Char(']');
        if (sheet.error().number != ImageErrorNoPicture)
            out.issueText +=
                QStringLiteral("\r\n[%1] ").arg(sheet.error().number) + sheet.error().description;
        return r;
    }

    std::vector<TemplateRow> rows = m_session.readingTemplate.rowsOfPage(chosenSheetId);
    if (opt.mode == BatchMode::Sort)
        std::erase_if(rows, [](const TemplateRow& row) { return row.blockId != QLatin1String("Info1"); });

    SheetReadRequest req;
    req.settings = &settings;
    req.page = m_session.pageFields(chosenSheetId);
    req.purpose = ReadPurpose(int(opt.mode));
    req.mode = opt.readMode;
    req.serverStore = opt.serverStore;
    req.frontPage = !backPage;
    req.fileName = out.fileName;
    if (backPage) {
        req.formId = front->outcome.readId;
        req.duplicateSerial = front->outcome.duplicate;
    }
    req.doubleMarkSuffixes = m_session.doubleMarkSuffixesFor(chosenSheetId);
    req.allowedCharacters = &m_session.readingTemplate.allowedCharacters;
    req.grey = sheet->greyCopy.isNull() ? nullptr : &sheet->greyCopy;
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
        ids.sheetId = chosenSheetId;
        ids.testId = testId;
        ids.defaultTestId = opt.defaultTestId;
        if (opt.onlineTestDb) ids.fileFormId = formIdFromFileName(out.fileName);
    }
    // The stores keep the sheet as scanned, without the painted indicators.
    std::optional<SheetRaster> pristine;
    if (opt.mode == BatchMode::Read && m_store) pristine = sheet->raster;

    if (m_observer) m_observer->sheetInWork(out.fileName, sheet->raster, false);
    clock.restart();
    SheetReadResult res = SheetReader(m_prompt, m_fields).readSheet(sheet->raster, rows, req);
    m_readSeconds += double(clock.nsecsElapsed()) / 1e9;
    if (m_observer) m_observer->sheetInWork(out.fileName, sheet->raster, true);
    for (const QString& line : res.logLines)
        logLine(line);
    sheet = Error(); // the pictures go before the next file is loaded
    out.issueCode = res.issueCode;
    out.issueText = res.issueText;
    const bool checked = req.identifiers.checker != nullptr;
    // Sorting: codes 201 and 202 say the test number was read.
    if (opt.mode == BatchMode::Sort && checked && res.testId > 0 &&
        (res.issueCode == IssueCode::BlankTest || res.issueCode == IssueCode::MultipleInTest)) {
        out.issueCode = IssueCode::None;
        out.issueText.clear();
        out.testId = res.testId;
        return r;
    }
    if (res.issueCode != IssueCode::None) {
        out.fate = SheetOutcome::Fate::Issue;
        return r;
    }

    // The test of an answer sheet read from the sheet when none is chosen.
    if (checked && answerSheets && res.testId > 0) {
        out.testId = res.testId;
    } else if (answerSheets && testId == 0) {
        const auto read = wholeNumber(valueOf(res.values, QStringLiteral("Info1")));
        if (!read || *read <= 0) {
            out.fate = SheetOutcome::Fate::Issue;
            out.issueCode = BatchIssue::BlankTestId;
            out.issueText = QStringLiteral("BLANK TEST ID [") + out.fileName + QLatin1Char(']');
            return r;
        }
        out.testId = *read;
    }
    if (opt.mode != BatchMode::Read) {
        out.values = std::move(res.values);
        return r;
    }

    // The read identifier: the front page's for a back page, a number of
    // its own under AUTO ID (given for good by the store, inside the
    // transaction that stores the sheet), else the "Info" block.
    const bool autoNumber = !backPage && (res.autoNumbered || settings.autoId == 1 || settings.autoId == 2);
    if (backPage) {
        out.readId = front->outcome.readId;
        out.duplicate = front->outcome.duplicate;
    } else {
        if (autoNumber) {
            out.readId = QString::number(m_nextAutoId++);
            for (BlockValue& v : res.values)
                if (v.blockId == QLatin1String("Info")) v.value = out.readId;
        } else if (checked) {
            out.readId = res.formId;
        } else {
            out.readId = valueOf(res.values, QStringLiteral("Info"));
        }
        const auto key = std::make_pair(chosenSheetId, out.readId);
        int& seen = m_duplicates[key];
        if (checked) {
            out.duplicate = res.duplicateSerial; // the identifier step asked the store
        } else {
            const int duplicate = opt.nextDuplicate ? opt.nextDuplicate(chosenSheetId, out.readId) : seen;
            out.duplicate = std::max(duplicate, seen);
        }
        seen = std::max(seen, out.duplicate + 1);
    }

    if (m_store) {
        ReadSheet stored;
        stored.sheetId = chosenSheetId;
        stored.testId = out.testId;
        stored.formId = out.readId;
        stored.duplicateSerial = out.duplicate;
        stored.fileName = out.fileName;
        stored.values = res.values;
        stored.info2Value = res.info2Value;
        stored.info3Value = res.info3Value;
        stored.backPage = backPage;
        if (backPage) stored.frontFormId = front->outcome.readId;
        stored.imagePath = path;
        stored.workingImage = pristine ? &*pristine : nullptr;
        stored.marks = res.marks;
        stored.stretchX = res.skew.stretchX;
        stored.stretchY = res.skew.stretchY;
        if (!rows.empty()) stored.jpegBlockId = rows.back().blockId;
        if (autoNumber) stored.autoNumberFrom = out.readId.toLongLong();
        auto id = m_store->storeSheet(stored);
        if (id && autoNumber) {
            const QString given = m_store->lastStoredFormId();
            if (!given.isEmpty()) {
                out.readId = given;
                out.duplicate = 0;
                m_nextAutoId = std::max(m_nextAutoId, given.toLongLong() + 1);
            }
        }
        if (!id) {
            out.fate = SheetOutcome::Fate::Issue;
            out.issueCode = BatchIssue::NotStored;
            out.issueText =
                QStringLiteral("NOT STORED [") + out.fileName + QStringLiteral("] ") + id.error().description;
            return r;
        }
        r.storedIds.push_back(*id);
    }
    out.fate = SheetOutcome::Fate::Read;
    return r;
}

BatchCounts BatchReader::run(const BatchOptions& options, BatchObserver& observer)
{
    m_options = &options;
    m_observer = &observer;
    m_log.reset();
    if (!options.logPath.isEmpty()) m_log.emplace(options.logPath);
    m_nextAutoId = std::max<qint64>(1, options.autoIdStart);
    m_duplicates.clear();
    m_loadSeconds = m_readSeconds = 0;
    QElapsedTimer runClock;
    runClock.start();

    QString folder = options.folder;
    if (!folder.endsWith(QLatin1Char('/'))) folder += QLatin1Char('/');
    if (m_log) m_log->writeHeader(options.folder);

    const bool answerSheets = m_session.request.readerType == ReaderType::AnswerSheets;
    const qint64 base = m_session.firstSheetId;
    const bool duplex = options.duplex && options.mode == BatchMode::Read;
    const QString frontSuffix = m_session.settings.duplexSuffixes.value(0);
    const QString backSuffix = m_session.settings.duplexSuffixes.value(1);
    const auto isSelected = [&](const QString& name) {
        return options.selected.isEmpty() || options.selected.contains(name);
    };
    const int total =
        options.selected.isEmpty() ? int(options.fileList.size()) : int(options.selected.size());

    BatchCounts counts;
    const auto finish = [&](SheetOutcome& out) {
        ++counts.done;
        switch (out.fate) {
        case SheetOutcome::Fate::Read:
            ++counts.good;
            break;
        case SheetOutcome::Fate::Issue:
            ++counts.issues;
            break;
        case SheetOutcome::Fate::PassedOver:
            ++counts.passedOver;
            break;
        case SheetOutcome::Fate::Missing:
            ++counts.missing;
            break;
        }
        if (out.renameFailed) ++counts.renameFailures;
        observer.sheetFinished(out);
    };
    // A failed file: its issue in the log, its name by the issue code.
    const auto renameFailed = [&](SheetOutcome& out, const QString& path, int code, const QString& issue) {
        const QString name = QFileInfo(path).fileName();
        if (options.onlineTestDb) {
            const FailedOnlineForm form{out.sheetId ? out.sheetId : base, formIdFromFileName(name),
                                        answerSheets ? options.testId : out.testId, path, issue};
            // The file is renamed even when its row cannot be written.
            if (Status st = writeFailedOnlineForm(*options.onlineTestDb, form); !st)
                logLine(QStringLiteral("ONLINE ROW NOT WRITTEN [") + path + QStringLiteral("] ") +
                        st.error().description);
        }
        auto renamed = renameByIssue(folder, name, code, issue);
        if (renamed) {
            out.newPath = *renamed;
            return;
        }
        // Left under its name, it would be read again by every later run.
        out.renameFailed = true;
        if (fileExists(path)) m_heldBack.insert(path);
        logLine(QStringLiteral("NOT RENAMED [") + path + QStringLiteral("] ") + renamed.error().description);
    };
    // A good read: the read-file name, or a log line and no second read.
    const auto renameGood = [&](SheetOutcome& out, const QString& path, qint64 prefix) {
        auto renamed = renameAfterRead(path, ReadFileName{prefix, out.readId, out.duplicate});
        if (renamed) {
            out.newPath = *renamed;
            return;
        }
        out.renameFailed = true;
        m_heldBack.insert(path);
        logLine(QStringLiteral("NOT RENAMED [") + path + QStringLiteral("] ") + renamed.error().description);
    };
    const auto logIssue = [&](const SheetOutcome& out) {
        if (!out.issueText.isEmpty()) logLine(out.issueText);
    };

    for (int i = 0; i < options.fileList.size(); ++i) {
        if (observer.stopRequested()) {
            counts.stopped = true;
            break;
        }
        const QString name = options.fileList.at(i);
        if (!isSelected(name)) continue;
        observer.progress(counts.done, total, name);
        const QString path = folder + name;
        const qint64 testId = answerSheets ? options.testId : options.defaultTestId;

        if (m_heldBack.contains(path)) {
            SheetOutcome out;
            out.fate = SheetOutcome::Fate::Missing;
            out.fileName = name;
            out.newPath = path;
            logLine(QStringLiteral("NOT READ AGAIN [") + path +
                    QStringLiteral("] (its earlier rename failed)"));
            finish(out);
            continue;
        }

        if (duplex) {
            const QString stem = baseNameOf(name);
            const bool front = !frontSuffix.isEmpty() && stem.endsWith(frontSuffix) &&
                               !(!backSuffix.isEmpty() && stem.endsWith(backSuffix));
            const bool partner = i + 1 < options.fileList.size();
            const QString backName = partner ? options.fileList.at(i + 1) : QString();
            const QString backPath = folder + backName;
            if (!front || !partner || !fileExists(path) || !fileExists(backPath)) {
                SheetOutcome out;
                out.fate = SheetOutcome::Fate::PassedOver;
                out.fileName = name;
                out.newPath = path;
                if (front) logLine(QStringLiteral("NO BACK PAGE [") + path + QLatin1Char(']'));
                finish(out);
                continue;
            }
            Read frontRead = readFile(path, base, testId, nullptr);
            SheetOutcome& fo = frontRead.outcome;
            if (fo.fate != SheetOutcome::Fate::Read) {
                logIssue(fo);
                renameFailed(fo, path, fo.issueCode, fo.issueText);
                SheetOutcome backOut;
                backOut.fileName = backName;
                backOut.newPath = backPath;
                renameFailed(backOut, backPath, fo.issueCode, fo.issueText);
                finish(fo);
                continue;
            }
            const QString frontNewPath =
                readFilePath(path, ReadFileName{answerSheets ? fo.testId : base, fo.readId, fo.duplicate});
            i += 1; // past the back page: the pair is not interrupted
            observer.progress(counts.done, total, backName);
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
                    renameGood(bo, backPath, answerSheets ? bo.testId : base + 1);
                }
            } else {
                logIssue(bo);
                renameFailed(fo, path, bo.issueCode, bo.issueText);
                renameFailed(bo, backPath, bo.issueCode, bo.issueText);
                // The front page's rows go with the failed paper.
                if (!fo.readId.isEmpty() && !frontRead.storedIds.empty()) {
                    const StoredPair pair{base, fo.readId, fo.duplicate, fo.testId, frontRead.storedIds};
                    const Status deleted = m_pairs ? m_pairs->deletePair(pair)
                                                   : Status(Error(5, QStringLiteral("no pair store")));
                    if (!deleted)
                        logLine(QStringLiteral("PAIR NOT DELETED [") + path + QStringLiteral("] ") +
                                deleted.error().description);
                }
                fo.fate = SheetOutcome::Fate::Issue;
                fo.issueCode = bo.issueCode;
                fo.issueText = bo.issueText;
            }
            finish(fo);
            finish(bo);
            continue;
        }

        Read read = readFile(path, base, testId, nullptr);
        SheetOutcome& out = read.outcome;
        if (out.fate == SheetOutcome::Fate::Missing) {
            finish(out);
            continue;
        }
        logIssue(out);
        if (out.fate == SheetOutcome::Fate::Issue) {
            renameFailed(out, path, out.issueCode, out.issueText);
        } else if (options.mode == BatchMode::Sort) {
            auto renamed = renameAfterSort(path, out.testId);
            if (renamed)
                out.newPath = *renamed;
            else {
                out.renameFailed = true;
                m_heldBack.insert(path);
                logLine(QStringLiteral("NOT RENAMED [") + path + QStringLiteral("] ") +
                        renamed.error().description);
            }
        } else if (options.mode == BatchMode::Read) {
            renameGood(out, path, answerSheets ? out.testId : base);
        }
        finish(out);
    }
    observer.progress(counts.done, total, QString());
    if (duplex && m_pairs) {
        const Status moved = m_pairs->moveBackPages(base);
        counts.backPagesMoved = moved.ok();
        if (!moved) logLine(QStringLiteral("BACK PAGES NOT MOVED: ") + moved.error().description);
    }
    counts.loadSeconds = m_loadSeconds;
    counts.readSeconds = m_readSeconds;
    counts.totalSeconds = double(runClock.nsecsElapsed()) / 1e9;
    m_log.reset();
    m_options = nullptr;
    m_observer = nullptr;
    return counts;
}

} // namespace vendrel
