/*
 * Lets libtiff read a TIFF straight out of a QByteArray: the callbacks share one Position, passed
 * as the client handle, which holds the bytes and the read cursor.
 */
#include "platform/image/TiffMemoryClient.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace vendrel::tiff_memory {

namespace {

tsize_t read(thandle_t h, tdata_t buffer, tsize_t size)
{
    auto* m = static_cast<Position*>(h);
    // A seek may leave the cursor past the end; the unsigned subtraction would then wrap, so
    // nothing counts as left.
    const toff_t left = toff_t(m->bytes->size()) > m->at ? toff_t(m->bytes->size()) - m->at : 0;
    const tsize_t n = tsize_t(std::min<toff_t>(left, toff_t(size)));
    std::memcpy(buffer, m->bytes->constData() + m->at, size_t(n));
    m->at += toff_t(n);
    return n;
}

tsize_t write(thandle_t, tdata_t, tsize_t)
{
    return 0;
}

toff_t seek(thandle_t h, toff_t offset, int whence)
{
    auto* m = static_cast<Position*>(h);
    if (whence == SEEK_SET)
        m->at = offset;
    else if (whence == SEEK_CUR)
        m->at += offset;
    else
        m->at = toff_t(m->bytes->size()) + offset;
    return m->at;
}

int close(thandle_t)
{
    return 0;
}

toff_t size(thandle_t h)
{
    return toff_t(static_cast<Position*>(h)->bytes->size());
}

} // namespace

Handle open(Position& position)
{
    // The "m" turns memory mapping off, so no mapping callbacks are given.
    return Handle(
        TIFFClientOpen("memory", "rm", &position, read, write, seek, close, size, nullptr, nullptr));
}

} // namespace vendrel::tiff_memory
