#pragma once

#include "platform/Error.h"
#include "platform/db/Connection.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QVariant>

#include <optional>

namespace vendrel {

// One row of the test list: the test and its total of questions (0 without subjects).
struct TestListRow
{
    qint64 testId = 0;
    QString series;
    QVariant date; // Null when the test has no date
    QString title;
    qint64 questionCount = 0;
};

// One entry of a selection list: the text shown and the value it stands for.
struct ChoiceEntry
{
    QString text;
    qint64 value = 0;
};

// A subject row of a stored test, in STARTQ order.
struct StoredSubject
{
    qint64 subjectId = 0;
    QVariant questionCount;
    QVariant maxMarks;
    QVariant cutOff;
    QVariant note;
};

// A stored test as the test window loads it.
struct StoredTest
{
    qint64 testId = 0;
    QString series;
    QVariant date;
    QString title;
    // The layout of its answer-key rows; nothing when it has none.
    std::optional<qint64> layoutId;
    QList<StoredSubject> subjects;
};

// The queries of the test window: what its lists show and what it loads.
class TestCatalog
{
public:
    explicit TestCatalog(const Connection& db) : m_db(db) {}

    // Every test, newest identifier first.
    Result<QList<TestListRow>> tests() const;
    // The layouts with question blocks that this installation may use: its
    // own (whose identifier, written with seven digits, begins with the site
    // code) and the standard ranges 0000, 0101 and 0112. Text "id-name",
    // sorted by that text.
    Result<QList<ChoiceEntry>> layouts(const QString& siteCode) const;
    // The number of question blocks of a layout.
    Result<qint64> layoutQuestionCount(qint64 sheetId) const;
    // The question blocks a test can use: named QUESTION and neither
    // alphanumeric, picture, barcode nor header blocks.
    Result<qint64> usableQuestionBlocks(qint64 sheetId) const;
    // The subjects of the master list not among taken, sorted by name.
    Result<QList<ChoiceEntry>> subjectChoices(const QList<qint64>& taken) const;
    // A stored test, or nothing when there is no such test.
    Result<std::optional<StoredTest>> loadTest(qint64 testId) const;

private:
    Connection m_db;
};

} // namespace vendrel
