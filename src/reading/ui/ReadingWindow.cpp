#include "reading/ui/ReadingWindow.h"

#include "core/FolderPicker.h"
#include "core/Language.h"
#include "core/MessageBox.h"
#include "core/RunState.h"
#include "layout/BuiltInLayouts.h"
#include "platform/barcode/ZXingBarcodeDecoder.h"
#include "platform/ocr/TesseractRecognizer.h"
#include "reading/IdentifierStore.h"
#include "reading/ReadSheetStores.h"
#include "reading/ValueStoreNames.h"
#include "recognition/fields/SheetFieldBlockReader.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSqlError>
#include <QSqlQuery>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>
#include <map>

namespace vendrel {

namespace {

// Setting 26: the installation reads the built-in layouts.
constexpr int kBuiltInLayoutsSetting = 26;

void tellOperator(int number, const char* english)
{
    messageBox().show(languageText(number, QString::fromLatin1(english)), {}, vbOKOnly, vbDefaultButton1,
                      vbExclamation);
}

QString caption(int number, const char* english)
{
    return languageText(number, QString::fromLatin1(english));
}

QLineEdit* countBox(const char* name)
{
    auto* box = new QLineEdit;
    box->setObjectName(QString::fromLatin1(name));
    box->setReadOnly(true);
    box->setMaximumWidth(70);
    box->setText(QStringLiteral("0"));
    return box;
}

bool readsBuiltInLayouts(const Connection& dataDb)
{
    QSqlQuery q(dataDb.database());
    if (!runQuery(q, QStringLiteral("SELECT DESCR FROM T000MASTER WHERE MSTID=602 AND ID=?"),
                  {kBuiltInLayoutsSetting}))
        return false;
    return q.next() && q.value(0).toString().trimmed() == QLatin1String("1");
}

// The first four of the identifier's seven digits (leading zeros) as a number.
int layoutOwner(qint64 sheetId)
{
    return QString::number(sheetId).rightJustified(7, QLatin1Char('0')).left(4).toInt();
}

} // namespace

Result<std::vector<ReadingChoice>> testChoices(const Connection& dataDb)
{
    QSqlQuery q(dataDb.database());
    if (!runQuery(
            q, QStringLiteral("SELECT A.SHEETID, A.EXID, T.EXNAME FROM T603ANSWER A LEFT JOIN T605TEST T "
                              "ON T.EXID=A.EXID WHERE A.EXID<>0 AND A.BLOCKID='Info1' ORDER BY A.EXID DESC")))
        return Error(-1, QStringLiteral("The test list could not be read: ") + q.lastError().text());
    std::vector<ReadingChoice> rows;
    while (q.next()) {
        ReadingChoice c;
        c.sheetId = q.value(0).toLongLong();
        c.testId = q.value(1).toLongLong();
        c.text = QString::number(c.testId) + QLatin1Char('-') + q.value(2).toString();
        rows.push_back(c);
    }
    return rows;
}

Result<std::vector<ReadingChoice>> sheetChoices(const Connection& dataDb, const QString& siteCode)
{
    std::map<qint64, QString> names;
    QSqlQuery q(dataDb.database());
    if (!runQuery(q, QStringLiteral("SELECT SHEETID, SHEETNM FROM T600SHEET WHERE SHEETID IN "
                                    "(SELECT SHEETID FROM T600BLOCK WHERE BLKNM IN ('Info'))")))
        return Error(-1, QStringLiteral("The sheet list could not be read: ") + q.lastError().text());
    bool siteOk = false;
    const int site = siteCode.trimmed().toInt(&siteOk);
    while (q.next()) {
        const qint64 id = q.value(0).toLongLong();
        const int owner = layoutOwner(id);
        if (owner == 0 || owner == 101 || owner == 112 || (siteOk && owner == site))
            names[id] = q.value(1).toString();
    }
    if (readsBuiltInLayouts(dataDb)) {
        auto rs = BuiltInLayouts::sheetRows(0);
        if (!rs) return rs.error();
        for (rs->moveFirst(); !rs->eof(); rs->moveNext())
            names[rs->value(QStringLiteral("SHEETID")).toLongLong()] = rs->text(QStringLiteral("SHEETNM"));
    }
    std::vector<ReadingChoice> rows;
    for (const auto& [id, name] : names)
        rows.push_back({QString::number(id) + QLatin1Char('-') + name, 0, id});
    std::sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.text < b.text; });
    return rows;
}

