/*
 * Turns the bar positions of a dragged margin line into page margins and stores them with the
 * sheet. Pixels of the working image go through marginsAfterDrag, setPageMargins converts them to
 * hundredths of an inch, and storeSheetMargins writes the page as one text. That last step takes
 * the page as it stands, so the conversion has to come first.
 */
#include "reading/SheetMargins.h"

#include "core/Database.h"
#include "recognition/ReadingSettings.h"

namespace vendrel {

Margins updateMargins(const Margins& current, const MarginUpdate& u, int pictureWidth, int pictureHeight)
{
    Margins m = current;
    if (u.left != 0) m.left = u.left < 0 ? 1 : u.left;
    if (u.top != 0) m.top = u.top < 0 ? 1 : u.top;
    // Right and bottom bars are positions counted from the left and top edge, so the margin is
    // what remains: a bar at 1600 in a picture 1700 wide leaves 100. A bar at 1720 gives -20 here,
    // which marginsAfterDrag turns into 1.
    if (u.right > 0) m.right = pictureWidth - u.right;
    if (u.bottom > 0) m.bottom = pictureHeight - u.bottom;
    return m;
}

Margins marginsAfterDrag(const Margins& current, const MarginUpdate& update, int pictureWidth,
                         int pictureHeight)
{
    Margins m = updateMargins(current, update, pictureWidth, pictureHeight);
    // A right or bottom line dragged out past its edge would give a negative
    // margin, which the index search cannot start from.
    for (int* side : {&m.left, &m.right, &m.top, &m.bottom})
        if (*side < 0) *side = 1;
    return m;
}

void setPageMargins(PageGeometry& page, const Margins& pixels, double workingDpi)
{
    // Without a resolution the page keeps the margins it has. Otherwise 150 pixels at 200 dpi
    // become 75.
    if (workingDpi <= 0) return;
    const auto hundredths = [&](int px) { return roundEven(px * 100.0 / workingDpi); };
    page.marginTop = hundredths(pixels.top);
    page.marginBottom = hundredths(pixels.bottom);
    page.marginLeft = hundredths(pixels.left);
    page.marginRight = hundredths(pixels.right);
}

QString sheetDpiText(const PageGeometry& page)
{
    return QStringLiteral("%1,%2,%3,%4;%5,%6;%7")
        .arg(page.marginTop)
        .arg(page.marginBottom)
        .arg(page.marginLeft)
        .arg(page.marginRight)
        .arg(page.indexWidth)
        .arg(page.indexHeight)
        .arg(page.digitStart);
}

Status storeSheetMargins(const Connection& dataDb, qint64 sheetId, const PageGeometry& page)
{
    if (Status st =
            database().executeDirect(QStringLiteral("UPDATE T600SHEET SET SHEETDPI=? WHERE SHEETID=?"),
                                     dataDb, {sheetDpiText(page), sheetId});
        !st)
        return Error(-1, QStringLiteral("The margins of sheet %1 could not be stored: %2")
                             .arg(sheetId)
                             .arg(st.error().description));
    return {};
}

} // namespace vendrel
