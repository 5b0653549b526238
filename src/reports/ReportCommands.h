#pragma once

#include "platform/ProgressObserver.h"
#include "platform/db/Connection.h"
#include "platform/db/Recordset.h"
#include "reports/ReportAdapter.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace vendrel {

// What the results window's preview and PDF buttons read from the window.
struct ReportChoice
{
    QString chosenReport; // the report list's bound value; empty while no report is chosen
    QString reportName;   // the report template's caption
    QString orderValue;   // 0 roll number, 1 rank, 2 name order
    QString percentValue; // 0 percentage, 1 percentile
    bool cutOff = false;
    QString reportKind;     // "0" to "9"
    Recordset searchResult; // mSEARCHRS
    // What the templates print where it is not the result set itself (the
    // question-response kinds); closed: the result set.
    Recordset reportRows;
    QString testIds; // mEXIDS, comma list of test IDs
};

// The texts of the three page boxes of the PDF button.
struct PdfPageFields
{
    QString start;
    QString end;
    QString step;
};

// The control that gets the focus after a check failed; None when the command ran.
enum class ReportControl
{
    None,
    RepCombo,
    TextPGSTART,
    TextPGEND,
    TextPGSTEP
};

// What a command tells the operator. The commands show nothing: the window
// that ran one shows its message.
struct ReportMessage
{
    enum class Box
    {
        Exclamation, // the message box with the exclamation icon: text number in the loaded language
        Plain        // the plain message box: a failure's description as it stands
    };
    Box box = Box::Exclamation;
    int number = 0;      // the language text number; 0 for a plain message
    QString defaultText; // the English text
};

// How a command ended: the control that gets the focus after a check
// failed (None when the command ran) and the message, when there is one.
struct ReportCommandResult
{
    ReportControl focus = ReportControl::None;
    std::optional<ReportMessage> message;
    // The folders the PDF button wrote its files into (one per test), in
    // the order of the files; the window names them and offers to open them.
    QStringList folders;
};

// The preview button: shows the chosen report for the last search through
// a new shared report adapter (the test performance kind with its
// comparison subreport "6PFMSUB1").
ReportCommandResult previewChosenReport(const ReportChoice& choice, const ReportOptions& options,
                                        const Connection& db);

// The PDF button: checks the page boxes, then writes one PDF file per
// candidate; its message says the files are written (and folders says
// where), or what failed.
ReportCommandResult createCandidatePdfs(const ReportChoice& choice, const PdfPageFields& pages,
                                        const ReportOptions& options, const Connection& db,
                                        ProgressObserver* progress = nullptr);

// A page box's number: the number its text begins with (blanks, tabs and
// line breaks ignored, 0 without one), rounded to the nearest whole number
// with halves going to the even one ("2.5" gives 2, "3.5" gives 4).
int pageFieldNumber(const QString& text);

// The comparison rows of the test performance report: per candidate of
// TMPOMR and each of up to ten tests, the candidate's marks, the best
// candidate's, the average and the maximum.
Result<Recordset> performanceComparisonRows(const Connection& db, const QString& testIds);

} // namespace vendrel
