#pragma once

#include "datacheck/ValueStoreAccess.h"
#include "platform/db/Connection.h"
#include "platform/db/Recordset.h"
#include "support/DataDatabase.h"

#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

namespace vendrel::test {

// A layout in an SQLite data database and its read data in a read-data
// store written by the reading station's own stores: a value database in
// the data folder, or the server reading store's tables on the test
// PostgreSQL server.
class ViewStoreFixture
{
public:
    struct Block
    {
        int number = 0; // BLOCKID
        QString name;   // BLKNM ("Info", "QUESTION", …)
        int type = 0;   // BLOCKTYPE
    };

    ViewStoreFixture(SqlEngine storeEngine, qint64 sheet, std::vector<Block> blocks);

    // Stores a reading: the values of the blocks in template order ("Info" is
    // the form number itself). The image file is dataFolder + "scans/" + form + ".jpg".
    void read(const QString& form, int repeat, const QStringList& values);
    // A field value map row (611) of a block.
    void map(const QString& block, const QString& title, const QString& readValue,
             const QVariant& exportValue);
    // The store as the data window opens it.
    OpenedValueStore open() const;
    StoreAccess access() const;

    DataDatabase data;
    Connection server; // the server store's database, when the store is there
    qint64 sheet = 0;
    QString error;

private:
    std::vector<Block> m_blocks;
    std::vector<std::pair<QString, int>> m_read;
};

// Layout 231 of the data tab's tests: Info, Info1 and the QUESTION blocks 3 and 4.
std::vector<ViewStoreFixture::Block> twoQuestionLayout();

// An in-memory table with these columns (of one kind and size), holding the
// rows (a value per column), committed and on its first row.
Recordset memoryTable(const QStringList& columns, const QList<QVariantList>& rows,
                      FieldType type = FieldType::VarWChar, int size = 255);

// The fixture on each engine the suite is instantiated with.
class ViewStoreTest : public ::testing::TestWithParam<SqlEngine>
{
protected:
    bool onServer() const { return GetParam() == SqlEngine::Postgres; }
    // A layout 231 with Info, Info1 and the blocks 1 to 4 (QUESTION, QUESTION, NAME, GENDER).
    std::unique_ptr<ViewStoreFixture> makeFixture();
};

} // namespace vendrel::test
