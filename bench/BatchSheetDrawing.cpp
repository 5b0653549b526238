/*
 * Marks one form's number and answers as filled bubbles, has the layout drawn with them and saves
 * the grey picture; if drawing fails, nothing is written.
 */
#include "BatchSheetDrawing.h"

#include "layout/SheetImage.h"
#include "platform/image/ImageWriter.h"
#include "platform/image/RasterConversion.h"

namespace vendrel {

void writeDistinctForm(const QString& path, int index)
{
    SheetImageOptions o;
    o.dotsPerInch = 300;
    const QString id = QString::number(4700 + index);
    for (int c = 0; c < id.size(); ++c) {
        const int digit = id.at(c).digitValue();
        // Right-aligned in eight places, digit 1 at 0 and digit 0 at 9: for 4700 the 4 becomes
        // {51, 4, 3}.
        o.filledBubbles.push_back({51, 8 - int(id.size()) + c, digit == 0 ? 9 : digit - 1});
    }
    for (int q = 1; q <= 50; ++q)
        if ((q + index) % 5) o.filledBubbles.push_back({q, (q + index) % 4, 0});
    auto drawn = drawBuiltInSheetImage(231, o);
    if (!drawn) return;
    GreyImage grey = greyFromQImage(drawn->image);
    grey.dpi = 300;
    saveJpeg(grey, path, {85, 300});
}

} // namespace vendrel
