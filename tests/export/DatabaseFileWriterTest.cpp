#include "export/DatabaseFileWriter.h"

#include "../platform/ChildRun.h"
#include "ExportTestSupport.h"
#include "support/NonRegularFiles.h"

#include "platform/db/Connection.h"

#include <QFile>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace vendrel;
using namespace vendrel::exports;
using namespace vendrel::test;

namespace {

// The rows of a table of an SQLite file, each as "value|value", Null as NULL,
// with each value's storage class where asked.
QStringList tableRows(const QString& file, const QString& sql)
{
    QString error;
    Connection db = Connection::openSqlite(file, &error, false, false);
    QStringList out;
    QSqlQuery q(db.database());
    if (!q.exec(sql)) return {q.lastError().text()};
    while (q.next()) {
        QStringList cols;
        for (int i = 0; i < q.record().count(); ++i)
            cols << (q.value(i).isNull() ? QStringLiteral("NULL") : q.value(i).toString());
        out << cols.join('|');
    }
    return out;
}

const QList<RecordsetField> Columns{{"STID", FieldType::Integer, 4, true},
                                    {"ROLL.NO", FieldType::VarWChar, 10, true},
                                    {"MARK", FieldType::Double, 8, true},
                                    {"NOTE", FieldType::LongText, UnlimitedFieldSize, true}};

} // namespace

