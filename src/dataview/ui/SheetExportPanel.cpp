/*
 * Turns the choices on the panel into an export of the shown table. open() fills the column list
 * once and then shows the panel or goes straight to exportData(), which reads the widgets back,
 * checks them in order, builds the export table and passes it to a file writer or a server table.
 * The ticks live only in the list widgets, and m_filling mutes their change signal while code sets
 * many at once. A merge is chosen in steps, workbook, worksheet, then match column, because each
 * step fills the list of the next. After forgetColumns() the next open() reads the column names
 * again.
 */
#include "dataview/ui/SheetExportPanel.h"

#include "core/Database.h"
#include "core/ErrorLog.h"
#include "core/Language.h"
#include "core/MessageBox.h"
#include "core/PanelPassword.h"
#include "core/ui/BarProgress.h"
#include "core/ui/BusyCursor.h"
#include "core/ui/LangCaption.h"
#include "datacheck/ui/DataCheckWindow.h"
#include "dataview/ServerTableExport.h"
#include "export/ExportText.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QUrl>
#include <QVBoxLayout>

namespace vendrel {

namespace {

QListWidget* checkList(const char* name, QWidget* parent)
{
    auto* list = new QListWidget(parent);
    list->setObjectName(QString::fromLatin1(name));
    // Three columns of names, as many rows as they need.
    list->setFlow(QListView::TopToBottom);
    list->setWrapping(true);
    // Wrapped columns are laid out again when the panel changes size; without this the names would
    // stay where the first size put them.
    list->setResizeMode(QListView::Adjust);
    list->setMinimumHeight(list->fontMetrics().height() * 6);
    return list;
}

// Creating the item with the list as parent appends it and gives the list ownership. The flags and
// the tick are set after that, so itemChanged fires for a row still being built; callers filling
// m_fields must hold m_filling. The flags leave out selection, so a row can be ticked but not
// highlighted.
QListWidgetItem* addTickItem(QListWidget* list, const QString& text, bool ticked)
{
    auto* item = new QListWidgetItem(text, list);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
    item->setCheckState(ticked ? Qt::Checked : Qt::Unchecked);
    return item;
}

// A merge workbook that cannot be opened says so in the system's plain box
// (no icon) before the panel's own message.
void tellUnreadableWorkbook()
{
    showPlainMessage(QStringLiteral("INVALID EXCEL WORKBOOK!"));
}

// Every column of names as wide as the widest name, so that none is cut.
void fitColumns(QListWidget* list)
{
    // Measures the texts already in the list, so it has to run after the items are added. With a
    // widest name of 120 pixels and a 13 pixel tick box, each cell is 120 + 13 + 24 = 157 pixels
    // wide. An empty list gets just the box and the margin.
    int widest = 0;
    for (int i = 0; i < list->count(); ++i)
        widest = std::max(widest, list->fontMetrics().horizontalAdvance(list->item(i)->text()));
    const int box = list->style()->pixelMetric(QStyle::PM_IndicatorWidth);
    list->setGridSize(QSize(widest + box + 24, list->fontMetrics().height() + 4));
}

QString text(int number, const char* english)
{
    return languageText(number, QString::fromLatin1(english));
}

} // namespace

// Builds the widgets, then the layouts, then the connections, and ends hidden. The window is kept
// as a reference and must outlive the panel; the child widgets belong to their Qt parents and are
// not deleted by hand.
SheetExportPanel::SheetExportPanel(DataCheckWindow& window, QWidget* parent)
    : QFrame(parent), m_window(window)
{
    setObjectName(QStringLiteral("FrameEXPORT"));
    setFrameShape(QFrame::StyledPanel);
    setAutoFillBackground(true);

    m_title = new QLabel(QStringLiteral("EXPORT GRID"), this);
    m_title->setObjectName(QStringLiteral("Label2(17)"));
    QFont bold = m_title->font();
    bold.setBold(true);
    m_title->setFont(bold);

    m_allFields = new QCheckBox(QStringLiteral("EXPORT  FIELDS"), this);
    m_allFields->setObjectName(QStringLiteral("CheckAllFLD"));
    m_fields = checkList("ListFLD", this);
    m_allGroups = new QCheckBox(QStringLiteral("SUMMARY FIELDS"), this);
    m_allGroups->setObjectName(QStringLiteral("CheckAllFLDG"));
    m_groups = checkList("ListFLDG", this);
    m_allSummary = new QCheckBox(QStringLiteral("SUMMARY TYPE"), this);
    m_allSummary->setObjectName(QStringLiteral("CheckAllSUMT"));
    m_summary = new QListWidget(this);
    m_summary->setObjectName(QStringLiteral("ListSUMTYPE"));
    // The code travels with the row as user data, so the caption can change without touching the
    // export. exportData() joins the codes of the ticked rows in this order.
    const std::pair<const char*, int> summaryTypes[] = {{"Count of Distinct Values", 1},
                                                        {"Sum of Distinct Values", 2},
                                                        {"Count of All Values", 11},
                                                        {"Sum of All Values", 12}};
    for (const auto& [caption, code] : summaryTypes)
        addTickItem(m_summary, QString::fromLatin1(caption), false)->setData(Qt::UserRole, code);
    // Room for exactly the four rows above. The rows must exist first, since the size hint of row
    // 0 is -1 in an empty list.
    m_summary->setFixedHeight(m_summary->sizeHintForRow(0) * 4 + 2 * m_summary->frameWidth() + 4);

    auto* typeLabel = new QLabel(QStringLiteral("FILE TYPE"), this);
    typeLabel->setObjectName(QStringLiteral("Label2(11)"));
    m_type = new QComboBox(this);
    m_type->setObjectName(QStringLiteral("DataComboEXPTYP"));
    // The enum value is stored as item data, and both the graph button's rule and exportData()
    // read it from there, so the order of the rows is free except that the first one is the
    // initial choice.
    const std::pair<const char*, SheetExportType> types[] = {{"EXCEL", SheetExportType::Excel},
                                                             {"XML", SheetExportType::Xml},
                                                             {"ACCESS", SheetExportType::Access},
                                                             {"CSV", SheetExportType::Csv},
                                                             {"SQL", SheetExportType::ServerTable}};
    for (const auto& [caption, type] : types)
        m_type->addItem(QString::fromLatin1(caption), int(type));
    auto* nameLabel = new QLabel(QStringLiteral("EXPORT FILE NAME"), this);
    nameLabel->setObjectName(QStringLiteral("Label2(10)"));
    m_name = new QLineEdit(this);
    m_name->setObjectName(QStringLiteral("txtFileName"));

    m_merge = new QCheckBox(QStringLiteral("MERGE EXCEL FILE"), this);
    m_merge->setObjectName(QStringLiteral("CheckMerge"));
    m_mergeFrame = new QFrame(this);
    m_mergeFrame->setObjectName(QStringLiteral("FrameMerge"));
    // Disabling the frame disables all the merge widgets in it, until the merge box is clicked on.
    m_mergeFrame->setEnabled(false);
    m_mergeFile = new QLineEdit(m_mergeFrame);
    m_mergeFile->setObjectName(QStringLiteral("TextMergeFile"));
    // The path can come only from the browse button, so a non-empty text means that a workbook was
    // picked, which is what exportData() tests.
    m_mergeFile->setReadOnly(true);
    auto* browse = new QPushButton(QStringLiteral("..."), m_mergeFrame);
    browse->setObjectName(QStringLiteral("CommandBrowse"));
    browse->setFixedWidth(browse->fontMetrics().horizontalAdvance(QStringLiteral("....")) + 16);
    auto* sheetLabel = new QLabel(QStringLiteral("WORKSHEET"), m_mergeFrame);
    sheetLabel->setObjectName(QStringLiteral("Label2(1)"));
    m_worksheet = new QComboBox(m_mergeFrame);
    m_worksheet->setObjectName(QStringLiteral("ComboSHEET"));
    auto* idLabel = new QLabel(QStringLiteral("ID MATCH FIELD"), m_mergeFrame);
    idLabel->setObjectName(QStringLiteral("Label2(2)"));
    m_idColumn = new QComboBox(m_mergeFrame);
    m_idColumn->setObjectName(QStringLiteral("ComboID"));
    auto* mergeLayout = new QGridLayout(m_mergeFrame);
    mergeLayout->setContentsMargins(0, 0, 0, 0);
    mergeLayout->addWidget(m_mergeFile, 0, 0, 1, 2);
    mergeLayout->addWidget(browse, 0, 2);
    mergeLayout->addWidget(sheetLabel, 1, 0);
    mergeLayout->addWidget(m_worksheet, 1, 1, 1, 2);
    mergeLayout->addWidget(idLabel, 2, 0);
    mergeLayout->addWidget(m_idColumn, 2, 1, 1, 2);

    m_export = new QPushButton(QStringLiteral("EXPORT DATA"), this);
    m_export->setObjectName(QStringLiteral("CommandDATA(4)"));
    m_graph = new QPushButton(QStringLiteral("EXPORT WITH GRAPH"), this);
    m_graph->setObjectName(QStringLiteral("CommandDATA(2)"));
    m_cancel = new QPushButton(QStringLiteral("CANCEL"), this);
    m_cancel->setObjectName(QStringLiteral("CommandDATA(5)"));

    // Columns on the left, the choices of the file on the right.
    auto* columns = new QVBoxLayout;
    columns->addWidget(m_allFields);
    columns->addWidget(m_fields, 2);
    columns->addWidget(m_allGroups);
    columns->addWidget(m_groups, 1);
    auto* choices = new QVBoxLayout;
    choices->addWidget(m_allSummary);
    choices->addWidget(m_summary);
    auto* file = new QGridLayout;
    file->addWidget(typeLabel, 0, 0);
    file->addWidget(m_type, 0, 1);
    file->addWidget(nameLabel, 1, 0);
    file->addWidget(m_name, 1, 1);
    choices->addLayout(file);
    choices->addWidget(m_merge);
    choices->addWidget(m_mergeFrame);
    choices->addStretch(1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_export);
    buttons->addWidget(m_graph);
    buttons->addStretch(1);
    buttons->addWidget(m_cancel);
    choices->addLayout(buttons);
    auto* body = new QHBoxLayout;
    body->addLayout(columns, 3);
    body->addLayout(choices, 2);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_title);
    layout->addLayout(body, 1);

