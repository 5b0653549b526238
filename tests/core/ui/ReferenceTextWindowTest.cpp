/*
 * Tests a window that shows one of two fixed reference texts, picked by the integer keywordsMode.
 * The mode is set before show(), and each showing is expected to settle the caption and which of
 * the two read-only edits is visible. The last test needs no window: it takes both texts from
 * static functions and checks their line structure.
 */
#include "core/ui/ReferenceTextWindow.h"

#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QTest>

#include <gtest/gtest.h>

using namespace vendrel;

TEST(ReferenceTextWindow, KeywordsModeChoosesTheText)
{
    const struct
    {
        // An int rather than a bool, so that 2 can be tried: only 1 gives the keywords, and 2
        // gives the sort codes just as 0 does.
        int kewWords;
        const char* caption;
        bool keywords;
    } cases[] = {{1, "KEYWORDS", true}, {0, "SORT CODES", false}, {2, "SORT CODES", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kewWords);
        ReferenceTextWindow w;
        w.keywordsMode = c.kewWords;
        w.show();
        EXPECT_EQ(w.windowTitle(), c.caption);
        EXPECT_EQ(w.txtFldKey->isVisible(), c.keywords);
        EXPECT_EQ(w.txtMSG->isVisible(), !c.keywords);
        QPlainTextEdit* shown = c.keywords ? w.txtFldKey : w.txtMSG;
        EXPECT_TRUE(shown->isReadOnly());
        // The edit's geometry is relative to the window, so a rectangle at (0, 0) of the window's
        // own size means no margin on any side.
        EXPECT_EQ(shown->geometry(), QRect(QPoint(0, 0), w.size()));
        EXPECT_TRUE(shown->toPlainText().startsWith(c.keywords ? "ADD: " : "UNR: "));
    }
}

TEST(ReferenceTextWindow, AShowingOfTheSortCodesAfterTheKeywords)
{
    ReferenceTextWindow w;
    w.keywordsMode = 1;
    w.show();
    w.hide();
    // The mode changes while the window is hidden, so the second show() has to replace the caption
    // and swap the edits left by the first.
    w.keywordsMode = 0;
    w.show();
    EXPECT_EQ(w.windowTitle(), "SORT CODES");
    EXPECT_TRUE(w.txtMSG->isVisible());
    EXPECT_FALSE(w.txtFldKey->isVisible());
}

TEST(ReferenceTextWindow, TheShownTextFillsTheWindowOnResize)
{
    ReferenceTextWindow w;
    w.keywordsMode = 1;
    w.show();
    // The sizes go up and then down, so the edit has to shrink as well as grow.
    for (const QSize size : {QSize(300, 200), QSize(1000, 650), QSize(420, 90)}) {
        w.resize(size);
        QCoreApplication::processEvents();
        // Compared with w.size(), not the requested size, because the platform may grant a
        // different one.
        EXPECT_EQ(w.txtFldKey->geometry(), QRect(QPoint(0, 0), w.size()));
    }
    // Minimising and restoring changes nothing.
    const QRect before = w.txtFldKey->geometry();
    w.showMinimized();
    QCoreApplication::processEvents();
    w.showNormal();
    QCoreApplication::processEvents();
    EXPECT_EQ(w.txtFldKey->geometry(), before);
    EXPECT_FALSE(w.txtMSG->isVisible());
}

TEST(ReferenceTextWindow, TextLayout)
{
    // Keywords: each line followed by an empty line, ending with a line break.
    const QString keys = ReferenceTextWindow::keywordsText();
    EXPECT_TRUE(keys.endsWith("\r\n\r\n"));
    const QStringList keyLines = keys.split("\r\n");
    QStringList names;
    // Splitting "A\r\n\r\nB\r\n\r\n" gives A, empty, B, empty, empty: text at even indexes, blanks
    // at odd ones, and one more blank after the final break. Five keywords therefore give 11
    // parts, with index 10 the extra blank.
    for (int i = 0; i < keyLines.size(); ++i) {
        if (i % 2 == 1 || i == keyLines.size() - 1)
            EXPECT_TRUE(keyLines[i].isEmpty()) << i;
        else
            names << keyLines[i].section(':', 0, 0);
    }
    EXPECT_EQ(names, QStringList({"ADD", "MERGE", "COMPARE", "LEN0", "LEN1"}));

    // Sort codes: seven groups split by one empty line, no break at the end.
    const QString codes = ReferenceTextWindow::sortCodesText();
    EXPECT_FALSE(codes.endsWith("\n"));
    const QStringList groups = codes.split("\r\n\r\n");
    QStringList grouped;
    for (const QString& g : groups) {
        QStringList prefixes;
        for (const QString& line : g.split("\r\n")) {
            // Three capitals, a colon, one space and then text at once; an empty line or a doubled
            // space fails.
            EXPECT_TRUE(QRegularExpression("^[A-Z]{3}: \\S").match(line).hasMatch()) << line.toStdString();
            prefixes << line.left(3);
        }
        grouped << prefixes.join(',');
    }
    EXPECT_EQ(grouped, QStringList({"UNR,IDX,SKW,THR", "MNL,FRM,IDC,DAT", "BID,BLT", "DID,DBT", "DUP",
                                    "IID,LID", "IVT,ILT"}));
    // Two bare line feeds in a row would slip past the splits on "\r\n" above, so they are ruled
    // out here.
    EXPECT_FALSE(codes.contains('\n' + QString('\n')));
}
