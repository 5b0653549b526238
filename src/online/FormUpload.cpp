/*
 * Takes the ticked tags one form at a time through local counting, a look at whether the office
 * already has the form, collecting, sending and, last, local deletion. Every outcome falls into
 * one of two kinds. A reason that concerns one form alone is counted or listed and the loop goes
 * on, while another error ends the run through the stop lambda with the report filled so far.
 * Local deletion comes last because it is the one step that removes data here.
 */
#include "online/FormUpload.h"

#include "core/Database.h"
#include "platform/db/TransactionGuard.h"

namespace vendrel::online {

namespace {

// How many rows of the form's first copy and of its other copies the local store holds.
struct FormCopies
{
    qint64 firstCopyRows = 0;
    qint64 otherCopyRows = 0;
};

Result<FormCopies> countCopies(const Connection& db, qint64 sheetId, const QString& formId)
{
    // SUM over no matching rows still returns one row, holding NULLs, which toLongLong turns into
    // 0. A form without local rows therefore comes back as 0 and 0, and uploadForms counts it
    // under notAlone.
    auto q = database().query(
        QStringLiteral("SELECT SUM(CASE WHEN STN=0 THEN 1 ELSE 0 END), SUM(CASE WHEN STN<>0 THEN 1 "
                       "ELSE 0 END) FROM TBLDATA WHERE SHEETID=? AND FRMID=?"),
        db, {sheetId, formId});
    if (!q) return q.error();
    if (q->eof()) return FormCopies{};
    return FormCopies{q->value(0).toLongLong(), q->value(1).toLongLong()};
}

// The queued reading's rows go with every picture of the form's first copy:
// its picture blocks, which the queue holds now, and its sheet image, which
// is not queued (the scanned file stays where the reading left it).
Status deleteQueuedRows(const Connection& db, qint64 sheetId, const QString& formId, const QString& reading)
{
    TransactionGuard tx(db);
    if (!tx.active()) return tx.error();
    if (Status st = database().executeDirect(
            QStringLiteral("DELETE FROM TBLDATA WHERE SHEETID=? AND STN=0 AND FRMID=? AND SHEETREADID=?"), db,
            {sheetId, formId, reading});
        !st)
        return st.error();
    Status lookedUp;
    // A false from tableExists means "no picture table" only while lookedUp is good. Taking a
    // failed look for a missing table would delete the values and leave their pictures behind.
    const bool picturesKept = database().tableExists(QStringLiteral("TBLPHOTO"), db, &lookedUp);
    if (!lookedUp) return lookedUp;
    if (picturesKept)
        if (Status st = database().executeDirect(
                QStringLiteral("DELETE FROM TBLPHOTO WHERE SHEETID=? AND STN=0 AND FRMID=?"), db,
                {sheetId, formId});
            !st)
            return st;
    if (!tx.commit()) return tx.error();
    return {};
}

} // namespace

FormUploadReport uploadForms(const Connection& localDb, UploadExchange& exchange,
                             const FormUploadRequest& request, ProgressObserver* progress)
{
    FormUploadReport report;
    auto stop = [&](const Error& error, const QString& formId) {
        report.failure = error;
        report.stoppedAt = shownFormNumber(formId);
        return report;
    };
    // Asked once, so the forms of one run share a queue time. A failure here ends the run before a
    // form is touched, with no form number to show.
    auto time = exchange.queueTime();
    if (!time) return stop(time.error(), QString());
    const UploadRequest queueRequest{request.sheetId, request.branchId, request.scrambleKey};
    const int total = int(request.tags.size());
    for (int i = 0; i < total; ++i) {
        if (progress) {
            if (progress->stopRequested()) break;
            progress->progress(i, total, QString());
        }
        // "123;0;5;1" gives form 123, copy 0 and reading 5. A piece missing from the tag comes
        // back empty and, as a copy number, counts as 0.
        const QStringList parts = request.tags[i].split(QLatin1Char(';'));
        const QString formId = parts.value(0);
        const QString reading = parts.value(2);
        if (parts.value(1).toLongLong() != 0) {
            ++report.copies;
            continue;
        }
        auto copies = countCopies(localDb, request.sheetId, formId);
        if (!copies) return stop(copies.error(), formId);
        // The numbers are rows, not forms: 3 first-copy rows and 0 others pass, 3 and 3 do not.
        if (copies->otherCopyRows > 0 || copies->firstCopyRows == 0) {
            ++report.notAlone;
            continue;
        }
        auto taken = exchange.downloaded(request.branchId, request.sheetId, formId);
        if (!taken) {
            if (taken.error().number != UploadValuesNotCarried) return stop(taken.error(), formId);
            report.notQueued << shownFormNumber(formId) + QStringLiteral(": ") + taken.error().description;
            continue;
        }
        if (*taken) {
            ++report.downloaded;
            continue;
        }
        auto form = collectQueuedForm(localDb, queueRequest, formId, reading, *time);
        if (!form) {
            if (form.error().number != UploadValuesNotCarried) return stop(form.error(), formId);
            report.notQueued << shownFormNumber(formId) + QStringLiteral(": ") + form.error().description;
            continue;
        }
        if (Status queued = exchange.replaceQueued(*form); !queued) {
            if (queued.error().number != FormQueuedByAnotherStation) return stop(queued.error(), formId);
            report.notQueued << shownFormNumber(formId) + QStringLiteral(": ") + queued.error().description;
            continue;
        }
        if (Status gone = deleteQueuedRows(localDb, request.sheetId, formId, reading); !gone)
            return stop(gone.error(), formId);
        // Counted only once both sides are done, the server holding the form and the local rows
        // gone.
        ++report.queued;
    }
    if (progress) progress->progress(total, total, QString());
    return report;
}

} // namespace vendrel::online
