/*
 * Exports a recordset into one table of an SQLite file that carries an Access file name. The work
 * happens in a temporary file beside the target: it takes over the existing file's content if that
 * is to be kept, then the table is made or reused and the rows are inserted in one transaction.
 * Three steps must follow in order: the transaction's commit, the closing of the connection, and
 * the commit of the temporary file, which alone changes the target. Column types pass through
 * their Access names before they become SQLite ones.
 */
#include "export/DatabaseFileWriter.h"

#include "export/SafeFileReplace.h"
#include "platform/Errors.h"
#include "platform/db/AccessTableDefinition.h"
#include "platform/db/BulkStatement.h"
#include "platform/db/Connection.h"
#include "platform/db/OutsideDatabase.h"
#include "platform/db/TransactionGuard.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlQuery>

namespace vendrel::exports {

namespace {

} // namespace

QString accessColumnType(const RecordsetField& field)
{
    // A negative size or one above 255 gives MEMO; a size of 50 gives TEXT(50).
    if (isTextField(field.type))
        return field.definedSize >= 0 && field.definedSize <= 255
                   ? QStringLiteral("TEXT(%1)").arg(field.definedSize)
                   : QStringLiteral("MEMO");
    switch (field.type) {
    case FieldType::SmallInt:
        return QStringLiteral("SMALLINT");
    case FieldType::Integer:
        return QStringLiteral("INTEGER");
    case FieldType::Single:
        return QStringLiteral("REAL");
    case FieldType::Double:
    case FieldType::Numeric:
    case FieldType::VarNumeric:
        return QStringLiteral("FLOAT");
    case FieldType::Currency:
        return QStringLiteral("MONEY");
    case FieldType::Date:
        return QStringLiteral("DATETIME");
    case FieldType::Boolean:
        return QStringLiteral("BIT");
    case FieldType::TinyInt:
        return QStringLiteral("BYTE");
    case FieldType::BigInt:
        return QStringLiteral("LONG");
    case FieldType::Binary:
    case FieldType::VarBinary:
    case FieldType::LongBinary:
        return QStringLiteral("LONGBINARY");
    default:
        // Access has no type for the rest (a unique identifier, a server time stamp): they go as text.
        return QStringLiteral("MEMO");
    }
}

QString databaseFilePath(const DatabaseTableTarget& target)
{
    // "marks" becomes "marks.mdb", while "marks.MDB" keeps its own spelling.
    QString name = target.fileName;
    if (!name.endsWith(QLatin1String(".mdb"), Qt::CaseInsensitive)) name += QStringLiteral(".mdb");
    return QDir(target.folder).filePath(name);
}

Result<ExportOutcome> writeDatabaseTable(const Recordset& source, const DatabaseTableTarget& target,
                                         ProgressObserver& progress)
{
    Recordset rs = source.clone();
    const int total = rs.recordCount();
    // The row count is tested before the table name, so an empty export reports NothingToWrite
    // even when the name is empty too.
    if (total <= 0) return ExportOutcome::NothingToWrite;
    if (target.table.isEmpty()) return errors::invalidName(target.table);

    const QString path = databaseFilePath(target);
    TemporarySibling file(path);
    if (!file.created()) return file.created().error();
    // The file the table goes into is the operator's, made anywhere: it is
    // copied only when it is a file (a pipe under its name would hold the
    // export for ever, a device would fill the disk), with its journal, and
    // what its schema holds of its own does not run on the rows written.
    if (!target.replaceFile && QFileInfo::exists(path)) {
        if (Status s = copyOutsideDatabaseFile(path, file.path()); !s) return s.error();
    }

    QString openError;
    Connection db = Connection::openSqlite(file.path(), &openError, true, false);
    if (!db.isOpen()) return cannotWrite(path, openError);
    if (Status s = keepFileCodeFromRunning(db); !s) return s.error();
    const QString table = doubleQuotedName(target.table);
    // SQLite's failures of the disk ("disk I/O error", "database or disk
    // is full") do not say which file: the export's name goes with them.
    auto notWritten = [&](Error e) {
        // Only the description is rewritten; the rest of the error reaches the caller as it came.
        e.description = cannotWrite(path, e.description).description;
        return e;
    };
    {
        // The block limits the lives of the guard, the query and the insert statement, so all of
        // them are gone before the connection is closed below.
        TransactionGuard tx(db);
        if (!tx.active()) return notWritten(tx.error());
        // An empty list of columns stands for a table that does not exist yet.
        auto existing = sqliteColumnNames(db, target.table);
        if (!existing) return existing.error();
        QSqlQuery q(db.database());
        if (!existing->isEmpty() && !target.append) {
            if (!runQuery(q, QStringLiteral("DROP TABLE ") + table))
                return notWritten(sqlError(q.lastError()));
            // Clearing the list after the drop sends a replaced table through the same creation
            // branch as a new one.
            existing->clear();
        }
        if (existing->isEmpty()) {
            QStringList columns;
            for (const RecordsetField& f : rs.fields()) {
                const QString type =
                    AccessTableDefinition::sqlColumnType(accessColumnType(f), SqlEngine::Sqlite);
                QString name = f.name;
                name.replace(QLatin1Char('.'), QLatin1Char('_'));
                columns << doubleQuotedName(name) + QLatin1Char(' ') + type;
            }
            if (!runQuery(
                    q,
                    QStringLiteral("CREATE TABLE %1 ( %2 )").arg(table, columns.join(QStringLiteral(", ")))))
                return notWritten(sqlError(q.lastError()));
            // The names are read back from the new table, so the insert below works the same way
            // for a new and for a kept table.
            existing = sqliteColumnNames(db, target.table);
            if (!existing) return existing.error();
        }

        // Values go by position: an appended table's columns take them in their own order.
        const int count = rs.fieldCount();
        // A kept table may have more columns than the export, but not fewer. With 3 export columns
        // and 5 table columns, the insert names the table's first 3 and leaves the other 2 to
        // their defaults.
        if (count > existing->size())
            return Error(-1, QStringLiteral("The table %1 has %2 columns; the export has %3.")
                                 .arg(target.table)
                                 .arg(existing->size())
                                 .arg(count));
        QStringList names, marks;
        for (int c = 0; c < count; ++c) {
            names << doubleQuotedName(existing->at(c));
            marks << QStringLiteral("?");
        }
        BulkStatement insert(
            db, QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                    .arg(table, names.join(QStringLiteral(", ")), marks.join(QStringLiteral(", "))));
        if (!insert.failure()) return insert.failure().error();
        // Which columns get trimmed depends on the recordset's types, not on those of the table,
        // and is worked out once instead of for each row.
        std::vector<bool> text(static_cast<size_t>(count));
        for (int c = 0; c < count; ++c)
            text[size_t(c)] = isTextField(rs.field(c).type);
        int done = 0;
        QVariantList values;
        for (rs.moveFirst(); !rs.eof(); rs.moveNext()) {
            values.clear();
            for (int c = 0; c < count; ++c) {
                QVariant v = rs.value(c);
                // Null is passed on as it is; going through toString would turn it into an empty
                // text.
                if (text[size_t(c)] && !v.isNull()) v = trimBlanks(v.toString());
                values << v;
            }
            if (Status st = insert.run(values); !st) return notWritten(st.error());
            progress.progress(++done, total, QString());
            // Neither commit has run at this point, so stopping leaves the target file without any
            // of the new rows.
            if (progress.stopRequested()) return exportStopped();
        }
        if (!tx.commit()) return notWritten(tx.error());
    }
    // The connection has to let go of the temporary file before that file takes the target's
    // place.
    db.close();
    if (Status s = file.commit(); !s) return s.error();
    return ExportOutcome::Written;
}

} // namespace vendrel::exports
