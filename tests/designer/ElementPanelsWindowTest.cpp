// The designer's element panels offscreen on an SQLite data database: the
// block panel with its kinds, Apply, the field value map grid, Remove,
// Revert, the keyword help and the copies; the label and picture panels
// with their pickers; the output columns opened from the layout panel.

#include "designer/BlockPanelRules.h"
#include "designer/CanvasFrame.h"
#include "designer/ElementOptions.h"
#include "designer/ElementSizes.h"
#include "designer/LayoutProperties.h"
#include "designer/ui/DesignerWindow.h"

#include "core/RunState.h"
#include "designer/LayoutPictures.h"
#include "designer/ui/BlockPropertyPanel.h"
#include "designer/ui/CanvasItems.h"
#include "designer/ui/ElementDialogs.h"
#include "designer/ui/ElementPanelStack.h"
#include "designer/ui/LayoutGalleryView.h"
#include "designer/ui/PrintedElementPanels.h"
#include "designer/ui/SheetCanvasView.h"
#include "layout/SheetUnits.h"
#include "platform/OfficeTestUtil.h"
#include "platform/ProgramSettingIds.h"
#include "support/DataDatabase.h"
#include "support/GridKeys.h"
#include "support/ScriptedMessages.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFontDatabase>
#include <QFontInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>

namespace vendrel {
namespace {

constexpr qint64 Sheet = 1234001;

// Answers the font, colour and file dialogs from the test.
class AnsweredDialogs : public ElementDialogs
{
public:
    AnsweredDialogs() { setElementDialogs(this); }
    ~AnsweredDialogs() override { setElementDialogs(nullptr); }
    std::optional<FontChoice> pickFont(QWidget*, const FontChoice& current) override
    {
        presetFont = current;
        return font;
    }
    std::optional<QColor> pickColour(QWidget*, const QColor& current) override
    {
        presetColours << current;
        return colour;
    }
    QString pickPictureFile(QWidget*) override { return file; }

    std::optional<FontChoice> font;
    std::optional<QColor> colour;
    QString file;
    FontChoice presetFont;
    QList<QColor> presetColours;
};

class ElementPanelsWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(data.ready()) << data.error.toStdString();
        for (const char* table : {"T600BLOCK", "T600DESIGN", "T600SHEET"})
            ASSERT_TRUE(data.exec(QStringLiteral("DELETE FROM ") + QLatin1String(table)));
        ASSERT_TRUE(data.exec("DELETE FROM T000MASTER WHERE MSTID IN (611,612,613)"));
        runState().install.siteCode = QStringLiteral("1234");
        ASSERT_TRUE(data.exec("UPDATE T000MASTER SET DESCR='100,100' WHERE MSTID=602 AND ID=41"));
        ASSERT_TRUE(data.exec(
            "INSERT INTO T600SHEET(SHEETID,SHEETNM,BXWDTH,BXHGHT,SHTWD,SHTHT,BXDISTH,BXDISTV,"
            "MAXBLOCK,SHEETTYPE,SHEETDPI) VALUES(?,'Survey',70,70,37,50,60,60,4,1,'10,10,10,10;7,7;1')",
            {Sheet}));
        addBlock(1, "Info", 60, 60, 8, 10, 1);
        addBlock(2, "AGE", 660, 60, 4, 1, 0);
        addBlock(3, "GENDER", 660, 180, 2, 1, 0);
        addBlock(4, "QUESTION", 60, 900, 4, 20, 0);
        ASSERT_TRUE(data.exec("INSERT INTO T000MASTER(ID,NAME,MSTID,CRIT1,CRIT2,CRIT3,CRIT4,CRIT5,DESCR) "
                              "VALUES(1,'3',611,?,0,0,'M','MALE','GENDER')",
                              {double(Sheet)}));
        ASSERT_TRUE(
            data.exec("INSERT INTO T600DESIGN(SHEETID,BLOCKID,BLKNM,BOXX,BOXY,HOR,VER,BLOCKTYPE,SHAPE,"
                      "BLKVALS,BLKOPTS) VALUES(?,1,'LABEL',130,1330,200,40,90,0,'Name:',?)",
                      {Sheet, QStringLiteral("|FontName\u00a1Arial|FontSize\u00a110|ForeColor\u00a10|"
                                             "BackColor\u00a116777215|BackStyle\u00a10|BorderStyle\u00a10|"
                                             "CaptionAlignment\u00a12064|AutoSize\u00a1False|")}));
        QImage logo(40, 20, QImage::Format_RGB32);
        logo.fill(Qt::darkBlue);
        const auto png = encodePng(logo);
        ASSERT_TRUE(png.ok());
        ASSERT_TRUE(
            data.exec("INSERT INTO T600DESIGN(SHEETID,BLOCKID,BLKNM,BOXX,BOXY,HOR,VER,BLOCKTYPE,SHAPE,"
                      "BLKOPTS,BLKIMAGE) VALUES(?,1,'IMAGE',1330,1330,100,50,91,0,?,?)",
                      {Sheet, QStringLiteral("|Strech\u00a1True|FileName\u00a1logo.png|"), *png}));
    }
    void addBlock(int number, const char* name, double x, double y, int hor, int ver, int type)
    {
        ASSERT_TRUE(
            data.exec("INSERT INTO T600BLOCK(SHEETID,BLOCKID,BLKNM,BOXX,BOXY,HOR,VER,BLOCKTYPE,SHAPE) "
                      "VALUES(?,?,?,?,?,?,?,?,0)",
                      {Sheet, number, QString::fromLatin1(name), x, y, hor, ver, type}));
    }
    template <typename T> static T* child(QWidget& w, const char* name)
    {
        auto* c = w.findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(c, nullptr) << name;
        return c;
    }
    static void shoot(QWidget& w, const char* name)
    {
        const QString shots = qEnvironmentVariable("VENDREL_SHOTS");
        if (shots.isEmpty()) return;
        QApplication::processEvents();
        w.grab().save(shots + QLatin1Char('/') + QLatin1String(name) + QStringLiteral(".png"));
    }
    void openLayout(DesignerWindow& w)
    {
        w.resize(1280, 860);
        w.show();
        QApplication::processEvents();
        auto* list = child<QComboBox>(w, "cmbLoadSheet");
        list->setCurrentIndex(list->findData(Sheet));
        child<QPushButton>(w, "cmdLoad")->click();
        ASSERT_EQ(w.document().geometry.sheetId, Sheet);
    }
    static int positionOf(const DesignerWindow& w, int number)
    {
        for (size_t i = 0; i < w.document().blocks.size(); ++i)
            if (w.document().blocks[i].index == number) return int(i);
        return -1;
    }
    static bool setCell(QTableView* grid, int row, int column, const QString& text)
    {
        return grid->model()->setData(grid->model()->index(row, column), text, Qt::EditRole);
    }
    QStringList mapRows(const char* block)
    {
        return data.rows("SELECT DESCR, CRIT4, CRIT5 FROM T000MASTER WHERE MSTID=611 AND NAME=? ORDER BY ID",
                         {QString::fromLatin1(block)});
    }

    test::DataDatabase data;
    test::ScriptedMessages messages;
};

// The panel's kind list offers the block kinds, and each kind its own read
// types in their order, FORM ID and SORTER falling back on DUZ NUMERIC; a
// question block's kind list holds QUESTION alone.
TEST_F(ElementPanelsWindowTest, BlockPanelListsFollowTheChosenKind)
{
    DesignerWindow w;
    openLayout(w);
    auto* kind = child<QComboBox>(w, "cmbBlock1");
    auto* type = child<QComboBox>(w, "cmbBlockType1");
    auto texts = [](const QComboBox* list) {
        QStringList all;
        for (int i = 0; i < list->count(); ++i)
            all << list->itemText(i);
        return all;
    };
    w.elementPanels()->showBlockPanel(positionOf(w, 2));
    EXPECT_EQ(texts(kind), (QStringList{"BLOCK", "FORM ID", "SORTER"}));
    EXPECT_EQ(texts(type),
              (QStringList{"DUZ GENERAL", "DUZ NUMERIC", "DUZ X-MATRIX", "DUZ Y-MATRIX", "DUZ ALPHA NUMERIC",
                           "OCR", "ICR ALPHABET", "ICR ALPHANUM", "ICR CUSTOM", "PICTURE", "BARCODE",
                           "DUZ LITHO CODE", "HEADER", "LABEL", "IMAGE"}));
    EXPECT_EQ(type->currentText(), "DUZ GENERAL");

    type->setCurrentIndex(type->findText("PICTURE"));
    kind->setCurrentIndex(kind->findText("SORTER"));
    EXPECT_EQ(texts(type), (QStringList{"DUZ GENERAL", "DUZ NUMERIC", "OCR", "ICR CUSTOM", "BARCODE"}));
    EXPECT_EQ(type->currentText(), "DUZ NUMERIC") << "PICTURE is no SORTER type";
    type->setCurrentIndex(type->findText("OCR"));
    kind->setCurrentIndex(kind->findText("FORM ID"));
    EXPECT_EQ(texts(type),
              (QStringList{"DUZ GENERAL", "DUZ NUMERIC", "DUZ ALPHA NUMERIC", "OCR", "ICR ALPHABET",
                           "ICR ALPHANUM", "ICR CUSTOM", "BARCODE", "DUZ LITHO CODE"}));
    EXPECT_EQ(type->currentText(), "OCR") << "a type the new kind offers stays chosen";

    w.elementPanels()->showBlockPanel(positionOf(w, 4));
    EXPECT_EQ(texts(kind), QStringList{"QUESTION"});
    EXPECT_EQ(texts(type), (QStringList{"DUZ GENERAL", "DUZ NUMERIC INTEGER", "DUZ NUMERIC DECIMAL", "OCR",
                                        "ICR CUSTOM", "DUZ X-MATRIX", "DUZ Y-MATRIX"}));

    // No read type chosen changes nothing: captions and sizes stay.
    type->setCurrentIndex(type->findText("OCR"));
    const QStringList shown{child<QLabel>(w, "LabelR1")->text(), child<QLabel>(w, "LabelC1")->text(),
                            child<QLineEdit>(w, "TextR1")->text(), child<QLineEdit>(w, "TextC1")->text()};
    EXPECT_EQ(shown.first(), "HEIGHT");
    type->setCurrentIndex(-1);
    EXPECT_EQ((QStringList{child<QLabel>(w, "LabelR1")->text(), child<QLabel>(w, "LabelC1")->text(),
                           child<QLineEdit>(w, "TextR1")->text(), child<QLineEdit>(w, "TextC1")->text()}),
              shown);
}

// Every fixed list of the window shows its names in their order and keeps
// the code each name stands for, which is what a layout stores; each starts
// on its own default entry.
TEST_F(ElementPanelsWindowTest, FixedListsShowTheirNamesAndHoldTheirCodes)
{
    DesignerWindow w;
    openLayout(w);
    w.elementPanels()->showBlockPanel(positionOf(w, 1));
    using Entries = QList<QPair<QString, qint64>>;
    const struct
    {
        const char* combo;
        Entries entries;
        const char* chosen;
    } cases[] = {
        {"cmbNew",
         {{"A4 60x60 [37x54]", 0}, {"A4 60x70 [37x47]", 1}, {"B5 60x60 [31x46]", 2}, {"B5 60x70 [31x40]", 3}},
         "A4 60x60 [37x54]"},
        {"cmbShape1", {{"CIRCLE", 0}, {"BOX", 2}}, "CIRCLE"},
        {"cmbBlock1", {{"BLOCK", 0}, {"FORM ID", 2}, {"SORTER", 3}}, "FORM ID"},
        {"cmbBlockType1",
         {{"DUZ GENERAL", 0},
          {"DUZ NUMERIC", 1},
          {"DUZ ALPHA NUMERIC", 3},
          {"OCR", 4},
          {"ICR ALPHABET", 41},
          {"ICR ALPHANUM", 42},
          {"ICR CUSTOM", 45},
          {"BARCODE", 6},
          {"DUZ LITHO CODE", 10}},
         "DUZ NUMERIC"},
        {"cmbAlignment",
         {{"Top - Left", 2064},
          {"Top - Center", 2065},
          {"Top - Right", 2066},
          {"Middle - Left", 2068},
          {"Middle - Center", 2069},
          {"Middle - Right", 2070},
          {"Bottom - Left", 2072},
          {"Bottom - Center", 2073},
          {"Bottom - Right", 2074}},
         nullptr},
    };
    for (const auto& c : cases) {
        auto* list = child<QComboBox>(w, c.combo);
        ASSERT_NE(list, nullptr);
        Entries shown;
        for (int i = 0; i < list->count(); ++i)
            shown << qMakePair(list->itemText(i), list->itemData(i).toLongLong());
        EXPECT_EQ(shown, c.entries) << c.combo;
        if (c.chosen) {
            EXPECT_EQ(list->currentText(), QString::fromLatin1(c.chosen)) << c.combo;
        }
    }
    // A label stored with an alignment no entry has opens its panel with
    // nothing chosen, and the label keeps its code.
    ASSERT_TRUE(data.exec("UPDATE T600DESIGN SET BLKOPTS=REPLACE(BLKOPTS,'2064','7') WHERE BLKNM='LABEL'"));
    DesignerWindow again;
    openLayout(again);
    again.elementPanels()->showLabelPanel(0);
    EXPECT_EQ(child<QComboBox>(again, "cmbAlignment")->currentIndex(), -1);
    EXPECT_TRUE(again.document().labels[0].options.contains(QStringLiteral("CaptionAlignment\u00a17|")));
}

