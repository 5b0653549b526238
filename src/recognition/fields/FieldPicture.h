#pragma once

#include "platform/Error.h"
#include "platform/image/SheetRaster.h"

#include <QString>

namespace vendrel::fields {

// The folder of the data folder that keeps the field and block pictures.
inline constexpr char PhotoFolderName[] = "FRMPHOTO/";

// The parts of a picture file's name.
struct PictureFileName
{
    QString dataFolder;
    QString folder;     // a folder inside it ("FRMPHOTO/") or empty
    QString identifier; // the sheet's read identifier
    int duplicateSerial = 0;
    QString blockName;       // empty for the sheet's own picture
    QString extension;       // with its dot: ".jpg"
    bool chooseFree = false; // take the first free name when the name is taken
    bool overwrite = false;  // delete a file of that name first
};

// The full path of a picture file: data folder, folder, identifier, "_" and
// the duplicate serial when it is above 0, "-" and the block name when there
// is one, and the extension. With `overwrite` an existing file of that name is
// deleted (a failure is ignored); otherwise, with `chooseFree`, "_1", "_2" …
// is put before the "-" until the name is free. Identifier and block name are
// reduced to letters, digits, "_" and "-" (they are read from the sheet).
QString pictureFilePath(const PictureFileName& name);

// Saves a field picture as a JPEG of the best quality with the given
// resolution, creating its folder when it is missing.
Status saveFieldPicture(const GreyImage& field, const QString& path, int dpi);

// Loads a saved picture as grey (null when it cannot be read).
GreyImage loadFieldPicture(const QString& path);

} // namespace vendrel::fields
