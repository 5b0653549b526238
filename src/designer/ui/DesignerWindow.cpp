#include "designer/ui/DesignerWindow.h"

#include "core/ErrorLog.h"
#include "core/Language.h"
#include "core/LastSelections.h"
#include "core/MessageBox.h"
#include "core/RunState.h"
#include "core/ui/BarProgress.h"
#include "core/ui/BusyCursor.h"
#include "core/ui/FormUtilities.h"
#include "core/ui/InputBox.h"
#include "core/ui/LangCaption.h"
#include "designer/CanvasFrame.h"
#include "designer/CanvasRules.h"
#include "designer/DesignerCaptions.h"
#include "designer/DesignerLists.h"
#include "designer/IndexMarkPlacement.h"
#include "designer/LayoutCommands.h"
#include "designer/LayoutGallery.h"
#include "designer/LayoutIdentifiers.h"
#include "designer/LayoutServerAccess.h"
#include "designer/LayoutStore.h"
#include "designer/LayoutUpload.h"
#include "designer/ui/CanvasItems.h"
#include "designer/ui/ElementBar.h"
#include "designer/ui/ElementDialogs.h"
#include "designer/ui/ElementPanelStack.h"
#include "designer/ui/LayoutGalleryView.h"
#include "designer/ui/LayoutPropertyPanel.h"
#include "designer/ui/PrintedElementPanels.h"
#include "designer/ui/SheetCanvasView.h"
#include "platform/image/Picture.h"
#include "shell/ModuleOpener.h"
#include "shell/PreferencesRequest.h"
#include "shell/ShellActions.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedWidget>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <initializer_list>

namespace vendrel {

namespace {

// The tool bar's 1200 twips at 15 twips a pixel.
constexpr int ToolBarPixels = 80;

const Connection& dataDb()
{
    return runState().dataConnection;
}

int siteCode()
{
    return runState().install.siteCode.toInt();
}

// The installation's character engines (1 hand-printed, 2 printed, 3 both).
int recognitionLevel()
{
    return InstallSettings::value(runState().appPath, QStringLiteral("Recognition/Level"), 0).toInt();
}

// Progress of an export, shown by the button's STOP caption: each step lets
// pending events run, so that the operator's STOP click reaches the export.
// The export's bars: shown from the export's first report (the cell bar for
// each block) and hidden when it ends. Clicks reach the window at the steps
// of the export's bar alone.
const BarProgressOptions ExportBar{
    .atEnd = BarProgressOptions::End::Hide, .showOnReport = true, .events = BarProgressOptions::Events::All};
const BarProgressOptions ExportCellBar{.atEnd = BarProgressOptions::End::Hide,
                                       .showOnReport = true,
                                       .events = BarProgressOptions::Events::AllButInput};

// The layout exchange's bars appear once the layout server answers and
// go when the exchange ends, however it ends; the window repaints between
// rows.
const BarProgressOptions ExchangeBars{.atEnd = BarProgressOptions::End::Hide,
                                      .withoutTotal = BarProgressOptions::NoTotal::KeepBar,
                                      .showOnReport = true,
                                      .showWithoutTotal = true};

// "identifier-title" of a stored layout, its title trimmed.
QString sheetNameCaption(const LayoutDocument& doc)
{
    return QStringLiteral("%1-%2").arg(doc.geometry.sheetId).arg(doc.geometry.title.trimmed());
}

// Whether an export kind draws the timeline marks: the drawing only.
bool timelineDrawn(int exportKind)
{
    return exportKind != LayoutExportKinds::Svg && exportKind != LayoutExportKinds::Word;
}

void tell(const QString& text, MessageIcon icon = MessageIcon::Warning)
{
    messageBox().show(text, {}, MessageButtons::Ok, MessageDefaultButton::First, icon);
}

QFrame* bar(const char* name, QWidget* parent)
{
    auto* f = new QFrame(parent);
    f->setObjectName(QLatin1String(name));
    auto* l = new QHBoxLayout(f);
    l->setContentsMargins(0, 0, 0, 0);
    return f;
}

// A bar of rows (a frame each) under one another.
QFrame* rowsBar(const char* name, QWidget* parent, std::initializer_list<QFrame**> rowFrames)
{
    auto* f = new QFrame(parent);
    f->setObjectName(QLatin1String(name));
    auto* rows = new QVBoxLayout(f);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(2);
    for (QFrame** row : rowFrames) {
        *row = bar("", f);
        rows->addWidget(*row);
    }
    return f;
}

template <typename Button> Button* addButton(QFrame* frame, const char* name, const QString& text)
{
    auto* b = new Button(frame);
    b->setObjectName(QLatin1String(name));
    b->setText(text);
    frame->layout()->addWidget(b);
    return b;
}

QLabel* addLabel(QFrame* frame, const char* name, const QString& text = {})
{
    auto* l = new QLabel(text, frame);
    l->setObjectName(QLatin1String(name));
    frame->layout()->addWidget(l);
    return l;
}

} // namespace

DesignerWindow::DesignerWindow(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("DESIGN"));
    setAttribute(Qt::WA_DeleteOnClose);
    askText = inputBox(this);
    editSettings = [this](const QString& ids, qint64 sheetId, QSize size) {
        PreferencesRequest request;
        request.masterIds = ids;
        request.sheetId = int(sheetId);
        request.size = size;
        openPreferences(request, this);
    };
    chooseBackgroundFile = [this] {
        QFileDialog dialog(this);
        prepareBackgroundDialog(dialog);
        return dialog.exec() == QDialog::Accepted ? dialog.selectedFiles().value(0) : QString();
    };

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    buildToolBar();
    outer->addWidget(m_toolBar);

    m_views = new QStackedWidget(this);
    m_gallery = new LayoutGalleryView(m_views);
    m_views->addWidget(m_gallery);
    auto* design = new QWidget(m_views);
    auto* designLayout = new QHBoxLayout(design);
    designLayout->setContentsMargins(0, 0, 0, 0);
    m_canvas = new SheetCanvasView(design);
    m_canvas->setDocument(&m_doc, &m_state);
    designLayout->addWidget(m_canvas, 1);
    // The message line lies across the top of the canvas and scrolls with it.
    m_message = new QLabel(m_canvas->viewport());
    m_message->setObjectName(QStringLiteral("LabelMSG"));
    m_message->setStyleSheet(
        QStringLiteral("QLabel { color: red; font: bold 9pt 'Arial'; padding: 2px 6px; }"));
    m_message->hide();
    for (QScrollBar* bar : {m_canvas->horizontalScrollBar(), m_canvas->verticalScrollBar()}) {
        connect(bar, &QScrollBar::valueChanged, this, &DesignerWindow::placeMessage);
        connect(bar, &QScrollBar::rangeChanged, this, &DesignerWindow::placeMessage);
    }
    // The panels lie over the canvas's right edge, beside its scroll bar;
    // the canvas keeps its width under them.
    m_designArea = design;
    m_elementPanels = new ElementPanelStack(m_doc, design);
    // A label or picture is placed only where the canvas shown can reach it.
    m_elementPanels->labelPanel()->setCanvasArea([this] { return m_canvas->extent(); });
    m_elementPanels->imagePanel()->setCanvasArea([this] { return m_canvas->extent(); });
    m_panel = new LayoutPropertyPanel(design);
    m_panel->hide();
    for (QWidget* placed : std::initializer_list<QWidget*>{design, m_elementPanels, m_panel})
        placed->installEventFilter(this);
    connect(m_elementPanels, &QStackedWidget::currentChanged, this, &DesignerWindow::placePanels);
    m_views->addWidget(design);
    outer->addWidget(m_views, 1);

