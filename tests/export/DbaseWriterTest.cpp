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

// dBASE states no UTF-8 code page in its header: the reader takes the
// texts' code page from the ".cpg" file beside the table, as readers that
// know the convention do (dbfread alone would take them for ASCII).
const char* ReadBack = "import dbfread, json, os, sys\n"
                       "cpg = open(os.path.splitext(sys.argv[1])[0] + '.cpg', 'rb').read().decode('ascii')\n"
                       "t = dbfread.DBF(sys.argv[1], encoding=cpg.strip(), char_decode_errors='strict')\n"
                       "fields = [[f.name, f.type, f.length, f.decimal_count] for f in t.fields]\n"
                       "rows = [[None if v is None else (v.isoformat() if hasattr(v, 'isoformat') else v)\n"
                       "         for v in r.values()] for r in t]\n"
                       "print(json.dumps({'version': t.header.dbversion, 'fields': fields, 'rows': rows}))\n";

} // namespace

TEST(DbaseFields, TextFieldsAreAsWideAsTheirLongestValue)
{
    const QString nonLatin = QString::fromUtf8("Ωμέγα ✓"); // 14 bytes in UTF-8
    const Recordset rs = exportTable({textOf("SHORT", 250),
                                      textOf("GREEK", 250),
                                      textOf("EMPTY", 250),
                                      textOf("EXACT", 250),
                                      textOf("LONGER", 250),
                                      {"N", FieldType::Double, 8, true}},
                                     {{"ab", nonLatin, QVariant(), QString(254, 'x'), QString(255, 'y'), 1.5},
                                      {"abcd", "a", "", "", "", 2}});
    auto fields = dbaseFields(rs, DbaseVersion::Three);
    ASSERT_TRUE(fields) << fields.error().description.toStdString();
    ASSERT_EQ(fields->size(), size_t(6));
    const std::vector<std::pair<char, int>> expected{{'C', 4},   {'C', 14}, {'C', 1},
                                                     {'C', 254}, {'M', 10}, {'N', 20}};
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ((*fields)[i].type, expected[i].first) << (*fields)[i].name.toStdString();
        EXPECT_EQ((*fields)[i].width, expected[i].second) << (*fields)[i].name.toStdString();
    }
}

TEST(DbaseFields, TheWidestTextsBecomeMemosWhenTheRecordIsFull)
{
    // Twenty texts of 200 bytes take 4020 of the 4000 bytes; the 250-byte
    // one goes to the memo file first, which is enough.
    QList<RecordsetField> columns;
    QVariantList row;
    for (int i = 0; i < 20; ++i) {
        columns << textOf(QStringLiteral("T%1").arg(i), 250);
        row << QString(i == 7 ? 250 : 200, 'a');
    }
    auto fields = dbaseFields(exportTable(columns, {row}), DbaseVersion::Four);
    ASSERT_TRUE(fields) << fields.error().description.toStdString();
    ASSERT_EQ(fields->size(), size_t(20));
    int used = 0;
    for (const DbaseField& f : *fields) {
        EXPECT_EQ(f.type, f.name == "T7" ? 'M' : 'C') << f.name.toStdString();
        used += f.cost;
    }
    EXPECT_EQ(used, 19 * 201 + 10);
}

