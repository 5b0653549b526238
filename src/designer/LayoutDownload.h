#pragma once

#include "designer/LayoutServerAccess.h"
#include "designer/LayoutUpload.h"
#include "layout/export/ExportSupport.h"
#include "platform/db/Connection.h"

#include <QString>

#include <optional>

namespace vendrel {

// The identifiers an operator typed for a download, tidied: ",," becomes
// "," once from left to right, blanks around the text go, every piece that
// is not empty is read as a leading number (blanks skipped, letters give 0)
// and written back without leading zeros; the pieces joined with ",".
// "  12,,abc, 0034 ,5.5" gives "12,0,34,5.5"; ",,," gives "" (all layouts).
QString tidyTypedLayoutIds(const QString& typed);

// Which layouts of the server a download takes.
enum class LayoutSource
{
    Standard, // the standard templates (prefix 112)
    Own       // the installation's own (prefix = site code)
};

// What the local layouts not on the server become.
enum class LocalLayouts
{
    Keep,      // the designer's buttons and the station's download
    ReplaceAll // the support menu's download: the local layouts are the server's afterwards
};

struct DownloadRequest
{
    LayoutSource source = LayoutSource::Own;
    int siteCode = 1000;
    // Identifiers as tidyTypedLayoutIds gives them; empty for every
    // layout of the prefix. With a list the layouts of prefix 101 count too.
    QString ids;
    LocalLayouts local = LocalLayouts::Keep;
};

constexpr int StandardTemplatePrefix = 112;
constexpr int FurtherStandardPrefix = 101;

// Downloads layouts from the layout server into the data database, each
// replacing the local layout of its identifier whole, in one local
// transaction per layout (with ReplaceAll one transaction that also empties
// every local layout once the server has answered: sheet rows, blocks and
// settings rows; the printed elements stay until a layout of their number
// replaces them).
// On the way a server type above 99 becomes 1, an old-format layout (type
// 0) is converted (convertOldFormatLayout), a SHEETDPI without ";" becomes
// "10,10,10,10;7,7;1" and bubble shape 1 becomes 0. Local layouts changed
// later than the server's copy (DTMODIF) are listed and the operator
// confirms before anything is written. The download stamps are set on the
// server only after the local copy committed. A failure rolls back the
// layout in hand, stops the download and is told.
ExchangeOutcome downloadLayouts(const Connection& local, const LayoutServerSettings& server,
                                const DownloadRequest& request, LayoutOperator& who,
                                ProgressObserver* layoutProgress = nullptr,
                                ProgressObserver* rowProgress = nullptr);

// The download of the designer's buttons DOWNLOAD TEMPLATES and DOWNLOAD MY
// SHEETS, from what the operator typed in the input box (empty after
// Cancel): without identifiers the operator confirms that all layouts are
// downloaded; none when the operator declines.
std::optional<DownloadRequest> typedDownloadRequest(LayoutSource source, const QString& typedIds,
                                                    int siteCode, LayoutOperator& who);

// Converts a layout of the old format (type 0) in place: bubbles 70 x 70,
// spacing and block positions three times the stored values, the sheet's
// width and height in cells of the new spacing (less one), type 2 and the
// margins "10,10,10,10;7,7;1". A layout without a spacing is left as it is
// and logged.
Status convertOldFormatLayout(const Connection& db, qint64 sheetId);

} // namespace vendrel
