/*
 * Turns block data into the short texts the designer shows or stores: tags, captions, tooltips and
 * question numbers. Type and shape codes become names through the designer lists, falling back to
 * the bare number. Each list is loaded at the first call that needs it and then kept in a static
 * variable, so a later change to a list is not seen by these functions.
 */
#include "designer/ElementTexts.h"

#include "designer/DesignerLists.h"
#include "layout/LayoutModel.h"

#include <algorithm>

namespace vendrel {

namespace {

QString nameIn(const DesignerList& list, qint64 code)
{
    const int row = list.rowOf(code);
    // A code without a row and a row with a blank name both come back empty, which is what makes
    // the callers try their next source.
    return row < 0 ? QString() : list.entries[size_t(row)].name.trimmed();
}

} // namespace

QString readTypeName(int blockType)
{
    static const DesignerList blocks = designerList(QStringLiteral("BLK"));
    static const DesignerList questions = designerList(QStringLiteral("QUE"));
    QString name = nameIn(blocks, blockType);
    if (name.isEmpty()) name = nameIn(questions, blockType);
    return name.isEmpty() ? QString::number(blockType) : name;
}

namespace {

QString shapeName(int shape)
{
    static const DesignerList shapes = designerList(QStringLiteral("SHAPE"));
    const QString name = nameIn(shapes, shape);
    return name.isEmpty() ? QString::number(shape) : name;
}

} // namespace

QString shortestNumberText(float value)
{
    // Seven digits hide the noise of widening a float: 149.32 becomes 149.320007 as a double and
    // still prints as 149.32. From ten million up the text switches to exponent form.
    return QString::number(double(value), 'g', 7);
}

QString blockTag(const BlockTagValues& v)
{
    const bool box = isBoxBlockType(v.blockType);
    const auto size = [box](float value) {
        // Box blocks keep their fractions, while rows and columns are written whole, with halves
        // going to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
        return box ? shortestNumberText(value) : QString::number(qint64(roundHalfEven(value)));
    };
    // The title stands last, so a comma inside it cannot shift the fields before it.
    return QStringList{size(v.first),
                       size(v.second),
                       QString::number(v.blockType),
                       QString::number(box ? 0 : v.shape),
                       QString::number(v.index),
                       v.title}
        .join(QLatin1Char(','));
}

QString blockTag(const DesignBlock& b)
{
    return blockTag({float(b.rows), float(b.columns), b.blockType, b.shape, b.index, b.title});
}

QString blockCaption(const QString& title, int index)
{
    static const QStringList fixed{BlockTitles::Block, BlockTitles::Question, BlockTitles::FormId,
                                   BlockTitles::Sorter};
    // This match is exact, unlike isQuestionBlock: a title such as "QUESTIONS" is numbered as a
    // question but captioned "QUE-5", and countBlocks puts it among the other blocks.
    if (fixed.contains(title)) return title.left(1) + QString::number(index);
    return title.left(3) + QLatin1Char('-') + QString::number(index);
}

QString blockToolTip(int index, const QString& title, int blockType, int shape)
{
    // A question block's type is named as the panel's question list names it
    // (1 is DUZ NUMERIC INTEGER there).
    static const DesignerList questions = designerList(QStringLiteral("QUE"));
    QString typeName = title == BlockTitles::Question ? nameIn(questions, blockType) : QString();
    if (typeName.isEmpty()) typeName = readTypeName(blockType);
    QString tip = QStringLiteral("%1 - [%2][%3]").arg(index).arg(title, typeName);
    if (!isBoxBlockType(blockType) && blockType != 7) tip += QStringLiteral("[%1]").arg(shapeName(shape));
    return tip;
}

QString elementToolTip(int index, const QString& title, int elementType)
{
    return QStringLiteral("%1 - [%2][%3]").arg(index).arg(title, readTypeName(elementType));
}

bool isQuestionBlock(const DesignBlock& block)
{
    return block.title.startsWith(BlockTitles::Question);
}

std::vector<std::pair<int, int>> questionNumbers(const std::vector<DesignBlock>& blocks)
{
    std::vector<int> indexes;
    for (const DesignBlock& b : blocks)
        if (b.index > 0 && isQuestionBlock(b)) indexes.push_back(b.index);
    std::sort(indexes.begin(), indexes.end());
    std::vector<std::pair<int, int>> numbers;
    for (size_t i = 0; i < indexes.size(); ++i)
        numbers.emplace_back(indexes[i], int(i + 1));
    return numbers;
}

} // namespace vendrel
