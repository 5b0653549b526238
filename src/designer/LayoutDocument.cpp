#include "designer/LayoutDocument.h"

#include "layout/LayoutModel.h"
#include "layout/SheetSettingsText.h"
#include "layout/export/ExportLabels.h"

namespace vendrel {

bool DesignBlock::isBoxBlock() const
{
    return isBoxBlockType(blockType);
}

double DesignBlock::width(const SheetGeometry& g) const
{
    return isBoxBlock() ? columns : columns * double(g.spacingX);
}

double DesignBlock::height(const SheetGeometry& g) const
{
    return isBoxBlock() ? rows : rows * double(g.spacingY);
}

QString LayoutDocument::sheetDpiText() const
{
    const QString margins = SheetSettingsText::sheetDpiParts(geometry.marginsText).value(0);
    return QStringLiteral("%1;%2,%3;%4").arg(margins).arg(indexWidth).arg(indexHeight).arg(numericStart);
}

void LayoutDocument::moveMargins(int marginLeft, int marginTop)
{
    const double dx = marginLeft - geometry.marginLeft;
    const double dy = marginTop - geometry.marginTop;
    geometry.marginLeft = marginLeft;
    geometry.marginTop = marginTop;
    for (DesignBlock& b : blocks) {
        b.left += dx;
        b.top += dy;
    }
    for (DesignLabel& l : labels) {
        l.left += dx;
        l.top += dy;
    }
    for (DesignImage& i : images) {
        i.left += dx;
        i.top += dy;
    }
}

const std::vector<PagePreset>& pagePresets()
{
    static const std::vector<PagePreset> presets{
        {0, QStringLiteral("A4 60x60 [37x50]"), 37, 50, 60, 60},
        {1, QStringLiteral("A4 60x70 [37x42]"), 37, 42, 60, 70},
        {2, QStringLiteral("B5 60x60 [30x44]"), 30, 44, 60, 60},
        {3, QStringLiteral("B5 60x70 [30x38]"), 30, 38, 60, 70},
    };
    return presets;
}

const PagePreset* pagePreset(int code)
{
    for (const PagePreset& p : pagePresets())
        if (p.code == code) return &p;
    return nullptr;
}

LayoutDocument newLayoutDocument(const PagePreset& preset, int marginLeft, int marginTop)
{
    LayoutDocument doc;
    SheetGeometry& g = doc.geometry;
    g.marginLeft = marginLeft;
    g.marginTop = marginTop;
    g.gridColumns = preset.gridColumns;
    g.gridRows = preset.gridRows;
    g.spacingX = preset.spacingX;
    g.spacingY = preset.spacingY;
    g.sheetType = 1;
    g.marginsText = SheetSettingsText::defaultSheetDpi();
    g.bubblePercent = {70, 70};
    g.deriveSizes();
    doc.newSheetOptions = SheetSettingsText::defaultSheetOpts();
    return doc;
}

StoredPosition storedPosition(double left, double top, bool wholeCell, const SheetGeometry& g)
{
    const double fx = wholeCell ? g.spacingX : g.spacingX / 2.0;
    const double fy = wholeCell ? g.spacingY : g.spacingY / 2.0;
    return {left - g.marginLeft + fx, top - g.marginTop + fy};
}

StoredPosition pagePosition(double boxX, double boxY, bool wholeCell, const SheetGeometry& g)
{
    const double fx = wholeCell ? g.spacingX : g.spacingX / 2.0;
    const double fy = wholeCell ? g.spacingY : g.spacingY / 2.0;
    return {boxX + g.marginLeft - fx, boxY + g.marginTop - fy};
}

QString namedLabelOptions(const QString& options)
{
    const QStringList items = options.split(QLatin1Char('|'));
    bool positional = false;
    for (const QString& item : items)
        positional = positional || (!item.isEmpty() && !item.contains(QChar(0x00A1)));
    if (!positional) return options;
    QString out;
    for (qsizetype i = 0; i < items.size(); ++i) {
        const QString& item = items.at(i);
        if (item.isEmpty()) continue;
        if (item.contains(QChar(0x00A1)))
            out += QLatin1Char('|') + item;
        else if (i < LabelOptions::SlotCount)
            out += QLatin1Char('|') + LabelOptions::key(LabelOptions::Slot(i)) + QChar(0x00A1) + item;
    }
    return out + QLatin1Char('|');
}

} // namespace vendrel
