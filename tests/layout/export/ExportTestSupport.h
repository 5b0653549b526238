#pragma once

#include "layout/CMOMR.h"
#include "layout/export/ExportSupport.h"

#include <functional>

namespace vendrel::test {

// A progress indicator that remembers what the export did with it and can
// act on every step (a stop button pressed part-way through).
class RecordingProgress : public ExportProgress
{
public:
    int maximum = -1;
    int current = 0;
    bool visible = false;
    int shownCount = 0;
    std::function<void(int)> onValue;

    void setMaximum(int m) override { maximum = m; }
    void setValue(int v) override
    {
        current = v;
        if (onValue) onValue(v);
    }
    int value() const override { return current; }
    void setVisible(bool v) override
    {
        visible = v;
        if (v) ++shownCount;
    }
};

// A layout service at 15 twips per pixel (300 dots per inch) with a grid of
// 30 x 60 cells of 60 x 40 dots at margins 100, 150 and bubbles of 70 %.
inline CMOMR sampleLayout()
{
    CMOMR omr{SheetUnits(15.0f)};
    SheetGeometry& g = omr.geometry();
    g.GSHMRGL = 100;
    g.GSHMRGT = 150;
    g.GSHTWD = 30;
    g.GSHTHT = 60;
    g.GBXDISTH = 60;
    g.GBXDISTV = 40;
    g.GBXWDTH = {70, 70};
    g.derive();
    return omr;
}

} // namespace vendrel::test