    connect(m_gallery, &LayoutGalleryView::blankTileClicked, this, &DesignerWindow::onNew);
    connect(m_gallery, &LayoutGalleryView::tileClicked, this, &DesignerWindow::onTileClicked);
    connect(m_gallery, &LayoutGalleryView::duplicateClicked, this, [this](qint64 id) { onDuplicate(id); });
    connect(m_gallery, &LayoutGalleryView::deleteClicked, this, [this](qint64 id) { onDelete(id); });
    connect(m_panel, &LayoutPropertyPanel::applyRequested, this, &DesignerWindow::onApplyLayout);
    connect(m_panel, &LayoutPropertyPanel::closeRequested, this, &DesignerWindow::onCloseLayoutPanel);
    connect(m_panel, &LayoutPropertyPanel::sheetSettingsRequested, this, &DesignerWindow::onSheetSettings);
    // The output panel opens right against the layout panel; a later resize
    // of the window sets it 120 twips apart.
    connect(m_panel, &LayoutPropertyPanel::outputColumnsRequested, this,
            [this] { m_outputAgainstLayoutPanel = true; });
    connect(m_panel, &LayoutPropertyPanel::outputColumnsRequested, m_elementPanels,
            &ElementPanelStack::showOutputColumns);
    connect(m_elementPanels, &ElementPanelStack::elementShown, this,
            [this](CanvasElementKind kind, int position) {
                m_canvas->selectElement({kind, position});
            });
    connect(m_elementPanels, &ElementPanelStack::documentChanged, this, [this] {
        m_state.isSaved = false;
        m_state.recount(m_doc);
        m_canvas->refresh();
        showCounts();
        setCaption();
    });
    connect(m_elementPanels, &ElementPanelStack::blockApplied, this, [this] {
        m_state.isSaved = false;
        m_state.recountKeepingBlocksAndQuestions(m_doc);
        m_canvas->refresh();
        showCounts();
        setCaption();
    });
    connect(m_panel, &LayoutPropertyPanel::traceBackgroundRequested, this, &DesignerWindow::onLoadBackground);
    connect(m_canvas, &SheetCanvasView::layoutEdited, this, &DesignerWindow::onCanvasEdited);
    connect(m_canvas, &SheetCanvasView::indexMarkDropped, this, &DesignerWindow::onIndexMarkDropped);
    connect(m_elementBar, &ElementBar::elementChosen, this, &DesignerWindow::onPlaceElement);
    connect(m_snapTo, &QCheckBox::toggled, m_canvas, &SheetCanvasView::setSnapToGrid);
    // A click on an element opens its panel; a click beside every element, or
    // the element gone, closes them; a move shows the new position.
    connect(m_canvas, &SheetCanvasView::elementClicked, this, &DesignerWindow::showElementPanel);
    connect(m_canvas, &SheetCanvasView::elementMoved, this, [this](CanvasElementKind kind, int position) {
        if (m_elementPanels->isVisible()) showElementPanel(kind, position);
    });
    connect(m_canvas, &SheetCanvasView::canvasClicked, m_elementPanels, &ElementPanelStack::closePanels);
    connect(m_canvas, &SheetCanvasView::elementRemoved, m_elementPanels, &ElementPanelStack::closePanels);

    // Opening: the standard font, settings, lists, the layout list with the
    // last layout chosen, then the gallery, which the first showing builds. A
    // designer setting row that is missing ends the opening.
    applyStandardFont(this);
    auto settings = loadDesignerSettings(dataDb());
    if (!settings) {
        tell(QStringLiteral("ERROR#%1\r%2").arg(settings.error().number).arg(settings.error().description),
             MessageIcon::Critical);
        m_opened = false;
        return;
    }
    m_state.settings = *settings;
    const DesignerList presets = designerList(QStringLiteral("NEW"));
    for (const DesignerListEntry& e : presets.entries)
        m_presets->addItem(e.name, e.code);
    m_presets->setCurrentIndex(presets.rowOf(presets.defaultCode));
    fillLayoutList();
    m_state.reloadGallery = true;
    m_state.isSaved = true;
    showGalleryView();
    applyCaptions();
}

DesignerWindow::~DesignerWindow() = default;

