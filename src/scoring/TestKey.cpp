/*
 * Reads a test's answer key from three tables into one TestKey: first the marking schemes, then
 * the questions, then the links between questions. Schemes must come first because each question
 * is checked against them, and links last because both their ends are looked up among the
 * questions. Every row read also goes into one signature, which TestScorer::write compares with
 * that of a second load before it replaces any results. A failed start of a statement ends the
 * load with its error, while bad rows are only listed or noted.
 */
#include "scoring/TestKey.h"

#include "platform/db/BulkStatement.h"

#include <QSet>

#include <algorithm>
#include <vector>

namespace vendrel::scoring {

namespace {

// Adds the values of a row to a key's signature; Null differs from empty.
void sign(QString& signature, const BulkStatement& row, int columns)
{
    // The separators keep different rows apart: without the one after each value, "1","23" and
    // "12","3" would both add "123".
    for (int i = 0; i < columns; ++i) {
        const QVariant v = row.value(i);
        signature += v.isNull() ? QStringLiteral("\x01") : v.toString();
        signature += QChar(0x1f);
    }
    signature += QChar(0x1e);
}

} // namespace

Result<TestKey> loadTestKey(const Connection& db, qint64 test, QStringList& notices)
{
    TestKey key;
    BulkStatement schemes(
        db, QStringLiteral("SELECT QTYPEID,QTYPE,QTPOS,QTNEG,QTBON,PQTPOS,PQTNEG,PQTBON FROM T602QTYPE"));
    if (Status st = schemes.start({}); !st) return st.error();
    while (schemes.next()) {
        sign(key.signature, schemes, 8);
        Scheme s;
        s.name = schemes.value(1).toString();
        s.rules = readSchemeName(s.name);
        // A Null leaves number false and a text that is no number sets it so; either way the value
        // becomes 0 and the scheme is marked valueMissing.
        double v[6] = {};
        for (int i = 0; i < 6; ++i) {
            bool number = false;
            v[i] = schemes.isNull(2 + i) ? 0.0 : schemes.value(2 + i).toDouble(&number);
            if (!number) s.valueMissing = true;
        }
        s.values = SchemeValues{v[0], v[1], v[2], v[3], v[4], v[5]};
        key.schemes[schemes.value(0).toLongLong()] = s;
    }
    BulkStatement rows(
        db, QStringLiteral("SELECT BLOCKID,BASICANS,BLOCKTYPE,SUBID,QTYPEID FROM T603ANSWER WHERE "
                           "EXID=? AND BLOCKID NOT IN ('Info','Info1','Info2','Info3') ORDER BY ID"));
    if (Status st = rows.start({test}); !st) return st.error();
    while (rows.next()) {
        sign(key.signature, rows, 5);
        ++key.keyRows;
        KeyQuestion q;
        q.key = rows.value(1).toString();
        q.blockType = rows.value(2).toInt();
        q.subjectId = rows.value(3).toLongLong();
        if (!rows.value(4).isNull()) q.schemeId = rows.value(4).toLongLong();
        const QString blockId = rows.value(0).toString();
        if (rows.isNull(3) || rows.isNull(4)) key.incompleteRows << blockId;
        q.number = leadingNumber(blockId);
        // A Null scheme passes both branches, being listed in incompleteRows already; the count()
        // here is what makes at() below certain to find its entry.
        if (q.schemeId && !key.schemes.count(*q.schemeId)) {
            key.unknownSchemeRows << blockId;
            notices << QStringLiteral("[%1] question %2: marking scheme %3 does not exist; not scored")
                           .arg(test)
                           .arg(blockId)
                           .arg(*q.schemeId);
        } else if (q.schemeId && !key.schemes.at(*q.schemeId).rules.method)
            key.schemeWithoutMethodRows << blockId;
        // When a BLOCKID comes twice, the row with the higher ID replaces the earlier one, though
        // both were counted and signed.
        key.questions.insert(blockId, q);
    }
    // Linked questions: a row naming a question the key does not have is
    // reported and skipped.
    BulkStatement links(db, QStringLiteral("SELECT QNO,LQNO FROM T604LINKQ WHERE EXID=?"));
    if (Status st = links.start({test}); !st) return st.error();
    QSet<double> numbers;
    for (const KeyQuestion& q : key.questions)
        if (q.number != 0) numbers.insert(q.number);
    while (links.next()) {
        // Signed before the check below, so a skipped link still changes the signature.
        sign(key.signature, links, 2);
        ++key.linkRows;
        const double linked = links.value(0).toDouble();
        const double base = links.value(1).toDouble();
        if (!numbers.contains(linked) || !numbers.contains(base)) {
            notices << QStringLiteral(
                           "[%1] linked question %2 on %3: no such question in the answer key; skipped")
                           .arg(test)
                           .arg(links.value(0).toString(), links.value(1).toString());
            continue;
        }
        key.links.emplace(linked, base); // the first row of a question holds
    }
    return key;
}

QStringList questionsWithMissingSchemeValue(const TestKey& key, bool scoredSchemesOnly)
{
    std::vector<std::pair<double, QString>> found;
    for (auto it = key.questions.begin(); it != key.questions.end(); ++it) {
        const auto& schemeId = it->schemeId;
        // The same exclusion as in TestScorer::schemeOf, so a scheme 0 that will not be scored is
        // not reported.
        if (!schemeId || (scoredSchemesOnly && *schemeId == 0)) continue;
        const auto scheme = key.schemes.find(*schemeId);
        if (scheme != key.schemes.end() && scheme->second.valueMissing)
            found.emplace_back(it->number, it.key());
    }
    // The hash has no fixed order; pairs sort by number, then by BLOCKID where numbers are equal.
    std::sort(found.begin(), found.end());
    QStringList rows;
    for (const auto& f : found)
        rows << f.second;
    return rows;
}

} // namespace vendrel::scoring
