#include "marking/AnswerKeyStore.h"

#include "core/ProgramSettings.h"
#include "platform/db/TransactionGuard.h"

#include <QSqlQuery>

#include <algorithm>
#include <cmath>

namespace vendrel::marking {

namespace {

// Runs a statement; the failure as the program's error.
Status run(QSqlQuery& q, const QString& sql, const QVariantList& params = {})
{
    if (!runQuery(q, sql, params)) return sqlError(q.lastError());
    return {};
}

int toInt(const QVariant& v)
{
    return v.isNull() ? 0 : int(std::lround(v.toDouble()));
}

const QString kHeaderRows = QStringLiteral("('Info','Info1','Info2','Info3')");

} // namespace

AnswerKeySettings readAnswerKeySettings(const Connection& db)
{
    AnswerKeySettings s;
    const ProgramSettings settings(db);
    const QStringList size = settings.text(IndexPointSizeSetting).split(QLatin1Char(','));
    if (size.size() >= 2 && isPlainNumber(size[0]) && isPlainNumber(size[1])) {
        s.indexMarkWidth = int(std::lround(3 * leadingNumber(size[0])));
        s.indexMarkHeight = int(std::lround(3 * leadingNumber(size[1])));
    }
    const QString digits = settings.text(settings::TestSeriesDigits).trimmed();
    bool ok = false;
    const int n = digits.toInt(&ok);
    if (ok && n >= 0 && n <= 255) s.seriesDigits = n;
    return s;
}

Result<QList<Choice>> AnswerKeyStore::tests() const
{
    QSqlQuery q(m_db.database());
    if (Status st = run(q, QStringLiteral("SELECT EXID, EXNAME FROM T605TEST ORDER BY EXID DESC")); !st)
        return st.error();
    QList<Choice> out;
    while (q.next())
        out.append({toInt(q.value(0)),
                    QString::number(toInt(q.value(0))) + QLatin1Char('-') + q.value(1).toString()});
    return out;
}

Result<QList<Choice>> AnswerKeyStore::markingSchemes() const
{
    QSqlQuery q(m_db.database());
    if (Status st = run(q, QStringLiteral("SELECT QTYPEID, QTYPE FROM T602QTYPE ORDER BY QTYPE")); !st)
        return st.error();
    QList<Choice> out;
    while (q.next())
        out.append({toInt(q.value(0)), q.value(1).toString()});
    return out;
}

Result<bool> AnswerKeyStore::testExists(int testId) const
{
    QSqlQuery q(m_db.database());
    if (Status st = run(q, QStringLiteral("SELECT EXID FROM T605TEST WHERE EXID=?"), {testId}); !st)
        return st.error();
    return q.next();
}

Result<std::optional<int>> AnswerKeyStore::firstKeyRowSheet(int testId) const
{
    QSqlQuery q(m_db.database());
    if (Status st =
            run(q, QStringLiteral("SELECT SHEETID FROM T603ANSWER WHERE EXID=? ORDER BY ID"), {testId});
        !st)
        return st.error();
    if (!q.next()) return std::optional<int>();
    return std::optional<int>(toInt(q.value(0)));
}

Result<SheetFit> AnswerKeyStore::checkSheetFit(int testId, int sheetId) const
{
    QSqlQuery q(m_db.database());
    if (Status st = run(q, QStringLiteral("SELECT MAXBLOCK FROM T600SHEET WHERE SHEETID=?"), {sheetId}); !st)
        return st.error();
    if (!q.next()) return SheetFit::NoSuchSheet;
    const int maxBlock = toInt(q.value(0));
    QSqlQuery c(m_db.database());
    if (Status st = run(c, QStringLiteral("SELECT SUM(QCOUNT) FROM T606SUBJECT WHERE EXID=?"), {testId}); !st)
        return st.error();
    if (!c.next() || c.value(0).isNull()) return SheetFit::DefinitionIncomplete;
    return maxBlock >= toInt(c.value(0)) ? SheetFit::Fits : SheetFit::TooFewBlocks;
}

Result<QList<KeyRow>> AnswerKeyStore::gridRows(int testId) const
{
    QSqlQuery q(m_db.database());
    const QString sql =
        QStringLiteral("SELECT A.ID, A.BLOCKID, A.BLOCKTYPE, A.HOR, A.VER, A.BASICANS, A.QTYPEID, QT.QTYPE "
                       "FROM T603ANSWER A LEFT JOIN T602QTYPE QT ON A.QTYPEID=QT.QTYPEID "
                       "WHERE A.EXID=? AND A.BLOCKID NOT LIKE '%Info%' ORDER BY A.ID");
    if (Status st = run(q, sql, {testId}); !st) return st.error();
    QList<KeyRow> rows;
    while (q.next()) {
        KeyRow r;
        r.id = toInt(q.value(0));
        r.blockId = q.value(1).toString();
        r.question = {toInt(q.value(2)), toInt(q.value(3)), toInt(q.value(4))};
        r.key = q.value(5).isNull() ? QVariant() : QVariant(q.value(5).toString());
        r.qtypeId = toInt(q.value(6));
        r.schemeName = q.value(7).toString();
        rows.append(r);
    }
    return rows;
}

Status AnswerKeyStore::storeKey(int rowId, const QVariant& key) const
{
    QSqlQuery q(m_db.database());
    const QVariant value = key.isNull() ? QVariant(QMetaType(QMetaType::QString)) : key;
    return run(q, QStringLiteral("UPDATE T603ANSWER SET BASICANS=? WHERE ID=?"), {value, rowId});
}

Status AnswerKeyStore::setMarkingScheme(int rowId, int qtypeId) const
{
    QSqlQuery q(m_db.database());
    return run(q, QStringLiteral("UPDATE T603ANSWER SET QTYPEID=? WHERE ID=?"), {qtypeId, rowId});
}

Status AnswerKeyStore::clearAnswers(int testId) const
{
    QSqlQuery q(m_db.database());
    return run(q, QStringLiteral("UPDATE T603ANSWER SET BASICANS=NULL WHERE EXID=?"), {testId});
}

Result<PasteOutcome> AnswerKeyStore::pasteKey(int testId, const QStringList& lines) const
{
    struct Row
    {
        int id;
        double number;
        KeyQuestion question;
    };
    QSqlQuery q(m_db.database());
    const QString sql =
        QStringLiteral("SELECT ID, BLOCKID, BLOCKTYPE, HOR, VER FROM T603ANSWER WHERE EXID=? AND "
                       "BLOCKID NOT IN ") +
        kHeaderRows + QStringLiteral(" ORDER BY ID");
    if (Status st = run(q, sql, {testId}); !st) return st.error();
    std::vector<Row> rows;
    while (q.next())
        rows.push_back({toInt(q.value(0)),
                        leadingNumber(q.value(1).toString()),
                        {toInt(q.value(2)), toInt(q.value(3)), toInt(q.value(4))}});
    q.finish();
    if (rows.empty()) return PasteOutcome{QStringLiteral("CREATE BLANK ANSWERS FIRST!"), 0};
    // In the order of the question numbers; equal numbers keep their ID order.
    std::stable_sort(rows.begin(), rows.end(),
                     [](const Row& a, const Row& b) { return a.number < b.number; });

    // Each line is checked whole before its key is taken; the first refused
    // line ends the paste. The keys before it are written together.
    std::vector<std::pair<int, QVariant>> writes;
    QString message;
    const size_t count = std::min(rows.size(), size_t(lines.size()));
    for (size_t i = 0; i < count; ++i) {
        const PastedKeyVerdict v = checkPastedKeyLine(rows[i].question, lines[int(i)]);
        if (v.outcome == PastedKeyVerdict::Outcome::Reject) {
            message = v.reason + QStringLiteral("\rKEY[") + QString::number(i + 1) + QStringLiteral("]=") +
                      lines[int(i)].trimmed();
            break;
        }
        if (v.outcome == PastedKeyVerdict::Outcome::Store) writes.emplace_back(rows[i].id, v.stored);
    }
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
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return t.split(QLatin1Char('\n'));
}

} // namespace vendrel::marking
