/*
 * Checks and carries out changes to the preference panels' rows, most of which live in T000MASTER
 * and are told apart by MSTID. An edit is first judged by checkEdit, which reads the key fields
 * from the row and so needs the row to hold the new text already. Deleting a subject or topic tag
 * first looks for tests that use it. The rest clears all test data in one transaction, saves and
 * restores the setting rows around a sheet's use, and hides and recovers the password inside a
 * comma-separated login.
 */
#include "examsetup/PreferenceEditing.h"

#include "core/Database.h"
#include "examsetup/TestSaving.h"
#include "layout/SheetSettingsText.h"
#include "platform/db/TransactionGuard.h"

#include <QStringList>

#include <limits>

namespace vendrel {

namespace {

// Shared by masking and unmasking: the second recognises an untouched password by comparing with
// exactly this text, so the two must not drift apart.
const QString kMask = QStringLiteral("********");

// Builds a refusal from a language text number and its English text. The suffix is kept apart from
// the text, as with the " 50" of the length limit.
EditVerdict refuse(int number, const char* english, const char* suffix = "")
{
    EditVerdict v;
    v.kind = EditVerdict::Kind::Refused;
    v.refusal = ValueRefusal{number, QString::fromUtf8(english), QString::fromUtf8(suffix)};
    return v;
}

// A field that is missing or Null comes back as an empty string.
QString textOf(const QVariantMap& row, const char* field)
{
    return row.value(QString::fromLatin1(field)).toString();
}

// A question number: digits only, a whole number above 0 that the link
// table's number columns hold.
bool isQuestionNumber(const QString& text)
{
    // Needed because the digit loop below would let an empty text through.
    if (text.isEmpty()) return false;
    for (const QChar c : text)
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
    // The conversion fails on numbers too long for 64 bits. Of the rest, 0 is refused, 2147483647
    // passes and 2147483648 does not.
    bool ok = false;
    const qlonglong n = text.toLongLong(&ok);
    return ok && n > 0 && n <= std::numeric_limits<qint32>::max();
}

} // namespace

// Runs from the cheap checks to the database: unchanged, empty, too long, then the panel's own
// rule, then a search for a duplicate. A verdict left at its default means that no objection was
// found.
EditVerdict checkEdit(const Connection& db, const PanelChoice& choice, const QVariantMap& row,
                      const QString& field, const QString& text, const QVariant& oldValue)
{
    // Null and empty count as the same here, so leaving a Null cell empty is no change rather than
    // an empty submission. Testing this first also keeps an unchanged row from reaching the
    // duplicate search, where its own stored record would match.
    if (text == (oldValue.isNull() ? QString() : oldValue.toString()))
        return {EditVerdict::Kind::Unchanged, {}, {}};
    if (text.isEmpty()) return refuse(840, "INVALID VALUE, EMPTY SUBMISSION");
    // Fifty characters pass, 51 are refused. Settings are exempt, as their values have a check of
    // their own below.
    if (choice.panel != panels::Settings && text.size() > 50)
        return refuse(839, "INVALID VALUE, LENGTH SHOULD NOT BE MORE THAN", " 50");

    QString sql;
    QVariantList params;
    switch (choice.panel) {
    case panels::QuestionLinks: {
        if (!isQuestionNumber(text)) return refuse(387, "INVALID VALUE!");
        const QString qno = textOf(row, "QNO"), lqno = textOf(row, "LQNO");
        // A question may not be linked to itself.
        if (qno == lqno) return refuse(387, "INVALID VALUE!");
        // With one half of the pair still empty there is nothing to look up yet; the search runs
        // once the other half is entered.
        if (qno.isEmpty() || lqno.isEmpty()) return {};
        sql = QStringLiteral("SELECT EXID FROM T604LINKQ WHERE EXID=? AND QNO=? AND LQNO=?");
        params = {choice.masterIds.trimmed().toLongLong(), qno.toLongLong(), lqno.toLongLong()};
        break;
    }
    // Names are compared trimmed on both sides, so blanks around a name do not make it a different
    // one.
    case panels::Subjects:
        sql = QStringLiteral("SELECT ID FROM T000MASTER WHERE MSTID=600 AND CRIT1=0 AND TRIM(NAME) = ?");
        params = {textOf(row, "NAME").trimmed()};
        break;
    case panels::TopicTags:
        sql = QStringLiteral("SELECT ID FROM T000MASTER WHERE MSTID=603 AND TRIM(NAME) = ?");
        params = {textOf(row, "NAME").trimmed()};
        break;
    // A location is a duplicate only when name, CRIT4 and description all match; two rows may
    // share a name.
    case panels::BankLocations:
        sql = QStringLiteral(
            "SELECT ID FROM T000MASTER WHERE MSTID=701 AND TRIM(NAME) = ? AND TRIM(CRIT4) = ? AND "
            "TRIM(DESCR) = ?");
        params = {textOf(row, "NAME").trimmed(), textOf(row, "CRIT4").trimmed(),
                  textOf(row, "DESCR").trimmed()};
        break;
    case panels::Settings: {
        bool ok = false;
        const int id = row.value(QStringLiteral("ID")).toString().toInt(&ok);
        // Without a numeric identifier no rule can be picked, so the value goes unchecked.
        // Settings return from this case directly and skip the duplicate search.
        if (!ok) return {};
        if (const auto r = checkSettingValue(id, textOf(row, "DESCR"))) {
            EditVerdict v;
            v.kind = EditVerdict::Kind::Refused;
            v.refusal = *r;
            return v;
        }
        return {};
    }
    default:
        return {};
    }
    // A failed query also refuses the edit, but fills the error instead of the refusal text, which
    // lets the caller tell the two apart.
    auto rs = database().query(sql, db, params);
    if (!rs.ok()) {
        EditVerdict v;
        v.kind = EditVerdict::Kind::Refused;
        v.error = rs.error();
        return v;
    }
    if (!rs->eof()) return refuse(841, "Duplicate records not allowed");
    return {};
}

// Tells whether all key fields are filled. A missing field counts as Null, while an empty text
// that is not Null counts as filled.
bool rowComplete(const PanelDefinition& panel, const QVariantMap& row)
{
    for (const QString& f : panel.keyFields)
        if (row.value(f).isNull()) return false;
    return true;
}

// A row still in use is not deleted, yet the status is a success: the caller learns of it through
// inUse alone and must look there before taking the row as gone.
Status deletePanelRow(const Connection& db, const PanelChoice& choice, const QVariantMap& row,
                      std::optional<ValueRefusal>* inUse)
{
    // Cleared first so that a refusal from an earlier call cannot be taken for this one's.
    if (inUse) inUse->reset();
    const QVariant id = row.value(QStringLiteral("ID"));
    // True when the query finds at least one row using the identifier. A failed query is passed on
    // as an error, so the delete is not tried on an unknown answer.
    auto usedBy = [&](const QString& sql, int number, const char* english) -> Result<bool> {
        auto rs = database().query(sql, db, {id});
        if (!rs.ok()) return rs.error();
        if (rs->eof()) return false;
        if (inUse) *inUse = ValueRefusal{number, QString::fromUtf8(english), {}};
        return true;
    };
    switch (choice.panel) {
    case panels::Subjects: {
        const auto used = usedBy(QStringLiteral("SELECT EXID FROM T606SUBJECT WHERE SUBID=?"), 836,
                                 "THIS SUBJECT IS IN USE!");
        if (!used.ok()) return used.error();
        if (*used) return {};
        // The group conditions repeat the panel's own filter, so an identifier belonging to
        // another group deletes nothing.
        return database().execute(
            QStringLiteral("DELETE FROM T000MASTER WHERE ID=? AND MSTID=600 AND CRIT1=0"), db, {id});
    }
    case panels::TopicTags: {
        const auto used = usedBy(QStringLiteral("SELECT EXID FROM T603ANSWER WHERE TAGID=?"), 837,
                                 "THIS TOPIC TAG IS IN USE!");
        if (!used.ok()) return used.error();
        if (*used) return {};
        return database().execute(QStringLiteral("DELETE FROM T000MASTER WHERE ID=? AND MSTID=603"), db,
                                  {id});
    }
    case panels::Reports:
        // Identifiers repeat across the report groups: the row is addressed by its group too.
        return database().execute(
            QStringLiteral(
                "DELETE FROM T000MASTER WHERE ID=? AND MSTID=601 AND CRIT2=0 AND CRIT1=? AND CRIT3=?"),
            db, {id, row.value(QStringLiteral("CRIT1")), row.value(QStringLiteral("CRIT3"))});
    // A link is addressed by test and both question numbers together, not by an ID.
    case panels::QuestionLinks:
        return database().execute(QStringLiteral("DELETE FROM T604LINKQ WHERE EXID=? AND QNO=? AND LQNO=?"),
                                  db,
                                  {choice.masterIds.trimmed().toLongLong(), row.value(QStringLiteral("QNO")),
                                   row.value(QStringLiteral("LQNO"))});
    case panels::BankLocations:
        return database().execute(QStringLiteral("DELETE FROM T000MASTER WHERE ID=? AND MSTID=701"), db,
                                  {id});
    }
    // Panels without a case above, Settings among them, delete nothing and report success.
    return {};
}

Status deleteAllTestData(const Connection& db)
{
    TransactionGuard tx(db, TransactionMode::Immediate);
    if (!tx.active()) return tx.error();
    // Comes before the deletes and inside the same transaction, while the test rows are still
    // there.
    Status st = retireCurrentTestIds(db);
    for (const char* table :
         {"T601DATA", "T603ANSWER", "T604LINKQ", "QVALUE", "T606SUBJECT", "T612PART", "T605TEST"}) {
        // Also catches a failure of the step before the loop, in which case no table is emptied.
        if (!st.ok()) break;
        st = database().execute(QStringLiteral("DELETE FROM ") + QLatin1String(table), db);
    }
    if (!st.ok()) return st;
    if (!tx.commit()) return tx.error();
    return {};
}

// Keeps each setting's value by its ID. Null values are stored as Null, which the restore relies
// on.
Result<LiveSettingsSnapshot> LiveSettingsSnapshot::take(const Connection& db)
{
    auto rs = database().query(QStringLiteral("SELECT ID, DESCR FROM T000MASTER WHERE MSTID=602"), db);
    if (!rs.ok()) return rs.error();
    LiveSettingsSnapshot s;
    for (; !rs->eof(); rs->moveNext())
        s.m_values.insert(rs->value(0).toLongLong(), rs->value(1));
    return s;
}

// Reads the current rows and writes back just the values that differ. Settings added since the
// snapshot are not touched, and one deleted since is not created again, because an UPDATE finds no
// row for it.
Status LiveSettingsSnapshot::restore(const Connection& db) const
{
    auto now = take(db);
    if (!now.ok()) return now.error();
    TransactionGuard tx(db);
    if (!tx.active()) return tx.error();
    for (auto it = m_values.cbegin(); it != m_values.cend(); ++it) {
        // Only what a sheet loads into the rows goes back: its own settings
        // and its margins (1, 21, 33); a global value edited meanwhile stays.
        const int id = int(it.key());
        // So 21 goes back although it is a global setting, while any other global one is skipped.
        if (SheetSettingsText::isGlobalSetting(id) && id != 1 && id != 21 && id != 33) continue;
        const QVariant current = now->m_values.value(it.key());
        // Comparing the Null state as well as the text keeps Null and empty apart: a value that
        // was Null and is now an empty text is written back as Null.
        if (current.isNull() == it.value().isNull() && current.toString() == it.value().toString()) continue;
        const Status st =
            database().execute(QStringLiteral("UPDATE T000MASTER SET DESCR=? WHERE MSTID=602 AND ID=?"), db,
                               {it.value(), it.key()});
        if (!st.ok()) return st;
    }
    if (!tx.commit()) return tx.error();
    return {};
}

// Replaces the password item for display. An empty password stays empty, so that the mask does not
// suggest one is set, and a login with too few items comes back as it was.
QString maskedLogin(const QString& clear)
{
    QStringList items = clear.split(QLatin1Char(','));
    if (items.size() > kLoginPasswordItem && !items[kLoginPasswordItem].isEmpty())
        items[kLoginPasswordItem] = kMask;
    return items.join(QLatin1Char(','));
}

// The reverse step before saving: an item still equal to the mask takes the stored password, or an
// empty one if the stored login has no such item. Any other text is kept as the newly typed
// password, and the other items are taken as typed.
QString unmaskedLogin(const QString& typed, const QString& storedClear)
{
    QStringList items = typed.split(QLatin1Char(','));
    const QStringList stored = storedClear.split(QLatin1Char(','));
    if (items.size() > kLoginPasswordItem && items[kLoginPasswordItem] == kMask)
        items[kLoginPasswordItem] =
            stored.size() > kLoginPasswordItem ? stored[kLoginPasswordItem] : QString();
    return items.join(QLatin1Char(','));
}

} // namespace vendrel
