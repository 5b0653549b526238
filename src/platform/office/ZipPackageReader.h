#pragma once

#include "platform/Error.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <memory>
#include <utility>

struct zip;

namespace vendrel::office {

// The parts of a zip package (an Office document), read into memory on
// demand. A part larger than a document could sensibly hold is refused.
class ZipPackageReader
{
public:
    // Fails with libzip's reason when the file is no readable zip archive.
    static Result<ZipPackageReader> open(const QString& path);

    ZipPackageReader(ZipPackageReader&&) noexcept;
    ZipPackageReader& operator=(ZipPackageReader&&) noexcept;
    ~ZipPackageReader();

    // The part's bytes; an empty result when the package has no such part.
    Result<QByteArray> part(const QString& name) const;
    // Every part (folder entries left out) with its bytes, in archive order.
    Result<QList<std::pair<QString, QByteArray>>> allParts() const;

private:
    struct Discard
    {
        void operator()(zip* z) const;
    };
    explicit ZipPackageReader(zip* z) : m_zip(z) {}

    std::unique_ptr<zip, Discard> m_zip;
};

} // namespace vendrel::office
