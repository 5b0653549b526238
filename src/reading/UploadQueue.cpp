/*
 * Sends the forms of one sheet from a station's data database to the upload tables of the exchange
 * server. queueReadForms() lists the forms, leaves out those with copies, already downloaded or
 * already waiting with the same reading, and has collectQueuedForm() pack each of the others into
 * a scrambled text with its pictures. SqlUploadExchange checks a form against the server's limits
 * and writes it in a transaction of its own, so forms queued before a stop or a failure stay
 * queued. A form the server cannot take is reported and stays local, while a failed query on the
 * data database ends the run.
 */
#include "reading/UploadQueue.h"

#include "core/Database.h"
#include "core/Scrambler.h"
#include "platform/Errors.h"
#include "platform/db/SqlDialect.h"
#include "platform/db/TransactionGuard.h"
#include "schema/server/ServerTables.h"

#include <QUuid>

#include <QDateTime>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>

namespace vendrel {

namespace {

// Escapes the separator ",", the null mark "#" and the escape sign "%" itself, so that no value
// can be mistaken for the list's own signs: "5,5%" becomes "5%2C5%25". The "%" has to be escaped
// too, or a value that really reads "%2C" would come back as a comma.
QString escapeValue(const QString& value)
{
    QString out;
    out.reserve(value.size());
    for (const QChar c : value) {
        if (c == QLatin1Char('%'))
            out += QStringLiteral("%25");
        else if (c == QLatin1Char(','))
            out += QStringLiteral("%2C");
        else if (c == QLatin1Char('#'))
            out += QStringLiteral("%23");
        else
            out += c;
    }
    return out;
}

// Works in one pass from left to right and never looks again at what it has put out: "%252C"
// becomes "%2C" and not a comma. A "%" that does not begin one of the three codes, or stands too
// near the end for one, is kept as it is.
QString unescapeValue(const QString& text)
{
    QString out;
    for (int i = 0; i < text.size(); ++i) {
        if (text.at(i) == QLatin1Char('%') && i + 2 < text.size()) {
            const QString code = text.mid(i + 1, 2).toUpper();
            if (code == QLatin1String("25") || code == QLatin1String("2C") || code == QLatin1String("23")) {
                out += code == QLatin1String("25")   ? QLatin1Char('%')
                       : code == QLatin1String("2C") ? QLatin1Char(',')
                                                     : QLatin1Char('#');
                i += 2;
                continue;
            }
        }
        out += text.at(i);
    }
    // An empty value is an empty text: a null QString would be bound as NULL.
    return out.isNull() ? QStringLiteral("") : out;
}

// The number a block name begins with (0 when it begins otherwise).
int leadingNumber(const QString& blockName)
{
    int digits = 0;
    while (digits < blockName.size() && blockName.at(digits).isDigit())
        ++digits;
    // A name without leading digits gives an empty text and so 0, as does a number too large for
    // an int; such blocks sort before the numbered ones.
    return blockName.left(digits).toInt();
}

} // namespace

// A missing value is written as a bare "#" and an empty one as nothing between the commas: "3",
// null, "" and "a,b" become "3,#,,a%2Cb". The values carry no block names, so their order alone
// tells which block each belongs to.
QString encodeUploadValues(const std::vector<std::optional<QString>>& values)
{
    QStringList parts;
    for (const auto& v : values)
        parts << (v ? escapeValue(*v) : QStringLiteral("#"));
    return parts.join(QLatin1Char(','));
}

std::vector<std::optional<QString>> decodeUploadValues(const QString& text)
{
    // An empty text is one empty value (a form of one block read as ''),
    // as older versions wrote it too.
    std::vector<std::optional<QString>> out;
    // The text is split before anything is unescaped: a comma inside a value is still "%2C" here
    // and does not split it. For the same reason a part that is just "#" can only be the null
    // mark, since a value "#" arrives as "%23".
    for (const QString& part : text.split(QLatin1Char(',')))
        out.push_back(part.trimmed() == QLatin1String("#") ? std::nullopt
                                                           : std::optional<QString>(unescapeValue(part)));
    return out;
}

// Undoes what collectQueuedForm() and the store did: the bytes become Windows-1252 text again, the
// scrambling is run with the same key the form was queued with, and the result is split into
// values.
std::vector<std::optional<QString>> queuedValues(const QByteArray& stored, const QString& scrambleKey)
{
    return decodeUploadValues(Scrambler::scramble(Scrambler::fromWindows1252Bytes(stored), scrambleKey));
}

Result<QueuedForm> collectQueuedForm(const Connection& dataDb, const UploadRequest& request,
                                     const QString& formId, const QString& reading, const QString& queueTime)
{
    QueuedForm form;
    form.branchId = request.branchId;
    form.sheetId = request.sheetId;
    form.formId = formId;
    form.queueTime = queueTime;
    form.reading = reading;
    // Limited to one reading and to STN 0, so that rows of an earlier reading or of a copy do not
    // mix into the form's values.
    auto values = database().query(
        QStringLiteral("SELECT BLKNM, ID, READVAL FROM TBLDATA WHERE SHEETID=? AND STN=0 AND "
                       "FRMID=? AND SHEETREADID=?"),
        dataDb, {request.sheetId, formId, reading});
    if (!values) return values.error();
    struct Row
    {
        int block;
        qint64 id;
        std::optional<QString> value;
    };
    std::vector<Row> rows;
    for (; !values->eof(); values->moveNext())
        rows.push_back(
            {leadingNumber(values->value(0).toString()), values->value(1).toLongLong(),
             values->value(2).isNull() ? std::nullopt : std::optional<QString>(values->value(2).toString())});
    // Sorted here by number because the block names are texts, in which "10" would come before
    // "2". Blocks with the same number follow the order of their row IDs, which keeps the list the
    // same each time the form is collected.
    std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
        return a.block != b.block ? a.block < b.block : a.id < b.id;
    });
    std::vector<std::optional<QString>> texts;
    for (const Row& r : rows)
        texts.push_back(r.value);
    const QString text = encodeUploadValues(texts);
    // Checked on the plain text, before scrambling, so that the form is turned down for what its
    // values hold. queueReadForms() knows this error number and goes on with the next form.
    if (!Scrambler::windows1252Bytes(text))
        return Error(
            UploadValuesNotCarried,
            QStringLiteral("a value holds a character the upload cannot carry (outside Windows-1252)"));
    form.values = Scrambler::scramble(text, request.scrambleKey);

    // A station's data database keeps no pictures until its first one.
    Status lookedUp;
    // A false answer can mean a missing table or a failed lookup, and only lookedUp tells them
    // apart. Without that check a failed lookup would queue the form without its pictures.
    const bool picturesKept = database().tableExists(QStringLiteral("TBLPHOTO"), dataDb, &lookedUp);
    if (!lookedUp) return lookedUp.error();
    if (!picturesKept) return form;
    auto pictures = database().query(
        QStringLiteral("SELECT PICTYPE, PIC FROM TBLPHOTO WHERE SHEETID=? AND STN=0 AND PICTYPE<>0 "
                       "AND FRMID=? ORDER BY ID"),
        dataDb, {request.sheetId, formId});
    if (!pictures) return pictures.error();
    for (; !pictures->eof(); pictures->moveNext())
        form.pictures.push_back({pictures->value(0).toInt(), pictures->value(1).toByteArray()});
    return form;
}

