/*
 * Reads, layers and stores the settings the designer works with. loadDesignerSettings puts the
 * program's rows over the built-in defaults, and withLayoutOptions then puts a layout's own
 * options over that result through withSheetOptions, so the layout has the last word. In the other
 * direction, storeLayoutMargins rewrites just the margins item of a layout's text, while
 * storeProgramMargins changes the program's own row. Failures come back as an Error or Status for
 * the caller to handle.
 */
#include "designer/DesignerSettings.h"

#include "core/Database.h"
#include "layout/SheetGeometry.h"
#include "layout/SheetSettingsStore.h"
#include "layout/SheetSettingsText.h"
#include "platform/ProgramSettingIds.h"
#include "platform/db/SqlDialect.h"

#include <cmath>

namespace vendrel {

namespace {

Error settingError(int id, const QString& value)
{
    // The id is filled in before the value, so a "%1" inside the stored text is not taken for a
    // placeholder.
    return Error(-1, QStringLiteral("The designer setting %1 holds \"%2\", which is not a font name, a "
                                    "comma and a size in points.")
                         .arg(id)
                         .arg(value));
}

bool isWholeNumberText(const QString& text)
{
    bool ok = false;
    text.trimmed().toDouble(&ok);
    return ok;
}

// Item 35 in either place: applies only with a comma; the size must be a number.
Status applyLabelFace(DesignerSettings& s, const QString& value, int id)
{
    // The split is at the first comma. Without one the face set so far stays in force and no error
    // is raised.
    const qsizetype comma = value.indexOf(QLatin1Char(','));
    if (comma < 0) return {};
    const QString size = value.mid(comma + 1);
    // Checked before either field is set, so a bad size never leaves a new font name with the old
    // size.
    if (!isWholeNumberText(size)) return settingError(id, value);
    s.labelFontName = value.left(comma);
    // roundHalfEven does the rounding, so 10.5 becomes 10 and 11.5 becomes 12; std::lround merely
    // converts the whole result.
    s.labelFontSize = int(std::lround(roundHalfEven(size.trimmed().toDouble())));
    return {};
}

} // namespace

Result<DesignerSettings> loadDesignerSettings(const Connection& db)
{
    DesignerSettings s;
    for (int id : {settings::TimestampInExport, settings::LabelFace, settings::SheetMargin,
                   settings::SheetExportType, settings::SvgEditor}) {
        auto rs = database().query(QStringLiteral("SELECT DESCR FROM T000MASTER WHERE MSTID=602 AND ID=?"),
                                   db, {id});
        if (!rs) return rs.error();
        // The row must exist for each id in the loop, also for the timestamp and SVG editor
        // settings, whose values are not used below.
        if (rs->eof())
            return Error(
                -1, QStringLiteral("The designer setting 602/%1 is missing from the data database.").arg(id));
        const QString value = rs->text(QStringLiteral("DESCR"));
        switch (id) {
        case settings::LabelFace:
            if (Status st = applyLabelFace(s, value, id); !st) return st.error();
            break;
        case settings::SheetMargin:
            // A value without a comma leaves both margins at their defaults. The parts are read
            // leniently here, whereas withSheetOptions refuses a part that is no number.
            if (const qsizetype comma = value.indexOf(QLatin1Char(',')); comma >= 0) {
                s.marginLeft = int(roundHalfEven(SqlDialect::leadingNumberSkippingBlanks(value.left(comma))));
                s.marginTop =
                    int(roundHalfEven(SqlDialect::leadingNumberSkippingBlanks(value.mid(comma + 1))));
            }
            break;
        case settings::SheetExportType:
            // Keeps the lowest byte of the number: 257 is taken as 1 and -1 as 255.
            s.exportType = int(SqlDialect::leadingNumberSkippingBlanks(value)) & 0xFF;
            break;
        default:
            break;
        }
    }
    return s;
}

// The settings are a copy, so the caller's own stay unchanged when an item is refused. Items apply
// in the order of the text, and a later one with the same id overrides an earlier one.
Result<DesignerSettings> withSheetOptions(DesignerSettings s, const QString& sheetOptions)
{
    for (const SheetSettingsText::Item& item : SheetSettingsText::parse(sheetOptions)) {
        if (item.id == settings::LabelFace) {
            if (Status st = applyLabelFace(s, item.value, item.id); !st) return st.error();
        } else if (item.id == settings::SheetMargin) {
            const qsizetype comma = item.value.indexOf(QLatin1Char(','));
            if (comma < 0) continue;
            const QString left = item.value.left(comma), top = item.value.mid(comma + 1);
            // An empty part counts as no number, so "100," is an error, as is "100,80,5", whose
            // second part is "80,5".
            if (!isWholeNumberText(left) || !isWholeNumberText(top))
                return Error(-1, QStringLiteral("The layout's margin option holds \"%1\", which is not two "
                                                "numbers.")
                                     .arg(item.value));
            s.marginLeft = int(roundHalfEven(left.trimmed().toDouble()));
            s.marginTop = int(roundHalfEven(top.trimmed().toDouble()));
        } else if (item.id == settings::SheetExportType) {
            s.exportType = int(SqlDialect::leadingNumberSkippingBlanks(item.value)) & 0xFF;
        }
    }
    return s;
}

Result<DesignerSettings> withLayoutOptions(const DesignerSettings& settings, const Connection& db,
                                           qint64 sheetId)
{
    // A layout that is not stored yet has no row to read, so the program's settings are returned
    // without touching the database.
    if (sheetId <= 0) return settings;
    SheetSettingsStore store(db);
    auto text = store.readSheetSettings(int(sheetId), db);
    if (!text) return text.error();
    return withSheetOptions(settings, *text);
}

// Works on the raw pieces between separators instead of rebuilding the text from parsed items, so
// the other pieces go back character for character, including those parse does not recognise.
QString withMarginsItem(const QString& sheetOptions, int marginLeft, int marginTop)
{
    const QString item = SheetSettingsText::itemText(settings::SheetMargin,
                                                     QStringLiteral("%1,%2").arg(marginLeft).arg(marginTop));
    QStringList pieces = sheetOptions.split(SheetSettingsText::ItemSeparator);
    for (QString& piece : pieces) {
        // Splitting removed the separator, so it is put back in front for parse to see the piece
        // as an item in a settings text.
        const QList<SheetSettingsText::Item> parsed =
            SheetSettingsText::parse(SheetSettingsText::ItemSeparator + piece);
        if (parsed.size() == 1 && parsed.front().id == settings::SheetMargin) {
            piece = item;
            return pieces.join(SheetSettingsText::ItemSeparator);
        }
    }
    QString text = sheetOptions;
    // Adds a separator only where the text does not already end in one. An empty text thus becomes
    // separator, item, separator.
    if (!text.endsWith(SheetSettingsText::ItemSeparator)) text += SheetSettingsText::ItemSeparator;
    return text + item + SheetSettingsText::ItemSeparator;
}

// For a layout without a stored row this succeeds and writes nothing. Otherwise the whole text is
// read, changed in its margins item and written back.
Status storeLayoutMargins(const Connection& db, qint64 sheetId, int marginLeft, int marginTop)
{
    if (sheetId <= 0) return {};
    SheetSettingsStore store(db);
    auto text = store.readSheetSettings(int(sheetId), db);
    if (!text) return text.error();
    return database().execute(QStringLiteral("UPDATE T600SHEET SET SHEETOPTS=? WHERE SHEETID=?"), db,
                              {withMarginsItem(*text, marginLeft, marginTop), sheetId});
}

// Writes the same "left,top" form that loadDesignerSettings splits at the comma. A layout with a
// margins item of its own is unaffected, since withSheetOptions applies that item over this value.
Status storeProgramMargins(const Connection& db, int marginLeft, int marginTop)
{
    return database().execute(
        QStringLiteral("UPDATE T000MASTER SET DESCR=? WHERE MSTID=602 AND ID=?"), db,
        {QStringLiteral("%1,%2").arg(marginLeft).arg(marginTop), settings::SheetMargin});
}

// These are the ids loadDesignerSettings requires, so a setting it reports as faulty is among
// those the operator can open.
QString designerSettingIds()
{
    return QStringLiteral("19,35,41,52,54");
}

QString readingSettingIds(int recognitionLevel, bool serverReadStore)
{
    QString ids = QStringLiteral("1,5,6,7,13,21,24,25,30,32,33,36,37,38,39,40,42,47,59,60,64,65,74");
    // Level 3 meets this test and the next, giving ",71,72"; a level outside 1 to 3 adds neither.
    if (recognitionLevel == 1 || recognitionLevel == 3) ids += QStringLiteral(",71");
    if (recognitionLevel == 2 || recognitionLevel == 3) ids += QStringLiteral(",72");
    if (serverReadStore) ids += QStringLiteral(",75,76");
    return ids;
}

QString designerHelpPath()
{
    return QStringLiteral("/webinfo/Help.aspx?ModuleId=13&TopID=121&GRP=DUZ");
}

} // namespace vendrel