// Shows the batch's progress and counts in the window and lets the
// window's events run between files, so that STOP is seen.
class ReadingWindow::Observer final : public BatchObserver
{
public:
    explicit Observer(ReadingWindow& window) : m_window(window) {}

    void progress(int done, int total, const QString&) override
    {
        m_window.m_progress->setMaximum(std::max(total, 1));
        m_window.m_progress->setValue(done);
        m_window.m_remain->setText(QString::number(total - done));
        QApplication::processEvents();
    }
    void sheetFinished(const SheetOutcome& outcome) override
    {
        ++m_done;
        if (outcome.fate == SheetOutcome::Fate::Issue) {
            ++m_issues;
            m_window.m_issueList->appendPlainText(outcome.fileName + QStringLiteral(": ") +
                                                  outcome.issueText);
        }
        m_window.m_done->setText(QString::number(m_done));
        m_window.m_issues->setText(QString::number(m_issues));
        QApplication::processEvents();
    }
    bool stopRequested() const override { return m_window.m_prompt->stopRequested(); }

private:
    ReadingWindow& m_window;
    int m_done = 0, m_issues = 0;
};

ReadingWindow::ReadingWindow(ReaderType readerType, QWidget* parent)
    : QWidget(parent), m_readerType(readerType)
{
    setObjectName(QStringLiteral("OMRFORM"));
    setWindowTitle(QStringLiteral("READ SHEET"));
    buildControls();
    fillChoices();
    const QString start = runState().GDATAPATH.isEmpty() ? QDir::currentPath() : runState().GDATAPATH;
    setImageFolder(start);
}

ReadingWindow::~ReadingWindow() = default;