void DesignerWindow::buildToolBar()
{
    m_toolBar = new QWidget(this);
    m_toolBar->setObjectName(QStringLiteral("picToolBar"));
    // 1200 twips high in both views; the close bar stands 60 twips in from
    // the top and the right; the grey line Line1 runs along the bar 10
    // twips above its foot.
    m_toolBar->setFixedHeight(ToolBarPixels);
    auto* l = new QHBoxLayout(m_toolBar);
    l->setContentsMargins(6, 4, 4, 4);
    m_toolBarLine = new QFrame(m_toolBar);
    m_toolBarLine->setObjectName(QStringLiteral("Line1"));
    m_toolBarLine->setFrameShape(QFrame::NoFrame);
    m_toolBarLine->setAutoFillBackground(true);
    QPalette grey = m_toolBarLine->palette();
    grey.setColor(QPalette::Window, QColor(0x80, 0x80, 0x80));
    m_toolBarLine->setPalette(grey);

    // The gallery's bar in two rows: choosing a stored layout, then starting
    // one and the exchange with the layout server.
    QFrame *chooseRow = nullptr, *startRow = nullptr;
    m_loadBar = rowsBar("fraLoad", m_toolBar, {&chooseRow, &startRow});
    addLabel(chooseRow, "lblLoad", QStringLiteral("LOAD LAYOUT"));
    m_layoutList = new QComboBox(chooseRow);
    m_layoutList->setObjectName(QStringLiteral("cmbLoadSheet"));
    m_layoutList->setMinimumContentsLength(32);
    m_layoutList->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    chooseRow->layout()->addWidget(m_layoutList);
    m_open = addButton<QPushButton>(chooseRow, "cmdLoad", QStringLiteral("OPEN"));
    m_duplicate = addButton<QPushButton>(chooseRow, "cmdDUP", QStringLiteral("DUPLICATE"));
    m_delete = addButton<QPushButton>(chooseRow, "cmdDelete", QStringLiteral("DELETE"));
    static_cast<QHBoxLayout*>(chooseRow->layout())->addStretch(1);
    addLabel(startRow, "lblNew", QStringLiteral("NEW LAYOUT"));
    m_presets = new QComboBox(startRow);
    m_presets->setObjectName(QStringLiteral("cmbNew"));
    startRow->layout()->addWidget(m_presets);
    auto* newButton = addButton<QPushButton>(startRow, "cmdNew", QStringLiteral("NEW"));
    static_cast<QHBoxLayout*>(startRow->layout())->addSpacing(24);
    auto* upload = addButton<QPushButton>(startRow, "cmdUPLOAD", QStringLiteral("UPLOAD"));
    m_lockOnUpload = addButton<QCheckBox>(startRow, "CheckLock", QStringLiteral("Lock on Upload"));
    auto* download = addButton<QPushButton>(startRow, "cmdDOWNLOADSTD", QStringLiteral("DOWNLOAD TEMPLATES"));
    auto* downloadMine =
        addButton<QPushButton>(startRow, "cmdDOWNLOADMY", QStringLiteral("DOWNLOAD MY SHEETS"));
    // The bars of the exchange and of the export, shown only while one runs,
    // stand in the tool bar itself, where both the gallery and the design
    // view show them.
    auto* bars = new QWidget(m_toolBar);
    auto* barColumn = new QVBoxLayout(bars);
    barColumn->setContentsMargins(0, 0, 0, 0);
    barColumn->setSpacing(2);
    m_layoutBar = new QProgressBar(bars);
    m_layoutBar->setObjectName(QStringLiteral("ProgressBar"));
    m_rowBar = new QProgressBar(bars);
    m_rowBar->setObjectName(QStringLiteral("ProgressBar2"));
    // 140 pixels long where the bar has room; on the narrowest window, where
    // the design view's bars fill the row, they take what is left.
    for (QProgressBar* b : {m_layoutBar, m_rowBar}) {
        b->setTextVisible(false);
        b->setMinimumSize(40, 6);
        b->setMaximumSize(140, 6);
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        b->hide();
        barColumn->addWidget(b);
    }
    static_cast<QHBoxLayout*>(startRow->layout())->addStretch(1);
    l->addWidget(m_loadBar);

    m_homeBar = bar("fraHome", m_toolBar);
    auto* home = addButton<QToolButton>(m_homeBar, "imgHome", QStringLiteral("\u2302 HOME"));
    home->setToolTip(QStringLiteral("Home"));
    l->addWidget(m_homeBar);

    // The design view's bar: the commands over the counters over the
    // export's check boxes, in three short rows beside the element bar, so
    // that every caption stays whole on the narrowest main window.
    QFrame *commands = nullptr, *counts = nullptr, *boxes = nullptr;
    m_saveBar = rowsBar("fraSave", m_toolBar, {&commands, &counts, &boxes});
    m_reload = addButton<QPushButton>(commands, "cmdReLoad", QStringLiteral("RELOAD"));
    m_save = addButton<QPushButton>(commands, "cmdSave", QStringLiteral("SAVE"));
    m_exportButton = addButton<QPushButton>(commands, "cmdCOREL", QStringLiteral("EXPORT"));
    m_redefine = addButton<QPushButton>(commands, "cmdREDEF", QStringLiteral("REDEFINE"));
    m_formIdCount = addLabel(counts, "LCNTF");
    m_sorterCount = addLabel(counts, "LCNTT");
    m_blockCount = addLabel(counts, "LCNTB");
    m_questionCount = addLabel(counts, "LCNTQ");
    // Room for three digits, so that a count never changes the bar's size.
    for (QLabel* count : {m_formIdCount, m_sorterCount, m_blockCount, m_questionCount})
        count->setMinimumWidth(count->fontMetrics().horizontalAdvance(QStringLiteral("TID: 000")));
    // How the exports and the stored SVG print the bubbles: "Text Label"
    // puts their characters in them, "Two Color" draws them in the
    // drop-out colour; "Timeline" adds the timeline marks.
    m_textLabel = addButton<QCheckBox>(boxes, "CheckText", QStringLiteral("Text Label"));
    m_twoColour = addButton<QCheckBox>(boxes, "Check2Color", QStringLiteral("Two Color"));
    m_timeline = addButton<QCheckBox>(boxes, "CheckMultiIndex", QStringLiteral("Timeline"));
    for (QFrame* row : {commands, counts, boxes})
        static_cast<QHBoxLayout*>(row->layout())->addStretch(1);
    l->addWidget(m_saveBar);
    // The element bar holds the snap choice beside BLOCK and QUESTION.
    m_elementBar = new ElementBar(m_toolBar);
    m_snapTo = m_elementBar->snapToGrid();
    l->addWidget(m_elementBar);
    l->addWidget(bars, 100, Qt::AlignVCenter); // up to its 140 pixels before the stretch
    for (QFrame* f : {m_homeBar, m_saveBar})
        f->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);

    l->addStretch(1);
    // The open layout's "identifier-title", in the free end of the element
    // bar's upper row; a name too long for it is cut short and shown whole as
    // its tool tip.
    m_sheetName = new QLabel(m_toolBar);
    m_sheetName->setObjectName(QStringLiteral("lblSheetNm"));
    m_sheetName->hide();
    // The close bar is placed by the window's resize, at the bar's top right
    // over the free end of the element bar's upper row, not in the row of
    // bars, so that it takes none of their width.
    QFrame* closeBar = bar("fraClose", m_toolBar);
    m_closeBar = closeBar;
    auto* settingsButton = addButton<QToolButton>(closeBar, "imgSettings", QStringLiteral("\u2699"));
    settingsButton->setToolTip(QStringLiteral("Settings"));
    auto* help = addButton<QToolButton>(closeBar, "imgHelp", QStringLiteral("?"));
    help->setToolTip(QStringLiteral("Help"));
    auto* close = addButton<QPushButton>(closeBar, "cmdClose", QStringLiteral("CLOSE"));

    connect(m_layoutList, &QComboBox::currentIndexChanged, this, &DesignerWindow::onLayoutChosen);
    connect(m_open, &QPushButton::clicked, this, &DesignerWindow::onOpen);
    connect(m_duplicate, &QPushButton::clicked, this, [this] { onDuplicate(chosenLayout()); });
    connect(m_delete, &QPushButton::clicked, this, [this] { onDelete(chosenLayout()); });
    connect(newButton, &QPushButton::clicked, this, &DesignerWindow::onNew);
    connect(m_exportButton, &QPushButton::clicked, this, &DesignerWindow::onExport);
    connect(upload, &QPushButton::clicked, this, &DesignerWindow::onUpload);
    connect(download, &QPushButton::clicked, this, [this] { onDownload(LayoutSource::Standard); });
    connect(downloadMine, &QPushButton::clicked, this, [this] { onDownload(LayoutSource::Own); });
    // While an export runs the button reads STOP and nothing else answers.
    m_export.runningChanged = [this](bool running) {
        m_exportButton->setText(m_export.buttonCaption());
        for (QWidget* w :
             std::initializer_list<QWidget*>{m_loadBar, m_homeBar, m_canvas, m_reload, m_save, m_redefine})
            w->setEnabled(!running);
    };
    connect(home, &QToolButton::clicked, this, &DesignerWindow::onHome);
    connect(m_reload, &QPushButton::clicked, this, &DesignerWindow::onReload);
    connect(m_save, &QPushButton::clicked, this, &DesignerWindow::onSave);
    connect(m_redefine, &QPushButton::clicked, this, &DesignerWindow::onRedefine);
    connect(settingsButton, &QToolButton::clicked, this, &DesignerWindow::onSettings);
    connect(help, &QToolButton::clicked, this, &DesignerWindow::onHelp);
    connect(close, &QPushButton::clicked, this, &DesignerWindow::onClose);
}

