#pragma once

#include "platform/db/Recordset.h"

#include <QString>

#include <optional>

namespace vendrel {

struct RunState;

// A report template found in the program's REPORTS folder.
struct ReportTemplateFile
{
    QString reportName; // the name it is known by: "<site code>_<name>" for a site variant
    QString path;
};

// The list, in the folder of shipped templates, of the SHA-256 of every
// version of them that has shipped: "<hex>  <name>.json" a line.
inline constexpr const char* ShippedVersionsFile = "SHIPPED-VERSIONS.sha256";

// Where the template of a report name lies: <folder><name>.json.
QString reportTemplatePath(const QString& reportFolder, const QString& reportName);

// The template of a report name: the site variant "<siteCode>_<name>" when
// it exists, else the template of the name itself. A template that ships
// with the program and is missing from the folder is copied there first
// (so an operator can change it); a copy that is byte for byte an earlier
// shipped version of it (listed in the shipped folder's ShippedVersionsFile)
// is replaced by the current one, a changed copy is kept. Empty when there is neither, or when the
// name could reach outside the folder.
std::optional<ReportTemplateFile> findReportTemplate(const QString& reportFolder, const QString& siteCode,
                                                     const QString& reportName, const QString& shippedFolder);

// The site code as template names carry it: the number without leading zeros.
QString siteCodeText(const RunState& state);

// A file or folder name made from an identifier: characters that could
// reach another folder or that file systems refuse become "_".
QString safeFileName(const QString& identifier);

// Writes the column list of a recordset to <folder>TTX/<name>.TTX, one line
// per column: name, a tab and the kind of its values (Text, Number, Date),
// so that whoever edits a template sees what the data holds. False (after
// the message) when it cannot be written; nothing is done for an empty name.
bool writeFieldDefinitionFile(const QString& reportFolder, const QString& reportName, const Recordset& rs,
                              QString* failure = nullptr);

} // namespace vendrel
