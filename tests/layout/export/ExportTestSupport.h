#pragma once

#include "layout/BuiltInLayouts.h"
#include "layout/SheetDrawing.h"
#include "layout/export/ExportSupport.h"
#include "layout/export/LayoutExportInput.h"

#include <functional>

namespace vendrel::test {

// A progress indicator that remembers what the export did with it and can
// act on every step (a stop button pressed part-way through).
class RecordingProgress : public ProgressObserver
{
public:
    int maximum = -1;
    int current = 0;
    bool visible = false;
    int shownCount = 0;
    std::function<void(int)> onValue;

    void progress(int done, int total, const QString&) override
    {
        maximum = total;
        current = done;
        if (!visible) ++shownCount;
        visible = true;
        if (onValue) onValue(done);
    }
    void finished() override { visible = false; }
};

// A layout service at 15 twips per pixel (300 dots per inch) with a grid of
// 30 x 60 cells of 60 x 40 dots at margins 100, 150 and bubbles of 70 %.
inline SheetDrawing sampleLayout()
{
    SheetDrawing drawing{SheetUnits(15.0f)};
    SheetGeometry& g = drawing.geometry();
    g.marginLeft = 100;
    g.marginTop = 150;
    g.gridColumns = 30;
    g.gridRows = 60;
    g.spacingX = 60;
    g.spacingY = 40;
    g.bubblePercent = {70, 70};
    g.deriveSizes();
    return drawing;
}

// A block of rows x columns cells whose top-left corner is at (left, top) twips.
inline ExportBlockElement cellBlock(int rows, int columns, float left, float top, int shape = 0,
                                    int blockType = 0, int index = 0)
{
    ExportBlockElement b;
    b.rows = rows;
    b.columns = columns;
    b.left = left;
    b.top = top;
    b.shape = shape;
    b.blockType = blockType;
    b.index = index;
    return b;
}

// The label settings of an export.
inline LayoutExportInput labelInput(int labelStyle, bool numericFromOne = true,
                                    const QString& font = QStringLiteral("Courier New"), int size = 5)
{
    LayoutExportInput in;
    in.labelStyle = labelStyle;
    in.numericFromOne = numericFromOne;
    in.labelFontName = font;
    in.labelFontSize = size;
    return in;
}

// The index mark settings of an export.
inline LayoutExportInput markInput(int labelStyle, int width, int height, bool timelineMarks)
{
    LayoutExportInput in;
    in.labelStyle = labelStyle;
    in.indexMarkWidth = width;
    in.indexMarkHeight = height;
    in.timelineMarks = timelineMarks;
    return in;
}

} // namespace vendrel::test