// Each form is asked about in a fixed order: copies, downloaded, waiting with the same reading,
// and only then collected and sent. The cheap questions come first, so pictures are read only for
// forms that will be sent. An error return means the run could not begin or the data database
// failed; trouble with a single form goes into report.failures.
Result<UploadReport> queueReadForms(const Connection& dataDb, UploadExchange& exchange,
                                    const UploadRequest& request, ProgressObserver* progress)
{
    UploadReport report;
    // The forms of the sheet, each with its present reading (first readings only).
    auto forms = database().query(
        QStringLiteral("SELECT FRMID, MAX(SHEETREADID) FROM TBLDATA WHERE SHEETID=? AND STN=0 "
                       "GROUP BY FRMID ORDER BY FRMID"),
        dataDb, {request.sheetId});
    if (!forms) return forms.error();
    std::vector<std::pair<QString, QString>> list;
    for (; !forms->eof(); forms->moveNext())
        list.emplace_back(forms->value(0).toString(), forms->value(1).toString());
    database().closeRecordset(*forms);
    // A form with a repeated or set-aside copy waits until the operator has
    // sorted its copies out.
    auto copied =
        database().query(QStringLiteral("SELECT DISTINCT FRMID FROM TBLDATA WHERE SHEETID=? AND STN<>0"),
                         dataDb, {request.sheetId});
    if (!copied) return copied.error();
    QSet<QString> withCopies;
    for (; !copied->eof(); copied->moveNext())
        withCopies.insert(copied->value(0).toString());
    database().closeRecordset(*copied);
    // Asked once for the whole run, so all forms queued in it carry the same time.
    auto time = exchange.queueTime();
    if (!time) return time.error();

    int done = 0;
    for (const auto& [formId, reading] : list) {
        if (progress) {
            // Looked at only between forms: a form under way is finished, and those already queued
            // are kept.
            if (progress->stopRequested()) break;
            progress->progress(done, int(list.size()), formId);
        }
        ++done;
        if (withCopies.contains(formId)) {
            ++report.withCopies;
            continue;
        }
        auto taken = exchange.downloaded(request.branchId, request.sheetId, formId);
        if (!taken) {
            report.failures << shownFormNumber(formId) + QStringLiteral(": ") + taken.error().description;
            continue;
        }
        if (*taken) {
            ++report.downloaded;
            continue;
        }
        auto waiting = exchange.queuedReading(request.branchId, request.sheetId, formId);
        if (!waiting) {
            report.failures << shownFormNumber(formId) + QStringLiteral(": ") + waiting.error().description;
            continue;
        }
        // A form that waits with another reading goes on from here, and replaceQueued() puts the
        // present reading in its place. When nothing waits, the answer is a null text, which
        // differs from any reading that has a number.
        if (*waiting == reading) {
            ++report.alreadyQueued;
            continue;
        }

        auto form = collectQueuedForm(dataDb, request, formId, reading, *time);
        if (!form) {
            // Only values that cannot be carried concern this form alone. Any other error comes
            // from reading the data database, which the next form would need as well, so the run
            // ends without a report.
            if (form.error().number != UploadValuesNotCarried) return form.error();
            report.failures << shownFormNumber(formId) + QStringLiteral(": ") + form.error().description;
            continue;
        }
        if (Status queued = exchange.replaceQueued(*form); !queued) {
            report.failures << shownFormNumber(formId) + QStringLiteral(": ") + queued.error().description;
            // The bound counts the branch's waiting forms and not this one, so further forms are
            // not tried.
            if (queued.error().number == WaitingFormsBoundReached) break;
            continue;
        }
        ++report.queued;
    }
    // After a stop or the bound, done is below the size of the list, so the last progress shows
    // how far the run came.
    if (progress) progress->progress(done, int(list.size()), QString());
    return report;
}

