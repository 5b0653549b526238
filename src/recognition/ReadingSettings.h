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
// handed to the reader. Each setting is one row of the table in
// ReadingSettings.cpp: its number, the range of its numbers, its default and
// the field it fills. A new value starts with every setting at its default.
struct ReadingSettings
{
    ReadingSettings();

    int responseThreshold{};    // setting 5: a bubble at or above it is marked
    bool thresholdOutOfRange{}; // setting 5 below 10 or above 40 (the window warns)
    QString skipThresholdText;  // setting 6 as stored
    int upperThreshold{};       // setting 6, first number; 0 = no upper limit
    int probableThreshold{};    // setting 6, second number; = responseThreshold: no probable band
    int candidateIdLength{};    // setting 7
    int testIdLength{};         // setting 13
    int ocrAngle{};             // setting 24
    int maximumSkew{};          // setting 25, in 100-dpi pixels
    int storeImages{};          // setting 30
    QStringList duplexSuffixes; // setting 32
    std::array<IdReplacement, 3> idReplacements; // settings 36 to 38
    int autoId{};                                // setting 39
    int leadingZero{};                           // setting 40
    int blackWhiteThreshold{};                   // setting 42
    int indicators{};                            // setting 43
    double dpi{};                                // setting 47: working resolution
    int saveAsJpeg{};                            // setting 51
    int autoAcceptSkew{};                        // setting 53
    int continuousCount{};                       // setting 57, first number
    QString continuousPrefix;                    // setting 57, second part
    int upload{};                                // setting 58
    std::array<int, 4> indexScanVertical{};      // setting 59, LT RT LB RB: 1 = row by row
    std::array<int, 8> searchWindow{};           // setting 60: w,h per corner; <1 = default
    int subFolders{};                            // setting 62, first number
    QString subFolderPrefix;                     // setting 62, second part
    QStringList subFolderPrefixes;               // setting 62, second part split at "|"
    int probableSort{};                          // setting 64
    int multipleSort{};                          // setting 65
    int icrElimination{};                        // setting 71
    int ocrElimination{};                        // setting 72
    // The settings only the mark decision reads, by number, each checked
    // against its row's range: markDecisionSettingsFor takes them from here,
    // so that a new one changes the table and the decision, not this value.
    std::map<int, int> decisionNumbers;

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
