#include "reading/UploadQueue.h"

#include "core/Database.h"
#include "core/Scrambler.h"
#include "platform/db/SqlDialect.h"
#include "platform/db/TransactionGuard.h"

#include <QDateTime>

#include <QSqlError>
#include <QSqlQuery>

#include <algorithm>

namespace vendrel {

namespace {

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
    return blockName.left(digits).toInt();
}

Error failed(const QSqlQuery& q)
{
    return Error(-1, q.lastError().text());
}

} // namespace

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
    for (const QString& part : text.split(QLatin1Char(',')))
        out.push_back(part.trimmed() == QLatin1String("#") ? std::nullopt
                                                           : std::optional<QString>(unescapeValue(part)));
    return out;
}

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
    QSqlQuery values(dataDb.database());
    if (!runQuery(values,
                  QStringLiteral("SELECT BLKNM, ID, READVAL FROM TBLDATA WHERE SHEETID=? AND STN=0 AND "
                                 "FRMID=? AND SHEETREADID=?"),
                  {request.sheetId, formId, reading}))
        return failed(values);
    struct Row
    {
        int block;
        qint64 id;
        std::optional<QString> value;
    };
    std::vector<Row> rows;
    while (values.next())
        rows.push_back(
            {leadingNumber(values.value(0).toString()), values.value(1).toLongLong(),
             values.value(2).isNull() ? std::nullopt : std::optional<QString>(values.value(2).toString())});
    std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
        return a.block != b.block ? a.block < b.block : a.id < b.id;
    });
    std::vector<std::optional<QString>> texts;
    for (const Row& r : rows)
        texts.push_back(r.value);
    const QString text = encodeUploadValues(texts);
    if (!Scrambler::windows1252Bytes(text))
        return Error(
            UploadValuesNotCarried,
            QStringLiteral("a value holds a character the upload cannot carry (outside Windows-1252)"));
    form.values = Scrambler::scramble(text, request.scrambleKey);

    // A station's data database keeps no pictures until its first one.
    Status lookedUp;
    const bool picturesKept = database().tableExists(QStringLiteral("TBLPHOTO"), dataDb, &lookedUp);
    if (!lookedUp) return lookedUp.error();
    if (!picturesKept) return form;
    QSqlQuery pictures(dataDb.database());
    if (!runQuery(pictures,
                  QStringLiteral("SELECT PICTYPE, PIC FROM TBLPHOTO WHERE SHEETID=? AND STN=0 AND PICTYPE<>0 "
                                 "AND FRMID=? ORDER BY ID"),
                  {request.sheetId, formId}))
        return failed(pictures);
    while (pictures.next())
        form.pictures.push_back({pictures.value(0).toInt(), pictures.value(1).toByteArray()});
    return form;
}

Result<UploadReport> queueReadForms(const Connection& dataDb, UploadExchange& exchange,
                                    const UploadRequest& request, ProgressObserver* progress)
{
    UploadReport report;
    // The forms of the sheet, each with its present reading (first readings only).
    QSqlQuery forms(dataDb.database());
    if (!runQuery(forms,
                  QStringLiteral("SELECT FRMID, MAX(SHEETREADID) FROM TBLDATA WHERE SHEETID=? AND STN=0 "
                                 "GROUP BY FRMID ORDER BY FRMID"),
                  {request.sheetId}))
        return failed(forms);
    std::vector<std::pair<QString, QString>> list;
    while (forms.next())
        list.emplace_back(forms.value(0).toString(), forms.value(1).toString());
    forms.finish();
    auto time = exchange.queueTime();
    if (!time) return time.error();

    int done = 0;
    for (const auto& [formId, reading] : list) {
        if (progress) {
            if (progress->stopRequested()) break;
            progress->progress(done, int(list.size()), formId);
        }
        ++done;
        auto taken = exchange.downloaded(request.branchId, request.sheetId, formId);
        if (!taken) {
            report.failures << formId + QStringLiteral(": ") + taken.error().description;
            continue;
        }
        if (*taken) {
            ++report.downloaded;
            continue;
        }
        auto waiting = exchange.queuedReading(request.branchId, request.sheetId, formId);
        if (!waiting) {
            report.failures << formId + QStringLiteral(": ") + waiting.error().description;
            continue;
        }
        if (*waiting == reading) {
            ++report.alreadyQueued;
            continue;
        }

        auto form = collectQueuedForm(dataDb, request, formId, reading, *time);
        if (!form) {
            if (form.error().number != UploadValuesNotCarried) return form.error();
            report.failures << formId + QStringLiteral(": ") + form.error().description;
            continue;
        }
        if (Status queued = exchange.replaceQueued(*form); !queued) {
            report.failures << formId + QStringLiteral(": ") + queued.error().description;
            continue;
        }
        ++report.queued;
    }
    if (progress) progress->progress(done, int(list.size()), QString());
    return report;
}

