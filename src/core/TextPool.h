#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QString>

namespace vendrel {

// The texts of the rows read, each distinct one converted once: a test's
// millions of rows hold a few hundred distinct question numbers, answers
// and results (and a few thousand form numbers), which the rows then share.
// A trimming pool keeps each text without its surrounding blanks.
class TextPool
{
public:
    explicit TextPool(bool trimmed = false) : m_trimmed(trimmed) {}

    QString text(QByteArrayView utf8)
    {
        if (utf8.isNull()) return {};
        // Looked up without copying the engine's bytes.
        const QByteArray probe = QByteArray::fromRawData(utf8.data(), utf8.size());
        const auto it = m_texts.constFind(probe);
        if (it != m_texts.constEnd()) return *it;
        QString text = utf8.isEmpty() ? QString(0, QChar()) : QString::fromUtf8(utf8);
        if (m_trimmed) text = text.trimmed();
        m_texts.insert(QByteArray(utf8.data(), utf8.size()), text);
        return text;
    }

private:
    bool m_trimmed;
    QHash<QByteArray, QString> m_texts;
};

} // namespace vendrel