void ReadingWindow::buildControls()
{
    auto* outer = new QVBoxLayout(this);

    m_filePanel = new QFrame;
    m_filePanel->setObjectName(QStringLiteral("FrameFile"));
    auto* file = new QGridLayout(m_filePanel);

    const bool answerSheets = m_readerType == ReaderType::AnswerSheets;
    auto* choiceLabel = new QLabel(answerSheets ? caption(523, "TEST") : caption(572, "SELECT SHEET"));
    m_choiceList = new QComboBox;
    m_choiceList->setObjectName(answerSheets ? QStringLiteral("DataComboTest")
                                             : QStringLiteral("DataComboSheet"));
    m_choiceList->setMinimumWidth(260);
    file->addWidget(choiceLabel, 0, 0);
    file->addWidget(m_choiceList, 0, 1, 1, 2);

    file->addWidget(new QLabel(caption(573, "LOCATE SHEETS (*.bmp)")), 1, 0);
    m_folder = new QLineEdit;
    m_folder->setObjectName(QStringLiteral("TextAddress"));
    m_folder->setReadOnly(true);
    m_browse = new QPushButton(QStringLiteral("..."));
    m_browse->setObjectName(QStringLiteral("CommandBrowse"));
    file->addWidget(m_folder, 1, 1);
    file->addWidget(m_browse, 1, 2);

    m_files = new QListWidget;
    m_files->setObjectName(QStringLiteral("File1"));
    m_files->setSelectionMode(QAbstractItemView::ExtendedSelection);
    file->addWidget(m_files, 2, 0, 1, 3);
    m_fileCount = new QLabel;
    m_fileCount->setObjectName(QStringLiteral("LabelFileCount"));
    file->addWidget(m_fileCount, 3, 0, 1, 3);

    auto* counts = new QHBoxLayout;
    m_progress = new QProgressBar;
    m_progress->setObjectName(QStringLiteral("ProgressBarRead"));
    m_progress->setValue(0);
    counts->addWidget(new QLabel(caption(528, "READING")));
    counts->addWidget(m_progress, 1);
    m_remain = countBox("TextFileTotal");
    m_done = countBox("TextFileRead");
    m_issues = countBox("TextFileProb");
    counts->addWidget(new QLabel(caption(529, "REMAIN")));
    counts->addWidget(m_remain);
    counts->addWidget(new QLabel(caption(530, "DONE")));
    counts->addWidget(m_done);
    counts->addWidget(new QLabel(caption(531, "ISSUES")));
    counts->addWidget(m_issues);
    file->addLayout(counts, 4, 0, 1, 3);

    file->addWidget(new QLabel(caption(532, "RECORDED ISSUES")), 5, 0, 1, 3);
    m_issueList = new QPlainTextEdit;
    m_issueList->setObjectName(QStringLiteral("TextIssue"));
    m_issueList->setReadOnly(true);
    file->addWidget(m_issueList, 6, 0, 1, 3);

    auto* buttons = new QFrame;
    buttons->setObjectName(QStringLiteral("FrameBTN"));
    auto* btn = new QVBoxLayout(buttons);
    m_close = new QPushButton(style()->standardIcon(QStyle::SP_TitleBarCloseButton), {});
    m_close->setObjectName(QStringLiteral("cmdClose"));
    m_close->setToolTip(QStringLiteral("Close"));
    btn->addWidget(m_close, 0, Qt::AlignRight);
    m_read = new QPushButton(caption(5, "READ SHEET"));
    m_read->setObjectName(QStringLiteral("CommandFORM"));
    m_stop = new QPushButton(caption(459, "&STOP"));
    m_stop->setObjectName(QStringLiteral("CommandCLOSE"));
    m_stop->hide();
    btn->addWidget(m_read);
    btn->addWidget(m_stop);
    m_modes = new QButtonGroup(this);
    const std::pair<int, const char*> modeCaptions[] = {{534, "AUTO"}, {535, "ALERT"}, {536, "MANUAL"}};
    for (int i = 0; i < 3; ++i) {
        auto* option = new QRadioButton(caption(modeCaptions[i].first, modeCaptions[i].second));
        option->setObjectName(QStringLiteral("OptionSTOP_%1").arg(i));
        m_modes->addButton(option, i);
        btn->addWidget(option);
    }
    m_modes->button(int(ReadMode::Alert))->setChecked(true);
    btn->addStretch();

    auto* top = new QHBoxLayout;
    top->addWidget(m_filePanel, 1);
    top->addWidget(buttons);
    outer->addLayout(top);

    m_promptPanel = new QFrame;
    m_promptPanel->setObjectName(QStringLiteral("FrameERRDLG"));
    m_promptPanel->setFrameShape(QFrame::Box);
    auto* promptLayout = new QVBoxLayout(m_promptPanel);
    auto* promptText = new QLabel;
    promptText->setObjectName(QStringLiteral("LabelERRPROMPT"));
    promptText->setWordWrap(true);
    promptLayout->addWidget(promptText);
    auto* identifierBoxes = new QGridLayout;
    auto* candidateLabel = new QLabel(caption(178, "Candidate ID"));
    candidateLabel->setObjectName(QStringLiteral("LabelERRINFO1"));
    auto* candidateBox = new QLineEdit;
    candidateBox->setObjectName(QStringLiteral("TextERRINFO"));
    candidateBox->setMaxLength(maxLength(IdentifierBox::Candidate));
    auto* testLabel = new QLabel(caption(578, "Test ID"));
    testLabel->setObjectName(QStringLiteral("LabelERRINFO"));
    auto* testBox = new QLineEdit;
    testBox->setObjectName(QStringLiteral("TextERRINFO1"));
    testBox->setMaxLength(maxLength(IdentifierBox::Test));
    identifierBoxes->addWidget(candidateLabel, 0, 0);
    identifierBoxes->addWidget(candidateBox, 0, 1);
    identifierBoxes->addWidget(testLabel, 1, 0);
    identifierBoxes->addWidget(testBox, 1, 1);
    promptLayout->addLayout(identifierBoxes);
    auto* promptButtons = new QHBoxLayout;
    auto* proceed = new QPushButton(caption(571, "CONTINUE"));
    proceed->setObjectName(QStringLiteral("CommandERRCON"));
    promptButtons->addWidget(proceed);
    auto* accept = new QPushButton(caption(561, "&ACCEPT"));
    accept->setObjectName(QStringLiteral("CommandERRCONS"));
    auto* skip = new QPushButton(caption(562, "&SKIP"));
    skip->setObjectName(QStringLiteral("CommandERRSKIP"));
    promptButtons->addWidget(accept);
    promptButtons->addWidget(skip);
    promptLayout->addLayout(promptButtons);
    m_promptPanel->hide();
    outer->addWidget(m_promptPanel);
    outer->addStretch();

    m_prompt = std::make_unique<WindowPrompt>(WindowPrompt::Panel{
        m_promptPanel, promptText, accept, skip, candidateBox, testBox, candidateLabel, testLabel, proceed});

    connect(m_choiceList, &QComboBox::activated, this, &ReadingWindow::choose);
    connect(m_browse, &QPushButton::clicked, this, &ReadingWindow::browseFolder);
    connect(m_read, &QPushButton::clicked, this, &ReadingWindow::readSheets);
    connect(m_stop, &QPushButton::clicked, this, &ReadingWindow::stopReading);
    connect(m_close, &QPushButton::clicked, this, &QWidget::close);
}

