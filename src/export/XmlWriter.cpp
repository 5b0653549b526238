/*
 * Turns a recordset into an XML document in two passes: first the columns are chosen and their
 * element names checked, then the rows are streamed through QXmlStreamWriter into a QSaveFile.
 * Only commitWholeFile at the end puts the result in place, so each earlier return leaves a file
 * already at the path as it was.
 */
#include "export/XmlWriter.h"

#include "export/SafeFileReplace.h"
#include "platform/WholeFile.h"

#include <QSaveFile>
#include <QXmlStreamWriter>

namespace vendrel::exports {

namespace {

// The gaps in the ranges are meant: 0xD7 and 0xF7, for example, are the multiplication and
// division signs, which no XML name may hold.
bool isNameStart(char32_t c)
{
    return c == ':' || (c >= 'A' && c <= 'Z') || c == '_' || (c >= 'a' && c <= 'z') ||
           (c >= 0xC0 && c <= 0xD6) || (c >= 0xD8 && c <= 0xF6) || (c >= 0xF8 && c <= 0x2FF) ||
           (c >= 0x370 && c <= 0x37D) || (c >= 0x37F && c <= 0x1FFF) || (c >= 0x200C && c <= 0x200D) ||
           (c >= 0x2070 && c <= 0x218F) || (c >= 0x2C00 && c <= 0x2FEF) || (c >= 0x3001 && c <= 0xD7FF) ||
           (c >= 0xF900 && c <= 0xFDCF) || (c >= 0xFDF0 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0xEFFFF);
}

bool isNameChar(char32_t c)
{
    return isNameStart(c) || c == '-' || c == '.' || (c >= '0' && c <= '9') || c == 0xB7 ||
           (c >= 0x300 && c <= 0x36F) || (c >= 0x203F && c <= 0x2040);
}

// Works on whole code points, as the two halves of a surrogate pair would fit none of the ranges.
// "A-1" passes, "1A" fails on its first character.
bool isXmlName(const QString& name)
{
    const QList<uint> points = name.toUcs4();
    if (points.isEmpty() || !isNameStart(points.front())) return false;
    for (uint c : points)
        if (!isNameChar(c)) return false;
    return true;
}

} // namespace

Result<ExportOutcome> writeXml(const Recordset& source, const QString& path, ProgressObserver& progress)
{
    Recordset rs = source.clone();
    const int total = rs.recordCount();
    if (total <= 0) return ExportOutcome::NothingToWrite;

    struct Column
    {
        // The position in the recordset, which differs from the one in the list once a binary
        // field is skipped: with field 1 binary, the second entry has index 2.
        int index;
        QString element;
    };
    std::vector<Column> columns;
    for (int c = 0; c < rs.fieldCount(); ++c) {
        if (isBinaryField(rs.field(c).type)) continue;
        const QString element = exportFieldName(rs.fieldName(c), 0);
        if (!isXmlName(element))
            return Error(-1,
                         QStringLiteral("The column \"%1\" gives no XML element name.").arg(rs.fieldName(c)));
        columns.push_back({c, element});
    }

    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return cannotWrite(path, file.errorString());
    QXmlStreamWriter xml(&file);
    const QString cr(QLatin1Char('\r'));
    // Written as a processing instruction to get single quotes; writeStartDocument would put
    // double ones.
    xml.writeProcessingInstruction(QStringLiteral("xml"), QStringLiteral("version='1.0' encoding='UTF-8'"));
    xml.writeStartElement(QStringLiteral("DATAROOT"));
    xml.writeCharacters(cr);
    int done = 0;
    for (rs.moveFirst(); !rs.eof(); rs.moveNext()) {
        xml.writeCharacters(QStringLiteral("\t"));
        xml.writeStartElement(QStringLiteral("DATA"));
        xml.writeCharacters(cr);
        for (const Column& col : columns) {
            xml.writeCharacters(QStringLiteral("\t\t"));
            // The stream writer escapes "<" and "&" by itself, but forbidden characters must be
            // gone before it gets the text.
            xml.writeTextElement(col.element, xmlSafeText(trimBlanks(exportValueText(rs.value(col.index)))));
            xml.writeCharacters(cr);
        }
        xml.writeCharacters(QStringLiteral("\t"));
        xml.writeEndElement();
        xml.writeCharacters(cr);
        progress.progress(++done, total, QString());
        // Asked after each full row, the last one included: a stop at that point still ends
        // without a new file.
        if (progress.stopRequested()) return exportStopped();
    }
    xml.writeEndElement();
    xml.writeEndDocument();
    // The writer keeps its error state, so one test here covers the writes of all rows before the
    // commit.
    if (xml.hasError()) return cannotWrite(path, file.errorString());
    if (Status s = commitWholeFile(file); !s) return s.error();
    return ExportOutcome::Written;
}

} // namespace vendrel::exports
