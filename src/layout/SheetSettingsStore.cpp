/*
 * Carries sheet settings between two places: the live rows of T000MASTER under MSTID 602, and the
 * texts SHEETDPI and SHEETOPTS in the sheet's row of T600SHEET. Loading copies the sheet's texts
 * into the live rows, saving builds the texts from those rows, resetting writes the defaults, and
 * reading changes nothing. Loading, saving and resetting open a transaction on the connection
 * passed in and commit as their last step, so an error returns before the commit. The list of live
 * settings is read through m_dataDb.
 */
#include "layout/SheetSettingsStore.h"

#include "core/CMD.h"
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

Status setLiveSetting(int id, const QString& value, const Connection& conn)
{
    // This is an UPDATE only: an id without a row under MSTID 602 is not added.
    return GCMD().fCMDEXEC(QStringLiteral("UPDATE T000MASTER SET DESCR=? WHERE MSTID=602 AND ID=?"), conn,
                           false, {textValue(value), id});
}

// The sheet's stored text of one column; a null QString without a row or for Null.
Result<QString> sheetText(int sheetId, const QString& column, const Connection& conn)
{
    // The column name is composed into the statement, since a name cannot be bound as a parameter;
    // the callers pass only the literals SHEETDPI and SHEETOPTS.
    auto rs =
        GCMD().fOPENRS(QStringLiteral("SELECT ") + column + QStringLiteral(" FROM T600SHEET WHERE SHEETID=?"),
                       conn, {sheetId});
    if (!rs) return rs.error();
    if (rs->eof() || rs->isNull(column)) return QString();
    return rs->value(column).toString();
}

Status setSheetText(int sheetId, const QString& column, const QString& value, const Connection& conn)
{
    return GCMD().fCMDEXEC(QStringLiteral("UPDATE T600SHEET SET ") + column +
                               QStringLiteral("=? WHERE SHEETID=?"),
                           conn, false, {textValue(value), sheetId});
}