    // clicked fires for the user's own click and not for setChecked(), so changing these boxes
    // from code would leave the lists as they are.
    connect(m_allFields, &QCheckBox::clicked, this, [this](bool on) { setAll(m_fields, on); });
    connect(m_allGroups, &QCheckBox::clicked, this, [this](bool on) { setAll(m_groups, on); });
    connect(m_allSummary, &QCheckBox::clicked, this, [this](bool on) { setAll(m_summary, on); });
    // A single tick by the user rebuilds the group-by list at once. During bulk changes m_filling
    // is set, and the code that set it does one rebuild at the end.
    connect(m_fields, &QListWidget::itemChanged, this, [this] {
        if (!m_filling) rebuildGroupBy();
    });
    // This runs on changes only. The items were added before the connection, and the start is
    // still right because Excel is the first item and the graph button begins enabled.
    connect(m_type, &QComboBox::currentIndexChanged, this,
            [this] { m_graph->setEnabled(m_type->currentData().toInt() == int(SheetExportType::Excel)); });
    // Both switching on and switching off empty the three merge fields, so a workbook from an
    // earlier attempt can't slip into a later export.
    connect(m_merge, &QCheckBox::clicked, this, [this](bool on) {
        m_mergeFrame->setEnabled(on);
        m_mergeFile->clear();
        m_worksheet->clear();
        m_idColumn->clear();
    });
    connect(browse, &QPushButton::clicked, this, &SheetExportPanel::browseWorkbook);
    // activated comes only from a choice by the user. Filling the box or setting its index in
    // browseWorkbook() therefore does not read a worksheet.
    connect(m_worksheet, &QComboBox::activated, this, &SheetExportPanel::listWorksheetColumns);
    // CANCEL goes through the data tab's commands (DataViewPanel), which
    // check the chosen layout and its store before they hide the panel.

