/*
 * Prepares the databases the data window tests run against: the constructor writes a sheet layout
 * into an SQLite data database, and later calls add value map rows or store readings through the
 * reading station's writers. Whether the server connection is valid decides where the values live,
 * and read() and access() both branch on it, so writing and reopening reach the same store. The
 * error text is set when set-up stops early; makeFixture() checks it right after construction.
 */
#include "ViewStoreFixture.h"

#include "reading/ReadSheetStores.h"
#include "support/PgServer.h"

namespace vendrel::test {

namespace {

// The block id is the name for Info blocks and the number for the rest, so {2, "Info1"} gives
// "Info1" and {3, "QUESTION"} gives "3". Blocks can share the name QUESTION, so a name alone would
// not tell them apart. read() keys its values by the same rule; change both together.
StoreTemplate storeTemplate(qint64 sheet, const std::vector<ViewStoreFixture::Block>& blocks)
{
    StoreTemplate t;
    t.firstSheetId = sheet;
    for (const ViewStoreFixture::Block& b : blocks) {
        TemplateRow r;
        r.sheetId = sheet;
        r.blockId = b.name.startsWith(QLatin1String("Info")) ? b.name : QString::number(b.number);
        r.basicAnswer = b.name;
        r.blockType = b.type;
        t.rows.push_back(r);
    }
    return t;
}

} // namespace

ViewStoreFixture::ViewStoreFixture(SqlEngine storeEngine, qint64 sheetId, std::vector<Block> blocks)
    : sheet(sheetId), m_blocks(std::move(blocks))
{
    if (!data.ready()) {
        // Keeps the error non-empty even when the data database gives no reason, since an empty
        // text means success.
        error = data.error.isEmpty() ? QStringLiteral("no data database") : data.error;
        return;
    }
    data.exec(QStringLiteral("INSERT INTO T600SHEET (SHEETID, SHEETNM) VALUES (?, 'Survey')"), {sheet});
    for (const Block& b : m_blocks)
        data.exec(
            QStringLiteral("INSERT INTO T600BLOCK (SHEETID, BLOCKID, BLKNM, BOXX, BOXY, HOR, VER, BLOCKTYPE) "
                           "VALUES (?, ?, ?, 1, 1, 4, 1, ?)"),
            {sheet, b.number, b.name, b.type});
    if (storeEngine == SqlEngine::Postgres) {
        PgServer& pg = PgServer::instance();
        if (!pg.ok()) {
            error = pg.error();
            return;
        }
        server = pg.connect(pg.createDatabase(QStringLiteral("dv")));
    }
}

StoreAccess ViewStoreFixture::access() const
{
    StoreAccess a;
    a.dataFolder = data.folder;
    if (server.isValid()) {
        a.kind = ValueStoreKind::Server;
        // The opener captures a copy of the connection, not this, so it holds no pointer back into
        // the fixture.
        const Connection s = server;
        a.openServer = [s]() -> Result<Connection> { return s; };
    }
    return a;
}

OpenedValueStore ViewStoreFixture::open() const
{
    StoreChoice choice;
    choice.sheetId = sheet;
    auto store = openValueStore(access(), choice);
    // A failed open is recorded without stopping the test; the caller then gets a
    // default-constructed store.
    EXPECT_TRUE(store) << store.error().description.toStdString();
    return store ? *store : OpenedValueStore();
}

void ViewStoreFixture::read(const QString& form, int repeat, const QStringList& values)
{
    std::unique_ptr<TransactionalSheetStore> writer;
    if (server.isValid()) {
        writer =
            std::make_unique<ServerSheetStore>(server, storeTemplate(sheet, m_blocks), SheetPictureOptions{},
                                               ServerStoreOptions{QStringLiteral("_%1").arg(sheet)});
    } else {
        Connection valueDb =
            Connection::openSqlite(data.folder + QStringLiteral("OMRVALUE_%1.mdb").arg(sheet), &error, true);
        writer = std::make_unique<ValueDatabaseStore>(valueDb, storeTemplate(sheet, m_blocks),
                                                      SheetPictureOptions{});
    }
    ReadSheet s;
    s.sheetId = sheet;
    s.formId = form;
    s.duplicateSerial = repeat;
    s.imagePath = data.folder + QStringLiteral("scans/") + form + QStringLiteral(".jpg");
    s.fileName = form + QStringLiteral(".jpg");
    // Counts only the blocks not named exactly "Info", because that one takes the form number.
    // With twoQuestionLayout(), values {"x", "1", "2"} go to Info1, 3 and 4; a list that is too
    // short gives the remaining blocks empty strings.
    int i = 0;
    for (const Block& b : m_blocks) {
        if (b.name == QLatin1String("Info"))
            s.values.push_back({QStringLiteral("Info"), form});
        else
            s.values.push_back({b.name.startsWith(QLatin1String("Info")) ? b.name : QString::number(b.number),
                                values.value(i++)});
    }
    auto stored = writer->storeSheet(s);
    // A failure here leaves only read(); the calling test goes on unless it checks for a fatal
    // failure itself.
    ASSERT_TRUE(stored) << stored.error().description.toStdString();
}

void ViewStoreFixture::map(const QString& block, const QString& title, const QString& readValue,
                           const QVariant& exportValue)
{
    // COALESCE makes the first id 1 when there are no 611 rows yet.
    const qint64 id =
        data.scalar(QStringLiteral("SELECT COALESCE(MAX(ID),0)+1 FROM T000MASTER WHERE MSTID=611"))
            .toLongLong();
    data.exec(
        QStringLiteral("INSERT INTO T000MASTER (ID, MSTID, CRIT1, NAME, DESCR, CRIT4, CRIT5, CRIT2, CRIT3) "
                       "VALUES (?, 611, ?, ?, ?, ?, ?, 0, 0)"),
        {id, sheet, block, title, readValue, exportValue});
}

std::vector<ViewStoreFixture::Block> twoQuestionLayout()
{
    return {{1, "Info", 7}, {2, "Info1", 7}, {3, "QUESTION", 0}, {4, "QUESTION", 0}};
}

Recordset memoryTable(const QStringList& columns, const QList<QVariantList>& rows, FieldType type, int size)
{
    QList<RecordsetField> fields;
    for (const QString& c : columns)
        fields << RecordsetField{c, type, size, true};
    Recordset rs = Recordset::inMemory(fields);
    for (const QVariantList& row : rows) {
        rs.addNew();
        // A row shorter than the column list leaves its last fields unset; a longer one would
        // index past the last field.
        for (int i = 0; i < row.size(); ++i)
            rs.setValue(i, row[i]);
    }
    EXPECT_TRUE(rs.updateBatch());
    rs.moveFirst();
    return rs;
}

std::unique_ptr<ViewStoreFixture> ViewStoreTest::makeFixture()
{
    auto f = std::make_unique<ViewStoreFixture>(GetParam(), 231,
                                                std::vector<ViewStoreFixture::Block>{{1, "Info", 7},
                                                                                     {2, "Info1", 7},
                                                                                     {3, "QUESTION", 0},
                                                                                     {4, "QUESTION", 0},
                                                                                     {5, "NAME", 3},
                                                                                     {6, "GENDER", 1}});
    EXPECT_TRUE(f->error.isEmpty()) << f->error.toStdString();
    return f;
}

} // namespace vendrel::test
