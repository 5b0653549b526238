// The designer window offscreen on an SQLite data database: the gallery
// with its tiles, opening and starting layouts, the caption and counters,
// Close and Home with unsaved work, the standard layouts, the layout
// property panel, the Settings command and the captions of a language.

#include "designer/ui/DesignerWindow.h"

#include "core/Language.h"
#include "core/Registry.h"
#include "designer/DesignerCaptions.h"
#include "designer/DesignerTestSupport.h"
#include "designer/LayoutGallery.h"
#include "designer/LayoutPictures.h"
#include "designer/ui/ElementPanelStack.h"
#include "designer/ui/LayoutGalleryView.h"
#include "designer/ui/SheetCanvasView.h"
#include "platform/OfficeTestUtil.h"
#include "platform/Twips.h"
#include "shell/HomeLayout.h"
#include "support/DataDatabase.h"
#include "support/PgServer.h"
#include "support/ScriptedMessages.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCursor>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSet>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <map>
#include <set>
#include <tuple>

namespace vendrel {
namespace {

class DesignerWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        test::prepareDesignerWindow(data);
        ASSERT_FALSE(HasFatalFailure());
        LayoutDocument page = newLayoutDocument(*pagePreset(0), 100, 100);
        page.blocks.push_back({1, "FORM ID", 1, 0, 10, 8, 160, 160});
        page.blocks.push_back({2, "QUESTION", 0, 0, 20, 5, 820, 160});
        page.blocks.push_back({3, "NAME", 4, 0, 120, 1500, 160, 1000});
        const auto gif = encodeGif(drawLayoutThumbnail(page));
        ASSERT_TRUE(gif.ok());
        addLayout(1234001, "Alpha", *gif);
        addLayout(112003, "Standard", *gif);
        addLayout(101005, "Shared", *gif);
        addLayout(1234004, "Broken", QByteArray("not a picture at all"));
        addBlock(1234001, 1, "QUESTION", 60, 60);
        addBlock(1234001, 2, "QUESTION", 400, 60);
        addBlock(1234001, 3, "NAME", 60, 1200);
    }
    void addLayout(qint64 id, const char* title, const QByteArray& picture)
    {
        ASSERT_TRUE(data.exec(
            "INSERT INTO T600SHEET(SHEETID,SHEETNM,BXWDTH,BXHGHT,SHTWD,SHTHT,BXDISTH,BXDISTV,"
            "MAXBLOCK,SHEETTYPE,SHEETDPI,SHTIMG1) VALUES(?,?,70,70,37,50,60,60,3,1,'10,10,10,10;7,7;1',?)",
            {id, QString::fromLatin1(title), picture}));
    }
    void addBlock(qint64 sheet, int number, const char* name, double x, double y)
    {
        ASSERT_TRUE(
            data.exec("INSERT INTO T600BLOCK(SHEETID,BLOCKID,BLKNM,BOXX,BOXY,HOR,VER,BLOCKTYPE,SHAPE) "
                      "VALUES(?,?,?,?,?,4,10,0,0)",
                      {sheet, number, QString::fromLatin1(name), x, y}));
    }
    template <typename T> static T* child(QWidget& w, const char* name)
    {
        auto* c = w.findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(c, nullptr) << name;
        return c;
    }
    // The tile of a layout (0: the blank tile).
    static QWidget* tile(DesignerWindow& w, qint64 sheetId)
    {
        for (QWidget* t : w.findChildren<QWidget*>(QStringLiteral("picThumb")))
            if (t->property("Tag").toLongLong() == sheetId) return t;
        return nullptr;
    }
    // The rows of gallery tiles, by their tops.
    static size_t rowsOf(DesignerWindow& w)
    {
        std::set<int> tops;
        for (QWidget* t : w.findChildren<QWidget*>(QStringLiteral("picThumb")))
            tops.insert(t->y());
        return tops.size();
    }
    static void click(QWidget* w)
    {
        ASSERT_NE(w, nullptr);
        QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(w->width() / 2, w->height() - 10));
    }
    // Saves a picture of the window for a look at its layout (VENDREL_SHOTS names the folder).
    static void shoot(QWidget& w, const char* name)
    {
        const QString shots = qEnvironmentVariable("VENDREL_SHOTS");
        if (shots.isEmpty()) return;
        QApplication::processEvents();
        w.grab().save(shots + QLatin1Char('/') + QLatin1String(name) + QStringLiteral(".png"));
    }
    // Whether a closed window goes (or at least hides) within 10 s; it is
    // deleted then.
    static bool closes(QPointer<DesignerWindow>& alive)
    {
        const bool gone = QTest::qWaitFor(
            [&] {
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                return !alive || !alive->isVisible();
            },
            10000);
        delete alive.data();
        return gone;
    }
    void openWindow(DesignerWindow& w)
    {
        w.resize(1280, 860);
        w.show();
        w.gallery()->finishDecoding();
        QApplication::processEvents();
    }
    // Focus moves only in an active window, so tests of leaving a box need one.
    bool openLayoutPanelOfActiveWindow(DesignerWindow& w, qint64 sheetId)
    {
        openWindow(w);
        w.activateWindow();
        if (!QTest::qWaitForWindowActive(&w)) return false;
        click(tile(w, sheetId));
        click(child<QPushButton>(w, "cmdREDEF"));
        return true;
    }

    test::DataDatabase data;
    test::ScriptedMessages messages;
};

// While the pictures are read, the wait line stands centred across the
// top of the gallery in 10-point letters; it goes when they are all read.
TEST_F(DesignerWindowTest, TheWaitLineStandsCentredWhileThePicturesAreRead)
{
    DesignerWindow w;
    w.resize(1280, 860);
    w.show();
    auto* wait = child<QLabel>(w, "lblLoadThumb");
    ASSERT_TRUE(wait->isVisible());
    EXPECT_EQ(wait->font().pointSize(), 10);
    const int across = wait->parentWidget()->width();
    EXPECT_NEAR(wait->x(), (across - wait->width()) / 2.0, 1.0);
    EXPECT_LE(wait->fontMetrics().horizontalAdvance(wait->text()), wait->width());
    w.gallery()->finishDecoding();
    QApplication::processEvents();
    EXPECT_FALSE(wait->isVisible());
}

TEST_F(DesignerWindowTest, OpeningShowsTheGalleryOfTheOfferedLayouts)
{
    DesignerWindow w;
    openWindow(w);
    EXPECT_EQ(w.windowTitle(), "SHEET LAYOUT DESIGN");
    EXPECT_TRUE(w.isGalleryShown());
    EXPECT_EQ(w.gallery()->tileCount(), 4);
    EXPECT_FALSE(w.gallery()->isDecoding());
    shoot(w, "designer-gallery");

    QWidget* alpha = tile(w, 1234001);
    ASSERT_NE(alpha, nullptr);
    EXPECT_EQ(alpha->findChild<QLabel*>("lblSNm")->text(), "1234001-Alpha\r\n( QUE:2    BLK:1 )");
    EXPECT_NE(alpha->findChild<QToolButton*>("imgDeleteSheet"), nullptr);
    EXPECT_TRUE(alpha->toolTip().contains("UPLOADED : n/a"));
    QWidget* standard = tile(w, 112003);
    ASSERT_NE(standard, nullptr);
    EXPECT_EQ(standard->findChild<QToolButton*>("imgDeleteSheet"), nullptr);
    EXPECT_NE(standard->findChild<QToolButton*>("imgDuplicateSheet"), nullptr);
    EXPECT_EQ(tile(w, 0)->findChild<QLabel*>("lblSNm")->text(), "Blank Template");
    // The picture decoded gives its tile its size; the broken one keeps the
    // blank face, is logged, and the tiles after it still got theirs.
    EXPECT_EQ(alpha->width(), 200);
    // Every caption is written over its tile from the top left corner, the
    // blank tile's too; a tile is as tall as its picture.
    for (QWidget* t : {alpha, tile(w, 0)}) {
        auto* caption = t->findChild<QLabel*>("lblSNm");
        EXPECT_EQ(caption->geometry(), t->rect().adjusted(4, 4, -4, -4));
        EXPECT_EQ(caption->alignment(), Qt::AlignLeft | Qt::AlignTop);
    }
    EXPECT_LE(alpha->height(), tile(w, 0)->height() + 2);
    EXPECT_EQ(tile(w, 1234004)->size(), tile(w, 0)->size());
    EXPECT_TRUE(QFile::exists(runState().appPath + "debug.log"));
    QFile log(runState().appPath + "debug.log");
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_TRUE(log.readAll().contains("DGN-THUMB"));

    // Rows wrap at the window's width; the gallery reaches 50 twips below
    // its last row for every row after the first, and scrolls as far again.
    const auto galleryEnd = [&] {
        int bottom = 0;
        for (QWidget* t : w.findChildren<QWidget*>(QStringLiteral("picThumb")))
            bottom = std::max(bottom, t->geometry().bottom() + 1);
        return bottom + int(std::lround((rowsOf(w) - 1) * 100 / 15.0));
    };
    EXPECT_EQ(rowsOf(w), 1);
    EXPECT_EQ(w.gallery()->widget()->height(), galleryEnd());
    w.resize(700, 860);
    QApplication::processEvents();
    EXPECT_EQ(rowsOf(w), 2);
    EXPECT_EQ(w.gallery()->widget()->height(), galleryEnd());
    w.resize(700, 300);
    QApplication::processEvents();
    ASSERT_GT(galleryEnd(), w.gallery()->viewport()->height());
    EXPECT_EQ(w.gallery()->verticalScrollBar()->maximum(), galleryEnd() - w.gallery()->viewport()->height());
}

// The tool bar is 1200 twips (80 pixels) high across the window in the
// gallery and in the design view, at any window width; its grey line runs
// along it 10 twips above its foot; the close bar stands 60 twips (4
// pixels) in from its top and its right end.
TEST_F(DesignerWindowTest, TheToolBarKeepsItsHeightLineAndCloseBar)
{
    DesignerWindow w;
    openWindow(w);
    auto* toolBar = child<QWidget>(w, "picToolBar");
    auto* line = child<QFrame>(w, "Line1");
    auto* closeBar = child<QFrame>(w, "fraClose");
    const auto check = [&](const char* view) {
        SCOPED_TRACE(view);
        QApplication::processEvents();
        EXPECT_EQ(toolBar->geometry(), QRect(0, 0, w.width(), 80));
        EXPECT_EQ(line->geometry(), QRect(0, 79, w.width(), 1));
        EXPECT_EQ(line->palette().color(QPalette::Window), QColor(0x80, 0x80, 0x80));
        EXPECT_TRUE(line->isVisible());
        EXPECT_EQ(closeBar->y(), 4);
        EXPECT_EQ(closeBar->geometry().right() + 1, w.width() - 4);
        for (QWidget* inside : toolBar->findChildren<QWidget*>()) {
            if (inside->isVisible() && inside->parentWidget() == toolBar && inside != line) {
                EXPECT_LT(inside->geometry().bottom(), 79) << inside->objectName().toStdString();
            }
        }
    };
    check("gallery");
    w.resize(1100, 800);
    check("gallery, narrower");
    click(tile(w, 1234001));
    ASSERT_FALSE(w.isGalleryShown());
    check("design");
    w.resize(1280, 860);
    check("design, wider");
}