// Applying the FORM ID kind to a second block makes the former FORM ID
// block an ordinary one titled BLOCK: the layout keeps exactly one, the
// block counter stays, and the new one's map rows take the title applied.
TEST_F(ElementPanelsWindowTest, ASecondFormIdBlockTurnsTheFormerIntoABlock)
{
    DesignerWindow w;
    openLayout(w);
    const QString blocksBefore = child<QLabel>(w, "LCNTB")->text();
    EXPECT_EQ(child<QLabel>(w, "LCNTF")->text(), "ID: 1");
    w.elementPanels()->showBlockPanel(positionOf(w, 3));
    auto* kind = child<QComboBox>(w, "cmbBlock1");
    kind->setCurrentIndex(kind->findText("FORM ID"));
    const QString title = child<QLineEdit>(w, "TextBlkNM")->text();
    const auto said = messages.texts().size();
    child<QPushButton>(w, "cmdUpdateBlock(1)")->click();
    EXPECT_EQ(messages.texts().size(), said) << messages.texts().join(QLatin1Char('|')).toStdString();
    const auto& blocks = w.document().blocks;
    EXPECT_EQ(blocks[size_t(positionOf(w, 1))].title, "BLOCK") << "the former FORM ID block";
    EXPECT_EQ(blocks[size_t(positionOf(w, 3))].title, "FORM ID");
    int formIds = 0;
    for (const auto& b : blocks)
        formIds += b.title == QLatin1String("FORM ID");
    EXPECT_EQ(formIds, 1);
    EXPECT_EQ(child<QLabel>(w, "LCNTF")->text(), "ID: 1");
    EXPECT_EQ(child<QLabel>(w, "LCNTB")->text(), blocksBefore);
    EXPECT_FALSE(w.state().isSaved);
    EXPECT_EQ(mapRows("3"), QStringList{title + "|M|MALE"});
}

// SORTER passes from block to block through the panel as FORM ID does; an
// ordinary block without map rows gets one default row for a free title and
// none for the title BLOCK; Apply keeps a position box left alone, also
// when the block turns from a bubble into a box type, and moves the block by
// what a changed box says.
TEST_F(ElementPanelsWindowTest, ApplyMovesTheSorterMarkWritesTheDefaultRowAndKeepsThePlace)
{
    DesignerWindow w;
    openLayout(w);
    auto apply = [&](int block, const std::function<void()>& edit) {
        w.elementPanels()->showBlockPanel(positionOf(w, block));
        edit();
        child<QPushButton>(w, "cmdUpdateBlock(1)")->click();
    };
    auto choose = [&](const char* combo, const char* text) {
        auto* list = child<QComboBox>(w, combo);
        list->setCurrentIndex(list->findText(QString::fromLatin1(text)));
    };
    const auto block = [&](int number) -> const DesignBlock& {
        return w.document().blocks[size_t(positionOf(w, number))];
    };
    const auto said = messages.texts().size();

    const QString blocksBefore = child<QLabel>(w, "LCNTB")->text();
    EXPECT_EQ(child<QLabel>(w, "LCNTT")->text(), "TID: 0");
    apply(2, [&] { choose("cmbBlock1", "SORTER"); });
    EXPECT_EQ(block(2).title, "SORTER");
    EXPECT_EQ(child<QLabel>(w, "LCNTT")->text(), "TID: 1");
    EXPECT_EQ(child<QLabel>(w, "LCNTB")->text(), blocksBefore) << "Apply leaves the BLK counter";
    apply(3, [&] { choose("cmbBlock1", "SORTER"); });
    EXPECT_EQ(block(3).title, "SORTER");
    EXPECT_EQ(block(2).title, "BLOCK") << "the former SORTER block";
    EXPECT_EQ(child<QLabel>(w, "LCNTT")->text(), "TID: 1");
    EXPECT_EQ(child<QLabel>(w, "LCNTB")->text(), blocksBefore);
    EXPECT_EQ(messages.texts().size(), said) << messages.texts().join(QLatin1Char('|')).toStdString();

    // Block 2 is an ordinary block again, titled BLOCK, without map rows.
    apply(2, [] {});
    EXPECT_TRUE(mapRows("2").isEmpty()) << "BLOCK writes no row";
    apply(2, [&] { child<QLineEdit>(w, "TextBlkNM")->setText(QStringLiteral("AGE BAND")); });
    EXPECT_EQ(mapRows("2"), QStringList{"AGE BAND|0|0"});

    // Turned into a box block with the position boxes as shown: the same place.
    const double left = block(2).left, top = block(2).top;
    apply(2, [&] { choose("cmbBlockType1", "OCR"); });
    EXPECT_EQ(block(2).blockType, 4);
    EXPECT_DOUBLE_EQ(block(2).left, left);
    EXPECT_DOUBLE_EQ(block(2).top, top);
    apply(2, [&] { choose("cmbBlockType1", "DUZ GENERAL"); });
    EXPECT_EQ(block(2).blockType, 0);
    EXPECT_DOUBLE_EQ(block(2).left, left);
    EXPECT_DOUBLE_EQ(block(2).top, top);
    // X one grid distance (60 dots) further: one column to the right.
    apply(2, [&] {
        auto* x = child<QLineEdit>(w, "TextX1");
        x->setText(QString::number(x->text().toInt() + 60));
    });
    EXPECT_DOUBLE_EQ(block(2).left, left + 60);
    EXPECT_DOUBLE_EQ(block(2).top, top);
    EXPECT_EQ(child<QLabel>(w, "LCNTB")->text(), blocksBefore);
    // Neither snapped to the grid nor held on the page: taken as typed.
    const SheetGeometry& g = w.document().geometry;
    for (const auto& [x, y] : {std::pair{"-250.5", "5000"}, std::pair{"9000", "-75"}}) {
        apply(2, [&] {
            child<QLineEdit>(w, "TextX1")->setText(QString::fromLatin1(x));
            child<QLineEdit>(w, "TextY1")->setText(QString::fromLatin1(y));
        });
        const StoredPosition typed = pagePosition(std::atof(x), std::atof(y), true, g);
        EXPECT_DOUBLE_EQ(block(2).left, typed.x) << x;
        EXPECT_DOUBLE_EQ(block(2).top, typed.y) << y;
    }

    // The FORM ID block made an ordinary one: ID back to 0, BLK as it was.
    apply(1, [&] { choose("cmbBlock1", "BLOCK"); });
    EXPECT_NE(block(1).title, "FORM ID");
    EXPECT_EQ(child<QLabel>(w, "LCNTF")->text(), "ID: 0");
    EXPECT_EQ(child<QLabel>(w, "LCNTB")->text(), blocksBefore);
    EXPECT_EQ(messages.texts().size(), said) << messages.texts().join(QLatin1Char('|')).toStdString();
}

// A refused Apply says why and gives the focus to the box named, the block
// left as it was; the limits come from the layout's grid (37 x 50), and a
// title is stored with its leading space.
TEST_F(ElementPanelsWindowTest, ARefusedApplyFocusesTheBoxNamed)
{
    DesignerWindow w;
    openLayout(w);
    const struct
    {
        const char* box;
        const char* text;
        const char* message;
        const char* focused;
    } cases[] = {
        {"TextBlkNM", "   ", "Invalid Block Title!", "TextBlkNM"},
        {"TextR1", "51", "VALUE SHOULD BE BETWEEN 1-50!", "TextR1"},
        {"TextC1", "38", "VALUE SHOULD BE BETWEEN 1-37!", "TextC1"},
        {"TextBlkNM", "sorter", "Block Title cannot be \"SORTER\"!", "TextBlkNM"},
    };
    const DesignBlock before = w.document().blocks[size_t(positionOf(w, 2))];
    for (const auto& c : cases) {
        w.elementPanels()->showBlockPanel(positionOf(w, 2));
        child<QLineEdit>(w, c.box)->setText(QString::fromLatin1(c.text));
        child<QLineEdit>(w, "TextBlkNM")->setFocus();
        if (QLatin1String(c.focused) == QLatin1String("TextBlkNM")) child<QLineEdit>(w, "TextX1")->setFocus();
        child<QPushButton>(w, "cmdUpdateBlock(1)")->click();
        ASSERT_FALSE(messages.texts().isEmpty()) << c.text;
        EXPECT_EQ(messages.texts().last(), QString::fromLatin1(c.message)) << c.text;
        ASSERT_NE(w.focusWidget(), nullptr) << c.text;
        EXPECT_EQ(w.focusWidget()->objectName(), QString::fromLatin1(c.focused)) << c.text;
        EXPECT_EQ(w.document().blocks[size_t(positionOf(w, 2))], before) << c.text;
        EXPECT_TRUE(w.state().isSaved) << c.text;
    }
    // 50 rows pass; the title keeps its leading space.
    const auto said = messages.texts().size();
    w.elementPanels()->showBlockPanel(positionOf(w, 2));
    child<QLineEdit>(w, "TextR1")->setText(QStringLiteral("50"));
    child<QLineEdit>(w, "TextBlkNM")->setText(QStringLiteral(" AGE"));
    child<QPushButton>(w, "cmdUpdateBlock(1)")->click();
    EXPECT_EQ(messages.texts().size(), said) << messages.texts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(w.document().blocks[size_t(positionOf(w, 2))].rows, 50);
    EXPECT_EQ(w.document().blocks[size_t(positionOf(w, 2))].title, " AGE");
}

// The field value map is offered for ordinary blocks only, and a stored
// map's field title replaces the block's title in the title box.
TEST_F(ElementPanelsWindowTest, FieldValueMapOnlyForOrdinaryBlocks)
{
    ASSERT_TRUE(data.exec("UPDATE T000MASTER SET DESCR='SEX' WHERE MSTID=611 AND NAME='3'"));
    DesignerWindow w;
    openLayout(w);
    const struct
    {
        int block;
        bool on;
        const char* title;
        int rows; // shown by the grid, the line that starts a row included
    } cases[] = {
        {1, false, "FORM ID", 0}, {4, false, "QUESTION", 0}, {2, true, "AGE", 1}, {3, true, "SEX", 2}};
    for (const auto& c : cases) {
        w.elementPanels()->showBlockPanel(positionOf(w, c.block));
        for (const char* name : {"cmdUpdateBlock(2)", "DataGridF", "lblFieldSettings", "imgShowKey"}) {
            auto* control = child<QWidget>(w, name);
            ASSERT_NE(control, nullptr);
            EXPECT_EQ(control->isEnabled(), c.on) << name << " of block " << c.block;
        }
        EXPECT_EQ(child<QLineEdit>(w, "TextBlkNM")->text(), QString::fromLatin1(c.title)) << c.block;
        auto* grid = child<QTableView>(w, "DataGridF");
        EXPECT_EQ(grid->model() ? grid->model()->rowCount() : 0, c.rows) << c.block;
    }
}

