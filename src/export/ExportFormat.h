#pragma once

namespace vendrel::exports {

// The export file formats of program setting 23 (its stored numbers).
enum class ExportFormat
{
    Csv = 0,
    Excel = 1,
    Access = 2,
    DBase3 = 3,
    DBase4 = 4,
    Xml = 5
};

} // namespace vendrel::exports
