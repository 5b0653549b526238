#include "platform/image/JpegDecoder.h"

#include "platform/image/ImageLoader.h"

#include <QString>

#include <csetjmp>
#include <cstdio>
#include <vector>

// libjpeg's headers need FILE and size_t declared first.
#include <jerror.h>
#include <jpeglib.h>

namespace vendrel {

void deliverImageMessage(const QString& message);

namespace {

// libjpeg ends a failing call through its error manager; this one jumps
// back to the call's entry instead of ending the process.
struct ErrorManager
{
    jpeg_error_mgr base;
    std::jmp_buf jump;
    bool cutShort = false;
    // The first warning that data is corrupt, which libjpeg decodes past
    // (grey where the data is lost).
    QString damage;
};

QString messageOf(j_common_ptr info)
{
    char text[JMSG_LENGTH_MAX];
    (*info->err->format_message)(info, text);
    return QStringLiteral("JPEG: ") + QString::fromLocal8Bit(text);
}

[[noreturn]] void jumpBack(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<ErrorManager*>(info->err)->jump, 1);
}

// The warnings of data lost or corrupt ("Corrupt JPEG data: ...", and a
// scan sequence that is not whole): libjpeg goes on from the next restart
// marker or the end, and what it could not decode stays grey.
bool warnsOfDamage(int code, const QString& message)
{
    return code == JWRN_BOGUS_PROGRESSION || code == JWRN_NOT_SEQUENTIAL ||
           message.contains(QLatin1String("Corrupt JPEG data"));
}

void emitMessage(j_common_ptr info, int level)
{
    if (level >= 0) return; // trace messages
    auto* errors = reinterpret_cast<ErrorManager*>(info->err);
    const QString message = messageOf(info);
    if (info->err->msg_code == JWRN_JPEG_EOF) errors->cutShort = true;
    if (warnsOfDamage(info->err->msg_code, message) && errors->damage.isEmpty()) errors->damage = message;
    deliverImageMessage(message);
}

void dropMessage(j_common_ptr) {}

Error noPicture(const QString& why)
{
    return Error(ImageErrorNoPicture, why);
}

// Data missing or corrupt, found while decoding.
Error damaged(const QString& why)
{
    return Error(ImageErrorInvalidPicture, why);
}

} // namespace

struct JpegDecoder::State
{
    jpeg_decompress_struct info{};
    ErrorManager errors{};
    bool created = false;
    bool headerRead = false;
    bool started = false;
    QString failure; // what ended the decoding
};

// Every function that calls libjpeg sets the jump point first and keeps no
// object with a destructor between it and the calls, as longjmp skips them.
#define VENDREL_JPEG_GUARD(onError)                                                                          \
    if (setjmp(m->errors.jump)) {                                                                            \
        m->failure = messageOf(reinterpret_cast<j_common_ptr>(&m->info));                                    \
        onError;                                                                                             \
    }

JpegDecoder::JpegDecoder(const QByteArray& bytes) : m(std::make_unique<State>())
{
    m->info.err = jpeg_std_error(&m->errors.base);
    m->errors.base.error_exit = jumpBack;
    m->errors.base.emit_message = emitMessage;
    m->errors.base.output_message = dropMessage;
    VENDREL_JPEG_GUARD(return )
    jpeg_create_decompress(&m->info);
    m->created = true;
    jpeg_mem_src(&m->info, reinterpret_cast<const unsigned char*>(bytes.constData()),
                 static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&m->info, TRUE);
    m->headerRead = true;
}

JpegDecoder::~JpegDecoder()
{
    if (m->created) jpeg_destroy_decompress(&m->info);
}

bool JpegDecoder::supported() const
{
    if (!m->headerRead) return false;
    const J_COLOR_SPACE space = m->info.jpeg_color_space;
    return (m->info.num_components == 1 && space == JCS_GRAYSCALE) ||
           (m->info.num_components == 3 && space == JCS_YCbCr);
}

int JpegDecoder::components() const
{
    return m->headerRead ? m->info.num_components : 0;
}

Status JpegDecoder::start(int scale, Output output)
{
    if (!supported()) return noPicture(QStringLiteral("The JPEG file cannot be decoded"));
    VENDREL_JPEG_GUARD(return noPicture(m->failure))
    m->info.scale_num = 1;
    m->info.scale_denom = unsigned(scale == 2 || scale == 4 || scale == 8 ? scale : 1);
    m->info.out_color_space = output == Output::Grey ? JCS_GRAYSCALE : JCS_YCbCr;
    m->info.dct_method = JDCT_IFAST;
    m->info.do_fancy_upsampling = FALSE;
    jpeg_start_decompress(&m->info);
    m->started = true;
    return {};
}

int JpegDecoder::width() const
{
    return m->started ? int(m->info.output_width) : 0;
}

int JpegDecoder::height() const
{
    return m->started ? int(m->info.output_height) : 0;
}

int JpegDecoder::bytesPerPixel() const
{
    return m->started ? m->info.output_components : 0;
}

Status JpegDecoder::readRow(std::uint8_t* row)
{
    if (!m->started || m->info.output_scanline >= m->info.output_height)
        return noPicture(QStringLiteral("The JPEG file has no more rows"));
    if (!m->failure.isEmpty()) return decodingFailure();
    VENDREL_JPEG_GUARD(return decodingFailure())
    JSAMPROW rows[1] = {row};
    jpeg_read_scanlines(&m->info, rows, 1);
    return dataStatus();
}

Error JpegDecoder::decodingFailure() const
{
    return damaged(QStringLiteral("The JPEG file is damaged (%1)").arg(m->failure));
}

Status JpegDecoder::dataStatus() const
{
    if (m->errors.cutShort) return damaged(QStringLiteral("The JPEG file is cut short"));
    if (!m->errors.damage.isEmpty())
        return damaged(QStringLiteral("The JPEG file is damaged (%1)").arg(m->errors.damage));
    return {};
}

Status JpegDecoder::finish()
{
    if (!m->started) return noPicture(QStringLiteral("The JPEG file was not decoded"));
    // A rescale may leave the last row or two: they are decoded all the
    // same, as a file cut there shows only then.
    std::vector<std::uint8_t> rest(std::size_t(width()) * std::size_t(bytesPerPixel()));
    while (m->info.output_scanline < m->info.output_height)
        if (Status row = readRow(rest.data()); !row) return row;
    if (!m->failure.isEmpty()) return decodingFailure();
    return dataStatus();
}

#undef VENDREL_JPEG_GUARD

} // namespace vendrel
