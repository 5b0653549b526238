#pragma once

#include <QString>

#include <optional>
#include <vector>

namespace vendrel {

// The designer's fixed lists of code and name: block kinds, read types of
// each kind, bubble shapes, page presets and label alignments. The codes
// are what layouts store; the names are what the operator sees.
struct DesignerListEntry
{
    qint64 code = 0;
    QString name;
};

struct DesignerList
{
    std::vector<DesignerListEntry> entries;
    qint64 defaultCode = 0; // chosen after a fill; a code no entry has chooses nothing

    // The entry a fill chooses, or none ("QUESTION" and "ALIGN" start empty).
    std::optional<DesignerListEntry> defaultEntry() const;
    // The row of a code, or -1.
    int rowOf(qint64 code) const;
};

// The list of a list code: "BLOCK", "QUESTION", "BLK", "QUE", "KEY",
// "KEY1", "SHAPE", "NEW" or "ALIGN", compared exactly; any other code
// gives an empty list.
DesignerList designerList(const QString& listCode);

} // namespace vendrel
