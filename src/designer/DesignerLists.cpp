/*
 * Supplies the designer's fixed choice lists, built afresh by designerList on each call and
 * returned by value, so a caller may change its copy. A list carries its entries in display order
 * and a default code, which defaultEntry looks up through rowOf. Codes have a meaning only within
 * their list: 1 is "DUZ NUMERIC" in "BLK" but "DUZ NUMERIC INTEGER" in "QUE".
 */
#include "designer/DesignerLists.h"

#include "designer/LayoutDocument.h"

namespace vendrel {

namespace {

// The default code of 0 selects "BLOCK" in the "BLOCK" list, but nothing in "QUESTION", whose only
// code is 1.
DesignerList listOf(std::initializer_list<DesignerListEntry> entries, qint64 defaultCode = 0)
{
    return DesignerList{std::vector<DesignerListEntry>(entries), defaultCode};
}

DesignerListEntry entry(qint64 code, const char* name)
{
    return {code, QString::fromLatin1(name)};
}

} // namespace

std::optional<DesignerListEntry> DesignerList::defaultEntry() const
{
    const int row = rowOf(defaultCode);
    if (row < 0) return std::nullopt;
    return entries[size_t(row)];
}

int DesignerList::rowOf(qint64 code) const
{
    // The row is the place in display order, not the code: in "BLK" code 8 is in row 3. Should a
    // code occur twice, the first row wins.
    for (size_t i = 0; i < entries.size(); ++i)
        if (entries[i].code == code) return int(i);
    return -1;
}

DesignerList designerList(const QString& listCode)
{
    if (listCode == QLatin1String("BLOCK"))
        return listOf({entry(0, "BLOCK"), entry(2, "FORM ID"), entry(3, "SORTER")});
    if (listCode == QLatin1String("QUESTION")) return listOf({entry(1, "QUESTION")});
    if (listCode == QLatin1String("BLK"))
        return listOf({entry(0, "DUZ GENERAL"), entry(1, "DUZ NUMERIC"), entry(2, "DUZ X-MATRIX"),
                       entry(8, "DUZ Y-MATRIX"), entry(3, "DUZ ALPHA NUMERIC"), entry(4, "OCR"),
                       entry(41, "ICR ALPHABET"), entry(42, "ICR ALPHANUM"), entry(45, "ICR CUSTOM"),
                       entry(5, "PICTURE"), entry(6, "BARCODE"), entry(10, "DUZ LITHO CODE"),
                       entry(7, "HEADER"), entry(90, "LABEL"), entry(91, "IMAGE")});
    if (listCode == QLatin1String("QUE"))
        return listOf({entry(0, "DUZ GENERAL"), entry(1, "DUZ NUMERIC INTEGER"),
                       entry(11, "DUZ NUMERIC DECIMAL"), entry(4, "OCR"), entry(45, "ICR CUSTOM"),
                       entry(2, "DUZ X-MATRIX"), entry(8, "DUZ Y-MATRIX")});
    // Both key lists pass 1 as their default, so they start on "DUZ NUMERIC" instead of their
    // first entry.
    if (listCode == QLatin1String("KEY1"))
        return listOf({entry(0, "DUZ GENERAL"), entry(1, "DUZ NUMERIC"), entry(4, "OCR"),
                       entry(45, "ICR CUSTOM"), entry(6, "BARCODE")},
                      1);
    if (listCode == QLatin1String("KEY"))
        return listOf({entry(0, "DUZ GENERAL"), entry(1, "DUZ NUMERIC"), entry(3, "DUZ ALPHA NUMERIC"),
                       entry(4, "OCR"), entry(41, "ICR ALPHABET"), entry(42, "ICR ALPHANUM"),
                       entry(45, "ICR CUSTOM"), entry(6, "BARCODE"), entry(10, "DUZ LITHO CODE")},
                      1);
    if (listCode == QLatin1String("SHAPE")) return listOf({entry(0, "CIRCLE"), entry(2, "BOX")});
    // The entries come from pagePresets, so a change to the presets shows up here by itself. The
    // default code stays 0 and selects a preset only if one has that code.
    if (listCode == QLatin1String("NEW")) {
        DesignerList presets;
        for (const PagePreset& p : pagePresets())
            presets.entries.push_back({p.code, p.text});
        return presets;
    }
    if (listCode == QLatin1String("ALIGN"))
        return listOf({entry(2064, "Top - Left"), entry(2065, "Top - Center"), entry(2066, "Top - Right"),
                       entry(2068, "Middle - Left"), entry(2069, "Middle - Center"),
                       entry(2070, "Middle - Right"), entry(2072, "Bottom - Left"),
                       entry(2073, "Bottom - Center"), entry(2074, "Bottom - Right")});
    // An unknown code is no error: the caller gets no entries and a default that selects nothing.
    return {};
}

} // namespace vendrel
