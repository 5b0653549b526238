/*
 * Stores a read sheet with its values and pictures in one transaction, either in an SQLite value
 * database or in the server's read-data tables. The base class fixes the sequence in storeWhole:
 * tables, pictures in memory, write lock, form number, values, picture files, picture rows,
 * commit. The two derived stores supply what differs between the engines and share the base's
 * connection, template and cache of prepared statements. storeSheet marks failures that the next
 * sheet would meet as well with SheetStoreUnusable. beginGroup and commitGroup put one outer
 * transaction round several sheets.
 */
#include "reading/ReadSheetStores.h"

#include "platform/Errors.h"

#include "core/Database.h"
#include "platform/db/SqlDialect.h"
#include "platform/db/TransactionGuard.h"
#include "reading/IdentifierStore.h"
#include "schema/server/ServerTables.h"

#include <QDateTime>
#include <QLocale>

namespace vendrel {

namespace {

// The width of the text columns. A text used in a lookup must be cut the same way as the stored
// one, or the lookup misses its row.
constexpr int TextColumnLength = 255;

// The block names of the header values: 0 gives "Info", 1 gives "Info1" and 3 gives "Info3".
QString headerName(int k)
{
    return k == 0 ? QStringLiteral("Info") : QStringLiteral("Info") + QString::number(k);
}

// Gives the fewest digits that read back as the same number, so 12.0 becomes "12" and 2.5 becomes
// "2.5".
QString shortestText(double v)
{
    return QString::number(v, 'g', QLocale::FloatingPointShortest);
}

// The last 255 characters of the image file's full path, as it was named when read.
QString fileText(const ReadSheet& sheet)
{
    const QString path = sheet.imagePath.isEmpty() ? sheet.fileName : sheet.imagePath;
    // Cut at the front, so that the file name at the end survives: a path of 300 characters loses
    // its first 45.
    return path.right(TextColumnLength);
}

// The read identifier as the 255-character columns hold it.
QString formIdText(const ReadSheet& sheet)
{
    // Cut at the end, unlike the path. Inserts and lookups both take the identifier from here, so
    // an overlong one still matches its stored form.
    return sheet.storedFormId().left(TextColumnLength);
}

Result<qint64> singleNumber(const QString& sql, const Connection& db, const QVariantList& params)
{
    auto rs = database().query(sql, db, params);
    if (!rs) return rs.error();
    // MAX over no rows still returns one row, holding null, so the end-of-rows test alone would
    // not notice a missing sheet.
    if (rs->eof() || rs->value(0).isNull())
        return Error(-1, QStringLiteral("The stored sheet was not found again"));
    return rs->value(0).toLongLong();
}

} // namespace

// ---- StoreTemplate ---------------------------------------------------------

StoreTemplate StoreTemplate::from(const ReadingTemplate& readingTemplate, bool duplex)
{
    StoreTemplate t;
    t.firstSheetId = readingTemplate.firstSheetId;
    // A one-page template does not become duplex even when the caller asks for it, so no back-page
    // header rows are added for it.
    t.duplex = duplex && readingTemplate.pageCount > 1;
    t.rows = readingTemplate.rows;
    return t;
}

// Keeps the order of the template, which matters because question numbers are counted along these
// rows. A sheet the template does not know gives an empty list.
std::vector<TemplateRow> StoreTemplate::rowsOfPage(qint64 sheetId) const
{
    std::vector<TemplateRow> out;
    for (const TemplateRow& row : rows) {
        if (row.sheetId == sheetId) out.push_back(row);
    }
    return out;
}

// ---- TransactionalSheetStore ---------------------------------------------

TransactionalSheetStore::TransactionalSheetStore(Connection db, StoreTemplate storeTemplate,
                                                 SheetPictureOptions images)
    : m_db(std::move(db)), m_template(std::move(storeTemplate)), m_images(std::move(images))
{
}

// The first value with the row's block identifier counts. A block without a value yields a blank
// and is not left out, so the number of stored rows does not depend on what was read.
QString TransactionalSheetStore::valueOf(const ReadSheet& sheet, const TemplateRow& row)
{
    // A blank is the empty text: a null text would be stored as Null.
    for (const BlockValue& v : sheet.values) {
        if (v.blockId == row.blockId)
            return v.value.isNull() ? QStringLiteral("") : v.value.left(TextColumnLength);
    }
    return QStringLiteral("");
}

// Local time, as text. writeOnlineTestRows casts the stored text to a timestamp, so the format has
// to remain one the server can convert.
QString TransactionalSheetStore::readTime()
{
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// Prepares an SQL text on first use and hands out the same statement for later sheets. The map
// holds pointers, so a reference taken here stays valid while other statements are added.
BulkStatement& TransactionalSheetStore::statement(const QString& sql)
{
    std::unique_ptr<BulkStatement>& prepared = m_statements[sql];
    if (!prepared) prepared = std::make_unique<BulkStatement>(m_db, sql);
    return *prepared;
}

// A failure that concerns this sheet alone passes through unchanged; one that would meet the next
// sheet too comes back as SheetStoreUnusable, so the caller can tell by the number whether going
// on makes sense.
Result<qint64> TransactionalSheetStore::storeSheet(const ReadSheet& sheet)
{
    Result<qint64> stored = storeWhole(sheet);
    if (!stored && failureWillRepeat(stored.error())) return unusable(stored.error());
    return stored;
}

// Success is remembered and failure is not: after an error the next sheet tries the tables again,
// after a success the check costs nothing more.
Status TransactionalSheetStore::tablesReady()
{
    if (m_tablesReady) return {};
    Status made = ensureTables();
    m_tablesReady = made.ok();
    return made;
}

// Opens the outer transaction for the storeSheet calls that follow; storeWhole still sets up its
// own guard on the same connection. The tables are made ready first, outside the group. Groups do
// not nest, so a second call before commitGroup is an error.
Status TransactionalSheetStore::beginGroup()
{
    if (m_group) return Error(-1, QStringLiteral("A group of sheets is open already"));
    if (!m_db.isOpen()) return Error(-1, QStringLiteral("The value store is not open"));
    if (Status ready = tablesReady(); !ready) return ready.error();
    m_group.emplace(m_db, TransactionMode::Immediate);
    if (m_group->active()) return {};
    // Copied before the reset, which destroys the guard that holds the error.
    const Error failed = m_group->error();
    m_group.reset();
    return failed;
}

// Without an open group this succeeds and does nothing. The group is closed whether or not the
// commit works, so a new one can begin after a failure. Failures are sorted as in storeSheet.
Status TransactionalSheetStore::commitGroup()
{
    if (!m_group) return {};
    const bool committed = m_group->commit();
    const Error failed = m_group->error();
    m_group.reset();
    if (committed) return {};
    if (failureWillRepeat(failed)) return unusable(failed);
    return failed;
}

// Replaces the error's number and keeps a description, so failureWillRepeat has to judge the
// original error before this is called.
Error TransactionalSheetStore::unusable(const Error& failure) const
{
    // A server connection that went away is said to be the server's.
    if (m_db.isServer() && !m_db.isOpen() && !errors::isServerLoss(failure))
        return Error(SheetStoreUnusable, errors::serverUnreachable(failure.description).description);
    return Error(SheetStoreUnusable, failure.description);
}

bool TransactionalSheetStore::failureWillRepeat(const Error& failure) const
{
    // Comes first for both engines: with the connection closed no further sheet can be stored,
    // whatever the error itself says.
    if (!m_db.isOpen() || errors::isServerLoss(failure)) return true;
    // The picture files: a full disk or a folder that refuses writing.
    if (failure.description.contains(QLatin1String("No space left on device")) ||
        failure.description.contains(QLatin1String("Read-only file system")))
        return true;
    // An extended result code carries the primary one in its low byte: 778 is 0x30A and gives 10,
    // an input/output error. Errors made here with number -1 give 255, match no case and so count
    // against the single sheet.
    if (m_db.engine() == SqlEngine::Sqlite) {
        // The primary result codes of a full disk, an input/output error, a
        // read-only or unopenable file, a file that is no database.
        switch (failure.number & 0xff) {
        case 8:  // SQLITE_READONLY
        case 10: // SQLITE_IOERR
        case 11: // SQLITE_CORRUPT
        case 13: // SQLITE_FULL
        case 14: // SQLITE_CANTOPEN
        case 26: // SQLITE_NOTADB
            return true;
        default:
            return false;
        }
    }
    // The server's states, read as numbers: 08… the connection is gone,
    // 53… out of disk, memory or connections; or no state because the
    // connection broke.
    const int state = failure.number;
    // State 08006 arrives as 8006 and falls in the first range, 53100 in the second; 23505, a
    // duplicate key, is in neither and stays a matter of the one sheet unless its text speaks of a
    // connection.
    return (state >= 8000 && state < 9000) || (state >= 53000 && state < 54000) ||
           failure.description.contains(QLatin1String("connection"), Qt::CaseInsensitive);
}

Result<qint64> TransactionalSheetStore::storeWhole(const ReadSheet& sheet)
{
    // Emptied before anything can fail, so that a failed sheet does not show the files of the one
    // before it.
    m_lastFiles.clear();
    if (!m_db.isOpen()) return Error(-1, QStringLiteral("The value store is not open"));
    if (Status ready = tablesReady(); !ready) return ready.error();
    const std::vector<TemplateRow> rows = m_template.rowsOfPage(sheet.sheetId);

    // Pictures are made before anything is written: a sheet whose image
    // cannot be read fails without touching the store.
    std::vector<SheetPicture> pictures;
    if (m_images.anything()) {
        auto made = makeSheetPictures(sheet, rows, m_images);
        if (!made) return made.error();
        pictures = std::move(*made);
    }

    // Immediate mode takes SQLite's write lock at the start and not at the first insert. The
    // maxima and the duplicate check in writeValues are read under it, so no other station can
    // change them before the commit.
    TransactionGuard guard(m_db, TransactionMode::Immediate);
    if (!guard.active()) return guard.error();
    // An automatic number is taken under the write lock that stores the sheet.
    std::optional<ReadSheet> numbered;
    if (sheet.autoNumberFrom) {
        auto number = nextFormNumberInTransaction(*sheet.autoNumberFrom);
        if (!number) return number.error();
        // The sheet passed in is constant, so the number goes into a copy. Identifier and Info
        // value are changed together, or the header row would contradict its own FRMID column. The
        // copy serial is 0 because the number has just been handed out.
        numbered = sheet;
        numbered->formId = *number;
        numbered->duplicateSerial = 0;
        for (BlockValue& v : numbered->values)
            if (v.blockId == QLatin1String("Info")) v.value = *number;
    }
    // The writes below must use stored; sheet still has the identifier from before the numbering.
    const ReadSheet& stored = numbered ? *numbered : sheet;
    auto readNumber = writeValues(stored, rows);
    if (!readNumber) return readNumber.error();

    PictureFileBatch files;
    if (!pictures.empty()) {
        Status written = writePictureFiles(pictures, stored, m_images, files);
        if (!written) return written.error();
        Status pictureRows = writePictureRows(stored, *readNumber, pictures);
        if (!pictureRows) return pictureRows.error();
    }
    if (!guard.commit()) return guard.error();
    // The file list, the form identifier and keep() wait for the commit, so a sheet that failed is
    // not reported as written and its files are not marked to be kept.
    m_lastFiles = files.written();
    m_lastFormId = stored.storedFormId();
    files.keep();
    return *readNumber;
}

// ---- ValueDatabaseStore ----------------------------------------------------

Result<QString> ValueDatabaseStore::nextFormNumberInTransaction(qint64 lowest)
{
    // storeWhole calls this under its write lock, so the number found is still free when the sheet
    // is inserted.
    return nextFormNumber(ValueStore{m_db, false, {}}, lowest);
}

// As for the value database, but the lookup is given the suffix of this store's tables.
Result<QString> ServerSheetStore::nextFormNumberInTransaction(qint64 lowest)
{
    return nextFormNumber(ValueStore{m_db, true, m_options.suffix}, lowest);
}

ValueDatabaseStore::ValueDatabaseStore(Connection valueDb, StoreTemplate storeTemplate,
                                       SheetPictureOptions images)
    : TransactionalSheetStore(std::move(valueDb), std::move(storeTemplate), std::move(images))
{
}

// Creates the two tables or brings existing ones up to the SHEETREADID column, which ties values
// and pictures to a read. addColumn also runs on tables that were created with the column, so it
// has to accept finding it there.
Status ValueDatabaseStore::ensureTables()
{
    Database& db = database();
    struct Table
    {
        const char* name;
        const char* columns;
    };
    static const Table tables[] = {
        {"TBLDATA", "ID LONG NOT NULL, SHEETID LONG, FRMID TEXT(255), STN LONG, STS TEXT(255), C1N LONG, "
                    "C1S TEXT(255), C2N LONG, C2S TEXT(255), C3N LONG, C3S TEXT(255), FILENM TEXT(255), "
                    "READTIME TEXT(255), BLKNM TEXT(255), READVAL TEXT(255), SHEETREADID LONG, "
                    "CONSTRAINT PrimaryKey PRIMARY KEY (ID)"},
        {"TBLPHOTO",
         "ID LONG NOT NULL, SHEETID LONG, FRMID TEXT(255), STN LONG, STS TEXT(255), PICTYPE LONG, "
         "PIC IMAGE, SHEETREADID LONG, CONSTRAINT PrimaryKey PRIMARY KEY (ID)"},
    };
    for (const Table& t : tables) {
        const QString name = QLatin1String(t.name);
        // Tells a lookup that failed from a table that is missing; without it a failure could lead
        // to an attempt to create a table that exists.
        Status failure;
        const bool exists = db.tableExists(name, m_db, &failure);
        if (!failure) return failure;
        Status made = exists ? db.addColumn(name, QStringLiteral("SHEETREADID"), QStringLiteral("LONG"), m_db)
                             : db.createTable(name, QLatin1String(t.columns), m_db);
        if (!made) {
            db.takeSchemaFailure(); // a failed store is the batch's business, not the schema check's
            return made;
        }
    }
    // The header row of each sheet is what the duplicate checks and the
    // next read number look for; without an index each sheet of a batch
    // would scan every row stored before it. Only header rows are indexed,
    // so storing a sheet's other rows costs nothing more.
    static const char* const indexes[] = {
        "CREATE INDEX IF NOT EXISTS TBLDATA_INFO_FORM ON TBLDATA (FRMID, SHEETID) WHERE BLKNM='Info'",
        "CREATE INDEX IF NOT EXISTS TBLDATA_INFO_READ ON TBLDATA (SHEETREADID) WHERE BLKNM='Info'",
    };
    // SQLite uses a partial index only when the query's own condition implies that of the index,
    // so the lookups in writeValues must keep BLKNM='Info' in their text.
    for (const char* index : indexes)
        if (Status made = db.execute(QLatin1String(index), m_db); !made) return made;
    // One header row for each form and copy of a sheet and test: two
    // stations that read the same form at once cannot both store it. A store
    // that already holds a form twice keeps working without the key (each
    // sheet is still checked under the write lock).
    db.execute(QStringLiteral("CREATE UNIQUE INDEX IF NOT EXISTS TBLDATA_INFO_COPY ON "
                              "TBLDATA (SHEETID, FRMID, C1N, STN) WHERE BLKNM='Info'"),
               m_db);
    return Status::success();
}

// 600 rows become statements of 250, 250 and 100 rows. The first two share one prepared statement;
// the last has a different text and so gets its own. Without rows nothing runs and the result is
// success. rowValues needs as many question marks as a row has values.
Status TransactionalSheetStore::insertRows(const QString& insert, const QString& rowValues,
                                           const std::vector<QVariantList>& rows)
{
    // Some hundred rows a statement: one round trip to a server instead of
    // one a row, well within either engine's limit of bound values.
    constexpr size_t RowsPerStatement = 250;
    for (size_t first = 0; first < rows.size(); first += RowsPerStatement) {
        const size_t count = std::min(RowsPerStatement, rows.size() - first);
        QString sql = insert + QStringLiteral(" VALUES ");
        QVariantList values;
        for (size_t i = 0; i < count; ++i) {
            if (i > 0) sql += QLatin1Char(',');
            sql += rowValues;
            // The rows are laid end to end in one list, in the order of the placeholders: 250
            // TBLDATA rows of 13 values bind 3,250.
            values += rows[first + i];
        }
        if (Status added = statement(sql).run(values); !added) return added;
    }
    return Status::success();
}

// An empty table gives 1, a maximum of 41 gives 42, and a maximum below zero is lifted to 1. The
// number is free only as long as the write lock is held, so this belongs inside the transaction
// that uses it.
Result<qint64> TransactionalSheetStore::nextNumber(const QString& maximumSql)
{
    auto maximum = statement(maximumSql).singleNumber({});
    if (!maximum) return maximum.error();
    return *maximum ? std::max<qint64>(1, **maximum + 1) : 1;
}

Result<qint64> ValueDatabaseStore::writeValues(const ReadSheet& sheet, const std::vector<TemplateRow>& rows)
{
    // The maximum is taken over header rows alone, so a read number counts as used only if its
    // page stored an Info row.
    auto readNumber = nextNumber(QStringLiteral("SELECT MAX(SHEETREADID) FROM TBLDATA WHERE BLKNM='Info'"));
    if (!readNumber) return readNumber.error();
    auto firstId = nextNumber(QStringLiteral("SELECT MAX(ID) FROM TBLDATA"));
    if (!firstId) return firstId.error();
    qint64 id = *firstId;
    const qint64 srid = *readNumber;
    const QString formId = formIdText(sheet);
    const QString file = fileText(sheet);
    const QString time = readTime();
    // The duplicate check of the read ran before this transaction took the
    // write lock: another station may have stored the form since.
    BulkStatement& stored = statement(QStringLiteral(
        "SELECT COUNT(*) FROM TBLDATA WHERE SHEETID=? AND FRMID=? AND C1N=? AND STN=? AND BLKNM='Info'"));
    // Copies of a form differ in STN and the pages of a duplex sheet in SHEETID, so these are
    // stored side by side; the same sheet, form, test and copy a second time is refused.
    auto earlier = stored.singleNumber({sheet.sheetId, formId, sheet.testId, sheet.duplicateSerial});
    if (!earlier) return earlier.error();
    const bool already = earlier->value_or(0) > 0;
    if (already)
        return Error(
            SheetAlreadyStored,
            QStringLiteral("form %1 (copy %2) was stored by another station while this sheet was read")
                .arg(formId)
                .arg(sheet.duplicateSerial));

    std::vector<QVariantList> valueRows;
    valueRows.reserve(rows.size() + 4);
    // Form, test, file and time are repeated in each row, and id moves on by one. The order of the
    // 13 values must match the question marks of the INSERT below; the three text columns C1S, C2S
    // and C3S are NULL there and take no value.
    auto add = [&](const QString& serial, const QString& block, const QString& value) {
        valueRows.push_back({id++, sheet.sheetId, formId, sheet.duplicateSerial, serial, sheet.testId,
                             sheet.info2Value, sheet.info3Value, file, time, block.left(TextColumnLength),
                             value, srid});
    };

    // The back page of a duplex sheet carries the front page's header values,
    // so that its rows name the same form and test.
    if (m_template.duplex && sheet.sheetId != m_template.firstSheetId) {
        const std::vector<TemplateRow> front = m_template.rowsOfPage(m_template.firstSheetId);
        auto holds = [](const std::vector<TemplateRow>& page, const QString& block) {
            return std::any_of(page.begin(), page.end(),
                               [&](const TemplateRow& r) { return r.blockId == block; });
        };
        // In the order of headerName, since the loop uses one index for both.
        const QString headerValues[4] = {formId, shortestText(double(sheet.testId)),
                                         shortestText(sheet.info2Value), shortestText(sheet.info3Value)};
        for (int k = 0; k < 4; ++k) {
            const QString block = headerName(k);
            // If the front holds Info and Info1 and the back has questions alone, the back gets
            // rows for those two; Info2 and Info3 are passed over because the front lacks them. A
            // block that the back page defines itself keeps its own value.
            if (!holds(front, block) || holds(rows, block)) continue;
            add(QStringLiteral("0"), block, headerValues[k]);
        }
    }

    // Counts questions only: an Info row followed by two questions gets STS 0, 1 and 2. The rows
    // are those of one page, so the count starts at 1 again on the next page.
    int serial = 1;
    for (const TemplateRow& row : rows) {
        const QString sts = row.isQuestion() ? QString::number(serial++) : QStringLiteral("0");
        add(sts, row.blockId, valueOf(sheet, row));
    }
    Status inserted =
        insertRows(QStringLiteral("INSERT INTO TBLDATA (ID,SHEETID,FRMID,STN,STS,C1N,C1S,C2N,C2S,C3N,"
                                  "C3S,FILENM,READTIME,BLKNM,READVAL,SHEETREADID)"),
                   QStringLiteral("(?,?,?,?,?,?,NULL,?,NULL,?,NULL,?,?,?,?,?)"), valueRows);
    if (!inserted) return inserted.error();
    return srid;
}

// Picture IDs run on their own, apart from those of TBLDATA. STS holds the test identifier here
// and not a question number, and readNumber is the link by which a reset finds the pictures of a
// read.
Status ValueDatabaseStore::writePictureRows(const ReadSheet& sheet, qint64 readNumber,
                                            const std::vector<SheetPicture>& pictures)
{
    auto firstId = nextNumber(QStringLiteral("SELECT MAX(ID) FROM TBLPHOTO"));
    if (!firstId) return firstId.error();
    qint64 id = *firstId;
    BulkStatement& insert =
        statement(QStringLiteral("INSERT INTO TBLPHOTO (ID,SHEETID,FRMID,STN,STS,PICTYPE,PIC,SHEETREADID) "
                                 "VALUES (?,?,?,?,?,?,?,?)"));
    for (const SheetPicture& p : pictures) {
        // A picture not meant for the database takes neither a row nor an ID.
        if (!p.storedInDatabase) continue;
        Status added = insert.run({id++, sheet.sheetId, formIdText(sheet), sheet.duplicateSerial,
                                   QString::number(sheet.testId), p.code, p.bytes, readNumber});
        if (!added) return added;
    }
    return Status::success();
}

// ---- ServerSheetStore ------------------------------------------------------

ServerSheetStore::ServerSheetStore(Connection serverDb, StoreTemplate storeTemplate,
                                   SheetPictureOptions images, ServerStoreOptions options)
    : TransactionalSheetStore(std::move(serverDb), std::move(storeTemplate), std::move(images)),
      m_options(std::move(options))
{
}

// Base name and suffix in brackets, ready for SQL text: TBLDATA with the suffix _7 gives
// [TBLDATA_7].
QString ServerSheetStore::table(const char* base) const
{
    return QLatin1Char('[') + QLatin1String(base) + m_options.suffix + QLatin1Char(']');
}

Status ServerSheetStore::ensureTables()
{
    // The suffix becomes part of the SQL text and cannot be bound as a value, so the name is
    // tested before any table is made. TBLPHOTOS is as long as the longest of the three base
    // names.
    if (SqlDialect::ident(QStringLiteral("TBLPHOTOS") + m_options.suffix).isEmpty())
        return Error(-1,
                     QStringLiteral("Invalid name of the read-data tables: TBLDATA%1").arg(m_options.suffix));
    Status made = schema::createReadDataTables(m_options.suffix, m_db);
    if (!made) return made;
    if (m_options.onlineTest) {
        // Whether the online-test tables are there is judged by T6004DATA; when it is found,
        // nothing is created.
        auto exists = schema::serverTableExists(QStringLiteral("T6004DATA"), m_db);
        if (!exists) return exists.error();
        if (!*exists) return schema::createOnlineTestDataTables(0, m_db, true);
    }
    return Status::success();
}

// The header row goes in first, because the server assigns its SRID and the value rows cannot be
// written without it.
Result<qint64> ServerSheetStore::writeValues(const ReadSheet& sheet, const std::vector<TemplateRow>& rows)
{
    Database& db = database();
    const QString formId = formIdText(sheet);
    Status inserted = db.execute(
        QStringLiteral("INSERT INTO %1 (SHID,FRMID,DUPID,TESTID,FILENM,READTIME) "
                       "VALUES (?,?,?,?,?,?)")
            .arg(table("TBLDATA")),
        m_db, {sheet.sheetId, formId, sheet.duplicateSerial, sheet.testId, fileText(sheet), readTime()});
    if (!inserted) return inserted.error();
    // An earlier read with the same four values would match as well; the highest SRID belongs to
    // the row just inserted.
    auto readNumber = singleNumber(
        QStringLiteral("SELECT MAX(SRID) AS MCNT FROM %1 WHERE SHID=? AND FRMID=? AND DUPID=? AND TESTID=?")
            .arg(table("TBLDATA")),
        m_db, {sheet.sheetId, formId, sheet.duplicateSerial, sheet.testId});
    if (!readNumber) return readNumber.error();

    std::vector<QVariantList> valueRows;
    valueRows.reserve(rows.size());
    int serial = 1;
    for (const TemplateRow& row : rows) {
        // Blocks that are no questions get 0. The online rows are joined to the key on this
        // number, so it must agree with the key's own numbering.
        const int qno = row.isQuestion() ? serial++ : 0;
        valueRows.push_back({*readNumber, qno, row.blockId.left(TextColumnLength), valueOf(sheet, row)});
    }
    Status added =
        insertRows(QStringLiteral("INSERT INTO %1 (SRID,QNO,BLKNM,RVAL,RES,MRK)").arg(table("TBLVALUES")),
                   QStringLiteral("(?,?,?,?,'X',0)"), valueRows);
    if (!added) return added.error();
    // Runs after the values, since it copies from both tables, and inside the same transaction, so
    // a failure here also fails the sheet.
    if (m_options.onlineTest) {
        Status online = writeOnlineTestRows(formId, sheet.testId, *readNumber);
        if (!online) return online.error();
    }
    return *readNumber;
}

// A form read again for the same test replaces its online-test rows.
Status ServerSheetStore::writeOnlineTestRows(const QString& formId, qint64 testId, qint64 readNumber)
{
    Database& db = database();
    // The values go first, because they are found through the T6004DATA rows that the next step
    // deletes. Form and test alone decide what is replaced: a second copy of a form takes the
    // place of the first.
    Status st = db.execute(QStringLiteral("DELETE FROM [T6005VALUES] WHERE SRID IN "
                                          "(SELECT SRID FROM [T6004DATA] WHERE FRMID=? AND EXID=?)"),
                           m_db, {formId, testId});
    if (st)
        st = db.execute(QStringLiteral("DELETE FROM [T6004DATA] WHERE FRMID=? AND EXID=?"), m_db,
                        {formId, testId});
    // Copies the header row just written, so file and time agree in both tables. The read time
    // fills READTIME and FINTIME alike.
    if (st)
        st = db.execute(
            QStringLiteral(
                "INSERT INTO [T6004DATA] (SHID,FRMID,DUPID,EXID,FILENM,READTIME,FINTIME,LOGINCNT,MYEMK,"
                "MYFMK,MYPRTILE) SELECT SHID,FRMID,CAST(DUPID AS VARCHAR(255)),TESTID,FILENM,"
                "CAST(READTIME AS TIMESTAMP),CAST(READTIME AS TIMESTAMP),0,0,0,0 FROM %1 WHERE SRID=?")
                .arg(table("TBLDATA")),
            m_db, {readNumber});
    if (!st) return st;
    // T6004DATA numbers its rows itself, so this SRID need not equal readNumber. The rows of
    // T6005VALUES have to carry this one.
    auto onlineNumber =
        singleNumber(QStringLiteral("SELECT MAX(SRID) AS MCNT FROM [T6004DATA] WHERE FRMID=? AND EXID=?"),
                     m_db, {formId, testId});
    if (!onlineNumber) return onlineNumber.error();
    // The inner join drops each block that has no key row for this test with the same block and
    // question number. The bound values follow the text: the online SRID in the select list, then
    // the read's SRID, then the test.
    return db.execute(
        QStringLiteral(
            "INSERT INTO [T6005VALUES] (SRID,BLOCKID,QNO,QORDER,ANSKEY,RVAL,PRVALS,RES,MRK,EXTMRK,QTIME,"
            "QSTATUS,QBID,QTID,TID1,TID2,TID3,TID4,TID5) SELECT ?,V.BLKNM,V.QNO,V.BLKNM,A.ANSKEY,V.RVAL,"
            "V.RVAL,NULL,0,0,0,0,A.QBID,A.QTID,A.TID1,A.TID2,A.TID3,A.TID4,A.TID5 FROM %1 AS V "
            "INNER JOIN [T6002KEY] AS A ON V.BLKNM=A.BLOCKID AND V.QNO=A.QNO WHERE V.SRID=? AND A.EXID=?")
            .arg(table("TBLVALUES")),
        m_db, {*onlineNumber, readNumber, testId});
}

// The SRID alone ties a picture to its read here, so the sheet itself is not needed.
Status ServerSheetStore::writePictureRows(const ReadSheet&, qint64 readNumber,
                                          const std::vector<SheetPicture>& pictures)
{
    BulkStatement& insert =
        statement(QStringLiteral("INSERT INTO %1 (SRID,PTID,PIC) VALUES (?,?,?)").arg(table("TBLPHOTOS")));
    for (const SheetPicture& p : pictures) {
        if (!p.storedInDatabase) continue;
        Status added = insert.run({readNumber, p.code, p.bytes});
        if (!added) return added;
    }
    return Status::success();
}

} // namespace vendrel
