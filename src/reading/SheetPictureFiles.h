#pragma once

#include "platform/Error.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

// Names and codes of the pictures kept of a read sheet, and the writing of
// their files so that a sheet that fails leaves the picture folder as it was.
namespace vendrel {

// The picture folder of a data folder ("FRMPHOTO/").
constexpr const char* PictureFolderName = "FRMPHOTO";

// What a picture file is named after.
struct PictureName
{
    QString dataFolder;
    QString subFolder; // e.g. "FRMPHOTO", or empty
    QString formId;    // the read identifier
    int duplicateSerial = 0;
    QString blockId;        // empty: no block part
    QString extension;      // with its dot: ".jpg"
    bool chooseFree = true; // a taken name gets "_1", "_2", ... after the identifier part
    bool overwrite = false; // delete a file of that name instead (a failure to delete is ignored)
};

// The full path: folder, identifier, "_" + duplicate when above 0, ("_" n
// when the plain name is taken and chooseFree), "-" + block, extension.
// Identifier and block are made safe as one file name first (safeNamePart):
// the name never leaves the folder and never grows past a file name's limit.
QString pictureFileName(const PictureName& name);

// A text as part of one file name: path separators and control characters
// become "_", and it is cut to at most maxBytes bytes of UTF-8.
QString safeNamePart(const QString& text, int maxBytes);

// Picture codes (PICTYPE, PTID): 0 the sheet image; -1 to -4 the header
// blocks Info, Info1, Info2, Info3; otherwise the number the block identifier
// begins with. A block identifier that begins with no number would collide
// with the sheet image's 0; it gets -5, -6, ... by its place among such
// blocks of the sheet (ordinal 0 first).
constexpr int SheetImagePictureCode = 0;
int pictureCode(const QString& blockId, int ordinalWithoutNumber = 0);

// Files written for one sheet. Each is written under a temporary name in its
// folder and renamed over the target when complete; discard() removes what
// was written, so that a sheet stored whole or not at all leaves no file
// behind. Files are kept once keep() is called (or when nothing failed and
// the batch is destroyed after keep()).
class PictureFileBatch
{
public:
    PictureFileBatch() = default;
    ~PictureFileBatch() { discard(); }
    PictureFileBatch(const PictureFileBatch&) = delete;
    PictureFileBatch& operator=(const PictureFileBatch&) = delete;

    // Writes bytes to path (the folder must exist). A failure names the file
    // and the reason (a full disk, a read-only folder).
    Status write(const QString& path, const QByteArray& bytes);
    const QStringList& written() const { return m_written; }
    void keep() { m_written.clear(); }
    void discard();

private:
    QStringList m_written;
};

// Creates a folder (with its parents) when missing; a clear error otherwise.
Status ensureFolder(const QString& folder);

} // namespace vendrel
