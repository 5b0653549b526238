/*
 * Finds which file names already stand for a form in the value store. A name is split into a
 * prefix, a form identifier and a copy number, in two ways where it ends in a number, and the
 * splits whose prefix fits the query are looked up until one has a row. Table and column names
 * differ between the server's store and a local one.
 */
#include "reading/StoredReadFiles.h"

#include "core/Database.h"

#include <QRegularExpression>

#include <optional>
#include <utility>
#include <vector>

namespace vendrel {

namespace {

struct NamedForm
{
    qint64 prefix = 0;
    QString formId;
    int copy = 0;
};

// The forms a read file's name may stand for: the whole rest after the
// prefix, and, where it ends in "_<n>", the rest before it as copy n.
std::vector<NamedForm> formsOfName(const QString& fileName)
{
    // "12_10000001_2.jpg" has prefix 12 and the rest "10000001_2", so it is tried as form
    // "10000001_2", copy 0, and as form "10000001", copy 2. Only the last extension is cut off.
    static const QRegularExpression readName(QStringLiteral("^([0-9]+)_(.+?)(?:\\.[^.]*)?$"));
    static const QRegularExpression copyEnd(QStringLiteral("^(.+)_([0-9]+)$"));
    const QRegularExpressionMatch m = readName.match(fileName);
    if (!m.hasMatch()) return {};
    bool ok = false;
    const qint64 prefix = m.captured(1).toLongLong(&ok);
    if (!ok || prefix <= 0) return {};
    const QString rest = m.captured(2);
    std::vector<NamedForm> forms{{prefix, rest, 0}};
    if (const QRegularExpressionMatch copy = copyEnd.match(rest); copy.hasMatch()) {
        const int n = copy.captured(2).toInt(&ok);
        if (ok && n > 0) forms.push_back({prefix, copy.captured(1), n});
    }
    return forms;
}

} // namespace

Result<QSet<QString>> filesStoredBefore(const ValueStore& store, const QStringList& fileNames,
                                        const StoredFileQuery& query)
{
    QSet<QString> stored;
    const QString data = store.table(QStringLiteral("TBLDATA"));
    if (data.isEmpty())
        return Error{5,
                     QStringLiteral("The value-store suffix \"%1\" is not a table name.").arg(store.suffix)};
    // Both statements take their parameters by position in the same order: sheet, form, copy and,
    // for answer sheets, the test.
    const QString sql =
        store.server
            ? QStringLiteral("SELECT COUNT(SRID) FROM %1 WHERE SHID=? AND FRMID=? AND DUPID=?%2")
                  .arg(data, query.answerSheets ? QStringLiteral(" AND TESTID=?") : QString())
            : QStringLiteral("SELECT COUNT(ID) FROM TBLDATA WHERE SHEETID=? AND FRMID=? AND STN=?%1 AND "
                             "BLKNM='Info'")
                  .arg(query.answerSheets ? QStringLiteral(" AND C1N=?") : QString());
    for (const QString& name : fileNames) {
        for (const NamedForm& form : formsOfName(name)) {
            // With testId 0 any prefix passes, and the prefix itself becomes the test asked for:
            // "12_..." is looked up under test 12.
            if (query.answerSheets ? query.testId > 0 && form.prefix != query.testId
                                   : form.prefix != query.sheetId)
                continue;
            QVariantList params{query.sheetId, form.formId, form.copy};
            if (query.answerSheets) params << form.prefix;
            auto q = database().query(sql, store.db, params);
            if (!q) return q.error();
            if (!q->eof() && q->value(0).toLongLong() > 0) {
                stored.insert(name);
                break;
            }
        }
    }
    return stored;
}

} // namespace vendrel