TEST(DbaseFields, ColumnsThatCannotFitFailNamingThem)
{
    struct Case
    {
        const char* what;
        DbaseVersion version;
        FieldType type;
        int columns;
        QStringList leftOut;
    };
    // Numbers cost 21 bytes: 190 of them fill 3990 of the 4000. dBASE III
    // has room for 128 fields, dBASE IV for 255.
    const QList<Case> cases{
        {"record budget", DbaseVersion::Four, FieldType::Double, 192, {"C190", "C191"}},
        {"dBASE III fields", DbaseVersion::Three, FieldType::Boolean, 130, {"C128", "C129"}},
        {"dBASE IV fields", DbaseVersion::Four, FieldType::Boolean, 256, {"C255"}},
    };
    for (const Case& c : cases) {
        QList<RecordsetField> columns;
        QVariantList row;
        for (int i = 0; i < c.columns; ++i) {
            columns << RecordsetField{QStringLiteral("C%1").arg(i), c.type, 8, true};
            row << 1;
        }
        const Recordset rs = exportTable(columns, {row});
        auto fields = dbaseFields(rs, c.version);
        ASSERT_FALSE(fields) << c.what;
        const QString why = fields.error().description;
        EXPECT_TRUE(why.contains(QStringLiteral("these %1 columns do not fit: %2.")
                                     .arg(c.leftOut.size())
                                     .arg(c.leftOut.join(", "))))
            << c.what << ": " << why.toStdString();

        QTemporaryDir dir;
        NoProgress none;
        EXPECT_FALSE(writeDbase(rs, dir.path(), "WIDE", c.version, none)) << c.what;
        EXPECT_TRUE(folderEntries(dir.path()).isEmpty()) << c.what;
    }
}

TEST(DbaseWriter, ShortenedNamesThatCoincideAreNumbered)
{
    const auto python = pythonWith("dbfread");
    if (!python)
        GTEST_SKIP() << "python3 with dbfread is not installed (scripts/setup installs python3-dbfread)";
    // "PART R ID2" takes the name the second "... R IDS" column would get.
    const Recordset rs = exportTable({textOf("PART R ID2", 10),
                                      textOf("PART A R IDS", 10),
                                      textOf("PART B R IDS", 10),
                                      textOf("PART C R IDS", 10),
                                      textOf("CANDIDATE NAME 1", 10),
                                      textOf("CANDIDATE NAME 2", 10),
                                      {"NO OF ANSWERS", FieldType::Integer, 4, true},
                                      {"NO. OF ANSWERS", FieldType::Integer, 4, true}},
                                     {{"x", "1,2", "3", "4,5,6", "Ann", "Bob", 7, 8}});
    for (const DbaseVersion version : {DbaseVersion::Three, DbaseVersion::Four}) {
        QTemporaryDir dir;
        NoProgress none;
        auto written = writeDbase(rs, dir.path(), "DETAILS", version, none);
        ASSERT_TRUE(written) << written.error().description.toStdString();
        QString error;
        const auto out = runPython(*python, ReadBack, {dir.filePath("DETAILS.dbf")}, &error);
        ASSERT_TRUE(out) << error.toStdString();
        const QJsonObject read = QJsonDocument::fromJson(*out).object();
        QStringList names;
        for (const QJsonValue& f : read["fields"].toArray())
            names << f.toArray()[0].toString();
        EXPECT_EQ(names, (QStringList{"PART_R_ID2", "PART_R_IDS", "PART_R_ID3", "PART_R_ID4", "CANDIAME_1",
                                      "CANDIAME_2", "NO_OFSWERS", "NO_OFSWER2"}));
        EXPECT_EQ(QJsonDocument(read["rows"].toArray()).toJson(QJsonDocument::Compact),
                  R"([["x","1,2","3","4,5,6","Ann","Bob",7,8]])");
    }
}

