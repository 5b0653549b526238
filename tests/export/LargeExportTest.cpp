/*
 * Builds one in-memory table of 10,000 records and 300 columns and sends it through the CSV, XML,
 * dBASE and database-file writers in turn. The writers share the same const recordset and one
 * temporary folder, so the costly table is built once. CSV, XML and the database file must succeed
 * and are checked by counts, size and one sample line; dBASE must refuse the table and leave no
 * file.
 */
#include "export/CsvWriter.h"
#include "export/DatabaseFileWriter.h"
#include "export/DbaseWriter.h"
#include "export/XmlWriter.h"

#include "ExportTestSupport.h"

#include <QFile>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace vendrel;
using namespace vendrel::exports;
using namespace vendrel::test;

namespace {

constexpr int Rows = 10000;
constexpr int Columns = 300;

// Ten thousand candidates with 300 columns: a text, then numbers and answers.
Recordset largeTable()
{
    QList<RecordsetField> fields;
    fields << RecordsetField{"NAME", FieldType::VarWChar, 50, true};
    // Column 0 is NAME, so c starts at 1: odd columns are text (Q1, Q3, ...), even ones numbers
    // (M2, M4, ...).
    for (int c = 1; c < Columns; ++c)
        fields << (c % 2 ? RecordsetField{QStringLiteral("Q%1").arg(c), FieldType::VarWChar, 10, true}
                         : RecordsetField{QStringLiteral("M%1").arg(c), FieldType::Double, 8, true});
    Recordset rs = Recordset::inMemory(fields);
    for (int r = 0; r < Rows; ++r) {
        rs.addNew();
        // The comma inside the name forces the CSV writer to quote the field.
        rs.setValue(0, QStringLiteral("Candidate, %1").arg(r));
        // Row 0 gives 'A' + 1 = B, then 0, then 'A' + 3 = D, then 0, which is the line the CSV
        // check expects. Numbers run from 0 to 24.75 in quarters, which a double holds exactly.
        for (int c = 1; c < Columns; ++c)
            rs.setValue(c,
                        c % 2 ? QVariant(QString(QChar('A' + (r + c) % 4))) : QVariant((r * c) % 100 / 4.0));
        // EXPECT, because ASSERT returns without a value and cannot be used in a function that
        // returns a Recordset.
        EXPECT_TRUE(rs.updateBatch());
    }
    return rs;
}

} // namespace

TEST(LargeExport, TenThousandRowsOfThreeHundredColumnsInEveryFileFormat)
{
    const Recordset rs = largeTable();
    ASSERT_EQ(rs.recordCount(), Rows);
    QTemporaryDir dir;
    NoProgress none;

    ASSERT_TRUE(writeCsv(rs, dir.filePath("big.csv"), none));
    QFile csv(dir.filePath("big.csv"));
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    int lines = 0;
    while (!csv.atEnd()) {
        const QByteArray line = csv.readLine();
        if (lines == 1) {
            EXPECT_TRUE(line.startsWith("\"Candidate, 0\",B,0,D,0,")) << line.left(40).toStdString();
        }
        ++lines;
    }
    EXPECT_EQ(lines, Rows + 1);
    ASSERT_TRUE(writeXml(rs, dir.filePath("big.xml"), none));
    // A lower bound of 8 bytes per value: 10,000 * 300 * 8 = 24,000,000 bytes.
    EXPECT_GT(QFile(dir.filePath("big.xml")).size(), qint64(Rows) * Columns * 8);
    // 300 fields are more than a dBASE IV table holds (255): nothing is
    // written, and the 45 columns that do not fit are named.
    auto dbase = writeDbase(rs, dir.path(), "BIG", DbaseVersion::Four, none);
    ASSERT_FALSE(dbase);
    // Column numbers start at 0, so the 255 columns that fit are 0 to 254 and the first one left
    // over is Q255; 300 - 255 = 45.
    EXPECT_TRUE(dbase.error().description.contains("these 45 columns do not fit: Q255, M256,"))
        << dbase.error().description.toStdString();
    EXPECT_FALSE(QFile::exists(dir.filePath("BIG.dbf")));
    ASSERT_TRUE(writeDatabaseTable(rs, {dir.path() + "/", "BIG", "TMPOMR"}, none));
    {
        QString error;
        // The .mdb file is an SQLite database, so it is opened as one. The inner scope closes it
        // before the temporary folder is removed.
        Connection db = Connection::openSqlite(dir.filePath("BIG.mdb"), &error, false, false);
        QSqlQuery q(db.database());
        // SUM(M2) makes the statement fail if that column is missing; its value is not compared.
        ASSERT_TRUE(q.exec("SELECT COUNT(*), SUM(M2) FROM TMPOMR"));
        ASSERT_TRUE(q.next());
        EXPECT_EQ(q.value(0).toInt(), Rows);
    }
}