void DesignerWindow::applyCaptions()
{
    for (const DesignerCaption& c : designerCaptions()) {
        auto* control = findChild<QWidget*>(QLatin1String(c.control));
        if (!control) continue; // a control of a panel this window does not hold yet
        setLanguageCaption(c.text, control, c.defaultGiven ? QString::fromLatin1(c.english) : QString());
    }
    if (auto* wait = findChild<QLabel*>(QStringLiteral("lblLoadThumb")))
        wait->setText(languageText(1643, wait->text()));
}

void DesignerWindow::loadSettings()
{
    auto settings = loadDesignerSettings(dataDb());
    if (!settings) {
        tell(settings.error().description);
        return;
    }
    m_state.settings = *settings;
}

bool DesignerWindow::askDiscard(const QString& english)
{
    const QString question =
        languageText(390, english) + QLatin1Char('\r') + QStringLiteral("Do you want to continue?");
    return messageBox().show(question, {}, MessageButtons::YesNo, MessageDefaultButton::First,
                             MessageIcon::Question) != MessageAnswer::No;
}

bool DesignerWindow::isGalleryShown() const
{
    return m_views->currentWidget() == m_gallery;
}

void DesignerWindow::setCaption(bool withName)
{
    setWindowTitle(designerCaption(isGalleryShown(), withName, m_doc, m_state.isSaved));
    placeMessage();
}

void DesignerWindow::placeMessage()
{
    if (!m_message || !m_canvas) return;
    // As wide as the canvas until the layout has an identifier, then as
    // wide as the page of the chosen preset.
    const double twips = m_doc.geometry.sheetId < 1 ? m_canvas->extent().width()
                                                    : canvasExtent(m_doc.paper, m_doc.geometry).pageWidth;
    const QPoint corner = m_canvas->mapFromScene(QPointF(0, 0));
    m_message->setGeometry(corner.x(), corner.y(), int(std::lround(twips / CanvasTwipsPerPixel)),
                           m_message->sizeHint().height());
}

void DesignerWindow::showCounts()
{
    const BlockCounts& c = m_state.counts;
    const auto show = [](QLabel* label, const QString& text, int count, bool redAtZero) {
        label->setText(text + QString::number(count));
        if (redAtZero)
            label->setStyleSheet(count == 0 ? QStringLiteral("color: #ff0000;")
                                            : QStringLiteral("color: #000000;"));
    };
    show(m_formIdCount, QStringLiteral("ID: "), c.formId, true);
    show(m_sorterCount, QStringLiteral("TID: "), c.sorter, true);
    show(m_blockCount, QStringLiteral("BLK: "), c.blocks, false);
    show(m_questionCount, QStringLiteral("QUE: "), c.questions, false);
}

void DesignerWindow::showGalleryView()
{
    m_panel->hide();
    m_elementPanels->closePanels();
    m_views->setCurrentWidget(m_gallery);
    m_loadBar->show();
    m_saveBar->hide();
    m_homeBar->hide();
    m_elementBar->hide();
    m_message->hide();
    m_toolBar->layout()->activate();
    showSheetName({});
    setCaption(false);
}

void DesignerWindow::showDesignView()
{
    // A layout opened, started or duplicated clears the canvas, and with it
    // the lock choice of the next upload.
    m_lockOnUpload->setChecked(false);
    m_elementPanels->closePanels();
    m_views->setCurrentWidget(m_views->widget(1));
    m_loadBar->hide();
    m_saveBar->show();
    m_homeBar->show();
    m_elementBar->show();
    m_message->clear();
    m_message->hide();
    m_toolBar->layout()->activate();
    showSheetName({});
    enableDesignTools(true);
}

void DesignerWindow::showSheetName(const QString& name)
{
    m_sheetName->setToolTip(name);
    m_sheetName->setProperty("name", name);
    placeSheetName();
}

void DesignerWindow::placeSheetName()
{
    if (!m_sheetName || !m_elementBar || !m_snapTo) return;
    const QString name = m_sheetName->property("name").toString();
    if (name.isEmpty() || m_elementBar->isHidden()) {
        m_sheetName->clear();
        m_sheetName->hide();
        return;
    }
    const QRect snap(m_snapTo->mapTo(m_toolBar, QPoint(0, 0)), m_snapTo->size());
    const int left = snap.right() + 13;
    int right = m_elementBar->geometry().right();
    if (m_closeBar) right = std::min(right, m_closeBar->x() - 8);
    const int width = std::max(right - left + 1, 0);
    m_sheetName->setText(m_sheetName->fontMetrics().elidedText(name, Qt::ElideRight, width));
    m_sheetName->setGeometry(left, snap.y(), width, snap.height());
    m_sheetName->show();
}

void DesignerWindow::enableDesignTools(bool enabled)
{
    m_saveBar->setEnabled(enabled);
    m_homeBar->setEnabled(enabled);
    m_elementBar->setEnabled(enabled);
    m_canvas->setEnabled(enabled);
}

void DesignerWindow::refreshGallery()
{
    if (!isGalleryShown() || !m_state.reloadGallery) return;
    auto entries = loadGalleryEntries(dataDb(), siteCode());
    if (!entries) {
        tell(QStringLiteral("The gallery of layouts could not be read: %1").arg(entries.error().description));
        return;
    }
    m_state.reloadGallery = false;
    m_gallery->showEntries(std::move(*entries));
}