    chooseWorkbook = [this] {
        QFileDialog dialog(this);
        dialog.setFileMode(QFileDialog::ExistingFile);
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        // The list shows the filter's name as written; the patterns after
        // it, apart by blanks, are the ones the dialog applies. A link is
        // taken as the file it is, not followed.
        dialog.setOptions(QFileDialog::HideNameFilterDetails | QFileDialog::DontResolveSymlinks);
        dialog.setNameFilter(QStringLiteral("Microsoft Excel Workbooks (*.xls;*.xlsx) (*.xls *.xlsx)"));
        // Cancelling gives an empty path, which browseWorkbook() takes as "leave the present
        // workbook alone".
        return dialog.exec() == QDialog::Accepted ? dialog.selectedFiles().value(0) : QString();
    };
    openFile = [](const QString& path) { QDesktopServices::openUrl(QUrl::fromLocalFile(path)); };
    // Has to follow the creation of the labels, because some of them are looked up by object name.
    applyLanguage();
    // A child widget would otherwise appear together with its parent; the panel waits for open().
    hide();
}

void SheetExportPanel::applyLanguage()
{
    setLanguageCaption(1280, m_allFields, QString());
    setLanguageCaption(1008, m_merge, QString());
    setLanguageCaption(1304, m_export, QString());
    setLanguageCaption(402, m_cancel, QString());
    // These four labels have no member, so they are found by the object names given in the
    // constructor. Renaming one there without changing it here makes the lookup return null.
    setLanguageCaption(280, findChild<QLabel*>(QStringLiteral("Label2(1)")), QString());
    setLanguageCaption(1309, findChild<QLabel*>(QStringLiteral("Label2(2)")), QString());
    setLanguageCaption(1307, findChild<QLabel*>(QStringLiteral("Label2(10)")), QString());
    setLanguageCaption(1308, findChild<QLabel*>(QStringLiteral("Label2(11)")), QString());
}

