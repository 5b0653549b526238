#pragma once

// The numbers of the settings the reader reads from a sheet's settings text
// (`ReadingSettings`), named once, with the caption their settings row
// carries. They live beside the reader rather than in the program's
// catalogue (platform/ProgramSettingIds.h, which names every other setting)
// so that a new reading setting recompiles what reads settings and relinks
// the programs that read sheets, not every program. All hold per sheet.

namespace vendrel::settings {

inline constexpr int ResponseThreshold = 5; // "RESPONSE THRESHOLD [5-100]"
inline constexpr int SkipThreshold = 6;     // "SKIP THRESHOLD (UPPER,LOWER) [0-100]"
inline constexpr int FormIdLength = 7;      // "FORM ID LENGTH [0-50]"
inline constexpr int SorterLength = 13;     // "SORTER LENGTH [0-50]"
inline constexpr int OcrReadAngle = 24;     // "OCR READ ANGLE [0,90,270]"
inline constexpr int MaximumSkew = 25;      // "MAXIMUM ACCEPTABLE SKEW"
inline constexpr int StoreImages = 30;      // "STORE IMAGES[0=NO;1=DATABASE+FOLDER;2=FOLDER]"
// Front and back page of duplex scans.
inline constexpr int MultiPageSheetSuffixes = 32; // "MULTIPAGE SHEETS SUFFIX [S1,S2]"
inline constexpr int IdReplace1 = 36;             // "ID REPLACE 1[0=OFF/COLUMN NO,VALUES=v1|v2|...]"
inline constexpr int IdReplace2 = 37;             // "ID REPLACE 2[0=OFF/COLUMN NO,VALUES=v1|v2|...]"
inline constexpr int IdReplace3 = 38;             // "ID REPLACE 3[0=OFF/COLUMN NO,VALUES=v1|v2|...]"
inline constexpr int AutoId = 39;                 // "AUTO ID [0=NO;1=YES;2=ASK]"
inline constexpr int LeadingZero = 40;            // "LEADING ZERO ID ON READ [0=NO;1=MARKED;2=ALWAYS]"
inline constexpr int BlackWhiteThreshold = 42;    // "COLOR TO B/W THRESHOLD [1-255]"
inline constexpr int ReadIndicators = 43;         // "READ INDICATOR [0=NO;1=YES;2=DESIGN]"
inline constexpr int SheetDpi = 47;               // "DEFAULT SHEET DPI"
inline constexpr int SaveAsJpeg = 51;             // "SAVE SHEETS AS JPG AFTER READ [0=NO;1=YES]"
inline constexpr int AutoAcceptSkew = 53;         // "AUTO ACCEPT SKEWED SHEETS [0=NO;1=YES]"
inline constexpr int ContinuousReading = 57;      // "CONTINUOUS READING [0=NO;1=YES,PREFIX]"
inline constexpr int UploadData = 58;             // "UPLOAD DATA ON SERVER [0=NO;1=YES]"
inline constexpr int IndexScanOrder = 59; // "INDEX IN TIMELINE(LT,RT,LB,RB) [0=HORIZONTAL;1=VERTICAL]"
inline constexpr int SearchMargin = 60;   // "SEARCH MARGIN(0=DEFAULT)[LTx,y,RTx,y,LBx,y,RBx,y]"
inline constexpr int SubFolders = 62;     // "READ/SORT IN SUB FOLDERS [0=NO;1=YES,PFX1|PFX2...]"
inline constexpr int SortProbable =
    64; // "SORT PROBABLE MARKED [0=NO;1=SKIP SHEET;2=SHOW ALL;3=SHOW MARKED;4=TAG BLOCK]"
inline constexpr int SortMultiple =
    65; // "SORT MULTIPLE MARKED [0=NO;1=SKIP SHEET;2=SHOW ALL;3=SHOW MARKED;4=TAG NUMERIC]"
inline constexpr int IcrElimination = 71; // "ELIMINATION THRESHOLD FOR ICR [0=DISABLE; N=1-255]"
inline constexpr int OcrElimination = 72; // "ELIMINATION THRESHOLD FOR OCR [0=DISABLE; N=1-255]"

} // namespace vendrel::settings
