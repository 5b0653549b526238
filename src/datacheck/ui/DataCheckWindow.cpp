/*
 * Builds and runs a six-tab window for checking and managing read data. The constructor creates
 * the controls, places them from positions kept in twips, then applies language, settings and the
 * rules for a station, test-wise or sheet-wise window. Choosing a sheet resets the shared sheet
 * id, template and open value store and loads them again; the check commands then list, mark,
 * delete or change records through that store. A flag silences the tab signal while the code
 * switches tabs itself, and another stops the picture's scroll bars from driving each other in a
 * loop. Layout runs in two steps: the tops are settled from the controls' size hints first, and
 * the resize rules work from those tops afterwards.
 */
#include "datacheck/ui/DataCheckWindow.h"

#include "core/Database.h"
#include "core/ErrorLog.h"
#include "core/Language.h"
#include "core/LastSelections.h"
#include "core/MessageBox.h"
#include "core/PanelPassword.h"
#include "core/RunState.h"
#include "core/ui/BusyCursor.h"
#include "core/ui/FormUtilities.h"
#include "core/ui/InputBox.h"
#include "core/ui/LangCaption.h"
#include "datacheck/CheckKinds.h"
#include "datacheck/RecordChanges.h"
#include "datacheck/RecordView.h"
#include "datacheck/SheetLists.h"
#include "datacheck/ValueCorrection.h"
#include "datacheck/ui/DataWindowTabs.h"
#include "datacheck/ui/MarksMergeFrame.h"
#include "datacheck/ui/MergeFrameParts.h"
#include "datacheck/ui/ReadDataMergeFrame.h"
#include "datacheck/ui/RecordListModel.h"
#include "datacheck/ui/WorkbookMergeFrame.h"
#include "reading/SheetPictures.h"
#include "shell/Extension.h"
#include "shell/MainWindow.h"
#include "shell/PreferencesRequest.h"
#include "shell/ShellActions.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QProxyStyle>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QResizeEvent>
#include <QScopedValueRollback>
#include <QScrollArea>
#include <QScrollBar>
#include <QShowEvent>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include <functional>

namespace vendrel {

namespace {

// Twips of the design sizes to pixels (15 twips a pixel on a 96-dpi screen).
int px(int twips)
{
    // Integer division drops the remainder, so 360 twips give 24 pixels and 7780 give 518, not
    // 519. Sizes below 15 twips become 0.
    return twips / 15;
}

// Holds the window that openWindow hands out. It is returned by reference so that the constructor
// and destructor can set it, and the QPointer turns null by itself if the window is deleted.
QPointer<DataCheckWindow>& current()
{
    static QPointer<DataCheckWindow> window;
    return window;
}

// The object name is part of the contract: applyLanguage finds several of these labels again by
// it. The characters are copied into the name, so the pointer need only live for the call, as with
// the temporary passed in buildLaterTab.
QLabel* label(const char* name, const QString& text, QWidget* parent)
{
    auto* l = new QLabel(text, parent);
    l->setObjectName(QLatin1String(name));
    return l;
}

// The tab strip's look: the platform's own, with the narrower room beside a
// tab's caption that the window's design allows for its six tabs.
class TabStripStyle final : public QProxyStyle
{
public:
    int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override
    {
        // The value is the extra width of a whole tab, not of each side. It feeds the tab bar's
        // size hint, from which placeControls works out where the progress bar may start.
        if (metric == PM_TabBarTabHSpace) return 12;
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
};

// The value grid's editor: on a station the form number takes digits only.
// A cell typed over with the text it held is an edit all the same (the
// model, unchanged, tells nobody): retyping a repeated read's own form
// number makes it the primary read.
class ValueEditorDelegate : public QStyledItemDelegate
{
public:
    // The callback is run for a cell that was retyped with its old text; edits that change the
    // text reach the window through the model's own signal instead.
    ValueEditorDelegate(std::function<void(const QModelIndex&)> retyped, QObject* parent)
        : QStyledItemDelegate(parent), m_retyped(std::move(retyped))
    {
    }
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override
    {
        const auto* line = qobject_cast<QLineEdit*>(editor);
        // The comparison has to come before the base call, because afterwards the model holds the
        // editor's text and the two would match on every edit. With "0012" in the cell, typing
        // "0012" again sets this flag, while typing "0013" leaves it false and the model reports
        // the change. Opening and leaving the editor untouched does neither, since the line is
        // then not modified.
        const bool retyped =
            line && line->isModified() && line->text() == index.data(Qt::EditRole).toString();
        QStyledItemDelegate::setModelData(editor, model, index);
        // Runs after the base class has stored the value, so the callback sees the cell in its
        // final state.
        if (retyped) m_retyped(index);
    }
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override
    {
        QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
        auto* line = qobject_cast<QLineEdit*>(editor);
        // Column 1 of the same row tells what kind of row it is; only rows reading "Info" there
        // are restricted, and only on a station. Other editors than a line edit are left as they
        // are.
        if (line && runState().install.station &&
            index.sibling(index.row(), 1).data().toString() == QLatin1String("Info")) {
            // The validator matches the whole text, so "12a" is refused, while the star lets the
            // operator empty the cell. The expression is static and shared by all editors; the
            // validator belongs to the line edit and goes with it.
            static const QRegularExpression digits(QStringLiteral("[0-9]*"));
            line->setValidator(new QRegularExpressionValidator(digits, line));
        }
        return editor;
    }

private:
    std::function<void(const QModelIndex&)> m_retyped;
};

// Makes names in the form of a control array, such as "DataComboSHEET(0)". applyLanguage builds
// the same names to find the labels, so both sides must keep using this function.
QString indexed(const char* name, int index)
{
    return QStringLiteral("%1(%2)").arg(QLatin1String(name)).arg(index);
}

} // namespace

// The order of the calls at the end matters. Placing follows the font, because it relies on size
// hints that the font changes. Settings come before the mode, which asks them which checks to
// offer. Language also comes before the mode, because the mode replaces some captions, and the
// other way round those would be overwritten.
DataCheckWindow::DataCheckWindow(FormType formType, QWidget* parent) : QWidget(parent), m_formType(formType)
{
    setObjectName(QStringLiteral("CHECKDATA"));
    setWindowTitle(QStringLiteral("MANAGE DATA"));
    // Closing destroys the window, so nobody may keep a plain pointer to it past close().
    setAttribute(Qt::WA_DeleteOnClose);
    // A second window simply takes the place of the first as the one openWindow returns.
    current() = this;
    // Kept as a member function object and handed on by storeAccess, so the connection is opened
    // only when a store needs it. It captures nothing and stays valid on its own.
    openReadDataServer = []() -> Result<Connection> {
        ConnectionTarget exchange;
        auto server = database().openExchangeServer(exchange);
        if (!server) {
            // The prepared message replaces the raw description when there is one; an empty
            // message falls back to the description. The error number is kept in both cases.
            const QString shown = Database::connectionFailureMessage(server.error());
            return Error(server.error().number, shown.isEmpty() ? server.error().description : shown);
        }
        return server;
    };
    askOpenFile = [this](const QString& caption, const QString& filter) {
        return QFileDialog::getOpenFileName(this, caption, QString(), filter, nullptr,
                                            fileDialogOptions(filter));
    };
    askText = inputBox(this);
    openFile = [](const QString& file) { QDesktopServices::openUrl(QUrl::fromLocalFile(file)); };

    // This already places the controls once, but with the default font; the call after
    // applyStandardFont corrects the places for the new text sizes.
    buildWindow();
    applyStandardFont(this);
    placeControls();
    applyLanguage();
    loadSettings();
    setUpForMode();
}

DataCheckWindow::~DataCheckWindow()
{
    // The test keeps an older window that closes late from wiping the pointer of a newer one.
    if (current() == this) current() = nullptr;
}

// Returns null when no such window is open.
DataCheckWindow* DataCheckWindow::openWindow()
{
    return current();
}

// ---- Building ----------------------------------------------------------------

void DataCheckWindow::buildWindow()
{
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);

