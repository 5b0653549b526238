// A new data database taken through the whole upgrade chain: the settings
// rows it ends with, compared with the catalogue in data/settings_catalogue.tsv.

#include "schema/Chain2Support.h"
#include "schema/UpgradeTestSupport.h"

#include "core/Database.h"
#include "core/PanelPassword.h"
#include "core/ProgramSettings.h"
#include "core/RunState.h"
#include "platform/ProgramSettingIds.h"
#include "schema/BaseSchema.h"
#include "schema/SchemaUpgrader.h"
#include "support/EngineConnection.h"
#include "support/PgServer.h"
#include "support/ScriptedMessages.h"
#include "support/TempProgramFolder.h"

#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QSysInfo>

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>

using namespace vendrel;
using namespace vendrel::test;

namespace {

// Takes a fresh base database through the upgrade chain and checks the rows it leaves against
// lists kept outside the chain: a tab-separated catalogue, and setting names parsed from the text
// of two headers. The parameterised fixture does the catalogue comparison on SQLite and on
// PostgreSQL, while the other tests use SQLite alone. Each upgrader is built without being handed
// a connection, so the database has to be set up before the upgrader runs. The last two tests stop
// the chain at chosen versions, change the data by hand and let it run on.
const QString kAny = QStringLiteral("*");

// One struct serves three kinds of row, told apart by `mstid`. Fields a kind does not have keep
// their defaults: a 607 row has an empty `crit2` and `global` false.
struct CatalogueRow
{
    int mstid = 0;
    int id = 0;
    QString name;  // "*": a base row whose label no step sets
    QString crit6; // empty: Null
    QString value; // "*": the base value; {NAME}: an installation value
    QString crit2; // 602 rows: "*" for a base row
    // Set for 602 rows only. A 602 row where it is false is expected in the settings text of each
    // layout as well.
    bool global = false;
    // 601 rows
    int group = 0;
    // Compared with CRIT3, while `group` is compared with CRIT1 and `crit2` with CRIT2.
    int subGroup = 0;
    QString templateName;
};

// An unreadable file is a test failure and gives an empty list, which the caller has to check for.
// The kind of a line is decided by its first field together with the number of fields, so a column
// left empty still needs its tab.
std::vector<CatalogueRow> loadCatalogue()
{
    std::vector<CatalogueRow> rows;
    QFile f(QStringLiteral(VENDREL_TEST_DATA "/settings_catalogue.tsv"));
    if (!f.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << "cannot read " << f.fileName().toStdString();
        return rows;
    }
    // The split is at the line feed alone and the file is not opened in text mode, so the
    // catalogue needs plain line feeds: a carriage return would stay in the last field, where
    // "global" is compared exactly.
    const QStringList lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
    for (const QString& line : lines) {
        if (line.isEmpty() || line.startsWith(QLatin1Char('#'))) continue;
        const QStringList fields = line.split(QLatin1Char('\t'));
        CatalogueRow r;
        // Text that is no number gives 0, which matches none of the kinds and ends in the
        // malformed branch.
        r.mstid = fields.value(0).toInt();
        if (r.mstid == 602 && fields.size() == 7) {
            r.id = fields[1].toInt();
            r.name = fields[2];
            r.crit6 = fields[3];
            r.value = fields[4];
            r.crit2 = fields[5];
            r.global = fields[6] == QLatin1String("global");
        } else if (r.mstid == 607 && fields.size() == 5) {
            r.id = fields[1].toInt();
            r.name = fields[2];
            r.crit6 = fields[3];
            r.value = fields[4];
        } else if (r.mstid == 601 && fields.size() == 7) {
            r.group = fields[1].toInt();
            r.subGroup = fields[2].toInt();
            r.id = fields[3].toInt();
            r.name = fields[4];
            r.templateName = fields[5];
            r.crit2 = fields[6];
        } else {
            // This failure does not stop the function, so one run reports all malformed lines and
            // still returns the good rows.
            ADD_FAILURE() << "malformed catalogue line: " << line.toStdString();
            continue;
        }
        rows.push_back(r);
    }
    return rows;
}

// The host name as the settings row is expected to hold it: at most 50 characters, so a name of 60
// loses its last 10, and a single dot when the machine reports no name.
QString expectedHost()
{
    const QString host = QSysInfo::machineHostName().left(50);
    return host.isEmpty() ? QStringLiteral(".") : host;
}

// Gives each test a base database of its own on the engine named by the parameter, not yet
// upgraded, so that a test can stop the chain where it needs to.
class SettingsCatalogue : public ::testing::TestWithParam<SqlEngine>
{
protected:
    // A failed assertion in newDatabase() returns from that function only, but as it happens
    // during SetUp, GoogleTest does not go on to the test body.
    void SetUp() override { newDatabase(GetParam()); }

