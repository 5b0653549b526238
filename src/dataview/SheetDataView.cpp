/*
 * Turns a sheet's stored readings into the wide table for the data view, from a value database or
 * a server store. showSheetData() checks the store's tables, loads the check template and settings
 * and derives the layout from them; ValueRowReader then streams the value rows through
 * ValueTranslator into a WideTableBuilder, run by run. Order matters: missing output columns are
 * created before the layout is derived, pictures are loaded before the rows that pick them up, and
 * the table is finished after the last run. A layout rule with a fixed server view bypasses these
 * steps.
 */
#include "dataview/SheetDataView.h"

#include "core/Database.h"
#include "core/Language.h"
#include "dataview/ViewSettingsPreparation.h"
#include "layout/CheckTemplate.h"
#include "layout/LayoutSettingsRows.h"
#include "platform/db/BulkStatement.h"
#include "platform/db/SqlDialect.h"

#include <algorithm>

namespace vendrel {

namespace {

// Pairs the translated text with its language text number, so a caller can tell cases such as 700
// and 1184 apart by number whatever the language.
Error numbered(int number, const char* english)
{
    return Error(number, languageText(number, QString::fromLatin1(english)));
}

// Every value translated once through the layout's field value maps; the
// few distinct values of a block are looked up once.
class ValueTranslator
{
public:
    // The server store translates through its copy of the map rows, which
    // holds a missing export value as the empty text; a value database's
    // translation gives Null for it.
    ValueTranslator(const LayoutSettingsRows& settings, bool serverCopy)
        : m_settings(settings), m_missingExport(serverCopy ? QVariant(QString(QLatin1String("")))
                                                           : QVariant(QMetaType::fromType<QString>()))
    {
    }

    // Null and empty text are cached apart, since the settings may translate them differently. The
    // cache is kept per block because the same reading, say "1", can mean something else in
    // another block.
    QVariant translate(const QString& block, const QVariant& readValue)
    {
        Cache& ofBlock = m_cache[block];
        if (readValue.isNull()) {
            // The optional records whether the lookup was made; its content may itself be a Null
            // value, so testing the value for Null would repeat the lookup for each missing
            // reading.
            if (!ofBlock.missing) ofBlock.missing = translated(block, readValue);
            return *ofBlock.missing;
        }
        const QString value = readValue.toString();
        auto cached = ofBlock.values.constFind(value);
        if (cached != ofBlock.values.constEnd()) return *cached;
        const QVariant out = translated(block, readValue);
        ofBlock.values.insert(value, out);
        return out;
    }

private:
    // Three outcomes: no result from the settings leaves the read value as it is, a result holding
    // a Null text becomes the store's form of a missing export value, and any other text, the
    // empty one included, replaces the reading.
    QVariant translated(const QString& block, const QVariant& readValue) const
    {
        const std::optional<QString> value =
            readValue.isNull() ? std::optional<QString>() : std::optional<QString>(readValue.toString());
        const std::optional<QString> exported = m_settings.translate(block, value);
        if (!exported) return readValue;
        return exported->isNull() ? m_missingExport : QVariant(*exported);
    }