    // The controls keep the places they are given: the window's resize fits
    // the tab control, the button strip and the check tab to its size.
    m_tabs = new QTabWidget(this);
    m_tabs->setObjectName(QStringLiteral("SSTab1"));
    // The order of these calls must follow the tab constants: tabPage files each frame in the next
    // free slot, and placeControls takes slot 0 for the check frame and the others by position.
    m_tabs->addTab(tabPage(buildCheckTab()), QStringLiteral("CHECK DATA"));
    m_tabs->addTab(tabPage(buildLaterTab(DataTab, QStringLiteral("The data view and the sheet-data export"))),
                   QStringLiteral("EXTRACT DATA"));
    m_tabs->addTab(tabPage(buildLaterTab(UploadTab, QStringLiteral("Uploading and downloading read data"))),
                   QStringLiteral("UPLOAD DATA"));
    m_tabs->addTab(tabPage(buildFieldsTab()), QStringLiteral("FIELDS SETTING"));
    m_tabs->addTab(tabPage(buildOutputTab()), QStringLiteral("OUTPUT SETTING"));
    m_tabs->addTab(tabPage(buildMergeTab()), QStringLiteral("MERGE DATA"));
    // The six tabs take the window's 8-point type and a narrow room beside
    // their captions, so that they end left of the progress caption and bar,
    // which stand at their design place over the tab strip.
    QTabBar* tabStrip = m_tabs->tabBar();
    QFont tabFont = tabStrip->font();
    tabFont.setFamily(QStringLiteral("MS Sans Serif"));
    tabFont.setPointSize(8);
    tabStrip->setFont(tabFont);
    // setStyle does not take ownership, so the tab strip is made the parent and the style is
    // deleted along with it.
    auto* tabStyle = new TabStripStyle;
    tabStyle->setParent(tabStrip);
    tabStrip->setStyle(tabStyle);

    m_header = label("Label(0)", QStringLiteral("ZOZE DAVOZO > MANAGE DATA PANEL"), this);
    QFont bold = m_header->font();
    bold.setBold(true);
    m_header->setFont(bold);
    m_header->setForegroundRole(QPalette::Highlight);
    m_message = label("Label3", QString(), this);
    m_message->setStyleSheet(QStringLiteral("color: red"));
    m_progressLabel = label("Label2(3)", QStringLiteral("PROGRESS"), this);
    m_progress = new QProgressBar(this);
    m_progress->setObjectName(QStringLiteral("ProgressBar1"));
    m_progress->setTextVisible(false);
    m_progress->setValue(0);

    m_buttonStrip = new QWidget(this);
    m_buttonStrip->setObjectName(QStringLiteral("FrameBTN"));
    m_help = new QToolButton(m_buttonStrip);
    m_help->setObjectName(QStringLiteral("imgHelp"));
    m_help->setText(QStringLiteral("?"));
    m_help->setToolTip(QStringLiteral("Help"));
    m_settingsIcon = new QToolButton(m_buttonStrip);
    m_settingsIcon->setObjectName(QStringLiteral("ImageSettings"));
    m_settingsIcon->setText(QStringLiteral("\u2699"));
    m_settingsIcon->setToolTip(QStringLiteral("Settings"));
    m_clear = new QPushButton(QStringLiteral("&CLEAR"), m_buttonStrip);
    m_clear->setObjectName(QStringLiteral("Command1(6)"));
    m_close = new QPushButton(QStringLiteral("X"), m_buttonStrip);
    m_close->setObjectName(QStringLiteral("cmdClose"));
    m_help->setGeometry(px(120), 0, px(360), px(360));
    m_settingsIcon->setGeometry(px(600), 0, px(360), px(360));
    m_clear->setGeometry(px(1050), 0, px(1125), px(360));
    m_close->setGeometry(px(2280), 0, px(375), px(360));
    // The header's controls lie over the tab control's strip, beside its tabs.
    for (QWidget* over :
         {static_cast<QWidget*>(m_header), static_cast<QWidget*>(m_message),
          static_cast<QWidget*>(m_progressLabel), static_cast<QWidget*>(m_progress), m_buttonStrip})
        over->raise();
    // Needs every control above to exist, since it reads their size hints and sets their geometry.
    placeControls();