void DesignerWindow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    refreshGallery();
}

void DesignerWindow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_toolBarLine->setGeometry(0, ToolBarPixels - 1, width(), 1);
    // 60 twips in from the bar's top and right edges.
    if (m_closeBar) {
        m_closeBar->adjustSize();
        m_closeBar->move(width() - m_closeBar->width() - 4, 4);
        m_closeBar->raise();
    }
    placeSheetName();
    // A new window size shows the canvas, or the gallery, from its top-left corner again.
    if (m_canvas) m_canvas->showFromTopLeft();
    // A canvas whose scroll range passes 16-bit scroll values is logged, as
    // a pass that cannot place it would be; it scrolls over its whole extent.
    if (m_canvas && !isGalleryShown() && m_canvas->isVisible() && m_doc.geometry.sheetId > 0) {
        const QSizeF area = QSizeF(m_canvas->viewport()->size()) * CanvasTwipsPerPixel;
        if (scrollRangeOverflows(m_canvas->extent().size(), area, m_doc.geometry.marginLeft))
            logError(QStringLiteral("DGN-RESIZE"),
                     Error(6, QStringLiteral("Overflow: the canvas of %1 x %2 twips scrolls beyond 32767")
                                  .arg(qRound64(m_canvas->extent().width()))
                                  .arg(qRound64(m_canvas->extent().height()))),
                     {qint64(m_doc.geometry.sheetId)});
    }
    if (m_gallery) {
        m_gallery->verticalScrollBar()->setValue(m_gallery->verticalScrollBar()->minimum());
        m_gallery->horizontalScrollBar()->setValue(m_gallery->horizontalScrollBar()->minimum());
    }
}

bool DesignerWindow::eventFilter(QObject* watched, QEvent* event)
{
    const bool areaResized = watched == m_designArea && event->type() == QEvent::Resize;
    const bool panelShown = watched != m_designArea && event->type() == QEvent::Show;
    if (areaResized) m_outputAgainstLayoutPanel = false;
    if (areaResized || panelShown) placePanels();
    return QWidget::eventFilter(watched, event);
}

void DesignerWindow::placePanels()
{
    if (!m_designArea || !m_elementPanels || !m_panel) return;
    // Each panel ends at the vertical scroll bar and starts at the top of
    // the area, as wide as it is made; the block, layout and output panels
    // reach to 240 twips (16 pixels) above its foot, the label and picture
    // panels keep their own height; the output panel stands left of the
    // layout panel while that is open, against it when just opened and 120
    // twips (8 pixels) apart after a resize.
    const int area = m_designArea->height();
    const int full = std::max(area - 16, 0);
    const int right = m_designArea->width() - m_canvas->verticalScrollBar()->sizeHint().width();
    m_panel->setGeometry(right - m_panel->width(), 0, m_panel->width(), full);
    const QWidget* shown = m_elementPanels->currentWidget();
    const QString kind = shown ? shown->objectName() : QString();
    const bool output = kind == QLatin1String("FraOutputSettings");
    const bool fullHeight = output || kind == QLatin1String("fraBlock");
    const int height = fullHeight || !shown ? full : shown->maximumHeight();
    const int width = shown ? shown->maximumWidth() : m_elementPanels->width();
    const int gap = m_outputAgainstLayoutPanel ? 0 : 8;
    const int left = output && m_panel->isVisible() ? m_panel->x() - gap - width : right - width;
    m_elementPanels->setGeometry(left, 0, width, height);
    m_elementPanels->raise();
    m_panel->raise();
}

void DesignerWindow::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // Coming back to the window rebuilds a gallery that changed meanwhile.
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) refreshGallery();
}

void DesignerWindow::fillLayoutList(std::optional<qint64> toChoose)
{
    const QSignalBlocker block(m_layoutList);
    m_layoutList->clear();
    auto list = loadLayoutList(dataDb(), siteCode());
    if (!list) {
        tell(QStringLiteral("The layout list could not be read: %1").arg(list.error().description));
        return;
    }
    for (const LayoutListEntry& e : *list)
        m_layoutList->addItem(e.text, e.sheetId);
    m_layoutList->setCurrentIndex(-1);
    if (!toChoose) {
        bool ok = false;
        const qint64 last = lastSheetId().toLongLong(&ok);
        if (ok) toChoose = last;
    }
    if (toChoose) {
        m_layoutList->setCurrentIndex(m_layoutList->findData(*toChoose));
        onLayoutChosen();
    }
}

std::optional<qint64> DesignerWindow::chosenLayout() const
{
    if (m_layoutList->currentIndex() < 0) return std::nullopt;
    return m_layoutList->currentData().toLongLong();
}

void DesignerWindow::chooseLayout(std::optional<qint64> sheetId)
{
    m_layoutList->setCurrentIndex(sheetId ? m_layoutList->findData(*sheetId) : -1);
}

PaperSize DesignerWindow::chosenPaper() const
{
    const PagePreset* preset =
        m_presets->currentIndex() < 0 ? nullptr : pagePreset(m_presets->currentData().toInt());
    return preset ? preset->paper : PaperSize::None;
}

void DesignerWindow::onLayoutChosen()
{
    m_duplicate->setEnabled(false);
    const std::optional<qint64> id = chosenLayout();
    if (!id) return;
    // A standard layout is not opened here. DELETE keeps the state the
    // choice before gave it; a standard tile offers no delete icon.
    if (LayoutIds::prefixOf(*id) == LayoutIds::StandardPrefix) {
        m_open->setEnabled(false);
    } else {
        m_open->setEnabled(true);
        m_delete->setEnabled(true);
    }
    auto duplicable = isDuplicableLayout(dataDb(), *id);
    m_duplicate->setEnabled(duplicable && *duplicable);
    runState().GSHIDS = QString::number(*id);
    saveLastSelections();
}

void DesignerWindow::onTileClicked(qint64 sheetId)
{
    if (chosenLayout() != sheetId) chooseLayout(sheetId);
    if (m_open->isEnabled()) onOpen();
}

void DesignerWindow::onOpen()
{
    if (const auto id = chosenLayout())
        openLayout(*id);
    else
        tell(languageText(374, QStringLiteral("SELECT SHEET LAYOUT!")));
}