void SheetExportPanel::tell(const QString& message, MessageIcon icon)
{
    messageBox().show(message, QString(), MessageButtons::Ok, MessageDefaultButton::First, icon);
}

void SheetExportPanel::setStatus(const QString& status)
{
    // The label belongs to the window and is looked up on each call; if there is none, the status
    // is dropped silently.
    if (auto* label = m_window.findChild<QLabel*>(QStringLiteral("Label3"))) label->setText(status);
}

void SheetExportPanel::setAll(QListWidget* list, bool ticked)
{
    // One rebuild of the group-by list for the whole change.
    m_filling = true;
    for (int i = 0; i < list->count(); ++i)
        list->item(i)->setCheckState(ticked ? Qt::Checked : Qt::Unchecked);
    m_filling = false;
    // Only the field list feeds the group-by list. A rebuild after a change to m_groups would tick
    // all its rows again and so undo an "untick all".
    if (list == m_fields) rebuildGroupBy();
}

// Gives the texts in list order, not in the order of ticking, so exported columns keep the order
// of the shown table.
QStringList SheetExportPanel::tickedTexts(QListWidget* list) const
{
    QStringList out;
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->checkState() == Qt::Checked) out << list->item(i)->text();
    return out;
}

// Passes all the field names with a parallel list of ticks to groupByColumns() and shows what it
// returns. The old rows are thrown away and the new ones all start ticked, so group-by ticks the
// user had removed come back after any change to the fields.
void SheetExportPanel::rebuildGroupBy()
{
    QStringList columns;
    std::vector<bool> ticks;
    for (int i = 0; i < m_fields->count(); ++i) {
        columns << m_fields->item(i)->text();
        ticks.push_back(m_fields->item(i)->checkState() == Qt::Checked);
    }
    m_groups->clear();
    for (const QString& c : groupByColumns(columns, ticks))
        addTickItem(m_groups, c, true);
    fitColumns(m_groups);
}