// Every caption of the tool bar is whole, nothing runs off the bar and no
// control covers another, in both views, on a wide window and on the
// narrowest one the main window allows; the snap choice stands in the
// element bar.
TEST_F(DesignerWindowTest, EveryToolBarCaptionIsWholeDownToTheNarrowestMainWindow)
{
    DesignerWindow w;
    openWindow(w);
    auto* toolBar = child<QWidget>(w, "picToolBar");
    auto* elementBar = child<QFrame>(w, "fraBlockType");
    ASSERT_NE(toolBar, nullptr);
    ASSERT_NE(elementBar, nullptr);
    EXPECT_EQ(child<QCheckBox>(w, "chkSnapTo")->parentWidget(), elementBar);
    const auto check = [&](const char* view, int width) {
        SCOPED_TRACE(std::string(view) + " at " + std::to_string(width));
        w.resize(width, 860);
        QApplication::processEvents();
        ASSERT_EQ(toolBar->width(), width);
        std::vector<std::pair<QString, QRect>> placed;
        for (QWidget* c : toolBar->findChildren<QWidget*>()) {
            const bool control =
                qobject_cast<QAbstractButton*>(c) || qobject_cast<QLabel*>(c) || qobject_cast<QComboBox*>(c);
            if (!control || !c->isVisible()) continue;
            const QString name = c->objectName();
            const QRect r(c->mapTo(toolBar, QPoint(0, 0)), c->size());
            EXPECT_TRUE(toolBar->rect().contains(r)) << name.toStdString();
            // A caption is whole when the control is as wide as its text asks.
            EXPECT_GE(c->width(), c->sizeHint().width()) << name.toStdString();
            for (const auto& [other, rect] : placed)
                EXPECT_FALSE(rect.intersects(r)) << name.toStdString() << " covers " << other.toStdString();
            placed.emplace_back(name, r);
        }
    };
    const int narrowest = MinWindowWidth / TwipsPerPixel;
    check("gallery", 1280);
    check("gallery", narrowest);
    click(child<QPushButton>(w, "cmdNew"));
    ASSERT_FALSE(w.isGalleryShown());
    check("design", 1280);
    check("design", narrowest);
    shoot(w, "designer-new-narrowest");
    click(child<QRadioButton>(w, "optBlock(1)"));
    check("design with QUESTION", narrowest);
    // A stored layout adds its name label to the bar.
    click(child<QToolButton>(w, "imgHome"));
    click(tile(w, 1234001));
    ASSERT_TRUE(child<QLabel>(w, "lblSheetNm")->isVisible());
    check("design of a stored layout", 1280);
    check("design of a stored layout", narrowest);
    shoot(w, "designer-open-narrowest");
    // While an export or an exchange runs its two bars show as well.
    for (const char* bar : {"ProgressBar", "ProgressBar2"})
        child<QProgressBar>(w, bar)->show();
    check("design while an export runs", narrowest);
    shoot(w, "designer-export-narrowest");
    for (const char* bar : {"ProgressBar", "ProgressBar2"})
        EXPECT_GE(child<QProgressBar>(w, bar)->width(), 40) << bar;
    check("design while an export runs", 1280);
    for (const char* bar : {"ProgressBar", "ProgressBar2"})
        EXPECT_EQ(child<QProgressBar>(w, bar)->width(), 140) << bar;
}

// The opening gives every text-bearing control of both views and of the
// panels the program's standard font; the message line is empty, bold
// Arial one point larger.
TEST_F(DesignerWindowTest, OpeningGivesTheControlsTheStandardFont)
{
    DesignerWindow w;
    openWindow(w);
    for (const char* name :
         {"cmdLoad", "lblLoad", "cmbLoadSheet", "cmdClose", "chkSnapTo", "LCNTQ", "TextX1"}) {
        auto* control = child<QWidget>(w, name);
        ASSERT_NE(control, nullptr) << name;
        EXPECT_EQ(control->font().family(), "MS Sans Serif") << name;
        EXPECT_EQ(control->font().pointSize(), 8) << name;
    }
    auto* line = child<QLabel>(w, "LabelMSG");
    ASSERT_NE(line, nullptr);
    line->ensurePolished();
    EXPECT_EQ(line->text(), "");
    EXPECT_EQ(line->font().family(), "Arial");
    EXPECT_TRUE(line->font().bold());
    EXPECT_EQ(line->font().pointSize(), 9);
}

// The blank tile stands 50 twips (3 pixels) in from the gallery's corner;
// a tile stays in its row while its right edge is 600 twips (40 pixels)
// short of the gallery's width or more; without layouts only the blank
// tile is there.
TEST_F(DesignerWindowTest, TilesRunAlongARowToFortyPixelsShortOfTheGallerysWidth)
{
    DesignerWindow w;
    openWindow(w);
    w.gallery()->finishDecoding();
    QWidget* blank = tile(w, 0);
    ASSERT_NE(blank, nullptr);
    EXPECT_EQ(blank->pos(), QPoint(3, 3));
    const auto tilesInFirstRow = [&](int galleryWidth) {
        w.gallery()->resize(galleryWidth, w.gallery()->height());
        EXPECT_EQ(w.gallery()->width(), galleryWidth);
        int count = 0;
        for (QWidget* t : w.findChildren<QWidget*>(QStringLiteral("picThumb")))
            count += t->y() == blank->y() ? 1 : 0;
        return count;
    };
    // The blank tile (198 wide), 8 pixels, then a tile of 198 or 200.
    EXPECT_EQ(tilesInFirstRow(449), 2);
    EXPECT_EQ(tilesInFirstRow(446), 1);

    ASSERT_TRUE(data.exec("DELETE FROM T600SHEET"));
    DesignerWindow empty;
    openWindow(empty);
    EXPECT_EQ(empty.gallery()->tileCount(), 0);
    QWidget* only = tile(empty, 0);
    ASSERT_NE(only, nullptr);
    EXPECT_EQ(only->pos(), QPoint(3, 3));
    EXPECT_EQ(only->findChild<QLabel*>("lblSNm")->text(), "Blank Template");
}

TEST_F(DesignerWindowTest, OpenNewCaptionsCountersAndClose)
{
    auto* w = new DesignerWindow;
    QPointer<DesignerWindow> alive(w);
    openWindow(*w);
    click(tile(*w, 1234001));
    EXPECT_FALSE(w->isGalleryShown());
    EXPECT_EQ(w->windowTitle(), "SHEET LAYOUT DESIGN (1234001-Alpha)");
    EXPECT_EQ(child<QLabel>(*w, "LCNTF")->text(), "ID: 0");
    EXPECT_TRUE(child<QLabel>(*w, "LCNTF")->styleSheet().contains("#ff0000"));
    EXPECT_EQ(child<QLabel>(*w, "LCNTQ")->text(), "QUE: 2");
    EXPECT_EQ(child<QLabel>(*w, "LCNTB")->text(), "BLK: 1");
    EXPECT_GT(w->canvas()->extent().height(), 17000);
    // The layout name label shows identifier and title, also as its tool tip.
    auto* name = child<QLabel>(*w, "lblSheetNm");
    EXPECT_TRUE(name->isVisible());
    EXPECT_EQ(name->text(), "1234001-Alpha");
    EXPECT_EQ(name->toolTip(), "1234001-Alpha");
    shoot(*w, "designer-layout");

    // Home from an unchanged layout asks nothing; the blank tile starts a new one.
    click(child<QToolButton>(*w, "imgHome"));
    EXPECT_TRUE(messages.shown.isEmpty());
    EXPECT_TRUE(w->isGalleryShown());
    EXPECT_EQ(name->text(), "");
    click(tile(*w, 0));
    EXPECT_EQ(w->windowTitle(), "SHEET LAYOUT DESIGN (Untitled*)");
    EXPECT_EQ(name->text(), "");
    EXPECT_EQ(name->toolTip(), "");
    EXPECT_EQ(w->document().geometry.gridRows, 54);
    EXPECT_DOUBLE_EQ(w->canvas()->extent().height(), 17334);

    // Close with unsaved work asks first; No keeps the window and the work.
    messages.answer(MessageAnswer::No);
    click(child<QPushButton>(*w, "cmdClose"));
    ASSERT_EQ(messages.shown.size(), 1);
    EXPECT_EQ(messages.texts()[0], "Design not saved, changes will be discarded.\rDo you want to continue?");
    ASSERT_TRUE(alive);
    EXPECT_TRUE(w->isVisible());
    messages.answer(MessageAnswer::Yes);
    click(child<QPushButton>(*w, "cmdClose"));
    EXPECT_TRUE(closes(alive));
}

// The layout title label names the layout opened (its number, "-" and its
// title without blanks) and, after a save, the layout saved (the title
// trimmed), text and tool tip alike; a new layout and the way home empty it.
TEST_F(DesignerWindowTest, TheTitleLabelNamesTheOpenedOrSavedLayout)
{
    ASSERT_TRUE(data.exec("UPDATE T600SHEET SET SHEETNM='Big Test' WHERE SHEETID=1234001"));
    DesignerWindow w;
    w.askText = [](const QString&, const QString&, const QString&) -> std::optional<QString> {
        return QStringLiteral("  My Own  ");
    };
    openWindow(w);
    auto* label = child<QLabel>(w, "lblSheetNm");
    ASSERT_NE(label, nullptr);
    const auto shown = [&] { return label->text() + "|" + label->toolTip(); };
    click(tile(w, 1234001));
    EXPECT_EQ(shown(), "1234001-BigTest|1234001-BigTest");
    EXPECT_TRUE(label->isVisible());
    click(child<QToolButton>(w, "imgHome"));
    EXPECT_EQ(shown(), "|");
    click(tile(w, 0));
    EXPECT_EQ(shown(), "|");
    click(child<QPushButton>(w, "cmdSave"));
    EXPECT_EQ(shown(), "1234005-My Own|1234005-My Own");
}

// Opening a stored layout or starting a new one clears the canvas, which
// unticks "Lock on Upload" for the next upload.
TEST_F(DesignerWindowTest, OpeningOrStartingALayoutUnticksLockOnUpload)
{
    DesignerWindow w;
    openWindow(w);
    auto* lock = child<QCheckBox>(w, "CheckLock");
    ASSERT_NE(lock, nullptr);
    for (const qint64 id : {qint64(1234001), qint64(0)}) { // the blank tile starts a new layout
        lock->setChecked(true);
        click(tile(w, id));
        ASSERT_FALSE(w.isGalleryShown()) << id;
        EXPECT_FALSE(lock->isChecked()) << id;
        messages.answer(MessageAnswer::Yes);
        click(child<QToolButton>(w, "imgHome"));
        ASSERT_TRUE(w.isGalleryShown()) << id;
        EXPECT_FALSE(lock->isChecked()) << id;
    }
}

// A new layout takes its title on its first save, and the gallery shows it
// on the way back.
TEST_F(DesignerWindowTest, NewLayoutSavedJoinsTheGallery)
{
    DesignerWindow w;
    QStringList asked;
    w.askText = [&](const QString& prompt, const QString& title, const QString&) -> std::optional<QString> {
        asked << prompt + "|" + title;
        return QStringLiteral("Mine");
    };
    // The program's reading settings and export kind stay as the operator
    // set them: a new layout does not put the built-in defaults over them.
    ASSERT_TRUE(data.exec("UPDATE T000MASTER SET DESCR='45' WHERE MSTID=602 AND ID=5"));
    ASSERT_TRUE(data.exec("UPDATE T000MASTER SET DESCR='1' WHERE MSTID=602 AND ID=52"));
    openWindow(w);
    click(tile(w, 0));
    EXPECT_EQ(data.scalar("SELECT DESCR FROM T000MASTER WHERE MSTID=602 AND ID=5").toString(), "45");
    EXPECT_EQ(data.scalar("SELECT DESCR FROM T000MASTER WHERE MSTID=602 AND ID=52").toString(), "1");
    click(child<QPushButton>(w, "cmdSave"));
    EXPECT_EQ(asked, (QStringList{"ENTER SHEET LAYOUT TITLE:|LAYOUT NAME"}));
    EXPECT_EQ(messages.texts().value(0), "SHEET LAYOUT SAVED!");
    EXPECT_EQ(w.windowTitle(), "SHEET LAYOUT DESIGN (1234005-Mine)");
    EXPECT_EQ(child<QLabel>(w, "lblSheetNm")->text(), "1234005-Mine");
    EXPECT_TRUE(child<QLabel>(w, "lblSheetNm")->isVisible());
    EXPECT_TRUE(child<QPushButton>(w, "cmdREDEF")->isEnabled());
    // The saved layout carries the default sheet settings, not the program's.
    const QString opts = data.scalar("SELECT SHEETOPTS FROM T600SHEET WHERE SHEETID=1234005").toString();
    for (const QString& item : {QStringLiteral("¦S005¡30¦"), QStringLiteral("¦S052¡0¦"),
                                QStringLiteral("¦S064¡3¦S065¡3¦"), QStringLiteral("¦S075¡7,7,7,7,7,7,7,7¦")})
        EXPECT_TRUE(opts.contains(item)) << item.toStdString() << " in " << opts.toStdString();
    EXPECT_FALSE(opts.contains(QStringLiteral("¦S021¡"))) << "global settings stay out";
    EXPECT_EQ(data.scalar("SELECT DESCR FROM T000MASTER WHERE MSTID=602 AND ID=5").toString(), "45");
    click(child<QToolButton>(w, "imgHome"));
    w.gallery()->finishDecoding();
    EXPECT_EQ(w.gallery()->tileCount(), 5);
    EXPECT_NE(tile(w, 1234005), nullptr);
}