void ReadingWindow::fillChoices()
{
    const Connection& db = runState().GCONN;
    auto rows = m_readerType == ReaderType::AnswerSheets ? testChoices(db)
                                                         : sheetChoices(db, runState().install.siteCode);
    m_choiceList->clear();
    m_choices.clear();
    if (!rows) {
        messageBox().show(rows.error().description, {}, vbOKOnly, vbDefaultButton1, vbExclamation);
        return;
    }
    m_choices = std::move(*rows);
    for (const ReadingChoice& c : m_choices)
        m_choiceList->addItem(c.text);
    // Nothing is chosen until the operator chooses.
    m_choiceList->setCurrentIndex(-1);
}

void ReadingWindow::choose(int row)
{
    m_session.reset();
    if (row < 0 || row >= int(m_choices.size())) return;
    const ReadingChoice& c = m_choices[size_t(row)];
    ReadingSessionRequest request;
    request.readerType = m_readerType;
    request.testId = c.testId;
    request.sheetId = m_readerType == ReaderType::Forms ? c.sheetId : 0;
    auto session = openReadingSession(runState().GCONN, request);
    if (!session) {
        messageBox().show(session.error().description, {}, vbOKOnly, vbDefaultButton1, vbExclamation);
        return;
    }
    m_session = std::move(*session);
    m_modes->button(int(m_session->defaultMode))->setChecked(true);
}

void ReadingWindow::setImageFolder(const QString& folder)
{
    m_folder->setText(QDir::toNativeSeparators(folder));
    m_files->clear();
    const QStringList patterns{QStringLiteral("*.bmp"), QStringLiteral("*.tif"), QStringLiteral("*.tiff"),
                               QStringLiteral("*.jpg"), QStringLiteral("*.jpeg")};
    const QStringList images = QDir(folder).entryList(patterns, QDir::Files | QDir::Hidden | QDir::System,
                                                      QDir::Name | QDir::IgnoreCase);
    m_files->addItems(images);
    m_files->selectAll();
    m_fileCount->setText(QString::number(images.size()));
    m_remain->setText(QString::number(images.size()));
}

void ReadingWindow::browseFolder()
{
    const QString folder = askForFolder(this, caption(573, "LOCATE SHEETS (*.bmp)"));
    if (!folder.isEmpty()) setImageFolder(folder);
}

ReadMode ReadingWindow::chosenMode() const
{
    return ReadMode(std::max(0, m_modes->checkedId()));
}

void ReadingWindow::readSheets()
{
    if (m_running) return;
    if (!m_session) {
        if (m_readerType == ReaderType::AnswerSheets)
            tellOperator(343, "Select Test First!");
        else
            tellOperator(585, "Select Sheet First!");
        m_choiceList->setFocus();
        return;
    }
    if (m_folder->text().contains(QLatin1Char('\''))) {
        tellOperator(595, "Please Remove Invalid Character ( ' ) from Folder Name!");
        return;
    }
    m_prompt->clearStop();
    QStringList selected;
    for (const QListWidgetItem* item : m_files->selectedItems())
        selected << item->text();
    if (selected.isEmpty()) {
        tellOperator(592, "No files selected!");
        m_files->setFocus();
        return;
    }
    setRunning(true);
    const Status status = runBatch(selected);
    setRunning(false);
    if (!status.ok())
        messageBox().show(status.error().description, {}, vbOKOnly, vbDefaultButton1, vbExclamation);
    finishBatch();
}

