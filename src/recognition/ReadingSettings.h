#pragma once

#include "platform/Error.h"

#include <QString>
#include <QStringList>

#include <array>
#include <map>

namespace vendrel {

// The program settings rows (T000MASTER, MSTID 602) as plain values:
// setting number (ID) -> its text (DESCR). A Null DESCR is an empty text.
using ProgramSettingTexts = std::map<int, QString>;

// The stored setting numbers the reader consults.
namespace ReadingSettingId {
constexpr int ResponseThreshold = 5; // "RESPONSE THRESHOLD [5-100]"
constexpr int SkipThreshold = 6;     // "SKIP THRESHOLD (UPPER,LOWER) [0-100]"
constexpr int FormIdLength = 7;      // "FORM ID LENGTH [0-50]"
constexpr int SorterLength = 13;     // "SORTER LENGTH [0-50]"
constexpr int OcrReadAngle = 24;     // "OCR READ ANGLE [0,90,270]"
constexpr int MaximumSkew = 25;      // "MAXIMUM ACCEPTABLE SKEW"
constexpr int StoreImages = 30;      // "STORE IMAGES[0=NO;1=DATABASE+FOLDER;2=FOLDER]"
constexpr int DuplexSuffixes = 32;   // "MULTIPAGE SHEETS SUFFIX [S1,S2]"
constexpr int IdReplace1 = 36;       // "ID REPLACE 1[0=OFF/COLUMN NO,VALUES=v1|v2|...]"
constexpr int IdReplace2 = 37;
constexpr int IdReplace3 = 38;
constexpr int AutoId = 39;              // "AUTO ID [0=NO;1=YES;2=ASK]"
constexpr int LeadingZero = 40;         // "LEADING ZERO ID ON READ [0=NO;1=MARKED;2=ALWAYS]"
constexpr int BlackWhiteThreshold = 42; // "COLOR TO B/W THRESHOLD [1-255]"
constexpr int ReadIndicators = 43;      // "READ INDICATORS [0=NO;1=YES;2=DGN;3=SKIP;4=MARK]"
constexpr int SheetDpi = 47;            // "DEFAULT SHEET DPI"
constexpr int SaveAsJpeg = 51;          // "SAVE SHEETS AS JPG AFTER READ [0=NO;1=YES]"
constexpr int AutoAcceptSkew = 53;      // "AUTO ACCEPT SKEWED SHEETS [0=NO;1=YES]"
constexpr int DefaultReadMode = 55;     // "DEFAULT READ MODE [0=AUTO;1=ALERT;2=MANUAL]" (global)
constexpr int ContinuousReading = 57;   // "CONTINUOUS READING [0=NO;1=YES,PREFIX]"
constexpr int UploadData = 58;          // "UPLOAD DATA ON SERVER [0=NO;1=YES]"
constexpr int IndexScanOrder = 59;      // "INDEX IN TIMELINE(LT,RT,LB,RB) [0=HORIZONTAL;1=VERTICAL]"
constexpr int SearchMargin = 60;        // "SEARCH MARGIN(0=DEFAULT)[LTx,y,RTx,y,LBx,y,RBx,y]"
constexpr int SubFolders = 62;          // "READ/SORT IN SUB FOLDERS [0=NO;1=YES,PFX1|PFX2...]"
constexpr int SortProbable = 64;        // "SORT PROBABLE MARKED [...]"
constexpr int SortMultiple = 65;        // "SORT MULTIPLE MARKED [...]"
constexpr int IcrElimination = 71;      // "ELIMINATION THRESHOLD FOR ICR [0=DISABLE; N=1-255]"
constexpr int OcrElimination = 72;      // "ELIMINATION THRESHOLD FOR OCR [0=DISABLE; N=1-255]"
} // namespace ReadingSettingId

// The operator's read mode: automatic ends a doubtful sheet with its issue
// code, alert asks, manual asks and also shows every sheet for review.
enum class ReadMode
{
    Auto = 0,
    Alert = 1,
    Manual = 2
};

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
