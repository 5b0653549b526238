#pragma once

#include "export/ExportText.h"
#include "platform/ProgressObserver.h"
#include "platform/XmlText.h"
#include "platform/db/Recordset.h"

namespace vendrel::exports {

// The file name the XML export takes in the data folder when none is given.
inline const QString DefaultXmlFileName = QStringLiteral("EXPORTDATA.xml");

// Writes the rows of `rs` as an XML document to `path` (replacing an
// existing file only once the new one is complete): root DATAROOT, one DATA
// element per row holding one element per column that is not binary, named
// exportFieldName(column, 0), its text the value's text without leading and
// trailing blanks (empty for Null). Characters that XML 1.0 does not allow
// are left out. A column whose element name comes out empty or is no XML
// name fails the export, naming the column, before anything is written.
// No rows: NothingToWrite and no file.
Result<ExportOutcome> writeXml(const Recordset& rs, const QString& path, ProgressObserver& progress);

using vendrel::xmlSafeText;

} // namespace vendrel::exports
