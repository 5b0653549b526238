/*
 * Reads the document from disk on each call and narrows it by successive searches: heading,
 * opening fence, closing fence.
 */
#include "support/DocumentedBlock.h"

#include <QFile>

namespace vendrel::test {

QString documentedBlock(const QString& document, const QString& heading, const QString& language)
{
    QFile file(QStringLiteral(VENDREL_DOCS_DIR "/") + document);
    if (!file.open(QIODevice::ReadOnly)) return {};
    const QString text = QString::fromUtf8(file.readAll());
    const qsizetype section = text.indexOf(heading);
    if (section < 0) return {};
    // The newline belongs to the fence, so asking for "js" does not stop at a "json" block.
    const QString fence = QStringLiteral("```") + language + QLatin1Char('\n');
    const qsizetype start = text.indexOf(fence, section);
    if (start < 0) return {};
    const qsizetype begin = start + fence.size();
    const qsizetype end = text.indexOf(QStringLiteral("```"), begin);
    return end < 0 ? QString() : text.mid(begin, end - begin);
}

} // namespace vendrel::test
