#include "designer/LayoutDocument.h"

#include "designer/DesignerSettings.h"
#include "layout/LayoutModel.h"
#include "layout/SheetFrame.h"
#include "layout/SheetSettingsText.h"
#include "layout/SheetUnits.h"
#include "layout/export/ExportLabels.h"
#include "recognition/ReadingSettings.h"

#include <algorithm>
#include <cmath>

namespace vendrel {

PaperInches paperInches(PaperSize paper)
{
    return paper == PaperSize::B5 ? PaperInches{7.17, 10.12} : PaperInches{8.27, 11.69};
}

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

std::vector<CanvasElementRef> elementsInCanvasOrder(const LayoutDocument& doc)
{
    std::vector<CanvasElementRef> own;
    std::vector<std::pair<int, CanvasElementRef>> placedSince;
    const auto add = [&](PlacementOrder placed, CanvasElementKind kind, size_t position) {
        const CanvasElementRef e{kind, int(position)};
        if (placed.value > 0)
            placedSince.emplace_back(placed.value, e);
        else
            own.push_back(e);
    };
    for (size_t b = 0; b < doc.blocks.size(); ++b)
        add(doc.blocks[b].placed, CanvasElementKind::Block, b);
    size_t l = 0, i = 0;
    while (l < doc.labels.size() || i < doc.images.size()) {
        const bool label =
            i >= doc.images.size() || (l < doc.labels.size() && doc.labels[l].index <= doc.images[i].index);
        if (label) {
            add(doc.labels[l].placed, CanvasElementKind::Label, l);
            ++l;
        } else {
            add(doc.images[i].placed, CanvasElementKind::Image, i);
            ++i;
        }
    }
    std::stable_sort(placedSince.begin(), placedSince.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& p : placedSince)
        own.push_back(p.second);
    return own;
}

const std::vector<PagePreset>& pagePresets()
{
    static const std::vector<PagePreset> presets{
        // Each grid fills its paper as far as corner marks at least 5 mm
        // inside every edge allow, centred on it (centredMargins).
        {0, QStringLiteral("A4 60x60 [37x54]"), 37, 54, 60, 60, PaperSize::A4},
        {1, QStringLiteral("A4 60x70 [37x47]"), 37, 47, 60, 70, PaperSize::A4},
        {2, QStringLiteral("B5 60x60 [31x46]"), 31, 46, 60, 60, PaperSize::B5},
        {3, QStringLiteral("B5 60x70 [31x40]"), 31, 40, 60, 70, PaperSize::B5},
    };
    return presets;
}

const PagePreset* pagePreset(int code)
{
    for (const PagePreset& p : pagePresets())
        if (p.code == code) return &p;
    return nullptr;
}

namespace {

// The reader's built-in search for the corner marks, in 100-dpi pixels.
constexpr int kDefaultSearchMargin = 10;
constexpr int kDefaultSearchWindow = 60;

} // namespace

int smallestMarkMargin(float spacing, int indexUnits)
{
    const double shift = IndexMarkShiftMillimetres / 25.4 * 100;
    const double half = indexUnits * 3 / 2.0 * 100.0 / SheetUnits::DotsPerInch;
    const double centreDots = (kDefaultSearchMargin - half + shift) * SheetUnits::DotsPerInch / 100.0;
    return int(std::ceil(centreDots + spacing / 2.0 - 1e-9));
}

QString placedSearchMargins(const LayoutDocument& doc)
{
    const SheetGeometry& g = doc.geometry;
    const PaperInches paper = paperInches(doc.paper);
    const double perDot = 100.0 / SheetUnits::DotsPerInch;
    const double shift = IndexMarkShiftMillimetres / 25.4 * 100;
    // Distances of the mark centres from their edges, and half a mark, in 100-dpi pixels.
    const auto centres = MarkFrame<double>::inDots(g).markCentres();
    const double top = centres[0].y * perDot;
    const double bottom = paper.height * 100 - centres[3].y * perDot;
    const double left = centres[0].x * perDot;
    const double right = paper.width * 100 - centres[3].x * perDot;
    const double halfWidth = doc.indexWidth * 3 / 2.0 * perDot,
                 halfHeight = doc.indexHeight * 3 / 2.0 * perDot;
    const auto margin = [&](double distance, double half) {
        const bool held = distance - shift >= kDefaultSearchMargin - half &&
                          distance + shift <= kDefaultSearchMargin + kDefaultSearchWindow + half;
        return held ? kDefaultSearchMargin : std::max(1, roundEven(distance - kDefaultSearchWindow / 2.0));
    };
    return QStringLiteral("%1,%2,%3,%4")
        .arg(margin(top, halfHeight))
        .arg(margin(bottom, halfHeight))
        .arg(margin(left, halfWidth))
        .arg(margin(right, halfWidth));
}

CentredMargins centredMargins(const PagePreset& preset)
{
    // The marks lie half a spacing outside the grid on every side, so the
    // grid centred on the paper centres them too.
    const PaperInches paper = paperInches(preset.paper);
    const double width = paper.width * SheetUnits::DotsPerInch;
    const double height = paper.height * SheetUnits::DotsPerInch;
    return {roundEven((width - preset.gridColumns * double(preset.spacingX)) / 2),
            roundEven((height - preset.gridRows * double(preset.spacingY)) / 2)};
}

LayoutDocument newLayoutDocument(const PagePreset& preset, int marginLeft, int marginTop)
{
    LayoutDocument doc;
    SheetGeometry& g = doc.geometry;
    // The grid in the middle of the paper, so that the marks keep as far
    // from the right and bottom edges as from the left and top ones (every
    // preset leaves them more than 5 mm there). Larger margins of the
    // designer's setting are kept; smaller ones (a new database has 50, 50)
    // would put the left and top marks where printers do not print.
    const CentredMargins centred = centredMargins(preset);
    g.marginLeft = std::max({marginLeft, centred.left, smallestMarkMargin(preset.spacingX, doc.indexWidth)});
    g.marginTop = std::max({marginTop, centred.top, smallestMarkMargin(preset.spacingY, doc.indexHeight)});
    g.gridColumns = preset.gridColumns;
    g.gridRows = preset.gridRows;
    g.spacingX = preset.spacingX;
    g.spacingY = preset.spacingY;
    g.sheetType = 1;
    g.bubblePercent = {70, 70};
    g.deriveSizes();
    doc.paper = preset.paper;
    // The margins the canvas shows are the layout's own: a reload takes them
    // from its settings text, not from the program's setting.
    doc.newSheetOptions = withMarginsItem(SheetSettingsText::defaultSheetOpts(), g.marginLeft, g.marginTop);
    // The default search margins, moved where the designer's margin setting
    // puts a side's marks beyond the reader's default window.
    const QStringList parts = SheetSettingsText::sheetDpiParts(SheetSettingsText::defaultSheetDpi());
    g.marginsText =
        placedSearchMargins(doc) + QLatin1Char(';') + parts.value(1) + QLatin1Char(';') + parts.value(2);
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

namespace {

// The version before this one stored its new labels with "%1" in place of
// "¡" after some names ("FontSize%112" for FontSize 12): such an item is
// read as the named item it was meant to be.
QString repairedLabelItem(const QString& item)
{
    static const QString marker = QStringLiteral("%1");
    for (int slot = 0; slot < LabelOptions::SlotCount; ++slot) {
        const QString key = LabelOptions::key(LabelOptions::Slot(slot));
        if (item.size() > key.size() + marker.size() && item.startsWith(key) &&
            QStringView(item).mid(key.size()).startsWith(marker))
            return key + QChar(0x00A1) + item.mid(key.size() + marker.size());
    }
    return item;
}

} // namespace

namespace {

// Old positional items (bare values) named by their place: item i takes the
// name keyAt(i); items past the last name are dropped.
template <typename KeyAt> QString positionalItemsNamed(const QStringList& items, int keyCount, KeyAt keyAt)
{
    QString out;
    for (qsizetype i = 0; i < items.size(); ++i) {
        const QString& item = items.at(i);
        if (item.isEmpty()) continue;
        if (item.contains(QChar(0x00A1)))
            out += QLatin1Char('|') + item;
        else if (i < keyCount)
            out += QLatin1Char('|') + keyAt(int(i)) + QChar(0x00A1) + item;
    }
    return out + QLatin1Char('|');
}

} // namespace

QString namedLabelOptions(const QString& options)
{
    QStringList items = options.split(QLatin1Char('|'));
    bool positional = false, repaired = false;
    for (QString& item : items) {
        if (item.isEmpty() || item.contains(QChar(0x00A1))) continue;
        const QString named = repairedLabelItem(item);
        if (named != item) {
            item = named;
            repaired = true;
        } else {
            positional = true;
        }
    }
    if (!positional) return repaired ? items.join(QLatin1Char('|')) : options;
    return positionalItemsNamed(items, LabelOptions::SlotCount,
                                [](int i) { return LabelOptions::key(LabelOptions::Slot(i)); });
}

QString namedImageOptions(const QString& options)
{
    const QStringList items = options.split(QLatin1Char('|'));
    const bool positional = std::any_of(items.begin(), items.end(), [](const QString& item) {
        return !item.isEmpty() && !item.contains(QChar(0x00A1));
    });
    if (!positional) return options;
    static const QString keys[] = {QStringLiteral("Strech"), QStringLiteral("FileName")};
    return positionalItemsNamed(items, 2, [](int i) { return keys[i]; });
}

} // namespace vendrel