    // Connected only after the tabs were added: adding the first tab already changes the current
    // tab, and onTabChanged would then run on a half-built window.
    connect(m_tabs, &QTabWidget::currentChanged, this, &DataCheckWindow::onTabChanged);
    connect(m_help, &QToolButton::clicked, this, &DataCheckWindow::onHelpIcon);
    connect(m_settingsIcon, &QToolButton::clicked, this, &DataCheckWindow::onSettingsIcon);
    connect(m_clear, &QPushButton::clicked, this, &DataCheckWindow::onClear);
    connect(m_close, &QPushButton::clicked, this, [this] {
        // A sheet-wise window came from a tile of the home screen (or over
        // the reading window): its Close brings the home screen back. A
        // test-wise one goes back to the results window beneath it.
        if (m_formType == FormType::SheetWise) MainWindow::showHomeScreen();
        close();
    });
}

// Puts the frame inside a plain page. The tab control stretches the page to its own size, while
// the frame in it keeps the geometry that placeControls gives it.
QWidget* DataCheckWindow::tabPage(QWidget* frame)
{
    auto* page = new QWidget;
    page->setObjectName(frame->objectName() + QStringLiteral("Page"));
    frame->setParent(page);
    // Takes the first empty slot, so the slot number equals the order in which the tabs were
    // built.
    for (size_t i = 0; i < m_frames.size(); ++i)
        if (!m_frames[i]) {
            m_frames[i] = frame;
            break;
        }
    return page;
}

QWidget* DataCheckWindow::buildCheckTab()
{
    auto* frame = new QWidget;
    frame->setObjectName(QStringLiteral("FrameCHECK"));

    // Above the record list: the choice, the check and its commands; the
    // list starts below them and keeps its width.
    m_checkChoice = new QWidget(frame);
    m_checkChoice->setObjectName(QStringLiteral("CheckChoice"));
    QWidget* left = m_checkChoice;
    auto* form = new QGridLayout(left);
    form->setContentsMargins(0, 0, 0, 0);
    form->setVerticalSpacing(3);
    form->addWidget(label("LabelSHEET(0)", QStringLiteral("SHEET LAYOUT"), left), 0, 0, 1, 2);
    auto* sheets = new QComboBox(left);
    sheets->setObjectName(indexed("DataComboSHEET", 0));
    m_sheetLists[0] = sheets;
    form->addWidget(sheets, 1, 0, 1, 2);
    form->addWidget(label("LabelFilter", QStringLiteral("FILTER"), left), 2, 0);
    m_filter = new QComboBox(left);
    m_filter->setObjectName(QStringLiteral("DataComboFilter"));
    form->addWidget(m_filter, 3, 0, 1, 2);
    form->addWidget(label("Label4", QStringLiteral("BLOCK"), left), 4, 0);
    form->addWidget(label("Label5", QStringLiteral("VALUE"), left), 4, 1);
    m_block = new QComboBox(left);
    m_block->setObjectName(QStringLiteral("DataComboBLK"));
    m_block->setEnabled(false);
    form->addWidget(m_block, 5, 0);
    m_value = new QLineEdit(left);
    m_value->setObjectName(QStringLiteral("TextVal"));
    m_value->setEnabled(false);
    form->addWidget(m_value, 5, 1);
    // The index of a command is what onCheckCommand switches on: 0 searches, 1 marks or deletes, 2
    // blanks a value, 3 removes digits. The last two are created further down because they sit
    // below the value grid.
    m_checkCommands[0] = new QPushButton(QStringLiteral("SEARCH"), left);
    m_checkCommands[1] = new QPushButton(QStringLiteral("MARK INVALID"), left);
    form->addWidget(m_checkCommands[0], 6, 0);
    form->addWidget(m_checkCommands[1], 6, 1);
    m_checkDelete = new QCheckBox(QStringLiteral("Delete"), left);
    m_checkDelete->setObjectName(QStringLiteral("CheckDel"));
    form->addWidget(m_checkDelete, 7, 0);
    m_compact = label("lblCompact", QStringLiteral("Compact Value Database"), left);
    m_compact->setStyleSheet(QStringLiteral("color: #1a5fb4; text-decoration: underline"));
    m_compact->setCursor(Qt::PointingHandCursor);
    // A label has no click signal, so eventFilter watches it and treats a mouse release on it as
    // the command.
    m_compact->installEventFilter(this);
    m_compact->setWordWrap(true);
    form->addWidget(m_compact, 7, 1);
    m_selectAll = new QCheckBox(QStringLiteral("Select All"), left);
    m_selectAll->setObjectName(QStringLiteral("CheckALL"));
    form->addWidget(m_selectAll, 8, 0);
    m_count = label("LabelCNT", QStringLiteral("0/0"), left);
    m_count->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    form->addWidget(m_count, 8, 1);

    m_records = new RecordListModel(this);
    m_list = new QTableView(frame);
    m_list->setObjectName(QStringLiteral("ListViewDATA"));
    m_list->setModel(m_records);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->verticalHeader()->hide();
    m_list->verticalHeader()->setDefaultSectionSize(m_list->fontMetrics().height() + 4);
    m_list->horizontalHeader()->setSectionsClickable(true);
    m_list->horizontalHeader()->setHighlightSections(false);
    m_list->horizontalHeader()->setStretchLastSection(true);
    m_list->setShowGrid(false);
    m_list->setAlternatingRowColors(true);

    // Over the value grid: what it shows.
    m_gridOptions = new QWidget(frame);
    auto* options = new QHBoxLayout(m_gridOptions);
    options->setContentsMargins(0, 0, 0, 0);
    m_filtered = new QCheckBox(QStringLiteral("Filtered"), m_gridOptions);
    m_filtered->setObjectName(QStringLiteral("CheckFiltered"));
    m_update = new QCheckBox(QStringLiteral("Update"), m_gridOptions);
    m_update->setObjectName(QStringLiteral("CheckUpdate"));
    options->addWidget(m_filtered);
    options->addWidget(m_update);
    options->addStretch(1);
    // The grid's caption: the form shown.
    m_gridCaption = label("DataGridVALCaption", QString(), frame);
    QFont captionFont = m_gridCaption->font();
    captionFont.setBold(true);
    m_gridCaption->setFont(captionFont);
    m_values = new QStandardItemModel(this);
    m_valueGrid = new QTableView(frame);
    m_valueGrid->setObjectName(QStringLiteral("DataGridVAL"));
    m_valueGrid->setModel(m_values);
    // The delegate passes an index while onValueEdited takes an item, hence the conversion. An
    // edit arrives there either this way or through itemChanged, as the two cases exclude each
    // other.
    m_valueGrid->setItemDelegate(new ValueEditorDelegate(
        [this](const QModelIndex& cell) { onValueEdited(m_values->itemFromIndex(cell)); }, m_valueGrid));
    m_valueGrid->verticalHeader()->hide();
    m_valueGrid->verticalHeader()->setDefaultSectionSize(m_valueGrid->fontMetrics().height() + 6);
    m_valueGrid->horizontalHeader()->setStretchLastSection(true);
    m_valueGrid->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                                 QAbstractItemView::AnyKeyPressed);
    m_checkCommands[3] = new QPushButton(QStringLiteral("Remove 1,2,3 and 4"), frame);
    m_checkCommands[2] = new QPushButton(QStringLiteral("Replace Value with Blank"), frame);

    // The sheet image: the area that grows with the window, with its own
    // scroll bars beside it.
    m_sheetPicture = new QScrollArea(frame);
    m_sheetPicture->setObjectName(QStringLiteral("PictureSHEETBASE"));
    m_sheetPicture->setBackgroundRole(QPalette::Dark);
    m_sheetPicture->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // The area's own bars are hidden but still do the moving; the two bars created below stand
    // outside the area and are coupled to them.
    m_sheetPicture->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_sheetPicture->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_sheetImage = new QLabel;
    m_sheetImage->setObjectName(QStringLiteral("ImageSHEET"));
    m_sheetImage->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_sheetPicture->setWidget(m_sheetImage);
    m_sheetPicture->setWidgetResizable(false);
    m_horizontalBar = new QScrollBar(Qt::Horizontal, frame);
    m_horizontalBar->setObjectName(QStringLiteral("HScroll1"));
    m_verticalBar = new QScrollBar(Qt::Vertical, frame);
    m_verticalBar->setObjectName(QStringLiteral("VScroll1"));
    // The bars count twips (small step 100, large 500); fitSheetImage sets
    // their reach, and their value moves the picture in the box.
    for (auto [own, inner] : {std::pair{m_horizontalBar, m_sheetPicture->horizontalScrollBar()},
                              std::pair{m_verticalBar, m_sheetPicture->verticalScrollBar()}}) {
        // With an empty range the bars cannot move until fitSheetImage has given them a reach for
        // the picture shown.
        own->setRange(0, 0);
        own->setSingleStep(100);
        own->setPageStep(500);
        const bool vertical = own == m_verticalBar;
        // Moves the picture when the operator moves the outer bar. The picture's size is read at
        // that moment, not when connecting, because the image changes with each record.
        connect(own, &QScrollBar::valueChanged, this, [this, own, inner, vertical](int value) {
            // Setting one bar fires the signal of the other, which would convert the value back
            // and set the first again. The conversion between twips and picture pixels may not
            // return the same number, so the echo has to be cut here.
            if (m_movingPicture) return;
            // The rollback restores the flag on leaving the handler, so no path can leave it set
            // and the bars dead.
            const QScopedValueRollback moving(m_movingPicture, true);
            const int picture = vertical ? m_image.height() : m_image.width();
            inner->setValue(pictureShift(value, own->maximum(), picture));
        });
        // The other direction: when the area scrolls by itself, the outer bar follows.
        connect(inner, &QScrollBar::valueChanged, this, [this, own, vertical](int shift) {
            if (m_movingPicture) return;
            const QScopedValueRollback moving(m_movingPicture, true);
            const int picture = vertical ? m_image.height() : m_image.width();
            own->setValue(pictureBarValue(shift, own->maximum(), picture));
        });
    }
    m_pictureLine = new QWidget(frame);
    auto* imageLine = new QHBoxLayout(m_pictureLine);
    imageLine->setContentsMargins(0, 0, 0, 0);
    m_stretch = new QCheckBox(QStringLiteral("Stretch Image"), m_pictureLine);
    m_stretch->setObjectName(QStringLiteral("chkStretch"));
    imageLine->addWidget(m_stretch);
    m_imagePath = label("LabelSPath", QString(), m_pictureLine);
    m_imagePath->setTextInteractionFlags(Qt::TextSelectableByMouse);
    imageLine->addWidget(m_imagePath, 1);
    for (QCheckBox* option : {m_filtered, m_update, m_stretch})
        option->setChecked(true);

