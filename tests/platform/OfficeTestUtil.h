#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QXmlStreamAttributes>

#include <vector>

namespace vendrel::test {

// The parts of a zip archive, read back for checking what was written.
struct ZipContents
{
    QString error; // empty when the archive could be read
    QStringList names;
    QMap<QString, QByteArray> parts;
    bool ok() const { return error.isEmpty(); }
};

ZipContents readZip(const QByteArray& bytes);
ZipContents readZipFile(const QString& path);

// A parsed XML element with its namespace, attributes, text and children.
struct XmlNode
{
    QString ns, name;
    QXmlStreamAttributes attributes;
    QString text; // character data directly inside the element
    std::vector<XmlNode> children;

    QString attr(const QString& attrName) const { return attributes.value(attrName).toString(); }
    QString attr(const QString& attrNs, const QString& attrName) const
    {
        return attributes.value(attrNs, attrName).toString();
    }
    // The first child of that local name, or null.
    const XmlNode* child(const QString& localName) const;
    // Every element below this one (depth first, document order) of that local name.
    std::vector<const XmlNode*> findAll(const QString& localName) const;
    const XmlNode* findFirst(const QString& localName) const;
};

// Parses a whole document; `error` receives the reader's message on failure.
XmlNode parseXml(const QByteArray& xml, QString* error);

// One floating drawing of a WordprocessingML body, read without building a
// tree (documents with thousands of shapes): its name, its offsets from the
// page and its extent in EMU, and the texts of its runs.
struct DrawingAnchor
{
    QString name;
    QString horizontalFrom, verticalFrom;
    qint64 left = 0, top = 0, width = 0, height = 0;
    QStringList texts;
};
std::vector<DrawingAnchor> readAnchors(const QByteArray& documentXml, QString* error);

} // namespace vendrel::test
