#include "marking/QuestionPaper.h"

#include "core/Database.h"
#include "marking/KeyEntry.h"

#include <QFileInfo>

#include <cmath>

namespace vendrel::marking {

namespace {

// The number the digits of a text form ("Q 12." gives 12); 0 when none.
qint64 numberOfDigits(const QString& text)
{
    qint64 n = 0;
    int digits = 0;
    for (QChar c : text)
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9') && digits < 18) {
            n = n * 10 + (c.unicode() - '0');
            ++digits;
        }
    return n;
}

bool isBlank(const QString& text)
{
    QString t = text;
    t.remove(QChar(7)).remove(QLatin1Char('\r'));
    return t.trimmed().isEmpty();
}

constexpr int kTwipsPerInch = 1440;

} // namespace

QList<DocumentQuestion> documentQuestions(const office::DocxTablesDocument& document)
{
    QList<DocumentQuestion> out;
    for (const office::DocxCopiedTable& table : document.tables()) {
        if (table.columnCount < 8) continue;
        for (const office::DocxCopiedRow& row : table.rows) {
            if (row.cellTexts.size() < 2) continue;
            const qint64 number = numberOfDigits(row.cellTexts[0]);
            if (number <= 0 || isBlank(row.cellTexts[1])) continue;
            DocumentQuestion q;
            q.number = number;
            q.position = int(out.size()) + 1;
            for (int i = 2; i < row.cellTexts.size() && q.optionCount < 5; ++i)
                if (!isBlank(row.cellTexts[i])) ++q.optionCount;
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
    QString name = folder + id + QLatin1Char('.') + extension;
    for (int i = 1; QFileInfo::exists(name); ++i)
        name = folder + id + QLatin1Char('_') + QString::number(i) + QLatin1Char('.') + extension;
    return name;
}

Result<QuestionPaperOutcome> buildQuestionPaper(const Connection& db, const QString& questionDocument,
                                                qint64 testId)
{
    auto q = database().query(QStringLiteral("SELECT MQNO FROM T603ANSWER WHERE EXID=? AND BLOCKID NOT IN "
                                             "('Info','Info1','Info2','Info3') ORDER BY ID"),
                              db, {testId});
    if (!q) return q.error();
    QList<int> sources;
    for (; !q->eof(); q->moveNext())
        sources << int(std::lround(leadingNumber(q->value(0).toString())));

    QuestionPaperOutcome outcome;
    if (sources.isEmpty()) {
        outcome.noQuestionsInTest = true;
        return outcome;
    }
    Result<office::DocxTablesDocument> document = office::DocxTablesDocument::load(questionDocument);
    if (!document) return document.error();
    const QList<DocumentQuestion> found = documentQuestions(*document);
    if (found.isEmpty()) {
        outcome.noQuestionsInDocument = true;
        return outcome;
    }
    QList<office::DocxCopiedRow> rows;
    for (int source : sources) {
        if (source >= 1 && source <= found.size()) {
            rows.append(found[source - 1].row);
            ++outcome.questionsPlaced;
        } else {
            ++outcome.questionsMissing;
        }
    }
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