// NEW after a stored layout: the index marks of 7, digit columns from 1, the
// margins the program's setting holds now (read again at NEW; larger than
// the grid centred on the paper, so kept), the index
// mark handle shown, SAVE and EXPORT on, RELOAD and REDEFINE off, the canvas
// on and the BLOCK kind chosen.
TEST_F(DesignerWindowTest, NewStartsFromTheDefaultsWithItsCommandsSet)
{
    ASSERT_TRUE(data.exec("UPDATE T600SHEET SET SHEETDPI='10,10,10,10;9,9;0' WHERE SHEETID=1234001"));
    DesignerWindow w;
    openWindow(w);
    click(tile(w, 1234001));
    ASSERT_EQ(w.document().indexWidth, 9);
    w.findChild<QRadioButton*>(QStringLiteral("optBlock(1)"))->click();
    click(child<QToolButton>(w, "imgHome"));
    ASSERT_TRUE(data.exec("UPDATE T000MASTER SET DESCR='200,210' WHERE MSTID=602 AND ID=41"));
    click(tile(w, 0));
    ASSERT_FALSE(w.isGalleryShown());
    EXPECT_EQ(w.document().geometry.marginLeft, 200);
    EXPECT_EQ(w.document().geometry.marginTop, 210);
    shoot(w, "designer-new-canvas");
    EXPECT_EQ(w.document().indexWidth, 7);
    EXPECT_EQ(w.document().indexHeight, 7);
    EXPECT_EQ(w.document().numericStart, 1);
    EXPECT_FALSE(w.canvas()->indexHandle().isEmpty());
    for (const char* on : {"cmdSave", "cmdCOREL", "picSheet"})
        EXPECT_TRUE(child<QWidget>(w, on)->isEnabled()) << on;
    for (const char* off : {"cmdReLoad", "cmdREDEF"})
        EXPECT_FALSE(child<QWidget>(w, off)->isEnabled()) << off;
    EXPECT_TRUE(child<QRadioButton>(w, "optBlock(0)")->isChecked());

    // A stored layout opened next has all its commands on again.
    messages.answer(MessageAnswer::Yes);
    click(child<QToolButton>(w, "imgHome"));
    w.gallery()->finishDecoding();
    click(tile(w, 1234001));
    ASSERT_EQ(w.document().geometry.sheetId, 1234001);
    for (const char* on : {"cmdSave", "cmdCOREL", "cmdReLoad", "cmdREDEF", "picSheet"})
        EXPECT_TRUE(child<QWidget>(w, on)->isEnabled()) << on;
}

// SAVE draws the stored SVG counting each block's cells on the thin bar: a
// block of more cells than the bar counts (200 x 200) is told before the save
// is, and the stored SVG ends before it; the bar is gone afterwards.
TEST_F(DesignerWindowTest, SaveTellsABlockTooLargeForTheCellBar)
{
    ASSERT_TRUE(data.exec("UPDATE T600BLOCK SET HOR=200, VER=200 WHERE SHEETID=1234001 AND BLOCKID=2"));
    DesignerWindow w;
    openWindow(w);
    click(tile(w, 1234001));
    ASSERT_FALSE(w.isGalleryShown());
    messages.shown.clear();
    messages.answer(MessageAnswer::Yes); // the overlapping blocks are saved all the same
    click(child<QPushButton>(w, "cmdSave"));
    const QStringList told = messages.texts();
    ASSERT_FALSE(told.isEmpty());
    EXPECT_TRUE(told.contains("Error 6\r\nOverflow")) << told.join('|').toStdString();
    EXPECT_EQ(told.last(), "SHEET LAYOUT SAVED!");
    EXPECT_LT(told.indexOf("Error 6\r\nOverflow"), told.indexOf("SHEET LAYOUT SAVED!"));
    EXPECT_FALSE(child<QProgressBar>(w, "ProgressBar2")->isVisible());
    const QString svg = data.scalar("SELECT SHTSVG FROM T600SHEET WHERE SHEETID=1234001").toString();
    EXPECT_TRUE(svg.contains("id=\"blk01\""));
    EXPECT_FALSE(svg.contains("blk03")) << "nothing after the block";
}

// The proposed title of a copy drops every "<id>-" from the listed name,
// one inside the title as well.
TEST_F(DesignerWindowTest, TheCopysTitleDropsTheIdentifierWhereverItStands)
{
    addLayout(1234006, "1234006-Old", QByteArray("no picture"));
    addBlock(1234006, 1, "QUESTION", 60, 60);
    DesignerWindow w;
    QStringList proposed;
    w.askText = [&](const QString&, const QString&, const QString& title) -> std::optional<QString> {
        proposed << title;
        return std::nullopt;
    };
    openWindow(w);
    ASSERT_NE(tile(w, 1234006), nullptr);
    click(tile(w, 1234006)->findChild<QToolButton*>("imgDuplicateSheet"));
    EXPECT_EQ(proposed, QStringList{"Old Copy"});
    EXPECT_TRUE(w.isGalleryShown()) << "no title, no copy";
}

// A layout of type 0 or 2 chosen in the list cannot be duplicated with
// DUPLICATE, but the copy icon on its tile still makes the copy (of type 2;
// an old-format layout of type 0 is never copied).
TEST_F(DesignerWindowTest, TheTileIconCopiesALayoutThatDuplicateRefuses)
{
    ASSERT_TRUE(data.exec("UPDATE T600SHEET SET SHEETTYPE=2 WHERE SHEETID=1234001"));
    ASSERT_TRUE(data.exec("UPDATE T600SHEET SET SHEETTYPE=0 WHERE SHEETID=101005"));
    DesignerWindow w;
    int asked = 0;
    w.askText = [&](const QString&, const QString&, const QString&) -> std::optional<QString> {
        ++asked;
        return QStringLiteral("Copied");
    };
    openWindow(w);
    auto* list = child<QComboBox>(w, "cmbLoadSheet");
    for (const qint64 id : {qint64(1234001), qint64(101005)}) {
        list->setCurrentIndex(list->findData(id));
        EXPECT_FALSE(child<QPushButton>(w, "cmdDUP")->isEnabled()) << id;
    }
    click(tile(w, 1234001)->findChild<QToolButton*>("imgDuplicateSheet"));
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(data.rows("SELECT SHEETNM FROM T600SHEET WHERE SHEETID=1234005"), QStringList{"Copied"});
    EXPECT_EQ(w.windowTitle(), "SHEET LAYOUT DESIGN (1234005-Copied)");
}

// A tile's duplicate icon asks for the copy's title and opens the copy; its
// delete icon asks, refuses a layout that tests use and otherwise goes back
// to the gallery without it and without a word.
TEST_F(DesignerWindowTest, TileIconsDuplicateAndDelete)
{
    DesignerWindow w;
    QStringList asked;
    w.askText = [&](const QString& prompt, const QString& title,
                    const QString& proposed) -> std::optional<QString> {
        asked << prompt + "|" + title + "|" + proposed;
        return QStringLiteral("Be'ta ");
    };
    openWindow(w);
    click(tile(w, 1234001)->findChild<QToolButton*>("imgDuplicateSheet"));
    EXPECT_EQ(asked, QStringList{"ENTER SHEET LAYOUT TITLE:|LAYOUT TITLE|Alpha Copy"});
    EXPECT_FALSE(w.isGalleryShown());
    // The apostrophe goes; the title is stored as typed and shown trimmed.
    EXPECT_EQ(data.scalar("SELECT SHEETNM FROM T600SHEET WHERE SHEETID=1234005").toString(), "Beta ");
    EXPECT_EQ(w.windowTitle(), "SHEET LAYOUT DESIGN (1234005-Beta)");
    EXPECT_EQ(runState().GSHIDS, "1234005");
    EXPECT_EQ(data.rows("SELECT BLOCKID, BLKNM FROM T600BLOCK WHERE SHEETID=1234005 ORDER BY BLOCKID"),
              (QStringList{"1|QUESTION", "2|QUESTION", "3|NAME"}));
    EXPECT_TRUE(messages.shown.isEmpty()) << messages.texts().join('|').toStdString();

    click(child<QToolButton>(w, "imgHome"));
    w.gallery()->finishDecoding();
    ASSERT_NE(tile(w, 1234005), nullptr);
    ASSERT_TRUE(data.exec("INSERT INTO T603ANSWER(ID,EXID,SHEETID,BLOCKID) VALUES(1,15,1234005,'1'),"
                          "(2,12,1234005,'1'),(3,0,1234005,'1')"));
    const struct
    {
        MessageAnswer answer;
        QStringList said;
        bool gone;
    } cases[] = {
        {MessageAnswer::No, {"DELETE SHEET LAYOUT [Beta ]?"}, false},
        {MessageAnswer::Yes,
         {"DELETE SHEET LAYOUT [Beta ]?", "SHEET LAYOUT USED IN TEST ID(S):12,15,.\r\nCANNOT DELETE!"},
         false},
        {MessageAnswer::Yes, {"DELETE SHEET LAYOUT [Beta ]?"}, true},
    };
    for (const auto& c : cases) {
        if (c.gone) {
            ASSERT_TRUE(data.exec("DELETE FROM T603ANSWER WHERE EXID<>0"));
        }
        messages.shown.clear();
        messages.answer(c.answer);
        click(tile(w, 1234005)->findChild<QToolButton*>("imgDeleteSheet"));
        EXPECT_EQ(messages.texts(), c.said);
        EXPECT_EQ(data.scalar("SELECT COUNT(*) FROM T600SHEET WHERE SHEETID=1234005").toInt(),
                  c.gone ? 0 : 1);
        if (c.gone) break;
    }
    w.gallery()->finishDecoding();
    EXPECT_TRUE(w.isGalleryShown());
    EXPECT_EQ(tile(w, 1234005), nullptr);
    EXPECT_EQ(child<QComboBox>(w, "cmbLoadSheet")->currentIndex(), -1);
    EXPECT_EQ(runState().GSHIDS, "1234005") << "the remembered layout stays";
}

// RELOAD of an unchanged layout asks nothing; after an edit it asks, and
// only Yes brings the stored layout back.
TEST_F(DesignerWindowTest, ReloadAsksOnlyWhenThereIsSomethingToLose)
{
    DesignerWindow w;
    openWindow(w);
    click(tile(w, 1234001));
    click(child<QPushButton>(w, "cmdReLoad"));
    EXPECT_TRUE(messages.shown.isEmpty());
    w.findChild<QRadioButton*>(QStringLiteral("optBlock(1)"))->click();
    auto* question = w.findChild<QToolButton*>(QStringLiteral("imgBlockType(0)"));
    ASSERT_NE(question, nullptr);
    const struct
    {
        MessageAnswer answer;
        size_t blocks;
        const char* caption;
    } cases[] = {{MessageAnswer::No, 4, "SHEET LAYOUT DESIGN (1234001-Alpha*)"},
                 {MessageAnswer::Yes, 3, "SHEET LAYOUT DESIGN (1234001-Alpha)"}};
    question->click();
    for (const auto& c : cases) {
        messages.shown.clear();
        messages.answer(c.answer);
        click(child<QPushButton>(w, "cmdReLoad"));
        EXPECT_EQ(
            messages.texts(),
            QStringList{
                "Changes will be discarded. Last saved version will loaded.\rDo you want to continue?"});
        EXPECT_EQ(w.document().blocks.size(), c.blocks);
        EXPECT_EQ(w.windowTitle(), c.caption);
    }
}

// A layout of 199 x 199 cells at 999 dots scrolls over its whole height,
// far beyond what 16-bit scroll values could reach.
TEST_F(DesignerWindowTest, AHugeLayoutScrollsOverItsWholeExtent)
{
    ASSERT_TRUE(data.exec(
        "UPDATE T600SHEET SET SHTWD=199, SHTHT=199, BXDISTH=999, BXDISTV=999 WHERE SHEETID=1234001"));
    DesignerWindow w;
    openWindow(w);
    click(tile(w, 1234001));
    ASSERT_FALSE(w.isGalleryShown());
    EXPECT_DOUBLE_EQ(w.canvas()->extent().height(), (199 * 999 + 100) * 5 + 255);
    EXPECT_GT(w.canvas()->verticalScrollBar()->maximum(), 60000);
    // A new window size logs the scroll range past 16-bit values.
    const auto logged = [] {
        QFile log(runState().appPath + "debug.log");
        return log.open(QIODevice::ReadOnly) && log.readAll().contains("DGN-RESIZE");
    };
    EXPECT_FALSE(logged());
    w.resize(1200, 800);
    QApplication::processEvents();
    EXPECT_TRUE(logged());

    // Unscrolled, the canvas stands 50 twips (3 pixels) in from the area's
    // corner; each bar moves it by as far as the bar moves.
    SheetCanvasView* canvas = w.canvas();
    EXPECT_EQ(canvas->mapFromScene(QPointF(0, 0)), QPoint(3, 3));
    QScrollBar* across = canvas->horizontalScrollBar();
    QScrollBar* down = canvas->verticalScrollBar();
    ASSERT_GT(across->maximum() - across->minimum(), 300);
    across->setValue(across->minimum() + 300);
    down->setValue(down->minimum() + 500);
    EXPECT_EQ(canvas->mapFromScene(QPointF(0, 0)), QPoint(3 - 300, 3 - 500));
}

