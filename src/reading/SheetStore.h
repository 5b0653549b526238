#pragma once

#include "platform/Error.h"
#include "platform/image/ExifOrientation.h"
#include "platform/image/SheetRaster.h"
#include "recognition/IndexMarks.h"
#include "recognition/SheetReader.h"

#include <QString>

#include <optional>
#include <vector>

namespace vendrel {

// One read sheet as the batch hands it to the store.
struct ReadSheet
{
    qint64 sheetId = 0; // the layout page read (SHID)
    qint64 testId = 0;  // EXID (0 for forms)
    QString formId;     // candidate or form identifier read (FRMID)
    int duplicateSerial = 0;
    QString fileName; // the image file's name, without folder
    std::vector<BlockValue> values;
    double info2Value = 0, info3Value = 0;
    bool backPage = false;
    QString frontFormId;
    // Automatic numbering: the store gives the form its number inside the
    // transaction that stores it (the next after the largest stored, never
    // below this value), so two stations never give out one number. The
    // "Info" value becomes that number.
    std::optional<qint64> autoNumberFrom; // back page of a duplex pair: the front page's identifier

    // For the stored pictures (a store without pictures needs none of these).
    QString imagePath;                         // full path of the image file, as named when read (FILENM)
    const SheetRaster* workingImage = nullptr; // the working image without read indicators
    IndexMarks marks;                          // corner 1 places the picture blocks
    double stretchX = 0, stretchY = 0;         // (measured - expected) / expected mark spans
    QString jpegBlockId;                       // block part of the sheet JPEG's name (last row read)
    // Fed upside down and read turned: the working image above is turned
    // already; picture blocks cut from the file turn it too.
    bool halfTurned = false;
    // The resolution the reader took the file at (the file's own, the one
    // its paper size or its marks showed): picture blocks are cut from the
    // file at it. 0: the file's own, else the working resolution.
    int scanDpi = 0;
    // How the file says the picture is to be seen: the reader read it so,
    // and picture blocks are cut from it turned the same way.
    PictureOrientation orientation = PictureOrientation::Upright;

    // The identifier stored with the sheet: a back page carries its front page's.
    QString storedFormId() const { return backPage && !frontFormId.isEmpty() ? frontFormId : formId; }
};

// The error number of a sheet whose form and copy another station stored
// first (between this sheet's duplicate check and its store): the batch
// sets it aside as a duplicate.
constexpr int SheetAlreadyStored = 7303;
// The error number of a store failure the next sheet would meet too (a full
// disk, a store that is gone or cannot be written): the batch stops.
constexpr int SheetStoreUnusable = 7304;

// Where read sheets go: the value database of the batch, or the server's
// read-data tables. A sheet is stored whole or not at all.
class SheetStore
{
public:
    virtual ~SheetStore() = default;
    // Stores the sheet in one transaction; the new SHEETREADID.
    virtual Result<qint64> storeSheet(const ReadSheet& sheet) = 0;
    // The form identifier the last stored sheet was stored under (the
    // number given by automatic numbering, or the sheet's own).
    virtual QString lastStoredFormId() const { return {}; }
    // Whether storing a sheet looks at its working image (a picture made
    // of it): when not, the batch keeps no copy of each sheet for it.
    virtual bool needsWorkingImage() const { return true; }

    // Sheets stored in one group: each still whole or not at all (a
    // savepoint of its own inside the group's transaction), and the disk
    // synced once for the group instead of once a sheet, which is most of
    // a sheet's storing time. Nothing of the group is stored until
    // commitGroup() succeeds. Only a store whose sheets are rows alone
    // (no picture files written beside them) can group.
    virtual bool canGroupSheets() const { return false; }
    virtual Status beginGroup() { return Error(-1, QStringLiteral("This store does not group sheets")); }
    virtual Status commitGroup() { return {}; }
};

} // namespace vendrel
