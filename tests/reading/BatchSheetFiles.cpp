/*
 * Test helpers that draw filled-in sheets to JPEG, build an upgraded SQLite database, open a
 * reading session on it and record writes to answer values. Both sheet writers turn digits into
 * bubbles through one shared helper, then draw, convert to grey and save. A failed ASSERT only
 * returns from the helper, so a caller carries on unless it checks for fatal failures.
 */
#include "BatchSheetFiles.h"

#include "core/RunState.h"
#include "layout/SheetImage.h"
#include "platform/image/ImageWriter.h"
#include "platform/image/RasterConversion.h"
#include "schema/BaseSchema.h"
#include "schema/SchemaUpgrader.h"

#include <QSqlQuery>

#include <gtest/gtest.h>

namespace vendrel::test {

namespace {

// Fills a numeric block with the digits of `id` (right-aligned), and the
// first option of the first `answers` questions.
std::vector<FilledBubble> bubblesFor(int idBlock, int columns, const QString& id, int answers)
{
    std::vector<FilledBubble> out;
    // With 8 columns, "407" starts at column 5; columns 0 to 4 stay blank. An id longer than the
    // block would make this negative.
    const int start = columns - int(id.size());
    for (int i = 0; i < id.size(); ++i) {
        const int digit = id.at(i).digitValue();
        // Options run 1 to 9 and then 0, so digit 4 gives index 3 and digit 0 gives index 9.
        out.push_back({idBlock, start + i, digit == 0 ? 9 : digit - 1});
    }
    for (int q = 1; q <= answers; ++q)
        out.push_back({q, (q - 1) % 4, 0});
    return out;
}

} // namespace

void writeFormSheet(const QString& path, int sheetId, const QString& id, int answers, const QString& test,
                    int dotsPerInch)
{
    SheetImageOptions o;
    o.dotsPerInch = dotsPerInch;
    o.filledBubbles = bubblesFor(sheetId == 231 ? 51 : 101, 8, id, answers);
    // Zero answers here, so the questions filled above are not added twice.
    for (const FilledBubble& b : bubblesFor(sheetId == 231 ? 52 : 102, 2, test, 0))
        o.filledBubbles.push_back(b);
    auto drawn = drawBuiltInSheetImage(sheetId, o);
    ASSERT_TRUE(drawn.ok()) << drawn.error().description.toStdString();
    GreyImage grey = greyFromQImage(drawn->image);
    grey.dpi = dotsPerInch;
    JpegSaveOptions jo;
    jo.quality = 85;
    jo.dpi = dotsPerInch;
    ASSERT_TRUE(saveJpeg(grey, path, jo).ok());
}

void makeDataDatabase(const QString& file, const std::vector<std::pair<int, QString>>& settings,
                      Connection& db)
{
    db = Connection::openSqlite(file, nullptr, true);
    ASSERT_TRUE(db.isOpen());
    QSqlQuery(db.database()).exec("PRAGMA synchronous=OFF");
    ASSERT_TRUE(schema::createBaseSchema(db).ok());
    // The upgrader is handed no connection, so the shared run state must hold this one before
    // upgrade() runs. It stays set after return.
    runState().dataConnection = db;
    schema::SchemaUpgrader upgrader;
    ASSERT_TRUE(upgrader.upgrade()) << upgrader.lastMessage().toStdString();
    for (const auto& [id, value] : settings) {
        QSqlQuery q(db.database());
        // An UPDATE that matches no row still succeeds, so an ID absent from the upgraded schema
        // passes unnoticed.
        ASSERT_TRUE(runQuery(q, "UPDATE T000MASTER SET DESCR=? WHERE MSTID=602 AND ID=?", {value, id}));
    }
}

void writeScannedFormSheet(const QString& path, int sheetId, const QString& id, int answers,
                           const ScanDistortion& scan, int jpegQuality, bool statesResolution)
{
    SheetImageOptions o;
    o.dotsPerInch = 300;
    o.filledBubbles = bubblesFor(sheetId == 231 ? 51 : 101, 8, id, answers);
    auto drawn = drawBuiltInSheetImage(sheetId, o);
    ASSERT_TRUE(drawn.ok()) << drawn.error().description.toStdString();
    GreyImage grey = greyFromQImage(simulateScan(drawn->image, 300, scan));
    // Zero stands for a file that states no resolution; the pixels are the same either way.
    grey.dpi = statesResolution ? scan.dpi : 0;
    JpegSaveOptions jo;
    jo.quality = jpegQuality;
    jo.dpi = grey.dpi;
    ASSERT_TRUE(saveJpeg(grey, path, jo).ok());
}

Result<ReadingSession> openFormsSession(const Connection& db, qint64 sheetId)
{
    ReadingSessionRequest request;
    request.readerType = ReaderType::Forms;
    request.sheetId = sheetId;
    return openReadingSession(db, request);
}

// Call once per database, before the writes of interest: a second CREATE TABLE fails. The trigger
// also fires when VAL is set to its existing value, but not on INSERT.
void logTemplateValueWrites(const Connection& db)
{
    for (const char* sql :
         {"CREATE TABLE VALWRITES (N INTEGER PRIMARY KEY AUTOINCREMENT, ANSWERID INTEGER, VAL TEXT)",
          "CREATE TRIGGER VALWRITTEN AFTER UPDATE OF VAL ON T603ANSWER BEGIN "
          "INSERT INTO VALWRITES (ANSWERID, VAL) VALUES (NEW.ID, NEW.VAL); END"}) {
        QSqlQuery q(db.database());
        ASSERT_TRUE(q.exec(sql)) << sql;
    }
}

QStringList templateValueWrites(const Connection& db)
{
    QSqlQuery q(db.database());
    // The join drops writes whose answer row has since been deleted. A failed query yields a
    // marker entry, distinct from the empty list that means no writes.
    if (!q.exec("SELECT A.BLOCKID, W.VAL FROM VALWRITES W INNER JOIN T603ANSWER A ON A.ID=W.ANSWERID "
                "WHERE A.EXID=0 ORDER BY W.N"))
        return {QStringLiteral("<no log of the writes>")};
    QStringList writes;
    while (q.next())
        writes << q.value(0).toString() + QLatin1Char('=') +
                      (q.value(1).isNull() ? QStringLiteral("<null>") : q.value(1).toString());
    return writes;
}

} // namespace vendrel::test
