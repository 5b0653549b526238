/*
 * Brings sheet layouts from a layout server's database into the local one and converts those still
 * in the old format. downloadLayouts reads the matching server sheet rows into memory, asks before
 * replacing local layouts with a later change time, and then writes each layout with its child
 * rows. Local work runs in one transaction per layout, or in a single one for the whole set when
 * the local layouts are all replaced. The server is stamped only after the local commit, so it
 * does not record a download that was not kept. typedDownloadRequest prepares the request from the
 * operator's typed identifiers.
 */
#include "designer/LayoutDownload.h"

#include "core/Database.h"
#include "core/ErrorLog.h"
#include "core/Language.h"
#include "platform/db/SqlDialect.h"
#include "platform/db/TransactionGuard.h"

#include <QLocale>

#include <optional>
#include <vector>

namespace vendrel {

namespace {

// Search margins, index mark size and digit order, parted by semicolons. The semicolon matters:
// writeLocalCopy takes a SHEETDPI text without one as outdated and puts this text in its place.
const QString kNewMargins = QStringLiteral("10,10,10,10;7,7;1");

// A layout row of the server as it was read, before the download stamps.
struct ServerLayout
{
    qint64 id = 0;
    QString title;
    QVariant type;
    QVariant margins;
    // Null when the server's table has no DTMODIF column; newerLocalLayouts then treats the
    // server's time as unknown.
    QVariant modified;
    // Runs in step with values: columns[i] names values[i].
    QStringList columns;
    QVariantList values;
};

// DTMODIF as the designer writes it (layoutTimeText), or none.
std::optional<QDateTime> modifiedTime(const QVariant& value)
{
    const QString text = value.toString().trimmed();
    if (value.isNull() || text.isEmpty()) return std::nullopt;
    // The text is read in the program's default locale, short date and long time. A text written
    // under other formats may not parse and then counts as no time.
    const QLocale locale;
    const QDateTime moment =
        locale.toDateTime(text, locale.dateFormat(QLocale::ShortFormat) + QLatin1Char(' ') +
                                    locale.timeFormat(QLocale::LongFormat));
    if (!moment.isValid()) return std::nullopt;
    return moment;
}

Result<std::vector<ServerLayout>> readServerLayouts(const Connection& server, const DownloadRequest& request)
{
    // The prefixes bound what can be fetched at all. Typed identifiers widen them by
    // FurtherStandardPrefix and then narrow the result, so an identifier outside these prefixes is
    // simply not found.
    const int prefix = request.source == LayoutSource::Standard ? StandardTemplatePrefix : request.siteCode;
    QList<int> prefixes{prefix};
    QVariantList idParams;
    QStringList marks;
    if (!request.ids.isEmpty()) {
        prefixes << FurtherStandardPrefix;
        for (const QString& piece : request.ids.split(QLatin1Char(','))) {
            idParams << piece.toDouble();
            marks << QStringLiteral("?");
        }
    }
    SqlCondition condition = prefixCondition(prefixes);
    QString sql = QStringLiteral("SELECT * FROM T600SHEET WHERE ") + condition.sql;
    if (!marks.isEmpty()) sql += QStringLiteral(" AND SHEETID IN (%1)").arg(marks.join(QLatin1Char(',')));
    sql += QStringLiteral(" ORDER BY SHEETID");
    // The prefix condition stands first in the SQL, so its parameters must come before the
    // identifiers.
    auto rs = database().query(sql, server, condition.params + idParams);
    if (!rs) return rs.error();
    std::vector<ServerLayout> layouts;
    const QStringList columns = rs->fieldNames();
    for (; !rs->eof(); rs->moveNext()) {
        ServerLayout l;
        l.id = rs->value(QStringLiteral("SHEETID")).toLongLong();
        l.title = rs->text(QStringLiteral("SHEETNM"));
        l.type = rs->value(QStringLiteral("SHEETTYPE"));
        l.margins = rs->value(QStringLiteral("SHEETDPI"));
        l.modified = rs->fieldIndex(QStringLiteral("DTMODIF")) >= 0 ? rs->value(QStringLiteral("DTMODIF"))
                                                                    : QVariant();
        l.columns = columns;
        for (int i = 0; i < columns.size(); ++i)
            l.values << rs->value(i);
        layouts.push_back(std::move(l));
    }
    return layouts;
}

// The local layouts that the download would replace although they were
// changed after the server's copy, as "[id] title" lines.
Result<QStringList> newerLocalLayouts(const Connection& local, const std::vector<ServerLayout>& layouts)
{
    QStringList newer;
    for (const ServerLayout& l : layouts) {
        auto rs = database().query(QStringLiteral("SELECT SHEETNM, DTMODIF FROM T600SHEET WHERE SHEETID=?"),
                                   local, {l.id});
        if (!rs) return rs.error();
        if (rs->eof()) continue;
        const auto localTime = modifiedTime(rs->value(1));
        // A local layout without a readable time is not listed, so it is replaced without a
        // question.
        if (!localTime) continue;
        const auto serverTime = modifiedTime(l.modified);
        // An unreadable server time counts as older, to be on the cautious side. With both times
        // known, local 10:05 against server 10:00 is listed, while equal times are not.
        if (!serverTime || *localTime > *serverTime)
            newer << QStringLiteral("[%1] %2").arg(l.id).arg(rs->text(QStringLiteral("SHEETNM")));
    }
    return newer;
}

Status deleteLocalLayout(const Connection& local, qint64 id)
{
    if (Status s = database().execute(QStringLiteral("DELETE FROM T600SHEET WHERE SHEETID=?"), local, {id});
        !s)
        return s;
    for (const LayoutTable& t : layoutChildTables())
        if (Status s = database().execute(
                QStringLiteral("DELETE FROM %1 WHERE %2").arg(QLatin1String(t.table), QLatin1String(t.where)),
                local, {id});
            !s)
            return s;
    return {};
}

// The printed elements stay: a layout downloaded under their number
// replaces them, and no new layout is given the number of one that was.
Status deleteAllLocalLayouts(const Connection& local)
{
    for (const char* sql : {"DELETE FROM T600SHEET", "DELETE FROM T600BLOCK",
                            "DELETE FROM T000MASTER WHERE MSTID IN (611,612,613)"})
        if (Status s = database().execute(QString::fromLatin1(sql), local); !s) return s;
    return {};
}

// Writes one server layout into the data database, replacing the local
// one: the caller holds the transaction.
Status writeLocalCopy(const Connection& server, const Connection& local, const ServerLayout& layout,
                      ProgressObserver* rowProgress)
{
    // Needed even after deleteAllLocalLayouts, which leaves the T600DESIGN rows in place.
    if (Status s = deleteLocalLayout(local, layout.id); !s) return s;
    auto localColumns = tableColumns(local, QStringLiteral("T600SHEET"));
    if (!localColumns) return localColumns.error();
    QStringList columns, marks;
    QVariantList values;
    // Only columns present on both sides are written, matched without regard to case, so the two
    // databases may differ in their columns. With SHEETID, SHEETNM and DTMODIF here and sheetid,
    // sheetnm and EXTRA on the server, the INSERT names SHEETID and SHEETNM; DTMODIF gets its
    // column default and EXTRA is dropped.
    for (const QString& column : *localColumns) {
        qsizetype i = 0;
        while (i < layout.columns.size() && layout.columns[i].compare(column, Qt::CaseInsensitive) != 0)
            ++i;
        if (i == layout.columns.size()) continue;
        columns << column;
        marks << QStringLiteral("?");
        values << layout.values[i];
    }
    if (Status s = database().execute(QStringLiteral("INSERT INTO T600SHEET(%1) VALUES(%2)")
                                          .arg(columns.join(QLatin1Char(',')), marks.join(QLatin1Char(','))),
                                      local, values);
        !s)
        return s;
    for (const LayoutTable& t : layoutChildTables())
        if (Status s = copyRows(server, local, QString::fromLatin1(t.table), QString::fromLatin1(t.where),
                                {layout.id}, rowProgress);
            !s)
            return s;

    // Must follow the copying of the child rows, because the conversion also rescales T600BLOCK. A
    // null type is not taken as the old format.
    if (!layout.type.isNull() && layout.type.toDouble() == 0)
        if (Status s = convertOldFormatLayout(local, layout.id); !s) return s;
    // Tests the text as the server sent it, not the local row. A layout just converted may get the
    // same text twice, and one left unconverted for want of a bubble distance still gets it here.
    if (!layout.margins.isNull() && !layout.margins.toString().contains(QLatin1Char(';')))
        if (Status s = database().execute(QStringLiteral("UPDATE T600SHEET SET SHEETDPI=? WHERE SHEETID=?"),
                                          local, {kNewMargins, layout.id});
            !s)
            return s;
    if (Status s = database().execute(
            QStringLiteral("UPDATE T600BLOCK SET SHAPE=0 WHERE SHAPE=1 AND SHEETID=?"), local, {layout.id});
        !s)
        return s;
    // Types up to 99 stay as they are, including the 2 that the conversion sets.
    return database().execute(
        QStringLiteral("UPDATE T600SHEET SET SHEETTYPE=1 WHERE SHEETTYPE>99 AND SHEETID=?"), local,
        {layout.id});
}

// The server's download stamps of a layout whose local copy is committed,
// and their copy in the local row.
Status stampDownload(const Connection& server, const Connection& local, qint64 id)
{
    // The server's stamp is committed before it is copied back, so a failure of the copying leaves
    // the server stamped and the local row without the stamp.
    TransactionGuard transaction(server);
    if (!transaction.active()) return transaction.error();
    if (Status s = stampExchange(server, QStringLiteral("DW"), id); !s) return s;
    if (!transaction.commit()) return transaction.error();
    return copyStampsBack(server, local, QStringLiteral("DW"), id);
}

} // namespace

QString tidyTypedLayoutIds(const QString& typed)
{
    QString text = typed;
    // One pass can leave doubled commas, as ",,," becomes ",,"; the loop skips the empty pieces
    // that remain. A text of commas alone therefore gives an empty result, which means no choice
    // of identifiers.
    text.replace(QStringLiteral(",,"), QStringLiteral(","));
    text = text.trimmed();
    if (text.isEmpty()) return {};
    QStringList ids;
    for (const QString& piece : text.split(QLatin1Char(','))) {
        if (piece.trimmed().isEmpty()) continue;
        // Fifteen significant digits keep a whole number of up to fifteen digits exact and free of
        // an exponent.
        ids << QString::number(SqlDialect::leadingNumberSkippingBlanks(piece), 'g', 15);
    }
    return ids.join(QLatin1Char(','));
}

// Does not look at SHEETTYPE: the caller must make sure the layout is of the old format, since a
// second run would triple the distances and positions again. It opens no transaction, so the
// caller should hold one around the separate updates. A missing sheet row is no error.
Status convertOldFormatLayout(const Connection& db, qint64 sheetId)
{
    auto rs = database().query(QStringLiteral("SELECT BXDISTH, BXDISTV FROM T600SHEET WHERE SHEETID=?"), db,
                               {sheetId});
    if (!rs) return rs.error();
    if (rs->eof()) return {};
    // Null reads as 0 too. The second step divides by both distances, so such a layout is logged
    // and left at type 0, and the success returned lets the download go on.
    if (rs->value(0).toDouble() == 0 || rs->value(1).toDouble() == 0) {
        logError(QStringLiteral("DGN-DOWNLOAD"),
                 Error(-1, QStringLiteral("The layout %1 has no bubble distance and was left unconverted.")
                               .arg(sheetId)));
        return {};
    }
    rs->close();
    // The width and height divide by the distances tripled just before:
    // the old width over the old distance, less one.
    static const char* const steps[] = {
        "UPDATE T600SHEET SET BXWDTH=70, BXHGHT=70, BXDISTH=BXDISTH*3, BXDISTV=BXDISTV*3 WHERE SHEETID=?",
        "UPDATE T600SHEET SET SHTWD=((SHTWD*3)/BXDISTH)-1, SHTHT=((SHTHT*3)/BXDISTV)-1 WHERE SHEETID=?",
        "UPDATE T600BLOCK SET BOXX=BOXX*3, BOXY=BOXY*3 WHERE SHEETID=?",
    };
    // The order counts, and the first two steps cannot be merged, because SET expressions in one
    // UPDATE see the row's old values. With SHTWD 400 and BXDISTH 20, the distance becomes 60 and
    // the width 400*3/60-1 = 19; a BOXX of 40 becomes 120.
    for (const char* sql : steps)
        if (Status s = database().execute(QString::fromLatin1(sql), db, {sheetId}); !s) return s;
    return database().execute(QStringLiteral("UPDATE T600SHEET SET SHEETTYPE=2, SHEETDPI=? WHERE SHEETID=?"),
                              db, {kNewMargins, sheetId});
}

ExchangeOutcome downloadLayouts(const Connection& local, const LayoutServerSettings& serverSettings,
                                const DownloadRequest& request, LayoutOperator& who,
                                ProgressObserver* layoutProgress, ProgressObserver* rowProgress)
{
    auto server = openLayoutServer(serverSettings, who);
    if (!server) return ExchangeOutcome::Failed;
    // Once the server is open, every return goes through here, so that endLayoutExchange runs
    // whatever the outcome.
    const auto finish = [&](ExchangeOutcome outcome) {
        endLayoutExchange(*server, layoutProgress, rowProgress);
        return outcome;
    };
    showExchangeBars(layoutProgress, rowProgress);
    // Identifier 0 stands for a failure that belongs to no single layout.
    const auto fail = [&](const Error& error, qint64 id) {
        reportExchangeFailure(QStringLiteral("DGN-DOWNLOAD"), error, id, who);
        return finish(ExchangeOutcome::Failed);
    };

    auto layouts = readServerLayouts(*server, request);
    if (!layouts) return fail(layouts.error(), 0);
    if (layouts->empty()) {
        who.tell(languageText(399, QStringLiteral("NO SHEET LAYOUTS FOR DOWNLOAD")), MessageIcon::Warning);
        return finish(ExchangeOutcome::Refused);
    }
    auto newer = newerLocalLayouts(local, *layouts);
    if (!newer) return fail(newer.error(), 0);
    if (!newer->isEmpty()) {
        const QString question =
            QStringLiteral(
                "THESE SHEET LAYOUTS WERE CHANGED AFTER THE SERVER'S COPY AND WILL BE REPLACED:\r\n") +
            newer->join(QStringLiteral("\r\n")) + QStringLiteral("\r\nCONTINUE?");
        // Asked before the first local write, so declining leaves the local layouts untouched. An
        // answer other than Yes declines.
        if (who.askYesNo(question, MessageDefaultButton::Second) != MessageAnswer::Yes)
            return finish(ExchangeOutcome::Declined);
    }

    startProgress(layoutProgress, int(layouts->size()));
    const bool replaceAll = request.local == LocalLayouts::ReplaceAll;
    // With ReplaceAll the whole set is the layout in hand: one transaction
    // empties the local layouts and writes the server's.
    std::optional<TransactionGuard> all;
    // Held in an optional outside the loop, so that the one transaction spans the emptying and
    // every layout written; a failure in between returns before its commit.
    if (replaceAll) {
        all.emplace(local, TransactionMode::Immediate);
        if (!all->active()) return fail(all->error(), 0);
        if (Status s = deleteAllLocalLayouts(local); !s) return fail(s.error(), 0);
    }
    std::vector<qint64> written;
    for (const ServerLayout& layout : *layouts) {
        if (replaceAll) {
            if (Status s = writeLocalCopy(*server, local, layout, rowProgress); !s)
                return fail(s.error(), layout.id);
        } else {
            // Each layout stands alone here: those committed before a failure stay, although the
            // outcome is Failed.
            TransactionGuard one(local, TransactionMode::Immediate);
            if (!one.active()) return fail(one.error(), layout.id);
            if (Status s = writeLocalCopy(*server, local, layout, rowProgress); !s)
                return fail(s.error(), layout.id);
            if (!one.commit()) return fail(one.error(), layout.id);
            if (Status s = stampDownload(*server, local, layout.id); !s) return fail(s.error(), layout.id);
        }
        written.push_back(layout.id);
        if (layoutProgress) layoutProgress->progress(int(written.size()), int(layouts->size()), QString());
    }
    if (replaceAll) {
        if (!all->commit()) return fail(all->error(), 0);
        // The local set is already committed, so a failing stamp ends the run with the layouts in
        // place and the remaining ones unstamped.
        for (qint64 id : written)
            if (Status s = stampDownload(*server, local, id); !s) return fail(s.error(), id);
    }
    who.tell(languageText(400, QStringLiteral("SHEET LAYOUTS DOWNLOADED SUCCESSFULLY!")),
             MessageIcon::Warning);
    return finish(ExchangeOutcome::Done);
}

std::optional<DownloadRequest> typedDownloadRequest(LayoutSource source, const QString& typedIds,
                                                    int siteCode, LayoutOperator& who)
{
    DownloadRequest request;
    request.source = source;
    request.siteCode = siteCode;
    request.ids = tidyTypedLayoutIds(typedIds);
    // An empty list means every layout of the source, hence the question; an answer other than Yes
    // gives no request. With identifiers typed, nothing is asked.
    if (request.ids.isEmpty() &&
        who.askYesNo(languageText(949, QStringLiteral("ALL SHEETS WILL BE DOWNLOADED, CONTINUE?")),
                     MessageDefaultButton::First,
                     languageText(446, QStringLiteral("DOWNLOAD"))) != MessageAnswer::Yes)
        return std::nullopt;
    return request;
}

} // namespace vendrel