    void newDatabase(SqlEngine engine)
    {
        if (engine == SqlEngine::Postgres) VENDREL_REQUIRE_PG();
        m_db = std::make_unique<EngineDatabase>(engine);
        ASSERT_TRUE(m_db->conn.isOpen()) << m_db->error.toStdString();
        skipDiskSync(m_db->conn);
        const Status st = schema::createBaseSchema(m_db->conn);
        ASSERT_TRUE(st.ok()) << st.error().description.toStdString();
        // Must come before the first upgradeTo(), which names no connection to its upgrader. It is
        // set last, so a database whose base schema failed is not put into the run state.
        runState().dataConnection = m_db->conn;
    }

    const Connection& conn() const { return m_db->conn; }

    // Can be called repeatedly with rising versions. A failed assertion leaves this helper only
    // and the calling test runs on, so a caller that depends on the result should check version()
    // too.
    void upgradeTo(int version)
    {
        schema::SchemaUpgrader upgrader;
        ASSERT_TRUE(upgrader.upgrade(version)) << upgrader.lastMessage().toStdString();
    }

    int version() const
    {
        return scalar(conn(), QStringLiteral("SELECT CRIT1 FROM T000MASTER WHERE MSTID=610 AND ID=0"))
            .toInt();
    }

    void setValue(int id, const QString& value)
    {
        execOk(conn(), QStringLiteral("UPDATE T000MASTER SET DESCR=? WHERE MSTID=602 AND ID=?"), {value, id});
    }

