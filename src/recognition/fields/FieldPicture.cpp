/*
 * Builds the names of picture files and saves and loads the pictures as grey images.
 * pictureFilePath only composes a path, apart from deleting an existing file when asked to
 * overwrite; saveFieldPicture creates the folder and writes the JPEG.
 */
#include "recognition/fields/FieldPicture.h"

#include "recognition/fields/FieldValues.h"

#include "platform/Errors.h"
#include "platform/image/ImageLoader.h"
#include "platform/image/ImageWriter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace vendrel::fields {

namespace {
constexpr int JpegBestQuality = 100;
// More numbered names than any folder holds: the search ends there.
constexpr int MostNumberedNames = 1000000;
} // namespace

QString pictureFilePath(const PictureFileName& name)
{
    QString folder = name.folder;
    if (!folder.isEmpty() && !folder.endsWith(QLatin1Char('/'))) folder += QLatin1Char('/');
    QString dataFolder = name.dataFolder;
    if (!dataFolder.isEmpty() && !dataFolder.endsWith(QLatin1Char('/'))) dataFolder += QLatin1Char('/');
    const QString block =
        name.blockName.isEmpty() ? QString() : QLatin1Char('-') + fileNameSafe(name.blockName);
    // Data folder "data", folder "FRMPHOTO", identifier "A/1", serial 2 and block "B" with ".jpg"
    // give "data/FRMPHOTO/A1_2-B.jpg"; the slash in the identifier is dropped, so it cannot add a
    // folder level.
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
    // Refusing a field whose buffer is shorter than its dimensions comes before mkpath, so a
    // refused field leaves no new folder behind.
    if (field.isNull() || field.pixels.size() < std::size_t(field.width) * std::size_t(field.height))
        return Error(-1, QStringLiteral("No field picture to save as %1").arg(path));
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder)) return errors::pathAccess(folder);
    JpegSaveOptions options;
    options.quality = JpegBestQuality;
    options.dpi = dpi;
    options.trueColour = true;
    return saveJpeg(field, path, options);
}

GreyImage loadFieldPicture(const QString& path)
{
    Result<GreyImage> picture = loadGreyImage(path);
    // The error of a failed load is dropped here; isBlankFieldPicture takes the null image as not
    // blank.
    return picture ? std::move(*picture) : GreyImage{};
}

} // namespace vendrel::fields
