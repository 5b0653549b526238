#pragma once

#include <QString>
#include <QStringList>

#include <functional>

namespace vendrel {

// Where the messages of the image libraries (FreeImage, libtiff) go. The
// program routes them to its debug log; without a sink they are dropped.
// Nothing of them ever reaches the console. The sink is called on the
// thread that loads or saves, so it must be safe to call from any thread.
using ImageMessageSink = std::function<void(const QString& message)>;
void setImageMessageSink(ImageMessageSink sink);

// Installs the FreeImage and libtiff message handlers (once per process).
// Every loading and saving function of this library calls it first.
void installImageMessageHandlers();

// Collects, while it lives, the messages the image libraries raise on this
// thread, so that a load can tell a damaged file from a good one.
class ImageMessageCapture
{
public:
    ImageMessageCapture();
    ~ImageMessageCapture();
    ImageMessageCapture(const ImageMessageCapture&) = delete;
    ImageMessageCapture& operator=(const ImageMessageCapture&) = delete;

    const QStringList& messages() const { return m_messages; }
    bool contains(const QString& text) const;
    // The first message from the `from`th on in which a decoder says that
    // data is missing or damaged: libjpeg's "Corrupt JPEG data" and
    // "Premature end of JPEG file", libtiff's decoders (a fax page ending
    // before its rows, a bad code, a strip not ending as it should, a strip
    // that could not be read whole), FreeImage's "Image may be incomplete".
    // Empty when none does.
    QString damageReported(qsizetype from = 0) const;

private:
    friend void deliverImageMessage(const QString& message);
    QStringList m_messages;
    ImageMessageCapture* m_outer;
};

} // namespace vendrel