    // Names and connects all four commands at once. The index is captured by value, so each button
    // keeps its own number after the loop ends.
    for (int i = 0; i < 4; ++i) {
        m_checkCommands[size_t(i)]->setObjectName(indexed("CommandCHECKDATA", i));
        connect(m_checkCommands[size_t(i)], &QPushButton::clicked, this, [this, i] { onCheckCommand(i); });
    }
    // The activated signal comes only from the operator's pick, and also when the same entry is
    // picked again. Code that sets the index, as fillSheetList, onClear and a failed choice do,
    // therefore does not start a load.
    connect(sheets, &QComboBox::activated, this, [this] { onSheetChosen(CheckTab); });
    connect(m_filter, &QComboBox::activated, this, &DataCheckWindow::onCheckKindChosen);
    // Using clicked rather than toggled means that only the operator's click changes the whole
    // list, not code that sets the box.
    connect(m_selectAll, &QCheckBox::clicked, this, &DataCheckWindow::onSelectAll);
    connect(m_records, &RecordListModel::checkedCountChanged, this, &DataCheckWindow::onCountChanged);
    connect(m_list, &QTableView::clicked, this, [this](const QModelIndex& index) {
        showRecord(index.data(RecordListModel::TagRole).toString());
    });
    // Shows the same record again under the new option; m_viewTag remembers which one is on view.
    connect(m_filtered, &QCheckBox::clicked, this, [this] { showRecord(m_viewTag); });
    connect(m_update, &QCheckBox::clicked, this, [this] { showRecord(m_viewTag); });
    connect(m_stretch, &QCheckBox::clicked, this, &DataCheckWindow::fitSheetImage);
    connect(m_values, &QStandardItemModel::itemChanged, this, &DataCheckWindow::onValueEdited);
    connect(m_list->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int column) {
        // The model decides the direction, so the indicator is set from its sortOrder after the
        // sort and not before.
        m_records->sortByColumnClick(column);
        m_list->horizontalHeader()->setSortIndicatorShown(true);
        m_list->horizontalHeader()->setSortIndicator(column, m_records->sortOrder());
    });
    return frame;
}

// ---- Places ------------------------------------------------------------------

namespace {

// Each of the four numbers is rounded down by itself: left 3720 and width 3975 become x 248 and
// width 265.
QRect pixels(const TwipRect& box)
{
    return QRect(px(box.left), px(box.top), px(box.width), px(box.height));
}

// Going to twips and back returns the same pixel count, but the other way loses the remainder:
// 7780 twips become 518 pixels, and those give 7770 twips.
int twips(int pixels)
{
    return pixels * 15;
}

} // namespace

void DataCheckWindow::placeControls()
{
    // Heights and several widths come from size hints instead of fixed numbers, so a longer
    // translation or a larger font widens the control rather than cutting its text.
    const int headerHeight = m_header->sizeHint().height();
    m_header->setGeometry(px(150), px(120), std::max(px(3630), m_header->sizeHint().width()), headerHeight);
    // The progress bar lies over the tab control's strip, right of its tabs:
    // where the tabs' captions run past its design left, it moves right.
    const int progressLeft =
        std::max(px(8760), px(m_places.tabs.left) + m_tabs->tabBar()->sizeHint().width() + px(120));
    m_progressLabel->setGeometry(progressLeft, px(120),
                                 std::max(px(960), m_progressLabel->sizeHint().width()),
                                 m_progressLabel->sizeHint().height());
    // Shares its left edge with the caption above it, so both move together when the tabs need
    // more room. The design edge is 584 pixels; with the tabs starting at 0 and 600 pixels wide,
    // the edge becomes 600 plus 8, that is 608.
    m_progress->setGeometry(progressLeft, px(360), px(2655), px(225));
    m_buttonStrip->setGeometry(pixels(m_places.buttonStrip));
    // The message stands right of the progress caption, up to the strip.
    const int messageLeft = std::max(px(10200), m_progressLabel->geometry().right() + px(120));
    // The width is what remains up to the button strip, but at least 7 pixels, so a narrow window
    // cannot produce a negative width.
    m_message->setGeometry(messageLeft, 0, std::max(px(105), px(m_places.buttonStrip.left) - messageLeft),
                           m_message->sizeHint().height());
    m_tabs->setGeometry(pixels(m_places.tabs));

    // The tab frames lie where the tab control's pages begin, or lower.
    QPoint page;
    // The offset of the page inside the tab control is taken only once the control is visible;
    // until then it counts as zero.
    if (QWidget* current = m_tabs->currentWidget(); current && m_tabs->isVisible())
        page = current->mapTo(m_tabs, QPoint());
    for (size_t i = 0; i < m_frames.size(); ++i) {
        const TwipRect& box = i == 0 ? m_places.checkFrame : m_places.otherFrames[i - 1];
        // The places are measured from the tab control, the frame's geometry from its page, so the
        // page's offset is taken off. If the page starts lower than the design place, say at 30
        // with the place at 24, the result of -6 is raised to 0 and the frame begins at the page's
        // edge.
        m_frames[i]->setGeometry(std::max(0, px(box.left) - page.x()), std::max(0, px(box.top) - page.y()),
                                 px(box.width), px(box.height));
    }

    // The check tab. The record list and the value grid start below what
    // stands over them; the rules keep those tops.
    settleTops();
    m_checkChoice->setGeometry(px(120), 0, px(3495), m_checkChoice->sizeHint().height());
    m_list->setGeometry(pixels(m_places.recordList));
    const int optionsHeight = m_gridOptions->sizeHint().height();
    m_gridOptions->setGeometry(px(3720), 0, px(3975), optionsHeight);
    // settleTops computes the caption's top with the same formula to find where the grid may
    // begin. Both must be changed together, or the caption and the grid overlap.
    const int captionTop = std::max(px(360), optionsHeight + 2);
    m_gridCaption->setGeometry(px(3720), captionTop, px(3975), m_gridCaption->sizeHint().height());
    m_valueGrid->setGeometry(pixels(m_places.valueGrid));
    // Index 3 takes the place for removing digits and index 2 the place for blanking, matching the
    // captions and not the numeric order.
    m_checkCommands[3]->setGeometry(pixels(m_places.removeDigits));
    m_checkCommands[2]->setGeometry(pixels(m_places.blankValue));
    m_pictureLine->setGeometry(px(7780), 0, px(m_places.sheetPicture.width),
                               m_pictureLine->sizeHint().height());
    m_sheetPicture->setGeometry(pixels(m_places.sheetPicture));
    m_horizontalBar->setGeometry(pixels(m_places.horizontalBar));
    m_verticalBar->setGeometry(pixels(m_places.verticalBar));
}

