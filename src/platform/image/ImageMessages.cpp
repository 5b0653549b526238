/*
 * Routes the text that FreeImage and libtiff report through their callbacks to one sink for the
 * whole process and to a capture living on the reporting thread. The callbacks turn each message
 * into a line that starts with the library's name and pass it to deliverImageMessage. The sink is
 * shared between threads under a mutex, while the active capture is a thread-local pointer and
 * needs no lock. damageReported later recognises libtiff's lines by the prefix built here, so the
 * two must change together.
 */
#include "platform/image/ImageMessages.h"

#include <FreeImage.h>
#include <tiffio.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <mutex>

namespace vendrel {

void deliverImageMessage(const QString& message);

namespace {

std::mutex sinkMutex;
ImageMessageSink currentSink;
// The innermost capture alive on this thread, or null; outer ones are reached through m_outer.
thread_local ImageMessageCapture* activeCapture = nullptr;

void freeImageMessage(FREE_IMAGE_FORMAT format, const char* message)
{
    const char* name = format == FIF_UNKNOWN ? nullptr : FreeImage_GetFormatFromFIF(format);
    QString text = QString::fromLocal8Bit(message ? message : "");
    if (name)
        text = QStringLiteral("FreeImage %1: %2").arg(QString::fromLatin1(name), text);
    else
        text = QStringLiteral("FreeImage: ") + text;
    deliverImageMessage(text);
}

QString formatTiffMessage(const char* kind, const char* module, const char* format, va_list args)
{
    // A longer message is cut at 1023 bytes and still ends in a null.
    char buffer[1024];
    std::vsnprintf(buffer, sizeof buffer, format, args);
    QString text = QStringLiteral("libtiff %1: ").arg(QLatin1String(kind));
    if (module) text += QString::fromLocal8Bit(module) + QStringLiteral(": ");
    return text + QString::fromLocal8Bit(buffer);
}

void tiffError(const char* module, const char* format, va_list args)
{
    // FreeImage asks libtiff about every EXIF tag it knows whenever it touches
    // a TIFF; libtiff 4.5 answers each with an "unknown tag" error that says
    // nothing about the file. Those are dropped here.
    if (module && qstrcmp(module, "TIFFFieldWithTag") == 0) return;
    deliverImageMessage(formatTiffMessage("error", module, format, args));
}

void tiffWarning(const char* module, const char* format, va_list args)
{
    deliverImageMessage(formatTiffMessage("warning", module, format, args));
}

} // namespace

void deliverImageMessage(const QString& message)
{
    // Only the innermost capture receives the message; an outer one misses what is raised while a
    // nested one lives.
    if (activeCapture) activeCapture->m_messages.append(message);
    // The sink is copied under the lock and called after it is released, so a slow sink does not
    // hold up other threads and one that calls setImageMessageSink does not deadlock.
    ImageMessageSink sink;
    {
        std::lock_guard lock(sinkMutex);
        sink = currentSink;
    }
    if (sink) sink(message);
}

void setImageMessageSink(ImageMessageSink sink)
{
    installImageMessageHandlers();
    std::lock_guard lock(sinkMutex);
    currentSink = std::move(sink);
}

void installImageMessageHandlers()
{
    static std::once_flag once;
    std::call_once(once, [] {
        FreeImage_SetOutputMessage(freeImageMessage);
        TIFFSetErrorHandler(tiffError);
        TIFFSetWarningHandler(tiffWarning);
    });
}

ImageMessageCapture::ImageMessageCapture() : m_outer(activeCapture)
{
    activeCapture = this;
}

ImageMessageCapture::~ImageMessageCapture()
{
    // Captures must end in the reverse order of their creation and on the same thread, as local
    // variables do; otherwise activeCapture would point to a destroyed object.
    activeCapture = m_outer;
}

bool ImageMessageCapture::contains(const QString& text) const
{
    for (const QString& m : m_messages)
        if (m.contains(text)) return true;
    return false;
}

namespace {

// libtiff names the function that raised a message; these read and decode
// pixels, while the directory's readers only say what they made of a tag.
bool isTiffPixelReader(QStringView module)
{
    static const QLatin1String readers[] = {
        QLatin1String("TIFFReadEncoded"), QLatin1String("TIFFReadRaw"),  QLatin1String("TIFFFillStrip"),
        QLatin1String("TIFFFillTile"),    QLatin1String("TIFFReadTile"), QLatin1String("TIFFReadScanline"),
        QLatin1String("TIFFReadRGBA"),    QLatin1String("TIFFRGBA"),     QLatin1String("gtStrip"),
        QLatin1String("gtTile"),
    };
    if (module.contains(QLatin1String("Decode"))) return true;
    for (QLatin1String reader : readers)
        if (module.startsWith(reader)) return true;
    return false;
}

} // namespace

QString ImageMessageCapture::damageReported(qsizetype from) const
{
    // A negative start counts as 0, and one past the last message gives an empty result.
    for (qsizetype i = std::max<qsizetype>(from, 0); i < m_messages.size(); ++i) {
        const QString& m = m_messages[i];
        if (m.contains(QLatin1String("Corrupt JPEG data")) ||
            m.contains(QLatin1String("Premature end of JPEG file")) ||
            m.contains(QLatin1String("Image may be incomplete")))
            return m;
        for (QLatin1String level : {QLatin1String("libtiff warning: "), QLatin1String("libtiff error: ")}) {
            if (!m.startsWith(level)) continue;
            // For "libtiff error: Fax4Decode: ..." the rest starts at "Fax4Decode", and the part
            // before its first colon is tested as the module name.
            const QStringView rest = QStringView(m).mid(level.size());
            if (isTiffPixelReader(rest.left(rest.indexOf(u':')))) return m;
        }
    }
    return {};
}

} // namespace vendrel
