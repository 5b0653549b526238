/*
 * Takes candidate records from typed text to stored row to displayed list: ID and caption parsing
 * first, then T609STUDENT, then search and sort in memory. The table tests put rows in with raw
 * SQL or saveCandidate and read them back with rows(), which joins a row's columns with '|'. The
 * save tests run once for SQLite and once for PostgreSQL. The list tests need no database:
 * CandidateListModel holds the loaded rows, and CandidateFilterModel on top of it decides which
 * are shown and in what order.
 */
#include "candidates/CandidateRecords.h"
#include "candidates/CandidateListModel.h"

#include "support/DataDatabase.h"
#include "support/EngineConnection.h"
#include "support/PgServer.h"

#include <gtest/gtest.h>

using namespace vendrel;
using namespace vendrel::candidates;

namespace {

// Inserts straight into the table, past saveCandidate, so a test can store a group that
// saveCandidate would turn into "None". The group is a QVariant so that Null can be bound as well
// as an empty string.
void addCandidate(test::DataDatabase& d, qint64 id, const QString& stid, const QString& name,
                  const QVariant& group, const QVariant& father = QString())
{
    d.exec(QStringLiteral(
               "INSERT INTO T609STUDENT (ID, STID, NAME, FATHER, CLASS, PHONE) VALUES (?, ?, ?, ?, ?, '')"),
           {id, stid, name, father, group});
}

// Keeps the display order, so one comparison checks both which rows pass the search and how they
// are sorted.
QStringList shownIds(const CandidateFilterModel& filter)
{
    QStringList ids;
    for (const CandidateRow& row : filter.shownRows())
        ids << row.text(CandidateIdField);
    return ids;
}

TEST(CandidateIdBox, KeepsUpperCaseWithoutPunctuation)
{
    // A space is not punctuation, so "roll 7" keeps its space, while a text of punctuation alone
    // ends up empty. Upper-casing goes beyond ASCII (é becomes É), which is why both columns are
    // decoded as UTF-8.
    const struct
    {
        const char* typed;
        const char* kept;
    } cases[] = {
        {"ab-1", "AB1"},      {"x'y", "XY"}, {"a_b.c,d(e)[f]{g}", "ABCDEFG"}, {"`~!@#$%^&+-*/\\|:;?<>=", ""},
        {"roll 7", "ROLL 7"}, {"é1", "É1"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(candidateIdKeyText(QString::fromUtf8(c.typed)), QString::fromUtf8(c.kept)) << c.typed;
}

TEST(FieldLabels, FivePiecesOrTheDefault)
{
    const FieldLabels defaults = parseFieldLabels(DefaultFieldLabels);
    EXPECT_EQ(defaults[0], "CANDIDATE ID");
    EXPECT_EQ(defaults[4], "OTHER");
    const FieldLabels five = parseFieldLabels(QStringLiteral("ROLL, NAME ,PARENT,BATCH,MOBILE"));
    EXPECT_EQ(five[1], " NAME ") << "taken unchanged";
    EXPECT_EQ(five[4], "MOBILE");
    // Anything but exactly five comma-separated pieces gives the whole default set: four, one,
    // none and six pieces are all rejected, never padded or cut.
    for (const char* broken : {"ROLL,NAME,PARENT,BATCH", "ROLL NAME", "", "A,B,C,D,E,F"})
        EXPECT_EQ(parseFieldLabels(QString::fromLatin1(broken)), defaults) << broken;
}

class CandidateTableTest : public test::DataDatabaseTest
{
};

TEST_F(CandidateTableTest, FieldLabelsComeFromSetting48)
{
    // The labels are one comma-separated text in DESCR. The UPDATE has an effect only because the
    // test database already holds this row.
    exec(QStringLiteral("UPDATE T000MASTER SET DESCR=? WHERE MSTID=602 AND ID=48"),
         {QStringLiteral("ROLL NO,STUDENT,PARENT,BATCH,MOBILE")});
    EXPECT_EQ(readFieldLabels(db)[3], "BATCH");
    exec(QStringLiteral("UPDATE T000MASTER SET DESCR=? WHERE MSTID=602 AND ID=48"),
         {QStringLiteral("ROLL NO,STUDENT,PARENT,BATCH")});
    // With four pieces, index 3 would still be "BATCH" if the pieces were used as far as they go.
    // "GROUP" shows that the defaults replace all of them.
    EXPECT_EQ(readFieldLabels(db)[3], "GROUP");
}

TEST_F(CandidateTableTest, EmptyTableListsNoGroupAndTheFirstSaveTakesId1)
{
    auto groups = loadGroups(db);
    ASSERT_TRUE(groups.ok());
    EXPECT_TRUE(groups->isEmpty()) << "not even All";
    // {} names no group and so covers every candidate.
    auto loaded = loadCandidates(db, {});
    ASSERT_TRUE(loaded.ok());
    EXPECT_TRUE(loaded->empty());

    CandidateEntry first;
    // The texts follow the field order: candidate ID, name, father, group, phone.
    first.texts = {QStringLiteral("A1"), QStringLiteral("Asha"), {}, {}, {}};
    auto id = saveCandidate(db, first);
    ASSERT_TRUE(id.ok()) << id.error().description.toStdString();
    EXPECT_EQ(*id, 1);
    // A record saved without a group belongs to "None", which the list then offers.
    EXPECT_EQ(rows(QStringLiteral("SELECT ID, STID, NAME, FATHER, CLASS, PHONE FROM T609STUDENT")),
              QStringList{"1|A1|Asha||None|"});
    // "All" appears as soon as one group exists, and it precedes "None" by alphabet, not by a
    // fixed first place.
    EXPECT_EQ(*loadGroups(db), (QList<GroupEntry>{{"", "All"}, {"None", "None"}}));
}

TEST_F(CandidateTableTest, GroupsAreListedWithAllInItsAlphabeticalPlace)
{
    addCandidate(*this, 1, "3", "Zed", QStringLiteral("Zeta"));
    addCandidate(*this, 2, "1", "Bo", QStringLiteral("B"));
    addCandidate(*this, 3, "2", "Al", QStringLiteral("A"));
    addCandidate(*this, 4, "4", "Al2", QStringLiteral("A"));
    // A Null group and an empty one add no entry to the list, and the two rows of group A share
    // one.
    addCandidate(*this, 5, "5", "Nil", QVariant(QMetaType::fromType<QString>()));
    addCandidate(*this, 6, "6", "Empty", QString());
    auto groups = loadGroups(db);
    ASSERT_TRUE(groups.ok());
    QStringList captions;
    for (const GroupEntry& g : *groups)
        captions << g.caption;
    EXPECT_EQ(captions, (QStringList{"A", "All", "B", "Zeta"}));
    // The bound value of "All" is empty, so choosing it asks for the same rows as passing {}.
    EXPECT_EQ(groups->at(1).bound, QString());

    auto a = loadCandidates(db, QStringLiteral("A"));
    ASSERT_TRUE(a.ok());
    ASSERT_EQ(a->size(), 2u);
    EXPECT_EQ(a->at(0).text(NameField), "Al") << "candidate-ID order";
    // The six include the Null and empty-group rows, which no entry but "All" can reach.
    EXPECT_EQ(loadCandidates(db, {})->size(), 6u);
}

TEST_F(CandidateTableTest, DeletesOneRecordAGroupOrAll)
{
    addCandidate(*this, 1, "1", "Al", QStringLiteral("A"));
    addCandidate(*this, 2, "2", "Bo", QStringLiteral("B"));
    addCandidate(*this, 3, "3", "Cy", QStringLiteral("A"));
    addCandidate(*this, 4, "4", "Di", QStringLiteral("B"));
    // The argument is the record's ID column, not its STID. Bo goes here, group A then takes
    // records 1 and 3, and only record 4 is left.
    ASSERT_TRUE(deleteCandidate(db, 2).ok());
    ASSERT_TRUE(deleteCandidates(db, QStringLiteral("A")).ok());
    EXPECT_EQ(rows(QStringLiteral("SELECT ID FROM T609STUDENT")), QStringList{"4"});
    // An empty group empties the table; it does not mean "nothing to delete". A caller must be
    // sure that it wants this.
    ASSERT_TRUE(deleteCandidates(db, {}).ok());
    EXPECT_TRUE(rows(QStringLiteral("SELECT ID FROM T609STUDENT")).isEmpty());
}

// What the operator types into the boxes reaches the table as it was typed,
// on both engines: a quote in a name or group is saved, found and listed.
class CandidateSaveTest : public ::testing::TestWithParam<SqlEngine>
{
protected:
    // The server check stands before the PostgreSQL database is built. A failed ASSERT in SetUp
    // keeps the test body from running, so the bodies can use d->db without checking it again.
    void SetUp() override
    {
        if (GetParam() == SqlEngine::Postgres) VENDREL_REQUIRE_PG();
        d = std::make_unique<test::DataDatabase>(GetParam());
        ASSERT_TRUE(d->ready()) << d->error.toStdString();
    }
    std::unique_ptr<test::DataDatabase> d;
};

TEST_P(CandidateSaveTest, QuotesAreSavedAndFound)
{
    CandidateEntry entry;
    // The quotes sit in name, father, group and phone. The candidate ID has none, as its box would
    // drop them.
    entry.texts = {QStringLiteral("OB1"), QStringLiteral("Seán O'Brien"), QStringLiteral("Liam O'Brien"),
                   QStringLiteral("Class 'A'"), QStringLiteral("0'1")};
    auto id = saveCandidate(d->db, entry);
    ASSERT_TRUE(id.ok()) << id.error().description.toStdString();
    auto groups = loadGroups(d->db);
    ASSERT_TRUE(groups.ok());
    // One saved group gives two entries, "All" and then "Class 'A'", so index 1 is the group
    // itself.
    ASSERT_EQ(groups->size(), 2);
    EXPECT_EQ(groups->at(1).bound, "Class 'A'");
    auto rows = loadCandidates(d->db, groups->at(1).bound);
    ASSERT_TRUE(rows.ok());
    ASSERT_EQ(rows->size(), 1u);
    EXPECT_EQ(rows->at(0).text(NameField), QStringLiteral("Seán O'Brien"));

    CandidateListModel model;
    CandidateFilterModel filter;
    // The source is attached while the model is still empty, so the filter has to follow the later
    // setRows.
    filter.setSourceModel(&model);
    model.setRows(*rows);
    CandidateFilterModel::SearchTexts search;
    // The text is lower case and spans both the space and the quote of "Seán O'Brien": the search
    // ignores case and treats the quote as an ordinary character.
    search[NameField] = QStringLiteral("n o'b");
    filter.setSearch(search);
    EXPECT_EQ(filter.rowCount(), 1);

    ASSERT_TRUE(deleteCandidates(d->db, QStringLiteral("Class 'A'")).ok());
    EXPECT_TRUE(d->rows(QStringLiteral("SELECT ID FROM T609STUDENT")).isEmpty());
}

TEST_P(CandidateSaveTest, AnEditToAnIdAnotherRecordHoldsIsRefused)
{
    CandidateEntry first, second;
    first.texts = {QStringLiteral("100"), QStringLiteral("Ravi"), {}, QStringLiteral("A"), {}};
    second.texts = {QStringLiteral("200"), QStringLiteral("Mira"), {}, QStringLiteral("A"), {}};
    // Neither entry has its id set, which makes saveCandidate add a record. With id set, as
    // further down, it rewrites that record.
    const qint64 firstId = *saveCandidate(d->db, first);
    const qint64 secondId = *saveCandidate(d->db, second);
    EXPECT_EQ(secondId, firstId + 1);

    // The answer depends on who is asking: "200" is SameRecord for its own holder. With
    // std::nullopt there is no record being edited, so any holder counts as OtherRecord.
    EXPECT_EQ(*candidateIdUse(d->db, QStringLiteral("100"), secondId), IdUse::OtherRecord);
    EXPECT_EQ(*candidateIdUse(d->db, QStringLiteral("200"), secondId), IdUse::SameRecord);
    EXPECT_EQ(*candidateIdUse(d->db, QStringLiteral("300"), secondId), IdUse::Free);
    EXPECT_EQ(*candidateIdUse(d->db, QStringLiteral("100"), std::nullopt), IdUse::OtherRecord);

    second.id = secondId;
    second.texts[CandidateIdField] = QStringLiteral("100");
    auto refused = saveCandidate(d->db, second);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().number, CandidateIdTaken);
    // first.id is still unset, so this is a second insert of "100", not a rewrite of Ravi's
    // record.
    auto added = saveCandidate(d->db, first);
    ASSERT_FALSE(added.ok()) << "a new record with a taken ID";

    // The record keeps its own ID when it is rewritten.
    second.texts[CandidateIdField] = QStringLiteral("200");
    second.texts[FatherField] = QStringLiteral("Arun");
    ASSERT_TRUE(saveCandidate(d->db, second).ok());
    EXPECT_EQ(
        d->rows(QStringLiteral("SELECT ID, STID, FATHER FROM T609STUDENT ORDER BY ID")),
        (QStringList{QStringLiteral("%1|100|").arg(firstId), QStringLiteral("%1|200|Arun").arg(secondId)}));

    // A record another station deleted meanwhile is not written again.
    ASSERT_TRUE(deleteCandidate(d->db, secondId).ok());
    // second.id still names the deleted record. The save must fail rather than fall back to an
    // insert, which would bring the record back.
    EXPECT_FALSE(saveCandidate(d->db, second).ok());
    EXPECT_EQ(d->rows(QStringLiteral("SELECT STID FROM T609STUDENT")), QStringList{"100"});
}

INSTANTIATE_TEST_SUITE_P(Engines, CandidateSaveTest,
                         ::testing::Values(SqlEngine::Sqlite, SqlEngine::Postgres),
                         [](const auto& info) { return std::string(test::engineName(info.param)); });

// The list's search and sort work on the loaded rows.
class CandidateListTest : public ::testing::Test
{
protected:
    // The rows are loaded in candidate-ID order with ids 1 to 5. Mohan's father is a Null variant,
    // not an empty string, so that search and sort both meet a Null.
    void SetUp() override
    {
        filter.setSourceModel(&model);
        const struct
        {
            const char* stid;
            const char* name;
            const char* father;
        } rows[] = {{"112", "Ravi", "Om"},
                    {"120", "Mohan", nullptr},
                    {"212", "Tara", "Dev"},
                    {"312", "Sara", "Raj"},
                    {"999", "Rahul", "Amit"}};
        std::vector<CandidateRow> loaded;
        qint64 id = 0;
        for (const auto& r : rows) {
            CandidateRow row;
            row.id = ++id;
            row.fields = {QString::fromLatin1(r.stid), QString::fromLatin1(r.name),
                          r.father ? QVariant(QString::fromLatin1(r.father)) : QVariant(),
                          QStringLiteral("A"), QString()};
            loaded.push_back(row);
        }
        model.setRows(loaded);
    }
    // Declared before the filter, so it is destroyed after it and the filter never outlives its
    // source.
    CandidateListModel model;
    CandidateFilterModel filter;
};

TEST_F(CandidateListTest, SearchFindsTheTextInsideEachFieldTyped)
{
    // A field2 of -1 means a single search text. Two texts must both match: "12" finds four IDs,
    // and adding "RA" drops 120 because Mohan does not contain it. A Null father matches no typed
    // text, yet 120 is shown when the father box is empty.
    const struct
    {
        int field;
        const char* typed;
        int field2;
        const char* typed2;
        QStringList shown;
    } cases[] = {
        {CandidateIdField, "12", -1, nullptr, {"112", "120", "212", "312"}},
        {CandidateIdField, "12", NameField, "RA", {"112", "212", "312"}},
        {NameField, "ra", -1, nullptr, {"112", "212", "312", "999"}},
        {FatherField, "m", -1, nullptr, {"112", "999"}},
        {FatherField, "", CandidateIdField, "9", {"999"}},
        {NameField, "nobody", -1, nullptr, {}},
    };
    for (const auto& c : cases) {
        // Built anew for each case, as setSearch takes the texts of all fields together and a
        // leftover would narrow the next case.
        CandidateFilterModel::SearchTexts search;
        search[c.field] = QString::fromLatin1(c.typed);
        if (c.field2 >= 0) search[c.field2] = QString::fromLatin1(c.typed2);
        filter.setSearch(search);
        EXPECT_EQ(shownIds(filter), c.shown) << c.typed;
    }
    filter.reset();
    EXPECT_EQ(filter.rowCount(), 5);
    EXPECT_FALSE(filter.searching());
}

TEST_F(CandidateListTest, HeaderClicksSortAscendingDescendingAscending)
{
    // Field columns start at an offset in the model, so a field index has to be shifted before it
    // is used as a column.
    const int nameColumn = int(CandidateListModel::FirstFieldColumn) + NameField;
    EXPECT_EQ(filter.toggleSort(nameColumn), Qt::AscendingOrder);
    EXPECT_EQ(shownIds(filter), (QStringList{"120", "999", "112", "312", "212"}));
    EXPECT_EQ(filter.toggleSort(nameColumn), Qt::DescendingOrder);
    EXPECT_EQ(shownIds(filter), (QStringList{"212", "312", "112", "999", "120"}));
    // The third click returns to ascending; clicking never leads back to the unsorted list.
    EXPECT_EQ(filter.toggleSort(nameColumn), Qt::AscendingOrder);
    EXPECT_EQ(shownIds(filter), (QStringList{"120", "999", "112", "312", "212"}));
    // Another column starts ascending again; a Null comes first.
    EXPECT_EQ(filter.toggleSort(int(CandidateListModel::FirstFieldColumn) + FatherField), Qt::AscendingOrder);
    EXPECT_EQ(shownIds(filter).first(), "120");
    // A search keeps the sort.
    CandidateFilterModel::SearchTexts search;
    search[NameField] = QStringLiteral("ra");
    filter.setSearch(search);
    // The order is still by father: Amit (999), Dev (212), Om (112), Raj (312). By name, 112 would
    // come before 212.
    EXPECT_EQ(shownIds(filter), (QStringList{"999", "212", "112", "312"}));
    // reset() drops the sort along with the search.
    filter.reset();
    EXPECT_EQ(shownIds(filter), (QStringList{"112", "120", "212", "312", "999"})) << "as loaded";
}

} // namespace