void SheetExportPanel::forgetColumns()
{
    // The empty list is the signal that open() tests before it fills the columns. Clearing removes
    // rows without itemChanged, so no rebuild runs here.
    m_fields->clear();
    m_groups->clear();
    hide();
}

// Without a table it only tells the user; with an empty table it also hides the panel. Otherwise
// it prepares the lists and the summary preset and then shows the panel or exports at once.
void SheetExportPanel::open(const std::optional<ShownData>& shown)
{
    if (!shown) {
        tell(text(SheetExportMessage::NoRecordsFound, "NO RECORDS FOUND!"));
        return;
    }
    // The proposed name is written at every opening, replacing whatever was typed before. For
    // sheet 42 it reads "SHEET DATA 42".
    m_name->setText(QStringLiteral("SHEET DATA %1").arg(shown->sheetId));
    if (shown->table.recordCount() <= 0) {
        tell(text(SheetExportMessage::NoRecordsFound, "NO RECORDS FOUND!"));
        hide();
        return;
    }
    // A sheet may have no rule. The null pointer is handed on to defaultExportTicks() and means no
    // preset and no immediate export below.
    const LayoutRule* layoutRule = LayoutRuleTable::instance().ruleOf(shown->sheetId);
    const ExportRule* rule = layoutRule ? &layoutRule->exportRule : nullptr;
    // Filled only when empty, so the user's ticks survive closing and reopening the panel. A table
    // with other columns needs forgetColumns() first, or the old names stay listed.
    if (m_fields->count() == 0) {
        const QStringList columns = shown->table.fieldNames();
        const bool serverStore = m_window.storeAccess().kind == ValueStoreKind::Server;
        // One tick per column at the same index; the loop below relies on both lists having the
        // same length.
        const std::vector<bool> ticks = defaultExportTicks(columns, serverStore, rule);
        // Each added row would otherwise trigger a rebuild of the group-by list from a half-filled
        // field list.
        m_filling = true;
        for (int i = 0; i < columns.size(); ++i)
            addTickItem(m_fields, columns[i], ticks[size_t(i)]);
        m_filling = false;
        fitColumns(m_fields);
        rebuildGroupBy();
    }
    // Set anew at every opening, which also drops the codes that an earlier export collected from
    // the ticks.
    m_summaryCodes = rule ? rule->summaryPreset : QString();
    // The panel is not shown on this path, yet exportData() still reads its widgets: the default
    // ticks, the name just set and the file type last chosen. All its checks apply as well.
    if (rule && rule->immediateExport) {
        exportData(shown, false);
        return;
    }
    show();
    // The panel lies over the grid, so it has to be brought in front of its sibling widgets.
    raise();
}

void SheetExportPanel::browseWorkbook()
{
    const QString path = chooseWorkbook ? chooseWorkbook() : QString();
    if (path.isEmpty()) return;
    m_mergeFile->setText(path);
    // The worksheets and columns belong to the previous workbook, so they go before the new one is
    // read. If reading fails, the path stays visible but the worksheet box is empty, and
    // exportData() stops a merge there.
    m_worksheet->clear();
    m_idColumn->clear();
    auto sheets = mergeWorkbookSheets(path);
    if (!sheets) {
        logError(QStringLiteral("CHECKDATA-EXPORT"), sheets.error());
        tellUnreadableWorkbook();
        tell(text(SheetExportMessage::UnableToConnect, "UNABLE TO CONNECT!"));
        return;
    }
    m_worksheet->addItems(*sheets);
    // Adding items to an empty box selects the first one. Index -1 takes that back, so the user
    // has to choose a worksheet and an untouched box still counts as no choice.
    m_worksheet->setCurrentIndex(-1);
}

