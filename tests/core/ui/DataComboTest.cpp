/*
 * Fills combo boxes from a small SQLite table and checks the texts listed, the key value behind
 * the chosen one, and what a refill or a failed query leaves. A fill runs the query and gives the
 * combo a DataComboModel; boundValue and setBoundValue then translate between the chosen row and
 * its bound column. The last test saves a set of text boxes as one table row and saves it again.
 */
#include "core/ui/DataCombo.h"
#include "core/Database.h"

#include "support/EngineConnection.h"

#include <QComboBox>
#include <QLineEdit>

#include <gtest/gtest.h>

using namespace vendrel;

namespace {

class DataComboTest : public ::testing::Test
{
protected:
    // The rows go in ordered neither by EXID nor by EXNAME, so a sorted list cannot come about by
    // chance. One name holds a quote to test how criteria are passed.
    void SetUp() override
    {
        ASSERT_TRUE(db.conn.isOpen());
        ASSERT_TRUE(
            database()
                .execute("CREATE TABLE T605TEST (EXID INTEGER, EXNAME VARCHAR(50), GRP VARCHAR(10))", db.conn)
                .ok());
        ASSERT_TRUE(database()
                        .execute("INSERT INTO T605TEST VALUES (3, 'Physics', 'B'), (1, 'Maths', 'A'), (2, "
                                 "'Chemistry', 'B'), (4, 'O''Neil set', 'A')",
                                 db.conn)
                        .ok());
    }
    test::EngineDatabase db{SqlEngine::Sqlite};
};

// Reads the texts through the combo rather than the model, so the tests see what an operator
// would.
QStringList shown(const QComboBox& c)
{
    QStringList out;
    for (int i = 0; i < c.count(); ++i)
        out << c.itemText(i);
    return out;
}

TEST_F(DataComboTest, FillsBindsAndChoosesNothing)
{
    QComboBox combo;
    ASSERT_TRUE(fillCombo(&combo, db.conn, "T605TEST", "EXNAME", "EXID").ok());
    EXPECT_EQ(shown(combo), QStringList({"Chemistry", "Maths", "O'Neil set", "Physics"}))
        << "ordered by the list field";
    // Qt chooses the first row by itself when an empty combo receives rows, so -1 shows that the
    // fill leaves nothing chosen.
    EXPECT_EQ(combo.currentIndex(), -1);
    EXPECT_EQ(boundValue(&combo).toString(), "");
    DataComboModel* model = dataComboModel(&combo);
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(model->listField(), "EXNAME");
    EXPECT_EQ(model->boundColumn(), "EXID");

    setBoundValue(&combo, 1);
    EXPECT_EQ(combo.currentText(), "Maths");
    EXPECT_EQ(boundValue(&combo).toInt(), 1);
    // A key given as text finds the integer 3. An empty or unknown key clears the choice instead
    // of keeping the previous one.
    setBoundValue(&combo, "3");
    EXPECT_EQ(combo.currentText(), "Physics");
    setBoundValue(&combo, "");
    EXPECT_EQ(combo.currentIndex(), -1);
    setBoundValue(&combo, 99);
    EXPECT_EQ(combo.currentIndex(), -1);

    // Criteria are bound values, a quote included; the list refills in place.
    ASSERT_TRUE(
        fillCombo(&combo, db.conn, "T605TEST", "EXNAME", "EXID", {{"EXNAME", "O'Neil set", ""}}).ok());
    EXPECT_EQ(shown(combo), QStringList({"O'Neil set"}));
    // The model is the same object after a refill, so a pointer taken earlier still serves.
    EXPECT_EQ(dataComboModel(&combo), model);
    ASSERT_TRUE(fillCombo(&combo, db.conn, "T605TEST", "EXNAME", "EXID",
                          {{"EXID", QVariantList{1, 2}, "NOT IN"}}, "EXID DESC")
                    .ok());
    EXPECT_EQ(shown(combo), QStringList({"O'Neil set", "Physics"}));

    // The caller may sort the kept rows and show them again.
    model->recordset().sort("EXID");
    // The sort changes the rows the model keeps; the reload brings the new order, EXID 3 before 4,
    // into the combo.
    model->reload();
    EXPECT_EQ(shown(combo), QStringList({"Physics", "O'Neil set"}));

    // A failing statement is handed back and leaves the list as it was.
    EXPECT_FALSE(fillCombo(&combo, db.conn, "NO_SUCH_TABLE", "A", "B").ok());
    // Two is the count from the last fill that succeeded.
    EXPECT_EQ(combo.count(), 2);
}

// Here the listed column is also the bound one, and the four rows shrink to the two different
// groups.
TEST_F(DataComboTest, DistinctValuesBindTheirOwnColumn)
{
    QComboBox combo;
    ASSERT_TRUE(fillComboDistinct(&combo, db.conn, "T605TEST", "GRP").ok());
    EXPECT_EQ(shown(combo), QStringList({"A", "B"}));
    EXPECT_EQ(dataComboModel(&combo)->boundColumn(), "GRP");
    setBoundValue(&combo, "B");
    EXPECT_EQ(boundValue(&combo).toString(), "B");

    // A statement without rows leaves an empty list that still knows its columns.
    ASSERT_TRUE(fillComboDistinct(&combo, db.conn, "T605TEST", "GRP", {{"GRP", "Z", ""}}).ok());
    EXPECT_EQ(combo.count(), 0);
    EXPECT_EQ(dataComboModel(&combo)->listField(), "GRP");
}

TEST_F(DataComboTest, FormRecordFromTextBoxes)
{
    ASSERT_TRUE(
        database()
            .execute("CREATE TABLE T602QTYPE (QTYPEID INTEGER, QTYPE VARCHAR(50), QTPOS DOUBLE PRECISION)",
                     db.conn)
            .ok());
    QLineEdit id, name, pos;
    // The part of the tag before the dash names the column, without regard to case.
    id.setProperty("Tag", "QtypeID-D1");
    name.setProperty("Tag", "QType-D2");
    pos.setProperty("Tag", "QTPos-D1");
    name.setText("Regular");
    pos.setText("4");
    auto saved = saveFormControls("T602QTYPE", {&id, &name, &pos}, 2, db.conn);
    ASSERT_TRUE(saved.ok()) << saved.error().description.toStdString();
    // The id box was empty, so the first save adds a row and writes its new number back into the
    // box. With that number present the second save updates the same row, which is why one record
    // is found at the end.
    EXPECT_EQ(id.text(), "1");
    pos.setText("2.5");
    ASSERT_TRUE(saveFormControls("T602QTYPE", {&id, &name, &pos}, 2, db.conn).ok());
    auto rs = database().openRecordset("SELECT * FROM T602QTYPE", db.conn);
    ASSERT_EQ(rs->recordCount(), 1);
    EXPECT_EQ(rs->value("QTPOS").toDouble(), 2.5);
}

} // namespace
