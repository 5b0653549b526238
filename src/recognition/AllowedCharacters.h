#pragma once

#include <QString>

#include <map>
#include <optional>
#include <utility>

namespace vendrel {

// The characters a custom hand-printed box (block type 45) or a header box
// (type 7) lets the character engine return, per page and block, as the
// layout's block value list rows (T000MASTER, MSTID 613) hold them.
class AllowedCharacters
{
public:
    // The list used when a block has none or an empty one.
    static QString defaultList() { return QStringLiteral("0,1,2,3,4,5,6,7,8,9"); }

    // Records the list of one block; std::nullopt (no list row, or a Null
    // DESCR) is kept as the empty list. A later entry for the same page and
    // block replaces the earlier one.
    void set(qint64 sheetId, const QString& blockId, const std::optional<QString>& list)
    {
        m_lists[{sheetId, blockId}] = list.value_or(QString());
    }

    // The list of a block: its own when not empty, the default list otherwise
    // (also for a block that was never recorded).
    QString forBlock(qint64 sheetId, const QString& blockId) const
    {
        const auto it = m_lists.find({sheetId, blockId});
        return it == m_lists.end() || it->second.isEmpty() ? defaultList() : it->second;
    }

    bool contains(qint64 sheetId, const QString& blockId) const
    {
        return m_lists.count({sheetId, blockId}) > 0;
    }
    std::size_t size() const { return m_lists.size(); }

private:
    std::map<std::pair<qint64, QString>, QString> m_lists;
};

} // namespace vendrel