    struct Cache
    {
        QHash<QString, QVariant> values;
        std::optional<QVariant> missing; // of a Null value
    };
    // Held by reference, so the settings must outlive the translator and must not be reloaded
    // while it is in use: cached results would no longer match them.
    const LayoutSettingsRows& m_settings;
    const QVariant m_missingExport;
    QHash<QString, Cache> m_cache;
};

struct LoadedLayout
{
    WideTableLayout layout;
    // The COMPARE definitions stay unparsed text; they play no part in building the table and are
    // handed on for the export.
    QString compare;
};

// Gives one block per template row, in template order. A block without an output column row keeps
// the defaults of ViewBlock for its column and repeats.
std::vector<ViewBlock> viewBlocks(const std::vector<CheckTemplateRow>& templateRows,
                                  const LayoutSettingsRows& settings)
{
    std::vector<ViewBlock> blocks;
    for (const CheckTemplateRow& row : templateRows) {
        ViewBlock b;
        b.blockId = row.blockId;
        b.blockType = row.blockType;
        for (const OutputColumnRow& c : settings.outputColumns())
            if (c.block == row.blockId) {
                b.column = c.column;
                b.repeats = c.repeats;
                // The first matching row wins; further output column rows of the same block are
                // ignored here.
                break;
            }
        blocks.push_back(b);
    }
    return blocks;
}

// Lists the blocks that have an output column row with column 0 and also stand in the check
// template, in the order of the output settings and without duplicates. An empty result makes
// showSheetData() create the missing rows, and ends the show if it is still empty afterwards.
QStringList outputBlocksOf(const std::vector<CheckTemplateRow>& templateRows,
                           const LayoutSettingsRows& settings)
{
    QStringList out;
    for (const OutputColumnRow& c : settings.outputColumns()) {
        // Null and 0 differ here: a row with column 0 is taken, while one with Null or, say, 3 is
        // passed over.
        if (c.column.isNull() || c.column.toLongLong() != 0 || out.contains(c.block)) continue;
        if (std::any_of(templateRows.begin(), templateRows.end(),
                        [&](const CheckTemplateRow& r) { return r.blockId == c.block; }))
            out << c.block;
    }
    return out;
}

// Completes the layout with its parsed MERGE and ADD definitions and field titles. A definition
// that cannot be parsed ends the show with the parser's error, before any value row is read.
Result<LoadedLayout> definitionsAndTitles(const LayoutSettingsRows& settings, LoadedLayout loaded)
{
    const LayoutDefinitions definitions = layoutDefinitions(settings);
    auto m = parseColumnDefinitions(definitions.merges, QStringLiteral("MERGE"));
    if (!m) return m.error();
    auto a = parseColumnDefinitions(definitions.adds, QStringLiteral("ADD"));
    if (!a) return a.error();
    loaded.layout.merges = std::move(*m);
    loaded.layout.adds = std::move(*a);
    loaded.compare = definitions.compares;
    // A block's field title is that of its first map row; a blank one is none.
    for (const FieldMapRow& r : settings.fieldMaps()) {
        // A blank title is passed over without being recorded, so a later row of the same block
        // can still supply one: titles "", "Name", "Other" give "Name". The title is stored with
        // its blanks; trimming serves the test alone.
        const QString key = fieldKey(r.block);
        if (!loaded.layout.fieldTitles.contains(key) && !r.title.trimmed().isEmpty())
            loaded.layout.fieldTitles.insert(key, r.title);
    }
    return loaded;
}

// Streams the value rows of the store in reading order and hands them to
// the builder one run (form number and repeat number) at a time.
class ValueRowReader
{
public:
    ValueRowReader(const OpenedValueStore& store, const ShowRequest& request)
        : m_store(store), m_request(request)
    {
    }

    // Counts value rows, not forms, with the same join and range as read(), so that the progress
    // total fits the rows that arrive. On the server a reading without values adds nothing to the
    // count.
    Result<int> count()
    {
        // The sheet number is the first placeholder; idRangeCondition() appends the bounds behind
        // it while the SQL is put together, so params is complete only after that statement.
        QVariantList params{m_request.sheetId};
        const QString sql =
            m_store.isServer()
                ? QStringLiteral("SELECT COUNT(*) FROM %1 AS D INNER JOIN %2 AS V ON D.SRID=V.SRID "
                                 "WHERE D.SHID=?%3")
                      .arg(m_store.table("TBLDATA"), m_store.table("TBLVALUES"),
                           idRangeCondition(QStringLiteral("D.FRMID"), m_request.range, m_store.db.engine(),
                                            params))
                : QStringLiteral("SELECT COUNT(*) FROM TBLDATA AS B WHERE B.SHEETID=?%1")
                      .arg(idRangeCondition(QStringLiteral("B.FRMID"), m_request.range, m_store.db.engine(),
                                            params));
        auto q = database().query(sql, m_store.db, params);
        if (!q) return q.error();
        // COUNT(*) yields a row even when nothing matches, so a result without one is a failure
        // and not a count of 0.
        if (q->eof()) return Error(-1, QString());
        return q->value(0).toInt();
    }

