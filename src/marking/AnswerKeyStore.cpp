/*
 * Reads and writes the answer key rows of tests, together with the lists, settings and checks used
 * around them. Reads copy each record into plain structures and pass a failed query on as an
 * error. Single changes are one bound statement each, while a pasted key is first checked line by
 * line in memory and then written through the same single-key update inside one transaction.
 * Clipboard text has to be split into lines before it is pasted.
 */
#include "marking/AnswerKeyStore.h"

#include "core/Database.h"
#include "core/ProgramSettings.h"
#include "platform/ProgramSettingIds.h"
#include "platform/db/TransactionGuard.h"

#include <algorithm>
#include <cmath>

namespace vendrel::marking {

namespace {

// Goes through double so that a number stored with decimals is rounded, not refused: 2.6 gives 3.
// Null gives 0, so callers that must tell null from 0 test for it first.
int toInt(const QVariant& v)
{
    return v.isNull() ? 0 : int(std::lround(v.toDouble()));
}

// Block ids that a paste skips. The list is joined into the SQL text and not bound, so it must
// stay a constant.
const QString kHeaderRows = QStringLiteral("('Info','Info1','Info2','Info3')");

} // namespace

AnswerKeySettings readAnswerKeySettings(const Connection& db)
{
    AnswerKeySettings s;
    const ProgramSettings settings(db);
    const QStringList size = settings.text(settings::IndexPointSize).split(QLatin1Char(','));
    // Both parts must be plain numbers; otherwise width and height both keep their defaults, never
    // just one of them.
    if (size.size() >= 2 && isPlainNumber(size[0]) && isPlainNumber(size[1])) {
        // Each unit of the setting is three sheet dots: "10,12" gives a mark 30 dots wide and 36
        // high.
        s.indexMarkWidth = int(std::lround(3 * leadingNumber(size[0])));
        s.indexMarkHeight = int(std::lround(3 * leadingNumber(size[1])));
    }
    const QString digits = settings.text(settings::TestSeriesDigits).trimmed();
    bool ok = false;
    const int n = digits.toInt(&ok);
    // Text that is no whole number, or one outside 0 to 255, leaves the default of 1.
    if (ok && n >= 0 && n <= 255) s.seriesDigits = n;
    return s;
}

Result<QList<Choice>> AnswerKeyStore::tests() const
{
    auto rs = database().query(QStringLiteral("SELECT EXID, EXNAME FROM T605TEST ORDER BY EXID DESC"), m_db);
    if (!rs) return rs.error();
    QList<Choice> out;
    for (; !rs->eof(); rs->moveNext())
        out.append({toInt(rs->value(0)),
                    QString::number(toInt(rs->value(0))) + QLatin1Char('-') + rs->value(1).toString()});
    return out;
}

Result<QList<Choice>> AnswerKeyStore::markingSchemes() const
{
    auto rs = database().query(QStringLiteral("SELECT QTYPEID, QTYPE FROM T602QTYPE ORDER BY QTYPE"), m_db);
    if (!rs) return rs.error();
    QList<Choice> out;
    for (; !rs->eof(); rs->moveNext())
        out.append({toInt(rs->value(0)), rs->value(1).toString()});
    return out;
}

Result<bool> AnswerKeyStore::testExists(int testId) const
{
    auto rs = database().query(QStringLiteral("SELECT EXID FROM T605TEST WHERE EXID=?"), m_db, {testId});
    if (!rs) return rs.error();
    return !rs->eof();
}

Result<SheetFit> AnswerKeyStore::checkSheetFit(int testId, int sheetId) const
{
    auto sheet =
        database().query(QStringLiteral("SELECT MAXBLOCK FROM T600SHEET WHERE SHEETID=?"), m_db, {sheetId});
    if (!sheet) return sheet.error();
    // The sheet is looked up first, so a missing sheet is reported even when the test has no
    // subjects either.
    if (sheet->eof()) return SheetFit::NoSuchSheet;
    const int maxBlock = toInt(sheet->value(0));
    auto count =
        database().query(QStringLiteral("SELECT SUM(QCOUNT) FROM T606SUBJECT WHERE EXID=?"), m_db, {testId});
    if (!count) return count.error();
    // SUM over no rows still returns one record, holding null, so testing for the end of the
    // records alone would miss a test without subjects.
    if (count->eof() || count->value(0).isNull()) return SheetFit::DefinitionIncomplete;
    // An exact match fits: 60 blocks hold 60 questions but not 61. A null MAXBLOCK counts as 0.
    return maxBlock >= toInt(count->value(0)) ? SheetFit::Fits : SheetFit::TooFewBlocks;
}

Result<QList<KeyRow>> AnswerKeyStore::gridRows(int testId) const
{
    // The left join keeps questions whose scheme no longer exists; an inner join would drop them
    // from the grid.
    const QString sql =
        QStringLiteral("SELECT A.ID, A.BLOCKID, A.BLOCKTYPE, A.HOR, A.VER, A.BASICANS, A.QTYPEID, QT.QTYPE "
                       "FROM T603ANSWER A LEFT JOIN T602QTYPE QT ON A.QTYPEID=QT.QTYPEID "
                       "WHERE A.EXID=? AND A.BLOCKID NOT LIKE '%Info%' ORDER BY A.ID");
    auto rs = database().query(sql, m_db, {testId});
    if (!rs) return rs.error();
    QList<KeyRow> rows;
    for (; !rs->eof(); rs->moveNext()) {
        KeyRow r;
        r.id = toInt(rs->value(0));
        r.blockId = rs->value(1).toString();
        r.question = {toInt(rs->value(2)), toInt(rs->value(3)), toInt(rs->value(4))};
        // Null stays null, so the grid can tell a question without a key from one whose stored key
        // is an empty text.
        r.key = rs->value(5).isNull() ? QVariant() : QVariant(rs->value(5).toString());
        r.qtypeId = toInt(rs->value(6));
        r.schemeName = rs->value(7).toString();
        rows.append(r);
    }
    return rows;
}

Status AnswerKeyStore::storeKey(int rowId, const QVariant& key) const
{
    // Any null is replaced by a null of string type, so the parameter is bound as text, like a
    // real key.
    const QVariant value = key.isNull() ? QVariant(QMetaType(QMetaType::QString)) : key;
    return database().executeDirect(QStringLiteral("UPDATE T603ANSWER SET BASICANS=? WHERE ID=?"), m_db,
                                    {value, rowId});
}

Status AnswerKeyStore::setMarkingScheme(int rowId, int qtypeId) const
{
    return database().executeDirect(QStringLiteral("UPDATE T603ANSWER SET QTYPEID=? WHERE ID=?"), m_db,
                                    {qtypeId, rowId});
}

Status AnswerKeyStore::clearAnswers(int testId) const
{
    return database().executeDirect(QStringLiteral("UPDATE T603ANSWER SET BASICANS=NULL WHERE EXID=?"), m_db,
                                    {testId});
}

// Works in three steps: read and sort the questions, check the lines, then write. Nothing is
// changed until the checking has ended.
Result<PasteOutcome> AnswerKeyStore::pasteKey(int testId, const QStringList& lines) const
{
    struct Row
    {
        int id;
        // The question number is compared as a number, so 10 follows 9; as text it would come
        // before 2.
        double number;
        KeyQuestion question;
    };
    const QString sql =
        QStringLiteral("SELECT ID, BLOCKID, BLOCKTYPE, HOR, VER FROM T603ANSWER WHERE EXID=? AND "
                       "BLOCKID NOT IN ") +
        kHeaderRows + QStringLiteral(" ORDER BY ID");
    auto rs = database().query(sql, m_db, {testId});
    if (!rs) return rs.error();
    std::vector<Row> rows;
    for (; !rs->eof(); rs->moveNext())
        rows.push_back({toInt(rs->value(0)),
                        leadingNumber(rs->value(1).toString()),
                        {toInt(rs->value(2)), toInt(rs->value(3)), toInt(rs->value(4))}});
    // A test without question rows is a normal outcome with a message, not an error, so a caller
    // has to look at the message as well.
    if (rows.empty()) return PasteOutcome{QStringLiteral("CREATE BLANK ANSWERS FIRST!"), 0};
    // In the order of the question numbers; equal numbers keep their ID order.
    std::stable_sort(rows.begin(), rows.end(),
                     [](const Row& a, const Row& b) { return a.number < b.number; });

    // Each line is checked whole before its key is taken; the first refused
    // line ends the paste. The keys before it are written together.
    std::vector<std::pair<int, QVariant>> writes;
    QString message;
    // Lines and questions are paired by position, and the shorter list sets how many pairs are
    // checked.
    const size_t count = std::min(rows.size(), size_t(lines.size()));
    for (size_t i = 0; i < count; ++i) {
        const PastedKeyVerdict v = checkPastedKeyLine(rows[i].question, lines[int(i)]);
        if (v.outcome == PastedKeyVerdict::Outcome::Reject) {
            // The number shown is the position of the line, counted from 1, not the question
            // number: a refused third line reads "KEY[3]=" and its text.
            message = v.reason + QStringLiteral("\rKEY[") + QString::number(i + 1) + QStringLiteral("]=") +
                      pastedKeyText(lines[int(i)]);
            break;
        }
        // A verdict that is neither Reject nor Store writes nothing, yet the line still uses up
        // its question, so later lines keep their places.
        if (v.outcome == PastedKeyVerdict::Outcome::Store) writes.emplace_back(rows[i].id, v.stored);
    }
    // The transaction opens only after the checks. A failed write returns before the commit, so
    // the keys are not committed in part.
    TransactionGuard guard(m_db);
    if (!guard.active()) return guard.error();
    for (const auto& [id, key] : writes)
        if (Status st = storeKey(id, key); !st) return st.error();
    if (!guard.commit()) return guard.error();
    return PasteOutcome{message, int(writes.size())};
}

QStringList keyLinesOfClipboardText(const QString& text)
{
    QString t = text;
    // Pairs are reduced to LF first, so one split handles both line ends: "A\r\nB\nC" gives three
    // lines. Without it each line from a CR LF text would keep a trailing CR. An empty text gives
    // one empty line.
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return t.split(QLatin1Char('\n'));
}

} // namespace vendrel::marking
