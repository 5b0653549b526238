/*
 * Moves settings between a sheet's two texts in T600SHEET and the live rows of T000MASTER. Loading
 * writes the sheet's text item by item into the live rows, saving composes the live rows into a
 * text, and the defaults go to both sides. The methods that write open a TransactionGuard on MCON
 * and commit as their last step, so an early return on an error leaves without committing. The
 * live list is read through GCONN even when MCON is another connection.
 */
#include "layout/CMOMR.h"

#include "core/Database.h"
#include "core/RunState.h"
#include "layout/SheetSettingsText.h"
#include "platform/db/TransactionGuard.h"

#include <optional>

namespace vendrel {

namespace ST = SheetSettingsText;

namespace {

// A value of the settings texts as a text to bind: an empty value stays an
// empty text (a null QString would be bound as Null).
QVariant textValue(const QString& s)
{
    return s.isNull() ? QVariant(QString(QLatin1String(""))) : QVariant(s);
}

// Only updates: an ID without a live row is not added.
Status setLiveSetting(int id, const QString& value, const Connection& conn)
{
    return database().execute(QStringLiteral("UPDATE T000MASTER SET DESCR=? WHERE MSTID=602 AND ID=?"), conn,
                              {textValue(value), id});
}

// The sheet's stored text of one column; a null QString without a row or for Null.
Result<QString> sheetText(int sheetId, const QString& column, const Connection& conn)
{
    // The column name is joined into the statement because a placeholder can stand only for a
    // value; the callers pass fixed names.
    auto rs = database().openRecordset(QStringLiteral("SELECT ") + column +
                                           QStringLiteral(" FROM T600SHEET WHERE SHEETID=?"),
                                       conn, {sheetId});
    if (!rs) return rs.error();
    if (rs->eof() || rs->isNull(column)) return QString();
    return rs->value(column).toString();
}

Status setSheetText(int sheetId, const QString& column, const QString& value, const Connection& conn)
{
    return database().execute(QStringLiteral("UPDATE T600SHEET SET ") + column +
                                  QStringLiteral("=? WHERE SHEETID=?"),
                              conn, {textValue(value), sheetId});
}

// The value of a live setting; none for a missing row or Null.
Result<std::optional<QString>> liveSetting(int id, const Connection& conn)
{
    auto rs = database().openRecordset(
        QStringLiteral("SELECT DESCR FROM T000MASTER WHERE MSTID=602 AND ID=?"), conn, {id});
    if (!rs) return rs.error();
    // None is kept apart from an empty text: SaveSheetSettings replaces none by a default but
    // stores an empty value as it is.
    if (rs->eof() || rs->isNull(QStringLiteral("DESCR"))) return std::optional<QString>();
    return std::optional<QString>(rs->text(QStringLiteral("DESCR")));
}

QString withoutFinalSeparator(const QString& list)
{
    return list.endsWith(ST::ItemSeparator) ? list.left(list.size() - 1) : list;
}

Status commitOrFail(TransactionGuard& tx)
{
    if (!tx.commit()) return Error(-1, QStringLiteral("The settings could not be committed."));
    return {};
}

} // namespace

// The list keeps its final separator. LoadSheetSettings and GetSheetSettings cut it off, while
// SaveSheetSettings stores it as the closing one.
Result<QString> CMOMR::liveSettingsList() const
{
    // The statement composes nothing itself, so that both engines run it
    // alike; the items are built here, each followed by "¦".
    auto rs = database().openRecordset(
        QStringLiteral("SELECT ID, DESCR FROM T000MASTER WHERE MSTID=602 AND ID NOT IN (") +
            ST::globalSettingIds() + QStringLiteral(") ORDER BY ID"),
        runState().GCONN);
    if (!rs) return rs.error();
    QString list;
    for (; !rs->eof(); rs->moveNext())
        list += ST::itemText(rs->value(QStringLiteral("ID")).toInt(), rs->text(QStringLiteral("DESCR"))) +
                ST::ItemSeparator;
    return list;
}

// Items before a failing one have already been written, so callers run this inside their
// transaction.
Status CMOMR::applySettingItems(const QString& text, const Connection& MCON) const
{
    for (const ST::Item& item : ST::parse(text)) {
        // A global item in a sheet's text is passed over, so loading a sheet cannot change a
        // setting shared by all sheets.
        if (ST::isGlobalSetting(item.id)) continue;
        if (Status s = setLiveSetting(item.id, item.value, MCON); !s) return s;
    }
    return {};
}

Status CMOMR::LoadSheetSettings(int XSHID, const Connection& MCON, bool LoadDPI)
{
    TransactionGuard tx(MCON);
    if (LoadDPI) {
        auto dpi = sheetText(XSHID, QStringLiteral("SHEETDPI"), MCON);
        if (!dpi) return dpi.error();
        const QString text = ST::isPresentSheetDpi(*dpi) ? *dpi : ST::fallbackSheetDpi();
        const QStringList parts = ST::sheetDpiParts(text);
        // The parts are matched by position: the first goes to setting 21, the second to 33, the
        // third to 1. SaveSheetSettings joins them in the same order, so the two lists of ids must
        // change together.
        const int ids[3] = {21, 33, 1};
        for (int i = 0; i < 3; ++i)
            if (Status s = setLiveSetting(ids[i], parts.at(i), MCON); !s) return s;
    }

    auto live = liveSettingsList();
    if (!live) return live.error();
    // Without a text of its own the sheet gets this list, read through GCONN and written to MCON.
    QString apply = withoutFinalSeparator(*live);

    auto opts = sheetText(XSHID, QStringLiteral("SHEETOPTS"), MCON);
    if (!opts) return opts.error();
    // The sheet's text replaces the list as a whole. A setting it does not mention is not written
    // and keeps its live value.
    if (ST::isPresent(*opts)) apply = *opts;

    if (Status s = applySettingItems(apply, MCON); !s) return s;
    return commitOrFail(tx);
}

// Only reads, hence no transaction. SHEETDPI comes through MCON, SHEETOPTS through GCONN.
Result<QString> CMOMR::GetSheetSettings(int XSHID, const Connection& MCON, QString& SHEETDPI, bool GetDPI)
{
    // Without GetDPI the caller's SHEETDPI is left as it was.
    if (GetDPI) {
        auto dpi = sheetText(XSHID, QStringLiteral("SHEETDPI"), MCON);
        if (!dpi) return dpi.error();
        SHEETDPI = ST::isPresentSheetDpi(*dpi) ? *dpi : ST::fallbackSheetDpi();
    }

    auto live = liveSettingsList();
    if (!live) return live.error();
    QString result = withoutFinalSeparator(*live);

    // The sheet's own text is read from the data database, as the live list is.
    auto opts = sheetText(XSHID, QStringLiteral("SHEETOPTS"), runState().GCONN);
    if (!opts) return opts.error();
    if (ST::isPresent(*opts)) result = *opts;
    return result;
}

Status CMOMR::SetDefaultSheetSettings(int XSHID, const Connection& MCON, bool SaveDPI)
{
    if (!SaveDPI) return {};
    TransactionGuard tx(MCON);
    const QStringList dpi = ST::defaultSheetDpi().split(QLatin1Char(';'));
    // The default text has the order 21, 33, 1, so setting 1 takes the last part.
    if (Status s = setLiveSetting(1, dpi.at(2), MCON); !s) return s;
    if (Status s = setLiveSetting(21, dpi.at(0), MCON); !s) return s;
    if (Status s = setLiveSetting(33, dpi.at(1), MCON); !s) return s;
    if (Status s = applySettingItems(ST::defaultSheetOpts(), MCON); !s) return s;
    if (XSHID > 0) {
        if (Status s = setSheetText(XSHID, QStringLiteral("SHEETDPI"), ST::defaultSheetDpi(), MCON); !s)
            return s;
        if (Status s = setSheetText(XSHID, QStringLiteral("SHEETOPTS"), ST::defaultSheetOpts(), MCON); !s)
            return s;
    }
    return commitOrFail(tx);
}

Status CMOMR::SaveSheetSettings(int XSHID, const Connection& MCON, bool SaveDPI)
{
    if (XSHID <= 0) return {};
    TransactionGuard tx(MCON);
    if (SaveDPI) {
        const int ids[3] = {21, 33, 1};
        const QStringList fallback = ST::defaultSheetDpi().split(QLatin1Char(';'));
        QStringList parts;
        for (int i = 0; i < 3; ++i) {
            auto v = liveSetting(ids[i], MCON);
            if (!v) return v.error();
            // A missing or Null row takes the default of the same position, so the text keeps its
            // three parts: without a row for 33, the stored text is the live 21, the default for
            // 33 and the live 1.
            parts << v->value_or(fallback.at(i));
        }
        if (Status s = setSheetText(XSHID, QStringLiteral("SHEETDPI"), parts.join(QLatin1Char(';')), MCON);
            !s)
            return s;
    }

    auto live = liveSettingsList();
    if (!live) return live.error();
    QString text = *live;
    // The stored text has a separator at both ends, so a list "a¦b¦" is saved as "¦a¦b¦". An empty
    // list stays empty instead of becoming lone separators, and is still written, replacing the
    // sheet's earlier text.
    if (!text.isEmpty()) {
        text.prepend(ST::ItemSeparator);
        if (!text.endsWith(ST::ItemSeparator)) text += ST::ItemSeparator;
    }
    if (Status s = setSheetText(XSHID, QStringLiteral("SHEETOPTS"), text, MCON); !s) return s;
    return commitOrFail(tx);
}

} // namespace vendrel
