#pragma once

#include "platform/Error.h"
#include "platform/office/DocumentLimits.h"
#include "platform/office/XmlShapeCheck.h"

#include <QByteArray>
#include <QIODevice>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <utility>

struct zip;
struct zip_file;

namespace vendrel::office {

// One part of a package, inflated as it is read, for parsers that take a
// device (QXmlStreamReader): a part never has to sit in memory whole. Every
// byte inflated counts against the budget its package shares among its
// parts, and against the part's own compression; an XML part's bytes also
// pass XmlShapeCheck before any reader sees them. Past any of these the
// device fails and says why.
class ZipPartDevice : public QIODevice
{
public:
    ~ZipPartDevice() override;
    bool isSequential() const override { return true; }
    // The package's budget ran out while this part was read.
    bool exceededBudget() const { return m_exceeded; }
    // The part could not be inflated whole: damaged, cut off, inflating
    // far beyond any document's compression, or XML of a shape no document
    // has (errorString says which).
    bool failed() const { return m_failed; }
    QString partName() const { return m_name; }

protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    friend class ZipPackageReader;
    ZipPartDevice(zip_file* file, QString name, qint64 storedSize, qint64* bytesLeft, qint64 budget);

    zip_file* m_file;
    QString m_name;
    qint64 m_storedSize;
    qint64 m_inflated = 0;
    qint64* m_bytesLeft;
    qint64 m_budget;
    bool m_exceeded = false;
    bool m_failed = false;
    XmlShapeCheck m_shape;
};

// A relationship's target made a part name: relative to the folder of the
// part whose relationship it is ("../drawings/drawing1.xml" from
// "xl/worksheets/" -> "xl/drawings/drawing1.xml"; "./a.xml" -> "xl/a.xml"),
// or from the package's root when it starts with "/"; dot segments are
// resolved either way, and ".." never climbs above the root. Percent
// escapes are decoded ("my%20pic.png" -> "my pic.png").
QString resolvePart(const QString& folder, const QString& target);

// The parts of a zip package (an Office document), read on demand. All the
// parts read through one reader together inflate to its budget at most, and
// none beyond a hundred times its stored size (kMaxInflateRatio), counted on
// the bytes libzip actually hands out, whatever the headers declare. Every
// part read (as a device or whole) passes XmlShapeCheck.
class ZipPackageReader
{
public:
    // Fails with libzip's reason when the file is no readable zip archive
    // (zipOpenFailure).
    static Result<ZipPackageReader> open(const QString& path, qint64 inflateBudget = kMaxInflatedBytes);

    ZipPackageReader(ZipPackageReader&&) noexcept;
    ZipPackageReader& operator=(ZipPackageReader&&) noexcept;
    ~ZipPackageReader();

    // The size of the package file.
    qint64 fileSize() const;

    // The part's bytes; an empty result when the package has no such part.
    Result<QByteArray> part(const QString& name) const;
    // Every part (folder entries left out) with its bytes, in archive order.
    Result<QList<std::pair<QString, QByteArray>>> allParts() const;

    // The part to read as it inflates; nullptr when the package has no such
    // part. Refused at once when the part says it is larger than what is
    // left of the budget, or that it inflates beyond the ratio.
    Result<std::unique_ptr<ZipPartDevice>> openPart(const QString& name) const;

private:
    struct State;
    explicit ZipPackageReader(std::unique_ptr<State> state);
    Result<std::unique_ptr<ZipPartDevice>> openIndex(qint64 index, const QString& name) const;
    Result<QByteArray> readWhole(qint64 index, const QString& name) const;

    std::unique_ptr<State> m_state;
};

} // namespace vendrel::office
