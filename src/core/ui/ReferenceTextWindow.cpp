/*
 * Builds a tool dialog that holds two prepared read-only texts and shows one of them over its
 * whole area. The constructor fills both boxes and leaves them hidden; a show then reads
 * keywordsMode, reveals the matching box, hides the other and sets the title. Resizing stretches
 * just the box that shownBox() picks, so keywordsMode must be set before the window is shown and
 * left alone while it is visible. The two text functions are static and need no window.
 */
#include "core/ui/ReferenceTextWindow.h"

#include <QFont>
#include <QPlainTextEdit>
#include <QResizeEvent>
#include <QShowEvent>
#include <QStringList>

namespace vendrel {

namespace {

// Twips to pixels at the usual 15 twips a pixel.
constexpr int tw(int twips)
{
    // Integer division drops a remainder; the sizes used here divide evenly, so 12135 twips give
    // 809 pixels and 5820 give 388.
    return twips / 15;
}

QFont textFont()
{
    QFont f(QStringLiteral("Courier New"), 10);
    // The constructor takes whole points, so the fractional size replaces the 10 afterwards.
    f.setPointSizeF(9.75);
    // If Courier New is not installed, the hint steers font matching to another typewriter face.
    f.setStyleHint(QFont::TypeWriter);
    return f;
}

QPlainTextEdit* textBox(QWidget* parent, const char* name, const QString& text)
{
    // The parent owns the box and deletes it, which is why the window's destructor has nothing to
    // do.
    auto* box = new QPlainTextEdit(parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setReadOnly(true);
    box->setFrameShape(QFrame::NoFrame);
    box->setFont(textFont());
    // The texts break lines with "\r\n"; the box wants "\n".
    QString shown = text;
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    box->setPlainText(shown);
    box->setGeometry(0, 0, tw(12135), tw(5895));
    // A child that is not hidden would appear together with the window; showEvent() reveals the
    // one that is wanted.
    box->hide();
    return box;
}

} // namespace

QString ReferenceTextWindow::keywordsText()
{
    const QStringList lines = {
        QStringLiteral(
            "ADD: Add two or more blocks numeric value in another block.(eg.:[Read Value=ADD],[Export "
            "Value=B1,B2])"),
        QStringLiteral("MERGE: Merge/Join two or more blocks string value in another block.(eg.: [Read "
                       "Value=MERGE],[Export Value=B1,B2])"),
        QStringLiteral("COMPARE: Compare two blocks value and highlight the cell if not equal. (eg.: [Read "
                       "Value=COMPARE],[Export Value=B2])"),
        QStringLiteral("LEN0: Replace with any character/text if block value is empty. (eg.: [Read "
                       "Value=LEN0],[Export Value=*])"),
        QStringLiteral("LEN1: Replace with any character/text if block value not empty. (eg.: [Read "
                       "Value=LEN1],[Export Value=*])"),
    };
    // Each entry, the last included, is followed by a line break and an empty line, so the text
    // ends in "\r\n\r\n".
    QString text;
    for (const QString& line : lines)
        text += line + QStringLiteral("\r\n\r\n");
    return text;
}

QString ReferenceTextWindow::sortCodesText()
{
    const QList<QStringList> groups = {
        {QStringLiteral(
             "UNR: Unreadable File (Image is corrupt or File Type is wrong or DPI less than 96 or more "
             "than 300)"),
         QStringLiteral("IDX: Unreadable Index (Index point is either misprint or out of read margin)"),
         QStringLiteral("SKW: Skewed (Images are tilted more than permissible limit)"),
         QStringLiteral(
             "THR: Skip on Less than 50% Filled (Some bubbles not read but substantially filled)")},
        {QStringLiteral("MNL: Manual Skipped (Manually skipped after a alert on issue)"),
         QStringLiteral("FRM: Manual ID or Test Skipped (Candidate ID or Test ID entered manually)"),
         QStringLiteral("IDC: Custom Index Skipped (Sheet skipped after manual Index point adjustment)"),
         QStringLiteral("DAT: Data Verification Skipped (Sheet skipped after Data Verification alert)")},
        {QStringLiteral("BID: Blank ID (Candidate ID not filled)"),
         QStringLiteral("BLT: Blank Test ID (Test ID not filled)")},
        {QStringLiteral(
             "DID: Multi Filled ID (Multiple bubbles filled in same column of Candidate ID Block)"),
         QStringLiteral("DBT: Multi Filled Test (Multiple bubbles filled in same column of Test ID Block)")},
        {QStringLiteral("DUP: Duplicate ID (Same Candidate ID Filled by more than 1 candidate)")},
        {QStringLiteral("IID: Invalid ID (Candidate ID not in list)"),
         QStringLiteral("LID: Invalid ID Length (ID does not have specified no. of digits)")},
        {QStringLiteral("IVT: Invalid Test (Test ID not defined)"),
         QStringLiteral("ILT: Invalid Test or Length (Test ID does not have specified no. of digits)")},
    };
    // Codes of one group stand on consecutive lines, and an empty line parts the groups: DUP
    // stands alone between the pairs DID/DBT and IID/LID. Joining, unlike the loop in
    // keywordsText(), leaves no break at the end.
    QStringList joined;
    for (const QStringList& g : groups)
        joined << g.join(QStringLiteral("\r\n"));
    return joined.join(QStringLiteral("\r\n\r\n"));
}

ReferenceTextWindow::ReferenceTextWindow(QWidget* owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("DISPLAYMSG"));
    // A sizable tool window without minimise and maximise buttons.
    setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setWindowTitle(QStringLiteral("SORT CODES"));
    setFont(textFont());
    resize(tw(12135), tw(5820));
    txtFldKey = textBox(this, "txtFldKey", keywordsText());
    txtMSG = textBox(this, "txtMSG", sortCodesText());
}

ReferenceTextWindow::~ReferenceTextWindow() = default;

QPlainTextEdit* ReferenceTextWindow::shownBox() const
{
    return keywordsMode == 1 ? txtFldKey : txtMSG;
}

void ReferenceTextWindow::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Spontaneous show events come from the window system, for instance when the window is
    // restored, and need no new choice of text.
    if (event->spontaneous()) return;
    if (keywordsMode == 1) {
        txtMSG->hide();
        txtFldKey->show();
        setWindowTitle(QStringLiteral("KEYWORDS"));
    } else {
        txtMSG->show();
        txtFldKey->hide();
        setWindowTitle(QStringLiteral("SORT CODES"));
    }
    // resizeEvent() passes over the hidden box, so one that was hidden during an earlier resize is
    // fitted to the window here.
    shownBox()->setGeometry(0, 0, width(), height());
}

void ReferenceTextWindow::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    // An empty size is passed over, and the box keeps its last geometry.
    if (event->size().width() > 0 && event->size().height() > 0)
        shownBox()->setGeometry(0, 0, event->size().width(), event->size().height());
}

} // namespace vendrel
