#pragma once

#include "platform/Error.h"
#include "platform/db/Connection.h"

#include <QList>
#include <QString>

#include <vector>

namespace vendrel::marking {

// Every question of a test (a T603ANSWER row other than the header rows
// "Info", "Info1", "Info2", "Info3") carries a marking scheme (QTYPEID, 0
// the basic scheme) and a topic tag (TAGID, a T000MASTER row of MSTID 603;
// 0 none). The tagging window gives them to questions chosen by block type.

// What is given: the marking scheme or the topic tag.
enum class TagKind
{
    Scheme,
    Topic
};

// The block types listed together ("SCQ / MCQ", "NUMERIC", "XMATRIX", "OCR", "YMATRIX").
enum class QuestionKind
{
    Options = 0,
    Numeric = 1,
    XMatrix = 2,
    Ocr = 4,
    YMatrix = 8
};
QList<int> blockTypesOf(QuestionKind kind);

// One choice of the scheme or tag list: its name and identifier.
struct TagChoice
{
    qint64 id = 0;
    QString name;
};
// Schemes by name, or the topic tags (MSTID 603) by name.
Result<std::vector<TagChoice>> tagChoices(const Connection& db, TagKind kind);

// A listed question: the key row's ID and the text shown.
struct TaggedQuestion
{
    qint64 rowId = 0;
    QString blockId;
    QString text;
};

// The test's questions of the kind in key order, each shown as "Q. n" and,
// when its scheme or tag exists, " ( name )".
Result<std::vector<TaggedQuestion>> listQuestions(const Connection& db, qint64 testId, TagKind tagKind,
                                                  QuestionKind questionKind);
// The test's questions of the kind that carry the scheme or tag, shown as
// "Q. n ( key )".
Result<std::vector<TaggedQuestion>> questionsCarrying(const Connection& db, qint64 testId, TagKind tagKind,
                                                      QuestionKind questionKind, qint64 tagId);

// Gives the scheme or tag to the key rows, one statement per row, each
// written at once: a failing row stops the walk and the rows before it keep
// what they were given. Rows of another test or header rows are never touched.
Status giveTag(const Connection& db, qint64 testId, TagKind kind, qint64 tagId, const QList<qint64>& rowIds);

// A test whose tagging can be copied: a keyed test (it has an "Info1" row),
// shown as "EXID-EXNAME", with its sheet layout.
struct TaggingSource
{
    qint64 testId = 0;
    qint64 sheetId = 0;
    QString text;
};
Result<std::vector<TaggingSource>> taggingSources(const Connection& db);

enum class CopyOutcome
{
    Copied,
    DifferentSheets // "UNIDENTICAL SHEETS!" (895): nothing changed
};
struct CopyResult
{
    CopyOutcome outcome = CopyOutcome::Copied;
    int rowsChanged = 0;
};
// Copies the scheme (or tag) of every question of the source test to the
// question of the same number (BLOCKID) in the target test, in one
// transaction. Only tests of the same sheet layout are copied between.
Result<CopyResult> copyTagging(const Connection& db, qint64 targetTestId, qint64 sourceTestId, TagKind kind);

} // namespace vendrel::marking