    // The pictures of the readings: reading -> picture code -> bytes (the first stored).
    Status loadPictures()
    {
        Status failure;
        const QString table =
            m_store.isServer() ? QStringLiteral("TBLPHOTOS") + m_store.suffix : QStringLiteral("TBLPHOTO");
        const bool exists = database().tableExists(table, m_store.db, &failure);
        database().takeSchemaFailure();
        // A failed lookup is reported as such and must not pass for a missing table, which is
        // allowed here.
        if (!failure) return failure;
        // showSheetData() does not demand TBLPHOTO of a value database; without it the rows simply
        // carry no picture.
        if (!exists) return Status::success();
        const QString sql =
            m_store.isServer()
                ? QStringLiteral("SELECT SRID, PTID, PIC FROM %1 ORDER BY SRID, PHID")
                      .arg(m_store.table("TBLPHOTOS"))
                : QStringLiteral("SELECT SHEETREADID, PICTYPE, PIC FROM TBLPHOTO WHERE SHEETID=? "
                                 "ORDER BY SHEETREADID, ID");
        QVariantList params;
        // The server query has no placeholder, so its parameter list has to stay empty.
        if (!m_store.isServer()) params << m_request.sheetId;
        auto q = database().query(SqlDialect::translate(sql, m_store.db.engine()), m_store.db, params);
        if (!q) return q.error();
        for (; !q->eof(); q->moveNext()) {
            QHash<QString, QByteArray>& ofReading = m_pictures[q->value(0).toLongLong()];
            // Writing the code as plain digits lets read() find it by the block's text: code 7 is
            // found under "7".
            const QString code = QString::number(q->value(1).toLongLong());
            if (!ofReading.contains(code)) ofReading.insert(code, q->value(2).toByteArray());
        }
        return Status::success();
    }