Status ReadingWindow::runBatch(const QStringList& selected)
{
    const ReadingSession& session = *m_session;
    const QString dataFolder = withSlash(runState().GDATAPATH);
    auto names = valueStoreNames(session.request, session.sheetId);
    if (!names) return names.error();
    QString openError;
    Connection valueDb = Connection::openSqlite(dataFolder + names->databaseFile, &openError, true);
    if (!valueDb.isOpen())
        return Error(-1, QStringLiteral("The value database %1 could not be opened: %2")
                             .arg(names->databaseFile, openError));
    ValueDatabaseStore store(valueDb, StoreTemplate::from(session.readingTemplate, false),
                             sheetPictureOptions(session.settings, session.readingTemplate, dataFolder));
    if (Status made = store.ensureTables(); !made.ok()) return made;
    IdentifierStore identifiers(CandidateRegister{runState().GCONN, std::nullopt, 0},
                                ValueStore{valueDb, false, {}});

    // The character engines the template needs, once per batch; what cannot
    // be loaded reads empty and is said once.
    TesseractRecognizer recognizer;
    const ZXingBarcodeDecoder decoder;
    fields::SheetFieldBlockReader fieldReader(&recognizer, &decoder);
    fields::FieldEngineUse engines;
    engines.printedText = session.readingTemplate.ocrNeed != 0;
    engines.handPrint = fields::HandPrintUse(session.readingTemplate.icrNeed);
    if (engines.printedText || engines.handPrint != fields::HandPrintUse::None) {
        if (Status loaded = fields::loadFieldEngines(recognizer, engines); !loaded.ok())
            messageBox().show(loaded.error().description, {}, vbOKOnly, vbDefaultButton1, vbExclamation);
    }
    fieldReader.setBatch(engines, dataFolder);

    AutoModePrompt automatic;
    const ReadMode mode = chosenMode();
    OperatorPrompt& prompt = mode == ReadMode::Auto ? static_cast<OperatorPrompt&>(automatic) : *m_prompt;
    BatchReader reader(session, prompt, fieldReader, &store);
    BatchOptions options;
    options.folder = QDir::fromNativeSeparators(m_folder->text());
    for (int i = 0; i < m_files->count(); ++i)
        options.fileList << m_files->item(i)->text();
    options.selected = QSet<QString>(selected.begin(), selected.end());
    options.readMode = mode;
    options.testId = session.testId;
    options.identifierChecker = &identifiers;
    options.logPath = dataFolder + names->logFile;
    options.texts = [](int number, const QString& english) { return languageText(number, english); };
    // SKIP TEST starts ticked; REGISTERED ID ONLY unticked.
    options.skipTestCheck = true;
    ContinueCheckOptions continueOptions;
    continueOptions.readerType = m_readerType;
    continueOptions.skipTestCheck = options.skipTestCheck;
    continueOptions.sheetId = session.sheetId;
    continueOptions.candidateIdLength = session.settings.candidateIdLength;
    continueOptions.testIdLength = session.settings.testIdLength;
    continueOptions.texts = options.texts;
    IdentifierContinueCheck continueCheck(identifiers, continueOptions);
    m_prompt->setIdentifierCheck(&continueCheck, session.testId);
    Observer observer(*this);
    m_counts = reader.run(options, observer);
    m_prompt->setIdentifierCheck(nullptr, 0);
    fields::freeFieldEngines(recognizer);
    return {};
}

void ReadingWindow::setRunning(bool running)
{
    m_running = running;
    m_read->setVisible(!running);
    m_stop->setVisible(running);
    m_filePanel->setEnabled(!running);
    if (running) {
        m_issueList->clear();
        m_progress->setValue(0);
        m_done->setText(QStringLiteral("0"));
        m_issues->setText(QStringLiteral("0"));
    }
}

void ReadingWindow::finishBatch()
{
    // The read files have new names.
    setImageFolder(QDir::fromNativeSeparators(m_folder->text()));
    if (m_closeAfterBatch) close();
}

void ReadingWindow::stopReading()
{
    m_prompt->stop();
    m_stop->hide();
}

void ReadingWindow::closeEvent(QCloseEvent* event)
{
    m_prompt->stop();
    if (m_running) {
        // The batch is still inside a handler of this window: the window
        // goes once it has returned.
        m_closeAfterBatch = true;
        event->ignore();
        return;
    }
    event->accept();
}

} // namespace vendrel