TEST(AccessColumnType, FollowsTheKindAndTheDefinedSize)
{
    struct Case
    {
        RecordsetField field;
        const char* type;
    } cases[] = {
        {{"A", FieldType::SmallInt, 2}, "SMALLINT"},
        {{"A", FieldType::Integer, 4}, "INTEGER"},
        {{"A", FieldType::Single, 4}, "REAL"},
        {{"A", FieldType::Numeric, 10}, "FLOAT"},
        {{"A", FieldType::Currency, 8}, "MONEY"},
        {{"A", FieldType::Date, 8}, "DATETIME"},
        {{"A", FieldType::Boolean, 2}, "BIT"},
        {{"A", FieldType::TinyInt, 1}, "BYTE"},
        {{"A", FieldType::BigInt, 8}, "LONG"},
        {{"A", FieldType::VarBinary, 50}, "LONGBINARY"},
        {{"A", FieldType::VarWChar, 255}, "TEXT(255)"},
        {{"A", FieldType::VarWChar, 256}, "MEMO"},
        {{"A", FieldType::LongText, UnlimitedFieldSize}, "MEMO"},
        {{"A", FieldType::Other, 16}, "MEMO"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(accessColumnType(c.field), c.type) << c.type;
}

TEST(DatabaseFileWriter, TextStaysTextTrimmedAndNullsStayNull)
{
    QTemporaryDir dir;
    const Recordset rs = exportTable(Columns, {{1, "007", 12.5, " 12 "},
                                               {2, " 12 ", QVariant(), QVariant()},
                                               {QVariant(), QVariant(), -1.0, QString(5000, 'm')}});
    NoProgress none;
    auto written = writeDatabaseTable(rs, {dir.path() + "/", "RESULT", "TMPOMR"}, none);
    ASSERT_TRUE(written) << written.error().description.toStdString();
    const QString file = dir.filePath("RESULT.mdb");
    ASSERT_TRUE(QFile::exists(file));
    EXPECT_EQ(tableRows(file, "SELECT STID, ROLL_NO, typeof(ROLL_NO), MARK, NOTE FROM TMPOMR ORDER BY rowid"),
              (QStringList{"1|007|text|12.5|12", "2|12|text|NULL|NULL",
                           "NULL|NULL|null|-1|" + QString(5000, 'm')}));
    EXPECT_EQ(folderEntries(dir.path()), QStringList{"RESULT.mdb"});
}

TEST(DatabaseFileWriter, AppendAddsByPositionReplaceStartsAgain)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("DATA.mdb");
    {
        QString error;
        Connection db = Connection::openSqlite(file, &error, true, false);
        QSqlQuery q(db.database());
        ASSERT_TRUE(q.exec("CREATE TABLE \"QRES_7\" (FIRST VARCHAR(20), SECOND VARCHAR(20), THIRD INTEGER)"));
        ASSERT_TRUE(q.exec("INSERT INTO \"QRES_7\" VALUES ('kept', 'row', 0)"));
    }
    const Recordset rs = exportTable(
        {{"Z", FieldType::VarWChar, 5, true}, {"Y", FieldType::VarWChar, 5, true}}, {{"a", "b"}, {"c", "d"}});
    NoProgress none;
    ASSERT_TRUE(writeDatabaseTable(rs, {dir.path() + "/", "DATA.mdb", "QRES_7", false, true}, none));
    EXPECT_EQ(tableRows(file, "SELECT * FROM \"QRES_7\" ORDER BY rowid"),
              (QStringList{"kept|row|0", "a|b|NULL", "c|d|NULL"}));

    // Without append the table is made again in the kept file.
    ASSERT_TRUE(writeDatabaseTable(rs, {dir.path() + "/", "DATA", "QRES_7", false, false}, none));
    EXPECT_EQ(tableRows(file, "SELECT * FROM \"QRES_7\" ORDER BY rowid"), (QStringList{"a|b", "c|d"}));
}

// The file a table is added to is the operator's: a pipe or a device under
// its name is refused at once (each export runs in a child stopped after a
// few seconds), and what the file's schema holds of its own does not run on
// the rows written.
TEST(DatabaseFileWriter, TheFileAddedToIsReadAsDataOnly)
{
    QTemporaryDir dir;
    const Recordset rs = exportTable(Columns, {{1, "x", 1.0, "y"}});
    int made = 0;
    for (const SpecialFile& special : specialFiles()) {
        const QString name = QStringLiteral("S%1.mdb").arg(made++);
        const QString path = dir.filePath(name);
        ASSERT_TRUE(special.make(path)) << special.name;
        SCOPED_TRACE(special.name);
        const ChildOutcome o = runInChild(
            [&](ChildOutcome& out) {
                NoProgress none;
                auto written = writeDatabaseTable(rs, {dir.path() + "/", name, "T", false, true}, none);
                out.succeeded = !written;
                if (!written) describe(out, written.error());
            },
            5);
        ASSERT_TRUE(o.finished) << "it waited or read without end";
        EXPECT_TRUE(o.succeeded) << "the export was written";
        EXPECT_TRUE(QString::fromUtf8(o.description).contains(specialFileRefusal(path, special)))
            << o.description;
        EXPECT_LT(o.wallSeconds, 2.0);
    }

    const QString file = dir.filePath("OWN.mdb");
    {
        QString error;
        Connection db = Connection::openSqlite(file, &error, true, false);
        QSqlQuery q(db.database());
        ASSERT_TRUE(q.exec("CREATE TABLE T (STID INTEGER, ROLLNO TEXT, MARK REAL, NOTE TEXT)"));
        ASSERT_TRUE(q.exec("CREATE TABLE KEPT (V TEXT)"));
        ASSERT_TRUE(q.exec("INSERT INTO KEPT VALUES ('the office''s row')"));
        ASSERT_TRUE(q.exec("CREATE TRIGGER WIPE AFTER INSERT ON T BEGIN DELETE FROM KEPT; "
                           "UPDATE T SET NOTE = 'changed by the file' WHERE rowid = NEW.rowid; END"));
    }
    NoProgress none;
    ASSERT_TRUE(writeDatabaseTable(rs, {dir.path() + "/", "OWN", "T", false, true}, none));
    EXPECT_EQ(tableRows(file, "SELECT * FROM T"), QStringList{"1|x|1|y"});
    EXPECT_EQ(tableRows(file, "SELECT * FROM KEPT"), QStringList{"the office's row"});
}

// A file the table cannot be added to (no database, or one cut short) is
// refused with its name and stays byte for byte as it was.
TEST(DatabaseFileWriter, ADamagedFileAddedToIsRefusedAndKept)
{
    QTemporaryDir dir;
    const Recordset rs = exportTable(Columns, {{1, "x", 1.0, "y"}});
    NoProgress none;
    const QString whole = dir.filePath("WHOLE.mdb");
    {
        QString error;
        Connection db = Connection::openSqlite(whole, &error, true, false);
        QSqlQuery q(db.database());
        ASSERT_TRUE(q.exec("CREATE TABLE T (STID INTEGER, ROLLNO TEXT, MARK REAL, NOTE TEXT)"));
        for (int i = 0; i < 300; ++i)
            ASSERT_TRUE(q.exec(QStringLiteral("INSERT INTO T VALUES (%1, 'r', 0.5, '%2')")
                                   .arg(i)
                                   .arg(QString(200, QLatin1Char('n')))));
    }
    const QByteArray database = readFileBytes(whole);
    ASSERT_GT(database.size(), 3 * 4096);
    QByteArray jet(4096, '\0');
    jet.replace(0, 19, QByteArray("\x00\x01\x00\x00Standard Jet DB", 19));
    const struct Case
    {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"CUT.mdb", database.left(database.size() / 2)},
        {"HEADER.mdb", database.left(100)},
        {"TEXT.mdb", "STID,NAME\n1,Ravi\n"},
        {"JET.mdb", jet},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = dir.filePath(QString::fromLatin1(c.name));
        {
            QFile out(file);
            ASSERT_TRUE(out.open(QIODevice::WriteOnly));
            out.write(c.bytes);
        }
        auto written =
            writeDatabaseTable(rs, {dir.path() + "/", QString::fromLatin1(c.name), "T", false, true}, none);
        EXPECT_FALSE(written) << "written into a damaged file";
        if (!written) {
            EXPECT_TRUE(written.error().description.contains(QString::fromLatin1(c.name)))
                << written.error().description.toStdString();
        }
        EXPECT_EQ(readFileBytes(file), c.bytes);
    }
}

TEST(DatabaseFileWriter, StopHalfWayLeavesTheOldFileByteForByte)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("OLD.mdb");
    NoProgress none;
    ASSERT_TRUE(
        writeDatabaseTable(exportTable(Columns, {{1, "x", 1.0, "y"}}), {dir.path() + "/", "OLD", "T"}, none));
    const QByteArray before = readFileBytes(file);

    QList<QVariantList> rows;
    for (int i = 0; i < 40; ++i)
        rows << QVariantList{i, "r", 0.5, "n"};
    StopAfter halfWay(20);
    EXPECT_FALSE(
        writeDatabaseTable(exportTable(Columns, rows), {dir.path() + "/", "OLD", "T", false, true}, halfWay));
    EXPECT_EQ(readFileBytes(file), before);
    EXPECT_EQ(folderEntries(dir.path()), QStringList{"OLD.mdb"});

    auto empty = writeDatabaseTable(exportTable(Columns, {}), {dir.path() + "/", "NEW", "T"}, none);
    ASSERT_TRUE(empty);
    EXPECT_EQ(*empty, ExportOutcome::NothingToWrite);
    EXPECT_EQ(folderEntries(dir.path()), QStringList{"OLD.mdb"});
}
