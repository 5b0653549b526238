/*
 * Decides whether a field is empty by splitting its pixels at a threshold and comparing the counts
 * of both sides; the variant for a saved picture loads it and applies the same test.
 */
#include "recognition/fields/BlankFieldTest.h"

#include "recognition/fields/FieldPicture.h"

#include <QFileInfo>

namespace vendrel::fields {

namespace {
constexpr int MostBlackPixelsOfABlankField = 10;
}

BlankFieldCounts countFieldPixels(const GreyImage& field, int threshold)
{
    BlankFieldCounts counts;
    if (field.isNull()) return counts;
    for (std::uint8_t p : field.pixels) {
        if (p < threshold)
            ++counts.black;
        else
            ++counts.other;
    }
    counts.colours = (counts.black > 0 ? 1 : 0) + (counts.other > 0 ? 1 : 0);
    return counts;
}

bool isBlankField(const GreyImage& field, int threshold)
{
    if (threshold <= 0) return false;
    const BlankFieldCounts counts = countFieldPixels(field, threshold);
    // A null field arrives with all counts 0 and is blank by the second condition; 10 black pixels
    // are still blank, 11 beside white ones are not.
    return counts.colours == 1 || counts.black <= MostBlackPixelsOfABlankField || counts.other <= 0;
}

bool isBlankFieldPicture(const QString& path, int threshold)
{
    if (threshold <= 0) return false;
    if (!QFileInfo(path).isFile()) return false;
    const GreyImage picture = loadFieldPicture(path);
    if (picture.isNull()) return false;
    return isBlankField(picture, threshold);
}

} // namespace vendrel::fields