bool DesignerWindow::openLayout(qint64 sheetId)
{
    auto opened = openStoredLayout(dataDb(), sheetId, m_state.settings);
    if (!opened) {
        tell(opened.error().description);
        return false;
    }
    m_state.settings = opened->settings;
    m_doc = std::move(opened->doc);
    m_doc.paper = chosenPaper();
    m_state.placedWithoutBlock = {};
    m_state.recount(m_doc);
    m_state.lastBlockIndex = 0;
    for (const DesignBlock& b : m_doc.blocks)
        m_state.lastBlockIndex = std::max(m_state.lastBlockIndex, b.index);
    showDesignView();
    m_canvas->showLayout(m_doc.paper);
    if (auto notice = layoutUseNotice(dataDb(), sheetId); notice && !notice->isEmpty()) {
        m_message->setText(*notice);
        placeMessage();
        m_message->show();
    }
    m_state.isSaved = true;
    m_reload->setEnabled(true);
    m_redefine->setEnabled(true);
    // An opened layout is named with its title's blanks left out, a saved one
    // with its title trimmed.
    QString title = m_doc.geometry.title;
    title.remove(QLatin1Char(' '));
    showSheetName(QStringLiteral("%1-%2").arg(m_doc.geometry.sheetId).arg(title));
    showCounts();
    setCaption();
    return true;
}

void DesignerWindow::onNew()
{
    const PagePreset* preset = pagePreset(m_presets->currentData().toInt());
    if (!preset) return;
    loadSettings();
    auto settings = withLayoutOptions(m_state.settings, dataDb(), 0);
    if (settings) m_state.settings = *settings;
    m_doc = newLayoutDocument(*preset, m_state.settings.marginLeft, m_state.settings.marginTop);
    m_state.isSaved = false;
    m_state.counts = {};
    m_state.placedWithoutBlock = {};
    m_state.lastBlockIndex = 0;
    fillLayoutList();
    showDesignView();
    m_canvas->showLayout(m_doc.paper);
    m_reload->setEnabled(false);
    m_redefine->setEnabled(false);
    m_elementBar->chooseBlock();
    showSheetName({});
    showCounts();
    setCaption();
}

bool DesignerWindow::saveLayoutNow(bool quiet)
{
    LayoutSaveOptions options;
    options.siteCode = siteCode();
    options.quiet = quiet;
    options.svg = svgRunOptions(m_state.settings);
    BarProgress cellBar(m_rowBar, nullptr, ExportCellBar);
    options.svgCells = &cellBar;
    LayoutSaveResult r = saveLayout(dataDb(), m_doc, m_operator, options);
    if (r.outcome == SaveOutcome::TitleNeeded) {
        const auto title =
            askText(QStringLiteral("ENTER SHEET LAYOUT TITLE:"), QStringLiteral("LAYOUT NAME"), {});
        if (!title || title->trimmed().isEmpty()) return false;
        m_doc.geometry.title = *title;
        r = saveLayout(dataDb(), m_doc, m_operator, options);
    }
    if (r.outcome == SaveOutcome::OverlapsFound) {
        if (messageBox().show(r.message, {}, MessageButtons::YesNo, MessageDefaultButton::Second,
                              MessageIcon::Question) == MessageAnswer::No)
            return false;
        options.overlapsAccepted = true;
        r = saveLayout(dataDb(), m_doc, m_operator, options);
    }
    if (r.outcome == SaveOutcome::ChangedElsewhere) {
        const QString offer = r.message + QStringLiteral("\r\nRELOAD the layout as it was saved there? "
                                                         "The changes made here will be lost.");
        if (messageBox().show(offer, {}, MessageButtons::YesNo, MessageDefaultButton::First,
                              MessageIcon::Warning) != MessageAnswer::No)
            reloadKeepingScroll(m_doc.geometry.sheetId);
        return false;
    }
    if (r.outcome != SaveOutcome::Saved) return false;
    m_state.isSaved = true;
    m_state.reloadGallery = true;
    m_elementPanels->closePanels(); // the save renumbers the blocks
    fillLayoutList(m_doc.geometry.sheetId);
    m_state.recount(m_doc);
    m_reload->setEnabled(true);
    m_redefine->setEnabled(true);
    m_canvas->refresh();
    showSheetName(sheetNameCaption(m_doc));
    showCounts();
    setCaption();
    return true;
}

void DesignerWindow::onSave()
{
    saveLayoutNow(false);
}

void DesignerWindow::onDuplicate(std::optional<qint64> sheetId)
{
    if (sheetId) chooseLayout(sheetId);
    DuplicateRequest request;
    request.sourceId = sheetId;
    request.siteCode = siteCode();
    if (sheetId) {
        const auto title =
            askText(QStringLiteral("ENTER SHEET LAYOUT TITLE:"), QStringLiteral("LAYOUT TITLE"),
                    proposedCopyTitle(m_layoutList->currentText(), *sheetId));
        if (!title) return;
        request.title = *title;
    }
    auto copy = duplicateLayout(dataDb(), request, m_operator);
    if (!copy) {
        tell(copy.error().description, MessageIcon::Critical);
        return;
    }
    if (!*copy) return;
    m_state.reloadGallery = true;
    fillLayoutList(**copy);
    openLayout(**copy);
}

void DesignerWindow::onDelete(std::optional<qint64> sheetId)
{
    if (sheetId) chooseLayout(sheetId);
    auto deleted = deleteLayout(dataDb(), sheetId, m_layoutList->currentText(), m_operator);
    if (!deleted) {
        tell(deleted.error().description, MessageIcon::Critical);
        return;
    }
    if (!*deleted) return;
    m_state.reloadGallery = true;
    clearToGallery();
}

void DesignerWindow::onHome()
{
    if (!m_state.isSaved && !askDiscard(QStringLiteral("Design not saved, changes will be discarded.")))
        return;
    clearToGallery();
}

void DesignerWindow::clearToGallery()
{
    m_doc = LayoutDocument{};
    m_state.counts = {};
    m_state.placedWithoutBlock = {};
    // As a cleared canvas: Settings asks before it goes on.
    m_state.isSaved = false;
    m_canvas->clearLayout();
    m_canvas->setTraceBackground({}, {});
    showSheetName({});
    fillLayoutList();
    chooseLayout(std::nullopt);
    m_duplicate->setEnabled(false);
    showGalleryView();
    refreshGallery();
}

void DesignerWindow::onReload()
{
    if (!m_state.isSaved &&
        !askDiscard(QStringLiteral("Changes will be discarded. Last saved version will loaded.")))
        return;
    if (m_doc.isStored()) openLayout(m_doc.geometry.sheetId);
}