void SheetExportPanel::listWorksheetColumns()
{
    m_idColumn->clear();
    if (m_worksheet->currentText().isEmpty()) return;
    // The worksheet is addressed by its position in the box, so the box must keep the order that
    // mergeWorkbookSheets() returned.
    auto rows = mergeWorksheet(m_mergeFile->text(), m_worksheet->currentIndex());
    if (!rows) {
        // Three outcomes are told apart by number: a sheet that can't be used, a workbook that
        // can't be opened, which is also logged, and anything else, shown as a critical failure.
        // In all three the match column box stays empty.
        if (rows.error().number == SheetExportMessage::InvalidSheet) {
            tell(text(SheetExportMessage::InvalidSheet, "INVALID SHEET!"));
        } else if (rows.error().number == SheetExportMessage::UnableToConnect) {
            logError(QStringLiteral("CHECKDATA-EXPORT"), rows.error());
            tellUnreadableWorkbook();
            tell(text(SheetExportMessage::UnableToConnect, "UNABLE TO CONNECT!"));
        } else {
            tell(unexpectedFailureText(rows.error()), MessageIcon::Critical);
        }
        return;
    }
    m_idColumn->addItems(rows->fieldNames());
    // As with the worksheet, no column is preselected, and exportData() refuses to merge until one
    // is picked.
    m_idColumn->setCurrentIndex(-1);
}

