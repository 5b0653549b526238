#include "export/DbaseWriter.h"

#include "ExportTestSupport.h"

#include <QDate>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace vendrel;
using namespace vendrel::exports;
using namespace vendrel::test;

namespace {

RecordsetField textOf(const QString& name, int size)
{
    return {name, FieldType::VarWChar, size, true};
}

const char* ReadBack = "import dbfread, json, sys\n"
                       "t = dbfread.DBF(sys.argv[1], encoding='utf-8', char_decode_errors='strict')\n"
                       "fields = [[f.name, f.type, f.length, f.decimal_count] for f in t.fields]\n"
                       "rows = [[None if v is None else (v.isoformat() if hasattr(v, 'isoformat') else v)\n"
                       "         for v in r.values()] for r in t]\n"
                       "print(json.dumps({'version': t.header.dbversion, 'fields': fields, 'rows': rows}))\n";

} // namespace

TEST(DbaseFields, TextWidthsAndTheRecordBudget)
{
    QList<RecordsetField> columns{
        textOf("SHORT", 250), textOf("LONG", 251), textOf("HUGE", 5000), {"N", FieldType::Double, 8, true}};
    // 250 + 251 + 251 + 21 = 773 for these; twelve more texts of width 250
    // bring it to 3785; 21 memos take 210 more, leaving 5.
    for (int i = 0; i < 12; ++i)
        columns << textOf(QStringLiteral("T%1").arg(i), 251);
    for (int i = 0; i < 21; ++i)
        columns << RecordsetField{QStringLiteral("M%1").arg(i), FieldType::LongText, UnlimitedFieldSize,
                                  true};
    columns << RecordsetField{"YES", FieldType::Boolean, 2, true}   // 2, leaves 3
            << RecordsetField{"WHEN", FieldType::Date, 8, true}     // 9: does not fit, ends the list
            << RecordsetField{"LAST", FieldType::Boolean, 2, true}; // would fit, left out all the same
    const Recordset rs = exportTable(columns, {});
    auto fields = dbaseFields(rs);
    ASSERT_TRUE(fields) << fields.error().description.toStdString();
    ASSERT_EQ(fields->size(), size_t(4 + 12 + 21 + 1));
    EXPECT_EQ((*fields)[0].width, 249);
    EXPECT_EQ((*fields)[1].width, 250);
    EXPECT_EQ((*fields)[2].width, 250);
    EXPECT_EQ((*fields)[3].type, 'N');
    EXPECT_EQ((*fields)[16].type, 'M');
    EXPECT_EQ((*fields)[16].cost, 10);
    EXPECT_EQ(fields->back().name, "YES");
    int used = 0;
    for (const DbaseField& f : *fields)
        used += f.cost;
    EXPECT_EQ(used, DbaseRecordBudget - 3);
}

TEST(DbaseWriter, ShortenedNamesThatCoincideFailAndLeaveNoFile)
{
    QTemporaryDir dir;
    const Recordset same =
        exportTable({textOf("FIRST SUBJECT MARK", 10), textOf("FIRST SECOND MARK", 10)}, {{"1", "2"}});
    NoProgress none;
    auto failed = writeDbase(same, dir.path(), "RESULT", DbaseVersion::Four, none);
    ASSERT_FALSE(failed);
    EXPECT_TRUE(failed.error().description.contains("FIRST SECOND MARK"));
    EXPECT_TRUE(failed.error().description.contains("FIRST_MARK"));
    EXPECT_TRUE(folderEntries(dir.path()).isEmpty()) << folderEntries(dir.path()).join(' ').toStdString();

    const Recordset distinct =
        exportTable({textOf("CANDIDATE NAME 1", 10), textOf("CANDIDATE NAME 2", 10)}, {{"1", "2"}});
    ASSERT_TRUE(writeDbase(distinct, dir.path(), "RESULT", DbaseVersion::Four, none));
    EXPECT_EQ(folderEntries(dir.path()), QStringList{"RESULT.dbf"});
}

TEST(DbaseWriter, NoRowsMakesNoFile)
{
    QTemporaryDir dir;
    NoProgress none;
    auto written =
        writeDbase(exportTable({textOf("A", 5)}, {}), dir.path(), "EMPTY", DbaseVersion::Three, none);
    ASSERT_TRUE(written);
    EXPECT_EQ(*written, ExportOutcome::NothingToWrite);
    EXPECT_TRUE(folderEntries(dir.path()).isEmpty());
}

