#pragma once

#include "platform/Error.h"

#include <QString>

namespace vendrel::report {

class ReportDocument;

// Writes pages first to last (1-based, both included; cut to the report's
// pages) of a report to a PDF file. The file appears whole or not at all.
Status writeReportPdf(ReportDocument& doc, const QString& filePath, int firstPage = 1, int lastPage = 0);

} // namespace vendrel::report
