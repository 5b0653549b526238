#pragma once

#include "platform/Error.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <utility>

namespace vendrel::office {

// One row of a table of the document body.
struct DocxCopiedRow
{
    int table = 0; // the table's number among the body's tables, from 1
    int row = 0;   // the row's number in its table, from 1
    QStringList cellTexts;
    QString xml; // the row element as it stands in the document
};

// One table of the document body (tables inside cells belong to their cell).
struct DocxCopiedTable
{
    int number = 0;
    int columnCount = 0;   // the columns of its grid, or of its widest row
    QString propertiesXml; // its table properties and grid, as they stand
    QList<DocxCopiedRow> rows;
};

// Page set-up of a document written by withTableRows, in twentieths of a point.
struct DocxPageFrame
{
    int pageWidth = 12240, pageHeight = 15840;
    bool landscape = false;
    int topMargin = 1440, rightMargin = 1440, bottomMargin = 1440, leftMargin = 1440;
};

// A .docx package read for its tables: every part of the package, and the
// tables of the document body with the text of each cell. A package that
// is not a zip archive (an old binary .doc, for instance) is refused.
class DocxTablesDocument
{
public:
    static Result<DocxTablesDocument> load(const QString& path);

    const QList<DocxCopiedTable>& tables() const { return m_tables; }

    // A copy of the package whose body is one table made of these rows, in
    // this order (formatted as the first row's table), followed by the page
    // set-up. Styles, pictures and every other part are kept, so rows that
    // show pictures or numbering show them as before.
    Result<QByteArray> withTableRows(const QList<DocxCopiedRow>& rows, const DocxPageFrame& page) const;
    Status saveWithTableRows(const QString& path, const QList<DocxCopiedRow>& rows,
                             const DocxPageFrame& page) const;

private:
    QList<std::pair<QString, QByteArray>> m_parts;
    QString m_documentXml;
    qsizetype m_bodyContentStart = 0; // just after the body's start tag
    QList<DocxCopiedTable> m_tables;
};

} // namespace vendrel::office
