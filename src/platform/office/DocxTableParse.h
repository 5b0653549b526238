#pragma once

#include "platform/Error.h"
#include "platform/office/DocumentLimits.h"
#include "platform/office/DocxTables.h"

#include <QString>
#include <QStringList>

#include <vector>

namespace vendrel::office {

// What the walk over the document text finds of a row beyond its cells'
// text: where the row element stands in the text, and the relationship ids
// of each cell's pictures (read from the package by those who want them).
struct DocxRowSource
{
    qsizetype start = 0, end = 0; // [start, end) in the document text
    std::vector<QStringList> pictureIds;
};

struct DocxTableSource
{
    // The table's properties and grid: after its start tag, before its first row.
    qsizetype propertiesStart = 0, propertiesEnd = 0;
    std::vector<DocxRowSource> rows;
};

// The top-level tables of a document body, each with its source.
struct DocxBodyTables
{
    std::vector<DocxTable> tables; // cells without pictures: see sources
    std::vector<DocxTableSource> sources;
    qsizetype bodyContentStart = 0; // just after the body's start tag
};

// One walk over the text of word/document.xml. Fails (with the XML reader's
// reason) when the text is not well-formed, or when what it keeps of the
// tables (rows, cells, paragraphs) costs more than is left of the budget.
Result<DocxBodyTables> parseDocxBodyTables(const QString& documentXml, MemoryBudget& budget);

// The text of a part, its cost taken from the budget first.
Result<QString> documentText(const QByteArray& utf8, MemoryBudget& budget);

} // namespace vendrel::office