// Runs in three stages: checks that return with a message, building the export table, then writing
// it. Most refusals leave the panel open for a correction, while an empty table or reaching the
// end hides it.
void SheetExportPanel::exportData(const std::optional<ShownData>& shown, bool charts)
{
    // The merge choices are checked in the order they are made, so the message names the first
    // step still open.
    const bool merging = m_merge->isChecked();
    if (merging && m_mergeFile->text().isEmpty())
        return tell(text(SheetExportMessage::BrowseMergeFile, "BROWSE EXCEL FILE FOR MERGE!"));
    if (merging && m_worksheet->currentText().isEmpty())
        return tell(text(SheetExportMessage::SelectWorksheet, "SELECT EXCEL WORKSHEET!"));
    if (merging && m_idColumn->currentText().isEmpty())
        return tell(text(SheetExportMessage::SelectIdColumn, "SELECT ID MATCH FIELD!"));
    const QString name = m_name->text();
    // A positive number is looked up as a language text; otherwise the error's own description is
    // shown.
    if (Status s = checkExportName(name); !s)
        return tell(s.error().number > 0 ? text(s.error().number, "ENTER THE EXPORT FILE NAME!")
                                         : s.error().description);
    if (!shown) return tell(text(SheetExportMessage::NoRecordsFound, "NO RECORDS FOUND!"));
    const auto type = SheetExportType(m_type->currentData().toInt());
    // Done before any rows are read or built, so a problem with an earlier export file of this
    // name costs no long work.
    if (Status s = checkOldExportFile(type, m_window.storeAccess().dataFolder, name); !s)
        return tell(s.error().description);
    if (shown->table.recordCount() <= 0) {
        tell(text(SheetExportMessage::NoRecordsFound, "NO RECORDS FOUND!"));
        hide();
        return;
    }
    setStatus(text(SheetExportMessage::Formatting, "Formating") + QStringLiteral("......."));
    const QStringList ticked = tickedTexts(m_fields);
    if (ticked.isEmpty())
        return tell(text(SheetExportMessage::NoFieldsTicked, "FIELD(S) ARE NOT SELECTED FOR EXPORT!"));
    // A preset from the layout's rule wins over the ticks. Without one, the codes of the ticked
    // rows are joined: ticking the second and fourth rows gives "2,12". No tick leaves it empty,
    // which means no summary.
    if (m_summaryCodes.isEmpty()) {
        QStringList codes;
        for (int i = 0; i < m_summary->count(); ++i)
            if (m_summary->item(i)->checkState() == Qt::Checked)
                codes << m_summary->item(i)->data(Qt::UserRole).toString();
        m_summaryCodes = codes.join(QLatin1Char(','));
    }
    // Group-by columns count only together with a summary. Without codes the ticks in m_groups are
    // ignored, and with codes at least one of them is required.
    const QString groupFields =
        m_summaryCodes.isEmpty() ? QString() : tickedTexts(m_groups).join(QLatin1Char(','));
    if (!m_summaryCodes.isEmpty() && groupFields.isEmpty())
        return tell(text(SheetExportMessage::NoFieldsTicked, "FIELD(S) ARE NOT SELECTED SUMMARY!"));

    BusyCursor hourglass;
    std::optional<MergeSource> merge;
    if (merging) {
        // The worksheet is read again here, since listWorksheetColumns() keeps just the column
        // names. It can fail now even though it worked then, for instance when the file has been
        // moved.
        auto rows = mergeWorksheet(m_mergeFile->text(), m_worksheet->currentIndex());
        if (!rows) {
            if (rows.error().number != SheetExportMessage::UnableToConnect)
                return tell(unexpectedFailureText(rows.error()), MessageIcon::Critical);
            logError(QStringLiteral("CHECKDATA-EXPORT"), rows.error());
            tellUnreadableWorkbook();
            return tell(text(SheetExportMessage::UnableToConnect, "UNABLE TO CONNECT!"));
        }
        merge = MergeSource{*rows, m_idColumn->currentText()};
    }
    auto* status = m_window.findChild<QLabel*>(QStringLiteral("Label3"));
    // The lambda limits the life of the progress object to the building of the table, so it is
    // gone before the next status text is set and before the writer gets its own.
    Result<Recordset> table = [&] {
        BarProgress progress(
            m_window.progressBar(), status,
            {.atEnd = BarProgressOptions::End::Empty, .events = BarProgressOptions::Events::All});
        return buildExportTable(shown->table, ticked, merge, progress);
    }();
    if (!table) return tell(table.error().description);
    setStatus(text(SheetExportMessage::Exporting, "Exporting") + QStringLiteral("...."));

    const LayoutRule* layoutRule = LayoutRuleTable::instance().ruleOf(shown->sheetId);
    bool written = false;
    QString file;
    // The server path needs both tables, the shown one and the built one. The other types share
    // one request and one writer.
    if (type == SheetExportType::ServerTable) {
        written = exportToServer(shown->table, *table, name);
    } else {
        SheetFileExport request;
        request.type = type;
        request.name = name;
        request.dataFolder = m_window.storeAccess().dataFolder;
        request.sheetId = shown->sheetId;
        request.groupFields = groupFields;
        request.summaryCodes = m_summaryCodes;
        request.charts = charts;
        request.compareDefinitions = shown->compareDefinitions;
        request.linkColumns = shown->linkColumns;
        request.fileLink = m_window.settings().fileLink;
        // Points into the rule table rather than copying, and is null when the sheet has no rule.
        request.rule = layoutRule ? &layoutRule->exportRule : nullptr;
        Status ready;
        // Only Excel asks for an open password. A failure is kept in ready instead of returning,
        // so that the writer is skipped and the error takes the same route as a writing error
        // below.
        if (type == SheetExportType::Excel) {
            auto password = exportOpenPassword(QString(), this);
            if (password)
                request.openPassword = *password;
            else
                ready = password.error();
        }
        // The writer runs only if the password step succeeded; otherwise its error becomes the
        // outcome. Here too the lambda ends the progress before any message box opens.
        Result<SheetFileOutcome> outcome = ready.ok() ? [&] {
            BarProgress progress(m_window.progressBar(), nullptr,
                             {.atEnd = BarProgressOptions::End::Empty, .events = BarProgressOptions::Events::All});
            return writeSheetFile(*table, request, progress);
        }()
                                                      : Result<SheetFileOutcome>(ready.error());
        if (!outcome) {
            logError(QStringLiteral("CHECKDATA-EXPORT"), outcome.error());
            tell(unexpectedFailureText(outcome.error()), MessageIcon::Critical);
        } else {
            // Notes and a CSV failure are logged without stopping; by themselves they do not make
            // the export count as failed.
            for (const QString& note : outcome->notes)
                logError(QStringLiteral("CHECKDATA-EXPORT"), Error(0, note));
            if (outcome->csvFailure) logError(QStringLiteral("CMD-EXPCSV"), *outcome->csvFailure);
            if (!outcome->writerFailure.isEmpty()) showPlainMessage(outcome->writerFailure);
            // Success needs at least one file and no failure text from the writer. One file with a
            // failure text still counts as not written, so the offer to open it is not made.
            written = outcome->files > 0 && outcome->writerFailure.isEmpty();
            file = outcome->file;
        }
    }
    setStatus(QString());
    if (written) {
        // Only these two types offer to open the result; the others just report success.
        if (type == SheetExportType::Excel || type == SheetExportType::Csv) {
            const QString question =
                text(SheetExportMessage::ExportedOpenFile, "SHEET DATA EXPORTED, DO YOU WANT OPEN FILE?") +
                QStringLiteral("\r") + file;
            if (messageBox().askYesNo(question) && openFile) openFile(file);
        } else {
            tell(text(SheetExportMessage::Exported, "SHEET DATA EXPORTED!"));
        }
    }
    // Reached after a failed write too, so the panel closes either way.
    hide();
}