Result<QString> SqlUploadExchange::queueTime()
{
    QSqlQuery q(m_db.database());
    if (runQuery(q, QStringLiteral("SELECT CURRENT_TIMESTAMP")) && q.next() && !q.value(0).isNull())
        return q.value(0).toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

Result<bool> SqlUploadExchange::downloaded(qint64 branchId, qint64 sheetId, const QString& formId)
{
    QSqlQuery q(m_db.database());
    if (!runQuery(
            q,
            QStringLiteral("SELECT COUNT(*) FROM T617UPLOAD WHERE SHEETID=? AND INSTID=? AND STATUS<>0 AND "
                           "FRMID=?"),
            {sheetId, branchId, formId}))
        return failed(q);
    return q.next() && q.value(0).toLongLong() > 0;
}

Result<QString> SqlUploadExchange::queuedReading(qint64 branchId, qint64 sheetId, const QString& formId)
{
    QSqlQuery q(m_db.database());
    if (!runQuery(q,
                  QStringLiteral("SELECT CRIT2 FROM T617UPLOAD WHERE SHEETID=? AND INSTID=? AND STATUS=0 AND "
                                 "FRMID=?"),
                  {sheetId, branchId, formId}))
        return failed(q);
    return q.next() ? q.value(0).toString() : QString();
}

Status SqlUploadExchange::replaceQueued(const QueuedForm& form)
{
    TransactionGuard guard(m_db);
    if (!guard.active()) return guard.error();
    const QDateTime time = QDateTime::fromString(form.queueTime, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    const QVariantList key{form.sheetId, form.branchId, form.formId};
    for (const char* table : {"T617UPLOAD", "T617UPLOADPICS"}) {
        QSqlQuery q(m_db.database());
        if (!runQuery(q,
                      QStringLiteral("DELETE FROM %1 WHERE SHEETID=? AND INSTID=? AND STATUS=0 AND FRMID=?")
                          .arg(QLatin1String(table)),
                      key))
            return failed(q);
    }
    // The scrambled text as bytes: it can hold a NUL, which a text column refuses.
    const std::optional<QByteArray> values = Scrambler::windows1252Bytes(form.values);
    if (!values)
        return Error(UploadValuesNotCarried,
                     QStringLiteral("form %1: its value text holds a character outside Windows-1252")
                         .arg(form.formId));
    QSqlQuery insert(m_db.database());
    if (!runQuery(insert,
                  QStringLiteral("INSERT INTO T617UPLOAD (INSTID,TIMEST,SHEETID,FRMID,READVALS,STATUS,CRIT2) "
                                 "VALUES (?,?,?,?,?,0,?)"),
                  {form.branchId, time, form.sheetId, form.formId, *values, form.reading}))
        return failed(insert);
    for (const QueuedForm::Picture& p : form.pictures) {
        QSqlQuery picture(m_db.database());
        if (!runQuery(
                picture,
                QStringLiteral("INSERT INTO T617UPLOADPICS (INSTID,TIMEST,SHEETID,FRMID,PICS,STATUS,CRIT1) "
                               "VALUES (?,?,?,?,?,0,?)"),
                {form.branchId, time, form.sheetId, form.formId, p.bytes, QString::number(p.type)}))
            return failed(picture);
    }
    if (!guard.commit()) return guard.error();
    return {};
}

} // namespace vendrel
