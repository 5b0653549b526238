#pragma once

#include <QString>

namespace vendrel::office {

// The XML namespaces of the parts of a word-processing package.
inline const QString nsW = QStringLiteral("http://schemas.openxmlformats.org/wordprocessingml/2006/main");
inline const QString nsR =
    QStringLiteral("http://schemas.openxmlformats.org/officeDocument/2006/relationships");
inline const QString nsWp =
    QStringLiteral("http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing");
inline const QString nsA = QStringLiteral("http://schemas.openxmlformats.org/drawingml/2006/main");
inline const QString nsPic = QStringLiteral("http://schemas.openxmlformats.org/drawingml/2006/picture");
inline const QString nsMc = QStringLiteral("http://schemas.openxmlformats.org/markup-compatibility/2006");
inline const QString nsWps =
    QStringLiteral("http://schemas.microsoft.com/office/word/2010/wordprocessingShape");
inline const QString nsWpg =
    QStringLiteral("http://schemas.microsoft.com/office/word/2010/wordprocessingGroup");

// The same two of a Strict Open XML document ("Strict Open XML Document"),
// whose elements and attributes are those of the transitional ones.
inline const QString nsWStrict = QStringLiteral("http://purl.oclc.org/ooxml/wordprocessingml/main");
inline const QString nsRStrict = QStringLiteral("http://purl.oclc.org/ooxml/officeDocument/relationships");

} // namespace vendrel::office