    // Sends rows to the builder in runs of neighbouring rows with the same form and repeat number.
    // Rows A/1, A/1, A/2, B/1 make runs of 2, 1 and 1: two are added inside the loop, the last one
    // after it. The handled count is written on success alone.
    Status read(WideTableBuilder& builder, ValueTranslator& translator, ProgressObserver& progress, int total,
                int* handled)
    {
        QVariantList params{m_request.sheetId};
        const SqlEngine engine = m_store.db.engine();
        const QString sql =
            m_store.isServer()
                ? QStringLiteral(
                      "SELECT D.FRMID, D.DUPID, D.FILENM, D.READTIME, V.BLKNM, V.RVAL, D.SRID FROM %1 AS D "
                      "INNER JOIN %2 AS V ON D.SRID=V.SRID WHERE D.SHID=?%3 ORDER BY D.SRID, V.VLID")
                      .arg(m_store.table("TBLDATA"), m_store.table("TBLVALUES"),
                           idRangeCondition(QStringLiteral("D.FRMID"), m_request.range, engine, params))
                : QStringLiteral(
                      "SELECT B.FRMID, B.STN, B.FILENM, B.READTIME, B.BLKNM, B.READVAL, B.SHEETREADID, "
                      "B.C1S, B.C2S, B.C3S FROM TBLDATA AS B WHERE B.SHEETID=?%1 "
                      "ORDER BY B.SHEETREADID, B.ID")
                      .arg(idRangeCondition(QStringLiteral("B.FRMID"), m_request.range, engine, params));
        // Straight to the engine's prepared statement on SQLite: a million rows
        // through the driver's own values cost several times as much.
        BulkStatement rows(m_store.db, sql);
        if (Status started = rows.start(params); !started) return started;

        const QString progressText =
            languageText(DataViewMessage::Refreshing, QStringLiteral("Refreshing")) + QStringLiteral(".....");
        // The status line says so and the bar stands at 0 of the value rows
        // before the first row is taken.
        progress.progress(0, total, progressText);
        // Keeps Null apart from empty text, a difference the translator and its cache depend on.
        auto textOrNull = [&](int column) {
            return rows.isNull(column) ? QVariant() : QVariant(rows.text(column));
        };
        const QVariant emptyText = QString(QLatin1String(""));
        std::vector<ValueRow> run;
        QString runForm, runRepeat;
        int done = 0;
        while (rows.next()) {
            ValueRow v;
            v.formId = textOrNull(0);
            v.repeat = rows.isNull(1) ? QVariant() : QVariant(rows.number(1));
            v.fileName = textOrNull(2);
            v.readTime = textOrNull(3);
            v.block = rows.text(4);
            v.readValue = textOrNull(5);
            v.readingId = rows.number(6);
            if (m_store.isServer()) {
                // The server query selects no C1S, C2S or C3S, so these hold empty text there
                // rather than Null.
                v.c1s = v.c2s = v.c3s = emptyText;
            } else {
                v.c1s = textOrNull(7);
                v.c2s = textOrNull(8);
                v.c3s = textOrNull(9);
            }
            v.translated = translator.translate(v.block, v.readValue);
            if (!m_pictures.isEmpty()) {
                auto reading = m_pictures.constFind(v.readingId);
                if (reading != m_pictures.constEnd()) {
                    auto picture = reading->constFind(v.block);
                    if (picture != reading->constEnd()) v.picture = *picture;
                }
            }
            const QString form = v.formId.isNull() ? QString() : v.formId.toString();
            const QString repeat = v.repeat.isNull() ? QString() : v.repeat.toString();
            // The comparison is with the previous row, so a form number that returns after another
            // one starts a new run. A Null form number and an empty one count as equal here.
            if (!run.empty() && (form != runForm || repeat != runRepeat)) {
                if (Status st = builder.addRun(run); !st) return st;
                run.clear();
            }
            runForm = form;
            runRepeat = repeat;
            run.push_back(std::move(v));
            // The bar rises with every value row, and the window answers
            // between rows.
            progress.progress(++done, total, progressText);
        }
        // The loop also ends when fetching fails. This test has to come before the last run is
        // added, or a broken read would pass for a complete table.
        if (!rows.failure()) return rows.failure();
        // No following row closes the last run, so it is added here.
        if (!run.empty())
            if (Status st = builder.addRun(run); !st) return st;
        *handled = done;
        return Status::success();
    }

private:
    // Both references must stay valid as long as the reader; count() and read() take the same
    // sheet and range from them.
    const OpenedValueStore& m_store;
    const ShowRequest& m_request;
    QHash<qint64, QHash<QString, QByteArray>> m_pictures;
};

} // namespace

LayoutDefinitions layoutDefinitions(const LayoutSettingsRows& settings)
{
    // Sorts a copy, leaving the settings in their stored order. Comparing by number puts block "2"
    // before "10", which a text comparison would reverse; equal numbers fall back to the text, and
    // full ties keep their stored order.
    std::vector<FieldMapRow> rows = settings.fieldMaps();
    std::stable_sort(rows.begin(), rows.end(), [](const FieldMapRow& a, const FieldMapRow& b) {
        const double na = SqlDialect::leadingNumberSkippingBlanks(a.block),
                     nb = SqlDialect::leadingNumberSkippingBlanks(b.block);
        return na != nb ? na < nb : a.block < b.block;
    });
    QStringList merges, adds, compares;
    for (const FieldMapRow& r : rows) {
        // A COMPARE row titled " TOTAL " with the export value "F010,F011" becomes
        // "TOTAL,<>,F010,F011"; as a MERGE row it would give "TOTAL=F010,F011". The keywords must
        // match exactly, case included.
        const QString target = r.title.trimmed();
        if (r.readValue == QLatin1String("MERGE")) merges << target + QLatin1Char('=') + r.exportValue;
        if (r.readValue == QLatin1String("ADD")) adds << target + QLatin1Char('=') + r.exportValue;
        if (r.readValue == QLatin1String("COMPARE"))
            compares << target + QStringLiteral(",<>,") + r.exportValue;
    }
    return {merges.join(QLatin1Char(';')), adds.join(QLatin1Char(';')), compares.join(QLatin1Char(';'))};
}

// The result starts with " AND ", so it has to follow an existing condition, and params must
// already hold the values of all earlier placeholders. With a bound set, rows whose form number is
// Null drop out.
QString idRangeCondition(const QString& column, const IdRange& range, SqlEngine engine, QVariantList& params)
{
    // Bytes, not the engine's or the server's collation.
    const QString compared = column + (engine == SqlEngine::Postgres ? QStringLiteral(" COLLATE \"C\"")
                                                                     : QStringLiteral(" COLLATE BINARY"));
    QString condition;
    if (!range.from.isEmpty()) {
        condition += QStringLiteral(" AND ") + compared + QStringLiteral(">=?");
        params << range.from;
    }
    if (!range.to.isEmpty()) {
        condition += QStringLiteral(" AND ") + compared + QStringLiteral("<=?");
        params << range.to;
    }
    return condition;
}

// Stops at the first failing step, so the caller gets a whole table or an error. Output columns
// created and field maps copied on the way are not undone here when a later step fails.
Result<ShownData> showSheetData(const Connection& dataDb, const OpenedValueStore& store,
                                const ShowRequest& request, ProgressObserver& progress)
{
    Database& db = database();
    const qint64 sheetId = request.sheetId;
    const LayoutRule* rule = LayoutRuleTable::instance().ruleOf(sheetId);
    // The view is shown as it stands: the requested range, value translation and link columns are
    // not applied, and valueRows counts the view's own records.
    if (rule && !rule->fixedServerView.isEmpty() && store.isServer()) {
        auto view = database().openRecordset(rule->fixedServerView, store.db);
        if (!view) return view.error();
        ShownData shown;
        shown.sheetId = sheetId;
        shown.table = std::move(*view);
        shown.fixedView = true;
        shown.valueRows = shown.table.recordCount();
        return shown;
    }

    // Every read-data table is there.
    const QStringList tables = store.isServer() ? QStringList{QStringLiteral("TBLDATA") + store.suffix,
                                                              QStringLiteral("TBLVALUES") + store.suffix,
                                                              QStringLiteral("TBLPHOTOS") + store.suffix}
                                                : QStringList{QStringLiteral("TBLDATA")};
    for (const QString& table : tables) {
        Status failure;
        const bool exists = db.tableExists(table, store.db, &failure);
        db.takeSchemaFailure();
        if (!failure) return failure.error();
        if (!exists) return numbered(DataViewMessage::DataNotRead, "DATA NOT READ FOR THIS SHEET!");
    }
    if (store.isServer())
        if (Status copied = copyFieldMapsToServer(dataDb, store.db, sheetId); !copied) return copied.error();

    auto templateRows = loadCheckTemplate(dataDb, sheetId);
    if (!templateRows) return templateRows.error();
    auto settings = LayoutSettingsRows::load(dataDb, sheetId);
    if (!settings) return settings.error();
    if (outputBlocksOf(*templateRows, *settings).isEmpty()) {
        if (Status made = createMissingOutputColumns(dataDb, sheetId, *templateRows); !made)
            return made.error();
        // The settings in memory predate the new rows, so they are loaded again before the blocks
        // are derived from them.
        settings = LayoutSettingsRows::load(dataDb, sheetId);
        if (!settings) return settings.error();
    }

    LoadedLayout loaded;
    loaded.layout.sheetId = sheetId;
    loaded.layout.rule = rule;
    loaded.layout.templateBlocks = viewBlocks(*templateRows, *settings);
    loaded.layout.outputBlocks = outputBlocksOf(*templateRows, *settings);
    auto withDefinitions = definitionsAndTitles(*settings, std::move(loaded));
    if (!withDefinitions) return withDefinitions.error();
    // Refers into withDefinitions, which must stay alive and unmoved while the layout is in use.
    const WideTableLayout& layout = withDefinitions->layout;

    WideTableOptions options;
    options.dataType = request.dataType;
    options.fileLink = request.fileLink;
    options.dataFolder = request.dataFolder;
    options.serverStore = store.isServer();
    if (layout.outputBlocks.isEmpty()) return numbered(DataViewMessage::NoRecordsFound, "NO RECORDS FOUND!");
    auto builder = WideTableBuilder::create(layout, options);
    if (!builder) return builder.error();

    ValueRowReader reader(store, request);
    auto total = reader.count();
    if (!total) return total.error();
    if (*total == 0) return numbered(DataViewMessage::NoRecordsFound, "NO RECORDS FOUND!");
    // Picture bytes are needed only when the file link setting does not put links in their place
    // and at least one picture block is among the output blocks; otherwise the picture table is
    // not read.
    const bool pictureBytes =
        request.fileLink != PictureLinks && request.fileLink != PictureAndSheetLinks &&
        std::any_of(layout.templateBlocks.begin(), layout.templateBlocks.end(), [&](const ViewBlock& b) {
            return b.isPicture() && layout.outputBlocks.contains(b.blockId);
        });
    if (pictureBytes)
        if (Status loadedPictures = reader.loadPictures(); !loadedPictures) return loadedPictures.error();

    ValueTranslator translator(*settings, store.isServer());
    ShownData shown;
    if (Status read = reader.read(*builder, translator, progress, *total, &shown.valueRows); !read) {
        const int number = read.error().number;
        // These two errors are given their text in the operator's language here; others, such as
        // -1 with the names of blocks or columns, pass through unchanged.
        if (number == DataViewMessage::LayoutNotMatching || number == DataViewMessage::InvalidOutputSetting)
            return Error(number, languageText(number, read.error().description));
        return read.error();
    }
    // Covers rows that disappeared between counting and reading.
    if (shown.valueRows == 0) return numbered(DataViewMessage::NoRecordsFound, "NO RECORDS FOUND!");
    shown.sheetId = sheetId;
    shown.linkColumns = builder->linkColumns();
    shown.table = builder->finish();
    shown.compareDefinitions = withDefinitions->compare;
    shown.range = request.range;
    return shown;
}

} // namespace vendrel