namespace {

// The server's refusal of a form above its branch's bound, as the station
// shows it: the server's message alone, without its severity and the lines
// of where in the server's function it was raised.
Error boundReached(const Error& refusal)
{
    // "ERROR:  too many forms" followed by a line of context is cut to "too many forms".
    QString text = refusal.description.section(QLatin1Char('\n'), 0, 0).trimmed();
    if (text.startsWith(QLatin1String("ERROR:"))) text = text.mid(6).trimmed();
    return Error(WaitingFormsBoundReached, text);
}

} // namespace

// Makes a form number fit for a message: at most ShownFormNumberChars characters, with an ellipsis
// when something was cut off, and each NUL shown as the two characters "\0". The NULs are replaced
// after the cut, so a text full of them can come out longer than the limit.
QString shownFormNumber(const QString& formId)
{
    QString shown = formId.left(ShownFormNumberChars);
    if (shown.size() < formId.size()) shown += QChar(0x2026);
    return shown.replace(QChar(0), QStringLiteral("\\0"));
}

// Run before a form number goes into a query or a row, so that a number the server would refuse
// fails here with a message naming the form. The NUL check comes first and covers the reading too;
// the length and the pattern are asked of the form number only.
Status serverTakesFormNumber(const QString& formId, const QString& reading)
{
    // A text the server refuses would come back as the driver's raw complaint.
    const auto shown = [](const QString& text) { return shownFormNumber(text); };
    for (const QString* text : {&formId, &reading})
        if (text->contains(QChar(0)))
            return Error(UploadValuesNotCarried,
                         QStringLiteral("form %1: its form number or reading \"%2\" holds a NUL character, "
                                        "which the server does not take")
                             .arg(shown(formId), shown(*text)));
    if (formId.size() > schema::MaxFormNumberChars)
        return Error(UploadValuesNotCarried,
                     QStringLiteral("form %1: its form number has %2 characters, more than the server takes "
                                    "(%3)")
                         .arg(shown(formId))
                         .arg(formId.size())
                         .arg(schema::MaxFormNumberChars));
    static const QRegularExpression downloadable(QLatin1String(schema::DownloadableFormNumber));
    if (!downloadable.match(formId).hasMatch())
        return Error(
            UploadValuesNotCarried,
            QStringLiteral("form %1: its form number is no whole number of at most nine digits, which "
                           "the office's download cannot take; the server does not queue it")
                .arg(shown(formId)));
    return {};
}

