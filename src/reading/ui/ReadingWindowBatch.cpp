// The reading window's commands: READ SHEET, SORT, GET KEY, STOP, the
// sub-folder walk and continuous reading, and the batch they run.

#include "platform/Errors.h"
#include "reading/ui/ReadingWindow.h"

#include "core/Language.h"
#include "core/MessageBox.h"
#include "core/RunState.h"
#include "core/Utilities.h"
#include "core/ui/BarProgress.h"
#include "platform/image/RasterConversion.h"
#include "reading/IdentifierEntry.h"
#include "reading/KeySheetFile.h"
#include "reading/OnlineTestFiles.h"
#include "reading/OnlineTestRow.h"
#include "reading/StationUploads.h"
#include "reading/ui/SheetView.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTimer>
#include <QToolButton>

#include <algorithm>

namespace vendrel {

namespace {

void tellOperator(int number, const char* english, MessageIcon icon = MessageIcon::Warning)
{
    messageBox().show(languageText(number, QString::fromLatin1(english)), {}, MessageButtons::Ok,
                      MessageDefaultButton::First, icon);
}

QString withSlashEnd(const QString& folder)
{
    return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

} // namespace

// Shows the batch's progress and counts in the window and lets the
// window's events run between files, so that STOP is seen.
class ReadingWindow::Observer final : public BatchObserver
{
public:
    explicit Observer(ReadingWindow& window) : m_window(window) {}

