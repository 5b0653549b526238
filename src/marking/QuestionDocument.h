#pragma once

#include "platform/Error.h"
#include "platform/ProgressObserver.h"
#include "platform/office/DocxTables.h"

#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace vendrel::marking {

// Question documents: .docx files whose tables hold one question per row:
// column 1 the question identifier (a whole number; other characters around
// its digits are allowed), column 2 the question text, columns 3 to 7 up to
// five options (the first empty cell ends them). Read and written by the
// program itself; no word processor is involved.

// The file-dialog filter of question documents: both word-processor forms,
// as a current word processor offers them (an old .doc is refused once
// chosen: only .docx is read).
QString questionDocumentFilter();

// The text without its characters of codes 0 to 127 other than the digits;
// characters above 127 stay ("Q.12)" -> "12").
QString keepDigits(const QString& text);

// The identifier a question row's first cell names: the number that the
// digits left by keepDigits start with ("Q.12)" -> 12, "1é2" -> 1); 0 when
// there is none or it is too long to be an identifier.
qint64 questionIdOf(const QString& firstCell);

// A cell's text without the end-of-cell marks (codes 7 and 13) and without
// leading and trailing blanks; empty when nothing is left.
QString cleanCellText(const QString& text);

// Whether a row with an empty question text (column 2) counts as no question.
enum class BlankCheck
{
    Off,
    On
};

// A question row of a document: its identifier, its row within its table
// and the table's number within the document (both from 1), and its number
// of options (0 to 5).
struct QuestionRow
{
    qint64 questionId = 0;
    int rowNumber = 0;
    int tableNumber = 0;
    int optionCount = 0;
};

// Every question row of the tables of at least 8 columns, in document order:
// rows whose first cell has digits naming a number above 0. The observer
// sees one step per row of each table.
Result<std::vector<QuestionRow>> findQuestions(const QString& path, BlankCheck blankCheck,
                                               ProgressObserver* progress = nullptr);

// Where a question identifier stands: table and row (from 1) and the number of options.
struct QuestionLocation
{
    int tableNumber = 0;
    int rowNumber = 0;
    int optionCount = 0;
};

// The first row, in any table, whose first cell holds the identifier as a
// whole word (case-sensitive). With the blank check, a found row whose
// question text is empty ends the search with nothing, even when a later
// table holds the identifier again.
std::optional<QuestionLocation> findQuestionId(const std::vector<office::DocxTable>& tables,
                                               qint64 questionId, BlankCheck blankCheck);

// The same for a worksheet given as its used range (rows of cell texts):
// the first row whose column A is the identifier (whole cell); the options
// from column C on, at most four when optionColumns is 4, five otherwise.
// The row is counted from 1.
std::optional<QuestionLocation> findQuestionInWorksheet(const std::vector<QStringList>& usedRange,
                                                        qint64 questionId, BlankCheck blankCheck,
                                                        int optionColumns);

// A question as the viewer shows it.
struct QuestionContent
{
    QuestionLocation location;
    QString identifier;         // column 1 as written
    QString text;               // column 2, paragraphs joined by line breaks
    QStringList options;        // columns 3 to 7 up to the first empty one
    std::vector<QImage> images; // the pictures of columns 2 to 7 (shared with other rows that show them)
    // Why a picture of the question is not shown (over a limit, of a format
    // not shown such as WMF or EMF, damaged, no picture, missing), one line each.
    QStringList notes;
};

// The questions of a document to show: with an identifier, the row of each
// table whose first cell's digits name that identifier, as findQuestions
// reads them (the first such row per table); without one, every question
// row of every table. Each
// picture is decoded once however many cells show it (they share the
// image), scaled to at most 2048 pixels a side. A picture beyond the budget
// of every picture from outside, of more than 32 million pixels as stored,
// or beyond 40 million pixels shown together, and a picture that cannot be
// shown (a format not shown, WMF and EMF named; damaged; no picture; its
// relationship or part missing or empty) leaves its question shown without
// it, with a note saying why; the other questions are shown.
Result<std::vector<QuestionContent>> questionsToShow(const QString& path, std::optional<qint64> questionId);

// A question to write into a document.
struct QuestionEntry
{
    qint64 questionId = 0;
    QString text;
    QStringList options;        // at most five are written
    std::vector<QImage> images; // shown under the question text
};

// Writes a question document: one table of eight columns (identifier,
// question, five options and an empty last column), one row per question.
Status writeQuestionDocument(const QString& path, const QString& heading,
                             const std::vector<QuestionEntry>& questions);

// The picture cut to its drawn part: from the top left corner to five pixels
// beyond the last column and row holding a pixel that is not white.
QImage cropToDrawnPart(const QImage& picture);

// Saves a picture as a GIF file with that resolution in dots per inch.
Status saveAsGif(const QImage& picture, const QString& path, int dotsPerInch);

} // namespace vendrel::marking
