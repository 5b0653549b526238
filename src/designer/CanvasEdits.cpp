#include "designer/CanvasEdits.h"

#include "designer/ElementSizes.h"
#include "layout/LayoutModel.h"

#include <QFont>
#include <QPainter>
#include <QRandomGenerator>

#include <algorithm>
#include <utility>

namespace vendrel {

// Gaps are not filled: blocks 1, 2 and 5 give 6, and a layout without blocks gives 1.
int nextBlockIndex(const LayoutDocument& doc)
{
    int highest = 0;
    for (const DesignBlock& b : doc.blocks)
        highest = std::max(highest, b.index);
    return highest + 1;
}

QString newLabelOptions()
{
    // Joined piece by piece: the values hold digits that a placeholder
    // template would read as its markers.
    const QChar mark(0x00A1);
    // Each entry is a bar, the name, the mark and the value, and one more bar closes the text, so
    // every value ends at a bar.
    QString text;
    for (const auto& [name, value] :
         {std::pair{"FontName", "Times New Roman"}, std::pair{"FontSize", "12"},
          std::pair{"BackColor", "16777215"}, std::pair{"BackStyle", "1"}, std::pair{"AutoSize", "True"}})
        text += QLatin1Char('|') + QLatin1String(name) + mark + QLatin1String(value);
    return text + QLatin1Char('|');
}

QColor placeholderColour(QRandomGenerator& random)
{
    // Each part is drawn again until all three are pale.
    int red = 0, green = 0, blue = 0;
    // Each draw lies between 0 and 240, so accepted parts lie between 150 and 240. A draw of 200,
    // 90, 180 is thrown away whole because of the 90.
    do {
        red = random.bounded(241);
        green = random.bounded(241);
        blue = random.bounded(241);
    } while (red < 150 || green < 150 || blue < 150);
    return QColor(red, green, blue);
}

QImage imagePlaceholder(int index, int widthPixels, int heightPixels, const QColor& background)
{
    // At least one pixel each way, since an image of zero size is null and cannot be painted on.
    QImage picture(std::max(widthPixels, 1), std::max(heightPixels, 1), QImage::Format_RGB32);
    picture.fill(background);
    QPainter painter(&picture);
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(8); // 6 points on a screen of 96 pixels an inch
    painter.setFont(font);
    painter.setPen(Qt::black);
    // drawText takes the baseline, so adding the ascent puts the top of the text one pixel below
    // the image's edge.
    painter.drawText(QPointF(1, 1 + painter.fontMetrics().ascent()), QStringLiteral("IMG%1").arg(index));
    return picture;
}

CanvasElementRef placeElement(LayoutDocument& doc, DesignerState& state, int readType, const QString& title,
                              const QPointF& at, const QImage& picture)
{
    // The first number is the height or rows, the second the width or columns. A type without a
    // default size is placed as 1 by 1.
    const ElementSize size = defaultElementSize(readType, doc.geometry).value_or(ElementSize{1, 1});
    state.isSaved = false;
    // No block is added here, so nextBlockIndex gives the same number again for the next label:
    // with 4 as the highest block, two labels in a row both leave 5. The counter is raised before
    // recount so that the recount can take it in.
    if (readType == LabelElementType || readType == ImageElementType) {
        // The bar counts what it places under the chosen title, a label or
        // an image too, and moves the newest block index on as for a block.
        state.lastBlockIndex = nextBlockIndex(doc);
        if (title == BlockTitles::Question)
            ++state.placedWithoutBlock.questions;
        else
            ++state.placedWithoutBlock.blocks;
        state.recount(doc);
    }
    if (readType == LabelElementType) {
        // Labels are numbered apart from blocks and images, one above their own highest; the
        // number also makes the title, such as LABEL3.
        int number = 0;
        for (const DesignLabel& l : doc.labels)
            number = std::max(number, l.index);
        ++number;
        doc.labels.push_back({number, QStringLiteral("LABEL%1").arg(number), newLabelOptions(), at.x(),
                              at.y(), double(size.second), double(size.first), doc.nextPlacement()});
        return {CanvasElementKind::Label, int(doc.labels.size()) - 1};
    }
    if (readType == ImageElementType) {
        int number = 0;
        for (const DesignImage& i : doc.images)
            number = std::max(number, i.index);
        ++number;
        DesignImage image;
        image.index = number;
        image.picture = picture;
        image.left = at.x();
        image.top = at.y();
        image.width = size.second;
        image.height = size.first;
        image.placed = doc.nextPlacement();
        doc.images.push_back(image);
        return {CanvasElementKind::Image, int(doc.images.size()) - 1};
    }
    DesignBlock b;
    // The number is taken before the block joins the list, then recorded as the newest one before
    // the counters are worked out again.
    b.index = nextBlockIndex(doc);
    b.title = title;
    b.blockType = readType;
    b.rows = int(roundHalfEven(size.first));
    b.columns = int(roundHalfEven(size.second));
    b.left = at.x();
    b.top = at.y();
    b.placed = doc.nextPlacement();
    doc.blocks.push_back(b);
    state.lastBlockIndex = b.index;
    state.recount(doc);
    return {CanvasElementKind::Block, int(doc.blocks.size()) - 1};
}

void removeElement(LayoutDocument& doc, DesignerState& state, const CanvasElementRef& e)
{
    // A position outside its list changes nothing, and those early returns leave the saved flag as
    // it was.
    if (e.position < 0) return;
    switch (e.kind) {
    case CanvasElementKind::Block: {
        if (size_t(e.position) >= doc.blocks.size()) return;
        // Number and title are copied out first, because after the erase that position belongs to
        // the next block or to none.
        const int index = doc.blocks[size_t(e.position)].index;
        const QString title = doc.blocks[size_t(e.position)].title;
        doc.blocks.erase(doc.blocks.begin() + e.position);
        // The newest index goes back by one, not to the highest number left: deleting 5 from
        // blocks 1, 2 and 5 leaves 4.
        if (index == state.lastBlockIndex && state.lastBlockIndex > 0) --state.lastBlockIndex;
        // One counter goes down by the title's exact letters. The counters
        // need not match the blocks (the block panel changes kinds without
        // them), so a question deleted while QUE is 0 lowers BLK instead.
        BlockCounts& c = state.counts;
        if (title == BlockTitles::FormId)
            c.formId = 0;
        else if (title == BlockTitles::Sorter)
            c.sorter = 0;
        else if (title == BlockTitles::Question && c.questions > 0)
            --c.questions;
        else if (c.blocks > 0)
            --c.blocks;
        state.recountKeepingBlocksAndQuestions(doc);
        break;
    }
    case CanvasElementKind::Label:
        if (size_t(e.position) >= doc.labels.size()) return;
        doc.labels.erase(doc.labels.begin() + e.position);
        break;
    case CanvasElementKind::Image:
        if (size_t(e.position) >= doc.images.size()) return;
        doc.images.erase(doc.images.begin() + e.position);
        break;
    }
    state.isSaved = false;
}

int elementNumber(const LayoutDocument& doc, const CanvasElementRef& e)
{
    // Guards the index for all three lists; a position outside its list makes the function return
    // -1.
    const auto at = [&e](const auto& list) { return e.position >= 0 && size_t(e.position) < list.size(); };
    switch (e.kind) {
    case CanvasElementKind::Block:
        return at(doc.blocks) ? doc.blocks[size_t(e.position)].index : -1;
    case CanvasElementKind::Label:
        return at(doc.labels) ? doc.labels[size_t(e.position)].index : -1;
    case CanvasElementKind::Image:
        return at(doc.images) ? doc.images[size_t(e.position)].index : -1;
    }
    return -1;
}

std::optional<CanvasElementRef> elementWithNumber(const LayoutDocument& doc, CanvasElementKind kind,
                                                  int number)
{
    // Searches from the front, so if two elements shared a number the earlier one would be found.
    // No match gives an empty result.
    const auto find = [&](const auto& list) -> std::optional<CanvasElementRef> {
        for (size_t i = 0; i < list.size(); ++i)
            if (list[i].index == number) return CanvasElementRef{kind, int(i)};
        return std::nullopt;
    };
    switch (kind) {
    case CanvasElementKind::Block:
        return find(doc.blocks);
    case CanvasElementKind::Label:
        return find(doc.labels);
    case CanvasElementKind::Image:
        return find(doc.images);
    }
    return std::nullopt;
}

} // namespace vendrel
