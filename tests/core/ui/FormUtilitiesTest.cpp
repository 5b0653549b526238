/*
 * Checks two helpers that adjust a finished form: one gives the usual controls a common small
 * font, the other sets grid columns to the width of their longest text. The widths are compared
 * with the same calculation done in the test, so they hold on any screen resolution and with any
 * installed font.
 */
#include "core/ui/FormUtilities.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace vendrel;

namespace {

TEST(ApplyStandardFont, StandardControlsGetTheSmallSystemFont)
{
    QWidget form;
    auto* layout = new QVBoxLayout(&form);
    auto* edit = new QLineEdit;
    auto* button = new QPushButton("OK");
    auto* label = new QLabel("Name");
    auto* check = new QCheckBox("All");
    auto* combo = new QComboBox;
    auto* progress = new QProgressBar;
    for (QWidget* w : std::initializer_list<QWidget*>{edit, button, label, check, combo, progress})
        layout->addWidget(w);
    // A size that no other control has, so that a font left alone can be told from one that was
    // set.
    QFont big = progress->font();
    big.setPointSize(20);
    progress->setFont(big);

    applyStandardFont(&form);
    for (QWidget* w : std::initializer_list<QWidget*>{edit, button, label, check, combo}) {
        EXPECT_EQ(w->font().family(), "MS Sans Serif") << w->metaObject()->className();
        EXPECT_EQ(w->font().pointSize(), 8) << w->metaObject()->className();
    }
    EXPECT_EQ(progress->font().pointSize(), 20) << "other controls keep their fonts";
    // A null form is accepted; the call just has to return.
    applyStandardFont(nullptr);
}

TEST(ResizeGridColumns, WidthsFollowTheLongestShownText)
{
    QWidget form;
    QTableView grid(&form);
    QStandardItemModel model(3, 2);
    model.setHorizontalHeaderLabels({"ID", "A MUCH LONGER CAPTION"});
    model.setItem(0, 0, new QStandardItem("  1  "));
    model.setItem(1, 0, new QStandardItem("a rather long cell text"));
    model.setItem(2, 0, new QStandardItem("22"));
    // The one cell of this column is shorter than its caption, so the caption must decide the
    // width.
    model.setItem(0, 1, new QStandardItem("x"));
    grid.setModel(&model);
    grid.resize(600, 400);
    form.resize(700, 500);
    // A typeface unlike the window's, so that the window's font afterwards shows where it came
    // from.
    QFont gridFont = grid.font();
    gridFont.setFamily("DejaVu Serif");
    grid.setFont(gridFont);

    resizeGridColumns(&grid, &form);
    EXPECT_EQ(form.font().family(), grid.font().family()) << "the window takes the grid's typeface";

    // Width in twips: measured width + 8 per character + 100, back in pixels.
    const QFontMetrics fm(form.font());
    // An inch has 1440 twips, so at 96 dpi a pixel is 15. A two-character text 20 pixels wide
    // gives 300 + 16 + 100 = 416 twips, which rounds to 28 pixels.
    const double twips = 1440.0 / form.logicalDpiX();
    auto expected = [&](const QString& text) {
        return int(std::lround((fm.horizontalAdvance(text) * twips + 8 * text.size() + 100) / twips));
    };
    EXPECT_EQ(grid.columnWidth(0), expected("a rather long cell text"));
    EXPECT_EQ(grid.columnWidth(1), expected("A MUCH LONGER CAPTION")) << "the caption counts too";
    EXPECT_GT(grid.columnWidth(0), expected("22"));
}

TEST(ResizeGridColumns, NoShownRowsGiveWidthZero)
{
    QWidget form;
    QTableView grid(&form);
    QStandardItemModel model(0, 3);
    model.setHorizontalHeaderLabels({"ID", "NAME", "MARKS"});
    grid.setModel(&model);
    grid.resize(400, 300);
    // Without rows the captions do not count either, and the columns close up entirely.
    resizeGridColumns(&grid, &form);
    for (int c = 0; c < 3; ++c)
        EXPECT_EQ(grid.columnWidth(c), 0);
}

} // namespace
