#include "dataview/ui/DataViewPanel.h"

#include "core/Database.h"
#include "core/ErrorLog.h"
#include "core/InstallSettings.h"
#include "core/Language.h"
#include "core/MessageBox.h"
#include "core/RunState.h"
#include "core/ValueDatabaseFiles.h"
#include "core/ui/BarProgress.h"
#include "core/ui/BusyCursor.h"
#include "core/ui/LangCaption.h"
#include "datacheck/ui/DataCheckWindow.h"
#include "dataview/FixedWidthDataFiles.h"
#include "dataview/SheetDataDeletion.h"
#include "dataview/TimesheetExport.h"
#include "dataview/ui/SheetExportPanel.h"
#include "dataview/ui/WideTableModel.h"
#include "layout/CheckTemplate.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>

#include <initializer_list>
#include <utility>
#include <vector>

namespace vendrel {

namespace {

const QString GridHint = QStringLiteral("PRESS CTRL+DEL ON LIST TO DELETE ONE RECORD");

// The choices a command works from keep still while it runs: the show lets
// the window take clicks and keys between its value rows.
class LockedChoices
{
public:
    explicit LockedChoices(std::initializer_list<QWidget*> choices) : m_choices(choices)
    {
        for (QWidget* w : m_choices)
            if (w) w->setEnabled(false);
    }
    ~LockedChoices()
    {
        for (QWidget* w : m_choices)
            if (w) w->setEnabled(true);
    }
    LockedChoices(const LockedChoices&) = delete;
    LockedChoices& operator=(const LockedChoices&) = delete;

private:
    std::vector<QWidget*> m_choices;
};

// Whether the pictures of the readings go too.
bool askToDeletePictures()
{
    return messageBox().askYesNo(languageText(1189, QStringLiteral("Do you want to delete Image(s) also?")));
}

} // namespace

DataViewPanel::DataViewPanel(DataCheckWindow& window, QWidget* parent) : QWidget(parent), m_window(window)
{
    setObjectName(QStringLiteral("DataViewPanel"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    auto* commands = new QHBoxLayout;
    auto* typeLabel = new QLabel(QStringLiteral("DATA TYPE:"), this);
    typeLabel->setObjectName(QStringLiteral("LabelDataType"));
    m_dataType = new QComboBox(this);
    m_dataType->setObjectName(QStringLiteral("cmbDataType"));
    m_dataType->addItem(QStringLiteral("Replaced Data"), int(DataTypeChoice::Replaced));
    m_dataType->addItem(QStringLiteral("Raw Data"), int(DataTypeChoice::Raw));
    m_dataType->addItem(QStringLiteral("Both Data"), int(DataTypeChoice::Both));
    m_dataType->setCurrentIndex(0);
    auto* fromLabel = new QLabel(QStringLiteral("ID RANGE FROM:"), this);
    fromLabel->setObjectName(QStringLiteral("Label2(16)"));
    m_from = new QLineEdit(this);
    m_from->setObjectName(QStringLiteral("txtIDFrom"));
    auto* toLabel = new QLabel(QStringLiteral("TO:"), this);
    toLabel->setObjectName(QStringLiteral("Label2(18)"));
    m_to = new QLineEdit(this);
    m_to->setObjectName(QStringLiteral("txtIDTo"));
    const int boxWidth = m_from->fontMetrics().horizontalAdvance(QLatin1Char('0')) * 14;
    m_from->setFixedWidth(boxWidth);
    m_to->setFixedWidth(boxWidth);
    m_refresh = new QPushButton(QStringLiteral("REFRESH GRID"), this);
    m_refresh->setObjectName(QStringLiteral("CommandDATA(0)"));
    m_refresh->setDefault(true);
    m_exportGrid = new QPushButton(QStringLiteral("EXPORT GRID"), this);
    m_exportGrid->setObjectName(QStringLiteral("CommandDATA(1)"));
    m_layoutExport = new QPushButton(this);
    m_layoutExport->setObjectName(QStringLiteral("cmdExportDatFile"));
    m_layoutExport->hide();
    m_delete = new QPushButton(QStringLiteral("DELETE DATA"), this);
    m_delete->setObjectName(QStringLiteral("CommandDATA(6)"));
    // Under the panel password no deletion goes past the check tab's lock.
    m_delete->setEnabled(runState().panelPasswordProtected != 1);
    commands->addWidget(typeLabel);
    commands->addWidget(m_dataType);
    commands->addSpacing(12);
    commands->addWidget(fromLabel);
    commands->addWidget(m_from);
    commands->addWidget(toLabel);
    commands->addWidget(m_to);
    commands->addSpacing(12);
    commands->addWidget(m_refresh);
    commands->addWidget(m_exportGrid);
    commands->addWidget(m_layoutExport);
    commands->addStretch(1);
    commands->addWidget(m_delete);
    layout->addLayout(commands);

    m_caption = new QLabel(GridHint, this);
    m_caption->setObjectName(QStringLiteral("DataGridEXTCaption"));
    QFont bold = m_caption->font();
    bold.setBold(true);
    m_caption->setFont(bold);
    layout->addWidget(m_caption);
    // The export panel lies over the grid, which keeps its size under it.
    m_exportPanel = new SheetExportPanel(window, this);
    m_exportPanel->installEventFilter(this);
    m_model = new WideTableModel(this);
    m_grid = new QTableView(this);
    m_grid->setObjectName(QStringLiteral("DataGridEXT"));
    m_grid->setModel(m_model);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->setAlternatingRowColors(true);
    m_grid->verticalHeader()->setDefaultSectionSize(m_grid->fontMetrics().height() + 6);
    m_grid->horizontalHeader()->setHighlightSections(false);
    m_grid->installEventFilter(this);
    layout->addWidget(m_grid, 1);
    m_exportPanel->raise();

    connect(m_refresh, &QPushButton::clicked, this, [this] { runCommand(RefreshGrid); });
    connect(m_delete, &QPushButton::clicked, this, [this] { runCommand(DeleteData); });
    connect(m_exportGrid, &QPushButton::clicked, this, [this] { runCommand(ExportGrid); });
    connect(m_exportPanel->findChild<QPushButton*>(QStringLiteral("CommandDATA(4)")), &QPushButton::clicked,
            this, [this] { runCommand(ExportData); });
    connect(m_exportPanel->findChild<QPushButton*>(QStringLiteral("CommandDATA(2)")), &QPushButton::clicked,
            this, [this] { runCommand(ExportWithGraph); });
    connect(m_exportPanel->findChild<QPushButton*>(QStringLiteral("CommandDATA(5)")), &QPushButton::clicked,
            this, [this] { runCommand(CancelExport); });
    connect(m_layoutExport, &QPushButton::clicked, this, &DataViewPanel::runLayoutExport);
    // Working in the grid puts the export panel away.
    connect(m_grid, &QAbstractItemView::clicked, m_exportPanel, &QWidget::hide);
    connect(m_grid->verticalScrollBar(), &QScrollBar::valueChanged, m_exportPanel, &QWidget::hide);
    connect(m_grid->horizontalScrollBar(), &QScrollBar::valueChanged, m_exportPanel, &QWidget::hide);
    connect(m_from, &QLineEdit::returnPressed, this, [this] { runCommand(RefreshGrid); });
    connect(m_to, &QLineEdit::returnPressed, this, [this] { runCommand(RefreshGrid); });
    // Another data type or layout: nothing is shown until the next REFRESH GRID.
    // The caption of the last show stays over another data type (it still
    // names the layout and its forms); another layout empties it.
    connect(m_dataType, &QComboBox::activated, this, [this] { clearShown(std::nullopt); });
    // A choice on any tab of the window empties the grid, its caption and
    // the export panel.
    connect(&m_window, &DataCheckWindow::sheetChoiceCleared, this, [this] { clearShown(QString()); });
    if (QComboBox* sheets = m_window.sheetList(DataCheckWindow::DataTab)) {
        connect(sheets, &QComboBox::activated, this, [this] {
            clearShown(QString());
            updateLayoutButton();
        });
        connect(sheets, &QComboBox::currentIndexChanged, this, &DataViewPanel::updateLayoutButton);
    }
    applyLanguage();
}

DataViewPanel::~DataViewPanel() = default;

void DataViewPanel::applyLanguage()
{
    setLanguageCaption(1285, m_refresh, QString());
    setLanguageCaption(1287, m_delete, QString());
    setLanguageCaption(1286, m_exportGrid, QString());
}

void DataViewPanel::tell(const QString& message, MessageIcon icon)
{
    messageBox().show(message, QString(), MessageButtons::Ok, MessageDefaultButton::First, icon);
}

void DataViewPanel::clearShown(const std::optional<QString>& caption, ExportPanelAfter panel)
{
    m_shown.reset();
    if (panel == ExportPanelAfter::PutAway) m_exportPanel->forgetColumns();
    m_model->setTable(Recordset());
    if (caption) m_caption->setText(*caption);
}

void DataViewPanel::bind(ShownData shown)
{
    m_shown = std::move(shown);
    m_exportPanel->forgetColumns();
    m_model->setTable(m_shown->table);
    const int rows = m_shown->table.recordCount();
    if (auto* status = m_window.findChild<QLabel*>(QStringLiteral("Label3")))
        status->setText(QStringLiteral("%1 %2").arg(rows).arg(
            languageText(DataViewMessage::RecordsFound, QStringLiteral("Records found!"))));
    QComboBox* sheets = m_window.sheetList(DataCheckWindow::DataTab);
    const int entry = sheets ? sheets->findData(m_shown->sheetId) : -1;
    m_caption->setText(QStringLiteral("%1 (%2 RECORDS)           [%3]")
                           .arg(entry >= 0 ? sheets->itemText(entry) : QString::number(m_shown->sheetId))
                           .arg(rows)
                           .arg(GridHint));
    fitColumnsToShownRows();
}

void DataViewPanel::fitColumnsToShownRows()
{
    // Each column takes the width of its widest text among the rows the
    // grid shows and, with the first of them, its caption: the text's width
    // plus 8 twips a character and 100 more. A text counts when it is wider
    // than the width so far by the measure of 10 twips a character, so a
    // column can end a little narrower than its widest text's padding.
    constexpr int TwipsPerPixel = 15;
    const QFontMetrics metrics = m_grid->fontMetrics();
    const auto widen = [&](int& width, const QString& text) {
        const QString t = text.trimmed();
        const int w = metrics.horizontalAdvance(t) * TwipsPerPixel;
        if (w + 10 * t.size() + 100 > width) width = w + 8 * int(t.size()) + 100;
    };
    const int columns = m_model->columnCount();
    std::vector<int> widths(size_t(std::max(0, columns)), 0);
    const int rows = m_model->rowCount();
    if (rows > 0) {
        const int first = std::max(0, m_grid->rowAt(0));
        // Below the last row the rest of the box is empty: every row is in
        // sight. A grid not laid out yet shows its first row only, so that a
        // large table is never measured whole.
        const int height = m_grid->viewport()->height();
        int last = height > 0 ? m_grid->rowAt(height - 1) : first;
        if (last < 0) last = rows - 1;
        for (int r = first; r <= last; ++r)
            for (int c = 0; c < columns; ++c) {
                widen(widths[size_t(c)], m_model->index(r, c).data().toString());
                if (r == first) widen(widths[size_t(c)], m_model->headerData(c, Qt::Horizontal).toString());
            }
    }
    for (int c = 0; c < columns; ++c)
        m_grid->setColumnWidth(c, (widths[size_t(c)] + TwipsPerPixel / 2) / TwipsPerPixel);
}

std::optional<OpenedValueStore> DataViewPanel::openStore(StoreUse use)
{
    // The command's own opening, once.
    if (m_preambleStore) return std::exchange(m_preambleStore, std::nullopt);
    StoreChoice choice;
    choice.sheetId = m_sheetId;
    choice.formType = FormType::SheetWise;
    choice.seriesDigits = m_window.settings().seriesDigits;
    auto store = openValueStore(m_window.storeAccess(), choice);
    if (!store) {
        // The show says a layout without a value database was not read; a
        // deletion names the file it could not open.
        if (use == StoreUse::Show && m_window.storeAccess().kind == ValueStoreKind::ValueDatabase &&
            !QFileInfo::exists(
                valueDatabaseFile(m_window.storeAccess().dataFolder, sheetValueDatabaseName(m_sheetId)))) {
            // No value database of the layout itself: the view stays as it was.
            tell(notReadText(), MessageIcon::Warning);
            return std::nullopt;
        }
        tell(store.error().description, MessageIcon::Warning);
        // An unreachable server or a layout without read data leaves nothing shown.
        if (store.error().number == 604 || store.error().number == 1213)
            clearShown(store.error().description.section(QLatin1Char('\r'), 0, 0), ExportPanelAfter::AsItWas);
        return std::nullopt;
    }
    return *store;
}

QString DataViewPanel::notReadText() const
{
    const QString dataFolder = m_window.storeAccess().dataFolder;
    const QString notRead =
        languageText(DataViewMessage::DataNotRead, QStringLiteral("DATA NOT READ FOR THIS SHEET!"));
    // Only where the layout's sheets were read for a test is there more to say.
    const std::vector<TestValueDatabase> tests = testValueDatabasesOf(dataFolder, m_sheetId);
    if (tests.empty()) return notRead;
    QString text =
        notRead + QStringLiteral("\r\n\r\nThis tab shows the forms read for the layout itself, from "
                                 "%1 in %2, and there is no such file.")
                      .arg(valueDatabaseFile(QString(), sheetValueDatabaseName(m_sheetId)),
                           QDir::toNativeSeparators(dataFolder));
    QStringList files;
    for (const TestValueDatabase& t : tests)
        files << (t.readings ? QStringLiteral("%1 (%2 forms)").arg(t.file).arg(*t.readings) : t.file);
    text += QStringLiteral("\r\n\r\nThe sheets read for a test of this layout are kept apart, in %1. "
                           "They are checked in the results window: MANAGE DATA there opens this window "
                           "for the test, and its CHECK DATA tab lists them.")
                .arg(files.join(QStringLiteral(", ")));
    return text;
}

void DataViewPanel::runCommand(int command)
{
    // The show lets the window repaint; a click meanwhile waits for nothing.
    if (m_busy) return;
    QComboBox* sheets = m_window.sheetList(DataCheckWindow::DataTab);
    if (!sheets || sheets->currentIndex() < 0) {
        tell(languageText(DataViewMessage::SelectSheet, QStringLiteral("SELECT SHEET!")),
             MessageIcon::Warning);
        if (sheets) sheets->setFocus();
        return;
    }
    m_sheetId = sheets->currentData().toLongLong();
    m_window.setChosenSheet(m_sheetId);
    m_busy = true;
    BusyCursor hourglass;
    LockedChoices locked{sheets, m_dataType, m_from, m_to};
    // Every command first reaches the server's read data of the layout, when
    // the read data live there: CANCEL and the exports too say so when it is
    // gone, and leave nothing shown. The store opened stays for the command.
    if (m_window.storeAccess().kind == ValueStoreKind::Server) {
        m_preambleStore = openStore(StoreUse::Show);
        if (!m_preambleStore) {
            m_busy = false;
            return;
        }
    }
    switch (command) {
    case RefreshGrid:
        refreshGrid();
        break;
    case DeleteData:
        m_exportPanel->hide();
        deleteData();
        break;
    case ExportGrid:
    case ExportData:
    case ExportWithGraph:
        // The list may name another layout than the one shown: nothing of it is shown.
        if (m_shown && m_shown->sheetId != m_sheetId) clearShown(QString());
        if (command == ExportGrid)
            m_exportPanel->open(m_shown);
        else
            m_exportPanel->exportData(m_shown, command == ExportWithGraph);
        break;
    case CancelExport:
        m_exportPanel->hide();
        break;
    default:
        break;
    }
    m_preambleStore.reset();
    m_busy = false;
}

void DataViewPanel::refreshGrid()
{
    // Every show starts without the export panel, also one that ends with a
    // message and leaves the previous table shown.
    m_exportPanel->forgetColumns();
    auto store = openStore(StoreUse::Show);
    if (!store) return;
    ShowRequest request;
    request.sheetId = m_sheetId;
    request.dataType = DataTypeChoice(m_dataType->currentData().toInt());
    request.fileLink = m_window.settings().fileLink;
    request.range = {m_from->text(), m_to->text()};
    request.dataFolder = m_window.storeAccess().dataFolder;
    auto* status = m_window.findChild<QLabel*>(QStringLiteral("Label3"));
    Result<ShownData> shown = [&] {
        BarProgress progress(
            m_window.progressBar(), status,
            {.atEnd = BarProgressOptions::End::Empty, .events = BarProgressOptions::Events::All});
        return showSheetData(runState().dataConnection, *store, request, progress);
    }();
    if (!shown) {
        if (status) status->clear();
        // Nothing found clears the view, so that no later command works on data no longer shown.
        if (shown.error().number == DataViewMessage::NoRecordsFound) {
            clearShown(shown.error().description);
            return;
        }
        tell(shown.error().description, MessageIcon::Warning);
        return;
    }
    bind(std::move(*shown));
}

QStringList DataViewPanel::pictureBlocks() const
{
    QStringList blocks;
    auto rows = loadCheckTemplate(runState().dataConnection, m_sheetId);
    if (!rows) return blocks;
    for (const CheckTemplateRow& r : *rows)
        if (r.blockType == 5) blocks << r.blockId;
    return blocks;
}

void DataViewPanel::deleteData()
{
    // The list may name another layout than the one shown (another tab
    // chose it meanwhile): nothing of that layout is shown, so nothing goes.
    if (m_shown && m_shown->sheetId != m_sheetId) clearShown(QString());
    if (!m_shown || m_shown->table.recordCount() <= 0) {
        tell(languageText(DataViewMessage::NoRecordsFound, QStringLiteral("NO RECORDS FOUND!")),
             MessageIcon::Warning);
        return;
    }
    DeletionScope scope;
    scope.sheetId = m_sheetId;
    // The range boxes as they are when the button is pressed, which need
    // not be the range the grid was filled with: the question names it.
    scope.range = {m_from->text(), m_to->text()};
    if (!messageBox().askYesNo(
            languageText(1251, QStringLiteral("WOULD YOU LIKE TO REMOVE ALL DATA FOR THIS SHEET?"))))
        return;
    auto store = openStore(StoreUse::Delete);
    if (!store) return;
    scope.dataFolder = m_window.storeAccess().dataFolder;
    scope.pictureBlocks = pictureBlocks();
    auto preview = previewDeletion(*store, scope);
    if (!preview) {
        tell(preview.error().description, MessageIcon::Warning);
        return;
    }
    const bool withPictures = preview->pictures && askToDeletePictures();
    auto done = deleteSheetData(*store, scope, withPictures);
    if (!done) {
        tell(done.error().description, MessageIcon::Warning);
        return;
    }
    if (!done->filesLeft.isEmpty())
        tell(QStringLiteral("These picture files could not be removed:\n") +
                 done->filesLeft.join(QLatin1Char('\n')),
             MessageIcon::Warning);
    refreshGrid();
}

void DataViewPanel::deleteCurrentReading()
{
    const int row = m_grid->currentIndex().row();
    if (!m_shown || m_shown->table.recordCount() <= 0 || row < 0 || m_busy) return;
    const QVariant form = m_model->value(row, QStringLiteral("FRMID"));
    // A layout's fixed server view holds the reading table's own columns.
    const qint64 repeat =
        m_model->value(row, m_shown->fixedView ? QStringLiteral("DUPID") : QStringLiteral("STN"))
            .toLongLong();
    if (!messageBox().askYesNo(languageText(1252, QStringLiteral("Would you like to REMOVE this entry?"))))
        return;
    m_busy = true;
    BusyCursor hourglass;
    LockedChoices locked{m_window.sheetList(DataCheckWindow::DataTab), m_dataType, m_from, m_to};
    // The reading of the row belongs to the layout shown, whatever the list shows now.
    m_sheetId = m_shown->sheetId;
    auto store = openStore(StoreUse::Delete);
    if (store) {
        DeletionScope scope;
        scope.sheetId = m_sheetId;
        scope.reading = ReadingKey{form, repeat};
        scope.dataFolder = m_window.storeAccess().dataFolder;
        scope.pictureBlocks = pictureBlocks();
        auto preview = previewDeletion(*store, scope);
        const bool withPictures = preview && preview->pictures && askToDeletePictures();
        auto done =
            preview ? deleteSheetData(*store, scope, withPictures) : Result<DeletionOutcome>(preview.error());
        if (!done)
            tell(done.error().description, MessageIcon::Warning);
        else
            refreshGrid();
    }
    m_busy = false;
}

void DataViewPanel::placeExportPanel()
{
    // Its design size or what its controls need; its left half the grid's
    // width less half its own, taken within the tab frame; just over the grid.
    const QSize size(std::max(12375 / 15, m_exportPanel->sizeHint().width()),
                     std::max(7455 / 15, m_exportPanel->sizeHint().height()));
    QWidget* frame = parentWidget();
    const QPoint origin = frame ? mapTo(frame, QPoint()) : QPoint();
    const int left = m_grid->width() / 2 - size.width() / 2;
    m_exportPanel->setGeometry(left - origin.x(), std::max(0, m_grid->y() - 3), size.width(), size.height());
}

bool DataViewPanel::eventFilter(QObject* watched, QEvent* event)
{
    if ((watched == m_grid && event->type() == QEvent::Resize) ||
        (watched == m_exportPanel && event->type() == QEvent::Show))
        placeExportPanel();
    if (watched == m_grid && event->type() == QEvent::KeyPress) {
        m_exportPanel->hide(); // any key in the grid closes the export panel
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Delete && key->modifiers() == Qt::ControlModifier) {
            deleteCurrentReading();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void DataViewPanel::updateLayoutButton()
{
    QComboBox* sheets = m_window.sheetList(DataCheckWindow::DataTab);
    const qint64 sheet = sheets && sheets->currentIndex() >= 0 ? sheets->currentData().toLongLong() : 0;
    if (sheet == DataFilePages[0]) {
        setLanguageCaption(1089, m_layoutExport, QStringLiteral("EXPORT .dat FILE"));
        m_layoutExport->show();
    } else if (sheet == TimesheetSheetId && m_window.storeAccess().kind == ValueStoreKind::Server) {
        setLanguageCaption(1088, m_layoutExport, QStringLiteral("EXPORT TO SQL"));
        m_layoutExport->show();
    } else {
        m_layoutExport->hide();
    }
}

void DataViewPanel::runLayoutExport()
{
    if (m_busy) return;
    m_exportPanel->hide();
    QComboBox* sheets = m_window.sheetList(DataCheckWindow::DataTab);
    if (!sheets || sheets->currentIndex() < 0) return;
    m_busy = true;
    BusyCursor hourglass;
    if (sheets->currentData().toLongLong() == TimesheetSheetId)
        exportTimesheet();
    else
        exportDataFiles();
    m_busy = false;
}

void DataViewPanel::exportTimesheet()
{
    // Only the timesheet layout's own shown table holds timesheet forms.
    if (m_shown && m_shown->sheetId != TimesheetSheetId) clearShown(QString());
    auto plan = m_shown ? planTimesheet(m_shown->table)
                        : Result<TimesheetPlan>(Error(DataViewMessage::NoRecordsFound, QString()));
    if (!plan) {
        tell(plan.error().number == DataViewMessage::NoRecordsFound
                 ? languageText(DataViewMessage::NoRecordsFound, QStringLiteral("NO RECORDS FOUND!"))
                 : plan.error().description,
             MessageIcon::Warning);
        return;
    }
    if (!plan->notWholeForms.isEmpty()) {
        tell(QStringLiteral("These forms have hours that are not whole numbers; nothing was exported:\n") +
                 plan->notWholeForms.join(QStringLiteral(", ")),
             MessageIcon::Warning);
        return;
    }
    // A connection of its own: the window's read-data connection stays as it is.
    ConnectionTarget target;
    auto server = database().openExchangeServer(target);
    if (!server) {
        tell(languageText(604, QStringLiteral("UNABLE TO CONNECT WITH SQL SERVER!")) +
                 QStringLiteral("\r\n") + server.error().description,
             MessageIcon::Warning);
        return;
    }
    auto done = writeTimesheet(*plan, *server, TimesheetSheetId, [](const QStringList& forms) {
        const QString question =
            QStringLiteral("These forms are in the timesheet already for the same date and project:\n%1\n\n"
                           "Write them again?")
                .arg(forms.join(QStringLiteral(", ")));
        return messageBox().askYesNo(question, {}, MessageBox::Preselected::No);
    });
    if (!done) {
        if (done.error().number == 1213) {
            tell(languageText(1213, QStringLiteral("READ DATA NOT FOUND!")), MessageIcon::Warning);
            return;
        }
        logError(QStringLiteral("CHECKDATA-TIMESHEET"), done.error());
        tell(QStringLiteral("ERROR#%1\r%2").arg(done.error().number).arg(done.error().description),
             MessageIcon::Critical);
        return;
    }
    tell(languageText(1101, QStringLiteral("DATA EXPORTED.")), MessageIcon::Warning);
}

void DataViewPanel::exportDataFiles()
{
    const QString dataFolder = m_window.storeAccess().dataFolder;
    const QString configured = InstallSettings::value(runState().appPath, DataFileFolderKey).toString();
    auto done = writeDataFiles(runState().dataConnection, dataFolder, configured);
    if (!done) {
        if (done.error().number == 1182 || done.error().number == DataViewMessage::NoRecordsFound) {
            tell(done.error().number == 1182
                     ? languageText(1182, QStringLiteral("DATA FILES NOT FOUND!"))
                     : languageText(DataViewMessage::NoRecordsFound, QStringLiteral("NO RECORDS FOUND!")),
                 MessageIcon::Warning);
            return;
        }
        logError(QStringLiteral("EXP.DAT"), done.error());
        tell(unexpectedFailureText(done.error()), MessageIcon::Critical);
        return;
    }
    QString message = languageText(1181, QStringLiteral("DATA FILE EXPORTED.")) + QStringLiteral("\r\n[") +
                      done->folder + QLatin1Char(']');
    if (!done->refusedForms.isEmpty())
        message += QStringLiteral("\r\n\r\nNo file for these form numbers (1 to 8 digits only): ") +
                   done->refusedForms.join(QStringLiteral(", "));
    if (!done->repeatedForms.isEmpty())
        message += QStringLiteral("\r\n\r\nRead more than once (only the first reading was exported): ") +
                   done->repeatedForms.join(QStringLiteral(", "));
    tell(message, MessageIcon::Warning);
}

QWidget* DataViewPanelFactory::makePanel(DataCheckWindow& window) const
{
    return new DataViewPanel(window);
}

} // namespace vendrel