// The value of a live setting; none for a missing row or Null.
Result<std::optional<QString>> liveSetting(int id, const Connection& conn)
{
    auto rs =
        GCMD().fOPENRS(QStringLiteral("SELECT DESCR FROM T000MASTER WHERE MSTID=602 AND ID=?"), conn, {id});
    if (!rs) return rs.error();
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

Result<QString> SheetSettingsStore::liveSettingsList() const
{
    // The statement composes nothing itself, so that both engines run it
    // alike; the items are built here, each followed by "¦".
    auto rs =
        GCMD().fOPENRS(QStringLiteral("SELECT ID, DESCR FROM T000MASTER WHERE MSTID=602 AND ID NOT IN (") +
                           ST::globalSettingIds() + QStringLiteral(") ORDER BY ID"),
                       m_dataDb);
    if (!rs) return rs.error();
    QString list;
    for (; !rs->eof(); rs->MoveNext())
        list += ST::itemText(rs->value(QStringLiteral("ID")).toInt(), rs->text(QStringLiteral("DESCR"))) +
                ST::ItemSeparator;
    return list;
}

Status SheetSettingsStore::applySettingItems(const QString& text, const Connection& db) const
{
    for (const ST::Item& item : ST::parse(text)) {
        // Global settings are skipped even if the text names them, just as liveSettingsList leaves
        // them out. The first failure ends the loop with earlier items already written, so a
        // caller needs a transaction around this, as loadSheetSettings and resetSheetSettings
        // have.
        if (ST::isGlobalSetting(item.id)) continue;
        if (Status s = setLiveSetting(item.id, item.value, db); !s) return s;
    }
    return {};
}

Status SheetSettingsStore::loadSheetSettings(int sheetId, const Connection& db, bool withMarginsText)
{
    TransactionGuard tx(db);
    if (withMarginsText) {
        auto dpi = sheetText(sheetId, QStringLiteral("SHEETDPI"), db);
        if (!dpi) return dpi.error();
        const QString text = ST::isPresentSheetDpi(*dpi) ? *dpi : ST::fallbackSheetDpi();
        const QStringList parts = ST::sheetDpiParts(text);
        // The ids follow the order of the parts in SHEETDPI: the first part belongs to setting 21,
        // the second to 33, the third to 1. saveSheetSettings and resetSheetSettings rely on the
        // same pairs, so a change here must be made there too.
        const int ids[3] = {21, 33, 1};
        for (int i = 0; i < 3; ++i)
            if (Status s = setLiveSetting(ids[i], parts.at(i), db); !s) return s;
    }

    auto live = liveSettingsList();
    if (!live) return live.error();
    // Without stored options the live items are written back with their own values. SHEETOPTS,
    // when present, replaces this whole list; the two are not merged, and a setting that it does
    // not name is left as it is.
    QString apply = withoutFinalSeparator(*live);

    auto opts = sheetText(sheetId, QStringLiteral("SHEETOPTS"), db);
    if (!opts) return opts.error();
    if (ST::isPresent(*opts)) apply = *opts;

    if (Status s = applySettingItems(apply, db); !s) return s;
    return commitOrFail(tx);
}

Result<QString> SheetSettingsStore::readSheetSettings(int sheetId, const Connection& db, QString* marginsText)
{
    // A null marginsText means that the caller does not want the margins. It is filled before the
    // options are read, so it may be set even when the method then fails.
    if (marginsText) {
        auto dpi = sheetText(sheetId, QStringLiteral("SHEETDPI"), db);
        if (!dpi) return dpi.error();
        *marginsText = ST::isPresentSheetDpi(*dpi) ? *dpi : ST::fallbackSheetDpi();
        // An empty part is handed back as the part it stands for.
        const QStringList stored = marginsText->split(QLatin1Char(';'));
        // One blank part is enough to rebuild the whole text from sheetDpiParts, after which the
        // loop ends; a text without blank parts is handed back unchanged.
        for (const QString& part : stored) {
            if (part.trimmed().isEmpty()) {
                *marginsText = ST::sheetDpiParts(*marginsText).join(QLatin1Char(';'));
                break;
            }
        }
    }

    auto live = liveSettingsList();
    if (!live) return live.error();
    QString result = withoutFinalSeparator(*live);

    // The sheet's own text is read from the data database, as the live list is.
    auto opts = sheetText(sheetId, QStringLiteral("SHEETOPTS"), m_dataDb);
    if (!opts) return opts.error();
    if (ST::isPresent(*opts)) result = *opts;
    return result;
}

Status SheetSettingsStore::resetSheetSettings(int sheetId, const Connection& db, bool withMarginsText)
{
    if (!withMarginsText) return {};
    TransactionGuard tx(db);
    const QStringList dpi = ST::defaultSheetDpi().split(QLatin1Char(';'));
    if (Status s = setLiveSetting(1, dpi.at(2), db); !s) return s;
    if (Status s = setLiveSetting(21, dpi.at(0), db); !s) return s;
    if (Status s = setLiveSetting(33, dpi.at(1), db); !s) return s;
    if (Status s = applySettingItems(ST::defaultSheetOpts(), db); !s) return s;
    // Without a positive id there is no sheet row to update, and only the live settings are reset.
    if (sheetId > 0) {
        if (Status s = setSheetText(sheetId, QStringLiteral("SHEETDPI"), ST::defaultSheetDpi(), db); !s)
            return s;
        if (Status s = setSheetText(sheetId, QStringLiteral("SHEETOPTS"), ST::defaultSheetOpts(), db); !s)
            return s;
    }
    return commitOrFail(tx);
}

Status SheetSettingsStore::saveSheetSettings(int sheetId, const Connection& db, bool withMarginsText)
{
    if (sheetId <= 0) return {};
    TransactionGuard tx(db);
    if (withMarginsText) {
        const int ids[3] = {21, 33, 1};
        const QStringList fallback = ST::defaultSheetDpi().split(QLatin1Char(';'));
        QStringList parts;
        for (int i = 0; i < 3; ++i) {
            auto v = liveSetting(ids[i], db);
            if (!v) return v.error();
            // A missing, Null or empty live value is saved as the default part.
            const QString value = v->value_or(QString());
            // Trimming serves only the test: a value that is not blank is saved with its spaces.
            // If only setting 33 is blank, the second default part is put between the live values
            // of 21 and 1.
            parts << (value.trimmed().isEmpty() ? fallback.at(i) : value);
        }
        if (Status s = setSheetText(sheetId, QStringLiteral("SHEETDPI"), parts.join(QLatin1Char(';')), db);
            !s)
            return s;
    }

    auto live = liveSettingsList();
    if (!live) return live.error();
    QString text = *live;
    if (!text.isEmpty()) {
        // liveSettingsList ends each item with a separator, so the saved text has one at both
        // ends; an empty list is stored as an empty text.
        text.prepend(ST::ItemSeparator);
        if (!text.endsWith(ST::ItemSeparator)) text += ST::ItemSeparator;
    }
    if (Status s = setSheetText(sheetId, QStringLiteral("SHEETOPTS"), text, db); !s) return s;
    return commitOrFail(tx);
}

} // namespace vendrel
