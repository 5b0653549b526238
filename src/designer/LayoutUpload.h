#pragma once

#include "designer/LayoutServerAccess.h"
#include "layout/export/ExportSupport.h"
#include "platform/db/Connection.h"

#include <QString>

#include <optional>

namespace vendrel {

// How an exchange with the layout server ended.
enum class ExchangeOutcome
{
    Done,     // written, and the operator told so
    Refused,  // nothing to exchange, or a locked layout: told, nothing written
    Declined, // the operator answered No: nothing written
    Failed    // the server could not be reached or a statement failed: told, nothing of the layout in hand
              // written
};

struct LayoutUploadRequest
{
    std::optional<qint64> sheetId; // the layout chosen in the list; none: "SELECT SHEET LAYOUT FIRST!"
    QString listText;              // the list's text of it ("id-title"), for the closing notice
    bool lock = false;             // "Lock on Upload"
    int siteCode = 1000;
};

// Uploads one of the installation's own designer layouts (type 1, prefix
// = site code) to the layout server: its sheet row (without the stamps,
// which the server sets: the first upload fills UPTM1/UPIP1 and every
// upload UPTM2/UPIP2), its blocks, printed elements and settings rows 611
// to 613 (a Null CRIT1 to CRIT3 as 0), replacing the server's copy whole.
// With lock the server's copy gets type 101 and no later upload overwrites
// it. The lock test and the writing run in one server transaction that
// holds the layout's row, so that two uploads cannot both pass the test;
// the stamps are copied into the local row after it committed. The
// operator confirms first; every outcome is told. On Done the window
// clears "Lock on Upload".
ExchangeOutcome uploadLayout(const Connection& local, const LayoutServerSettings& server,
                             const LayoutUploadRequest& request, LayoutOperator& who,
                             ProgressObserver* layoutProgress = nullptr,
                             ProgressObserver* rowProgress = nullptr);

} // namespace vendrel
