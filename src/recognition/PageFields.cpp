/*
 * Turns a page's layout measures into working-image pixels, but leaves the grid steps and sheet
 * spans in 100-dpi pixels, so code that uses those must still scale them.
 */
#include "recognition/PageFields.h"

#include "recognition/ReadingSettings.h"
#include "recognition/ReadingTemplate.h"

namespace vendrel {

PageFields pageFieldsFor(const ReadingSettings& settings, const PageGeometry& page)
{
    PageFields f;
    f.scale = settings.scale();
    f.bubbleWidthFactor = page.bubbleWidthFactor;
    f.bubbleHeightFactor = page.bubbleHeightFactor;
    f.hStep = page.hStep;
    f.vStep = page.vStep;
    f.sheetWidth = page.sheetWidth;
    f.sheetHeight = page.sheetHeight;
    // Reads the factors, steps and scale set above, so it must come after them: factor 0.5, step
    // 20 and scale 1.5 give 15 pixels, kept unrounded.
    f.bubbleWidth = f.bubbleWidthFactor * f.hStep * f.scale;
    f.bubbleHeight = f.scale * (f.bubbleHeightFactor * f.vStep);
    // Margins take the dpi directly, not f.scale: 50 at 150 dpi gives 75.
    f.marginTop = roundEven(page.marginTop * settings.dpi / 100.0);
    f.marginBottom = roundEven(page.marginBottom * settings.dpi / 100.0);
    f.marginLeft = roundEven(page.marginLeft * settings.dpi / 100.0);
    f.marginRight = roundEven(page.marginRight * settings.dpi / 100.0);
    f.indexWidth = roundEven(page.indexWidth * f.scale);
    f.indexHeight = roundEven(page.indexHeight * f.scale);
    f.digitStart = page.digitStart;
    return f;
}

} // namespace vendrel
