#pragma once

#include "platform/Error.h"
#include "platform/ProgressObserver.h"
#include "platform/db/Connection.h"
#include "results/QuestionResponseExport.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace vendrel::results {

// A topic tag's column: the tag's name without outer blanks; a second tag
// of the same name is told apart by "_" and its identifier. A name holding
// "-" belongs to a section (the text before the first "-") and names a part
// of it (the text up to the next "-").
struct TopicColumn
{
    qint64 tag = 0;
    QString name;
    QString section; // empty for a tag outside every section
    QString part;
};

// The columns of the tags, in the order of the tag list (by name, then
// identifier); tags with an empty name have none.
QList<TopicColumn> topicColumns(const QList<QPair<qint64, QString>>& tags);

// The column names of the export for those tags: the candidate column, then
// each tag's column, each section's total (its name) and scaled score (name
// & "_SCALE") after its last tag.
QStringList topicExportColumnNames(const QString& candidateColumn, const QList<TopicColumn>& columns);

// The scaled-score lookup of a section: WRITING by its SEC2 and SEC3 marks
// with the essay mark (SEC1) as criterion, any other section by its total;
// raw scores are rounded once, a half upwards.
struct SectionLookup
{
    qint64 rawScore = 0;
    qint64 criterion = 0;
};
SectionLookup sectionLookup(const QString& section, double total, double sec1, double sec2, double sec3);

// Export type 15, the topic-wise scores of the ticked tests: one row per
// read form with its marks per topic tag (WRITING-SEC1 the essay mark of
// the calculation, option marks of exactly the chosen letter added), and
// per section its total and its scaled score in the scale mapped to exactly
// the ticked tests. The read rows of the tests are copied into the data
// database's working TBLDATA (emptied first), where they stay.
Result<QuestionLevelTable> topicScoreTable(const Connection& db, const QList<qint64>& tests,
                                           const QStringList& captions, const QString& dataFolder,
                                           ProgressObserver& progress);

} // namespace vendrel::results
