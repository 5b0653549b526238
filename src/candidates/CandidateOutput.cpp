/*
 * Prepares candidates for three ways out: printing, a workbook file and a server's table. Printing
 * and the workbook both start from a query limited to one group or covering the whole table, while
 * the server copy takes rows already loaded by its caller. For a workbook, candidateExportTable
 * builds the table in memory and writeCandidateWorkbook then writes it to a file.
 */
#include "candidates/CandidateOutput.h"

#include "core/Database.h"
#include "core/ErrorLog.h"
#include "export/WorkbookWriter.h"
#include "platform/ProgressObserver.h"
#include "platform/db/TransactionGuard.h"
#include "schema/server/ServerTables.h"

namespace vendrel::candidates {

Result<Recordset> candidatePrintRows(const Connection& db, const QString& group)
{
    QString sql = QStringLiteral("SELECT T609STUDENT.* FROM T609STUDENT");
    QVariantList params;
    // The condition and its bound value are added together, so that placeholders and parameters
    // stay equal in number.
    if (!group.isEmpty()) {
        sql += QStringLiteral(" WHERE CLASS=?");
        params << group;
    }
    return database().openRecordset(sql + QStringLiteral(" ORDER BY STID"), db, params);
}

report::ReportHeadings candidateListHeadings(const QString& organisation, const QString& group)
{
    return {organisation, QStringLiteral("LIST OF RECORDS"),
            group.isEmpty() ? QStringLiteral("All Records")
                            : QStringLiteral("Selected Records [") + group + QLatin1Char(']')};
}

QString candidateExportFileName(const QDateTime& when)
{
    // The name is exact to the minute, so two exports within the same minute get the same name.
    return QStringLiteral("CANDIDATE ") + when.toString(QStringLiteral("ddMMyy HHmm")) +
           QStringLiteral(".xlsx");
}

Result<Recordset> candidateExportTable(const Connection& db, const QString& group, const FieldLabels& labels)
{
    auto rows = loadCandidates(db, group);
    if (!rows) return rows.error();
    QList<RecordsetField> fields;
    // The labels stand in field order, which lets the values below be set by position, whatever
    // the captions say.
    for (const QString& label : labels)
        fields.append(RecordsetField{label, FieldType::VarWChar, 255, true});
    Recordset table = Recordset::inMemory(fields);
    for (const CandidateRow& row : *rows) {
        table.addNew();
        for (int f = 0; f < CandidateFieldCount; ++f)
            table.setValue(f, row.fields[f]);
    }
    if (const Status written = table.updateBatch(); !written) return written.error();
    table.moveFirst();
    return table;
}

Status writeCandidateWorkbook(const Recordset& table, const QString& file, const QString& openPassword,
                              ProgressObserver& progress)
{
    exports::WorkbookSheetSource sheet;
    sheet.records = table.clone();
    exports::WorkbookOptions options;
    options.openPassword = openPassword;
    auto written = exports::writeWorkbook({sheet}, file, options, progress);
    if (!written) return written.error();
    // Notes do not make the export fail: each is logged as its own entry with error number 0, and
    // the result is still success.
    for (const QString& note : written->notes)
        logError(QStringLiteral("CAND-EXPORT"), Error(0, note));
    return {};
}

Status copyCandidatesToServer(const Connection& server, const std::vector<CandidateRow>& rows)
{
    // The table is made when missing; a refusal is not tested here: the
    // emptying below then fails on the missing table and says so.
    (void)schema::createServerTable(QStringLiteral("T609STUDENT"), server, QString());
    // Emptying and refilling share this transaction, so an insert that fails must return before
    // the commit. The table's creation above comes before it begins.
    TransactionGuard tx(server);
    if (!tx.active()) return tx.error();
    if (const Status emptied = database().execute(QStringLiteral("DELETE FROM T609STUDENT"), server);
        !emptied)
        return emptied;
    for (const CandidateRow& row : rows) {
        // The group is not tested here, unlike in the worksheet import: a candidate without one is
        // copied with a Null CLASS.
        if (row.fields[CandidateIdField].isNull() || row.fields[NameField].isNull()) continue;
        QVariantList values;
        // Values go out as text whatever type they were loaded with, and a Null stays a Null of
        // text type instead of turning into an empty string.
        for (const QVariant& v : row.fields)
            values << (v.isNull() ? QVariant(QMetaType::fromType<QString>()) : QVariant(v.toString()));
        const Status inserted = database().execute(
            QStringLiteral(
                "INSERT INTO T609STUDENT (STID, NAME, FATHER, CLASS, PHONE) VALUES (?, ?, ?, ?, ?)"),
            server, values);
        if (!inserted) return inserted;
    }
    if (!tx.commit()) return tx.error();
    return {};
}

} // namespace vendrel::candidates