void DataCheckWindow::settleTops()
{
    // Compares with a fresh set of design places, not with the current ones, so a top that was
    // pushed down can come up again when the controls above get smaller.
    const DataWindowPlaces design;
    // Leaves 4 pixels under the choice block. A block 200 pixels high asks for 204 pixels, or 3060
    // twips, and that is used only if the design top is smaller.
    m_places.recordList.top = std::max(design.recordList.top, twips(m_checkChoice->sizeHint().height() + 4));
    const int captionTop = std::max(px(360), m_gridOptions->sizeHint().height() + 2);
    m_places.valueGrid.top =
        std::max(design.valueGrid.top, twips(captionTop + m_gridCaption->sizeHint().height()));
}

void DataCheckWindow::layOutControls()
{
    // Must run before the layout rules, which take the two tops as given and fit the heights below
    // them.
    settleTops();
    const DataWindowLayoutOutcome outcome =
        layOutDataWindow(isVisible() && !isMinimized(), twips(width()), twips(height()), m_places);
    // When the rules decline, for instance for a window they are told is hidden or minimized, the
    // controls stay where they were.
    if (!outcome.laidOut) return;
    placeControls();
    // A failure inside the rules does not stop the layout: the places they reached are applied
    // first, and only the last failure is logged.
    if (outcome.lastFailure) logError(QStringLiteral("CHKDATA-RESIZE"), *outcome.lastFailure);
}

QWidget* DataCheckWindow::buildLaterTab(int tab, const QString& what)
{
    static const char* frames[] = {"FrameCHECK",  "FrameDATA",   "FrameUPLOAD",
                                   "FrameFIELDS", "FrameOUTPUT", "FrameMergeData"};
    // The frame's name comes from the tab number, so the table above must keep the order of the
    // tab constants.
    auto* frame = new QWidget;
    frame->setObjectName(QLatin1String(frames[tab]));
    auto* layout = new QVBoxLayout(frame);
    layout->setContentsMargins(px(120), px(120), px(120), px(120));
    if (tab <= OutputTab) {
        auto* row = new QHBoxLayout;
        row->addWidget(
            label(indexed("LabelSHEET", tab).toLatin1().constData(), QStringLiteral("SHEET LAYOUT:"), frame));
        auto* sheets = new QComboBox(frame);
        sheets->setObjectName(indexed("DataComboSHEET", tab));
        sheets->setMinimumWidth(px(4000));
        // Registering the list under its tab number is what makes fillSheetList, onSheetChosen,
        // storeChoice and onClear work for this tab without further code.
        m_sheetLists[size_t(tab)] = sheets;
        row->addWidget(sheets);
        if (tab == DataTab) {
            m_duplexMerge = new QPushButton(QStringLiteral("MERGE DATA"), frame);
            m_duplexMerge->setObjectName(QStringLiteral("cmdMergeData"));
            m_duplexMerge->setToolTip(
                QStringLiteral("Merge the second side of a duplex sheet into the first"));
            row->addWidget(m_duplexMerge);
            connect(m_duplexMerge, &QPushButton::clicked, this, &DataCheckWindow::mergeDuplexData);
        }
        row->addStretch(1);
        layout->addLayout(row);
        connect(sheets, &QComboBox::activated, this, [this, tab] { onSheetChosen(tab); });
    }
    // The data view's and the upload tab's panels come from their modules when the program has them.
    QWidget* panel = nullptr;
    // The factory receives a window that is still under construction: settings, language and mode
    // are applied later, so a panel can only connect to the window at this point, not read its
    // final state.
    if (tab == DataTab) {
        if (const DataViewTabFactory* factory = Extension<DataViewTabFactory>::get())
            panel = factory->makePanel(*this);
    } else if (tab == UploadTab) {
        if (const UploadTabFactory* factory = Extension<UploadTabFactory>::get())
            panel = factory->makePanel(*this);
    }
    // A missing factory and a factory that returns no panel end the same way, with the notice
    // below.
    if (panel) {
        layout->addWidget(panel, 1);
        return frame;
    }
    auto* later = new QLabel(what + QStringLiteral(" come in a later version of this window."), frame);
    later->setObjectName(QStringLiteral("LaterNotice") + QString::number(tab));
    later->setAlignment(Qt::AlignCenter);
    later->setStyleSheet(QStringLiteral("color: #606060"));
    layout->addWidget(later, 1);
    return frame;
}

void DataCheckWindow::applyLanguage()
{
    struct Caption
    {
        int number;
        QWidget* control;
    };
    // Pairs a caption number with its control. One number may serve several controls, as 80 and
    // 422 do, and the controls without a member are looked up by object name, so renaming one of
    // them silently leaves its caption untranslated.
    const Caption captions[] = {
        {3, m_header},
        {1280, m_selectAll},
        {80, m_checkDelete},
        {407, m_stretch},
        {1282, m_filtered},
        {408, m_update},
        {708, m_clear},
        {917, m_checkCommands[0]},
        {1279, m_checkCommands[1]},
        {1300, m_checkCommands[2]},
        {1301, m_checkCommands[3]},
        {987, m_progressLabel},
        {422, findChild<QLabel*>(QStringLiteral("Label4"))},
        {214, findChild<QLabel*>(QStringLiteral("Label5"))},
        {1278, findChild<QLabel*>(QStringLiteral("LabelFilter"))},
        {1281, m_compact},
        {422, findChild<QLabel*>(QStringLiteral("Label2(0)"))},
        {80, findChild<QPushButton*>(QStringLiteral("CommandDEL1"))},
        {80, findChild<QPushButton*>(QStringLiteral("CommandDEL2"))},
        {207, findChild<QLabel*>(QStringLiteral("Label1"))},
        {986, m_duplexMerge},
    };
    // Null entries are skipped: a lookup by name gives null when no such control was built.
    for (const Caption& c : captions)
        if (c.control) setLanguageCaption(c.number, c.control, QString());
    for (int tab = 0; tab <= OutputTab; ++tab)
        if (auto* l = findChild<QLabel*>(indexed("LabelSHEET", tab))) setLanguageCaption(19, l, QString());
    // The three merge frames are used without a null test, so they have to exist before this
    // method is called.
    m_readDataMerge->applyLanguage();
    m_marksMerge->applyLanguage();
    m_workbookMerge->applyLanguage();
}

void DataCheckWindow::loadSettings()
{
    // Reads the settings when the window is created and again after the preferences have been
    // opened from the settings icon.
    auto loaded = loadDataCheckSettings(runState().dataConnection);
    if (loaded) {
        m_settings = *loaded;
    } else {
        // The rows come with every upgraded database; a failed read keeps the
        // values the window had and is logged.
        logError(QStringLiteral("CHKDATA-SETTINGS"), loaded.error(), {});
    }
}