TEST(DbaseWriter, EveryColumnOfAWideResultTableArrives)
{
    const auto python = pythonWith("dbfread");
    if (!python)
        GTEST_SKIP() << "python3 with dbfread is not installed (scripts/setup installs python3-dbfread)";
    // As the search gives them: 60 text columns of the search table's width
    // (250) holding short texts, a long list of question numbers, and marks.
    QList<RecordsetField> columns;
    QVariantList first, second;
    QStringList numbers;
    for (int q = 1; q <= 200; ++q)
        numbers << QString::number(q);
    for (int i = 0; i < 60; ++i) {
        columns << textOf(QStringLiteral("TEXT %1").arg(i), 250);
        first << QStringLiteral("t%1").arg(i);
        second << (i == 59 ? numbers.join(',') : QString());
    }
    for (int i = 0; i < 47; ++i) {
        columns << RecordsetField{QStringLiteral("MARK %1").arg(i), FieldType::Double, 8, true};
        first << i + 0.5;
        second << -i;
    }
    const Recordset rs = exportTable(columns, {first, second});
    QTemporaryDir dir;
    NoProgress none;
    auto written = writeDbase(rs, dir.path(), "DEZAZARA", DbaseVersion::Three, none);
    ASSERT_TRUE(written) << written.error().description.toStdString();
    EXPECT_EQ(folderEntries(dir.path()), (QStringList{"DEZAZARA.cpg", "DEZAZARA.dbf", "DEZAZARA.dbt"}));
    QString error;
    const auto out = runPython(*python, ReadBack, {dir.filePath("DEZAZARA.dbf")}, &error);
    ASSERT_TRUE(out) << error.toStdString();
    const QJsonObject read = QJsonDocument::fromJson(*out).object();
    const QJsonArray fields = read["fields"].toArray();
    ASSERT_EQ(fields.size(), 107);
    EXPECT_EQ(fields[59].toArray()[1].toString(), "M");
    const QJsonArray rows = read["rows"].toArray();
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].toArray()[0].toString(), "t0");
    EXPECT_EQ(rows[1].toArray()[59].toString(), numbers.join(','));
    EXPECT_DOUBLE_EQ(rows[0].toArray()[106].toDouble(), 46.5);
    EXPECT_DOUBLE_EQ(rows[1].toArray()[106].toDouble(), -46);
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
        EXPECT_EQ(folderEntries(dir.path()), (QStringList{"RESULTS.cpg", "RESULTS.dbf", "RESULTS.dbt"}));
        EXPECT_EQ(readFileBytes(dir.filePath("RESULTS.cpg")), "UTF-8");
        QString error;
        const auto out = runPython(*python, ReadBack, {dir.filePath("RESULTS.dbf")}, &error);
        ASSERT_TRUE(out) << error.toStdString();
        const QJsonObject read = QJsonDocument::fromJson(*out).object();
        EXPECT_EQ(read["version"].toInt(), version == DbaseVersion::Three ? 0x83 : 0x8B);
        EXPECT_EQ(QJsonDocument(read["fields"].toArray()).toJson(QJsonDocument::Compact),
                  R"([["ROLL_NO","N",20,0],["CANDI_NAME","C",38,0],["MARKS","N",20,6],)"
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
        EXPECT_EQ(third[1].toString(), "a name much longer than nineteen bytes"); // never cut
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
    writeFileBytes(dir.filePath("results.CPG"), "ISO-8859-1");
    QList<QVariantList> rows;
    for (int i = 0; i < 20; ++i)
        rows << QVariantList{i == 10 ? QVariant(1e30) : QVariant(i), "memo"};
    const Recordset rs = exportTable(
        {{"N", FieldType::Double, 8, true}, {"M", FieldType::LongText, UnlimitedFieldSize, true}}, rows);
    NoProgress none;
    auto failed = writeDbase(rs, dir.path(), "RESULTS", DbaseVersion::Three, none);
    ASSERT_FALSE(failed);
    EXPECT_TRUE(failed.error().description.contains("Row 11")) << failed.error().description.toStdString();
    EXPECT_EQ(folderEntries(dir.path()), (QStringList{"results.CPG", "results.DBF", "results.dbt"}));
    EXPECT_EQ(readFileBytes(dir.filePath("results.DBF")), "old table");
    EXPECT_EQ(readFileBytes(dir.filePath("results.CPG")), "ISO-8859-1");

    // A table without memos that replaces one with memos takes the old memo
    // file with it, and the old code-page file under any spelling.
    ASSERT_TRUE(writeDbase(exportTable({{"N", FieldType::Integer, 4, true}}, {{1}}), dir.path(), "RESULTS",
                           DbaseVersion::Three, none));
    EXPECT_EQ(folderEntries(dir.path()), (QStringList{"RESULTS.cpg", "RESULTS.dbf"}));
    EXPECT_EQ(readFileBytes(dir.filePath("RESULTS.cpg")), "UTF-8");
}
