#pragma once

#include "core/AskText.h"
#include "designer/CanvasElement.h"
#include "designer/DesignerState.h"
#include "designer/LayoutDocument.h"
#include "designer/LayoutDownload.h"
#include "designer/LayoutExportCommand.h"
#include "designer/ui/MessageBoxLayoutOperator.h"

#include <QWidget>

#include <functional>
#include <optional>

class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QToolButton;

namespace vendrel {

class ElementPanelStack;
class ElementBar;
class LayoutGalleryView;
class LayoutPropertyPanel;
class SheetCanvasView;

// The sheet layout designer (DESIGN): the gallery of stored layouts with
// the blank-template tile and the layout list, and the design view with
// the canvas, its save bar and the layout property panel. Commands: open a
// layout by tile or OPEN, start one from a page preset, save, duplicate,
// delete, REDEFINE (the property panel), Home, Reload, Settings, Help and
// Close. Questions and messages go through the program's message box.
class DesignerWindow : public QWidget
{
    Q_OBJECT
public:
    explicit DesignerWindow(QWidget* parent = nullptr);
    ~DesignerWindow() override;

    // False when opening failed (a designer setting row missing): the
    // window has said why and is not to be shown.
    bool opened() const { return m_opened; }
    const DesignerState& state() const { return m_state; }
    const LayoutDocument& document() const { return m_doc; }
    bool isGalleryShown() const;
    LayoutGalleryView* gallery() const { return m_gallery; }
    SheetCanvasView* canvas() const { return m_canvas; }
    ElementPanelStack* elementPanels() const { return m_elementPanels; }

    // The title of a new layout on its first save (an input box; tests
    // answer it). None: cancelled.
    AskText askText;
    // Opens the preferences window on settings (0: the program's) at the
    // given size and returns when it is closed; tests replace it.
    std::function<void(const QString& settingIds, qint64 sheetId, QSize size)> editSettings;
    // The bitmap file of the trace background (a file dialog; tests answer
    // it). Empty: cancelled.
    std::function<QString()> chooseBackgroundFile;

    // Builds the gallery when it must be built again (the window's activation).
    void refreshGallery();

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildToolBar();
    void placePanels();
    void placeMessage();
    // The layout name label: empty while no stored layout is open.
    void showSheetName(const QString& name);
    void placeSheetName();
    void applyCaptions();
    void loadSettings();
    bool askDiscard(const QString& english);
    void setCaption(bool withName = true);
    void showCounts();
    void showGalleryView();
    void showDesignView();
    void enableDesignTools(bool enabled);
    // Refills the layout list and chooses the given layout, else the one
    // chosen last in any window.
    void fillLayoutList(std::optional<qint64> toChoose = std::nullopt);
    std::optional<qint64> chosenLayout() const;
    void chooseLayout(std::optional<qint64> sheetId);
    PaperSize chosenPaper() const;

    void onLayoutChosen();
    void onOpen();
    bool openLayout(qint64 sheetId);
    // Loads the layout again where the canvas was scrolled to.
    bool reloadKeepingScroll(qint64 sheetId);
    void onNew();
    void onSave();
    bool saveLayoutNow(bool quiet);
    void onDuplicate(std::optional<qint64> sheetId);
    void onDelete(std::optional<qint64> sheetId);
    void onTileClicked(qint64 sheetId);
    void onHome();
    // Empties the canvas and shows the gallery; the layout counts as
    // unsaved until a layout is opened again.
    void clearToGallery();
    // Whether leaving loses work: an unsaved layout on the canvas.
    bool canvasWorkUnsaved() const;
    void onReload();
    void onSettings();
    void onSheetSettings();
    void onHelp();
    void onClose();
    void onRedefine();
    void onApplyLayout();
    void onCloseLayoutPanel();
    void onExport();
    // The bubble font of the settings and the print mode of the save bar's boxes.
    SvgRunOptions svgRunOptions(const DesignerSettings& settings) const;
    void onUpload();
    void onDownload(LayoutSource source);
    void onPlaceElement(int readType, const QString& title);
    void showElementPanel(CanvasElementKind kind, int position);
    void onCanvasEdited();
    void onIndexMarkDropped(const QPointF& handleTopLeft);
    void onLoadBackground();
    bool loadTraceBackground(const QString& path);

    DesignerState m_state;
    LayoutDocument m_doc;
    bool m_closing = false;
    bool m_opened = true;
    bool m_outputAgainstLayoutPanel = false; // no gap until the window is resized

    QWidget* m_toolBar = nullptr;
    QWidget* m_designArea = nullptr;
    QFrame* m_toolBarLine = nullptr;
    QFrame *m_loadBar = nullptr, *m_saveBar = nullptr, *m_homeBar = nullptr, *m_closeBar = nullptr;
    QLabel* m_sheetName = nullptr; // lblSheetNm
    QComboBox *m_layoutList = nullptr, *m_presets = nullptr;
    QPushButton *m_open = nullptr, *m_delete = nullptr, *m_duplicate = nullptr, *m_reload = nullptr,
                *m_save = nullptr, *m_redefine = nullptr;
    QLabel *m_formIdCount = nullptr, *m_sorterCount = nullptr, *m_blockCount = nullptr,
           *m_questionCount = nullptr;
    QLabel* m_message = nullptr;
    QPushButton* m_exportButton = nullptr; // EXPORT, or STOP while an export runs
    QCheckBox* m_lockOnUpload = nullptr;
    // The exchange's two thin bars, hidden at rest: layouts, and the rows
    // of the table being copied.
    QProgressBar* m_layoutBar = nullptr;
    QProgressBar* m_rowBar = nullptr;
    LayoutExportCommand m_export;
    MessageBoxLayoutOperator m_operator;
    QStackedWidget* m_views = nullptr;
    LayoutGalleryView* m_gallery = nullptr;
    SheetCanvasView* m_canvas = nullptr;
    ElementBar* m_elementBar = nullptr;
    QCheckBox* m_snapTo = nullptr; // the element bar's
    QCheckBox* m_textLabel = nullptr;
    QCheckBox* m_twoColour = nullptr;
    QCheckBox* m_timeline = nullptr;
    LayoutPropertyPanel* m_panel = nullptr;
    ElementPanelStack* m_elementPanels = nullptr;
};

} // namespace vendrel
