#pragma once

#include "platform/Error.h"
#include "platform/ProgressObserver.h"
#include "platform/db/Connection.h"
#include "platform/db/Recordset.h"
#include "reports/ResultSearch.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>

namespace vendrel::results {

// What the question-level exports read of the results window besides the
// tests, captions and settings.
struct QuestionExportInputs
{
    QString firstQuestion;   // as typed
    QString lastQuestion;    // as typed
    bool blueprint = false;  // a row of the question bank's question ids
    QVariant blueprintMap;   // the chosen blueprint (MAPID); Null when none is chosen
    QVariant blueprintPaper; // the chosen paper of it (TPID)
    Connection questionBank; // questionBankConnection
    std::optional<reports::MemberLink> memberLink;
};

// What a question-level export type builds for the common output, or why
// it ends before.
struct QuestionLevelTable
{
    enum class Ending
    {
        Table,   // rows, title and highlights go to the common output
        Refused, // message is shown, then the control named by focus (if any) gets the focus
        Nothing  // nothing to export, nothing said
    };
    Ending ending = Ending::Nothing;
    Recordset rows;
    QString title;
    QString highlights;
    QString message;
    QString focus;

    static QuestionLevelTable refused(const QString& message, const QString& focus = {});
};

// The checks the question response exports (types 11 to 14) make before
// anything is read: one test ticked, a question range of numbers above 0
// whose end is not before its start, a blueprint and test paper when the
// question-id row is asked for. Empty when they pass.
std::optional<QuestionLevelTable> checkQuestionResponseRequest(const QList<qint64>& tests,
                                                               const QuestionExportInputs& inputs);

// The question-response table of export types 11 (answers as read), 12 (answer
// classes R, W, L, C) and 14 (the marks of the calculation; at site 604 the
// school layout: 1 or 0 per question, a total, school and city) for the one
// ticked test, from its key and its value database: one row per read form,
// question columns "Q<n>", the class counts per tag and in all, the
// answer-key row, the question-id row of a blueprint, and, under the forms,
// the summary rows of option choices and classes with their largest counts
// highlighted.
Result<QuestionLevelTable> questionResponseTable(const Connection& db, int exportType, qint64 test,
                                                 const QString& dataFolder, const QString& siteCode,
                                                 const QuestionExportInputs& inputs,
                                                 ProgressObserver& progress);

// The city of a city code of the school layout; empty for a code it does
// not know. Some names keep a trailing blank, as the layout's users know them.
QString cityName(int code);

} // namespace vendrel::results
