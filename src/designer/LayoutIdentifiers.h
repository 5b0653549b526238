#pragma once

#include "platform/Error.h"
#include "platform/db/Connection.h"

#include <functional>

namespace vendrel {

// Layout identifiers: the installation's site code followed by a serial of
// three digits, 001 to 999 (site code x 1000 + serial). The prefix of an
// identifier is its first four digits when written with seven.
namespace LayoutIds {

constexpr int StandardPrefix = 112; // layouts of the layout server: duplicated, never opened
constexpr int MaxSerial = 999;

int prefixOf(qint64 sheetId);
qint64 firstOfSite(int siteCode); // site code x 1000 + 1
qint64 lastOfSite(int siteCode);  // site code x 1000 + 999

// Takes a new identifier of the site and writes the layout's first row
// with it (insert), all in one transaction that holds the database's write
// lock from the search to the commit, so that two stations never give out
// one number; inside a caller's transaction, that one must be immediate.
// The identifier is one above the highest the site has ever given (its
// layouts and the record kept of numbers given, so that a deleted layout's
// number, whose value databases and templates may remain, is never given
// again), and at least the site's first. A site past serial 999 is refused.
Result<qint64> insertNewLayout(const Connection& db, int siteCode,
                               const std::function<Status(qint64)>& insert);

// Remembers that the identifier was given (a layout deleted, for example),
// when it is the site's highest so far.
Status rememberGivenId(const Connection& db, qint64 sheetId);

} // namespace LayoutIds
} // namespace vendrel
