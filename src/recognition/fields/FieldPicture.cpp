#include "recognition/fields/FieldPicture.h"

#include "recognition/fields/FieldValues.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageWriter>

#include <cmath>

namespace vendrel::fields {

namespace {
constexpr int JpegBestQuality = 100;
// More numbered names than any folder holds: the search ends there.
constexpr int MostNumberedNames = 1000000;
constexpr double InchesPerMetre = 39.37007874;
} // namespace

QString pictureFilePath(const PictureFileName& name)
{
    QString folder = name.folder;
    if (!folder.isEmpty() && !folder.endsWith(QLatin1Char('/'))) folder += QLatin1Char('/');
    QString dataFolder = name.dataFolder;
    if (!dataFolder.isEmpty() && !dataFolder.endsWith(QLatin1Char('/'))) dataFolder += QLatin1Char('/');
    const QString block =
        name.blockName.isEmpty() ? QString() : QLatin1Char('-') + fileNameSafe(name.blockName);
    QString stem = dataFolder + folder + fileNameSafe(name.identifier);
    if (name.duplicateSerial > 0) stem += QLatin1Char('_') + QString::number(name.duplicateSerial);
    const QString path = stem + block + name.extension;
    if (name.overwrite) {
        if (QFileInfo::exists(path)) QFile::remove(path);
        return path;
    }
    if (!name.chooseFree) return path;
    QString candidate = path;
    for (int n = 1; QFileInfo::exists(candidate) && n <= MostNumberedNames; ++n)
        candidate = stem + QLatin1Char('_') + QString::number(n) + block + name.extension;
    return candidate;
}

Status saveFieldPicture(const GreyImage& field, const QString& path, int dpi)
{
    if (field.isNull() || field.pixels.size() < std::size_t(field.width) * std::size_t(field.height))
        return Error(-1, QStringLiteral("No field picture to save as %1").arg(path));
    const QImage grey(field.pixels.data(), field.width, field.height, field.width, QImage::Format_Grayscale8);
    QImage rgb = grey.convertToFormat(QImage::Format_RGB888);
    if (dpi > 0) {
        const int dotsPerMetre = int(std::lround(dpi * InchesPerMetre));
        rgb.setDotsPerMeterX(dotsPerMetre);
        rgb.setDotsPerMeterY(dotsPerMetre);
    }
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder)) return Error(75, QStringLiteral("Path/File access error: %1").arg(folder));
    QImageWriter writer(path, "jpg");
    writer.setQuality(JpegBestQuality);
    if (!writer.write(rgb)) return Error(75, QStringLiteral("%1: %2").arg(path, writer.errorString()));
    return {};
}

GreyImage loadFieldPicture(const QString& path)
{
    QImage image(path);
    if (image.isNull()) return {};
    image = image.convertToFormat(QImage::Format_Grayscale8);
    GreyImage out;
    out.width = image.width();
    out.height = image.height();
    out.dpi = int(std::lround(image.dotsPerMeterX() / InchesPerMetre));
    out.pixels.resize(std::size_t(out.width) * std::size_t(out.height));
    for (int y = 0; y < out.height; ++y)
        std::copy_n(image.constScanLine(y), out.width, out.row(y));
    return out;
}

} // namespace vendrel::fields