// A standard layout is only chosen, not opened; DELETE stays as the choice
// before left it, and so do OPEN and DELETE when the choice is emptied.
TEST_F(DesignerWindowTest, StandardLayoutsAreChosenNotOpened)
{
    DesignerWindow w;
    openWindow(w);
    auto* list = child<QComboBox>(w, "cmbLoadSheet");
    auto* open = child<QPushButton>(w, "cmdLoad");
    auto* remove = child<QPushButton>(w, "cmdDelete");
    list->setCurrentIndex(list->findData(101005));
    remove->setEnabled(false);
    list->setCurrentIndex(list->findData(112003));
    EXPECT_FALSE(remove->isEnabled());
    list->setCurrentIndex(list->findData(1234001));
    EXPECT_TRUE(open->isEnabled());
    EXPECT_TRUE(remove->isEnabled());
    EXPECT_TRUE(child<QPushButton>(w, "cmdDUP")->isEnabled());
    list->setCurrentIndex(list->findData(112003));
    EXPECT_TRUE(remove->isEnabled());
    EXPECT_FALSE(open->isEnabled());
    EXPECT_EQ(runState().GSHIDS, "112003");
    // The choice is remembered for the next start too.
    const QString remembered = QStringLiteral("HKEY_CURRENT_USER\\Software\\Brisko\\GSHIDS");
    EXPECT_EQ(Registry::text(remembered), "112003");
    list->setCurrentIndex(-1);
    EXPECT_FALSE(open->isEnabled());
    EXPECT_TRUE(remove->isEnabled());
    EXPECT_FALSE(child<QPushButton>(w, "cmdDUP")->isEnabled());
    EXPECT_EQ(runState().GSHIDS, "112003") << "an empty choice keeps the remembered layout";
    EXPECT_EQ(Registry::text(remembered), "112003");
    click(tile(w, 112003));
    EXPECT_TRUE(w.isGalleryShown());
    // The upload reaches for the layout server first: none is set here.
    click(child<QPushButton>(w, "cmdUPLOAD"));
    EXPECT_TRUE(messages.texts().value(0).startsWith("No layout server is set"))
        << messages.texts().value(0).toStdString();
    EXPECT_EQ(messages.texts().size(), 1);
}