    void progress(int done, int total, const QString& fileName) override
    {
        ReadingWindow& w = m_window;
        w.m_total = total;
        w.m_remain->setText(QString::number(total - done));
        if (!fileName.isEmpty()) {
            w.m_imageInWork = withSlashEnd(w.imageFolder()) + fileName;
            // Each file starts with an empty label; its character fields fill it.
            w.m_formLabel->clear();
            w.m_characterValueShown = false;
            w.m_prompt->setFileInWork(fileName,
                                      w.onlineTestMode() ? formIdFromFileName(fileName) : QString());
        }
        w.updateStatus();
        QApplication::processEvents();
    }
    void sheetLoaded(const QString&, int fileDpi, int bitsPerPixel) override
    {
        m_window.m_imageInfo->setText(imageInfoText(fileDpi, bitsPerPixel));
    }
    void sheetInWork(const QString&, const SheetRaster& image, bool read) override
    {
        ReadingWindow& w = m_window;
        w.m_sheetInWork = read ? nullptr : &image;
        w.m_heldSheet.reset();
        w.showBusyPointer(!read);
        if (!read) {
            w.m_settledValues.clear();
            return;
        }
        // Its prompts are over: the scan goes before the sheet is stored.
        w.m_sheetView->hideScan();
        w.m_greyInWork = nullptr;
        w.m_greyOfRows.reset();
        // The read sheet with its indicators, at most a few times a second:
        // drawing every sheet would slow a fast batch. What the grid settled
        // is drawn as settled, no longer as a doubt.
        // (Without the read indicators nothing is painted on a read sheet.)
        const bool painted = w.m_session && w.m_session->settings.indicators != Indicators::None;
        const QImage shown = w.m_settledValues.empty() || !painted ? QImage() : w.withSettledBubbles(image);
        w.m_settledValues.clear();
        w.m_sheetAsItCame.reset();
        if (!w.m_lastPicture.isValid() || w.m_lastPicture.elapsed() > 300) {
            if (shown.isNull())
                w.showWorkingImage(image);
            else {
                w.m_sheetView->showImage(shown);
                w.m_lastPicture.restart();
            }
            w.m_pendingPicture = QImage();
        } else {
            w.m_pendingPicture = shown.isNull() ? toQImage(image) : shown; // shown when the batch ends
        }
    }
    void sheetGreyInWork(const GreyImage* grey) override { m_window.m_greyInWork = grey; }
    void sheetFinished(const SheetOutcome& outcome) override
    {
        ReadingWindow& w = m_window;
        w.m_sheetInWork = nullptr;
        w.m_greyInWork = nullptr;
        w.m_greyOfRows.reset();
        w.m_sheetAsItCame.reset();
        w.showBusyPointer(false);
        w.setReadSheetBar();
        w.m_sheetView->hideScan(); // the next sheet's scan is shown when it asks
        ++w.m_done;
        if (outcome.fate == SheetOutcome::Fate::Read) ++w.m_good;
        if (outcome.fate == SheetOutcome::Fate::StoredBefore) ++w.m_storedBefore;
        // A sheet stored with a note (a skew the settings accept) is listed
        // and counted with the issues, under the name it was stored by.
        const bool noted = outcome.fate == SheetOutcome::Fate::Read && !outcome.issueText.isEmpty();
        if (noted) ++w.m_noted;
        if (outcome.fate == SheetOutcome::Fate::Issue && !outcome.issueText.isEmpty()) ++w.m_issues;
        if (outcome.fate == SheetOutcome::Fate::Issue && !outcome.issueText.isEmpty())
            w.listIssue(outcome.issueText + outcome.readId);
        else if (noted)
            w.listIssue(outcome.issueText);
        w.m_doneBox->setText(QString::number(w.m_done));
        w.m_issueBox->setText(QString::number(w.m_issues + w.m_noted));
        w.m_remain->setText(QString::number(std::max(0, w.m_total - w.m_done)));
        w.updateStatus();
        QApplication::processEvents();
    }
    bool stopRequested() const override { return m_window.m_prompt->stopRequested(); }
    void failureToShow(const QString& message) override { messageBox().warn(message); }

private:
    ReadingWindow& m_window;
};

// After each sheet of a batch the sheet area's horizontal bar follows the
// working resolution, not the picture: shown above 100 dpi, hidden at 100
// dpi and below, until a file is chosen for the preview again.
void ReadingWindow::setReadSheetBar()
{
    const bool scaled = m_session && m_session->settings.dpi > 100;
    m_sheetView->setHorizontalScrollBarPolicy(scaled ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
}

void ReadingWindow::showBusyPointer(bool busy)
{
    if (busy == m_busyPointer) return;
    m_busyPointer = busy;
    if (busy)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QApplication::restoreOverrideCursor();
}

void ReadingWindow::startSheetStages()
{
    m_ringedMarks = IndexMarks{}; // the next sheet's marks are its own
    for (QProgressBar* bar : {m_progress, m_checkBar}) {
        bar->setFormat(QStringLiteral("%p%"));
        bar->setRange(0, 100);
        bar->setValue(0);
    }
}

void ReadingWindow::showSheetStage(QProgressBar* bar)
{
    if (m_lastStage.isValid() && m_lastStage.elapsed() < 100) return;
    bar->repaint();
    m_lastStage.start();
}

void ReadingWindow::listIssue(const QString& text)
{
    // Newest first, as the operator looks for the last one; the issue's own
    // line breaks stay (an unreadable file's error number and description
    // stand on a line of their own).
    QString lines = text;
    lines.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    m_issueList->setPlainText(lines + QLatin1Char('\n') + m_issueList->toPlainText());
}

bool ReadingWindow::watching() const
{
    return m_watching;
}

bool ReadingWindow::checkChoiceAndFolder(bool sheetListMessage)
{
    if (!m_session) {
        if (m_readerType == ReaderType::AnswerSheets)
            tellOperator(343, "Select Test First!");
        else if (sheetListMessage)
            tellOperator(585, "Select Sheet First!");
        m_choiceList->setFocus();
        return false;
    }
    if (imageFolder().contains(QLatin1Char('\''))) {
        tellOperator(595, "Please Remove Invalid Character ( ' ) from Folder Name!");
        return false;
    }
    if (!QFileInfo(imageFolder()).isDir()) {
        messageBox().warn(QStringLiteral("The image folder %1 is not there any more.").arg(m_folder->text()));
        return false;
    }
    return true;
}

void ReadingWindow::readSheets()
{
    if (m_running || m_watching) return;
    if (!checkChoiceAndFolder(true)) return;
    m_prompt->clearStop();
    run().beginCommand(); // AUTO ID 2 asks once per command
    if (!m_continuous->isHidden() && m_continuous->isChecked()) {
        // Continuous reading: the folder is watched, and new files are read as they come.
        m_watching = true;
        m_watch = NewFileWatch(m_session->settings.continuousPrefix);
        m_folderWatcher->addPath(imageFolder());
        m_stop->show();
        m_read->hide();
        m_sort->hide();
        m_key->hide();
        m_settings->setEnabled(false);
        m_watchTimer->start();
        watchTick();
        return;
    }
    if (m_session->settings.subFolders == 1) {
        m_subFolderRun = true;
        refreshFiles(false);
        const QStringList chosen = selectByPrefix(listedFiles(), m_session->settings.subFolderPrefix);
        selectFiles(chosen);
        if (!chosen.isEmpty()) runBatch({BatchMode::Read, chosen, false});
        walkSubFolders(BatchMode::Read);
        m_subFolderRun = false;
        tellOperator(591, "READING COMPLETE.");
        return;
    }
    const QStringList chosen = selectedFiles();
    if (chosen.isEmpty()) {
        tellOperator(592, "No files selected!");
        m_files->setFocus();
        return;
    }
    runBatch({BatchMode::Read, chosen, true});
}

void ReadingWindow::sortSheets()
{
    if (m_running || m_watching) return;
    if (!checkChoiceAndFolder(true)) return;
    m_prompt->clearStop();
    // Sorting reads the test number from each sheet.
    const bool skipTest = m_skipTest && m_skipTest->isChecked();
    if (m_skipTest) m_skipTest->setChecked(false);
    if (m_session->settings.subFolders != 0) {
        m_subFolderRun = true;
        refreshFiles(false);
        const QStringList chosen = selectByPrefix(listedFiles(), m_session->settings.subFolderPrefix);
        selectFiles(chosen);
        if (!chosen.isEmpty()) runBatch({BatchMode::Sort, chosen, false});
        walkSubFolders(BatchMode::Sort);
        m_subFolderRun = false;
        if (m_skipTest) m_skipTest->setChecked(skipTest);
        tellOperator(593, "SORTING COMPLETE.");
        return;
    }
    const QStringList chosen = selectedFiles();
    if (chosen.isEmpty()) {
        if (m_skipTest) m_skipTest->setChecked(skipTest);
        tellOperator(592, "No files selected!");
        m_files->setFocus();
        return;
    }
    runBatch({BatchMode::Sort, chosen, true});
    if (m_skipTest) m_skipTest->setChecked(skipTest);
}

void ReadingWindow::readKey()
{
    if (m_running || m_watching || m_readerType != ReaderType::AnswerSheets) return;
    if (!checkChoiceAndFolder(false)) return;
    const QStringList chosen = selectedFiles();
    if (chosen.size() != 1) {
        tellOperator(596, "Select only one file!");
        m_files->setFocus();
        return;
    }
    m_prompt->clearStop();
    setRunning(true);
    const Status status = readKeySheet(chosen.first());
    // The one file is done, read or set aside.
    m_doneBox->setText(QStringLiteral("1"));
    m_remain->setText(QStringLiteral("0"));
    setRunning(false);
    refreshFiles(false);
    if (!status.ok())
        messageBox().warn(status.error().description);
    else if (m_continuous->isHidden() && !m_closeAfterBatch)
        tellOperator(603, "SHEET READING COMPLETE.", MessageIcon::Information);
    if (m_closeAfterBatch) close();
}

void ReadingWindow::walkSubFolders(BatchMode mode)
{
    for (const QString& folder : subFoldersToRead(imageFolder())) {
        if (m_prompt->stopRequested() || m_closeAfterBatch) return;
        setImageFolder(folder);
        const QStringList chosen = selectByPrefix(listedFiles(), m_session->settings.subFolderPrefix);
        selectFiles(chosen);
        if (!chosen.isEmpty()) runBatch({mode, chosen, false});
    }
}

void ReadingWindow::stopReading()
{
    // STOP during a batch of continuous reading ends that batch only: the
    // folder is watched again afterwards while CONTINUOUS stays ticked.
    if (m_running && m_watching)
        m_watchTimer->stop();
    else
        stopWatching();
    m_prompt->stop();
    // STOP goes at once, also while the batch finishes the file in work.
    m_stop->hide();
    m_settings->setEnabled(true);
    m_preview->hide();
    if (!m_running) {
        m_read->show();
        m_sort->show();
        m_key->setVisible(m_readerType == ReaderType::AnswerSheets);
    }
}

void ReadingWindow::stopWatching()
{
    m_watching = false;
    m_watchTimer->stop();
    if (!m_folderWatcher->directories().isEmpty())
        m_folderWatcher->removePaths(m_folderWatcher->directories());
}

void ReadingWindow::onContinuousToggled(bool on)
{
    if (on) return; // READ SHEET starts continuous reading
    if (!m_watching) return;
    stopWatching();
    if (!m_running) stopReading();
}

void ReadingWindow::queueUploads()
{
    // An upload server that cannot be reached is tried again after the next batch.
    // The bar counts the rows of the upload list; with nothing to send it keeps the batch's figures.
    BarProgress shown(m_progress, nullptr, {.withoutTotal = BarProgressOptions::NoTotal::Ignore});
    const StationUploadOutcome queued = queueStationUploads(
        runState().dataConnection, UploadRequest{m_session->sheetId, runState().loginBranchId, {}}, &shown);
    for (const QString& p : queued.problems)
        m_issueList->setPlainText(QStringLiteral("NOT QUEUED FOR UPLOAD: ") + p + QLatin1Char('\n') +
                                  m_issueList->toPlainText());
}

bool ReadingWindow::onlineTestMode() const
{
    const InstallSettings& install = runState().install;
    return m_readerType == ReaderType::AnswerSheets && install.readStore && !install.station && m_session &&
           m_session->settings.continuousCount == 2;
}

void ReadingWindow::watchTick()
{
    if (!m_watching || m_running || !m_session) return;
    const QString folder = imageFolder();
    QStringList ready = m_watch.readyFiles(folder);
    const bool online = onlineTestMode();
    if (online) {
        // Online-test files name their test and form: prefix-test-form.ext.
        const QString stem = m_watch.prefix() + QLatin1Char('-');
        ready.removeIf([&](const QString& name) {
            return !name.startsWith(stem, Qt::CaseInsensitive) || name.count(QLatin1Char('-')) < 2;
        });
    }
    if (ready.isEmpty()) return; // a file still being written is looked at again soon
    m_watchTimer->stop();
    // While the tick reads, the list shows only the files of the prefix; the
    // end of the batch lists the whole folder again.
    std::sort(ready.begin(), ready.end(),
              [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    {
        const QSignalBlocker quiet(m_files);
        m_files->clear();
        m_files->addItems(ready);
    }
    m_prompt->clearStop();
    if (online)
        readOnlineTestFiles(ready);
    else {
        selectFiles(ready);
        runBatch({BatchMode::Read, ready, false});
        if (runState().install.station && m_session && m_session->settings.upload == 1) queueUploads();
    }
    // Read files have new names; files that could not be renamed are held
    // back by the reader and not read again.
    if (m_watching && m_continuous->isChecked()) {
        m_watchTimer->start();
        m_stop->show();
        m_read->hide();
        m_sort->hide();
        m_key->hide();
        m_settings->setEnabled(false);
    } else {
        stopWatching();
        stopReading();
    }
}

void ReadingWindow::readOnlineTestFiles(const QStringList& ready)
{
    OnlineTestFileRefusals refusals;
    for (const QString& name : ready) {
        const OnlineTestFileName file = parseOnlineTestFileName(name);
        int row = -1;
        for (size_t i = 0; i < m_choices.size() && file.testId > 0; ++i)
            if (m_choices[i].series.isEmpty() && m_choices[i].testId == file.testId) row = int(i);
        if (row >= 0) {
            // The file's test becomes the chosen test, and its files are read together.
            m_choiceList->setCurrentIndex(row);
            choose(row);
            if (m_session && m_session->testId == file.testId) {
                QStringList ofTest;
                for (const QString& other : ready)
                    if (parseOnlineTestFileName(other).testId == file.testId) ofTest << other;
                selectFiles(ofTest);
                runBatch({BatchMode::Read, ofTest, false});
                return; // files of other tests wait for the next look
            }
        }
        // No usable test: the file is set aside by its prefix, and the form gets its issue row
        // under the chosen sheet (none once a listed test could not be chosen).
        const qint64 chosenSheet = row < 0 && m_session ? m_session->sheetId : 0;
        const auto rowWritten =
            refusals.setAside(withSlashEnd(imageFolder()), name, file, row >= 0, chosenSheet);
        if (!rowWritten) {
            // Left under its name it would come again at every look: continuous reading stops.
            messageBox().show(rowWritten.error().description, {}, MessageButtons::Ok,
                              MessageDefaultButton::First, MessageIcon::Warning);
            stopWatching();
            return;
        }
        // The file keeps its new name whatever became of its issue row.
        using Fate = OnlineTestFileRefusals::IssueRow::Fate;
        const Error& rowError = rowWritten->error;
        if (rowWritten->fate == Fate::NoServer)
            messageBox().show(languageText(604, QStringLiteral("UNABLE TO CONNECT WITH SQL SERVER!")) +
                                  QStringLiteral("\r\n") + rowError.description,
                              {}, MessageButtons::Ok, MessageDefaultButton::First, MessageIcon::Warning);
        else if (rowWritten->fate == Fate::Refused)
            messageBox().warn(QStringLiteral("ERROR# ") + QString::number(rowError.number) +
                              QStringLiteral("\r\n") + rowError.description);
    }
    refreshFiles(false);
}

void ReadingWindow::runBatch(const BatchRequest& request)
{
    setRunning(true);
    const Status status = readBatch(request);
    setRunning(false);
    refreshFiles(false); // the read files have new names
    if (!status.ok()) {
        messageBox().warn(status.error().description);
    } else if (request.completionMessage && !m_endedEarly && !m_subFolderRun && !!m_continuous->isHidden() &&
               !m_closeAfterBatch) {
        tellOperator(603, "SHEET READING COMPLETE.", MessageIcon::Information);
    }
    if (m_closeAfterBatch) close();
}

void ReadingWindow::showNotice(const Error& notice)
{
    messageBox().warn(notice.description);
}

Status ReadingWindow::readBatch(const BatchRequest& request)
{
    m_endedEarly = false;
    ReadingRunRequest batch;
    batch.mode = request.mode;
    batch.folder = imageFolder();
    for (int i = 0; i < m_files->count(); ++i)
        batch.fileList << m_files->item(i)->text();
    batch.selected = request.selected;
    batch.readMode = chosenMode();
    batch.skipTestCheck = m_skipTest && m_skipTest->isChecked();
    batch.validateCandidates = !m_validOnly->isHidden() && m_validOnly->isChecked();
    batch.customIndex = !m_customIndex->isHidden() && m_customIndex->isChecked();
    ReadingOperator who;
    who.prompt = m_prompt.get();
    who.ask = askText;
    who.question = [](const MessageRequest& question) { return messageBox().ask(question); };
    who.identifierCheck = [this](IdentifierContinueCheck* check, qint64 testId) {
        m_prompt->setIdentifierCheck(check, testId);
    };
    who.notify = [this](const Error& notice) { showNotice(notice); };
    Observer observer(*this);
    auto outcome = run().read(readingPlace(runState()), batch, who, observer);
    if (!outcome) return outcome.error();
    m_endedEarly = outcome->endedEarly;
    if (m_endedEarly) return {};
    m_counts = outcome->counts;
    if (!m_counts.storeFailure.isEmpty()) {
        // The server gone is said as such: nothing is wrong with the sheets.
        if (errors::isServerLoss(Error(-1, m_counts.storeFailure)))
            return Error(-1,
                         QStringLiteral("Reading stopped: the database server cannot be reached.\r\n%1\r\n"
                                        "The sheet in work and the ones after it keep their names: read "
                                        "them again once the server is back.")
                             .arg(m_counts.storeFailure));
        return Error(-1,
                     QStringLiteral("Reading stopped: the read sheets could not be stored, and no further "
                                    "sheet could be.\r\n%1\r\nThat sheet and the ones after it keep their "
                                    "names: read them again once the store works.")
                         .arg(m_counts.storeFailure));
    }
    if (m_counts.storedBefore > 0)
        m_issueList->setPlainText(
            QStringLiteral("%1 file(s) were read and stored before and are not read again (see the reading "
                           "log).\n")
                .arg(m_counts.storedBefore) +
            m_issueList->toPlainText());
    if (m_counts.renameFailures > 0)
        m_issueList->setPlainText(
            QStringLiteral(
                "%1 read file(s) could not be renamed (see the reading log); they are not read again.\n")
                .arg(m_counts.renameFailures) +
            m_issueList->toPlainText());
    // A duplex paper's rows that could not be deleted or moved: said at once, not as an issue of a sheet.
    if (!m_counts.pairFailure.isEmpty()) return Error(-1, m_counts.pairFailure);
    if (!m_counts.logFailure.isEmpty())
        return Error(-1, QStringLiteral("Reading stopped: the reading log cannot be written.\r\n%1\r\nThe "
                                        "sheets not yet read keep their names: read them again once the log "
                                        "can be written.")
                             .arg(m_counts.logFailure));
    return {};
}

Status ReadingWindow::readKeySheet(const QString& name)
{
    m_imageInWork = withSlashEnd(imageFolder()) + name;
    m_formLabel->clear();
    KeySheetFileRequest request;
    request.folder = withSlashEnd(imageFolder());
    request.name = name;
    request.dataFolder = withSlashEnd(runState().GDATAPATH);
    request.mode = chosenMode();
    ReadingOperator who;
    who.prompt = m_prompt.get();
    who.notify = [this](const Error& notice) { showNotice(notice); };
    KeySheetObserver observer;
    observer.sheetInWork = [this](const SheetRaster& image, bool read) {
        m_sheetInWork = read ? nullptr : &image;
        m_heldSheet.reset();
        showBusyPointer(!read);
        if (read) showWorkingImage(image);
        if (read) setReadSheetBar();
    };
    auto read = readKeySheetFile(run(), runState().dataConnection, request, who, observer);
    if (!read) return read.error();
    if (read->issueCode != IssueCode::None) {
        if (!read->issueText.isEmpty()) {
            listIssue(read->issueText);
            m_issueBox->setText(QStringLiteral("1"));
        }
        if (!read->renameFailure.isEmpty())
            return Error(-1, read->issueText + QStringLiteral("\r\n") + read->renameFailure);
        if (!read->logFailure.isEmpty())
            return Error(-1, QStringLiteral("The reading log cannot be written.\r\n") + read->logFailure);
        return {};
    }
    m_good = 1;
    return {};
}

void ReadingWindow::setRunning(bool running)
{
    m_running = running;
    m_stop->setVisible(running || m_watching);
    for (QPushButton* b : {m_read, m_sort})
        b->setVisible(!running && !m_watching);
    m_key->setVisible(!running && !m_watching && m_readerType == ReaderType::AnswerSheets);
    m_settings->setEnabled(!running && !m_watching);
    m_preview->setVisible(running);
    m_filePanel->setEnabled(!running);
    if (running) {
        m_issueList->clear();
        m_doneBox->setText(QStringLiteral("0"));
        m_issueBox->setText(QStringLiteral("0"));
        m_timer->clear();
        m_total = m_done = m_good = m_issues = m_noted = m_asked = m_storedBefore = 0;
        m_batchClock.start();
        m_batchStart = QDateTime::currentDateTime();
        m_lastPicture.invalidate();
        m_elapsedTimer->start();
        m_stop->setFocus();
    } else {
        m_elapsedTimer->stop();
        m_sheetInWork = nullptr;
        showBusyPointer(false);
        m_sheetView->hideScan();
        if (!m_pendingPicture.isNull()) m_sheetView->showImage(m_pendingPicture);
        m_pendingPicture = QImage();
        m_promptPanel->hide();
        if (auto* grid = findChild<QFrame*>(QStringLiteral("FraGrid"))) grid->hide();
        updateStatus();
        m_batchClock.invalidate();
        if (!m_watching && !m_characterValueShown) m_formLabel->clear();
    }
}

void ReadingWindow::updateStatus()
{
    if (!m_batchClock.isValid()) return;
    // Whole hours, minutes and seconds from the batch's start, as every
    // elapsed-time display of the program shows them.
    m_timer->setText(ElapsedTime::text(m_batchStart, QDateTime::currentDateTime()));
    const auto clock = [](qint64 s) {
        return QStringLiteral("%1:%2:%3")
            .arg(s / 3600, 2, 10, QLatin1Char('0'))
            .arg(s / 60 % 60, 2, 10, QLatin1Char('0'))
            .arg(s % 60, 2, 10, QLatin1Char('0'));
    };
    QString text = m_running && m_total > 0
                       ? QStringLiteral("Sheet %1 of %2").arg(std::min(m_done + 1, m_total)).arg(m_total)
                       : QStringLiteral("%1 of %2 sheets").arg(m_done).arg(m_total);
    text += QStringLiteral("   \u2022   read %1, issues %2, asked %3").arg(m_good).arg(m_issues).arg(m_asked);
    if (m_noted > 0) text += QStringLiteral(" (%1 stored with a note)").arg(m_noted);
    if (m_storedBefore > 0) text += QStringLiteral(", stored before %1").arg(m_storedBefore);
    if (m_running && m_done > 0 && m_total > m_done) {
        const qint64 left = m_batchClock.elapsed() * (m_total - m_done) / m_done / 1000;
        text += QStringLiteral("   \u2022   about %1 left").arg(clock(left));
    }
    if (m_running && m_prompt->waiting()) text += QStringLiteral("   \u2022   waiting for your answer");
    m_status->setText(text);
}

} // namespace vendrel