void DesignerWindow::onSettings()
{
    if (!m_state.isSaved && !askDiscard(QStringLiteral("Design not saved, changes will be discarded.")))
        return;
    const qint64 sheet = chosenLayout().value_or(0);
    const auto marginsOf = [this](qint64 id) {
        auto own = withLayoutOptions(m_state.settings, dataDb(), id);
        return own ? std::make_pair(own->marginLeft, own->marginTop) : std::make_pair(-1, -1);
    };
    const auto marginsBefore = sheet > 0 ? marginsOf(sheet) : std::make_pair(-1, -1);
    editSettings(designerSettingIds(), sheet, QSize(qRound(0.75 * width()), qRound(0.75 * height())));
    loadSettings();
    const bool marginsChanged = sheet > 0 && marginsOf(sheet) != marginsBefore;
    if (sheet > 0 && reloadKeepingScroll(sheet) && marginsChanged) {
        // The stored SVG and picture were drawn at the old margins: the
        // layout is stored again whole, as an index-mark drop stores it.
        if (!saveLayoutNow(true)) {
            m_state.isSaved = false;
            setCaption();
        }
    }
}

bool DesignerWindow::reloadKeepingScroll(qint64 sheetId)
{
    // The scroll bar takes its maximum when the reloaded canvas is shorter.
    const int scrolled = m_canvas->verticalScrollBar()->value();
    const bool opened = openLayout(sheetId);
    m_canvas->verticalScrollBar()->setValue(scrolled);
    return opened;
}

void DesignerWindow::onSheetSettings()
{
    // The layout is reloaded afterwards, as Apply reloads it.
    if (!m_state.isSaved && !askDiscard(QStringLiteral("Design not saved, changes will be discarded.")))
        return;
    const qint64 sheet = chosenLayout().value_or(0);
    // The reading settings are the longer list: the window is taller.
    editSettings(readingSettingIds(recognitionLevel(), runState().install.readStore), sheet,
                 QSize(qRound(0.75 * width()), qRound(0.85 * height())));
    loadSettings();
    if (sheet <= 0) return;
    reloadKeepingScroll(sheet);
    // The property panel stays open and keeps the rest of the window still.
    enableDesignTools(false);
}

void DesignerWindow::onHelp()
{
    openAddress(makerPage(designerHelpPath()));
}

bool DesignerWindow::canvasWorkUnsaved() const
{
    return !m_state.isSaved && !isGalleryShown();
}

void DesignerWindow::onClose()
{
    // Closing would lose the work on the canvas without a word: ask as Home does.
    if (canvasWorkUnsaved() && !askDiscard(QStringLiteral("Design not saved, changes will be discarded.")))
        return;
    m_closing = true;
    if (QWidget* frame = parentWidget(); frame && frame->inherits("QMdiSubWindow"))
        frame->close();
    else
        close();
}

void DesignerWindow::closeEvent(QCloseEvent* event)
{
    if (!m_closing && canvasWorkUnsaved() &&
        !askDiscard(QStringLiteral("Design not saved, changes will be discarded."))) {
        event->ignore();
        return;
    }
    m_closing = true;
    event->accept();
}

void DesignerWindow::onRedefine()
{
    if (!m_state.isSaved) saveLayoutNow(true);
    if (!m_doc.isStored()) {
        tell(languageText(391, QStringLiteral("SHEET LAYOUT NOT LOADED!")));
        return;
    }
    // An element panel left open would edit the canvas that Apply reloads.
    m_elementPanels->closePanels();
    enableDesignTools(false);
    if (Status st = m_panel->showLayout(m_doc, dataDb()); !st)
        tell(QStringLiteral("The block positions could not be read: %1").arg(st.error().description));
    m_panel->show();
}

void DesignerWindow::onApplyLayout()
{
    // Apply reloads the layout as stored: canvas changes that REDEFINE could
    // not save (an overlap the operator did not accept) go only on a Yes.
    if (!m_state.isSaved && !askDiscard(QStringLiteral("Design not saved, changes will be discarded.")))
        return;
    if (!m_panel->apply(m_doc, dataDb())) return;
    const qint64 id = m_doc.geometry.sheetId;
    fillLayoutList(id);
    reloadKeepingScroll(id);
    enableDesignTools(false);
}

void DesignerWindow::onCloseLayoutPanel()
{
    m_panel->hide();
    enableDesignTools(true);
}

void DesignerWindow::onExport()
{
    auto settings = loadDesignerSettings(dataDb());
    if (settings) settings = withLayoutOptions(*settings, dataDb(), m_doc.geometry.sheetId);
    if (!settings) {
        tell(settings.error().description);
        return;
    }
    LayoutExportOptions options;
    options.exportKind = settings->exportType;
    options.svg = svgRunOptions(*settings);
    // The SVG document prints each block as the two boxes stand when it is
    // written: they stay free while the export runs.
    options.svg.currentPrintChoices = [this] {
        return std::pair{m_twoColour->isChecked(), m_textLabel->isChecked()};
    };
    options.timeline = m_timeline->isChecked() && timelineDrawn(options.exportKind);
    if (m_doc.paper == PaperSize::B5) options.paperSize = QStringLiteral("B5");
    options.dataFolder = withSlash(runState().GDATAPATH);
    // The second click (STOP) arrives at the steps of the export's bar; the
    // cell bar of a block repaints but lets no click in.
    BarProgress layoutBar(m_layoutBar, nullptr, ExportBar), cellBar(m_rowBar, nullptr, ExportCellBar);
    const LayoutExportResult result =
        m_export.click(m_doc, m_state.isSaved, options, m_operator, &layoutBar, &cellBar);
    if (result.openRequested) openAddress(QUrl::fromLocalFile(result.path));
}

SvgRunOptions DesignerWindow::svgRunOptions(const DesignerSettings& settings) const
{
    SvgRunOptions o;
    o.fontName = settings.labelFontName;
    o.fontSize = settings.labelFontSize;
    o.textLabel = m_textLabel->isChecked();
    o.twoColour = m_twoColour->isChecked();
    o.backgroundFile = m_canvas->traceBackgroundPath();
    return o;
}

void DesignerWindow::onUpload()
{
    LayoutUploadRequest request;
    request.sheetId = chosenLayout();
    request.listText = m_layoutList->currentText();
    request.lock = m_lockOnUpload->isChecked();
    request.siteCode = siteCode();
    // No layout chosen is said before the hourglass comes.
    std::optional<BusyCursor> busy;
    if (request.sheetId) busy.emplace();
    BarProgress layouts(m_layoutBar, nullptr, ExchangeBars), rows(m_rowBar, nullptr, ExchangeBars);
    const ExchangeOutcome outcome = uploadLayout(dataDb(), LayoutServerSettings::load(runState().appPath),
                                                 request, m_operator, &layouts, &rows);
    if (outcome == ExchangeOutcome::Done) m_lockOnUpload->setChecked(false);
    // No layout chosen: the list is where the operator chooses one.
    if (!request.sheetId) m_layoutList->setFocus();
}

