#pragma once

#include "platform/Error.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <vector>

namespace vendrel::office {

// The tables of a word-processing document (.docx): what documents that keep
// one record per table row (question documents) need to be read and written
// without a word processor.

// A picture inside a cell: its bytes as stored in the package and the
// package part they came from ("word/media/image1.png").
struct DocxImage
{
    QString partName;
    QByteArray bytes;
};

struct DocxCell
{
    QStringList paragraphs; // the text of each paragraph, tabs as "\t", line breaks as "\n"
    std::vector<DocxImage> images;

    // The cell's text: its paragraphs, one a line.
    QString text() const;
    // The cell's text as a word processor hands it out: the paragraphs each
    // ended by CR (13) and the end-of-cell mark (7) after the last.
    QString wordText() const;
};

struct DocxTableRow
{
    std::vector<DocxCell> cells;
};

struct DocxTable
{
    // Columns of the table's grid (w:tblGrid), or of its widest row (a cell
    // counted by the grid columns it spans) where that is wider. A cell
    // spanning several grid columns is one cell of its row.
    int columnCount = 0;
    std::vector<DocxTableRow> rows;
};

// Reads the top-level tables of the document body, in document order. Text
// and pictures of tables nested in a cell belong to that cell. Fails for a
// document whose text, tables and pictures (each read once, however many
// cells show it) cost more memory than its size allows
// (documentMemoryBudget), or whose parts inflate beyond the package limits.
Result<std::vector<DocxTable>> readDocxTables(const QString& path);

// Writes a document of one heading paragraph (left out when empty) followed
// by the tables, each cell with its paragraphs and its pictures (PNG or
// JPEG bytes, shown at their pixel size up to the page width). The file is
// replaced only when complete.
Status writeDocxTables(const QString& path, const QString& heading, const std::vector<DocxTable>& tables);

} // namespace vendrel::office