void DataCheckWindow::setUpForMode()
{
    // Fits the window to one of three situations: a station, a test-wise window or a sheet-wise
    // one. Station rules win over the form type when the tabs are chosen.
    RunState& rs = runState();
    const bool station = rs.install.station;
    const bool testWise = m_formType == FormType::TestWise;
    // Replaces the header caption that applyLanguage has just set for every window.
    if (testWise) m_header->setText(languageText(981, QStringLiteral("ZER EVEDEZO > MANAGE DATA PANEL")));
    // The compact command shows only when none of the three conditions holds: no read store, not
    // started by the sibling program and not a station.
    m_compact->setVisible(!rs.install.readStore && !rs.startedBySibling && !station);

    // Each entry carries its kind as item data, and chosenCheckKind reads that. The position in
    // the list means nothing, because the kinds offered differ between installations.
    for (const CheckKindEntry& e : offeredCheckKinds(station, m_settings.keyLengthSet()))
        m_filter->addItem(e.name, e.kind);
    m_filter->setCurrentIndex(0);

    // Hiding tabs and setting the current one both fire the tab signal. Without this flag the
    // window would set up tabs, or ask for the password, in the middle of the loops below.
    m_settingUpTab = true;
    if (station) {
        rs.loginBranchId = stationBranchId();
        // The box is hidden but stays checked, so code that reads it finds deletion chosen, in
        // line with the DELETE caption given to the command.
        m_checkDelete->setChecked(true);
        m_checkDelete->hide();
        m_checkCommands[1]->setText(languageText(80, QStringLiteral("DELETE")));
        m_checkCommands[2]->hide();
        m_checkCommands[3]->hide();
        for (int tab = 0; tab <= MergeTab; ++tab) {
            const bool shown = tab == CheckTab || tab == UploadTab;
            m_tabs->setTabEnabled(tab, shown);
            m_tabs->setTabVisible(tab, shown);
        }
    } else {
        for (int tab = 0; tab <= MergeTab; ++tab) {
            // A sheet-wise window shows all six tabs, a test-wise one just the check and merge
            // tabs.
            const bool shown = !testWise || tab == CheckTab || tab == MergeTab;
            m_tabs->setTabEnabled(tab, shown);
            m_tabs->setTabVisible(tab, shown);
        }
    }
    // Has to come after the loops, which would enable these tabs again. Only the value 1 closes
    // them, whereas onTabChanged asks for the password on the check tab for every value other than
    // 0.
    if (rs.panelPasswordProtected == 1)
        for (int tab : {UploadTab, FieldsTab, OutputTab})
            m_tabs->setTabEnabled(tab, false);
    // The merge tab asks for nothing on opening: the check tab may want the
    // panel password first. A station has no merge tab.
    m_readDataMerge->selectKind(testWise ? ReadDataMergeKind::TestToTest : ReadDataMergeKind::FileToFile);
    // The check tab is the opening tab of a station; other windows open on the merge tab.
    const int opening = station ? CheckTab : MergeTab;
    m_tabs->setCurrentIndex(opening);
    m_settingUpTab = false;
    // Says that no tab has been set up yet, so a refused password has no tab to return to.
    m_shownTab = -1;
    // Called directly because the signal was silenced above, and would not come at all if the
    // opening tab was already the current one.
    onTabChanged(opening);
}

// ---- Tabs ----------------------------------------------------------------------

void DataCheckWindow::onTabChanged(int index)
{
    // Changes made by the code itself are ignored; the operator's own changes are handled here.
    if (m_settingUpTab) return;
    // Remembers the tab that was last set up. It is changed only after the password is settled, so
    // a refusal can still lead back to it.
    const int previous = m_shownTab;
    if (index == CheckTab && runState().panelPasswordProtected != 0) {
        if (!panelPasswordGranted(this)) {
            if (previous >= 0 && previous != CheckTab) {
                // The flag keeps the return from counting as a new visit, which would drop the
                // open store and fill the previous tab's list again.
                m_settingUpTab = true;
                m_tabs->setCurrentIndex(previous);
                m_settingUpTab = false;
                return;
            }
            // No other tab to go back to: the check tab stays, but its
            // commands need the password.
            m_shownTab = index;
            // Leaving here also skips setUpTab, so the sheet list is not filled. The next visit to
            // the tab asks for the password again.
            setCheckCommandsEnabled(false);
            return;
        }
        // Undoes the lock of an earlier refusal once the password has been accepted.
        setCheckCommandsEnabled(true);
    }
    m_shownTab = index;
    setUpTab(index);
}

void DataCheckWindow::setUpTab(int index)
{
    // The merge tab has no sheet list of this window and keeps the open store; only its test list
    // is renewed.
    if (index == MergeTab) {
        m_marksMerge->fillTestList();
        return;
    }
    // The next choice opens the chosen sheet's store afresh.
    m_store.reset();
    // Runs on every visit, so sheets added meanwhile appear in the list.
    fillSheetList(index);
}

void DataCheckWindow::fillSheetList(int tab)
{
    // The tab number is the index, so the method is only for tabs up to the output tab; a tab that
    // built no list is passed over.
    QComboBox* list = m_sheetLists[size_t(tab)];
    if (!list) return;
    RunState& rs = runState();
    const bool testWise = m_formType == FormType::TestWise;
    auto entries =
        testWise ? testWiseList(rs.dataConnection) : sheetWiseList(rs.dataConnection, rs.install.siteCode);
    // The query runs before the list is cleared, so a failure is reported and the old entries
    // stay.
    if (!entries) {
        tell(entries.error().description);
        return;
    }
    list->clear();
    // An entry that stands for no sheet gets an empty value, which onSheetChosen recognises. If
    // the last choice is no longer among the entries, the search gives -1 and nothing is selected.
    for (const SheetListEntry& e : *entries)
        list->addItem(e.text, e.bound ? QVariant(e.sheetId) : QVariant());
    // Only shows the last choice; the tab loads when the operator chooses.
    if (testWise)
        list->setCurrentIndex(list->findText(rs.GEXNMS));
    else
        list->setCurrentIndex(list->findData(lastSheetId().toLongLong()));
}

// Brings everything that depends on the chosen sheet back to its empty state, so that no record,
// block or value of the former sheet can be used with the next one.
void DataCheckWindow::clearChoice()
{
    // Zero means that no sheet is chosen, and furnishBlockList tests for it.
    m_sheetId = 0;
    m_store.reset();
    m_template.clear();
    m_records->clear();
    // An empty tag stands for no record.
    showRecord(QString());
    clearSettingsTabs();
    m_block->clear();
    m_block->setEnabled(false);
    m_value->clear();
    m_value->setEnabled(false);
    // Sent last, so that a listener who asks the window finds the choice already cleared.
    emit sheetChoiceCleared();
}

