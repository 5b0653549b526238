#pragma once

#include "platform/Error.h"
#include "platform/ProgressObserver.h"
#include "platform/db/Connection.h"
#include "platform/office/DocxTableCopy.h"

#include <QList>
#include <QString>

namespace vendrel::marking {

// A question row of a question document: a row of a table of at least eight
// columns whose first cell holds digits forming a number above 0 and whose
// second cell (the question) is not blank.
struct DocumentQuestion
{
    qint64 number = 0;   // the number the first cell's digits form
    int position = 0;    // the row's rank among the question rows, from 1
    int optionCount = 0; // cells from the third up to the first empty one, at most five
    office::DocxCopiedRow row;
};

// The question rows of a document, in document order (table, then row).
QList<DocumentQuestion> documentQuestions(const office::DocxTablesDocument& document,
                                          ProgressObserver* progress = nullptr);

// Where the question paper of a test goes: beside the question document,
// named by the test and the document's extension (12304.docx), or, when
// that file exists, 12304_1.docx, 12304_2.docx ..., the first that does not.
QString questionPaperFileName(const QString& questionDocument, qint64 testId);

struct QuestionPaperOutcome
{
    bool noQuestionsInDocument = false; // nothing was written
    QString paperFile;
    int questionsPlaced = 0;  // rows on the paper
    int questionsMissing = 0; // questions of the test the document has no row for
};

// Builds the question paper of a test copy: for each question row of the
// test in ID order, the document's question row at the position of the
// source question it carries (MQNO), one under the other in one table, on
// legal paper in landscape with 0.25 inch margins (0.5 inch at the left).
// A question without such a row is left out. The question document is read,
// never changed. The observer sees the scan of the document, from 0 to the
// rows of each table of at least eight columns, and then the questions of
// the test placed (or left out) one by one.
Result<QuestionPaperOutcome> buildQuestionPaper(const Connection& db, const QString& questionDocument,
                                                qint64 testId, ProgressObserver* progress = nullptr);

} // namespace vendrel::marking