    TempProgramFolder m_folder;
    ScriptedMessages m_messages;
    // Declared last so that it is destroyed first, while the program folder still exists.
    std::unique_ptr<EngineDatabase> m_db;
};

TEST_P(SettingsCatalogue, NewDatabaseEndsAtTheCurrentVersionWithTheCatalogueRows)
{
    // Has to be written before the chain runs: the catalogue's {RESULTSERVER} value is expected to
    // be the server named here.
    m_folder.writeInstallIni(QStringLiteral("[Server]\nResultServer=192.0.2.10\n"));
    // A layout made before the per-sheet settings text exists gets it from the chain.
    upgradeTo(112);
    execOk(conn(), QStringLiteral("INSERT INTO T600SHEET (SHEETID, SHEETNM) VALUES (1001, 'L')"));
    // The target is explicit, so this test covers the chain up to 119. The failed-step test
    // expects the same number from an upgrade without a target, and needs changing when a step is
    // added.
    upgradeTo(119);
    EXPECT_EQ(version(), 119);
    EXPECT_TRUE(m_messages.shown.isEmpty()) << m_messages.texts().join(QLatin1Char('|')).toStdString();

    const std::vector<CatalogueRow> catalogue = loadCatalogue();
    ASSERT_FALSE(catalogue.empty());

    const MasterRow threshold = masterRow(conn(), 602, 5);
    // nearbyint() rounds halves to the even number in the default rounding mode: a threshold of 35
    // gives 17.5 and then 18, but 45 gives 22.5 and then 22. Rounding halves up would expect 23
    // for the second.
    const int half = int(std::nearbyint(threshold.descr.toString().toInt() / 2.0));
    const std::map<QString, QString> installation{
        {QStringLiteral("{SKIP}"), QStringLiteral("0,%1").arg(half)},
        {QStringLiteral("{PROGRAM}"), m_folder.path()},
        {QStringLiteral("{INKSCAPE}"), schema::svgEditorPath()},
        {QStringLiteral("{HOST}"), expectedHost()},
        {QStringLiteral("{RESULTSERVER}"), QStringLiteral("192.0.2.10")},
    };
    // Works on a copy and replaces a key wherever it stands in the value. Text without a key comes
    // back unchanged.
    auto expand = [&](QString v) {
        for (const auto& [key, text] : installation)
            v.replace(key, text);
        return v;
    };

    QSet<int> ids602, ids607;
    // Built in the order of the catalogue's lines, so the 602 rows there must stand in ascending
    // order of number to match the layout's text. Row 5 adds "S005", the mark, its value and a
    // bar.
    QString perSheetText;
    for (const CatalogueRow& c : catalogue) {
        if (c.mstid == 601) continue;
        SCOPED_TRACE(QStringLiteral("%1/%2").arg(c.mstid).arg(c.id).toStdString());
        (c.mstid == 602 ? ids602 : ids607).insert(c.id);
        const MasterRow row = masterRow(conn(), c.mstid, c.id);
        // A missing or doubled row ends the whole test here, since the fields compared below would
        // not belong to one certain row.
        ASSERT_EQ(row.count, 1);
        if (c.name != kAny) {
            EXPECT_EQ(row.name.toString(), c.name);
            if (c.crit6.isEmpty())
                EXPECT_TRUE(row.crit6.isNull()) << row.crit6.toString().toStdString();
            else
                EXPECT_EQ(row.crit6.toString(), c.crit6);
        }
        if (c.value != kAny) {
            EXPECT_EQ(row.descr.toString(), expand(c.value));
        }
        // Needed beside the comparison of values: a Null turned into a string is empty too, so an
        // expected empty value would also match a Null.
        EXPECT_FALSE(row.descr.isNull());
        EXPECT_TRUE(row.crit4.isNull());
        // A 607 row has an empty `crit2`, not "*", so it enters this block and all three numbers
        // must be 0.
        if (c.crit2 != kAny) {
            EXPECT_EQ(row.crit1.toInt(), 0);
            EXPECT_EQ(row.crit2.toInt(), c.mstid == 602 ? c.crit2.toInt() : 0);
            EXPECT_EQ(row.crit3.toInt(), 0);
        }
        // Per-sheet settings that exist when the layouts get their text.
        if (c.mstid == 602 && !c.global && c.id < 74)
            perSheetText += QStringLiteral("S%1").arg(c.id, 3, 10, QLatin1Char('0')) + kMark +
                            row.descr.toString() + kBar;
    }

    // No other settings rows: the deleted ones are gone, nothing is doubled.
    auto idsOf = [&](int mstid) {
        QSet<int> ids;
        auto rs = database().openRecordset(QStringLiteral("SELECT ID FROM T000MASTER WHERE MSTID=?"), conn(),
                                           {mstid});
        // An EXPECT, because the lambda returns a value and a fatal assertion needs a void
        // function. The loop tests `rs` again, so a failed query gives an empty set.
        EXPECT_TRUE(rs.ok());
        int count = 0;
        for (; rs && !rs->eof(); rs->moveNext(), ++count)
            ids.insert(rs->value(0).toInt());
        // The set drops repeated numbers, so the rows are counted apart: ids 5, 5 and 6 give a
        // count of 3 but a size of 2.
        EXPECT_EQ(count, ids.size());
        return ids;
    };
    EXPECT_EQ(idsOf(602), ids602);
    EXPECT_EQ(idsOf(607), ids607);

    // The layout holds exactly the per-sheet settings, in the order of their numbers.
    EXPECT_EQ(scalar(conn(), QStringLiteral("SELECT SHEETOPTS FROM T600SHEET WHERE SHEETID=1001")).toString(),
              kBar + perSheetText);

    // Report list rows, and nothing else in group 2.
    int group2 = 0;
    for (const CatalogueRow& c : catalogue) {
        if (c.mstid != 601) continue;
        SCOPED_TRACE(
            QStringLiteral("601 group %1/%2 id %3").arg(c.group).arg(c.subGroup).arg(c.id).toStdString());
        // Adds 1 for a row of group 2 and 0 otherwise. The total is compared with the table
        // afterwards, so an extra row in group 2 fails, whereas other groups are only checked for
        // the rows the catalogue lists.
        group2 += c.group == 2;
        auto rs = database().openRecordset(QStringLiteral("SELECT NAME, CRIT2, CRIT4 FROM T000MASTER "
                                                          "WHERE MSTID=601 AND CRIT1=? AND CRIT3=? AND ID=?"),
                                           conn(), {c.group, c.subGroup, c.id});
        ASSERT_TRUE(rs.ok());
        ASSERT_EQ(rs->recordCount(), 1);
        EXPECT_EQ(rs->text(QStringLiteral("NAME")), c.name);
        EXPECT_EQ(rs->value(QStringLiteral("CRIT2")).toInt(), c.crit2.toInt());
        if (c.templateName != kAny) {
            EXPECT_EQ(rs->text(QStringLiteral("CRIT4")), c.templateName);
        }
    }
    EXPECT_EQ(rowCount(conn(), QStringLiteral("SELECT * FROM T000MASTER WHERE MSTID=601 AND CRIT1=2")),
              group2);

    // The other rows the chain leaves.
    const MasterRow versionRow = masterRow(conn(), 610, 0);
    EXPECT_EQ(versionRow.count, 1);
    EXPECT_EQ(versionRow.name.toString(), QStringLiteral("DATABSE UPDATES"));
    EXPECT_EQ(versionRow.crit3.toInt(), 0);
    // The panel password is kept as its hash.
    EXPECT_TRUE(verifyPassword(QStringLiteral("qorvit"), versionRow.crit4.toString()));
    EXPECT_EQ(rowCount(conn(), QStringLiteral("SELECT * FROM T000MASTER WHERE MSTID=701")), 1);
    const MasterRow location = masterRow(conn(), 701, 1);
    EXPECT_EQ(location.name.toString(), QStringLiteral("ALL SUBJECT"));
    EXPECT_EQ(location.crit4.toString(), QStringLiteral("DBQBANK"));
    // On a server, shared by stations with folders of their own, the data folder of each.
    EXPECT_EQ(location.descr.toString(),
              conn().isServer() ? QStringLiteral("DATA/") : m_folder.state().GDATAPATH);
    EXPECT_EQ(rowCount(conn(), QStringLiteral("SELECT * FROM T000MASTER WHERE MSTID=600 AND CRIT1=1")), 0);

    // Tables of the later steps.
    EXPECT_TRUE(columnsOf(conn(), QStringLiteral("T600OTHER")).isEmpty());
    EXPECT_TRUE(columnsOf(conn(), QStringLiteral("T600DESIGN")).contains(QStringLiteral("DGNOTH")));
    EXPECT_TRUE(columnsOf(conn(), QStringLiteral("T600SHEET")).contains(QStringLiteral("DTMODIF")));
    EXPECT_EQ(columnsOf(conn(), QStringLiteral("CANDIDATE")).size(), 69);
}

// The engine's name becomes the suffix of the test name, so it must be unique and made of letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Engines, SettingsCatalogue,
                         ::testing::Values(SqlEngine::Sqlite, SqlEngine::Postgres),
                         [](const auto& info) { return std::string(engineName(info.param)); });

