// The settings rows of a layout: field value maps and output columns, their
// checks, the translation of read values and the writing back.

#include "layout/LayoutSettingsRows.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace vendrel;

namespace {

// Each test gets its own SQLite file in a temporary directory, filled with the same rows, so a
// test may change or delete them freely.
class LayoutSettingsRowsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        db = Connection::openSqlite(dir.path() + QStringLiteral("/DBOMR12.mdb"), nullptr, true);
        ASSERT_TRUE(db.isOpen());
        // One table holds both kinds of row, told apart by MSTID: 611 for field value maps, 612
        // for output columns. CRIT1 is the layout and NAME the block. In a 611 row CRIT4 is the
        // read value, CRIT5 the exported one and DESCR the field title.
        exec("CREATE TABLE T000MASTER (ID INTEGER, NAME TEXT, MSTID INTEGER, CRIT1 DOUBLE, CRIT2 DOUBLE, "
             "CRIT3 DOUBLE, CRIT4 TEXT, CRIT5 TEXT, CRIT6 TEXT, DT1 TEXT, DT2 TEXT, DESCR TEXT)");
        // LEN1 stands for a value of one character and LEN0 for an empty or missing one. Row 5
        // belongs to layout 999 but shares block number 13, and the gap up to ID 9 lets a later
        // test see how new rows are numbered.
        exec("INSERT INTO T000MASTER (ID,NAME,MSTID,CRIT1,CRIT4,CRIT5,DESCR) VALUES "
             "(1,'12',611,231,'1','M','GENDER'), (2,'12',611,231,'2','F','GENDER'), "
             "(3,'12',611,231,'LEN1','?','GENDER'), "
             "(4,'13',611,231,'LEN0','none','Name'), (5,'13',611,999,'A','B','OTHER'), "
             "(9,'5',611,231,'x','y','AGE')");
        // IDs 1 and 2 occur among the 611 rows too, so an ID identifies a row only together with
        // its MSTID.
        exec("INSERT INTO T000MASTER (ID,NAME,MSTID,CRIT1,CRIT2,CRIT3,CRIT4,DESCR) VALUES "
             "(1,'Info',612,231,0,0,'r1','Info-[Info][HEADER]'), "
             "(2,'12',612,231,0,0,NULL,'12-[GENDER][NUMERIC]')");
    }
    void exec(const char* sql)
    {
        QSqlQuery q(db.database());
        ASSERT_TRUE(q.exec(QString::fromUtf8(sql))) << q.lastError().text().toStdString();
    }
    // Gives a line for each record with its cells joined by |. Null is spelled out to keep it
    // apart from an empty text.
    QStringList rows(const char* sql)
    {
        QStringList out;
        QSqlQuery q(db.database());
        EXPECT_TRUE(q.exec(QString::fromUtf8(sql))) << q.lastError().text().toStdString();
        while (q.next()) {
            QStringList cells;
            for (int i = 0; i < q.record().count(); ++i)
                cells << (q.value(i).isNull() ? QStringLiteral("<null>") : q.value(i).toString());
            out << cells.join('|');
        }
        return out;
    }
    // ASSERT cannot be used in a function that returns a value, so a failed load is recorded with
    // EXPECT and the test goes on with empty settings.
    LayoutSettingsRows load(qint64 sheet = 231)
    {
        auto loaded = LayoutSettingsRows::load(db, sheet);
        EXPECT_TRUE(loaded) << loaded.error().description.toStdString();
        return loaded ? *loaded : LayoutSettingsRows();
    }
    // Declared before db, so that it is destroyed after it: the connection is gone before the
    // directory and the database file are removed.
    QTemporaryDir dir;
    Connection db;
};

// An id of 0 stands for a new row, which gets its number when it is saved.
FieldMapRow row(qint64 id, const char* block, const QString& title, const char* read, const char* exported)
{
    return {id, QLatin1String(block), title, QLatin1String(read), QLatin1String(exported)};
}

} // namespace

// An exact read value wins over a length rule, and without a match the result is nullopt rather
// than the value itself. For block 12, "1" gives M from its own row, while "7" has none and falls
// to LEN1, giving "?".
TEST_F(LayoutSettingsRowsTest, TranslateGivesOneResultExactMatchFirst)
{
    const LayoutSettingsRows s = load();
    const struct
    {
        const char* block;
        std::optional<QString> value;
        std::optional<QString> expected;
    } cases[] = {
        {"12", QStringLiteral("1"), QStringLiteral("M")}, // exact, though LEN1 matches too
        {"12", QStringLiteral("7"), QStringLiteral("?")}, // LEN1
        {"12", QString(), std::nullopt},                  // empty: no LEN0 row in block 12
        {"13", QString(), QStringLiteral("none")},        // LEN0, empty
        {"13", std::nullopt, QStringLiteral("none")},     // LEN0, missing
        {"13", QStringLiteral("A"), std::nullopt},        // the A row is another layout's
        {"14", QStringLiteral("1"), std::nullopt},        // no map
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.block) + " " + c.value.value_or("<missing>").toStdString());
        EXPECT_EQ(s.translate(QLatin1String(c.block), c.value), c.expected);
    }
    EXPECT_EQ(s.fieldTitle(QStringLiteral("12")), QStringLiteral("GENDER"));
    EXPECT_EQ(s.fieldTitle(QStringLiteral("14")), QString());
}

