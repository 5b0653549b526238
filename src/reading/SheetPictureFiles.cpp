/*
 * Names the pictures of a read sheet, gives them their codes and writes their files as a batch
 * that can be undone. pictureFileName only looks for a free name, so a picture must be written
 * before the next name is chosen. PictureFileBatch notes each finished file until keep() empties
 * the list; its destructor removes whatever is still noted.
 */
#include "reading/SheetPictureFiles.h"
#include "platform/Errors.h"
#include "platform/WholeFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace vendrel {

namespace {

// Bytes a file name may have on the usual file systems, with room left for
// the duplicate, counter, block and extension parts.
constexpr int MaxIdentifierBytes = 150;
// Also limits the subfolder. Together 150 and 60 leave 45 of the usual 255 bytes for separators,
// numbers and the extension.
constexpr int MaxBlockBytes = 60;

// An empty folder stays empty, since a lone slash would turn a relative path into one from the
// root.
QString withSlash(QString folder)
{
    if (!folder.isEmpty() && !folder.endsWith(QLatin1Char('/')) && !folder.endsWith(QLatin1Char('\\')))
        folder += QLatin1Char('/');
    return folder;
}

} // namespace

QString safeNamePart(const QString& text, int maxBytes)
{
    QString out;
    out.reserve(text.size());
    for (QChar c : text) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.unicode() < 0x20 || c.unicode() == 0x7f)
            out += QLatin1Char('_');
        else
            out += c;
    }
    // "." and ".." alone would name a folder, not a file.
    if (out == QLatin1String(".") || out == QLatin1String("..")) out.fill(QLatin1Char('_'));
    // Measured in UTF-8 bytes, not characters: "éé" takes 4 bytes, so a limit of 3 leaves one "é".
    while (out.toUtf8().size() > maxBytes)
        out.chop(1);
    return out;
}

QString pictureFileName(const PictureName& name)
{
    QString folder = withSlash(name.dataFolder);
    if (!name.subFolder.isEmpty()) folder += withSlash(safeNamePart(name.subFolder, MaxBlockBytes));
    QString stem = folder + safeNamePart(name.formId, MaxIdentifierBytes);
    if (name.duplicateSerial > 0) stem += QLatin1Char('_') + QString::number(name.duplicateSerial);
    const QString block =
        name.blockId.isEmpty() ? QString() : QLatin1Char('-') + safeNamePart(name.blockId, MaxBlockBytes);
    const QString plain = stem + block + name.extension;
    // Tested before chooseFree, so overwrite wins when both are set.
    if (name.overwrite) {
        if (QFileInfo::exists(plain)) QFile::remove(plain);
        return plain;
    }
    if (!name.chooseFree) return plain;
    QString candidate = plain;
    // Identifier A7, duplicate 2 and block 5 give A7_2-5.jpg, then A7_2_1-5.jpg when that is
    // taken.
    for (int n = 1; QFileInfo::exists(candidate); ++n)
        candidate = stem + QLatin1Char('_') + QString::number(n) + block + name.extension;
    return candidate;
}

int pictureCode(const QString& blockId, int ordinalWithoutNumber)
{
    if (blockId == QLatin1String("Info")) return -1;
    if (blockId == QLatin1String("Info1")) return -2;
    if (blockId == QLatin1String("Info2")) return -3;
    if (blockId == QLatin1String("Info3")) return -4;
    const QString t = blockId.trimmed();
    int i = 0;
    // isDigit also accepts the digits of other scripts, hence the limit to ASCII.
    while (i < t.size() && t.at(i).isDigit() && t.at(i).unicode() < 128)
        ++i;
    bool ok = false;
    // Nine digits always fit an int. "12A" gives 12, while "0" falls through to the negative
    // codes.
    const int n = t.left(std::min(i, 9)).toInt(&ok);
    if (i > 0 && ok && n > 0) return n;
    return -5 - ordinalWithoutNumber;
}

Status PictureFileBatch::write(const QString& path, const QByteArray& bytes)
{
    auto fail = [&](const QString& why) {
        return errors::fileAccess(QStringLiteral("Cannot write the sheet picture %1: %2").arg(path, why));
    };
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return fail(file.errorString());
    if (file.write(bytes) != bytes.size()) {
        const QString why = file.errorString();
        file.cancelWriting();
        return fail(why);
    }
    if (QString why; !commitWholeFile(file, &why)) return fail(why);
    // Noted only once the file is complete, so a write that failed adds nothing for discard() to
    // remove.
    m_written << path;
    return Status::success();
}

void PictureFileBatch::discard()
{
    for (const QString& path : std::as_const(m_written))
        QFile::remove(path);
    // The destructor calls this too; with the list emptied, a second call does nothing.
    m_written.clear();
}

Status ensureFolder(const QString& folder)
{
    if (QFileInfo(folder).isDir()) return Status::success();
    if (QDir().mkpath(folder)) return Status::success();
    return errors::fileAccess(QStringLiteral("Cannot create the picture folder %1").arg(folder));
}

} // namespace vendrel
