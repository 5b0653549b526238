/*
 * Builds one PostgreSQL query that shows the readings of a sheet as a wide table, with a row per
 * reading and a column per layout block. The block loop collects the select items, their labels
 * and the link columns; the items are then set into a frame that joins the translated values and
 * groups them by reading. Parameters are bound by position, so out.params must grow in the order
 * in which the "?" marks stand in the finished text.
 */
#include "dataview/ServerDataStatement.h"

#include "core/Database.h"
#include "dataview/WideTable.h"
#include "layout/LayoutRepository.h"
#include "layout/LayoutSettingsRows.h"
#include "platform/db/SqlDialect.h"

namespace vendrel {

namespace {

// A quote inside the label is doubled, so that it does not end the quoted name: a"b becomes
// "a""b".
QString quotedLabel(const QString& label)
{
    QString inner = label;
    inner.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + inner + QLatin1Char('"');
}

} // namespace

Result<ServerDataStatement> buildServerDataStatement(const Connection& dataDb, qint64 sheetId, int fileLink,
                                                     const QString& dataFolder, const QString& tableSuffix)
{
    // ident gives an empty text for a name it does not accept, and the suffix becomes part of the
    // SQL text, so all three names are checked before use.
    const QString readings = SqlDialect::ident(QStringLiteral("TBLDATA") + tableSuffix);
    const QString values = SqlDialect::ident(QStringLiteral("TBLVALUES") + tableSuffix);
    const QString pictures = SqlDialect::ident(QStringLiteral("TBLPHOTOS") + tableSuffix);
    if (readings.isEmpty() || values.isEmpty() || pictures.isEmpty())
        return Error(-1, QStringLiteral("Invalid name of the read-data tables: TBLDATA%1").arg(tableSuffix));

    auto settings = LayoutSettingsRows::load(dataDb, sheetId);
    if (!settings) return settings.error();
    auto blocks = LayoutRepository(dataDb).blocks(sheetId);
    if (!blocks) return blocks.error();

    const bool pictureLinks = fileLink == PictureLinks || fileLink == PictureAndSheetLinks;
    ServerDataStatement out;
    QStringList items;
    // Counts only the QUESTION blocks without a title; a titled one between two of them uses up no
    // number.
    int question = 1;
    for (const LayoutBlock& layoutBlock : *blocks) {
        // Info and Info1 get no column, nor does a block without a name.
        if (!layoutBlock.nameIsNoneOf({u"Info", u"Info1"})) continue;
        const QString blockText = QString::number(layoutBlock.BlockID);
        const QString& name = layoutBlock.name;
        const QString title = settings->fieldTitle(blockText);
        QString label;
        bool checkTwice = true;
        if (title.trimmed().isEmpty()) {
            if (name == QLatin1String("QUESTION")) {
                label = QStringLiteral("Q%1").arg(question++);
                checkTwice = false;
            } else if (name == QLatin1String("BLOCK")) {
                label = QLatin1Char('B') + blockText;
                checkTwice = false;
            } else {
                label = name;
            }
        } else {
            label = title;
        }
        // A title or block name that is already taken gets the block number: a second "NAME" at
        // block 12 becomes "NAME_12".
        if (checkTwice && out.labels.contains(label)) label += QLatin1Char('_') + blockText;
        out.labels << label;

        if (layoutBlock.Blocktype == 5) {
            // A link is put together from the folder, the form, the repeat number if above 0, and
            // the block: form 123, repeat 2, block 7 gives FRMPHOTO/123_2-7.jpg below the folder.
            // The folder is bound as a parameter, one for each picture block. Without links the
            // picture itself is selected, and LIMIT 1 keeps the subquery to the single row it may
            // return.
            if (pictureLinks) {
                out.linkColumns << label;
                items << QStringLiteral(
                             "CAST(? AS TEXT) || 'FRMPHOTO/' || CASE WHEN D.DUPID>0 THEN "
                             "D.FRMID || '_' || CAST(D.DUPID AS TEXT) ELSE D.FRMID END || '-%1.jpg' AS %2")
                             .arg(blockText, quotedLabel(label));
                out.params << dataFolder;
            } else {
                items << QStringLiteral(
                             "(SELECT P.PIC FROM %1 AS P WHERE P.SRID=D.SRID AND P.PTID=%2 ORDER BY "
                             "P.PHID LIMIT 1) AS %3")
                             .arg(pictures, blockText, quotedLabel(label));
            }
        } else {
            // The join gives a row per block value; the filter picks this block's rows and MAX
            // folds them into one cell, which is Null when the block has no value. Both texts go
            // in with one arg call, so a "%1" inside a label is left alone.
            items << QStringLiteral("MAX(T.MRVAL) FILTER (WHERE T.BLKNM='%1') AS %2")
                         .arg(blockText, quotedLabel(label));
        }
    }
    // Tested before the sheet link is added, so a link alone does not count as something to show.
    if (items.isEmpty())
        return Error(
            -1, QStringLiteral("The layout %1 has no block besides Info and Info1 to show.").arg(sheetId));
    // With FILENM "/scan/a.jpg", SHID 5, form 123 and no repeat, the link is "/scan/5_123.jpg";
    // repeat 2 makes it "/scan/5_123_2.jpg".
    if (fileLink == SheetLinks || fileLink == PictureAndSheetLinks) {
        out.linkColumns << QStringLiteral("SHEET_LINK");
        // The window's rule: a file name without a folder or an extension gives no link.
        items << QStringLiteral("CASE WHEN D.FILENM ~ '/[^/]*\\.[^./]+$' THEN substring(D.FILENM from "
                                "'^(.*/)') || CAST(D.SHID AS TEXT) "
                                "|| '_' || CASE WHEN D.DUPID>0 THEN D.FRMID || '_' || CAST(D.DUPID AS TEXT) "
                                "ELSE D.FRMID END || '.' || "
                                "substring(D.FILENM from '\\.([^./]+)$') END AS SHEET_LINK");
    }

    // Each value translated once, as LayoutSettingsRows::translate does it:
    // the first map row of the exact value, else the first LEN1 or LEN0 row.
    out.sql =
        QStringLiteral(
            "SELECT D.FRMID, D.DUPID, D.TESTID, D.FILENM, D.READTIME, %1 FROM %2 AS D LEFT JOIN "
            "(SELECT V.SRID, V.BLKNM, COALESCE("
            "(SELECT M.CRIT5 FROM T000MASTER AS M WHERE M.MSTID=611 AND M.CRIT1=? AND M.NAME=V.BLKNM "
            "AND M.CRIT4=V.RVAL AND M.CRIT4 NOT IN ('LEN1','LEN0') ORDER BY M.ID LIMIT 1), "
            "(SELECT M.CRIT5 FROM T000MASTER AS M WHERE M.MSTID=611 AND M.CRIT1=? AND M.NAME=V.BLKNM "
            "AND M.CRIT4=CASE WHEN V.RVAL IS NULL OR V.RVAL='' THEN 'LEN0' ELSE 'LEN1' END ORDER BY M.ID "
            "LIMIT 1), V.RVAL) AS MRVAL FROM %3 AS V) AS T ON T.SRID=D.SRID "
            "GROUP BY D.SRID, D.SHID, D.FRMID, D.DUPID, D.TESTID, D.FILENM, D.READTIME "
            "ORDER BY D.SRID, D.FRMID")
            .arg(items.join(QStringLiteral(", ")), readings, values);
    // The sheet identifier is bound twice, once for each lookup in T000MASTER. Both come after the
    // picture folders, because the select items stand before the join in the text.
    out.params << double(sheetId) << double(sheetId);
    return out;
}

} // namespace vendrel