void DesignerWindow::onDownload(LayoutSource source)
{
    const bool standard = source == LayoutSource::Standard;
    const QString prompt = (standard ? QStringLiteral("ENTER COMMA SEPARATED STANDARD SHEET IDS:")
                                     : QStringLiteral("ENTER COMMA SEPARATED SHEET IDS:")) +
                           QStringLiteral("\r\nPRESS CANCEL TO DOWNLOAD ALL SHEETS.");
    const QString title =
        standard ? QStringLiteral("DOWNLOAD STANDARD SHEETS") : QStringLiteral("DOWNLOAD MY SHEETS");
    // Cancel is an empty answer: every layout, once the operator confirms;
    // declined, nothing else happens. The hourglass comes after the answer.
    const std::optional<QString> typed = askText ? askText(prompt, title, QString()) : std::nullopt;
    const std::optional<DownloadRequest> request =
        typedDownloadRequest(source, typed.value_or(QString()), siteCode(), m_operator);
    if (!request) return;
    {
        const BusyCursor busy;
        BarProgress layouts(m_layoutBar, nullptr, ExchangeBars), rows(m_rowBar, nullptr, ExchangeBars);
        downloadLayouts(dataDb(), LayoutServerSettings::load(runState().appPath), *request, m_operator,
                        &layouts, &rows);
    }
    // Whatever came of it, the list and the gallery show what is stored now.
    fillLayoutList();
    m_state.reloadGallery = true;
    refreshGallery();
}

void DesignerWindow::onPlaceElement(int readType, const QString& title)
{
    const std::optional<CanvasElementRef> shown = m_elementPanels->shownElement();
    m_canvas->placeElement(readType, title, height(), m_toolBar->height());
    // An open panel stays on its element, and the canvas's selection with
    // it: the panel and the outline never name two elements.
    if (shown) m_canvas->selectElement(*shown);
}

void DesignerWindow::showElementPanel(CanvasElementKind kind, int position)
{
    switch (kind) {
    case CanvasElementKind::Block:
        m_elementPanels->showBlockPanel(position);
        break;
    case CanvasElementKind::Label:
        m_elementPanels->showLabelPanel(position);
        break;
    case CanvasElementKind::Image:
        m_elementPanels->showImagePanel(position);
        break;
    }
}

void DesignerWindow::onCanvasEdited()
{
    setCaption();
    showCounts();
}

void DesignerWindow::onIndexMarkDropped(const QPointF& handleTopLeft)
{
    const Margins margins =
        marginsFromIndexMark(handleTopLeft, m_doc.geometry, m_doc.indexWidth, m_doc.indexHeight);
    SheetGeometry moved = m_doc.geometry;
    moved.marginLeft = margins.left;
    moved.marginTop = margins.top;
    // The marks keep on the paper and clear of its edge (a grid taller than
    // the paper has marks off it already, which may stay so).
    const PaperInches paper = paperInches(m_doc.paper);
    const auto refusal = movedMarksRefusal(
        markEdgeDistances(m_doc),
        markEdgeDistances(moved, m_doc.indexWidth, m_doc.indexHeight, paper.width, paper.height));
    if (refusal) {
        tell(*refusal);
        m_canvas->refresh();
        return;
    }
    // The program's setting takes the margins for the layouts made next;
    // the layout's own settings take them as its margins item only, its
    // other settings staying its own.
    if (Status s = storeProgramMargins(dataDb(), margins.left, margins.top); !s) {
        logError(QStringLiteral("DGN-IDXDROP"), s.error(), {qint64(m_doc.geometry.sheetId)});
        tell(s.error().description, MessageIcon::Warning);
    }
    // A stored layout's settings take them at once, whether or not its other
    // changes are saved; its elements keep their stored places from the
    // grid, and the saved drawing and page picture follow at the next SAVE.
    // A layout never saved carries them to its first SAVE.
    if (!m_doc.isStored()) {
        m_doc.newSheetOptions = withMarginsItem(m_doc.newSheetOptions, margins.left, margins.top);
    } else if (Status s = storeLayoutMargins(dataDb(), m_doc.geometry.sheetId, margins.left, margins.top);
               !s) {
        logError(QStringLiteral("DGN-IDXDROP"), s.error(), {qint64(m_doc.geometry.sheetId)});
        tell(s.error().description, MessageIcon::Warning);
    } else {
        m_doc.savedMarginLeft = margins.left;
        m_doc.savedMarginTop = margins.top;
    }
    m_doc.moveMargins(margins.left, margins.top);
    m_state.settings.marginLeft = margins.left;
    m_state.settings.marginTop = margins.top;
    if (const QString path = m_canvas->traceBackgroundPath(); !path.isEmpty()) loadTraceBackground(path);
    m_canvas->refresh();
    // The canvas laid out again at the new margins is shown from its top-left corner.
    m_canvas->showFromTopLeft();
}

namespace {

// Samples of 16 bits, 32 bits or floating point have no colours a background
// could be drawn in: said for what they are, not as a lack of memory.
QString wideSamplesRefusal(const Picture& picture, const QString& path)
{
    const QString kind = Picture::formatOfFile(path) == PictureFormat::Tiff ? QStringLiteral("TIFF")
                                                                            : QStringLiteral("picture");
    return QStringLiteral("a %1-bit %2 is not shown as a background").arg(picture.bitsPerPixel()).arg(kind);
}

} // namespace

void DesignerWindow::onLoadBackground()
{
    const QString path = chooseBackgroundFile ? chooseBackgroundFile() : QString();
    if (path.isEmpty()) return;
    loadTraceBackground(path);
}

bool DesignerWindow::loadTraceBackground(const QString& path)
{
    // A picture that cannot be read, one far larger than any page scan, or
    // one beyond the budget of every picture from outside leaves the
    // background as it was.
    constexpr int kLargestSide = 20000;
    auto loaded = Picture::load(path, FormatDetection::Contents, DecodeBudget::Shown);
    if (loaded && (loaded->width() > kLargestSide || loaded->height() > kLargestSide)) {
        logError(QStringLiteral("DGN-LOADBG"),
                 Error(-1, QStringLiteral("Not a picture of a page: %1").arg(path)));
        return false;
    }
    if (loaded && loaded->hasWideSamples()) {
        logError(QStringLiteral("DGN-LOADBG"), Error(-1, wideSamplesRefusal(*loaded, path)), {path});
        return false;
    }
    const QImage picture = loaded ? loaded->toImage() : QImage();
    if (picture.isNull()) {
        logError(QStringLiteral("DGN-LOADBG"),
                 loaded ? Error(-1, QStringLiteral("Out of memory")) : loaded.error(), {path});
        return false;
    }
    m_canvas->setTraceBackground(picture, path);
    return true;
}

} // namespace vendrel
