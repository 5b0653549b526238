/*
 * Carries worksheet rows into T609STUDENT. An ImportMapping ties fields to worksheet columns, and
 * importCandidates refuses to start while a field it needs has no column. It then reads the stored
 * candidate IDs into a hash and walks the sheet once, choosing for each row between skipping,
 * updating and inserting. Cells become text through worksheetText, and the ID also passes through
 * candidateKey before it is compared or bound. Rows inserted on the way join the hash, so later
 * rows of the same sheet are checked against them too.
 */
#include "candidates/CandidateImport.h"

#include "core/Database.h"
#include "platform/db/BulkStatement.h"
#include "platform/db/TransactionGuard.h"

#include <QDateTime>
#include <QHash>

#include <algorithm>
#include <cmath>

namespace vendrel::candidates {

bool importFieldRequired(int field)
{
    return field == CandidateIdField || field == NameField || field == GroupField;
}

ImportMapping::ImportMapping()
{
    // Every field starts imported but without a column, so a fresh mapping is incomplete until
    // columns are chosen or the optional fields are switched off.
    m_columns.fill(-1);
    m_imported.fill(true);
}

ImportMapping ImportMapping::byPosition(int columnCount)
{
    ImportMapping mapping;
    // With three columns, fields 0 to 2 take columns 0 to 2 and the rest keep -1;
    // firstFieldWithoutColumn then reports 3, the group.
    for (int f = 0; f < CandidateFieldCount; ++f)
        if (f < columnCount) mapping.m_columns[f] = f;
    return mapping;
}

void ImportMapping::choose(int field, int column)
{
    // The column is cleared everywhere before it is assigned, so choosing a field's present column
    // again leaves it set. A negative column skips the loop, since -1 may stand in several fields
    // at once.
    if (column >= 0)
        for (int& other : m_columns)
            if (other == column) other = -1;
    m_columns[field] = column;
}

void ImportMapping::setImported(int field, bool on)
{
    if (importFieldRequired(field)) return;
    m_imported[field] = on;
    // Switching the field on again does not bring its column back; choose must be called anew.
    if (!on) m_columns[field] = -1;
}

int ImportMapping::firstFieldWithoutColumn() const
{
    for (int f = 0; f < CandidateFieldCount; ++f)
        if ((importFieldRequired(f) || m_imported[f]) && m_columns[f] < 0) return f;
    return -1;
}

QString candidateKey(const QString& value)
{
    // The second trim is needed because removing an apostrophe can expose a space: "' a1" becomes
    // " a1" and then "A1". The cut comes before the removal, so a long ID with one apostrophe
    // among its first 50 characters ends with 49.
    return cutToFieldLength(value.trimmed()).remove(QLatin1Char('\'')).trimmed().toUpper();
}

QVariant worksheetText(const QVariant& cell)
{
    if (cell.isNull()) return {};
    if (cell.metaType().id() == QMetaType::Double) {
        const double v = cell.toDouble();
        // The limit keeps the cast to qint64 within range; NaN and infinity fail it and go to the
        // general format. There, 15 digits hide binary rounding, so 0.1 + 0.2 reads "0.3".
        if (std::abs(v) < 1e15 && v == std::floor(v)) return QString::number(qint64(v));
        return QString::number(v, 'g', 15);
    }
    // A date as the workbook readers show it, its time only when it has one.
    if (cell.metaType().id() == QMetaType::QDateTime) {
        const QDateTime when = cell.toDateTime();
        return when.time() == QTime(0, 0) ? when.toString(QStringLiteral("yyyy-MM-dd"))
                                          : when.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    }
    return cell.toString();
}

namespace {

bool blank(const QVariant& text)
{
    return text.isNull() || text.toString().trimmed().isEmpty();
}

// The statement that overwrites a stored candidate: an empty cell keeps the
// stored value, a field left out is cleared.
QString updateStatement(const ImportMapping& mapping)
{
    QStringList sets;
    for (int f = 0; f < CandidateFieldCount; ++f) {
        const QString column = candidateColumn(f);
        // Only imported fields get a placeholder, and the record's ID takes the last one.
        // importCandidates must bind its values in exactly this order.
        sets << (mapping.imported(f) ? QStringLiteral("%1=COALESCE(?,%1)").arg(column)
                                     : QStringLiteral("%1=NULL").arg(column));
    }
    return QStringLiteral("UPDATE T609STUDENT SET %1 WHERE ID=?").arg(sets.join(QLatin1Char(',')));
}

} // namespace

Result<CandidateImportCounts> importCandidates(const Connection& db, Recordset sheet,
                                               const ImportMapping& mapping, ImportManner manner)
{
    // Tested before the transaction opens, so that an incomplete mapping cannot lead to the
    // deletion that Reset makes.
    if (const int missing = mapping.firstFieldWithoutColumn(); missing >= 0)
        return Error(
            -1,
            QStringLiteral("No worksheet column is chosen for the %1 field.").arg(candidateColumn(missing)));
    TransactionGuard transaction(db, TransactionMode::Immediate);
    if (!transaction.active()) return transaction.error();
    if (manner == ImportManner::Reset)
        if (Status s = database().execute(QStringLiteral("DELETE FROM T609STUDENT"), db); !s)
            return s.error();

    // The stored candidates by ID as the lookup compares them (letter case aside).
    auto stored = database().query(QStringLiteral("SELECT ID, STID FROM T609STUDENT ORDER BY ID"), db);
    if (!stored) return stored.error();
    QHash<QString, qint64> candidates;
    qint64 nextId = 1;
    for (; !stored->eof(); stored->moveNext()) {
        const qint64 id = stored->value(0).toLongLong();
        // Rows without a candidate ID still count here, so their record numbers are not given out
        // again: stored IDs 3 and 7 make the next one 8.
        nextId = std::max(nextId, id + 1);
        if (!stored->value(1).isNull()) candidates.insert(stored->value(1).toString().toUpper(), id);
    }

    BulkStatement insert(db, QStringLiteral("INSERT INTO T609STUDENT (ID,STID,NAME,FATHER,CLASS,PHONE) "
                                            "VALUES (?,?,?,?,?,?)"));
    BulkStatement update(db, updateStatement(mapping));
    CandidateImportCounts counts;
    for (sheet.moveFirst(); !sheet.eof(); sheet.moveNext()) {
        std::array<QVariant, CandidateFieldCount> cells;
        for (int f = 0; f < CandidateFieldCount; ++f)
            if (mapping.imported(f)) cells[f] = worksheetText(sheet.value(mapping.column(f)));

        const QString key =
            blank(cells[CandidateIdField]) ? QString() : candidateKey(cells[CandidateIdField].toString());
        const auto found = candidates.constFind(key);
        const bool known = found != candidates.constEnd();
        const bool missingValue = blank(cells[NameField]) || blank(cells[GroupField]);
        // The key is tested by itself because a cell holding just an apostrophe is not blank yet
        // gives an empty key. A known row without a name or group is skipped even with Refresh, so
        // only a blank father or phone keeps its stored value.
        if (key.isEmpty() || (known && manner != ImportManner::Refresh) || missingValue) {
            ++counts.skipped;
            continue;
        }

        QVariantList values;
        for (int f = 0; f < CandidateFieldCount; ++f) {
            if (blank(cells[f])) {
                // A Null, not an empty text, is what lets COALESCE fall back to the stored value.
                values << QVariant(QMetaType(QMetaType::QString));
            } else if (f == CandidateIdField) {
                values << key;
            } else {
                values << cutToFieldLength(cells[f].toString()).remove(QLatin1Char('\''));
            }
        }
        if (known) {
            QVariantList binds;
            for (int f = 0; f < CandidateFieldCount; ++f)
                if (mapping.imported(f)) binds << values[f];
            binds << *found;
            if (Status s = update.run(binds); !s) return s.error();
            ++counts.updated;
        } else {
            const qint64 id = nextId++;
            if (Status s = insert.run(QVariantList{id} + values); !s) return s.error();
            // Makes a repeated ID known from here on: with Reset, two rows "A1" count as one added
            // and one skipped.
            candidates.insert(key, id);
            ++counts.added;
        }
    }
    if (!transaction.commit()) return transaction.error();
    return counts;
}

} // namespace vendrel::candidates