void DataCheckWindow::onSheetChosen(int tab)
{
    // Comes before all tests, so that picking an entry without a sheet, or a choice that fails
    // further down, also leaves nothing of the former sheet on view.
    clearChoice();
    QComboBox* list = m_sheetLists[size_t(tab)];
    // An entry that binds no sheet only clears: the remembered sheet and the
    // data database's reading template stay as they are.
    if (!list || list->currentIndex() < 0 || list->currentData().isNull()) return;
    RunState& rs = runState();
    m_sheetId = list->currentData().toLongLong();
    // The choice is also kept in the run state, outside this window.
    rs.GSHIDS = QString::number(m_sheetId);
    // Only the test-wise check tab records the test. Its id is taken from the entry's text, so the
    // form of that text matters to testIdOfEntry; fillSheetList later finds the entry again by the
    // stored name.
    if (tab == CheckTab && m_formType == FormType::TestWise) {
        rs.GEXIDS = QString::number(testIdOfEntry(list->currentText()));
        rs.GEXNMS = list->currentText();
    }
    // The data database's reading template follows the choice: emptied on
    // every tab and rebuilt for the chosen sheet but on the upload tab. A
    // row that cannot be written is passed over and the rows after it still
    // go in; the window keeps its own template either way.
    if (tab == UploadTab) {
        // An empty row set just empties the stored template. The upload tab needs nothing of what
        // follows, neither the blocks nor the window's own template.
        writeTemplateRowsPassingOverFailures(rs.dataConnection, {});
        return;
    }

    auto rows = loadCheckTemplate(rs.dataConnection, m_sheetId);
    // Written even when loading failed, then with no rows, so that the database does not keep the
    // template of the sheet chosen before.
    writeTemplateRowsPassingOverFailures(rs.dataConnection, rows ? *rows : std::vector<CheckTemplateRow>{});
    // A block query that fails reads as a sheet without blocks: the choice
    // says so and is undone, as for a layout that has none.
    if (!rows) {
        messageBox().warn(languageText(587, QStringLiteral("SHEET DATA NOT FOUND!")));
        // Setting the index in code does not count as a choice, so this does not start the method
        // again.
        list->setCurrentIndex(-1);
        list->setFocus();
        return;
    }
    // The rows may be moved only now, after they have been written to the database.
    m_template = std::move(*rows);

    if (tab == FieldsTab || tab == OutputTab) {
        // Each step that fails is passed over without a word and the next
        // one runs: a block list that cannot be read leaves the list empty.
        auto blockList = settingsBlockList(rs.dataConnection, m_sheetId, m_template);
        if (blockList) {
            for (const SettingsBlockRow& b : *blockList)
                m_settingsBlocks->addItem(b.label, b.block.blockId);
            // A combo box selects its first entry by itself when it is filled, so the selection is
            // taken away to make the operator choose a block.
            m_settingsBlocks->setCurrentIndex(-1);
            m_settingsBlocks->setEnabled(true);
        }
        const QString caption = QStringLiteral("[%1]").arg(m_sheetId);
        m_fieldsCaption->setText(caption);
        m_outputCaption->setText(caption);
        // Its result is dropped on purpose. Without a block list it runs with an empty one, and
        // the grid is still furnished afterwards.
        if (tab == OutputTab)
            (void)refreshOutputColumnRows(rs.dataConnection, m_sheetId, m_template,
                                          blockList ? *blockList : std::vector<SettingsBlockRow>{});
        furnishSettingsGrid(tab);
        return;
    }
    if (tab == CheckTab) {
        // Follows the same rules as onCheckKindChosen, because the operator may choose the kind
        // and the sheet in either order.
        const int kind = chosenCheckKind();
        if (kind != CheckKind::ShowAll) furnishBlockList();
        const CheckKindEntry* entry = checkKindEntry(kind);
        // A kind without an entry in the table leaves the value box closed.
        m_value->setEnabled(entry && entry->usesValue);
    }
}

// ---- Check tab ------------------------------------------------------------------

int DataCheckWindow::chosenCheckKind() const
{
    // With nothing selected the check falls back to showing all records, which needs neither block
    // nor value.
    return m_filter->currentIndex() < 0 ? CheckKind::ShowAll : m_filter->currentData().toInt();
}

void DataCheckWindow::onCheckKindChosen()
{
    // Block and value belong to the former kind and are dropped first; each is opened again only
    // if the new kind uses it.
    m_block->clear();
    m_block->setEnabled(false);
    m_value->clear();
    m_value->setEnabled(false);
    const int kind = chosenCheckKind();
    // Without a chosen sheet this call does nothing, and onSheetChosen fills the list later.
    if (kind != CheckKind::ShowAll) furnishBlockList();
    const CheckKindEntry* entry = checkKindEntry(kind);
    if (entry && entry->usesValue) m_value->setEnabled(true);
}

void DataCheckWindow::furnishBlockList()
{
    if (m_sheetId == 0) return;
    auto store = openStore();
    // openStore has already told the operator why, so no second message is given here.
    if (!store) return;
    auto names = firstReadBlocks(*store, m_sheetId, chosenCheckKind() == CheckKind::InvalidKeyLength);
    if (!names) {
        // The list stays empty and disabled; the operator is not asked to
        // read a statement's failure here, the log keeps it.
        logError(QStringLiteral("CHKDATA-BLOCKLIST"), names.error(), {});
        return;
    }
    // Cleared only after the names were read. Text and item data hold the same name; loadDataList
    // takes the data.
    m_block->clear();
    for (const QString& name : *names)
        m_block->addItem(name, name);
    // No block chosen until the operator picks one; choosing the kind again
    // empties the choice.
    m_block->setCurrentIndex(-1);
    m_block->setEnabled(true);
}

void DataCheckWindow::setCheckCommandsEnabled(bool enabled)
{
    // Covers all four commands, and with the list and Select All also switched off, nothing can be
    // searched, checked or changed until the password is given.
    for (QPushButton* b : m_checkCommands)
        b->setEnabled(enabled);
    m_selectAll->setEnabled(enabled);
    m_list->setEnabled(enabled);
}

void DataCheckWindow::onCheckCommand(int index)
{
    QComboBox* sheets = m_sheetLists[CheckTab];
    if (sheets->currentIndex() < 0) return;
    // Taken from this tab's list again, because a choice on another tab writes to the same member.
    // An entry without a sheet gives 0.
    m_sheetId = sheets->currentData().toLongLong();
    switch (index) {
    case 0:
        loadDataList(*m_records);
        break;
    case 1:
        deleteData(*m_records);
        break;
    case 2:
        // Commands 2 and 3 share one method, and the last argument tells them apart: 0 for
        // blanking the value, 1 for removing the digits.
        updateData(*m_records, 0);
        break;
    case 3:
        updateData(*m_records, 1);
        break;
    default:
        break;
    }
    // The record on view may have been changed, deleted or left out of the new list, so the view
    // is emptied after every command.
    showRecord(QString());
}