TEST_F(ElementPanelsWindowTest, BlockPanelAppliesTheBlockAndItsFieldValueMap)
{
    DesignerWindow w;
    openLayout(w);
    ElementPanelStack* panels = w.elementPanels();
    ASSERT_FALSE(panels->isVisible());

    // The FORM ID block: its kind can change, its map is off.
    panels->showBlockPanel(positionOf(w, 1));
    ASSERT_TRUE(panels->isVisible());
    EXPECT_EQ(child<QLabel>(w, "lblBLKOPT")->text(), "BLOCK PROPERTIES [1]");
    EXPECT_EQ(child<QComboBox>(w, "cmbBlock1")->currentText(), "FORM ID");
    EXPECT_TRUE(child<QComboBox>(w, "cmbBlock1")->isEnabled());
    EXPECT_FALSE(child<QLineEdit>(w, "TextBlkNM")->isEnabled());
    EXPECT_EQ(child<QComboBox>(w, "cmbBlockType1")->currentText(), "DUZ NUMERIC");
    EXPECT_FALSE(child<QTableView>(w, "DataGridF")->isEnabled());
    EXPECT_FALSE(child<QPushButton>(w, "cmdUpdateBlock(2)")->isEnabled());

    // A plain block: its title is free and its map grid on, with the typed characters kept to the rules.
    panels->showBlockPanel(positionOf(w, 2));
    auto* title = child<QLineEdit>(w, "TextBlkNM");
    EXPECT_EQ(title->text(), "AGE");
    EXPECT_TRUE(title->isEnabled());
    EXPECT_EQ(child<QLineEdit>(w, "TextR1")->text().toStdString(), "1");
    EXPECT_EQ(child<QLineEdit>(w, "TextC1")->text().toStdString(), "4");
    EXPECT_EQ(child<QLineEdit>(w, "TextX1")->text(), "660");
    title->clear();
    title->insert(QStringLiteral("AGE,GROUP")); // a paste
    EXPECT_EQ(title->text(), "") << "the comma keeps the paste out";
    title->setText(QStringLiteral("AGE"));
    auto* grid = child<QTableView>(w, "DataGridF");
    ASSERT_TRUE(grid->isEnabled());
    EXPECT_EQ(grid->model()->rowCount(), 1) << "only the line that starts a row";
    ASSERT_TRUE(setCell(grid, 0, 0, "1"));
    ASSERT_TRUE(setCell(grid, 0, 1, "YOUNG"));
    ASSERT_TRUE(setCell(grid, 1, 0, "1"));
    EXPECT_FALSE(setCell(grid, 1, 1, "YOUNG")) << "the pending pair again";
    EXPECT_EQ(messages.texts().last(), "Duplicate Entry Not Allowed!");
    ASSERT_TRUE(setCell(grid, 1, 1, "CHILD"));
    shoot(w, "block-panel");
    EXPECT_TRUE(mapRows("2").isEmpty()) << "nothing written before Apply";

    // A refused Apply tells why and keeps the panel's edits.
    title->setText(QStringLiteral("info1"));
    child<QPushButton>(w, "cmdUpdateBlock(1)")->click();
    EXPECT_EQ(messages.texts().last(), "Block Title cannot be \"INFO1\"!");
    EXPECT_EQ(w.document().blocks[size_t(positionOf(w, 2))].title, "AGE");
    EXPECT_TRUE(w.state().isSaved);
    EXPECT_EQ(grid->model()->rowCount(), 3);

    title->setText(QStringLiteral("AGE GROUP"));
    child<QComboBox>(w, "cmbBlockType1")
        ->setCurrentIndex(child<QComboBox>(w, "cmbBlockType1")->findText("DUZ NUMERIC"));
    EXPECT_EQ(child<QLineEdit>(w, "TextR1")->text(), "10") << "the type's proposed size";
    child<QLineEdit>(w, "TextR1")->setText(QStringLiteral("3"));
    child<QPushButton>(w, "cmdUpdateBlock(1)")->click();
    const DesignBlock& applied = w.document().blocks[size_t(positionOf(w, 2))];
    EXPECT_EQ(applied.title, "AGE GROUP");
    EXPECT_EQ(applied.blockType, 1);
    EXPECT_EQ(applied.rows, 3);
    EXPECT_FALSE(w.state().isSaved);
    EXPECT_TRUE(w.windowTitle().endsWith("*)")) << w.windowTitle().toStdString();
    EXPECT_EQ(mapRows("2"), (QStringList{"AGE GROUP|1|YOUNG", "AGE GROUP|1|CHILD"}));
    EXPECT_EQ(data.scalar("SELECT COUNT(DISTINCT ID) FROM T000MASTER WHERE MSTID=611").toInt(), 3);

    // Remove asks; its removal waits for Apply, and Revert brings the rows back.
    messages.answer(MessageAnswer::Yes);
    child<QPushButton>(w, "cmdUpdateBlock(2)")->click();
    EXPECT_EQ(messages.shown.last().text, "DELETE SETTINGS FOR BLOCK [AGE]");
    EXPECT_EQ(grid->model()->rowCount(), 1);
    w.canvas()->setFocus();
    w.canvas()->selectElement({CanvasElementKind::Block, positionOf(w, 1)});
    child<QPushButton>(w, "cmdUpdateBlock(0)")->click();
    EXPECT_EQ(grid->model()->rowCount(), 3);
    EXPECT_EQ(child<QLineEdit>(w, "TextBlkNM")->text(), "AGE GROUP");
    EXPECT_EQ(w.canvas()->focusedElement(), (CanvasElementRef{CanvasElementKind::Block, positionOf(w, 2)}))
        << "Revert gives the block the focus back";

    // A row started and left without its export value goes; Ctrl+Delete removes a row after a question.
    ASSERT_TRUE(setCell(grid, 2, 0, "9"));
    EXPECT_EQ(grid->model()->rowCount(), 4);
    grid->setCurrentIndex(grid->model()->index(2, 0));
    grid->setCurrentIndex(grid->model()->index(0, 0));
    EXPECT_TRUE(QTest::qWaitFor([&] { return grid->model()->rowCount() == 3; }, 10000));
    EXPECT_EQ(grid->model()->rowCount(), 3);
    messages.answer(MessageAnswer::Yes);
    QTest::keyClick(grid, Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(messages.texts().last(), "Delete Record?");
    EXPECT_EQ(grid->model()->rowCount(), 2);
    // Typed into a cell's open editor, Ctrl+Del deletes the row too, not a word of the cell.
    ASSERT_TRUE(setCell(grid, 1, 0, "2"));
    ASSERT_TRUE(setCell(grid, 1, 1, "ADULT"));
    ASSERT_EQ(grid->model()->rowCount(), 3);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    const int asked = int(messages.shown.size());
    messages.answer(MessageAnswer::Yes);
    ASSERT_TRUE(test::pressCtrlDelInCellEditor(grid, grid->model()->index(0, 1)));
    EXPECT_EQ(int(messages.shown.size()), asked + 1);
    EXPECT_EQ(grid->model()->rowCount(), 2);
    EXPECT_EQ(grid->model()->index(0, 1).data().toString(), "ADULT");
    child<QPushButton>(w, "cmdUpdateBlock(0)")->click();

    // Another block's title is refused when a row is started.
    panels->showBlockPanel(positionOf(w, 3));
    EXPECT_EQ(grid->model()->rowCount(), 2);
    child<QLineEdit>(w, "TextBlkNM")->setText(QStringLiteral("age group"));
    EXPECT_FALSE(setCell(grid, 1, 0, "F"));
    EXPECT_EQ(grid->model()->rowCount(), 2);

    // The keyword help opens beside and closes without a change.
    child<QToolButton>(w, "imgShowKey")->click();
    EXPECT_TRUE(QTest::qWaitFor([&] { return w.findChild<QDialog*>(QStringLiteral("DISPLAYMSG")); }, 10000));
    auto* keywords = w.findChild<QDialog*>(QStringLiteral("DISPLAYMSG"));
    ASSERT_NE(keywords, nullptr);
    EXPECT_EQ(keywords->windowTitle(), "KEYWORDS");
    auto* help = keywords->findChild<QPlainTextEdit*>(QStringLiteral("txtFldKey"));
    ASSERT_NE(help, nullptr);
    EXPECT_TRUE(help->isVisibleTo(keywords));
    for (const char* keyword : {"ADD", "MERGE", "COMPARE", "LEN0", "LEN1"})
        EXPECT_TRUE(help->toPlainText().contains(QLatin1String(keyword))) << keyword;
    keywords->close();
}

// The map grid's captions; only Ctrl alone with Delete asks to delete a
// row, and No keeps it; every new row of a block gets a number of its own,
// also two started in one empty block; a block of a layout never saved
// has the map switched off.
TEST_F(ElementPanelsWindowTest, FieldValueMapKeysNumbersAndAnUnsavedLayout)
{
    DesignerWindow w;
    openLayout(w);
    w.elementPanels()->showBlockPanel(positionOf(w, 3));
    EXPECT_EQ(child<QLabel>(w, "lblFieldSettings")->text(), "OUTPUT VALUE SETTINGS");
    EXPECT_EQ(child<QToolButton>(w, "imgShowKey")->toolTip(), "Keywords");
    EXPECT_EQ(child<QPushButton>(w, "cmdUpdateBlock(2)")->text(), "Remove");
    auto* grid = child<QTableView>(w, "DataGridF");
    QAbstractItemModel* m = grid->model();
    ASSERT_EQ(m->columnCount(), 2);
    EXPECT_EQ(m->headerData(0, Qt::Horizontal).toString(), "READ VALUE");
    EXPECT_EQ(m->headerData(1, Qt::Horizontal).toString(), "EXPORT VALUE");
    for (const int gridWidth : {grid->width(), 300}) {
        grid->resize(gridWidth, grid->height());
        EXPECT_NEAR(grid->columnWidth(0), gridWidth / 2.1, 0.5) << gridWidth;
        EXPECT_NEAR(grid->columnWidth(1), gridWidth / 2.0, 0.5) << gridWidth;
    }

    ASSERT_EQ(m->rowCount(), 2) << "the stored row and the line that starts one";
    grid->setCurrentIndex(m->index(0, 0));
    for (const Qt::KeyboardModifiers keys : {Qt::KeyboardModifiers(Qt::NoModifier),
                                             Qt::KeyboardModifiers(Qt::ControlModifier | Qt::ShiftModifier),
                                             Qt::KeyboardModifiers(Qt::ControlModifier | Qt::AltModifier),
                                             Qt::KeyboardModifiers(Qt::ShiftModifier)}) {
        QTest::keyClick(grid, Qt::Key_Delete, keys);
        EXPECT_TRUE(messages.texts().isEmpty()) << int(keys);
        EXPECT_EQ(m->rowCount(), 2) << int(keys);
    }
    messages.answer(MessageAnswer::No);
    QTest::keyClick(grid, Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(messages.texts(), QStringList{"Delete Record?"});
    ASSERT_FALSE(messages.shown.empty());
    EXPECT_EQ(messages.shown.back().caption, "Delete");
    EXPECT_EQ(messages.shown.back().buttons, MessageButtons::YesNo);
    EXPECT_EQ(messages.shown.back().icon, MessageIcon::Question);
    EXPECT_EQ(m->rowCount(), 2) << "No keeps the row";

    // Two rows started in the empty AGE block: each is stored under a
    // number no other map row of the layout has.
    w.elementPanels()->showBlockPanel(positionOf(w, 2));
    ASSERT_EQ(m->rowCount(), 1);
    ASSERT_TRUE(setCell(grid, 0, 0, "1"));
    ASSERT_TRUE(setCell(grid, 0, 1, "YOUNG"));
    ASSERT_TRUE(setCell(grid, 1, 0, "2"));
    ASSERT_TRUE(setCell(grid, 1, 1, "OLD"));
    // A third row given its read value only, Escape pressed, then left: it
    // is dropped all the same, so Apply stores no row turning "3" into nothing.
    ASSERT_TRUE(setCell(grid, 2, 0, "3"));
    grid->setCurrentIndex(m->index(2, 0));
    QTest::keyClick(grid, Qt::Key_Escape);
    grid->setCurrentIndex(m->index(0, 0));
    QApplication::processEvents();
    EXPECT_EQ(m->rowCount(), 3) << "two whole rows and the line that starts one";
    child<QPushButton>(w, "cmdUpdateBlock(1)")->click();
    EXPECT_EQ(data.rows("SELECT ID, NAME, CRIT4 FROM T000MASTER WHERE MSTID=611 ORDER BY ID"),
              (QStringList{"1|3|M", "2|2|1", "3|2|2"}));

    // A new layout's block: the map is off until the layout is saved.
    DesignerWindow fresh;
    fresh.resize(1280, 860);
    fresh.show();
    fresh.gallery()->finishDecoding();
    QApplication::processEvents();
    QWidget* blank = nullptr;
    for (QWidget* t : fresh.findChildren<QWidget*>(QStringLiteral("picThumb")))
        if (t->property("Tag").toLongLong() == 0) blank = t;
    ASSERT_NE(blank, nullptr);
    QTest::mouseClick(blank, Qt::LeftButton, {}, QPoint(blank->width() / 2, blank->height() - 10));
    ASSERT_EQ(fresh.document().geometry.sheetId, 0);
    fresh.findChild<QRadioButton*>(QStringLiteral("optBlock(0)"))->click(); // ordinary blocks
    fresh.findChild<QToolButton*>(QStringLiteral("imgBlockType(0)"))->click();
    ASSERT_EQ(fresh.document().blocks.size(), 1u);
    fresh.elementPanels()->showBlockPanel(0);
    for (const char* name : {"cmdUpdateBlock(2)", "DataGridF", "lblFieldSettings", "imgShowKey"})
        EXPECT_FALSE(child<QWidget>(fresh, name)->isEnabled()) << name;
    auto* freshGrid = child<QTableView>(fresh, "DataGridF");
    EXPECT_EQ(freshGrid->model() ? freshGrid->model()->rowCount() : 0, 0);
}

// A stored map cell edited in the grid: an empty text or one over 255
// characters is refused with its message and the cell shows its old value
// again; the same value asks nothing; up to 255 characters are taken.
TEST_F(ElementPanelsWindowTest, MapCellEditsAreCheckedAndRefusalsRestoreTheCell)
{
    DesignerWindow w;
    openLayout(w);
    w.elementPanels()->showBlockPanel(positionOf(w, 3));
    auto* grid = child<QTableView>(w, "DataGridF");
    ASSERT_GE(grid->model()->rowCount(), 1);
    const struct
    {
        int column;
        QString typed;
        bool taken;
        QString shown; // the cell afterwards
    } cases[] = {
        {0, QString(), false, "M"},
        {1, QString(256, QLatin1Char('X')), false, "MALE"},
        {0, QStringLiteral("M"), true, "M"},
        {1, QString(255, QLatin1Char('Y')), true, QString(255, QLatin1Char('Y'))},
    };
    for (const auto& c : cases) {
        const auto said = messages.texts().size();
        setCell(grid, 0, c.column, c.typed);
        EXPECT_EQ(grid->model()->index(0, c.column).data().toString(), c.shown) << c.typed.size();
        if (c.taken) {
            EXPECT_EQ(messages.texts().size(), said) << c.typed.size();
        } else {
            EXPECT_EQ(messages.texts().value(said), "INVALID VALUE!") << c.typed.size();
        }
    }
}

TEST_F(ElementPanelsWindowTest, CustomValuesOfAnIcrCustomBlock)
{
    ASSERT_TRUE(data.exec("UPDATE T600BLOCK SET BLOCKTYPE=3, HOR=5, VER=26 WHERE BLOCKID=4"));
    DesignerWindow w;
    openLayout(w);
    // A question block keeps a stored type its list lacks.
    w.elementPanels()->showBlockPanel(positionOf(w, 4));
    EXPECT_EQ(child<QComboBox>(w, "cmbBlockType1")->currentText(), "DUZ ALPHA NUMERIC");
    EXPECT_EQ(child<QLineEdit>(w, "TextR1")->text(), "26");
    child<QPushButton>(w, "cmdUpdateBlock(1)")->click();
    EXPECT_EQ(w.document().blocks[size_t(positionOf(w, 4))].blockType, 3);

    w.elementPanels()->showBlockPanel(positionOf(w, 3));
    auto* custom = child<QLineEdit>(w, "txtOcrCustom");
    EXPECT_FALSE(custom->isEnabled());
    auto* type = child<QComboBox>(w, "cmbBlockType1");
    type->setCurrentIndex(type->findText("ICR CUSTOM"));
    EXPECT_TRUE(custom->isEnabled());
    EXPECT_EQ(child<QLabel>(w, "LabelR1")->text(), "HEIGHT");
    EXPECT_EQ(child<QLineEdit>(w, "TextR1")->text(), "240");
    custom->insert(QStringLiteral("a,b")); // small letters are refused, typed or pasted
    EXPECT_EQ(custom->text(), "");
    custom->setText(QStringLiteral("M,F"));
    const double left = w.document().blocks[size_t(positionOf(w, 3))].left;
    child<QPushButton>(w, "cmdUpdateBlock(1)")->click();
    EXPECT_EQ(data.rows("SELECT ID, NAME, DESCR FROM T000MASTER WHERE MSTID=613"),
              (QStringList{"3|GENDER|M,F"}));
    EXPECT_EQ(w.document().blocks[size_t(positionOf(w, 3))].blockType, 45);
    EXPECT_EQ(w.document().blocks[size_t(positionOf(w, 3))].left, left) << "X left as shown";
    w.elementPanels()->showBlockPanel(positionOf(w, 3));
    EXPECT_EQ(custom->text(), "M,F");

    // A block placed since the save has no stored values: the box is
    // offered empty.
    w.findChild<QRadioButton*>(QStringLiteral("optBlock(0)"))->click();
    child<QToolButton>(w, "imgBlockType(0)")->click();
    const int placed = int(w.document().blocks.size()) - 1;
    ASSERT_GE(placed, 0);
    w.elementPanels()->showBlockPanel(placed);
    type->setCurrentIndex(type->findText("ICR CUSTOM"));
    EXPECT_TRUE(custom->isEnabled());
    EXPECT_EQ(custom->text(), "");
}

// Each block shows as stored: its own rows and columns after a block of
// another type, its position as stored (a box block half a spacing back),
// its stored value list in a header or OCR box block, and its role by the
// title's exact letters; a layout never stored offers no value list.
TEST_F(ElementPanelsWindowTest, TheBlockPanelShowsEachBlockAsStored)
{
    addBlock(5, "HEAD", 900, 1500, 300, 60, 7);
    addBlock(6, "CODE", 930, 1200, 180, 60, 41);
    addBlock(7, "OCR", 960, 1300, 240, 60, 45);
    addBlock(8, "question", 960, 600, 4, 1, 0);
    ASSERT_TRUE(data.exec("INSERT INTO T000MASTER(ID,NAME,MSTID,CRIT1,DESCR) VALUES(7,'OCR',613,?,'A,B')",
                          {double(Sheet)}));
    ASSERT_TRUE(data.exec("UPDATE T600SHEET SET BXDISTV=70 WHERE SHEETID=?", {Sheet}));
    DesignerWindow w;
    openLayout(w);
    auto* custom = child<QLineEdit>(w, "txtOcrCustom");
    auto* kind = child<QComboBox>(w, "cmbBlock1");
    const struct
    {
        int block;
        const char* rows;
        const char* columns;
        const char* x;
        bool valueList;
        const char* values;
        const char* kindShown;
        bool kindFree;
    } cases[] = {
        {3, "1", "2", "660", false, "", "BLOCK", true},   {6, "60", "180", "930", false, "", "BLOCK", true},
        {5, "60", "300", "900", true, "", "BLOCK", true}, {7, "60", "240", "960", true, "A,B", "BLOCK", true},
        {8, "1", "4", "960", false, "", "BLOCK", true},   {4, "20", "4", "60", false, "", "QUESTION", false},
        {1, "10", "8", "60", false, "", "FORM ID", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.block);
        w.elementPanels()->showBlockPanel(positionOf(w, c.block));
        EXPECT_EQ(child<QLineEdit>(w, "TextR1")->text(), c.rows);
        EXPECT_EQ(child<QLineEdit>(w, "TextC1")->text(), c.columns);
        EXPECT_EQ(child<QLineEdit>(w, "TextX1")->text(), c.x);
        EXPECT_EQ(custom->isEnabled(), c.valueList);
        EXPECT_EQ(custom->text(), c.values);
        EXPECT_EQ(kind->currentText(), c.kindShown);
        EXPECT_EQ(kind->isEnabled(), c.kindFree);
        // The grid's spacing, shown and never edited.
        EXPECT_EQ(child<QLineEdit>(w, "TextGBX1")->text(), "60");
        EXPECT_EQ(child<QLineEdit>(w, "TextGBY1")->text(), "70");
        EXPECT_FALSE(child<QLineEdit>(w, "TextGBX1")->isEnabled());
        EXPECT_FALSE(child<QLineEdit>(w, "TextGBY1")->isEnabled());
    }
    EXPECT_EQ(w.state().counts.blocks, 6) << "the small-letter question counts as a block";

    // A new layout: its OCR block has no value list to show yet.
    child<QToolButton>(w, "imgHome")->click();
    auto* presets = child<QComboBox>(w, "cmbNew");
    ASSERT_GE(presets->count(), 1);
    child<QPushButton>(w, "cmdNew")->click();
    ASSERT_EQ(w.document().geometry.sheetId, 0);
    w.findChild<QRadioButton*>(QStringLiteral("optBlock(0)"))->click();
    child<QToolButton>(w, "imgBlockType(45)")->click();
    ASSERT_EQ(w.document().blocks.size(), 1u);
    w.elementPanels()->showBlockPanel(0);
    EXPECT_FALSE(custom->isEnabled());
    EXPECT_EQ(custom->text(), "");
}

// The FORM ID block made an ordinary block titled QUESTION keeps BLK and
// QUE as they were; deleted once QUE is down to 0, it lowers BLK instead.
TEST_F(ElementPanelsWindowTest, DeletingARetitledQuestionLowersTheBlockCounter)
{
    DesignerWindow w;
    openLayout(w);
    const auto counters = [&] {
        QStringList shown;
        for (const char* name : {"LCNTF", "LCNTB", "LCNTQ"})
            shown << child<QLabel>(w, name)->text();
        return shown.join(QStringLiteral(", "));
    };
    const auto deleteBlock = [&](int number) {
        SheetCanvasView* canvas = w.canvas();
        canvas->selectElement({CanvasElementKind::Block, positionOf(w, number)});
        QKeyEvent del(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
        QApplication::sendEvent(canvas, &del);
    };
    EXPECT_EQ(counters(), "ID: 1, BLK: 2, QUE: 1");
    w.elementPanels()->showBlockPanel(positionOf(w, 1));
    auto* kind = child<QComboBox>(w, "cmbBlock1");
    kind->setCurrentIndex(kind->findData(qint64(BlockKind::Block)));
    child<QLineEdit>(w, "TextBlkNM")->setText(QStringLiteral("QUESTION"));
    child<QPushButton>(w, "cmdUpdateBlock(1)")->click();
    ASSERT_EQ(w.document().blocks[size_t(positionOf(w, 1))].title, "QUESTION")
        << messages.texts().join('|').toStdString();
    EXPECT_EQ(counters(), "ID: 0, BLK: 2, QUE: 1");

    deleteBlock(4);
    EXPECT_EQ(counters(), "ID: 0, BLK: 2, QUE: 0");
    deleteBlock(1);
    EXPECT_EQ(w.document().blocks.size(), 2u);
    EXPECT_EQ(counters(), "ID: 0, BLK: 1, QUE: 0");
}

// The block panel's boxes take only their keys, typed one by one.
TEST_F(ElementPanelsWindowTest, BlockPanelBoxesTakeOnlyTheirKeys)
{
    addBlock(5, "OCR", 960, 1300, 240, 60, 45);
    DesignerWindow w;
    openLayout(w);
    w.elementPanels()->showBlockPanel(positionOf(w, 5));
    const struct
    {
        const char* box;
        const char* keys;
        const char* shown;
    } cases[] = {
        {"TextR1", "1a.-2", "12"},
        {"TextX1", "-12.5", "-12.5"},
        {"TextX1", "1.2.3", "1.2.3"},
        {"TextBlkNM", "MY_BLOCK, A", "MY_BLOCK A"},
        {"txtOcrCustom", "A,b 1,C", "A,1,C"},
    };
    for (const auto& c : cases) {
        auto* box = child<QLineEdit>(w, c.box);
        ASSERT_TRUE(box->isEnabled()) << c.box;
        box->clear();
        QTest::keyClicks(box, QString::fromLatin1(c.keys));
        EXPECT_EQ(box->text(), c.shown) << c.box << " " << c.keys;
    }
    auto* rows = child<QLineEdit>(w, "TextR1");
    QTest::keyClick(rows, Qt::Key_Return);
    QTest::keyClick(rows, Qt::Key_Backspace);
    EXPECT_EQ(rows->text(), "1");
}

TEST_F(ElementPanelsWindowTest, CopiesShiftTheFollowingBlocksWithTheirMaps)
{
    DesignerWindow w;
    openLayout(w);
    w.elementPanels()->showBlockPanel(positionOf(w, 2));
    const DesignBlock source = w.document().blocks[size_t(positionOf(w, 2))];
    auto* count = child<QLineEdit>(w, "txtDupCnt");
    count->setText(QStringLiteral("0"));
    child<QPushButton>(w, "cmdUpdateBlock(4)")->click();
    EXPECT_EQ(messages.texts().last(), "INVALID VALUE!");
    EXPECT_EQ(w.document().blocks.size(), 4u);

    // What is typed and not applied goes into no copy, and the panel then
    // shows the last copy as it is.
    child<QLineEdit>(w, "TextBlkNM")->setText(QStringLiteral("TYPED"));
    child<QLineEdit>(w, "TextC1")->setText(QStringLiteral("9"));
    count->setText(QStringLiteral("2"));
    child<QPushButton>(w, "cmdUpdateBlock(4)")->click();
    ASSERT_EQ(w.document().blocks.size(), 6u);
    EXPECT_EQ(child<QLabel>(w, "lblBLKOPT")->text(), "BLOCK PROPERTIES [4]") << "the last copy is shown";
    for (int copy : {3, 4}) {
        EXPECT_EQ(w.document().blocks[size_t(positionOf(w, copy))].title, source.title) << copy;
        EXPECT_EQ(w.document().blocks[size_t(positionOf(w, copy))].columns, source.columns) << copy;
    }
    EXPECT_EQ(w.document().blocks[size_t(positionOf(w, 2))].title, source.title) << "the source as it was";
    EXPECT_EQ(child<QLineEdit>(w, "TextBlkNM")->text(), source.title);
    EXPECT_EQ(child<QLineEdit>(w, "TextC1")->text(), QString::number(source.columns));
    EXPECT_EQ(w.document().blocks[size_t(positionOf(w, 4))].left, source.left + 2 * 4 * 60);
    EXPECT_EQ(w.document().blocks[size_t(positionOf(w, 5))].title, "GENDER");
    EXPECT_EQ(w.document().blocks[size_t(positionOf(w, 6))].title, "QUESTION");
    EXPECT_EQ(mapRows("5"), (QStringList{"GENDER|M|MALE"}));
    EXPECT_EQ(w.state().counts.blocks, 4);
    EXPECT_FALSE(w.state().isSaved);

    // Copies of a question raise the question counter, and each is numbered
    // on the canvas after the question it copies.
    const int questions = w.state().counts.questions;
    w.elementPanels()->showBlockPanel(positionOf(w, 6));
    count->setText(QStringLiteral("2"));
    child<QPushButton>(w, "cmdUpdateBlock(4)")->click();
    ASSERT_EQ(w.document().blocks.size(), 8u);
    EXPECT_EQ(w.state().counts.questions, questions + 2);
    EXPECT_EQ(w.state().counts.blocks, 4);
    for (const auto& [block, number] : {std::pair{6, "1"}, std::pair{7, "2"}, std::pair{8, "3"}}) {
        QuestionNumberItem* item = w.canvas()->questionNumberItem(block);
        ASSERT_NE(item, nullptr) << block;
        EXPECT_EQ(item->text(), QLatin1String(number)) << block;
    }
}

// The position boxes place a label and a picture on the page (the margins
// 100 dots, half a spacing 30 dots back); Auto Size fits the label to its
// text and greys the size boxes; a fill colour shows only with Fill Back; a
// cancelled picture dialog changes nothing.
TEST_F(ElementPanelsWindowTest, BoxesPlaceTheElementsAndAutoSizeFitsTheText)
{
    AnsweredDialogs dialogs;
    DesignerWindow w;
    openLayout(w);
    ElementPanelStack* panels = w.elementPanels();
    const auto twips = [](double dots) { return SheetUnits::dotsToTwips(float(dots)); };

    panels->showLabelPanel(0);
    child<QLineEdit>(w, "TextLX")->setText(QStringLiteral("100"));
    child<QLineEdit>(w, "TextLY")->setText(QStringLiteral("120"));
    child<QPushButton>(w, "cmdUpdateLabel(1)")->click();
    const DesignLabel& label = w.document().labels[0];
    EXPECT_EQ(twips(label.left), 816);
    EXPECT_EQ(twips(label.top), 912);

    panels->showImagePanel(0);
    child<QLineEdit>(w, "TextIX")->setText(QStringLiteral("120"));
    child<QLineEdit>(w, "TextIY")->setText(QStringLiteral("100"));
    dialogs.file.clear(); // the dialog cancelled
    child<QPushButton>(w, "cmdUpdateImage(2)")->click();
    EXPECT_EQ(child<QLineEdit>(w, "txtImage")->text(), "logo.png");
    child<QPushButton>(w, "cmdUpdateImage(1)")->click();
    const DesignImage& image = w.document().images[0];
    EXPECT_EQ(twips(image.left), 912);
    EXPECT_EQ(twips(image.top), 816);
    EXPECT_EQ(image.width, 100) << "the cancelled dialog kept the picture";

    panels->showLabelPanel(0);
    auto* autoSize = child<QCheckBox>(w, "chkAutoSize");
    auto* width = child<QLineEdit>(w, "txtBLKOPTLW");
    auto* height = child<QLineEdit>(w, "txtBLKOPTLH");
    ASSERT_FALSE(autoSize->isChecked());
    autoSize->click();
    const QSizeF fitted = printedLabelSize(label.text, label.options);
    EXPECT_EQ(QSizeF(label.width, label.height), fitted);
    EXPECT_NE(label.width, 200.0) << "the stored width gave way to the text's";
    EXPECT_EQ(width->text(), panelNumberText(fitted.width()));
    EXPECT_FALSE(width->isEnabled());
    EXPECT_FALSE(height->isEnabled());
    autoSize->click();
    EXPECT_TRUE(width->isEnabled());
    EXPECT_TRUE(height->isEnabled());

    dialogs.colour = QColor(0, 0, 255);
    child<QPushButton>(w, "cmdUpdateLabel(4)")->click();
    EXPECT_TRUE(label.options.contains(QStringLiteral("BackStyle\u00a10|")))
        << "chosen, not shown while Fill Back is off";
    child<QCheckBox>(w, "chkLabelBack")->click();
    EXPECT_TRUE(label.options.contains(QStringLiteral("BackStyle\u00a11|")));
    EXPECT_TRUE(label.options.contains(QStringLiteral("BackColor\u00a1%1|").arg(0xff0000)))
        << label.options.toStdString();

    // Opened again the panels show what was stored: the Fill Back box, the
    // greyed size of an auto-sized label, the picture's position.
    autoSize->click();
    child<QPushButton>(w, "cmdUpdateLabel(1)")->click();
    panels->showLabelPanel(0);
    EXPECT_TRUE(child<QCheckBox>(w, "chkLabelBack")->isChecked());
    EXPECT_TRUE(autoSize->isChecked());
    EXPECT_FALSE(width->isEnabled());
    EXPECT_FALSE(height->isEnabled());
    autoSize->click();
    const double kept = label.width;
    width->clear();
    EXPECT_EQ(label.width, kept) << "an emptied width box applies nothing";
    child<QPushButton>(w, "cmdUpdateLabel(0)")->click();

    panels->showImagePanel(0);
    EXPECT_EQ(child<QLineEdit>(w, "TextIX")->text(), "120");
    EXPECT_EQ(child<QLineEdit>(w, "TextIY")->text(), "100");
    // Delete empties the file name box; the picture stays, named by nothing.
    auto* file = child<QLineEdit>(w, "txtImage");
    QTest::keyClick(file, Qt::Key_Delete);
    EXPECT_EQ(file->text(), "");
    child<QPushButton>(w, "cmdUpdateImage(1)")->click();
    EXPECT_TRUE(image.options.contains(QStringLiteral("FileName\u00a1|"))) << image.options.toStdString();
    EXPECT_FALSE(image.picture.isNull());
}

TEST_F(ElementPanelsWindowTest, LabelAndPicturePanelsChangeTheirElement)
{
    AnsweredDialogs dialogs;
    DesignerWindow w;
    openLayout(w);
    ASSERT_EQ(w.document().labels.size(), 1u);
    ElementPanelStack* panels = w.elementPanels();
    // Update without a change leaves the label exactly as it was.
    const DesignLabel stored = w.document().labels[0];
    panels->showLabelPanel(0);
    child<QPushButton>(w, "cmdUpdateLabel(1)")->click();
    EXPECT_EQ(w.document().labels[0], stored);
    EXPECT_TRUE(w.state().isSaved);
    panels->showLabelPanel(0);
    EXPECT_EQ(child<QLabel>(w, "lblBLKOPTL")->text(), "LABEL PROPERTIES [1]");
    EXPECT_EQ(child<QLineEdit>(w, "TextLX")->text(), "130");
    EXPECT_EQ(child<QLineEdit>(w, "txtBLKOPTLW")->text(), "200");
    EXPECT_EQ(child<QLineEdit>(w, "txtBLKOPTLBW")->text(), "0");
    EXPECT_EQ(child<QComboBox>(w, "cmbAlignment")->currentText(), "Top - Left");
    const DesignLabel before = w.document().labels[0];

    child<QPlainTextEdit>(w, "txtLabel")->setPlainText(QStringLiteral("Full name:"));
    child<QLineEdit>(w, "txtBLKOPTLW")->setText(QStringLiteral("300"));
    child<QLineEdit>(w, "txtBLKOPTLBW")->setText(QStringLiteral("2"));
    dialogs.colour = QColor(255, 0, 0);
    child<QPushButton>(w, "cmdUpdateLabel(3)")->click();
    child<QComboBox>(w, "cmbAlignment")->setCurrentIndex(4);
    const DesignLabel& live = w.document().labels[0];
    EXPECT_EQ(live.text, "Full name:");
    EXPECT_EQ(SheetUnits::dotsToTwips(float(live.width)), 1440);
    // The arrows step the width, which the label takes at once.
    QTest::keyClick(child<QLineEdit>(w, "txtBLKOPTLW"), Qt::Key_Up);
    EXPECT_EQ(child<QLineEdit>(w, "txtBLKOPTLW")->text(), "301");
    EXPECT_EQ(live.width, 301);
    QTest::keyClick(child<QLineEdit>(w, "txtBLKOPTLW"), Qt::Key_Down);
    EXPECT_EQ(live.width, 300);
    EXPECT_TRUE(live.options.contains(QStringLiteral("BorderStyle\u00a11")));
    EXPECT_TRUE(live.options.contains(QStringLiteral("ToolTipMaxWidth\u00a12")));
    EXPECT_TRUE(live.options.contains(QStringLiteral("ForeColor\u00a1255|")));
    EXPECT_EQ(dialogs.presetColours.value(0), QColor(Qt::black))
        << "the dialog starts from the label's colour";
    const QString borderBefore = optionItem(live.options, QStringLiteral("ToolTipForeColor"));
    dialogs.colour = QColor(0, 128, 0);
    child<QPushButton>(w, "cmdUpdateLabel(5)")->click(); // Border Color
    EXPECT_EQ(dialogs.presetColours.size(), 2);
    EXPECT_TRUE(live.options.contains(QStringLiteral("ToolTipForeColor\u00a132768|")))
        << "the border's green";
    shoot(w, "label-panel");

    // Cancel gives back text and look, not the width nor the alignment.
    child<QPushButton>(w, "cmdUpdateLabel(0)")->click();
    EXPECT_FALSE(panels->isVisible());
    EXPECT_EQ(live.text, before.text);
    EXPECT_EQ(live.width, 300);
    EXPECT_TRUE(live.options.contains(QStringLiteral("ForeColor\u00a10|")));
    EXPECT_EQ(optionItem(live.options, QStringLiteral("ToolTipForeColor")), borderBefore);
    EXPECT_TRUE(live.options.contains(QStringLiteral("CaptionAlignment\u00a12069")));

    // Update moves by the boxes, off the page too; a box that is no number,
    // or a place that leaves no part of the label on the canvas, is refused.
    const SheetGeometry& g = w.document().geometry;
    const struct
    {
        const char* x;
        const char* y;
        const char* refusal; // nothing: placed as typed
    } places[] = {
        {"1.2.3", "60", "INVALID VALUE!"},
        {"-1000", "60", "X -1000, Y 60 would put the element beyond the canvas."},
        {"60", "4000", "X 60, Y 4000 would put the element beyond the canvas."},
        {"-300", "-20", nullptr},  // its right part still on the canvas
        {"2300", "3450", nullptr}, // below the page, on the canvas
        {"100", "60", nullptr},
    };
    for (const auto& c : places) {
        SCOPED_TRACE(std::string(c.x) + " " + c.y);
        panels->showLabelPanel(0);
        const double leftBefore = live.left, topBefore = live.top;
        child<QLineEdit>(w, "TextLX")->setText(QString::fromLatin1(c.x));
        child<QLineEdit>(w, "TextLY")->setText(QString::fromLatin1(c.y));
        child<QPushButton>(w, "cmdUpdateLabel(1)")->click();
        if (c.refusal) {
            EXPECT_EQ(messages.texts().last(), c.refusal);
            EXPECT_TRUE(panels->isVisible());
            EXPECT_EQ(live.left, leftBefore);
            EXPECT_EQ(live.top, topBefore);
            child<QPushButton>(w, "cmdUpdateLabel(0)")->click();
            continue;
        }
        EXPECT_FALSE(panels->isVisible());
        const StoredPosition typed = pagePosition(std::atof(c.x), std::atof(c.y), false, g);
        EXPECT_DOUBLE_EQ(live.left, typed.x);
        EXPECT_DOUBLE_EQ(live.top, typed.y);
    }
    EXPECT_EQ(SheetUnits::dotsToTwips(float(live.left)), 816);

    // The picture: 100 x 50 pixels, stretched; a new file and Cancel, then Update.
    panels->showImagePanel(0);
    EXPECT_EQ(child<QLineEdit>(w, "txtBLKOPTIW")->text(), "100");
    EXPECT_EQ(child<QLineEdit>(w, "txtImage")->text(), "logo.png");
    QTemporaryDir dir;
    QImage wide(300, 90, QImage::Format_RGB32);
    wide.fill(Qt::darkGreen);
    ASSERT_TRUE(wide.save(dir.filePath("wide.png")));
    dialogs.file = dir.filePath("wide.png");
    child<QCheckBox>(w, "chkStretch")->click();
    child<QPushButton>(w, "cmdUpdateImage(2)")->click();
    EXPECT_EQ(w.document().images[0].width, 300) << "not stretched: the picture's own size";
    EXPECT_FALSE(child<QLineEdit>(w, "txtBLKOPTIW")->isEnabled());
    shoot(w, "image-panel");
    child<QPushButton>(w, "cmdUpdateImage(0)")->click();
    EXPECT_EQ(w.document().images[0].width, 100);
    EXPECT_EQ(w.document().images[0].picture.width(), 40);
    panels->showImagePanel(0);
    // An arrow rewrites the box; the picture takes the size when the box is left.
    child<QLineEdit>(w, "txtBLKOPTIW")->setText(QString());
    QTest::keyClick(child<QLineEdit>(w, "txtBLKOPTIW"), Qt::Key_Up);
    EXPECT_EQ(child<QLineEdit>(w, "txtBLKOPTIW")->text(), "1");
    EXPECT_EQ(w.document().images[0].width, 100);
    child<QLineEdit>(w, "txtBLKOPTIW")->setText(QStringLiteral("150"));
    emit child<QLineEdit>(w, "txtBLKOPTIW")->editingFinished();
    child<QPushButton>(w, "cmdUpdateImage(2)")->click();
    child<QPushButton>(w, "cmdUpdateImage(1)")->click();
    EXPECT_EQ(w.document().images[0].width * 15, 2250);
    EXPECT_TRUE(w.document().images[0].options.contains("FileName\u00a1" + dir.filePath("wide.png")));
}

// Cancel on a label or picture panel that changed nothing leaves a saved
// layout saved: no "*" in the caption, no question on leaving.
TEST_F(ElementPanelsWindowTest, CancelWithNothingChangedKeepsTheLayoutSaved)
{
    DesignerWindow w;
    openLayout(w);
    ElementPanelStack* panels = w.elementPanels();
    const QString caption = w.windowTitle();
    ASSERT_TRUE(w.state().isSaved);
    const struct
    {
        const char* cancel;
        std::function<void()> open;
    } cases[] = {{"cmdUpdateLabel(0)", [&] { panels->showLabelPanel(0); }},
                 {"cmdUpdateImage(0)", [&] { panels->showImagePanel(0); }}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cancel);
        c.open();
        child<QPushButton>(w, c.cancel)->click();
        EXPECT_FALSE(panels->isVisible());
        EXPECT_TRUE(w.state().isSaved);
        EXPECT_EQ(w.windowTitle(), caption);
    }
}

TEST_F(ElementPanelsWindowTest, RemoveAnsweredYesMarksTheLayoutUnsaved)
{
    DesignerWindow w;
    openLayout(w);
    w.elementPanels()->showBlockPanel(positionOf(w, 2));
    const QString caption = w.windowTitle();
    for (const MessageAnswer answer : {MessageAnswer::No, MessageAnswer::Yes}) {
        messages.answer(answer);
        child<QPushButton>(w, "cmdUpdateBlock(2)")->click();
        EXPECT_EQ(messages.shown.last().text, "DELETE SETTINGS FOR BLOCK [AGE]");
        EXPECT_EQ(w.state().isSaved, answer == MessageAnswer::No);
    }
    EXPECT_EQ(w.windowTitle(), caption.chopped(1) + QStringLiteral("*)"));
}

// The font dialog opens on the font the label is drawn in, as the dialog
// lists it (a family the system stands another in for by that one), bold
// and italic as stored; choosing that family again keeps the stored name,
// another family is stored as chosen.
// Options stored in the old form, bare values by their place, are read
// when the layout opens: the label's font, colour, alignment and border
// width (the number at the start of its text), the picture's stretch
// flag and file.
TEST_F(ElementPanelsWindowTest, OptionsStoredByPlaceAreReadWhenTheLayoutOpens)
{
    AnsweredDialogs dialogs;
    ASSERT_TRUE(
        data.exec("UPDATE T600DESIGN SET BLKOPTS=? WHERE BLKNM='LABEL'",
                  {QStringLiteral("Arial|True|False|14|False|False|16777215|255|2069|1|1|0|3x|False|9|")}));
    ASSERT_TRUE(data.exec("UPDATE T600DESIGN SET BLKOPTS='False|/pics/old.png' WHERE BLKNM='IMAGE'"));
    DesignerWindow w;
    openLayout(w);
    ElementPanelStack* panels = w.elementPanels();
    panels->showLabelPanel(0);
    EXPECT_EQ(child<QComboBox>(w, "cmbAlignment")->currentText(), "Middle - Center");
    EXPECT_EQ(child<QLineEdit>(w, "txtBLKOPTLBW")->text(), "3");
    dialogs.font.reset();
    child<QPushButton>(w, "cmdUpdateLabel(2)")->click();
    EXPECT_TRUE(dialogs.presetFont.font.bold());
    EXPECT_FALSE(dialogs.presetFont.font.italic());
    EXPECT_DOUBLE_EQ(dialogs.presetFont.font.pointSizeF(), 14);
    EXPECT_EQ(dialogs.presetFont.colour, QColor(255, 0, 0));
    child<QPushButton>(w, "cmdUpdateLabel(0)")->click();
    panels->showImagePanel(0);
    EXPECT_EQ(child<QLineEdit>(w, "txtImage")->text(), "/pics/old.png");
    EXPECT_FALSE(child<QCheckBox>(w, "chkStretch")->isChecked());
}

// The panels lie over the canvas at its right edge, beside its scroll bar,
// from the top of the area: 3375 twips wide (the output panel 4815), the
// block, layout and output panels 240 twips short of the area's foot, the
// label panel 4455 and the picture panel 1935 twips high; the output panel
// 120 twips left of the layout panel; each on its light grey. At 15 twips a pixel. The canvas keeps
// its width under them. Every control a panel shows lies inside it at no
// less than the size its text needs.
TEST_F(ElementPanelsWindowTest, PanelsLieOverTheCanvasAtItsRightEdge)
{
    DesignerWindow w;
    openLayout(w);
    QApplication::processEvents();
    QWidget* area = w.canvas()->parentWidget();
    const int canvasWidth = w.canvas()->viewport()->width();
    const int right = area->width() - w.canvas()->verticalScrollBar()->sizeHint().width();
    const int full = area->height() - 16;
    ElementPanelStack* stack = w.elementPanels();
    const auto expectPlace = [&](const QWidget* panel, QRect place, const char* what) {
        QApplication::processEvents();
        EXPECT_EQ(panel->geometry(), place) << what;
        EXPECT_EQ(w.canvas()->viewport()->width(), canvasWidth) << what;
        const QWidget* shown = panel == stack ? stack->currentWidget() : panel;
        EXPECT_EQ(shown->size(), place.size()) << what;
        EXPECT_TRUE(shown->autoFillBackground()) << what;
        EXPECT_EQ(shown->palette().color(QPalette::Window), QColor(0xEE, 0xEE, 0xEE)) << what;
        // A picture of the window for a look at the panel (VENDREL_SHOTS names the folder).
        if (const QString shots = qEnvironmentVariable("VENDREL_SHOTS"); !shots.isEmpty())
            w.grab().save(QDir(shots).filePath(QString::fromLatin1(what).replace(' ', '-') + ".png"));
        const QRect inside(QPoint(0, 0), shown->size());
        for (const QWidget* c : shown->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
            if (c->isWindow() || !c->isVisibleTo(shown)) continue;
            const std::string name =
                std::string(what) + ": " + c->objectName().toStdString() + " " + c->metaObject()->className();
            EXPECT_TRUE(inside.contains(c->geometry())) << name;
            // A list or text area shows two lines at least; any other
            // control its whole text: a button's and a box's within their
            // frame, a list's beside its arrow.
            const QFontMetrics fm = c->fontMetrics();
            if (qobject_cast<const QAbstractScrollArea*>(c)) {
                EXPECT_GE(c->height(), 2 * fm.height()) << name;
                continue;
            }
            int need = c->minimumSizeHint().width();
            if (auto* b = qobject_cast<const QPushButton*>(c)) need = fm.horizontalAdvance(b->text()) + 6;
            if (auto* e = qobject_cast<const QLineEdit*>(c)) need = fm.horizontalAdvance(e->text()) + 6;
            if (auto* l = qobject_cast<const QComboBox*>(c))
                need = fm.horizontalAdvance(l->currentText()) + 20;
            EXPECT_GE(c->width(), need) << name;
            EXPECT_GE(c->height(), c->minimumSizeHint().height()) << name;
        }
    };
    stack->showBlockPanel(positionOf(w, 2));
    expectPlace(stack, {right - 225, 0, 225, full}, "block panel");
    stack->showLabelPanel(0);
    expectPlace(stack, {right - 225, 0, 225, 297}, "label panel");
    stack->showImagePanel(0);
    expectPlace(stack, {right - 225, 0, 225, 129}, "picture panel");
    stack->showBlockPanel(positionOf(w, 2));
    w.resize(w.width(), 700);
    QApplication::processEvents();
    const int shorter = area->height() - 16;
    ASSERT_LT(shorter, full);
    expectPlace(stack, {right - 225, 0, 225, shorter}, "block panel, lower window");
    stack->closePanels();

    child<QPushButton>(w, "cmdREDEF")->click();
    child<QToolButton>(w, "imgOutputSettings")->click();
    auto* layoutPanel = child<QWidget>(w, "fraSheetLayout");
    expectPlace(layoutPanel, {right - 225, 0, 225, shorter}, "layout panel");
    expectPlace(stack, {right - 225 - 321, 0, 321, shorter}, "output panel");
    // A resize sets it 120 twips (8 pixels) apart.
    w.resize(w.width(), 760);
    QApplication::processEvents();
    const int resized = area->height() - 16;
    ASSERT_NE(resized, shorter);
    expectPlace(stack, {right - 225 - 8 - 321, 0, 321, resized}, "output panel, resized window");
}

// The message line lies across the top of the canvas and scrolls with it:
// as wide as the page (11909 twips at A4) for a stored layout, as wide as
// the canvas for one never saved.
TEST_F(ElementPanelsWindowTest, TheMessageLineLiesAcrossTheTopOfTheCanvas)
{
    DesignerWindow w;
    openLayout(w);
    QApplication::processEvents();
    auto* line = child<QLabel>(w, "LabelMSG");
    ASSERT_TRUE(line->isVisible());
    EXPECT_EQ(line->text(), "Sheet layout used in further process, should not be modified!");
    EXPECT_EQ(line->parentWidget(), w.canvas()->viewport());
    EXPECT_EQ(line->pos(), w.canvas()->mapFromScene(QPointF(0, 0)));
    EXPECT_EQ(line->width(), 794);
    QScrollBar* down = w.canvas()->verticalScrollBar();
    down->setValue(down->minimum() + 200);
    EXPECT_EQ(line->pos(), w.canvas()->mapFromScene(QPointF(0, 0)));
    EXPECT_LT(line->y(), 0) << "scrolled up with the canvas";

    child<QToolButton>(w, "imgHome")->click();
    w.gallery()->finishDecoding();
    QApplication::processEvents();
    for (QWidget* t : w.findChildren<QWidget*>(QStringLiteral("picThumb")))
        if (t->property("Tag").toLongLong() == 0)
            QTest::mouseClick(t, Qt::LeftButton, {}, QPoint(t->width() / 2, t->height() - 10));
    ASSERT_EQ(w.document().geometry.sheetId, 0);
    QApplication::processEvents();
    EXPECT_EQ(line->width(), int(std::lround(w.canvas()->extent().width() / 15)));
}

// The Word document draws a label's border with the width the layout was
// opened with: a stored width written as text ("3x") prints as the number
// it starts with, in points, as the panel shows it.
TEST_F(ElementPanelsWindowTest, TheWordDocumentDrawsAStoredLabelBorderWidthAsOpened)
{
    ASSERT_TRUE(data.exec(QStringLiteral("UPDATE T000MASTER SET DESCR='1' WHERE MSTID=602 AND ID=%1")
                              .arg(settings::SheetExportType)));
    const struct
    {
        const char* stored;
        const char* shown;
        const char* lineWidth; // EMU, 12700 a point
    } cases[] = {{"3x", "3", "38100"}, {" 2.5 pt", "2", "31750"}, {"4", "4", "50800"}, {"x3", "0", "0"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        ASSERT_TRUE(data.exec("UPDATE T600DESIGN SET BLKOPTS=? WHERE BLKNM='LABEL'",
                              {QStringLiteral("|FontName\u00a1Arial|FontSize\u00a110|ForeColor\u00a10|"
                                              "BackStyle\u00a10|BorderStyle\u00a11|ToolTipForeColor\u00a1255|"
                                              "ToolTipMaxWidth\u00a1") +
                               QString::fromLatin1(c.stored) + QStringLiteral("|AutoSize\u00a1False|")}));
        const QDir dataFolder(runState().GDATAPATH);
        for (const QString& old : dataFolder.entryList({"*.docx"}, QDir::Files))
            QFile::remove(dataFolder.filePath(old));
        DesignerWindow w;
        openLayout(w);
        w.elementPanels()->showLabelPanel(0);
        EXPECT_EQ(child<QLineEdit>(w, "txtBLKOPTLBW")->text(), QLatin1String(c.shown));
        messages.answer(MessageAnswer::No); // not opened
        child<QPushButton>(w, "cmdCOREL")->click();
        const QStringList written = dataFolder.entryList({"*.docx"}, QDir::Files);
        ASSERT_EQ(written.size(), 1) << messages.texts().join('|').toStdString();
        const test::ZipContents zip = test::readZipFile(dataFolder.filePath(written[0]));
        ASSERT_TRUE(zip.ok()) << zip.error.toStdString();
        const QByteArray body = zip.parts.value(QStringLiteral("word/document.xml"));
        // The label's box is the one shape that holds its text.
        const qsizetype text = body.indexOf(">Name:<");
        ASSERT_GE(text, 0);
        const qsizetype shape = body.lastIndexOf("<wps:wsp", text);
        const qsizetype line = body.indexOf("<a:ln ", shape);
        ASSERT_TRUE(shape >= 0 && line >= 0 && line < text);
        const QByteArray attributes = body.mid(line, body.indexOf('>', line) - line);
        EXPECT_TRUE(attributes.contains(QByteArray("w=\"") + c.lineWidth + '"')) << attributes.constData();
    }
}

// A picture's named options are read by their exact names: "Strech" sets
// the stretch flag, another spelling or letter case leaves it off.
TEST_F(ElementPanelsWindowTest, PictureOptionsAreReadByTheirExactNames)
{
    const struct
    {
        const char* stored;
        bool stretched;
        const char* file;
    } cases[] = {{"|Strech\u00a1True|FileName\u00a1/a.png|", true, "/a.png"},
                 {"|FileName\u00a1/b.png|Strech\u00a1True|", true, "/b.png"},
                 {"|Stretch\u00a1True|FileName\u00a1/c.png|", false, "/c.png"},
                 {"|strech\u00a1True|filename\u00a1/d.png|", false, ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        ASSERT_TRUE(
            data.exec("UPDATE T600DESIGN SET BLKOPTS=? WHERE BLKNM='IMAGE'", {QString::fromUtf8(c.stored)}));
        DesignerWindow w;
        openLayout(w);
        w.elementPanels()->showImagePanel(0);
        EXPECT_EQ(child<QCheckBox>(w, "chkStretch")->isChecked(), c.stretched);
        EXPECT_EQ(child<QLineEdit>(w, "txtImage")->text(), QString::fromLatin1(c.file));
    }
}

TEST_F(ElementPanelsWindowTest, TheFontDialogOpensOnTheFontTheLabelIsDrawnIn)
{
    AnsweredDialogs dialogs;
    struct Case
    {
        const char* family;
        bool bold, italic;
        double points;
    } cases[] = {{"Times New Roman", true, false, 14},
                 {"Arial", false, true, 10},
                 {"Courier New", true, true, 12},
                 {"No Such Family Anywhere", false, false, 16}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.family);
        ASSERT_TRUE(data.exec(
            "UPDATE T600DESIGN SET BLKOPTS=? WHERE BLKNM='LABEL'",
            {QStringLiteral("|FontName\u00a1%1|FontSize\u00a1%2|FontBold\u00a1%3|FontItalic\u00a1%4|")
                 .arg(QLatin1String(c.family))
                 .arg(c.points)
                 .arg(c.bold ? "True" : "False")
                 .arg(c.italic ? "True" : "False")}));
        DesignerWindow w;
        openLayout(w);
        ASSERT_EQ(w.document().labels.size(), 1u);
        const DesignLabel& label = w.document().labels[0];
        QFont stored(QLatin1String(c.family));
        stored.setBold(c.bold);
        stored.setItalic(c.italic);
        const QString drawnFamily = QFontInfo(stored).family();
        w.elementPanels()->showLabelPanel(0);
        dialogs.font.reset();
        child<QPushButton>(w, "cmdUpdateLabel(2)")->click();
        const QFont& offered = dialogs.presetFont.font;
        EXPECT_EQ(offered.family(), drawnFamily);
        EXPECT_TRUE(QFontDatabase::families().contains(offered.family())) << offered.family().toStdString();
        EXPECT_EQ(offered.bold(), c.bold);
        EXPECT_EQ(offered.italic(), c.italic);
        EXPECT_DOUBLE_EQ(offered.pointSizeF(), c.points);

        // The same family chosen again keeps the stored name; another is stored.
        dialogs.font = dialogs.presetFont;
        child<QPushButton>(w, "cmdUpdateLabel(2)")->click();
        EXPECT_TRUE(label.options.contains(QStringLiteral("FontName\u00a1") + QLatin1String(c.family) + "|"))
            << label.options.toStdString();
        QFont other = offered;
        other.setFamily(QStringLiteral("Chosen Family"));
        dialogs.font = ElementDialogs::FontChoice{other, QColor(0, 0, 128)};
        child<QPushButton>(w, "cmdUpdateLabel(2)")->click();
        EXPECT_TRUE(label.options.contains(QStringLiteral("FontName\u00a1Chosen Family|")))
            << label.options.toStdString();
        // The font dialog's colour is the label's text colour, in the panel's text box too.
        EXPECT_TRUE(label.options.contains(QStringLiteral("ForeColor\u00a18388608|")))
            << label.options.toStdString();
        EXPECT_EQ(child<QPlainTextEdit>(w, "txtLabel")->palette().color(QPalette::Text), QColor(0, 0, 128));
        child<QPushButton>(w, "cmdUpdateLabel(0)")->click();
    }
}

// A place right of the paper that the canvas shown still reaches is taken:
// the label panel judges a typed place against the canvas the view shows.
TEST_F(ElementPanelsWindowTest, ALabelMayGoWhereTheShownCanvasReaches)
{
    DesignerWindow w;
    openLayout(w);
    w.resize(2400, 900);
    w.show();
    QApplication::processEvents();
    const LayoutDocument& doc = w.document();
    const double paperRight = canvasExtent(doc.paper, doc.geometry).width;
    const double shownRight = w.canvas()->extent().right();
    ASSERT_GT(shownRight, paperRight + 1000) << "a wide window shows the canvas past the paper";
    const double leftDots = (paperRight + shownRight) / 2 / SheetUnits::TwipsPerDot;
    const QString x = panelNumberText(leftDots - doc.geometry.marginLeft + doc.geometry.spacingX / 2.0);
    w.elementPanels()->showLabelPanel(0);
    child<QLineEdit>(w, "TextLX")->setText(x);
    child<QPushButton>(w, "cmdUpdateLabel(1)")->click();
    EXPECT_FALSE(w.elementPanels()->isVisible()) << messages.texts().join('|').toStdString();
    EXPECT_NEAR(doc.labels[0].left, leftDots, 0.01);
}

// A picture given to an unstretched picture element: the element takes the
// picture's own size where it stands, however large, and Update keeps that
// place; the position boxes keep what was typed.
TEST_F(ElementPanelsWindowTest, AGivenPictureTakesItsOwnSizeWhereTheElementStands)
{
    AnsweredDialogs dialogs;
    DesignerWindow w;
    openLayout(w);
    ElementPanelStack* panels = w.elementPanels();
    QTemporaryDir dir;
    for (const QSize size : {QSize(600, 100), QSize(1600, 400), QSize(500, 2000)}) {
        SCOPED_TRACE(size.width());
        QImage picture(size, QImage::Format_RGB32);
        picture.fill(Qt::darkRed);
        dialogs.file = dir.filePath(QStringLiteral("p%1.png").arg(size.width()));
        ASSERT_TRUE(picture.save(dialogs.file));
        panels->showImagePanel(0);
        if (child<QCheckBox>(w, "chkStretch")->isChecked()) child<QCheckBox>(w, "chkStretch")->click();
        const DesignImage before = w.document().images[0];
        const QString x = child<QLineEdit>(w, "TextIX")->text();
        child<QLineEdit>(w, "TextIY")->setText(QStringLiteral("250"));
        child<QPushButton>(w, "cmdUpdateImage(2)")->click();
        EXPECT_EQ(child<QLineEdit>(w, "TextIX")->text(), x);
        EXPECT_EQ(child<QLineEdit>(w, "TextIY")->text(), "250");
        EXPECT_EQ(child<QLineEdit>(w, "txtBLKOPTIW")->text(), QString::number(size.width()));
        EXPECT_FALSE(child<QCheckBox>(w, "chkStretch")->isChecked());
        child<QPushButton>(w, "cmdUpdateImage(1)")->click();
        const DesignImage& i = w.document().images[0];
        EXPECT_EQ(QSizeF(i.width, i.height), QSizeF(size));
        EXPECT_EQ(i.left, before.left);
        EXPECT_EQ(i.top, pagePosition(0, 250, false, w.document().geometry).y);
        EXPECT_TRUE(i.options.contains("Strech\u00a1False")) << i.options.toStdString();
    }
}

TEST_F(ElementPanelsWindowTest, OutputColumnsFromTheLayoutPanel)
{
    DesignerWindow w;
    openLayout(w);
    child<QPushButton>(w, "cmdREDEF")->click();
    child<QToolButton>(w, "imgOutputSettings")->click();
    auto* grid = child<QTableView>(w, "DataGridO");
    ASSERT_TRUE(grid->isVisible());
    QAbstractItemModel* m = grid->model();
    ASSERT_EQ(m->rowCount(), 4);
    EXPECT_EQ(m->data(m->index(0, 1)).toString(), "Info-[Info][NUMERIC]");
    EXPECT_EQ(m->data(m->index(2, 1)).toString(), "3-[GENDER][GENERAL]");
    EXPECT_FALSE(m->flags(m->index(0, 1)) & Qt::ItemIsEditable);
    shoot(w, "output-columns");

    EXPECT_FALSE(setCell(grid, 1, 2, ""));
    EXPECT_EQ(messages.texts().last(), "INVALID VALUE!");
    // A text the number column cannot hold is refused as input, not as a value.
    for (const QString& text : {QStringLiteral("abc"), QString(12, QLatin1Char('9'))}) {
        EXPECT_FALSE(setCell(grid, 1, 2, text));
        EXPECT_EQ(messages.texts().last(), "Invalid Input!");
    }
    EXPECT_EQ(m->data(m->index(1, 2)).toString(), "0");
    EXPECT_FALSE(setCell(grid, 1, 2, QString(51, QLatin1Char('1'))));
    EXPECT_EQ(messages.texts().last(), "INVALID VALUE!");
    EXPECT_TRUE(setCell(grid, 1, 4, "R2"));
    EXPECT_TRUE(setCell(grid, 1, 4, ""));
    EXPECT_FALSE(setCell(grid, 1, 3, QString(51, QLatin1Char('r'))));
    EXPECT_TRUE(setCell(grid, 1, 3, QString(50, QLatin1Char('r'))));

    // Clear then Close: the rows stay; Clear then Update: they are gone.
    messages.answer(MessageAnswer::Yes);
    child<QPushButton>(w, "cmdUpdateOutput(2)")->click();
    EXPECT_EQ(messages.shown.last().text, "DELETE SETTINGS FOR SHEET?\r\n[1234001-Survey]");
    EXPECT_EQ(m->rowCount(), 0);
    child<QPushButton>(w, "cmdUpdateOutput(0)")->click();
    EXPECT_EQ(data.scalar("SELECT COUNT(*) FROM T000MASTER WHERE MSTID=612").toInt(), 4);
    EXPECT_EQ(
        data.scalar("SELECT COUNT(*) FROM T000MASTER WHERE MSTID=612 AND CRIT4 IS NOT NULL AND CRIT4<>''")
            .toInt(),
        0);
    child<QToolButton>(w, "imgOutputSettings")->click();
    EXPECT_EQ(m->rowCount(), 4);
    ASSERT_TRUE(setCell(grid, 3, 3, "X"));
    child<QPushButton>(w, "cmdUpdateOutput(1)")->click();
    EXPECT_EQ(data.rows("SELECT NAME, CRIT4 FROM T000MASTER WHERE MSTID=612 AND CRIT4='X'"),
              (QStringList{"4|X"}));
    child<QToolButton>(w, "imgOutputSettings")->click();
    messages.answer(MessageAnswer::Yes);
    child<QPushButton>(w, "cmdUpdateOutput(2)")->click();
    child<QPushButton>(w, "cmdUpdateOutput(1)")->click();
    EXPECT_EQ(data.scalar("SELECT COUNT(*) FROM T000MASTER WHERE MSTID=612").toInt(), 0);

    // No keeps the rows; a grid without rows still asks, and Yes removes nothing more.
    child<QToolButton>(w, "imgOutputSettings")->click();
    const int listed = m->rowCount();
    ASSERT_GT(listed, 0);
    messages.shown.clear();
    messages.answer(MessageAnswer::No);
    child<QPushButton>(w, "cmdUpdateOutput(2)")->click();
    EXPECT_EQ(messages.texts(), QStringList{"DELETE SETTINGS FOR SHEET?\r\n[1234001-Survey]"});
    EXPECT_EQ(m->rowCount(), listed);
    messages.answer(MessageAnswer::Yes);
    child<QPushButton>(w, "cmdUpdateOutput(2)")->click();
    ASSERT_EQ(m->rowCount(), 0);
    messages.shown.clear();
    messages.answer(MessageAnswer::Yes);
    child<QPushButton>(w, "cmdUpdateOutput(2)")->click();
    EXPECT_EQ(messages.texts(), QStringList{"DELETE SETTINGS FOR SHEET?\r\n[1234001-Survey]"});
    EXPECT_EQ(m->rowCount(), 0);
}

// The output columns panel's captions; the grid edits no ID and starts no
// row; Clear leaves the panel up, Update and Close take it down; a block
// given a field title shows it at the next opening, its column and repeat
// values kept.
TEST_F(ElementPanelsWindowTest, OutputColumnsRelabelARowAndKeepItsValues)
{
    DesignerWindow w;
    openLayout(w);
    child<QPushButton>(w, "cmdREDEF")->click();
    child<QToolButton>(w, "imgOutputSettings")->click();
    auto* panel = child<QWidget>(w, "FraOutputSettings");
    ASSERT_TRUE(panel->isVisible());
    EXPECT_EQ(child<QLabel>(w, "lblOutputSettings")->text(), "OUTPUT COLUMN SETTINGS");
    EXPECT_EQ(child<QPushButton>(w, "cmdUpdateOutput(2)")->text(), "Clear");
    EXPECT_EQ(child<QPushButton>(w, "cmdUpdateOutput(1)")->text(), "Update");
    EXPECT_EQ(child<QPushButton>(w, "cmdUpdateOutput(0)")->text(), "Close");
    auto* grid = child<QTableView>(w, "DataGridO");
    QAbstractItemModel* m = grid->model();
    ASSERT_EQ(m->rowCount(), 4) << "one row a block, no line to start another";
    for (const int gridWidth : {grid->width(), 400}) {
        grid->resize(gridWidth, grid->height());
        for (int column = 0; column < m->columnCount(); ++column)
            EXPECT_NEAR(grid->columnWidth(column), column == 1 ? gridWidth / 2.0 - 20 : gridWidth / 10.0, 0.5)
                << gridWidth << " column " << column;
    }
    EXPECT_EQ(data.scalar("SELECT COUNT(*) FROM T000MASTER WHERE MSTID=612").toInt(), 4);
    for (int row = 0; row < m->rowCount(); ++row)
        EXPECT_FALSE(m->flags(m->index(row, 0)) & Qt::ItemIsEditable) << row;
    EXPECT_EQ(m->data(m->index(1, 1)).toString(), "2-[2][GENERAL]") << "no field title yet";
    ASSERT_TRUE(setCell(grid, 1, 2, "7"));
    ASSERT_TRUE(setCell(grid, 1, 3, "X"));
    ASSERT_TRUE(setCell(grid, 1, 5, "Z"));
    messages.answer(MessageAnswer::No);
    child<QPushButton>(w, "cmdUpdateOutput(2)")->click();
    EXPECT_TRUE(panel->isVisible()) << "Clear keeps the panel";
    child<QPushButton>(w, "cmdUpdateOutput(1)")->click();
    EXPECT_FALSE(panel->isVisible()) << "Update hides it";

    ASSERT_TRUE(data.exec("INSERT INTO T000MASTER(ID,NAME,MSTID,CRIT1,CRIT2,CRIT3,CRIT4,CRIT5,DESCR) "
                          "VALUES(9,'2',611,?,0,0,'1','ONE','YEARS')",
                          {double(Sheet)}));
    child<QToolButton>(w, "imgOutputSettings")->click();
    ASSERT_TRUE(panel->isVisible());
    ASSERT_EQ(m->rowCount(), 4);
    EXPECT_EQ(m->data(m->index(1, 1)).toString(), "2-[YEARS][GENERAL]");
    EXPECT_EQ(m->data(m->index(1, 2)).toString(), "7");
    EXPECT_EQ(m->data(m->index(1, 3)).toString(), "X");
    EXPECT_EQ(m->data(m->index(1, 5)).toString(), "Z");
    EXPECT_EQ(data.rows("SELECT DESCR, CRIT2, CRIT4, CRIT6 FROM T000MASTER WHERE MSTID=612 AND NAME='2'"),
              QStringList{"2-[YEARS][GENERAL]|7|X|Z"})
        << "relabelled at the opening";
    child<QPushButton>(w, "cmdUpdateOutput(0)")->click();
    EXPECT_FALSE(panel->isVisible()) << "Close hides it";
}

// Opening the output columns stores the layout's reading template, header
// blocks first, in place of every other layout's, and numbers the new
// output column rows per layout; a layout without header blocks gets no
// template and no new rows.
TEST_F(ElementPanelsWindowTest, OutputColumnsStoreTheLayoutsReadingTemplate)
{
    addBlock(5, "Info1", 60, 1500, 4, 5, 1);
    ASSERT_TRUE(
        data.exec("INSERT INTO T603ANSWER(ID,EXID,SHEETID,BLOCKID,BASICANS,BOXX,BOXY,HOR,VER,BLOCKTYPE,"
                  "MQNO) VALUES(50,0,999,'1','OTHER',1,1,1,1,0,'1')"));
    ASSERT_TRUE(
        data.exec("INSERT INTO T603ANSWER(ID,EXID,SHEETID,BLOCKID,BASICANS,BOXX,BOXY,HOR,VER,BLOCKTYPE,"
                  "MQNO) VALUES(60,7,999,'1','A',1,1,1,1,0,'1')"));
    ASSERT_TRUE(data.exec("UPDATE T600BLOCK SET BOXY=180.5 WHERE BLOCKID=3"));
    DesignerWindow w;
    openLayout(w);
    child<QPushButton>(w, "cmdREDEF")->click();
    child<QToolButton>(w, "imgOutputSettings")->click();
    EXPECT_EQ(
        data.rows("SELECT ID, SHEETID, BLOCKID, BASICANS, BOXX, BOXY, HOR, VER, BLOCKTYPE, MQNO "
                  "FROM T603ANSWER WHERE EXID=0 ORDER BY ID"),
        (QStringList{"61|1234001|Info|Info|60|60|8|10|1|Info", "62|1234001|Info1|Info1|60|1500|4|5|1|Info1",
                     "63|1234001|2|AGE|660|60|4|1|0|2", "64|1234001|3|GENDER|660|180.5|2|1|0|3",
                     "65|1234001|4|QUESTION|60|900|4|20|0|4"}));
    EXPECT_EQ(data.scalar("SELECT COUNT(*) FROM T603ANSWER WHERE EXID=7").toInt(), 1) << "a test's key stays";
    EXPECT_EQ(data.rows("SELECT ID, NAME, CRIT2, CRIT3 FROM T000MASTER WHERE MSTID=612 ORDER BY ID"),
              (QStringList{"1|Info|0|0", "2|Info1|0|0", "3|2|0|0", "4|3|0|0", "5|4|0|0"}));
    child<QPushButton>(w, "cmdUpdateOutput(0)")->click();
    EXPECT_EQ(data.scalar("SELECT COUNT(*) FROM T603ANSWER WHERE EXID=0 AND SHEETID=?", {Sheet}).toInt(), 5)
        << "the template stays after the panel closes";

    ASSERT_TRUE(data.exec("DELETE FROM T000MASTER WHERE MSTID=612"));
    ASSERT_TRUE(data.exec("UPDATE T600BLOCK SET BLKNM='HEAD' WHERE BLKNM LIKE 'Info%'"));
    DesignerWindow again;
    openLayout(again);
    child<QPushButton>(again, "cmdREDEF")->click();
    child<QToolButton>(again, "imgOutputSettings")->click();
    EXPECT_EQ(data.scalar("SELECT COUNT(*) FROM T603ANSWER WHERE EXID=0").toInt(), 0);
    EXPECT_EQ(data.scalar("SELECT COUNT(*) FROM T000MASTER WHERE MSTID=612").toInt(), 0);
    EXPECT_EQ(child<QTableView>(again, "DataGridO")->model()->rowCount(), 0);
}

// Font without a test's answers opens the program's own dialog on the
// label's font and colour; Cancel there leaves the label as it was.
TEST_F(ElementPanelsWindowTest, TheFontButtonOpensTheFontDialogAndCancelChangesNothing)
{
    DesignerWindow w;
    openLayout(w);
    ASSERT_EQ(w.document().labels.size(), 1u);
    w.elementPanels()->showLabelPanel(0);
    const QString options = w.document().labels[0].options;
    QString seen;
    QTimer::singleShot(0, [&seen] {
        auto* dialog = dynamic_cast<FontColourDialog*>(QApplication::activeModalWidget());
        if (!dialog) return;
        const ElementDialogs::FontChoice preset = dialog->choice();
        seen = QStringLiteral("%1|%2|%3")
                   .arg(QFontInfo(preset.font).pointSize())
                   .arg(dialog->findChild<QComboBox*>(QStringLiteral("cmbFontColour"))->currentText())
                   .arg(dialog->windowTitle());
        dialog->reject();
    });
    child<QPushButton>(w, "cmdUpdateLabel(2)")->click();
    EXPECT_EQ(seen, "10|Black|Font") << "the label's 10 points in black";
    EXPECT_EQ(w.document().labels[0].options, options);
    EXPECT_TRUE(w.state().isSaved);
}

// The label's font dialog opens on the label's font and colour, offers the
// effects (strikeout, underline) and the colour beside the font, and gives
// back what was chosen; a colour none of the basic ones is offered as it is.
TEST(FontColourDialog, OpensOnTheLabelsLookAndGivesFontAndColourBack)
{
    // A family the system has with a bold style.
    QString family;
    for (const QString& f : QFontDatabase::families())
        if (family.isEmpty() && QFontDatabase::styles(f).contains(QStringLiteral("Bold"))) family = f;
    ASSERT_FALSE(family.isEmpty());
    QFont preset(family);
    preset.setPointSize(14);
    preset.setBold(true);
    preset.setUnderline(true);
    FontColourDialog dialog({preset, QColor(255, 0, 0)});
    auto* colours = dialog.findChild<QComboBox*>(QStringLiteral("cmbFontColour"));
    ASSERT_NE(colours, nullptr);
    EXPECT_EQ(colours->count(), 16);
    EXPECT_EQ(colours->currentText(), "Red");
    ElementDialogs::FontChoice chosen = dialog.choice();
    EXPECT_EQ(chosen.font.family(), preset.family());
    EXPECT_EQ(chosen.font.pointSize(), 14);
    EXPECT_TRUE(chosen.font.bold()) << chosen.font.toString().toStdString();
    EXPECT_TRUE(chosen.font.underline());
    EXPECT_FALSE(chosen.font.strikeOut());
    EXPECT_EQ(chosen.colour, QColor(255, 0, 0));

    // The effects part: ticking strikeout and choosing Navy reach the choice.
    QCheckBox* strikeout = nullptr;
    for (QCheckBox* box : dialog.findChildren<QCheckBox*>())
        if (box->text().remove(QLatin1Char('&')).startsWith(QStringLiteral("Strikeout"))) strikeout = box;
    ASSERT_NE(strikeout, nullptr);
    strikeout->click();
    colours->setCurrentIndex(colours->findText(QStringLiteral("Navy")));
    chosen = dialog.choice();
    EXPECT_TRUE(chosen.font.strikeOut());
    EXPECT_EQ(chosen.colour, QColor(0, 0, 128));
    if (const QString shots = qEnvironmentVariable("VENDREL_SHOTS"); !shots.isEmpty())
        dialog.grab().save(QDir(shots).filePath("font-colour-dialog.png"));

    FontColourDialog custom({preset, QColor(0x12, 0x34, 0x56)});
    auto* customColours = custom.findChild<QComboBox*>(QStringLiteral("cmbFontColour"));
    ASSERT_NE(customColours, nullptr);
    EXPECT_EQ(customColours->currentText(), "Custom");
    EXPECT_EQ(custom.choice().colour, QColor(0x12, 0x34, 0x56));
}

// The trace background's and the picture panel's file dialogs list a
// folder's files under their filter names and show no other file.
TEST(ElementFileDialogs, ListTheirFilesUnderTheFilterName)
{
    const struct
    {
        void (*prepare)(QFileDialog&);
        const char* filter;
        QStringList listed;
        const char* shot;
    } dialogs[] = {
        {prepareBackgroundDialog, "Bitmap Files (*.bmp)", {"a.bmp", "d.bmp"}, nullptr},
        {preparePictureDialog,
         "Image Files (*.bmp;*.jpg;*.gif;*.tif;*.png)",
         {"a.bmp", "d.bmp", "d.jpg", "e.tif", "f.gif", "g.png"},
         "picture-file-dialog.png"},
    };
    QTemporaryDir folder;
    for (const char* name : {"a.bmp", "b.txt", "d.bmp", "d.jpg", "e.tif", "f.gif", "g.png"}) {
        QFile file(folder.filePath(QLatin1String(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    for (const auto& d : dialogs) {
        SCOPED_TRACE(d.filter);
        QFileDialog dialog;
        d.prepare(dialog);
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.setDirectory(folder.path());
        auto* types = dialog.findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
        ASSERT_NE(types, nullptr);
        ASSERT_EQ(types->count(), 1);
        EXPECT_EQ(types->itemText(0), d.filter);
        EXPECT_EQ(dialog.fileMode(), QFileDialog::ExistingFile);
        auto* list = dialog.findChild<QListView*>(QStringLiteral("listView"));
        ASSERT_NE(list, nullptr);
        const auto shown = [list] {
            QStringList names;
            for (int row = 0; row < list->model()->rowCount(list->rootIndex()); ++row)
                names << list->model()->index(row, 0, list->rootIndex()).data().toString();
            names.sort();
            return names;
        };
        EXPECT_TRUE(QTest::qWaitFor([&] { return shown().size() >= d.listed.size(); }, 3000));
        EXPECT_EQ(shown(), d.listed);
        // A picture of the dialog for a look (VENDREL_SHOTS names the folder).
        if (const QString shots = qEnvironmentVariable("VENDREL_SHOTS"); d.shot && !shots.isEmpty())
            dialog.grab().save(QDir(shots).filePath(QLatin1String(d.shot)));
    }
}

} // namespace
} // namespace vendrel