TEST(DbaseWriter, IndependentReaderReadsEveryKindBackInBothVersions)
{
    const auto python = pythonWith("dbfread");
    if (!python)
        GTEST_SKIP() << "python3 with dbfread is not installed (scripts/setup installs python3-dbfread)";
    const QString longText = QString(4990, 'z') + QStringLiteral("\r\nend ✓");
    const Recordset rs =
        exportTable({{"Roll No.", FieldType::Integer, 4, true},
                     textOf("Candidate Name", 20),
                     {"MARKS", FieldType::Double, 8, true},
                     {"PASSED", FieldType::Boolean, 2, true},
                     {"TESTDATE", FieldType::Date, 8, true},
                     {"REMARKS", FieldType::LongText, UnlimitedFieldSize, true}},
                    {{1001, QString::fromUtf8("Zoë \"Z\", Smith"), 72.5, true, QDate(2026, 3, 4), longText},
                     {QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), QVariant()},
                     {-7, QString::fromUtf8("a name much longer than nineteen bytes"), -0.125, false,
                      QDate(1999, 12, 31), "short"}});
    for (const DbaseVersion version : {DbaseVersion::Three, DbaseVersion::Four}) {
        QTemporaryDir dir;
        NoProgress none;
        auto written = writeDbase(rs, dir.path(), "RESULTS", version, none);
        ASSERT_TRUE(written) << written.error().description.toStdString();
        EXPECT_EQ(folderEntries(dir.path()), (QStringList{"RESULTS.dbf", "RESULTS.dbt"}));
        QString error;
        const auto out = runPython(*python, ReadBack, {dir.filePath("RESULTS.dbf")}, &error);
        ASSERT_TRUE(out) << error.toStdString();
        const QJsonObject read = QJsonDocument::fromJson(*out).object();
        EXPECT_EQ(read["version"].toInt(), version == DbaseVersion::Three ? 0x83 : 0x8B);
        EXPECT_EQ(QJsonDocument(read["fields"].toArray()).toJson(QJsonDocument::Compact),
                  R"([["ROLL_NO","N",20,0],["CANDI_NAME","C",19,0],["MARKS","N",20,6],)"
                  R"(["PASSED","L",1,0],["TESTDATE","D",8,0],["REMARKS","M",10,0]])");
        const QJsonArray rows = read["rows"].toArray();
        ASSERT_EQ(rows.size(), 3);
        const QJsonArray first = rows[0].toArray();
        EXPECT_EQ(first[0].toInt(), 1001);
        EXPECT_EQ(first[1].toString(), QString::fromUtf8("Zoë \"Z\", Smith"));
        EXPECT_DOUBLE_EQ(first[2].toDouble(), 72.5);
        EXPECT_TRUE(first[3].toBool());
        EXPECT_EQ(first[4].toString(), "2026-03-04");
        EXPECT_EQ(first[5].toString(), longText);
        for (const QJsonValue& v : rows[1].toArray())
            EXPECT_TRUE(v.isNull() || v.toString().isEmpty())
                << QJsonDocument(rows[1].toArray()).toJson().toStdString();
        const QJsonArray third = rows[2].toArray();
        EXPECT_EQ(third[0].toInt(), -7);
        EXPECT_EQ(third[1].toString(), "a name much longer");
        EXPECT_DOUBLE_EQ(third[2].toDouble(), -0.125);
        EXPECT_FALSE(third[3].toBool());
        EXPECT_EQ(third[5].toString(), "short");
    }
}

TEST(DbaseWriter, FailureHalfWayKeepsTheOldTableWhole)
{
    QTemporaryDir dir;
    writeFileBytes(dir.filePath("results.DBF"), "old table");
    writeFileBytes(dir.filePath("results.dbt"), "old memos");
    QList<QVariantList> rows;
    for (int i = 0; i < 20; ++i)
        rows << QVariantList{i == 10 ? QVariant(1e30) : QVariant(i), "memo"};
    const Recordset rs = exportTable(
        {{"N", FieldType::Double, 8, true}, {"M", FieldType::LongText, UnlimitedFieldSize, true}}, rows);
    NoProgress none;
    auto failed = writeDbase(rs, dir.path(), "RESULTS", DbaseVersion::Three, none);
    ASSERT_FALSE(failed);
    EXPECT_TRUE(failed.error().description.contains("Row 11")) << failed.error().description.toStdString();
    EXPECT_EQ(folderEntries(dir.path()), (QStringList{"results.DBF", "results.dbt"}));
    EXPECT_EQ(readFileBytes(dir.filePath("results.DBF")), "old table");

    // A table without memos that replaces one with memos takes the old memo file with it.
    ASSERT_TRUE(writeDbase(exportTable({{"N", FieldType::Integer, 4, true}}, {{1}}), dir.path(), "RESULTS",
                           DbaseVersion::Three, none));
    EXPECT_EQ(folderEntries(dir.path()), QStringList{"RESULTS.dbf"});
}
