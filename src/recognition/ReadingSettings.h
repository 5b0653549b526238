#pragma once

#include "platform/Error.h"
#include "recognition/ReadMode.h"

#include <QString>
#include <QStringList>

#include <array>
#include <map>

namespace vendrel {

// The program settings rows (T000MASTER, MSTID 602) as plain values:
// setting number (ID) -> its text (DESCR). A Null DESCR is an empty text.
using ProgramSettingTexts = std::map<int, QString>;

// One identifier replacement column (settings 36 to 38).
struct IdReplacement
{
    int column = 0;     // 0 = off
    QStringList values; // the texts for rows 1, 2, ...
};

// The reading settings of one layout: one value, parsed once per batch and
// handed to the reader. Every field starts at the default used when the
// sheet's settings do not name it.
struct ReadingSettings
{
    int responseThreshold = 30;       // setting 5: a bubble at or above it is marked
    bool thresholdOutOfRange = false; // setting 5 below 10 or above 40 (the window warns)
    QString skipThresholdText;        // setting 6 as stored
    int upperThreshold = 0;           // setting 6, first number; 0 = no upper limit
    int probableThreshold = 30;       // setting 6, second number; = responseThreshold: no probable band
    int candidateIdLength = 0;        // setting 7
    int testIdLength = 0;             // setting 13
    int ocrAngle = 0;                 // setting 24
    int maximumSkew = 10;             // setting 25, in 100-dpi pixels
    int storeImages = 0;              // setting 30
    QStringList duplexSuffixes{QStringLiteral("A"), QStringLiteral("B")}; // setting 32
    std::array<IdReplacement, 3> idReplacements;                          // settings 36 to 38
    int autoId = 0;                                                       // setting 39
    int leadingZero = 0;                                                  // setting 40
    int blackWhiteThreshold = 128;                                        // setting 42
    int indicators = 2;                                                   // setting 43
    double dpi = 100;                                                     // setting 47: working resolution
    int saveAsJpeg = 0;                                                   // setting 51
    int autoAcceptSkew = 0;                                               // setting 53
    int continuousCount = 0;                                              // setting 57, first number
    QString continuousPrefix;                                             // setting 57, second part
    int upload = 0;                                                       // setting 58
    std::array<int, 4> indexScanVertical{0, 0, 0, 0};        // setting 59, LT RT LB RB: 1 = row by row
    std::array<int, 8> searchWindow{0, 0, 0, 0, 0, 0, 0, 0}; // setting 60: w,h per corner; <1 = default
    int subFolders = 0;                                      // setting 62, first number
    QString subFolderPrefix;                                 // setting 62, second part
    QStringList subFolderPrefixes;                           // setting 62, second part split at "|"
    int probableSort = 0;                                    // setting 64
    int multipleSort = 0;                                    // setting 65
    int icrElimination = 100;                                // setting 71
    int ocrElimination = 100;                                // setting 72

    // Working resolution / 100: image pixels per 100-dpi layout pixel.
    double scale() const { return dpi / 100.0; }
    bool continuousReading() const { return !continuousPrefix.isEmpty() && continuousCount > 0; }
};

// The values of setting 43 "READ INDICATORS [0=NO;1=YES;2=DGN;3=SKIP;4=MARK]".
// Any value but None lets settings 64 and 65 count, tag or stop on doubtful
// marks, and the alert mode show them in the verification grid.
namespace Indicators {
inline constexpr int None = 0;
inline constexpr int Shown = 1;
inline constexpr int Diagnostic = 2; // faint bubbles are hatched in yellow too
inline constexpr int Skip = 3;
inline constexpr int Mark = 4;
} // namespace Indicators

// The values of settings 64 (probable marks) and 65 (multiple marks): what
// becomes of a sheet or block that holds such a mark.
namespace DoubtfulMarkSort {
inline constexpr int None = 0;
inline constexpr int SkipSheet = 1;  // the automatic mode sets the sheet aside
inline constexpr int ShowAll = 2;    // the alert mode shows the whole verification grid
inline constexpr int ShowMarked = 3; // ... only the blocks that hold such marks
inline constexpr int Tag = 4;        // "#" in the block's value (64: tag block; 65: tag numeric)
} // namespace DoubtfulMarkSort

// Where a sheet's reading settings come from: its own settings text
// (T600SHEET.SHEETOPTS) when it holds one, otherwise the program settings.
struct SheetSettingsSource
{
    qint64 sheetId = 0;
    QString sheetName;           // named in error messages
    QString sheetOpts;           // T600SHEET.SHEETOPTS; may be empty
    ProgramSettingTexts program; // the 602 rows
};

// The read mode that setting 55 selects (default alert). An out-of-range or
// non-numeric value is an error.
Result<ReadMode> defaultReadMode(const ProgramSettingTexts& program);

// Parses the sheet's settings into a ReadingSettings value. A value that is
// empty where a number is needed, not numeric, out of its field's range, or a
// list with too few parts gives an error naming the sheet and the setting.
Result<ReadingSettings> loadReadingSettings(const SheetSettingsSource& source);

// Applies setting 6 to the thresholds: "upper,lower" with a lower of 0, or a
// text without a comma, leaves no probable band.
Status applySkipThreshold(ReadingSettings& settings, const QString& text);

// Rounds to the nearest whole number, an exact half to the even neighbour.
int roundEven(double value);

} // namespace vendrel
