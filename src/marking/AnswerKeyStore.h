#pragma once

#include "marking/KeyEntry.h"
#include "platform/Error.h"
#include "platform/db/Connection.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>

namespace vendrel::marking {

struct AnswerKeySettings
{
    // Corner index mark of a printed key sheet, in sheet dots (300 per inch).
    int indexMarkWidth = 30;
    int indexMarkHeight = 30;
    // Trailing digits of a test identifier that number a test within its series.
    int seriesDigits = 1;
};
// Reads settings 33 and 34; a missing or unreadable value keeps its default.
AnswerKeySettings readAnswerKeySettings(const Connection& db);

// One question row of a test's key (a T603ANSWER row that is no header row),
// as the key grid shows it.
struct KeyRow
{
    int id = 0;
    QString blockId; // the question number, as stored
    KeyQuestion question;
    QVariant key; // BASICANS; null for no key
    int qtypeId = 0;
    QString schemeName; // T602QTYPE.QTYPE; empty when the scheme is missing
};

// An entry of the test list or of the scheme list.
struct Choice
{
    int id = 0;
    QString text;
};

// How a test's sheet layout fits the test.
enum class SheetFit
{
    NoSuchSheet, // no T600SHEET row: nothing to check
    Fits,
    DefinitionIncomplete, // the test has no subject rows
    TooFewBlocks          // the layout has fewer blocks than the test has questions
};

// The outcome of a pasted key.
struct PasteOutcome
{
    // What the operator is told; empty when every line was taken.
    QString message;
    int rowsWritten = 0;
};

// The answer key of tests in the data database: the rows the key grid
// shows, single keys and schemes, a key pasted as lines, clearing a key, and
// the reads of entering a test. Every value from outside is bound.
class AnswerKeyStore
{
public:
    explicit AnswerKeyStore(const Connection& db) : m_db(db) {}

    // Every test, highest identifier first, as "EXID-EXNAME".
    Result<QList<Choice>> tests() const;
    // Every marking scheme, by name.
    Result<QList<Choice>> markingSchemes() const;
    Result<bool> testExists(int testId) const;
    Result<SheetFit> checkSheetFit(int testId, int sheetId) const;

    // The question rows of the key grid: no row whose BLOCKID contains
    // "Info", in ID order, with the scheme's name.
    Result<QList<KeyRow>> gridRows(int testId) const;
    // Writes one key (null for none).
    Status storeKey(int rowId, const QVariant& key) const;
    Status setMarkingScheme(int rowId, int qtypeId) const;
    // Empties every key of the test, header rows included.
    Status clearAnswers(int testId) const;

    // Stores a key given as lines, line k for the k-th question in the order
    // of the question numbers. Each line is checked whole (a range's or an
    // alternative's every part) before its key is taken; the first refused
    // line ends the paste with its message, and the keys of the lines before
    // it are written in one transaction. Lines beyond the last question are
    // ignored; questions beyond the last line keep their keys.
    Result<PasteOutcome> pasteKey(int testId, const QStringList& lines) const;

private:
    Connection m_db;
};

// The lines of a clipboard text: split at every CR LF (a text that ends with
// CR LF yields a last, empty line). Single LF line ends count as well, so a
// text copied on this system splits the same way.
QStringList keyLinesOfClipboardText(const QString& text);

} // namespace vendrel::marking
