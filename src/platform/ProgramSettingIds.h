#pragma once

// The catalogue of the program settings: every setting number (the ID of a
// T000MASTER row with MSTID 602 at the current schema) named once, with the
// caption the settings row carries. It sits low in the stack so that every
// module names the same number the same way; only the files that read
// settings include it. The settings the reader reads from a sheet's
// settings text are named beside the reader (recognition/ReadingSettingIds.h),
// so that a new one relinks only the programs that read sheets; every other
// row is named here, so a module that starts reading a setting finds its
// name here and leaves this header (and every file that includes it) as it
// is. A test (SettingsCatalogueNames) holds every name of both headers to
// its settings row and the caption quoted here, and every row to its name.
//
// "Per sheet" settings travel in each layout's settings text (SHEETOPTS);
// the others hold for the whole installation (kGlobalSettingIds).

namespace vendrel::settings {

inline constexpr int NumericColumnStart = 1;  // "NUMERIC COLUMN START [0;1]" (in SHEETDPI)
inline constexpr int TimestampInExport = 19;  // "USE TIMESTAMP IN EXPORT [0=NO;1=YES]"
inline constexpr int IndexSearchMargins = 21; // "INDEX SEARCH MARGINS [L,T,R,B]" (in SHEETDPI)
inline constexpr int ExportTo = 23;           // "EXPORT TO[0=CSV;1=Excel;2=Access;3,4=dBase;5=XML]"
inline constexpr int OperationPanel = 26;     // "OPERATION PANEL [0=STANDARD;1=KELVARD]"
inline constexpr int OrganisationName = 28;   // "ORGANISATION NAME"
inline constexpr int RankingPattern = 29;     // "RANKING PATTERN [0=REGULAR; 1=SKIPPED]"
inline constexpr int IndexPointSize = 33;     // "INDEX POINT SIZE [WIDTH,HEIGHT]" (in SHEETDPI)
inline constexpr int TestSeriesDigits =
    34; // "DIGITS FOR TEST SERIES[1,2,3]": trailing digits of a test ID that number it in its series
inline constexpr int LabelFace = 35;              // "TEXT LABEL FACE IN SHEET [FONT,SIZE]", per sheet
inline constexpr int SheetMargin = 41;            // "SHEET MARGIN [LEFT,TOP]", dots, per sheet
inline constexpr int ItemSampleSize = 44;         // "IDI SAMPLE SIZE [1-50%]"
inline constexpr int QuestionResults = 46;        // "CALCULATE R/W/L/C FOR ANALYSIS [0=NO;1=YES]"
inline constexpr int CandidateFieldCaptions = 48; // "CANDIDATE FIELD CAPTIONS"
inline constexpr int BackupFolder = 49;           // "BACKUP FOLDER PATH"
inline constexpr int MinimumMarks = 50;           // "SET MINIMUM MARKS [0=NO;1=YES,MARKS]"
inline constexpr int SheetExportType = 52;        // "SHEET EXPORT TYPE [0=SVG;1=MS-WORD;2=OTHER]", per sheet
inline constexpr int SvgEditor = 54;              // "INKSCAPE PROGRAM PATH"
inline constexpr int DefaultReadMode = 55;        // "DEFAULT READ MODE [0=AUTO;1=ALERT;2=MANUAL]"
inline constexpr int ExchangeServerLogin =
    56; // "SQL SERVER CREDENTIALS [SERVER,LOGIN,PASSWORD]": server,user,password,database,folder
inline constexpr int FileLinkInExcel = 61;   // "FILE LINK IN EXCEL [0=NO;1=PHOTO;2=SHEET;3=BOTH]"
inline constexpr int SheetExportCount = 63;  // "SHEET EXPORT COUNTS [0=ALL;TOP N]"
inline constexpr int UploadServerLogin = 66; // "SQL CREDENTIALS FOR UPLOAD [SERVER,LOGIN,PASSWORD]"
inline constexpr int CheckerSteps =
    67; // "ACTIVATE CHECKER STEPS [0=DISABLE; 9=ACTIVE ALL; 1=TEST, 2=KEY, 3=READ, 4=RESULT]"
inline constexpr int ReaderSteps =
    68; // "ACTIVATE ZOZE DAVOZO STEPS [0=DISABLE; 10=ACTIVE ALL; 11=READ, 12=MANAGE]"
inline constexpr int PaperSteps =
    69; // "ACTIVATE PAPAER GENERATE STEPS [0=DISABLE; 20=ACTIVE ALL; 21=QBANK, 22=GENERATE]"
inline constexpr int DesignSteps = 70;         // "ACTIVATE SHEET DESIGN [0=DISABLE; 1=ACTIVE]"
inline constexpr int Language = 73;            // "LANGUAGE [0=ENGLISH;1=HINDI;2=ARABIC;3=SPANISH]"
inline constexpr int MultiPageFormSheets = 74; // "MULTI PAGE FORM SHEET IDS[0=NO;SID1,SID2,...]", per sheet
inline constexpr int IndexSizes = 75;          // "INDEX SIZE(LTw,h,RTw,h,LBw,h,RBw,h)", per sheet
inline constexpr int IndexDisplacements = 76;  // "INDEX DISPLACEMENT(LTx,y,RTx,y,LBx,y,RBx,y)", per sheet

// The settings that hold for the whole installation: never written into, nor
// set from, a sheet's settings text.
inline constexpr int kGlobalSettingIds[] = {1,  19, 21, 23, 26, 28, 29, 33, 34, 44, 46, 48, 49,
                                            50, 54, 55, 56, 61, 63, 66, 67, 68, 69, 70, 73};

constexpr bool isGlobalSetting(int id)
{
    for (int global : kGlobalSettingIds)
        if (global == id) return true;
    return false;
}

} // namespace vendrel::settings