// Prefers the server's clock, so that stations whose own clocks differ queue by one time. When the
// server gives no time, the station's clock stands in, so a failed query here does not stop the
// run.
Result<QString> SqlUploadExchange::queueTime()
{
    auto q = database().query(QStringLiteral("SELECT CURRENT_TIMESTAMP"), m_db);
    if (q && !q->eof() && !q->value(0).isNull())
        return q->value(0).toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// Any status other than 0 counts as downloaded. With a station set, rows that name no station
// count as well as its own; without one, the rows of all the branch's stations do.
Result<bool> SqlUploadExchange::downloaded(qint64 branchId, qint64 sheetId, const QString& formId)
{
    if (Status taken = serverTakesFormNumber(formId); !taken) return taken.error();
    // Another station's form of that number is another form: this one goes
    // as a further copy of the number, for the collecting installation to sort out.
    QVariantList params{sheetId, branchId, formId};
    if (!m_station.isEmpty()) params << m_station;
    auto q = database().query(
        QStringLiteral("SELECT COUNT(*) FROM T617UPLOAD WHERE SHEETID=? AND INSTID=? AND STATUS<>0 AND "
                       "FRMID=?") +
            (m_station.isEmpty() ? QString() : QStringLiteral(" AND (STATION IS NULL OR STATION=?)")),
        m_db, params);
    if (!q) return q.error();
    return !q->eof() && q->value(0).toLongLong() > 0;
}

// Gives a null text when no row waits, which the caller compares with the present reading like any
// other answer.
Result<QString> SqlUploadExchange::queuedReading(qint64 branchId, qint64 sheetId, const QString& formId)
{
    if (Status taken = serverTakesFormNumber(formId); !taken) return taken.error();
    // Only this station's waiting row says that the reading is queued.
    QVariantList params{sheetId, branchId, formId};
    if (!m_station.isEmpty()) params << m_station;
    auto q = database().query(
        QStringLiteral("SELECT SHEETREADID FROM T617UPLOAD WHERE SHEETID=? AND INSTID=? AND STATUS=0 AND "
                       "FRMID=?") +
            (m_station.isEmpty() ? QString() : QStringLiteral(" AND (STATION IS NULL OR STATION=?)")),
        m_db, params);
    if (!q) return q.error();
    return !q->eof() ? q->value(0).toString() : QString();
}

// All limits are checked before the first statement, so a form that breaks one leaves the server's
// rows untouched, its earlier waiting copy included. After that the form is sent at most twice,
// the second time only when the connection broke at an unknown point and the server shows no row
// under the key.
Status SqlUploadExchange::replaceQueued(const QueuedForm& form)
{
    // The scrambled text as bytes: it can hold a NUL, which a text column refuses.
    const std::optional<QByteArray> values = Scrambler::windows1252Bytes(form.values);
    if (!values)
        return Error(UploadValuesNotCarried,
                     QStringLiteral("form %1: its value text holds a character outside Windows-1252")
                         .arg(shownFormNumber(form.formId)));
    // Values above the server's limit would come back as the driver's raw
    // complaint: the form is named and stays local.
    if (Status taken = serverTakesFormNumber(form.formId, form.reading); !taken) return taken;
    // Windows-1252 takes one byte for each character, so this also counts the characters of the
    // scrambled text.
    if (values->size() > schema::MaxQueuedValueBytes)
        return Error(UploadValuesNotCarried,
                     QStringLiteral("form %1: its values take %2 bytes, more than the server takes (%3)")
                         .arg(shownFormNumber(form.formId))
                         .arg(values->size())
                         .arg(schema::MaxQueuedValueBytes));
    for (const QueuedForm::Picture& p : form.pictures)
        if (p.bytes.size() > schema::MaxQueuedPictureBytes)
            return Error(UploadValuesNotCarried,
                         QStringLiteral("form %1: a picture of it takes %2 bytes, more than the server takes "
                                        "(%3)")
                             .arg(shownFormNumber(form.formId))
                             .arg(p.bytes.size())
                             .arg(schema::MaxQueuedPictureBytes));
    // The key this queueing of the form goes under, chosen once: sent again,
    // the rows are the same rows, and the server keeps one of each.
    const QString uploadKey = QUuid::createUuid().toString(QUuid::WithoutBraces);
    Status sent = queueOnce(form, *values, uploadKey);
    if (!sent && sent.error().number == WaitingFormsBoundReached) return boundReached(sent.error());
    if (sent || !errors::isOutcomeUnknown(sent.error())) return sent;
    // The connection broke off while the server committed: what it holds
    // under the key tells whether the form arrived; a form that did not is
    // sent again under the same key.
    auto arrived = database().query(
        QStringLiteral("SELECT COUNT(*) FROM T617UPLOAD WHERE INSTID=? AND FRMID=? AND UPLOADKEY=?"), m_db,
        {form.branchId, form.formId, uploadKey});
    // If even this question fails, the form may or may not be there. The first error is returned,
    // and the form is looked at afresh in the next run.
    if (!arrived) return sent;
    if (!arrived->eof() && arrived->value(0).toLongLong() > 0) return {};
    return queueOnce(form, *values, uploadKey);
}

// Withdraws the earlier waiting copy and writes the new row with its pictures in one transaction.
// Any return before commit() leaves the transaction uncommitted, so the earlier copy is not lost
// to a form that was only half written.
Status SqlUploadExchange::queueOnce(const QueuedForm& form, const QByteArray& values,
                                    const QString& uploadKey)
{
    TransactionGuard guard(m_db);
    if (!guard.active()) return guard.error();
    if (!m_station.isEmpty()) {
        // Another station of the branch may be queueing the same form right
        // now: the branch's queueings go one at a time from here, so that
        // the look below sees what the other one wrote.
        if (!m_branchLock) {
            // to_regprocedure() gives NULL for a function the server does not have, where calling
            // it would be an error that spoils the transaction. The answer is remembered in
            // m_branchLock, so the question is asked once and not for each form.
            auto has = database().query(
                QStringLiteral("SELECT to_regprocedure('lock_branch_queue()') IS NOT NULL"), m_db);
            if (!has) return has.error();
            m_branchLock = !has->eof() && has->value(0).toBool();
        }
        if (*m_branchLock) {
            auto locked = database().query(QStringLiteral("SELECT lock_branch_queue()"), m_db);
            if (!locked) return locked.error();
        }
        // Has to follow the lock and stay in the same transaction: asked earlier, two stations
        // could both find nothing and both queue the form. Rows without a station do not count as
        // another station's.
        auto other = database().query(
            QStringLiteral("SELECT COUNT(*) FROM T617UPLOAD WHERE SHEETID=? AND INSTID=? AND STATUS=0 AND "
                           "FRMID=? AND STATION IS NOT NULL AND STATION<>?"),
            m_db, {form.sheetId, form.branchId, form.formId, m_station});
        if (!other) return other.error();
        if (!other->eof() && other->value(0).toLongLong() > 0)
            return Error(FormQueuedByAnotherStation,
                         QStringLiteral("another station of the branch has queued a form numbered %1 of this "
                                        "sheet, which waits there for the download; this station's form %1 "
                                        "stays here and is not sent")
                             .arg(shownFormNumber(form.formId)));
    }
    // The format has to match the one queueTime() writes; a text in another form would give an
    // invalid time.
    const QDateTime time = QDateTime::fromString(form.queueTime, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    // The form's earlier pending copy is replaced.
    if (auto earlier = schema::withdrawPendingForm(m_db, form.sheetId, form.branchId, form.formId, uploadKey);
        !earlier)
        return earlier.error();
    // Without a station the column is set to NULL and not to an empty text, because the queries
    // above look for such rows with STATION IS NULL.
    if (Status st = database().executeDirect(
            QStringLiteral(
                "INSERT INTO T617UPLOAD (INSTID,TIMEST,SHEETID,FRMID,READVALS,STATUS,SHEETREADID,STATION,"
                "UPLOADKEY) "
                "VALUES (?,?,?,?,?,0,?,?,?) ON CONFLICT DO NOTHING"),
            m_db,
            {form.branchId, time, form.sheetId, form.formId, values, form.reading,
             m_station.isEmpty() ? QVariant(QMetaType(QMetaType::QString)) : QVariant(m_station), uploadKey});
        !st)
        return st.error();
    // The pictures carry the same time and upload key as the form's row, and their type goes into
    // CRIT1 as text.
    for (const QueuedForm::Picture& p : form.pictures) {
        if (Status st = database().executeDirect(
                QStringLiteral("INSERT INTO T617UPLOADPICS (INSTID,TIMEST,SHEETID,FRMID,PICS,STATUS,CRIT1,"
                               "UPLOADKEY) VALUES (?,?,?,?,?,0,?,?) ON CONFLICT DO NOTHING"),
                m_db,
                {form.branchId, time, form.sheetId, form.formId, p.bytes, QString::number(p.type),
                 uploadKey});
            !st)
            return st.error();
    }
    // The connection can break during the commit itself, with the rows stored or not;
    // replaceQueued() settles that case by looking for the upload key.
    if (!guard.commit()) return guard.error();
    return {};
}

} // namespace vendrel