bool SheetExportPanel::exportToServer(const Recordset& shownTable, const Recordset& table,
                                      const QString& name)
{
    // openExchangeServer() receives target by reference, but only the returned connection is used
    // afterwards.
    ConnectionTarget target;
    auto server = database().openExchangeServer(target);
    if (!server) {
        tell(text(SheetExportMessage::ServerUnreachable, "UNABLE TO CONNECT WITH SQL SERVER!") +
             QStringLiteral("\r\n") + server.error().description);
        return false;
    }
    // The bar counts the rows sent; nothing else of the window runs meanwhile.
    BarProgress progress(m_window.progressBar(), nullptr,
                         {.atEnd = BarProgressOptions::End::Empty,
                          .showOnReport = true,
                          .events = BarProgressOptions::Events::None});
    // The first callback lets the user decide whether to go on when columns are missing in the
    // server table; the second shows a failure in the plain box. Both run inside the call, so the
    // progress object and the connection are still alive while a box is open.
    auto outcome = exportToServerTable(
        shownTable, table, name, *server,
        [](const QStringList&) {
            return messageBox().askYesNo(text(SheetExportMessage::MissingColumns,
                                              "SOME FIELDS ARE NOT FOUND IN SQL TABLE, CONTINUE?"));
        },
        [](const Error& failure) { showPlainMessage(exports::writerFailureText(failure)); }, progress);
    if (!outcome) {
        logError(QStringLiteral("CHECKDATA-EXPORT"), outcome.error());
        tell(QStringLiteral("ERROR#%1\r%2").arg(outcome.error().number).arg(outcome.error().description),
             MessageIcon::Critical);
        return false;
    }
    // Declining is neither an error nor a success: nothing is logged or told, and false keeps
    // exportData() from reporting an export.
    if (outcome->declined) return false;
    tell(text(SheetExportMessage::DataExported, "DATA EXPORTED."));
    return true;
}

} // namespace vendrel
