#pragma once

// A drawn sheet for the bubble-block readers, built in code: a 10-pixel grid
// with 8-pixel bubbles, the left-top index mark at (20, 20) and the
// transform one image pixel per layout pixel.

#include "recognition/BlockReaders.h"
#include "recognition/MarkDecisionSettings.h"
#include "recognition/ReadingSettings.h"

namespace vendrel::testing {

struct BubbleGridSheet
{
    SheetRaster raster;
    PageFields page;
    ReadingSettings settings;
    MarkDecisionSettings decisionSettings; // made from settings by context()
    IndexMarks marks;
    SheetTransform transform;
    SheetTallies tallies;
    ReadMode mode = ReadMode::Alert;
    QStringList doubleMarkBlocks;
    const GreyImage* grey = nullptr;

    // `sheetSize` layout pixels between the index marks, across and down.
    explicit BubbleGridSheet(int sheetSize) : raster(sheetSize + 100, sheetSize + 100)
    {
        page.hStep = page.vStep = 10;
        page.bubbleWidth = page.bubbleHeight = 8;
        page.sheetWidth = page.sheetHeight = sheetSize;
        const int far = 20 + sheetSize;
        const int v[4][2] = {{20, 20}, {far, 20}, {20, far}, {far, far}};
        for (int i = 0; i < 4; ++i)
            marks.corners[size_t(i)] = {v[i][0], v[i][1], MarkKind::Exact, double(v[i][0]), double(v[i][1])};
        transform = SheetTransform(marks, sheetSize, sheetSize);
        settings.indicators = 1;
    }

    void thresholds(int thr, int upper, int probable)
    {
        settings.responseThreshold = thr;
        settings.upperThreshold = upper;
        settings.probableThreshold = probable;
    }

    static TemplateRow row(const char* id, int type, int hor, int ver)
    {
        TemplateRow r;
        r.sheetId = 7;
        r.blockId = QString::fromLatin1(id);
        r.blockType = type;
        r.hor = hor;
        r.ver = ver;
        r.boxX = 30; // first bubble 10 pixels right of and below the mark
        r.boxY = 30;
        return r;
    }
    static int centre(int i) { return 20 + 10 + 10 * (i - 1); }

    void mark(int c, int r, SheetRaster::Ink ink = SheetRaster::Black)
    {
        paintFilledRect(raster, centre(c) - 4, centre(r) - 4, centre(c) + 4, centre(r) + 4, ink);
    }
    // 5 of the 25 inner pixels: 20 %.
    void probable(int c, int r)
    {
        paintFilledRect(raster, centre(c) - 2, centre(r) - 2, centre(c) + 2, centre(r) - 2,
                        SheetRaster::Black);
    }

    BlockReadContext context()
    {
        decisionSettings = markDecisionSettingsFor(settings);
        return BlockReadContext{raster,           page, settings, decisionSettings,
                                transform,        mode, false,    tallies,
                                doubleMarkBlocks, grey, 0};
    }
};

} // namespace vendrel::testing
