#pragma once

#include "designer/LayoutOperator.h"
#include "platform/Error.h"
#include "platform/db/Connection.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace vendrel {

// The title a copy is offered: the list's text of the layout ("id-title")
// with every "id-" taken out, then " Copy".
QString proposedCopyTitle(const QString& listText, qint64 sheetId);

struct DuplicateRequest
{
    std::optional<qint64> sourceId; // the chosen layout; none: "SELECT SHEET LAYOUT!"
    QString title;                  // as the operator typed it
    int siteCode = 1000;
};

// Copies a layout with its blocks, labels, pictures and settings rows
// (611 to 613) under a new identifier of the site and the title, in one
// transaction. The copy is a designer layout (type 1, old shape code 1 as
// 0) with the source's creation and change times and first upload and
// download stamps; its last upload and download stamps are empty. Apostrophes are
// taken out of the title; an empty title stops silently (none), one over 255
// characters, no chosen layout and a layout of the old format (type 0,
// whose units a copy would misread) are refused, the operator told (none).
// Gives the copy's identifier.
Result<std::optional<qint64>> duplicateLayout(const Connection& db, const DuplicateRequest& request,
                                              LayoutOperator& who);

// Deletes a layout with its blocks, labels, pictures and settings rows (611
// to 613) in one transaction, after asking the operator "DELETE SHEET
// LAYOUT [title]?". Refused, the operator told: no chosen layout, a layout
// whose answer keys a test uses (the tests named). A standard layout (prefix
// 112) has no delete icon on its tile, but the DELETE button takes it as any
// other. The reading
// template rows and value databases stay; the identifier is never given
// again. True when the layout was deleted.
Result<bool> deleteLayout(const Connection& db, std::optional<qint64> sheetId, const QString& listText,
                          LayoutOperator& who);

} // namespace vendrel
