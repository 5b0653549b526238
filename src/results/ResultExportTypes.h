#pragma once

#include "platform/Error.h"
#include "platform/ProgressObserver.h"
#include "platform/db/Connection.h"
#include "results/ResultsSettings.h"

#include <QString>

#include <cstdint>
#include <initializer_list>
#include <span>

namespace vendrel::results {

struct ResultExportRequest;
struct ResultExportOutcome;

// Which export options a chosen export type enables.
struct ExportOptionsEnabled
{
    bool attachFormData = false;
    bool exportSheets = false;
    bool blueprint = false;
};

// The report kinds as a set of bits.
constexpr std::uint16_t kindSet(std::initializer_list<int> kinds)
{
    std::uint16_t set = 0;
    for (int kind : kinds)
        set |= std::uint16_t(1u << kind);
    return set;
}

// One result export type: what the export-type list shows, which report
// kinds offer it, which options it enables and what builds and writes it.
// The one list of them is resultExportTypes(); the choice list, the options
// and the export run all read it.
struct ResultExportType
{
    int id = 0; // its bound value in the export-type list
    // Shown after the export format's name ("- Test Summary" gives "EXCEL- Test Summary");
    // a database file of its own shows it whole.
    const char* caption = "";
    // Writes a database file of its own whatever the format: captioned as it
    // stands and not offered when the format is Access already.
    bool ownDatabaseFile = false;
    std::uint16_t reportKinds = 0; // bit k: report kind k ("0" to "9") offers it (kindSet)
    ExportOptionsEnabled options;
    Result<ResultExportOutcome> (*build)(const Connection& db, const ResultExportRequest& request,
                                         ProgressObserver& progress) = nullptr;

    // The caption the list shows in an export format.
    QString captionIn(ExportFormat format) const;
    bool offeredFor(int reportKind, ExportFormat format) const;
};

// Every export type, in the order the export-type list shows them.
std::span<const ResultExportType> resultExportTypes();
// The type with this bound value, or nullptr.
const ResultExportType* findResultExportType(int id);

} // namespace vendrel::results