// The expected refusals are 387 for a title or value that is empty or too long, 1190 for a title
// another block of the layout uses, and 841 for a pair the block already has. Titles and pairs are
// compared without surrounding blanks, so " 1 " and "M " repeat the stored 1 and M.
TEST_F(LayoutSettingsRowsTest, FieldMapRowsAreChecked)
{
    LayoutSettingsRows s = load();
    const QString fifty(50, QLatin1Char('x'));
    const struct
    {
        const char* name;
        FieldMapRow row;
        int refusal; // 0: accepted
    } cases[] = {
        {"fifty characters title", row(0, "14", fifty, "3", "X"), 0},
        {"fifty-one characters", row(0, "14", fifty + "y", "3", "X"), 387},
        {"an empty export value", row(0, "14", "T", "3", ""), 387},
        {"the title of another block, other case and blanks", row(0, "14", " NAME ", "3", "X"), 1190},
        {"a pair the block has", row(0, "12", "GENDER", " 1 ", "M "), 841},
        {"the same read value with another export value", row(0, "12", "GENDER", "1", "W"), 0},
        {"the same pair in another block", row(0, "5", "AGE", "1", "M"), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case works on a copy; an accepted row would otherwise stay and could change the
        // outcome of the next case.
        LayoutSettingsRows copy = s;
        Status st = copy.setFieldMapRow(c.row);
        EXPECT_EQ(st.ok() ? 0 : st.error().number, c.refusal)
            << (st.ok() ? "" : st.error().description.toStdString());
    }
    // A pair without a title: refused unless the caller lets it through, as
    // the fields tab does for a block without rows.
    {
        LayoutSettingsRows copy = s;
        EXPECT_EQ(copy.setFieldMapRow(row(0, "14", "", "3", "X")).error().number, 387);
        EXPECT_TRUE(copy.setFieldMapRow(row(0, "14", "", "3", "X"), LayoutSettingsRows::MaxEditLength,
                                        LayoutSettingsRows::Title::MayBeEmpty)
                        .ok());
    }
    // The title of another layout's block is free here.
    LayoutSettingsRows other = load(999);
    EXPECT_TRUE(other.setFieldMapRow(row(0, "14", "GENDER", "1", "M")).ok());
}

TEST_F(LayoutSettingsRowsTest, ATitleChangeReachesEveryRowOfTheBlockAndSavingWritesWhatChanged)
{
    LayoutSettingsRows s = load();
    // Only row 2 is edited, but the title belongs to the block, so rows 1 and 3 must read SEX as
    // well after saving.
    ASSERT_TRUE(s.setFieldMapRow(row(2, "12", "SEX", "2", "F")));
    // With 9 gone the largest 611 ID is 5, a row of layout 999, so the new row becomes 6. Counting
    // only this layout's rows would give 5 a second time.
    s.removeFieldMapRow(9, "5");
    // A new row is numbered after the largest 611 row left.
    ASSERT_TRUE(s.setFieldMapRow(row(0, "12", "SEX", "3", "X")));
    ASSERT_TRUE(s.save(db));
    EXPECT_EQ(
        rows("SELECT ID,NAME,CRIT4,CRIT5,DESCR FROM T000MASTER WHERE MSTID=611 AND CRIT1=231 ORDER BY ID"),
        (QStringList{"1|12|1|M|SEX", "2|12|2|F|SEX", "3|12|LEN1|?|SEX", "4|13|LEN0|none|Name",
                     "6|12|3|X|SEX"}));
    // The other layout's row is untouched.
    EXPECT_EQ(rows("SELECT DESCR FROM T000MASTER WHERE MSTID=611 AND CRIT1=999"), QStringList{"OTHER"});
    // This also has to take out row 6, which the same object inserted in the save before.
    s.removeFieldMaps(QStringLiteral("12"));
    ASSERT_TRUE(s.save(db));
    EXPECT_EQ(rows("SELECT NAME FROM T000MASTER WHERE MSTID=611 AND CRIT1=231"), QStringList{"13"});
}

// The number selects the field: 0 is COLUMN, stored in CRIT2, 1 goes to CRIT4 and 3 to CRIT6.
// Fields 1 to 3 take up to 50 characters, while COLUMN must be a number and cannot be empty.
TEST_F(LayoutSettingsRowsTest, OutputColumnsRepeatsMayBeEmptyColumnNever)
{
    LayoutSettingsRows s = load();
    ASSERT_EQ(s.outputColumns().size(), 2u);
    EXPECT_TRUE(s.setOutputColumnField(1, QStringLiteral("Info"), 1, QString()).ok());
    EXPECT_TRUE(s.setOutputColumnField(2, QStringLiteral("12"), 3, QString(50, 'r')).ok());
    EXPECT_EQ(s.setOutputColumnField(2, QStringLiteral("12"), 2, QString(51, 'r')).error().number, 387);
    EXPECT_EQ(s.setOutputColumnField(2, QStringLiteral("12"), 0, QString()).error().number, 387);
    EXPECT_EQ(s.setOutputColumnField(2, QStringLiteral("12"), 0, QStringLiteral("x")).error().number, 387);
    EXPECT_TRUE(s.setOutputColumnField(2, QStringLiteral("12"), 0, QStringLiteral("5")).ok());
    ASSERT_TRUE(s.save(db));
    // Row 1 began with r1 in CRIT4; clearing the field stores Null, not an empty text. Row 2 has
    // the accepted 5, with no trace of the refused entries.
    EXPECT_EQ(rows("SELECT NAME,CRIT2,CRIT4,LENGTH(CRIT6) FROM T000MASTER WHERE MSTID=612 ORDER BY ID"),
              (QStringList{"Info|0|<null>|<null>", "12|5|<null>|50"}));
    s.removeOutputColumns();
    ASSERT_TRUE(s.save(db));
    EXPECT_TRUE(rows("SELECT ID FROM T000MASTER WHERE MSTID=612").isEmpty());
}