// The names of the settings catalogue (platform/ProgramSettingIds.h, and the
// reader's recognition/ReadingSettingIds.h) as their headers write them:
// each name, its number and the caption quoted in its comment.
struct CatalogueName
{
    QString header;
    QString name;
    int id = 0;
    QString caption; // null: the comment quotes none
};

// Reads the header as text, since neither the constants' names nor their comments exist at run
// time. A line such as `inline constexpr int Sample = 64; // "Some text"` gives the name Sample,
// the number 64 and the caption Some text. A constant written differently, with another type or a
// computed value, is not seen by the pattern and so goes unchecked.
std::vector<CatalogueName> catalogueNames(const QString& header)
{
    std::vector<CatalogueName> names;
    QFile f(QStringLiteral(VENDREL_SOURCE_DIR "/") + header);
    if (!f.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << "cannot read " << f.fileName().toStdString();
        return names;
    }
    // clang-format may carry the number and its comment to the next line.
    static const QRegularExpression kName(
        QStringLiteral(R"re(inline constexpr int (\w+)\s*=\s*(\d+);[ \t]*(//[^\n]*)?)re"));
    // The caption must open the comment and runs to the next double quote, so it cannot contain
    // one itself.
    static const QRegularExpression kCaption(QStringLiteral(R"re(^//\s*"([^"]*)")re"));
    const QString text = QString::fromUtf8(f.readAll());
    for (auto it = kName.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        // Without a comment the third group is empty, nothing matches and the caption stays null.
        const QRegularExpressionMatch caption = kCaption.match(m.captured(3));
        names.push_back({header, m.captured(1), m.captured(2).toInt(),
                         caption.hasMatch() ? caption.captured(1) : QString()});
    }
    return names;
}

// Every name of the catalogue has its settings row, whose caption (NAME,
// and CRIT6 where the caption runs on) its comment quotes; every settings
// row has its name; no number is named twice. The settings the reader reads
// all hold per sheet.
TEST(SettingsCatalogueNames, EveryNameHasItsSettingsRowAndEveryRowItsName)
{
    TempProgramFolder folder;
    ScriptedMessages messages;
    upgrade::BaseDatabase db(SqlEngine::Sqlite);
    ASSERT_TRUE(db.ok()) << db.error().toStdString();
    schema::SchemaUpgrader upgrader;
    ASSERT_TRUE(upgrader.upgrade()) << upgrader.lastMessage().toStdString();

    // NAME and CRIT6 are joined with nothing between them, so a space at the break must be in the
    // data. A doubled number would overwrite its entry silently; that rows are not doubled is
    // checked by the catalogue test.
    std::map<int, QString> rowCaptions;
    auto rs = database().openRecordset(QStringLiteral("SELECT ID, NAME, CRIT6 FROM T000MASTER WHERE MSTID=?"),
                                       db.conn(), {settings::MasterSettingsId});
    ASSERT_TRUE(rs.ok());
    for (; !rs->eof(); rs->moveNext())
        rowCaptions[rs->value(0).toInt()] =
            rs->text(QStringLiteral("NAME")) + rs->text(QStringLiteral("CRIT6"));
    ASSERT_FALSE(rowCaptions.empty());

    const std::vector<CatalogueName> program = catalogueNames(QStringLiteral("platform/ProgramSettingIds.h"));
    const std::vector<CatalogueName> reading =
        catalogueNames(QStringLiteral("recognition/ReadingSettingIds.h"));
    ASSERT_FALSE(program.empty());
    ASSERT_FALSE(reading.empty());

    // Shared by both headers, so a number used once in each of them also counts as named twice.
    std::map<int, QString> named;
    for (const auto* names : {&program, &reading}) {
        for (const CatalogueName& n : *names) {
            SCOPED_TRACE((n.header + QLatin1Char(' ') + n.name).toStdString());
            // emplace() leaves the first name in place and reports false when the number is
            // already there.
            EXPECT_TRUE(named.emplace(n.id, n.name).second) << "number " << n.id << " is named twice";
            const auto row = rowCaptions.find(n.id);
            if (row == rowCaptions.end()) {
                ADD_FAILURE() << "no settings row " << n.id;
                continue;
            }
            EXPECT_FALSE(n.caption.isNull()) << "its comment quotes no caption";
            // A missing caption has just been reported, and comparing it as well would only report
            // it twice.
            if (!n.caption.isNull()) {
                EXPECT_EQ(n.caption, row->second);
            }
        }
    }
    for (const CatalogueName& n : reading)
        EXPECT_FALSE(settings::isGlobalSetting(n.id))
            << n.name.toStdString() << " holds for the installation";
    for (const auto& [id, caption] : rowCaptions)
        EXPECT_TRUE(named.count(id)) << "settings row " << id << " \"" << caption.toStdString()
                                     << "\" has no name in the catalogue";
}

// A value the operator set before a step decides what that step writes.
// Each run sets its values at the versions given and checks them at the end.
TEST(SettingsCatalogueValues, ValuesSetBeforeAStepCarryThroughTheChain)
{
    // A value to store once the chain has reached `atVersion`. The sets of a run must be listed by
    // rising version, as the chain is taken upwards from one to the next.
    struct Set
    {
        int atVersion;
        int id;
        const char* value;
    };
    struct Run
    {
        std::vector<Set> sets;
        std::vector<std::pair<int, const char*>> expected;
    };
    // In the first run the threshold 35 in row 5 is halved to 18 in row 6, and 45 in the second
    // run gives 22. Row 52 goes from 1 to 2 but keeps 0, and rows 64 and 65 end with the same
    // value as it. Row 43 turns 3 into 1 and keeps 2. The "8,8" of row 33 fills row 75 with eight
    // 8s; the second run leaves row 33 alone and gets eight 10s.
    const Run runs[] = {
        {{{90, 5, "35"}, {100, 52, "1"}, {102, 43, "3"}, {117, 33, "8,8"}},
         {{6, "0,18"}, {52, "2"}, {43, "1"}, {64, "2"}, {65, "2"}, {75, "8,8,8,8,8,8,8,8"}}},
        {{{90, 5, "45"}, {100, 52, "0"}, {102, 43, "2"}},
         {{6, "0,22"}, {52, "0"}, {43, "2"}, {64, "0"}, {65, "0"}, {75, "10,10,10,10,10,10,10,10"}}},
    };
    for (const Run& r : runs) {
        // The first expected value labels the run in failure messages, so it should differ between
        // runs.
        SCOPED_TRACE(r.expected.front().second);
        TempProgramFolder folder;
        ScriptedMessages messages;
        upgrade::BaseDatabase db(SqlEngine::Sqlite);
        ASSERT_TRUE(db.ok()) << db.error().toStdString();
        schema::SchemaUpgrader upgrader;
        for (const Set& set : r.sets) {
            // Stops the chain exactly here, so that the value is in place before the later steps
            // read it.
            ASSERT_TRUE(upgrader.upgrade(set.atVersion)) << upgrader.lastMessage().toStdString();
            execOk(db.conn(), QStringLiteral("UPDATE T000MASTER SET DESCR=? WHERE MSTID=602 AND ID=?"),
                   {QLatin1String(set.value), set.id});
        }
        ASSERT_TRUE(upgrader.upgrade()) << upgrader.lastMessage().toStdString();
        for (const auto& [id, value] : r.expected)
            EXPECT_EQ(masterRow(db.conn(), 602, id).descr.toString(), QLatin1String(value)) << "602/" << id;
    }
}

// A step of this range that fails is undone and named; the next run completes.
TEST(SettingsCatalogueValues, FailedLateStepStopsTheChainBeforeIt)
{
    TempProgramFolder folder;
    ScriptedMessages messages;
    upgrade::BaseDatabase db(SqlEngine::Sqlite);
    ASSERT_TRUE(db.ok()) << db.error().toStdString();
    schema::SchemaUpgrader upgrader;
    // Leaves step 64 as the next to run, the one the table created below is to break.
    ASSERT_TRUE(upgrader.upgrade(63));
    // A table in the way of the report tables.
    execOk(db.conn(), QStringLiteral("CREATE TABLE TBLDATA (ID INTEGER)"));
    EXPECT_FALSE(upgrader.upgrade());
    // Only the start is compared, up to the carriage return after the step's name; the rest of the
    // message is left open.
    EXPECT_TRUE(upgrader.lastMessage().startsWith(QStringLiteral("TERMINATING AT PROCEDURE: UPRC0064\r")))
        << upgrader.lastMessage().toStdString();
    EXPECT_EQ(
        scalar(db.conn(), QStringLiteral("SELECT CRIT1 FROM T000MASTER WHERE MSTID=610 AND ID=0")).toInt(),
        63);
    // An empty column list stands for a table that is not there. At the end of a complete chain
    // CANDIDATE has 69 columns.
    EXPECT_TRUE(columnsOf(db.conn(), QStringLiteral("CANDIDATE")).isEmpty());

    execOk(db.conn(), QStringLiteral("DROP TABLE TBLDATA"));
    // The same upgrader is used again after its failure and has to carry on from version 63.
    EXPECT_TRUE(upgrader.upgrade()) << upgrader.lastMessage().toStdString();
    EXPECT_EQ(
        scalar(db.conn(), QStringLiteral("SELECT CRIT1 FROM T000MASTER WHERE MSTID=610 AND ID=0")).toInt(),
        119);
}

} // namespace
