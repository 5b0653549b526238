/*
 * Builds the question paper of a test from a question document by copying whole table rows. The
 * test's key rows name the source question for each place, and that number is a position in the
 * list of question rows scanned from the document, not the identifier written in a row's first
 * cell. The finished rows go into a new file beside the document; the database is only read.
 */
#include "marking/QuestionPaper.h"

#include "core/Database.h"
#include "marking/KeyEntry.h"
#include "marking/QuestionDocument.h"

#include <QFileInfo>

#include <cmath>

namespace vendrel::marking {

namespace {

// Page sizes and margins are passed in twips, twentieths of a point: 72 points of 20 make 1440 to
// the inch.
constexpr int kTwipsPerInch = 1440;

// A copied cell's text as the question listing cleans it: its paragraphs
// end with the marks that cleaning removes.
QString cleanedCell(const QString& text)
{
    return cleanCellText(QString(text).replace(QLatin1Char('\n'), QLatin1Char('\r')));
}

} // namespace

QList<DocumentQuestion> documentQuestions(const office::DocxTablesDocument& document,
                                          ProgressObserver* progress)
{
    QList<DocumentQuestion> out;
    for (const office::DocxCopiedTable& table : document.tables()) {
        // A narrower table is skipped whole, so it takes no positions and does not move the bar.
        if (table.columnCount < 8) continue;
        const int rowCount = int(table.rows.size());
        if (progress) progress->progress(0, rowCount, {});
        int done = 0;
        for (const office::DocxCopiedRow& row : table.rows) {
            // Every row moves the bar, a question row or not.
            if (progress) progress->progress(++done, rowCount, {});
            if (row.cellTexts.size() < 2) continue;
            const qint64 number = questionIdOf(row.cellTexts[0]);
            // A row refused here takes no position: of three rows with the second blank, the third
            // becomes question 2.
            if (number <= 0 || cleanedCell(row.cellTexts[1]).isEmpty()) continue;
            DocumentQuestion q;
            q.number = number;
            // The size is read before the append, so the first question gets 1, and the count runs
            // on from one table to the next.
            q.position = int(out.size()) + 1;
            // The options run from the third cell to the first empty one, at most five.
            for (int i = 2; i < row.cellTexts.size() && i < 7; ++i) {
                if (cleanedCell(row.cellTexts[i]).isEmpty()) break;
                ++q.optionCount;
            }
            q.row = row;
            out.append(q);
        }
    }
    return out;
}

QString questionPaperFileName(const QString& questionDocument, qint64 testId)
{
    const QFileInfo info(questionDocument);
    const QString folder = info.absolutePath() + QLatin1Char('/');
    const QString extension = info.suffix();
    const QString id = QString::number(testId);
    // The suffix is what follows the last dot, so a document "set.v2.docx" still gives
    // "12304.docx" for test 12304.
    QString name = folder + id + QLatin1Char('.') + extension;
    for (int i = 1; QFileInfo::exists(name); ++i)
        name = folder + id + QLatin1Char('_') + QString::number(i) + QLatin1Char('.') + extension;
    return name;
}

Result<QuestionPaperOutcome> buildQuestionPaper(const Connection& db, const QString& questionDocument,
                                                qint64 testId, ProgressObserver* progress)
{
    // The ID order of the key rows becomes the order of questions on the paper.
    auto q = database().query(QStringLiteral("SELECT MQNO FROM T603ANSWER WHERE EXID=? AND BLOCKID NOT IN "
                                             "('Info','Info1','Info2','Info3') ORDER BY ID"),
                              db, {testId});
    if (!q) return q.error();
    QList<int> sources;
    for (; !q->eof(); q->moveNext())
        sources << int(std::lround(leadingNumber(q->value(0).toString())));

    // A copy without questions still gets its paper, with no question on it.
    QuestionPaperOutcome outcome;
    Result<office::DocxTablesDocument> document = office::DocxTablesDocument::load(questionDocument);
    if (!document) return document.error();
    const QList<DocumentQuestion> found = documentQuestions(*document, progress);
    // This return comes before a file name is chosen, so paperFile stays empty.
    if (found.isEmpty()) {
        outcome.noQuestionsInDocument = true;
        return outcome;
    }
    QList<office::DocxCopiedRow> rows;
    if (progress) progress->progress(0, int(sources.size()), {});
    for (int source : sources) {
        // Positions count from 1 and the list from 0: MQNO 3 takes found[2]. Numbers outside the
        // list are only counted as missing.
        if (source >= 1 && source <= found.size()) {
            rows.append(found[source - 1].row);
            ++outcome.questionsPlaced;
        } else {
            ++outcome.questionsMissing;
        }
        if (progress)
            progress->progress(outcome.questionsPlaced + outcome.questionsMissing, int(sources.size()), {});
    }
    // The sheet is given upright, 12240 by 20160 twips, and turned by the landscape flag; the
    // margins come to 360 twips, the left one to 720.
    office::DocxPageFrame page;
    page.pageWidth = int(8.5 * kTwipsPerInch);
    page.pageHeight = 14 * kTwipsPerInch;
    page.landscape = true;
    page.topMargin = page.rightMargin = page.bottomMargin = kTwipsPerInch / 4;
    page.leftMargin = kTwipsPerInch / 2;
    outcome.paperFile = questionPaperFileName(questionDocument, testId);
    if (Status st = document->saveWithTableRows(outcome.paperFile, rows, page); !st) return st.error();
    return outcome;
}

} // namespace vendrel::marking