TEST_F(DesignerWindowTest, LayoutPanelRefusesStoresAndReloads)
{
    DesignerWindow w;
    openWindow(w);
    click(tile(w, 1234001));
    click(child<QPushButton>(w, "cmdREDEF"));
    auto* panel = child<QWidget>(w, "fraSheetLayout");
    ASSERT_TRUE(panel->isVisible());
    shoot(w, "designer-panel");
    EXPECT_FALSE(child<QWidget>(w, "fraSave")->isEnabled());
    EXPECT_TRUE(child<QWidget>(w, "fraClose")->isEnabled()) << "close, help and settings stay";
    EXPECT_EQ(child<QLabel>(w, "LabelMMX")->text(), "193");
    EXPECT_EQ(child<QLabel>(w, "LabelMMY")->text(), "259"); // 60 x 51 dots
    EXPECT_EQ(child<QLabel>(w, "LabelMAX")->text(), "3 ");
    // The boxes show the layout as stored; its identifier is never edited.
    const struct
    {
        const char* box;
        const char* shown;
    } shownBoxes[] = {
        {"TextSheetId", "1234001"}, {"TextSHEETNM", "Alpha"}, {"TextBX1", "37"}, {"TextBY1", "50"},
        {"TextGX1", "60"},          {"TextGY1", "60"},        {"TextMX1", "70"}, {"TextMY1", "70"},
        {"TextIW1", "7"},           {"TextIH1", "7"}};
    for (const auto& b : shownBoxes)
        EXPECT_EQ(child<QLineEdit>(w, b.box)->text(), QLatin1String(b.shown)) << b.box;
    EXPECT_FALSE(child<QLineEdit>(w, "TextSheetId")->isEnabled());
    EXPECT_EQ(child<QLineEdit>(w, "TextGX1")->toolTip(), "Horizontal distance between Bubbles");
    EXPECT_EQ(child<QLineEdit>(w, "TextGY1")->toolTip(), "Vertical distance between Bubbles");
    EXPECT_TRUE(child<QLineEdit>(w, "TextIW1")->toolTip().isEmpty());
    // The index boxes stand beside their letters, W above H.
    for (const auto& [letter, box, text] :
         {std::tuple{"LabelIW1", "TextIW1", "W"}, std::tuple{"LabelIH1", "TextIH1", "H"}}) {
        QLabel* shown = child<QLabel>(w, letter);
        EXPECT_EQ(shown->text(), QLatin1String(text));
        EXPECT_TRUE(shown->isVisible());
        const QRect at = shown->geometry().translated(shown->parentWidget()->mapTo(panel, QPoint()));
        const QWidget* value = child<QLineEdit>(w, box);
        const QRect valueAt = value->geometry().translated(value->parentWidget()->mapTo(panel, QPoint()));
        EXPECT_LT(at.right(), valueAt.left()) << letter;
        EXPECT_LT(std::abs(at.center().y() - valueAt.center().y()), 4) << letter;
    }
    auto* heading = child<QLabel>(w, "lblLYTOPT");
    EXPECT_EQ(heading->text(), "LAYOUT PROPERTIES [1234001]");
    EXPECT_LE(heading->fontMetrics().horizontalAdvance(heading->text()), heading->contentsRect().width())
        << "the identifier is shown whole";
    auto* grid = child<QTableWidget>(w, "grdSheetData");
    ASSERT_EQ(grid->rowCount(), 3);
    ASSERT_EQ(grid->columnCount(), 4);
    QStringList headings;
    for (int c = 0; c < grid->columnCount(); ++c)
        headings << grid->horizontalHeaderItem(c)->text();
    EXPECT_EQ(headings, (QStringList{"BNO", "TITLE", "X", "Y"}));
    for (int c : {0, 1})
        EXPECT_FALSE(grid->item(0, c)->flags() & Qt::ItemIsEditable) << "locked column " << c;
    EXPECT_EQ(grid->item(2, 1)->text(), "NAME");

    // Enter goes down the rows and from the last back to the first.
    grid->setCurrentCell(1, 2);
    QTest::keyClick(grid, Qt::Key_Return);
    EXPECT_EQ(grid->currentRow(), 2);
    QTest::keyClick(grid, Qt::Key_Return);
    EXPECT_EQ(grid->currentRow(), 0);
    QTest::keyClick(grid, Qt::Key_Enter, Qt::KeypadModifier); // the keypad's Enter alike
    EXPECT_EQ(grid->currentRow(), 1);
    QTest::keyClick(grid, Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_EQ(grid->currentRow(), 1) << "Shift+Enter is no step down";

    // An emptied cell gets its value back.
    grid->item(0, 2)->setText("");
    EXPECT_EQ(messages.texts().value(0), "INVALID VALUE!");
    ASSERT_FALSE(messages.shown.isEmpty());
    EXPECT_EQ(messages.shown[0].icon, MessageIcon::Warning);
    EXPECT_EQ(messages.shown[0].buttons, MessageButtons::Ok);
    EXPECT_EQ(grid->item(0, 2)->text(), "60");

    const QStringList stored = data.rows("SELECT SHEETNM, SHEETDPI FROM T600SHEET WHERE SHEETID=1234001");
    child<QLineEdit>(w, "TextIW1")->setText("abc");
    click(child<QPushButton>(w, "cmdUpdateLayout(1)"));
    EXPECT_EQ(messages.texts().value(1), "VALUE SHOULD BE BETWEEN 1-20!");
    EXPECT_EQ(data.rows("SELECT SHEETNM, SHEETDPI FROM T600SHEET WHERE SHEETID=1234001"), stored);

    child<QLineEdit>(w, "TextIW1")->setText("9");
    child<QLineEdit>(w, "TextIH1")->setText("8");
    child<QLineEdit>(w, "TextSHEETNM")->setText("  Renamed ");
    // A cell refuses what is no number and keeps the value it had before
    // that edit, an earlier edit not yet applied included.
    grid->item(2, 2)->setText("150");
    grid->item(2, 2)->setText("abc");
    EXPECT_EQ(messages.texts().value(2), "Invalid Input!");
    EXPECT_EQ(grid->item(2, 2)->text(), "150");
    grid->item(2, 2)->setText("");
    EXPECT_EQ(messages.texts().value(3), "INVALID VALUE!");
    EXPECT_EQ(grid->item(2, 2)->text(), "150");

    grid->item(2, 2)->setText("120");
    w.canvas()->verticalScrollBar()->setValue(200);
    click(child<QPushButton>(w, "cmdUpdateLayout(1)"));
    EXPECT_EQ(w.canvas()->verticalScrollBar()->value(), 200) << "the reload keeps the canvas where it was";
    EXPECT_EQ(messages.shown.size(), 4);
    EXPECT_EQ(data.rows("SELECT SHEETNM, SHEETDPI FROM T600SHEET WHERE SHEETID=1234001"),
              (QStringList{"Renamed|10,10,10,10;9,8;1"}));
    EXPECT_EQ(data.scalar("SELECT BOXX FROM T600BLOCK WHERE SHEETID=1234001 AND BLOCKID=3").toDouble(), 120);
    EXPECT_EQ(w.windowTitle(), "SHEET LAYOUT DESIGN (1234001-Renamed)");
    EXPECT_EQ(w.document().indexWidth, 9);
    EXPECT_TRUE(panel->isVisible());
    EXPECT_FALSE(child<QWidget>(w, "fraSave")->isEnabled());

    // A write that fails is told; the panel stays open with its values.
    ASSERT_TRUE(data.exec("DROP TABLE T600BLOCK"));
    grid->item(0, 2)->setText("180");
    click(child<QPushButton>(w, "cmdUpdateLayout(1)"));
    EXPECT_TRUE(messages.texts().last().startsWith("The layout's properties could not be stored"));
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(grid->item(0, 2)->text(), "180");

    click(child<QPushButton>(w, "cmdUpdateLayout(0)"));
    EXPECT_FALSE(panel->isVisible());
    EXPECT_TRUE(child<QWidget>(w, "fraSave")->isEnabled());
}

// Enter in a block grid cell being edited leaves it as Tab does: a refused
// text is told, the cell gets its value back and the grid goes down a row,
// also while the message box runs an event loop of its own.
TEST_F(DesignerWindowTest, EnterInARefusedGridCellGivesItsValueBack)
{
    DesignerWindow w;
    openWindow(w);
    click(tile(w, 1234001));
    click(child<QPushButton>(w, "cmdREDEF"));
    auto* grid = child<QTableWidget>(w, "grdSheetData");
    ASSERT_EQ(grid->rowCount(), 3);
    // A box's own event loop runs what is posted meanwhile, deletions included.
    messages.whileShown = [] {
        QEventLoop box;
        QTimer::singleShot(0, &box, &QEventLoop::quit);
        box.exec();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    };
    const struct
    {
        QString typed;
        const char* message;
    } cases[] = {{"", "INVALID VALUE!"},
                 {"abc", "Invalid Input!"},
                 {"1" + QString(39, QLatin1Char('0')), "Invalid Input!"}};
    for (const auto& c : cases) {
        grid->setCurrentCell(0, 2);
        grid->editItem(grid->item(0, 2));
        auto* editor = qobject_cast<QLineEdit*>(grid->indexWidget(grid->model()->index(0, 2)));
        ASSERT_NE(editor, nullptr);
        editor->setText(c.typed);
        QTest::keyClick(editor, Qt::Key_Return);
        QApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        SCOPED_TRACE(c.typed.toStdString());
        EXPECT_EQ(messages.texts().value(messages.texts().size() - 1), c.message);
        EXPECT_EQ(grid->item(0, 2)->text(), "60");
        EXPECT_EQ(grid->currentRow(), 1);
        EXPECT_EQ(grid->indexWidget(grid->model()->index(0, 2)), nullptr) << "the editor is closed";
    }
    // A number is taken, and Enter goes on down.
    grid->setCurrentCell(0, 2);
    grid->editItem(grid->item(0, 2));
    auto* editor = qobject_cast<QLineEdit*>(grid->indexWidget(grid->model()->index(0, 2)));
    ASSERT_NE(editor, nullptr);
    editor->setText("75.5");
    QTest::keyClick(editor, Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_EQ(grid->item(0, 2)->text(), "75.5");
    EXPECT_EQ(grid->currentRow(), 1);
    EXPECT_EQ(messages.shown.size(), 3);

    // Apply stores the positions as typed, one off the page included.
    messages.whileShown = nullptr;
    grid->item(2, 2)->setText("5000");
    click(child<QPushButton>(w, "cmdUpdateLayout(1)"));
    EXPECT_EQ(messages.texts().mid(3), QStringList());
    EXPECT_EQ(data.rows("SELECT BLOCKID, BOXX FROM T600BLOCK WHERE SHEETID=1234001 ORDER BY BLOCKID"),
              (QStringList{"1|75.5", "2|400", "3|5000"}));
}

// Apply to a grid smaller than the placed blocks reach: the blocks keep
// their stored places, the boxes keep what was typed, the tools stay
// locked, the stored thumbnail waits for a save, and a canvas that got
// shorter leaves its scroll bar at the new end.
TEST_F(DesignerWindowTest, ApplyToASmallerGridKeepsBlocksBoxesAndThumbnail)
{
    DesignerWindow w;
    openWindow(w);
    click(tile(w, 1234001));
    click(child<QPushButton>(w, "cmdREDEF"));
    const QStringList places =
        data.rows("SELECT BLOCKID, BOXX, BOXY FROM T600BLOCK WHERE SHEETID=1234001 ORDER BY BLOCKID");
    const QVariant picture = data.scalar("SELECT SHTIMG1 FROM T600SHEET WHERE SHEETID=1234001");
    auto* title = child<QLineEdit>(w, "TextSHEETNM");
    auto* rows = child<QLineEdit>(w, "TextBY1");
    QScrollBar* scroll = w.canvas()->verticalScrollBar();

    rows->setText("199");
    click(child<QPushButton>(w, "cmdUpdateLayout(1)"));
    ASSERT_TRUE(messages.shown.empty()) << messages.texts().join('|').toStdString();
    const int tallEnd = scroll->maximum();
    scroll->setValue(tallEnd);

    runState().GSHIDS = QStringLiteral("112003");
    child<QComboBox>(w, "cmbLoadSheet")->setCurrentIndex(-1);
    title->setText("  Narrow ");
    child<QLineEdit>(w, "TextBX1")->setText("2");
    rows->setText("5");
    click(child<QPushButton>(w, "cmdUpdateLayout(1)"));
    QApplication::processEvents();
    ASSERT_TRUE(messages.shown.empty()) << messages.texts().join('|').toStdString();
    EXPECT_EQ(data.rows("SELECT SHEETNM, SHTWD, SHTHT FROM T600SHEET WHERE SHEETID=1234001"),
              QStringList{"Narrow|2|5"});
    EXPECT_EQ(data.rows("SELECT BLOCKID, BOXX, BOXY FROM T600BLOCK WHERE SHEETID=1234001 ORDER BY BLOCKID"),
              places);
    EXPECT_EQ(w.document().blocks.size(), 3u);
    EXPECT_EQ(data.scalar("SELECT SHTIMG1 FROM T600SHEET WHERE SHEETID=1234001"), picture);
    EXPECT_EQ(title->text(), "  Narrow ");
    EXPECT_EQ(runState().GSHIDS, "1234001");
    EXPECT_EQ(child<QComboBox>(w, "cmbLoadSheet")->currentText(), "1234001-Narrow");
    EXPECT_TRUE(w.state().isSaved);
    EXPECT_LT(scroll->maximum(), tallEnd);
    EXPECT_EQ(scroll->value(), scroll->maximum());
    for (const char* name : {"fraBlockType", "fraSave", "fraHome", "picSheet"})
        EXPECT_FALSE(child<QWidget>(w, name)->isEnabled()) << name;
    EXPECT_TRUE(child<QWidget>(w, "fraSheetLayout")->isVisible());
}

// A refused Apply leaves the focus in the box it names, the panel open
// and the layout as stored.
TEST_F(DesignerWindowTest, ARefusedApplyFocusesTheLayoutPanelsBox)
{
    DesignerWindow w;
    ASSERT_TRUE(openLayoutPanelOfActiveWindow(w, 1234001));
    const QStringList stored = data.rows("SELECT * FROM T600SHEET WHERE SHEETID=1234001");
    const struct
    {
        const char* box;
        const char* typed;
        const char* said;
    } cases[] = {
        {"TextSHEETNM", "   ", "ENTER SHEET LAYOUT TITLE!"},
        {"TextGY1", "0", "VALUE SHOULD BE BETWEEN 1-999!"},
        {"TextIH1", "abc", "VALUE SHOULD BE BETWEEN 1-20!"},
    };
    for (const auto& c : cases) {
        auto* box = child<QLineEdit>(w, c.box);
        const QString before = box->text();
        box->setText(QString::fromLatin1(c.typed));
        child<QLineEdit>(w, "TextBX1")->setFocus();
        messages.shown.clear();
        click(child<QPushButton>(w, "cmdUpdateLayout(1)"));
        QApplication::processEvents();
        EXPECT_EQ(messages.texts(), QStringList{QString::fromLatin1(c.said)}) << c.box;
        EXPECT_EQ(QApplication::focusWidget(), box) << c.box;
        EXPECT_TRUE(child<QWidget>(w, "fraSheetLayout")->isVisible()) << c.box;
        box->setText(before);
    }
    EXPECT_EQ(data.rows("SELECT * FROM T600SHEET WHERE SHEETID=1234001"), stored);
}

// The panel's boxes take only their keys, the grid boxes round on leaving,
// the millimetre spans stay as opened and the fixed blocks show their names.
TEST_F(DesignerWindowTest, LayoutPanelBoxesFilterKeysAndRoundOnLeaving)
{
    addBlock(1234001, 4, "Info", 800, 60);
    addBlock(1234001, 5, "Info1", 1000, 60);
    DesignerWindow w;
    ASSERT_TRUE(openLayoutPanelOfActiveWindow(w, 1234001));
    auto* grid = child<QTableWidget>(w, "grdSheetData");
    ASSERT_EQ(grid->rowCount(), 5);
    EXPECT_EQ(grid->item(3, 1)->text(), "FORM ID");
    EXPECT_EQ(grid->item(4, 1)->text(), "SORTER");

    auto* columns = child<QLineEdit>(w, "TextBX1");
    auto* spacing = child<QLineEdit>(w, "TextGX1");
    struct Typed
    {
        QLineEdit* box;
        const char* keys;
        const char* shown;
    };
    for (const Typed& t : {Typed{columns, "4a-,.2", "42"}, Typed{columns, "0050", "0050"},
                           Typed{spacing, "6a0-.,5", "60.5"}, Typed{spacing, "123456", "12345"}}) {
        t.box->clear();
        t.box->setFocus();
        QTest::keyClicks(t.box, t.keys);
        EXPECT_EQ(t.box->text(), t.shown) << t.keys;
    }

    struct Left
    {
        const char* typed;
        const char* shown;
    };
    for (const Left& l : {Left{"", "0"}, Left{"007", "7"}, Left{"9.125", "9.12"}, Left{"9.375", "9.38"},
                          Left{"6.0.1", "6"}}) {
        spacing->setFocus();
        spacing->setText(l.typed);
        columns->setFocus();
        QApplication::processEvents();
        EXPECT_EQ(spacing->text(), l.shown) << l.typed;
    }
    EXPECT_EQ(child<QLabel>(w, "LabelMMX")->text(), "193") << "the span is that of the opening";

    // Close drops the edits; the next opening shows the layout as stored.
    grid->item(0, 2)->setText("300");
    click(child<QPushButton>(w, "cmdUpdateLayout(0)"));
    EXPECT_EQ(data.scalar("SELECT BOXX FROM T600BLOCK WHERE SHEETID=1234001 AND BLOCKID=1").toDouble(), 60);
    click(child<QPushButton>(w, "cmdREDEF"));
    EXPECT_EQ(grid->item(0, 2)->text(), "60");
    EXPECT_EQ(spacing->text(), "60");
}

// A title being typed keeps the focus on the first attempt to leave it
// right after a space; the next attempt, or one after another key, goes.
TEST_F(DesignerWindowTest, TitleBoxKeepsTheFocusOnceAfterASpace)
{
    DesignerWindow w;
    ASSERT_TRUE(openLayoutPanelOfActiveWindow(w, 1234001));
    auto* title = child<QLineEdit>(w, "TextSHEETNM");
    auto* spacing = child<QLineEdit>(w, "TextGX1");
    auto leaveFor = [&](QWidget* other) {
        QTest::mouseClick(other, Qt::LeftButton);
        QApplication::processEvents();
        return QApplication::focusWidget();
    };

    title->clear();
    title->setFocus(Qt::MouseFocusReason);
    QTest::keyClicks(title, "Alpha B");
    EXPECT_EQ(leaveFor(spacing), spacing) << "the last key was not a space";

    title->setFocus(Qt::MouseFocusReason);
    QTest::keyClick(title, Qt::Key_Space);
    EXPECT_EQ(leaveFor(spacing), title);
    EXPECT_EQ(leaveFor(spacing), spacing) << "the second attempt leaves";

    // A key after the space lifts the guard again.
    title->setFocus(Qt::MouseFocusReason);
    QTest::keyClick(title, Qt::Key_Space);
    QTest::keyClicks(title, "C");
    EXPECT_EQ(leaveFor(spacing), spacing);
    EXPECT_EQ(title->text(), "Alpha B  C");

    // Apply after a space stores the title as typed, trimmed.
    title->setFocus(Qt::MouseFocusReason);
    QTest::keyClick(title, Qt::Key_Space);
    click(child<QPushButton>(w, "cmdUpdateLayout(1)"));
    QApplication::processEvents();
    EXPECT_EQ(data.scalar("SELECT SHEETNM FROM T600SHEET WHERE SHEETID=1234001").toString(), "Alpha B  C");

    // The block's title box and the label's text box keep it alike.
    click(child<QPushButton>(w, "cmdUpdateLayout(0)"));
    ASSERT_EQ(w.document().blocks.size(), 3u);
    ASSERT_EQ(w.document().blocks[2].title, "NAME");
    w.elementPanels()->showBlockPanel(2);
    auto* blockTitle = child<QLineEdit>(w, "TextBlkNM");
    blockTitle->setFocus(Qt::MouseFocusReason);
    QTest::keyClick(blockTitle, Qt::Key_Space);
    EXPECT_EQ(leaveFor(child<QLineEdit>(w, "TextR1")), blockTitle);
    EXPECT_EQ(leaveFor(child<QLineEdit>(w, "TextR1")), child<QLineEdit>(w, "TextR1"));
    w.canvas()->placeElement(LabelElementType, QStringLiteral("LABEL"), w.height(), 0);
    ASSERT_EQ(w.document().labels.size(), 1u);
    w.elementPanels()->showLabelPanel(0);
    auto* labelText = child<QPlainTextEdit>(w, "txtLabel");
    labelText->setFocus(Qt::MouseFocusReason);
    QTest::keyClick(labelText, Qt::Key_Space);
    EXPECT_EQ(leaveFor(child<QLineEdit>(w, "TextLX")), labelText);
    EXPECT_EQ(leaveFor(child<QLineEdit>(w, "TextLX")), child<QLineEdit>(w, "TextLX"));
}

// REDEFINE closes the element panels, whose edits Apply's reload would
// drop; a canvas that could not be saved first (an overlap the operator
// did not accept) is reloaded by Apply only after a Yes.
TEST_F(DesignerWindowTest, RedefineAndApplyLoseNoEditWithoutAQuestion)
{
    DesignerWindow w;
    openWindow(w);
    click(tile(w, 1234001));
    w.elementPanels()->showBlockPanel(0);
    ASSERT_TRUE(w.elementPanels()->isVisible());
    click(child<QPushButton>(w, "cmdREDEF"));
    EXPECT_FALSE(w.elementPanels()->isVisible());
    EXPECT_TRUE(child<QWidget>(w, "fraSheetLayout")->isVisible());
    click(child<QPushButton>(w, "cmdUpdateLayout(0)"));

    w.findChild<QRadioButton*>(QStringLiteral("optBlock(1)"))->click(); // questions
    auto* question = w.findChild<QToolButton*>(QStringLiteral("imgBlockType(0)"));
    ASSERT_NE(question, nullptr);
    question->click();
    question->click();
    ASSERT_EQ(w.document().blocks.size(), 5u);
    messages.answer(MessageAnswer::No); // the overlap: not saved
    click(child<QPushButton>(w, "cmdREDEF"));
    ASSERT_EQ(messages.shown.size(), 1);
    EXPECT_TRUE(child<QWidget>(w, "fraSheetLayout")->isVisible());
    EXPECT_FALSE(w.state().isSaved);

    const QStringList stored = data.rows("SELECT SHEETNM, SHEETDPI FROM T600SHEET WHERE SHEETID=1234001");
    child<QLineEdit>(w, "TextIW1")->setText("9");
    messages.answer(MessageAnswer::No);
    click(child<QPushButton>(w, "cmdUpdateLayout(1)"));
    EXPECT_EQ(messages.texts().value(1),
              "Design not saved, changes will be discarded.\rDo you want to continue?");
    EXPECT_EQ(w.document().blocks.size(), 5u);
    EXPECT_EQ(data.rows("SELECT SHEETNM, SHEETDPI FROM T600SHEET WHERE SHEETID=1234001"), stored);

    messages.answer(MessageAnswer::Yes);
    click(child<QPushButton>(w, "cmdUpdateLayout(1)"));
    EXPECT_EQ(w.document().blocks.size(), 3u);
    EXPECT_EQ(w.document().indexWidth, 9);
    EXPECT_TRUE(w.state().isSaved);
}

// REDEFINE on a layout without blocks shows an empty grid; on unsaved work
// it stores the canvas first without a word. The panel locks the tools
// until Close.
TEST_F(DesignerWindowTest, RedefineStoresUnsavedWorkQuietlyAndLocksTheTools)
{
    DesignerWindow w;
    openWindow(w);
    click(tile(w, 101005));
    const QStringList untouched = data.rows("SELECT * FROM T600SHEET WHERE SHEETID=101005");
    click(child<QPushButton>(w, "cmdREDEF"));
    ASSERT_TRUE(child<QWidget>(w, "fraSheetLayout")->isVisible());
    EXPECT_EQ(data.rows("SELECT * FROM T600SHEET WHERE SHEETID=101005"), untouched) << "nothing to store";
    EXPECT_EQ(child<QTableWidget>(w, "grdSheetData")->rowCount(), 0);
    for (const char* tool : {"fraBlockType", "fraSave", "fraHome", "picSheet"})
        EXPECT_FALSE(child<QWidget>(w, tool)->isEnabled()) << tool;
    click(child<QPushButton>(w, "cmdUpdateLayout(0)"));
    for (const char* tool : {"fraBlockType", "fraSave", "fraHome", "picSheet"})
        EXPECT_TRUE(child<QWidget>(w, tool)->isEnabled()) << tool;

    w.findChild<QRadioButton*>(QStringLiteral("optBlock(1)"))->click(); // questions
    auto* question = w.findChild<QToolButton*>(QStringLiteral("imgBlockType(0)"));
    ASSERT_NE(question, nullptr);
    question->click();
    ASSERT_FALSE(w.state().isSaved);
    click(child<QPushButton>(w, "cmdREDEF"));
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join('|').toStdString();
    EXPECT_TRUE(w.state().isSaved);
    EXPECT_EQ(data.rows("SELECT BLOCKID, BLKNM FROM T600BLOCK WHERE SHEETID=101005"),
              QStringList{"1|QUESTION"});
    auto* grid = child<QTableWidget>(w, "grdSheetData");
    ASSERT_EQ(grid->rowCount(), 1);
    // Placed from the bar, the block lies at fractions of a dot; its
    // position and its title are shown whole.
    const QString y = data.scalar("SELECT ROUND(BOXY, 2) FROM T600BLOCK WHERE SHEETID=101005").toString();
    EXPECT_EQ(grid->item(0, 3)->text(), y);
    for (int column : {1, 2, 3})
        EXPECT_LE(grid->fontMetrics().horizontalAdvance(grid->item(0, column)->text()) + 6,
                  grid->columnWidth(column))
            << column;
    EXPECT_LE(grid->horizontalHeader()->length(), grid->viewport()->width());
    shoot(w, "designer-redefine-saved");
}

// The layout panel's Sheet Settings edits the reading settings of the
// chosen layout (75 and 76 with the server read store), then loads the
// layout again where the canvas was scrolled, and the panel keeps the tools
// locked; with no layout chosen nothing is loaded.
TEST_F(DesignerWindowTest, SheetSettingsFromTheLayoutPanelReloadTheLayout)
{
    DesignerWindow w;
    QStringList edited;
    QSize shownSize;
    w.editSettings = [&](const QString& ids, qint64 sheet, QSize size) {
        edited << QString::number(sheet) + "|" + ids;
        shownSize = size;
        ASSERT_TRUE(data.exec("UPDATE T600SHEET SET SHEETNM='Renamed' WHERE SHEETID=1234001"));
    };
    openWindow(w);
    click(tile(w, 1234001));
    click(child<QPushButton>(w, "cmdREDEF"));
    w.canvas()->verticalScrollBar()->setValue(150);
    runState().install.readStore = true;
    EXPECT_EQ(child<QToolButton>(w, "imgSheetSettings")->toolTip(), "Sheet Settings");
    EXPECT_EQ(child<QToolButton>(w, "imgLoadBG")->toolTip(), "Trace Background Image");
    click(child<QToolButton>(w, "imgSheetSettings"));
    runState().install.readStore = false;
    ASSERT_EQ(edited.size(), 1);
    EXPECT_TRUE(edited[0].startsWith("1234001|1,5,6,"));
    EXPECT_TRUE(edited[0].endsWith(",74,75,76")) << edited[0].toStdString();
    // Three quarters of the designer's width, 85 in the hundred of its height.
    EXPECT_EQ(shownSize, QSize(qRound(0.75 * w.width()), qRound(0.85 * w.height())));
    EXPECT_EQ(w.windowTitle(), "SHEET LAYOUT DESIGN (1234001-Renamed)") << "loaded again";
    EXPECT_EQ(w.canvas()->verticalScrollBar()->value(), 150);
    EXPECT_TRUE(child<QWidget>(w, "fraSheetLayout")->isVisible());
    for (const char* tool : {"fraBlockType", "fraSave", "fraHome", "picSheet"})
        EXPECT_FALSE(child<QWidget>(w, tool)->isEnabled()) << tool;
    EXPECT_TRUE(messages.shown.isEmpty()) << messages.texts().join('|').toStdString();

    // No layout chosen: the general values are edited, the designer's own
    // settings are read again (a missing one is named) and nothing is loaded.
    child<QComboBox>(w, "cmbLoadSheet")->setCurrentIndex(-1);
    w.editSettings = [&](const QString& ids, qint64 sheet, QSize) {
        edited << QString::number(sheet) + "|" + ids;
        ASSERT_TRUE(data.exec("UPDATE T600SHEET SET SHEETNM='Again' WHERE SHEETID=1234001"));
        ASSERT_TRUE(data.exec("DELETE FROM T000MASTER WHERE MSTID=602 AND ID=35"));
    };
    click(child<QToolButton>(w, "imgSheetSettings"));
    ASSERT_EQ(edited.size(), 2);
    EXPECT_TRUE(edited[1].startsWith("0|1,5,6,")) << edited[1].toStdString();
    EXPECT_EQ(w.windowTitle(), "SHEET LAYOUT DESIGN (1234001-Renamed)") << "not loaded";
    ASSERT_EQ(messages.shown.size(), 1);
    EXPECT_TRUE(messages.texts()[0].contains("602/35")) << messages.texts()[0].toStdString();
    EXPECT_TRUE(child<QWidget>(w, "fraSheetLayout")->isVisible());
}

// Home leaves the cleared canvas unsaved: Settings in the gallery then asks
// before it goes on, while Close there, with nothing on the canvas to lose,
// closes at once.
TEST_F(DesignerWindowTest, SettingsAfterHomeAsksAndCloseFromTheGalleryDoesNot)
{
    auto* w = new DesignerWindow;
    QPointer<DesignerWindow> alive(w);
    int edited = 0;
    w->editSettings = [&](const QString&, qint64, QSize) { ++edited; };
    openWindow(*w);
    click(tile(*w, 1234001));
    click(child<QToolButton>(*w, "imgHome"));
    EXPECT_TRUE(messages.shown.isEmpty()) << "an unchanged layout leaves without a question";
    ASSERT_TRUE(w->isGalleryShown());

    messages.answer(MessageAnswer::No);
    click(child<QToolButton>(*w, "imgSettings"));
    ASSERT_EQ(messages.shown.size(), 1);
    EXPECT_EQ(messages.texts()[0], "Design not saved, changes will be discarded.\rDo you want to continue?");
    EXPECT_EQ(edited, 0);
    messages.answer(MessageAnswer::Yes);
    click(child<QToolButton>(*w, "imgSettings"));
    EXPECT_EQ(edited, 1);
    EXPECT_TRUE(w->isGalleryShown());

    messages.shown.clear();
    click(child<QPushButton>(*w, "cmdClose"));
    EXPECT_TRUE(messages.shown.isEmpty());
    EXPECT_TRUE(closes(alive));
}

// A designer setting row that is missing ends the opening, saying which.
TEST_F(DesignerWindowTest, AMissingSettingRowEndsTheOpening)
{
    for (int id : {19, 35, 41, 52, 54}) {
        SCOPED_TRACE(id);
        messages.shown.clear();
        ASSERT_TRUE(data.exec("UPDATE T000MASTER SET MSTID=-602 WHERE MSTID=602 AND ID=?", {id}));
        {
            DesignerWindow w;
            EXPECT_FALSE(w.opened());
            ASSERT_EQ(messages.shown.size(), 1);
            EXPECT_TRUE(messages.texts()[0].startsWith("ERROR#")) << messages.texts()[0].toStdString();
            EXPECT_TRUE(messages.texts()[0].contains(QStringLiteral("602/%1").arg(id)));
        }
        ASSERT_TRUE(data.exec("UPDATE T000MASTER SET MSTID=602 WHERE MSTID=-602 AND ID=?", {id}));
    }
    DesignerWindow w;
    EXPECT_TRUE(w.opened());
}

// A missing designer setting is named and the window stays usable.
TEST_F(DesignerWindowTest, SettingsCommandReloadsTheSettings)
{
    DesignerWindow w;
    QString shownIds;
    qint64 shownSheet = -1;
    QSize shownSize;
    w.editSettings = [&](const QString& ids, qint64 sheet, QSize size) {
        shownIds = ids;
        shownSheet = sheet;
        shownSize = size;
        ASSERT_TRUE(data.exec("DELETE FROM T000MASTER WHERE MSTID=602 AND ID=35"));
    };
    openWindow(w);
    child<QComboBox>(w, "cmbLoadSheet")->setCurrentIndex(-1);
    click(child<QToolButton>(w, "imgSettings"));
    EXPECT_EQ(shownIds, "19,35,41,52,54");
    EXPECT_EQ(shownSheet, 0);
    EXPECT_EQ(shownSize, QSize(qRound(0.75 * w.width()), qRound(0.75 * w.height())));
    ASSERT_EQ(messages.shown.size(), 1);
    EXPECT_TRUE(messages.texts()[0].contains("602/35")) << messages.texts()[0].toStdString();
    EXPECT_TRUE(w.isGalleryShown());
    click(tile(w, 1234001));
    EXPECT_EQ(w.windowTitle(), "SHEET LAYOUT DESIGN (1234001-Alpha)");
}

// Without a language every control shows its English caption; a language
// text serves every control of its number and leaves the English as tool tip.
TEST_F(DesignerWindowTest, CaptionsOfTheLanguage)
{
    {
        DesignerWindow english;
        EXPECT_EQ(child<QPushButton>(english, "cmdUpdateLayout(0)")->text(), "Close");
        EXPECT_EQ(child<QPushButton>(english, "cmdLoad")->text(), "OPEN");
        EXPECT_EQ(child<QLabel>(english, "lblLoadThumb")->text(), "Please wait Loading Thumbnails.....");
        EXPECT_TRUE(child<QPushButton>(english, "cmdLoad")->toolTip().isEmpty());
    }
    ASSERT_TRUE(
        data.exec("INSERT INTO T000MASTER(ID,NAME,MSTID,CRIT1,CRIT2,DESCR) VALUES(900001,'t',5000,7,402,"
                  "'Schliessen'), (900002,'t',5000,7,746,'Oeffnen'), (900003,'t',5000,7,708,'Leeren'),"
                  "(900004,'t',5000,7,410,'Breite'), (900005,'t',5000,7,406,'BILD')"));
    ASSERT_TRUE(loadLanguage(7).ok());
    DesignerWindow w;
    EXPECT_EQ(child<QPushButton>(w, "cmdUpdateLayout(0)")->text(), "Schliessen");
    EXPECT_EQ(child<QPushButton>(w, "cmdUpdateLayout(0)")->toolTip(), "Close");
    EXPECT_EQ(child<QPushButton>(w, "cmdLoad")->text(), "Oeffnen");
    EXPECT_EQ(child<QPushButton>(w, "cmdUpdateLayout(1)")->text(), "Apply");
    // Every control of the caption table that the window holds shows the
    // language text with its own English caption as tool tip.
    const QSet<QString> leftOut{"cmdPrint", "cmdClear",   "Label6",         "LabelNB",      "LabelR",
                                "LabelC",   "LabelSHAPE", "LabelBLOCKTYPE", "LabelKEYBLOCK"};
    QStringList wrong;
    for (const DesignerCaption& c : designerCaptions()) {
        const QString name = QString::fromLatin1(c.control);
        auto* control = w.findChild<QWidget*>(name);
        if (!control) {
            if (!leftOut.contains(name)) wrong << name + " missing";
            continue;
        }
        if (!QSet<int>{402, 708, 410}.contains(c.text)) continue;
        const QString shown = control->property("text").toString(), tip = control->toolTip();
        if (shown != languageText(c.text, {}) || tip != QString::fromLatin1(c.english))
            wrong << name + ": " + shown + " / " + tip;
    }
    EXPECT_TRUE(wrong.isEmpty()) << wrong.join("; ").toStdString();
    EXPECT_EQ(child<QPushButton>(w, "cmdUpdateOutput(2)")->toolTip(), "Clear");
    EXPECT_EQ(child<QLabel>(w, "lblBLKOPTI")->toolTip(), "IMAGE PROPERTIES");
}

// A language that holds every text of the caption table: each control the
// window holds shows its text, and its English caption as tool tip, the
// check boxes with a default of their own among them.
TEST_F(DesignerWindowTest, EveryCaptionOfALanguageKeepsItsEnglishAsToolTip)
{
    QSet<int> numbers;
    for (const DesignerCaption& c : designerCaptions())
        numbers.insert(c.text);
    int id = 910000;
    for (int n : numbers)
        ASSERT_TRUE(
            data.exec("INSERT INTO T000MASTER(ID,NAME,MSTID,CRIT1,CRIT2,DESCR) VALUES(?,'t',5000,8,?,?)",
                      {++id, n, QStringLiteral("L%1").arg(n)}));
    ASSERT_TRUE(loadLanguage(8).ok());
    DesignerWindow w;
    openWindow(w);
    QStringList wrong;
    int seen = 0;
    for (const DesignerCaption& c : designerCaptions()) {
        auto* control = w.findChild<QWidget*>(QString::fromLatin1(c.control));
        if (!control) continue;
        ++seen;
        const QString shown = control->property("text").toString(), tip = control->toolTip();
        if (shown != QStringLiteral("L%1").arg(c.text) || tip != QString::fromLatin1(c.english))
            wrong << QString::fromLatin1(c.control) + ": " + shown + " / " + tip;
    }
    EXPECT_GT(seen, 60);
    EXPECT_TRUE(wrong.isEmpty()) << wrong.join("; ").toStdString();
    shoot(w, "designer-gallery-language");
    click(tile(w, 1234001));
    shoot(w, "designer-layout-language");
}

// The message box as the operator meets it: what a control shows at the
// moment of each question.
class WatchingMessages : public test::ScriptedMessages
{
public:
    std::function<QString()> watch;
    QStringList seen;
    MessageAnswer present(const MessageRequest& request) override
    {
        if (watch) seen << watch();
        return ScriptedMessages::present(request);
    }
};

// The exchange and export buttons: EXPORT writes the opened layout's
// document into the data folder and asks to open it; UPLOAD without a
// chosen layout and the downloads without a layout server say so and
// change nothing.
TEST_F(DesignerWindowTest, ExportUploadAndDownloadButtons)
{
    DesignerWindow w;
    QStringList asked;
    w.askText = [&](const QString& prompt, const QString& title, const QString&) -> std::optional<QString> {
        asked << title + "|" + prompt;
        return std::nullopt; // Cancel
    };
    openWindow(w);
    const QDir dataFolder(runState().GDATAPATH);
    const QStringList before = dataFolder.entryList({"*.svg"}, QDir::Files);

    click(tile(w, 1234001));
    // The export's bar and each block's cell bar are seen in the design
    // view while the export runs, and gone after it; the export's bar ends
    // full. While it runs HOME, RELOAD, SAVE and the canvas wait: HOME at
    // one of the export's steps would empty the layout being exported.
    class Shows : public QObject
    {
    public:
        bool eventFilter(QObject* watched, QEvent* event) override
        {
            if (event->type() == QEvent::Show) {
                ++count[watched->objectName()];
                for (QWidget* control : waiting)
                    if (control->isEnabled()) enabledWhileRunning << control->objectName();
            }
            return false;
        }
        std::map<QString, int> count;
        std::vector<QWidget*> waiting;
        QStringList enabledWhileRunning;
    } shows;
    shows.waiting = {child<QToolButton>(w, "imgHome"), child<QPushButton>(w, "cmdReLoad"),
                     child<QPushButton>(w, "cmdSave"), w.findChild<SheetCanvasView*>()};
    ASSERT_NE(shows.waiting.back(), nullptr);
    auto* exportBar = child<QProgressBar>(w, "ProgressBar");
    auto* cellBar = child<QProgressBar>(w, "ProgressBar2");
    exportBar->installEventFilter(&shows);
    cellBar->installEventFilter(&shows);
    messages.answer(MessageAnswer::No); // not opened
    click(child<QPushButton>(w, "cmdCOREL"));
    EXPECT_EQ(shows.count["ProgressBar"], 1);
    EXPECT_TRUE(shows.enabledWhileRunning.isEmpty()) << shows.enabledWhileRunning.join(' ').toStdString();
    EXPECT_GE(shows.count["ProgressBar2"], 1);
    EXPECT_FALSE(exportBar->isVisible());
    EXPECT_FALSE(cellBar->isVisible());
    EXPECT_GT(exportBar->maximum(), 33);
    EXPECT_EQ(exportBar->value(), exportBar->maximum());
    const QStringList written = dataFolder.entryList({"*.svg"}, QDir::Files);
    ASSERT_EQ(written.size(), before.size() + 1) << messages.texts().join('|').toStdString();
    EXPECT_EQ(child<QPushButton>(w, "cmdCOREL")->text(), "EXPORT");
    EXPECT_TRUE(child<QPushButton>(w, "cmdSave")->isEnabled()) << "the window answers again";
    ASSERT_FALSE(messages.texts().isEmpty());
    EXPECT_TRUE(messages.texts().last().contains("OPEN")) << messages.texts().last().toStdString();

    click(child<QToolButton>(w, "imgHome"));
    messages.shown.clear();
    child<QComboBox>(w, "cmbLoadSheet")->setCurrentIndex(-1);
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    child<QPushButton>(w, "cmdUPLOAD")->setFocus();
    click(child<QPushButton>(w, "cmdUPLOAD"));
    EXPECT_EQ(messages.texts(), QStringList{"SELECT SHEET LAYOUT FIRST!"});
    EXPECT_EQ(messages.shown[0].icon, MessageIcon::None);
    EXPECT_EQ(QApplication::focusWidget(), child<QComboBox>(w, "cmbLoadSheet")) << "the list to choose from";

    // Cancel asks whether every layout is to come, with the ordinary
    // pointer; declined, nothing else happens: the list is not filled again
    // (which would choose the last-used layout).
    {
        WatchingMessages watching;
        watching.watch = [] { return QString(QApplication::overrideCursor() ? "hourglass" : "arrow"); };
        watching.answer(MessageAnswer::No);
        click(child<QPushButton>(w, "cmdDOWNLOADMY"));
        EXPECT_EQ(watching.texts(), QStringList{"ALL SHEETS WILL BE DOWNLOADED, CONTINUE?"});
        EXPECT_EQ(watching.seen, QStringList{"arrow"});
        EXPECT_EQ(child<QComboBox>(w, "cmbLoadSheet")->currentIndex(), -1);
    }
    messages.shown.clear();
    click(child<QPushButton>(w, "cmdDOWNLOADMY"));
    ASSERT_EQ(asked.size(), 2);
    EXPECT_EQ(asked[0],
              "DOWNLOAD MY SHEETS|ENTER COMMA SEPARATED SHEET IDS:\r\nPRESS CANCEL TO DOWNLOAD ALL SHEETS.");
    EXPECT_FALSE(messages.texts().isEmpty()) << "no layout server set is told";
    w.gallery()->finishDecoding();
    EXPECT_NE(tile(w, 1234001), nullptr) << "the local layouts stay";

    // The standard templates' button beside it.
    auto* standard = child<QPushButton>(w, "cmdDOWNLOADSTD");
    EXPECT_EQ(standard->text(), "DOWNLOAD TEMPLATES");
    messages.shown.clear();
    click(standard);
    ASSERT_EQ(asked.size(), 3);
    EXPECT_EQ(asked[2], "DOWNLOAD STANDARD SHEETS|ENTER COMMA SEPARATED STANDARD SHEET IDS:\r\nPRESS CANCEL "
                        "TO DOWNLOAD ALL SHEETS.");
    EXPECT_FALSE(messages.texts().isEmpty()) << "no layout server set is told";
}

// UPLOAD and DOWNLOAD MY SHEETS with a layout server: the two thin bars
// appear once the server answers, count the layout and the rows of each
// table copied, and go when the exchange ends.
// The layout server is made first, so that the window's data database is
// the run state's.
struct LayoutServerDatabase
{
    test::DataDatabase server{SqlEngine::Postgres};
};
class DesignerExchangeTest : public LayoutServerDatabase, public DesignerWindowTest
{
protected:
    // The layout server of install.ini: the test server's database, without layouts.
    void useEmptyLayoutServer()
    {
        ASSERT_TRUE(server.ready()) << server.error.toStdString();
        for (const char* sql : {"DELETE FROM T600SHEET", "DELETE FROM T600BLOCK", "DELETE FROM T600DESIGN",
                                "DELETE FROM T000MASTER WHERE MSTID IN (611,612,613)"})
            ASSERT_TRUE(server.exec(QString::fromLatin1(sql)));
        QFile ini(runState().appPath + QStringLiteral("install.ini"));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write(QStringLiteral("[LayoutServer]\nServer=%1\nDatabase=%2\n")
                      .arg(test::PgServer::instance().serverName(), server.db.database().databaseName())
                      .toUtf8());
        ini.close();
        runState().install.sheetUser = test::PgServer::instance().user();
    }
};

// "Lock on Upload" stays ticked when its upload is declined, and a
// successful upload clears it.
TEST_F(DesignerExchangeTest, OnlyASuccessfulUploadUnticksLockOnUpload)
{
    VENDREL_REQUIRE_PG();
    useEmptyLayoutServer();
    if (HasFatalFailure()) return;

    DesignerWindow w;
    openWindow(w);
    auto* list = child<QComboBox>(w, "cmbLoadSheet");
    list->setCurrentIndex(list->findData(1234001));
    ASSERT_GE(list->currentIndex(), 0);
    auto* lock = child<QCheckBox>(w, "CheckLock");
    lock->setChecked(true);
    messages.answer(MessageAnswer::No);
    click(child<QPushButton>(w, "cmdUPLOAD"));
    EXPECT_TRUE(lock->isChecked()) << "declined";
    EXPECT_EQ(server.scalar("SELECT COUNT(*) FROM T600SHEET").toInt(), 0);
    // Declined at the lock's own question.
    messages.answer(MessageAnswer::Yes);
    messages.answer(MessageAnswer::No);
    click(child<QPushButton>(w, "cmdUPLOAD"));
    EXPECT_TRUE(lock->isChecked()) << "declined at the lock question";
    EXPECT_EQ(server.scalar("SELECT COUNT(*) FROM T600SHEET").toInt(), 0);
    messages.shown.clear();
    messages.answer(MessageAnswer::Yes);
    messages.answer(MessageAnswer::Yes);
    ASSERT_FALSE(w.state().reloadGallery);
    const int chosen = list->currentIndex();
    const int listed = list->count();
    click(child<QPushButton>(w, "cmdUPLOAD"));
    // The list and the gallery are not built again: the local layout
    // changed by its stamps only.
    EXPECT_FALSE(w.state().reloadGallery);
    EXPECT_EQ(list->currentIndex(), chosen);
    EXPECT_EQ(list->count(), listed);
    EXPECT_EQ(messages.texts(), (QStringList{"[Alpha] SHEET LAYOUT WILL BE UPLOADED, CONTINUE?",
                                             "SHEET WILL BE LOCKED, IT'S NOT BE UPLOADED AGAIN, CONTINUE?",
                                             "SHEET LAYOUT [1234001-Alpha] UPLOADED SUCCESSFULLY!"}));
    // Questions with Yes, No and their icon, the notice with OK and the
    // exclamation mark.
    ASSERT_EQ(messages.shown.size(), 3);
    for (int i : {0, 1}) {
        EXPECT_EQ(messages.shown[i].buttons, MessageButtons::YesNo) << i;
        EXPECT_EQ(messages.shown[i].icon, MessageIcon::Question) << i;
    }
    EXPECT_EQ(messages.shown[2].buttons, MessageButtons::Ok);
    EXPECT_EQ(messages.shown[2].icon, MessageIcon::Warning);
    EXPECT_FALSE(lock->isChecked());
    EXPECT_EQ(server.scalar("SELECT SHEETTYPE FROM T600SHEET WHERE SHEETID=1234001").toInt(), 101)
        << "uploaded locked";
}

TEST_F(DesignerExchangeTest, LayoutExchangeShowsItsTwoBars)
{
    VENDREL_REQUIRE_PG();
    useEmptyLayoutServer();
    if (HasFatalFailure()) return;

    DesignerWindow w;
    w.askText = [](const QString&, const QString&, const QString&) -> std::optional<QString> {
        return QStringLiteral("1234001");
    };
    openWindow(w);
    auto* layouts = child<QProgressBar>(w, "ProgressBar");
    auto* rows = child<QProgressBar>(w, "ProgressBar2");
    EXPECT_TRUE(layouts->isHidden() && rows->isHidden()) << "hidden at rest";
    QList<int> rowValues;
    QObject::connect(rows, &QProgressBar::valueChanged, [&](int v) { rowValues << v; });
    // The bars as the operator sees them when the closing notice comes.
    WatchingMessages watching;
    QList<bool> hourglass;
    watching.watch = [&] {
        if (layouts->isVisible()) shoot(w, "designer-exchange-bars");
        hourglass << (QApplication::overrideCursor() &&
                      QApplication::overrideCursor()->shape() == Qt::WaitCursor);
        return QStringLiteral("%1 %2/%3, %4 %5/%6")
            .arg(layouts->isVisible() ? "shown" : "hidden")
            .arg(layouts->value())
            .arg(layouts->maximum())
            .arg(rows->isVisible() ? "shown" : "hidden")
            .arg(rows->value())
            .arg(rows->maximum());
    };

    auto* list = child<QComboBox>(w, "cmbLoadSheet");
    list->setCurrentIndex(list->findData(1234001));
    ASSERT_GE(list->currentIndex(), 0);
    watching.answer(MessageAnswer::Yes);
    click(child<QPushButton>(w, "cmdUPLOAD"));
    ASSERT_EQ(watching.texts().size(), 2) << watching.texts().join('|').toStdString();
    EXPECT_TRUE(watching.seen[0].startsWith("shown") && watching.seen[0].contains(", shown"))
        << "both shown once the server answered, at the question: " << watching.seen[0].toStdString();
    EXPECT_EQ(watching.texts()[1], "SHEET LAYOUT [" + list->currentText() + "] UPLOADED SUCCESSFULLY!");
    EXPECT_EQ(watching.seen[1], "shown 1/1, shown 3/3") << "one layout; its three blocks, the last table";
    EXPECT_EQ(rowValues, (QList<int>{0, 1, 2, 3})) << "the rows counted one by one";
    EXPECT_TRUE(layouts->isHidden() && rows->isHidden());
    EXPECT_EQ(server.scalar("SELECT COUNT(*) FROM T600BLOCK WHERE SHEETID=1234001").toInt(), 3);

    rowValues.clear();
    watching.shown.clear();
    watching.seen.clear();
    click(child<QPushButton>(w, "cmdDOWNLOADMY"));
    ASSERT_EQ(watching.texts(), QStringList{"SHEET LAYOUTS DOWNLOADED SUCCESSFULLY!"});
    EXPECT_EQ(watching.seen[0], "shown 1/1, shown 3/3");
    EXPECT_EQ(rowValues, (QList<int>{0, 1, 2, 3}));
    EXPECT_TRUE(layouts->isHidden() && rows->isHidden());
    EXPECT_EQ(hourglass, (QList<bool>{true, true, true})) << "the hourglass while each command runs";
    EXPECT_EQ(QApplication::overrideCursor(), nullptr) << "the default pointer at its end";

    // A declined question and a download that finds nothing show both bars
    // while they are told, and hide them at the end.
    watching.shown.clear();
    watching.seen.clear();
    watching.answer(MessageAnswer::No);
    click(child<QPushButton>(w, "cmdUPLOAD"));
    ASSERT_EQ(watching.seen.size(), 1);
    EXPECT_TRUE(watching.seen[0].startsWith("shown") && watching.seen[0].contains(", shown"))
        << watching.seen[0].toStdString();
    EXPECT_TRUE(layouts->isHidden() && rows->isHidden());
    ASSERT_TRUE(server.exec("DELETE FROM T600SHEET"));
    watching.shown.clear();
    watching.seen.clear();
    click(child<QPushButton>(w, "cmdDOWNLOADMY"));
    ASSERT_EQ(watching.texts(), QStringList{"NO SHEET LAYOUTS FOR DOWNLOAD"});
    EXPECT_TRUE(watching.seen[0].startsWith("shown") && watching.seen[0].contains(", shown"))
        << watching.seen[0].toStdString();
    EXPECT_TRUE(layouts->isHidden() && rows->isHidden());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);

    // UPLOAD with no layout chosen says so before the hourglass and the bars.
    list->setCurrentIndex(-1);
    watching.shown.clear();
    watching.seen.clear();
    hourglass.clear();
    click(child<QPushButton>(w, "cmdUPLOAD"));
    ASSERT_EQ(watching.texts(), QStringList{"SELECT SHEET LAYOUT FIRST!"});
    EXPECT_EQ(hourglass, QList<bool>{false});
    EXPECT_TRUE(watching.seen[0].startsWith("hidden") && watching.seen[0].contains(", hidden"))
        << watching.seen[0].toStdString();
}

// Two blocks dropped in one place: SAVE names them and asks; No writes
// nothing, Yes saves.
TEST_F(DesignerWindowTest, SaveAsksBeforeStoringOverlappingBlocks)
{
    DesignerWindow w;
    w.askText = [](const QString&, const QString&, const QString&) -> std::optional<QString> {
        return QStringLiteral("Overlaps");
    };
    openWindow(w);
    click(tile(w, 0));
    w.findChild<QRadioButton*>(QStringLiteral("optBlock(1)"))->click(); // questions
    auto* question = w.findChild<QToolButton*>(QStringLiteral("imgBlockType(0)"));
    ASSERT_NE(question, nullptr);
    question->click();
    question->click();
    ASSERT_EQ(w.document().blocks.size(), 2u);
    const int stored = data.scalar("SELECT COUNT(*) FROM T600SHEET").toInt();

    messages.answer(MessageAnswer::No);
    click(child<QPushButton>(w, "cmdSave"));
    ASSERT_EQ(messages.shown.size(), 1);
    EXPECT_TRUE(messages.texts()[0].contains("QUESTION (block 1, column 18, "))
        << messages.texts()[0].toStdString();
    EXPECT_TRUE(messages.texts()[0].contains(" and QUESTION (block 2, column 18, "));
    EXPECT_EQ(messages.shown[0].buttons, MessageButtons::YesNo);
    EXPECT_EQ(data.scalar("SELECT COUNT(*) FROM T600SHEET").toInt(), stored);
    EXPECT_FALSE(w.state().isSaved);

    messages.answer(MessageAnswer::Yes);
    click(child<QPushButton>(w, "cmdSave"));
    EXPECT_EQ(messages.texts().last(), "SHEET LAYOUT SAVED!");
    EXPECT_EQ(data.scalar("SELECT COUNT(*) FROM T600SHEET").toInt(), stored + 1);
    EXPECT_TRUE(w.state().isSaved);
}

// Another station saved the open layout meanwhile: SAVE says when and
// offers RELOAD, which shows the layout as saved there.
TEST_F(DesignerWindowTest, ASaveAfterAnotherStationsOffersReload)
{
    DesignerWindow w;
    openWindow(w);
    click(tile(w, 1234001));
    ASSERT_EQ(w.document().blocks.size(), 3u);
    ASSERT_TRUE(data.exec("UPDATE T600SHEET SET DTMODIF='14/12/2026 10:11:12' WHERE SHEETID=1234001"));
    ASSERT_TRUE(data.exec("DELETE FROM T600BLOCK WHERE SHEETID=1234001 AND BLOCKID=3"));
    w.findChild<QToolButton*>(QStringLiteral("imgBlockType(0)"))->click();
    ASSERT_EQ(w.document().blocks.size(), 4u);

    messages.answer(MessageAnswer::No);
    click(child<QPushButton>(w, "cmdSave"));
    ASSERT_EQ(messages.shown.size(), 1);
    EXPECT_TRUE(messages.texts()[0].contains("saved by another station at 14/12/2026 10:11:12"))
        << messages.texts()[0].toStdString();
    EXPECT_TRUE(messages.texts()[0].contains("RELOAD"));
    EXPECT_EQ(w.document().blocks.size(), 4u) << "No keeps the work on the canvas";
    EXPECT_EQ(data.scalar("SELECT COUNT(*) FROM T600BLOCK WHERE SHEETID=1234001").toInt(), 2);

    messages.answer(MessageAnswer::Yes);
    click(child<QPushButton>(w, "cmdSave"));
    EXPECT_EQ(w.document().blocks.size(), 2u) << "the layout as the other station saved it";
    EXPECT_TRUE(w.state().isSaved);
    EXPECT_EQ(w.document().savedAt, "14/12/2026 10:11:12");
    click(child<QPushButton>(w, "cmdSave"));
    EXPECT_EQ(messages.texts().last(), "SHEET LAYOUT SAVED!");
}

// "Text Label" and "Two Color" print the bubbles' letters in the drop-out
// colour, in the SVG file and in the Word document (neither has timeline
// marks, whatever "Timeline" says); a label stored by the version before with broken
// options is in the document. The button reads EXPORT again when the
// closing question is asked.
TEST_F(DesignerWindowTest, SaveBarBoxesSetThePrintModeOfBothExports)
{
    ASSERT_TRUE(data.exec(
        "INSERT INTO T600DESIGN(SHEETID,BLOCKID,BLKNM,BOXX,BOXY,HOR,VER,BLOCKTYPE,SHAPE,BLKOPTS,BLKVALS) "
        "VALUES(1234001,1,'LABEL',700,60,240,60,90,0,?,'Candidate name')",
        {QString::fromUtf8("|FontName¡Times New Roman|FontSize%112|BackColor%116777215|BackStyle%11|"
                           "AutoSize¡True|")}));
    DesignerWindow w;
    WatchingMessages watching;
    watching.watch = [&w] { return w.findChild<QPushButton*>(QStringLiteral("cmdCOREL"))->text(); };
    openWindow(w);
    click(tile(w, 1234001));
    for (const char* box : {"CheckText", "Check2Color", "CheckMultiIndex"}) {
        auto* check = child<QCheckBox>(w, box);
        ASSERT_TRUE(check->isVisible()) << box;
        EXPECT_FALSE(check->isChecked()) << box;
    }
    // The SVG document has no timeline marks: the box is there, and not read.
    auto* timeline = child<QCheckBox>(w, "CheckMultiIndex");
    EXPECT_TRUE(timeline->isEnabled());
    timeline->setChecked(true);
    child<QCheckBox>(w, "CheckText")->setChecked(true);
    child<QCheckBox>(w, "Check2Color")->setChecked(true);
    shoot(w, "designer-save-bar");
    const QDir folder(runState().GDATAPATH);

    watching.answer(MessageAnswer::No);
    click(child<QPushButton>(w, "cmdCOREL"));
    QStringList files = folder.entryList({"1234001 *.svg"}, QDir::Files);
    ASSERT_EQ(files.size(), 1) << watching.texts().join('|').toStdString();
    QFile svg(folder.filePath(files[0]));
    ASSERT_TRUE(svg.open(QIODevice::ReadOnly));
    const QByteArray drawing = svg.readAll();
    EXPECT_TRUE(drawing.contains("gbblmgt")) << "magenta bubbles";
    EXPECT_TRUE(drawing.contains(">A</text>") && drawing.contains(">D</text>")) << "letters in the bubbles";
    EXPECT_EQ(watching.seen, QStringList{"EXPORT"});

    // The Word document, by the setting, with the Timeline box still ticked.
    ASSERT_TRUE(data.exec("UPDATE T000MASTER SET DESCR='1' WHERE MSTID=602 AND ID=52"));
    click(child<QPushButton>(w, "cmdReLoad"));
    EXPECT_TRUE(timeline->isEnabled());
    EXPECT_TRUE(timeline->isChecked());
    watching.shown.clear();
    watching.seen.clear();
    watching.answer(MessageAnswer::No);
    click(child<QPushButton>(w, "cmdCOREL"));
    files = folder.entryList({"1234001 *.docx"}, QDir::Files);
    ASSERT_EQ(files.size(), 1) << watching.texts().join('|').toStdString();
    ASSERT_EQ(watching.shown.size(), 1) << watching.texts().join('|').toStdString();
    EXPECT_TRUE(watching.texts()[0].contains("DO YOU WANT OPEN FILE?"));
    EXPECT_EQ(watching.seen, QStringList{"EXPORT"});
    const auto zip = test::readZipFile(folder.filePath(files[0]));
    ASSERT_TRUE(zip.ok()) << zip.error.toStdString();
    const QByteArray body = zip.parts["word/document.xml"];
    EXPECT_TRUE(body.contains("Candidate name"));
    EXPECT_TRUE(body.contains("name=\"TextBox1\""));
    EXPECT_FALSE(body.contains("Timeline_")) << "the four corner marks only";
    EXPECT_TRUE(body.contains("FF00FF")) << "magenta outlines";
    EXPECT_TRUE(body.contains(">A</w:t>")) << "letters in the bubbles";
}

} // namespace
} // namespace vendrel
