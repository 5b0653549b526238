/*
 * Reads the data window's settings and the station's branch number, replacing values outside their
 * range by defaults.
 */
#include "datacheck/DataCheckSettings.h"

#include "core/ProgramSettings.h"
#include "core/StationBranch.h"
#include "platform/ProgramSettingIds.h"
#include "recognition/ReadingSettingIds.h"

namespace vendrel {

namespace {

int byteSetting(const ProgramSettings& program, int id, int fallback, Status* failure)
{
    const int value = program.number(id, fallback, failure);
    // Out-of-range values are not errors: 300 for the series digits gives 1.
    return value >= 0 && value <= 255 ? value : fallback;
}

} // namespace

Result<DataCheckSettings> loadDataCheckSettings(const Connection& dataDb)
{
    const ProgramSettings program(dataDb);
    // The four reads share this status, which is tested once after the last.
    Status failure;
    DataCheckSettings s;
    s.formIdLength = byteSetting(program, settings::FormIdLength, 0, &failure);
    s.sorterLength = byteSetting(program, settings::SorterLength, 0, &failure);
    s.seriesDigits = byteSetting(program, settings::TestSeriesDigits, 1, &failure);
    s.fileLink = byteSetting(program, settings::FileLinkInExcel, 0, &failure);
    if (!failure) return failure.error();
    return s;
}

int stationBranchId()
{
    const std::optional<StationBranch> branch = stationBranch();
    // An identifier too large for an int counts as none instead of being cut to a wrong number.
    return branch && branch->id <= 2147483647 ? int(branch->id) : 0;
}

} // namespace vendrel
