#pragma once

#include "platform/Error.h"

#include <QByteArray>

#include <cstdint>
#include <memory>

namespace vendrel {

// A JPEG decoded by libjpeg row by row, at 1/1, 1/2, 1/4 or 1/8 of its size
// (libjpeg reduces in the inverse DCT, for next to nothing), as grey or as
// colour, straight into the caller's rows: no whole picture is allocated,
// cleared and turned upside down as a FreeImage bitmap is. The pixels are
// FreeImage's (the same fast integer DCT and plain upsampling), so a page
// reads as it did through FreeImage. Data that libjpeg cannot decode end the
// decoding with an error (ImageErrorInvalidPicture, with libjpeg's words),
// and so do a file cut short and data it warns are corrupt (libjpeg would
// only warn and go on, the lost part grey). libjpeg's messages go where
// those of the other image libraries go (ImageMessages.h).
class JpegDecoder
{
public:
    enum class Output
    {
        Grey,
        LumaAndDifferences // a colour JPEG's own Y, Cb, Cr: three bytes a pixel
    };

    // Reads the header of `bytes`, which must live as long as the decoder.
    explicit JpegDecoder(const QByteArray& bytes);
    ~JpegDecoder();
    JpegDecoder(const JpegDecoder&) = delete;
    JpegDecoder& operator=(const JpegDecoder&) = delete;

    // The header was read, and the picture is grey or colour that libjpeg
    // brings to both outputs (not CMYK, whose conversion FreeImage does).
    bool supported() const;
    int components() const;

    // Starts the decoding at 1 / `scale` (1, 2, 4 or 8) of the picture's size.
    Status start(int scale, Output output);
    int width() const; // of the rows decoded
    int height() const;
    int bytesPerPixel() const;

    // Decodes the next row into `row` (width() x bytesPerPixel() bytes).
    Status readRow(std::uint8_t* row);
    // Decodes the rows not asked for, then tells whether the data ran out
    // before the picture did.
    Status finish();

private:
    // The data as libjpeg found it so far: cut short, corrupt, or whole.
    Status dataStatus() const;
    // What ended the decoding, as an error.
    Error decodingFailure() const;

    struct State;
    std::unique_ptr<State> m;
};

} // namespace vendrel
