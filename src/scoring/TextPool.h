#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QString>

namespace vendrel::scoring {

// The texts of the records read, each distinct one converted once: a test's
// millions of records hold a few hundred distinct question numbers, answers
// and results, and the records share them.
class TextPool
{
public:
    QString text(QByteArrayView utf8)
    {
        if (utf8.isNull()) return {};
        // Looked up without copying the engine's bytes.
        const QByteArray probe = QByteArray::fromRawData(utf8.data(), utf8.size());
        const auto it = m_texts.constFind(probe);
        if (it != m_texts.constEnd()) return *it;
        const QString text = utf8.isEmpty() ? QString(0, QChar()) : QString::fromUtf8(utf8);
        m_texts.insert(QByteArray(utf8.data(), utf8.size()), text);
        return text;
    }

private:
    QHash<QByteArray, QString> m_texts;
};

} // namespace vendrel::scoring