void DataCheckWindow::loadDataList(RecordListModel& list)
{
    BusyCursor wait;
    // The list may belong to another tab. Filter, block and value are read only on the check tab;
    // elsewhere all records are listed and all reads requested.
    const bool checkTab = m_tabs->currentIndex() == CheckTab;
    const int kind = checkTab ? chosenCheckKind() : CheckKind::ShowAll;
    // Empties the list before the store is opened, so a failure leaves an empty list and not the
    // records of the last search.
    list.setListing(recordColumns(m_formType, false), {}, false);
    // Used on every way out, so the count and the progress bar are right after a failure too.
    auto finish = [&] {
        if (checkTab) m_count->setText(QStringLiteral("0/%1").arg(list.rowCount()));
        m_progress->setValue(0);
    };
    auto store = openStore();
    if (!store) {
        finish();
        return;
    }
    RunState& rs = runState();
    RecordRequest request;
    request.sheetId = m_sheetId;
    request.kind = kind;
    request.allReads = !checkTab;
    request.block = checkTab ? m_block->currentData().toString() : QString();
    request.valueText = checkTab ? m_value->text() : QString();
    request.formIdLength = m_settings.formIdLength;
    request.sorterLength = m_settings.sorterLength;
    // The member link decides two things together: whether members are looked up and which
    // connection serves the lookup. Without it the data connection is used.
    request.registered.members = rs.memberLinkOn == 1;
    request.registered.db = request.registered.members ? rs.memberLinkConnection : rs.dataConnection;
    request.registered.memberModule = rs.GLINKMODID;
    auto listing = listRecords(*store, request);
    if (!listing) {
        messageBox().warn(listing.error().description);
        finish();
        return;
    }
    // A reference and not a copy, so that the records can be moved out of it below.
    std::vector<ReadRecord>& reads = listing->rows;
    const size_t rows = reads.size();
    // A progress bar whose minimum and maximum are both 0 shows an endless busy animation, so an
    // empty result leaves the maximum alone.
    if (rows > 0) {
        m_progress->setMaximum(int(rows));
        m_progress->setValue(0);
    }
    // The columns are set a second time, because only the finished query tells whether there are
    // block values to show.
    list.setListing(recordColumns(m_formType, listing->blockValues), {}, listing->blockValues);
    // The column widths belong to this window's table, which shows only its own model; another
    // tab's list sets its widths itself.
    if (&list == m_records) {
        for (int c = 0; c < list.columnCount(); ++c)
            m_list->setColumnWidth(c, px(list.columnWidthTwips(c)));
    }
    // The rows go in a piece at a time, the progress bar stepping and the
    // window painting between pieces; the operator's clicks wait until the
    // list is whole, so no command works on half a list.
    constexpr size_t Piece = 500;
    // With 1200 rows the pieces end at 500, 1000 and 1200, and the bar steps to the same numbers.
    for (size_t at = 0; at < rows; at += Piece) {
        const size_t end = std::min(rows, at + Piece);
        // The records are moved, not copied, so this part of the source is used up afterwards and
        // must not be read again.
        list.appendRecords(std::vector<ReadRecord>(std::make_move_iterator(reads.begin() + qsizetype(at)),
                                                   std::make_move_iterator(reads.begin() + qsizetype(end))));
        m_progress->setValue(int(end));
        // Held-back clicks and keys are not lost but delivered later. Painting, timers and other
        // events do run here, so their handlers can meet a list that is still growing.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
    // Needed once after the last piece, and also when there were no rows at all.
    list.finishAppending();
    finish();
}

void DataCheckWindow::onSelectAll()
{
    const int rows = m_records->rowCount();
    // Starts from nothing checked; the model's count signal then writes the real number through
    // onCountChanged. For an empty list the text simply stays "0/0".
    m_count->setText(QStringLiteral("0/%1").arg(rows));
    if (rows > 0) m_records->setAllChecked(m_selectAll->isChecked());
}

void DataCheckWindow::onCountChanged(int checked, int rows)
{
    m_count->setText(QStringLiteral("%1/%2").arg(checked).arg(rows));
}

bool DataCheckWindow::eventFilter(QObject* watched, QEvent* event)
{
    // Any mouse button counts, and returning true ends the event here. The label is watched from
    // the moment it is built, before the fields grid exists, which is why the test below first
    // asks for the grid.
    if (watched == m_compact && event->type() == QEvent::MouseButtonRelease) {
        onCompact();
        return true;
    }
    // Ctrl+Del on the fields grid, or in its open cell, deletes the row.
    if (m_fieldsGrid && isRowDeleteKey(m_fieldsGrid, this, watched, event)) {
        deleteFieldRow();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// ---- The value store -------------------------------------------------------------

StoreAccess DataCheckWindow::storeAccess() const
{
    // Only describes where the values are kept; nothing is opened here. A station uses the data
    // database even if the read store is set, and with neither the access keeps its default kind
    // along with the data folder.
    RunState& rs = runState();
    StoreAccess access;
    access.dataFolder = rs.GDATAPATH;
    // Callers can append a file name directly: "D:/reads" becomes "D:/reads/". An empty folder
    // stays empty, because a lone slash would point to the root.
    if (!access.dataFolder.isEmpty() && !access.dataFolder.endsWith(QLatin1Char('/')))
        access.dataFolder += QLatin1Char('/');
    if (rs.install.station) {
        access.kind = ValueStoreKind::DataDatabase;
        access.dataDb = rs.dataConnection;
    } else if (rs.install.readStore) {
        access.kind = ValueStoreKind::Server;
        // Passes the function itself, so the connection is made only if the store is really
        // opened.
        access.openServer = openReadDataServer;
    }
    return access;
}

StoreChoice DataCheckWindow::storeChoice() const
{
    StoreChoice choice;
    choice.sheetId = m_sheetId;
    choice.formType = m_formType;
    // The entry text comes from the tab in front. The merge tab has no list here and leaves the
    // text at its default.
    const int tab = m_tabs->currentIndex();
    if (tab >= 0 && tab <= OutputTab && m_sheetLists[size_t(tab)])
        choice.entryText = m_sheetLists[size_t(tab)]->currentText();
    choice.seriesDigits = m_settings.seriesDigits;
    return choice;
}

std::optional<OpenedValueStore> DataCheckWindow::openStore(bool seriesFirst)
{
    // Works from the members and the current tab, so m_sheetId must be set before the call.
    StoreChoice choice = storeChoice();
    choice.seriesFirst = seriesFirst;
    auto store = openValueStore(storeAccess(), choice);
    if (!store) {
        // The failure is reported here, so callers just stop when they get nothing. The store
        // opened earlier stays in m_store in that case.
        messageBox().warn(store.error().description);
        return std::nullopt;
    }
    // Kept for later use until a new choice or a change to another list tab drops it.
    m_store = *store;
    return m_store;
}

void DataCheckWindow::tell(const QString& message)
{
    messageBox().warn(message);
}

// ---- Top strip -------------------------------------------------------------------

void DataCheckWindow::onSettingsIcon()
{
    PreferencesRequest request;
    request.panel = 0;
    request.masterIds = QStringLiteral("7,13,61");
    // Three quarters of this window: 1200 by 800 asks for 900 by 600.
    request.size = QSize(width() * 3 / 4, height() * 3 / 4);
    openPreferences(request, this);
    // Takes over changed lengths and digits for the next check, since loadDataList and storeChoice
    // read them from m_settings.
    loadSettings();
}

void DataCheckWindow::onHelpIcon()
{
    openAddress(makerPage(QStringLiteral("/webinfo/Help.aspx?ModuleId=25&TopID=178&GRP=DUZ")));
}

void DataCheckWindow::onClear()
{
    const int tab = m_tabs->currentIndex();
    // The merge tab and a window without a current tab have no sheet list to clear.
    if (tab < 0 || tab > OutputTab || !m_sheetLists[size_t(tab)]) return;
    // Drops only the selection; as no choice is signalled, onSheetChosen does not run. On the
    // check tab the commands then do nothing until a sheet is chosen again.
    m_sheetLists[size_t(tab)]->setCurrentIndex(-1);
}

} // namespace vendrel
