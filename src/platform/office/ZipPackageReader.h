#pragma once

#include "platform/Error.h"

#include <QByteArray>
#include <QIODevice>
#include <QList>
#include <QString>

#include <memory>
#include <utility>

struct zip;
struct zip_file;

namespace vendrel::office {

// One part of a package, inflated as it is read, for parsers that take a
// device (QXmlStreamReader): a part never has to sit in memory whole. Every
// byte counts against the budget the opener shares among the parts of one
// document; past it the device fails and says so.
class ZipPartDevice : public QIODevice
{
public:
    ~ZipPartDevice() override;
    bool isSequential() const override { return true; }
    // The budget ran out while this part was read.
    bool exceededBudget() const { return m_exceeded; }
    // libzip could not inflate the rest (a damaged or cut-off part).
    bool failed() const { return m_failed; }
    QString partName() const { return m_name; }

protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    friend class ZipPackageReader;
    ZipPartDevice(zip_file* file, QString name, qint64* bytesLeft);

    zip_file* m_file;
    QString m_name;
    qint64* m_bytesLeft;
    bool m_exceeded = false;
    bool m_failed = false;
};

} // namespace vendrel::office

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

    // The part to read as it inflates; nullptr when the package has no such
    // part. Refused at once when the part says it is larger than what is
    // left of *bytesLeft, or when it inflates far beyond any document's
    // compression (a zip bomb); otherwise each byte read is taken from it.
    Result<std::unique_ptr<ZipPartDevice>> openPart(const QString& name, qint64* bytesLeft) const;

private:
    struct Discard
    {
        void operator()(zip* z) const;
    };
    explicit ZipPackageReader(zip* z) : m_zip(z) {}

    std::unique_ptr<zip, Discard> m_zip;
};

} // namespace vendrel::office
