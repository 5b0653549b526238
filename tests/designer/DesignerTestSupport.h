#pragma once

#include "core/Database.h"
#include "core/RunState.h"
#include "designer/DesignerSettings.h"
#include "designer/LayoutDocument.h"
#include "designer/ui/MessageBoxLayoutOperator.h"
#include "support/DataDatabase.h"
#include "support/EngineConnection.h"
#include "support/ScriptedMessages.h"

#include <QCryptographicHash>

#include <gtest/gtest.h>

namespace vendrel::test {

// A data database of either engine without layouts, with the message box
// answered from a script.
class DesignerDatabaseTest : public ::testing::TestWithParam<SqlEngine>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(data.ready()) << data.error.toStdString();
        ASSERT_TRUE(data.exec("DELETE FROM T600BLOCK"));
        ASSERT_TRUE(data.exec("DELETE FROM T600DESIGN"));
        ASSERT_TRUE(data.exec("DELETE FROM T600SHEET"));
    }
    // A stored layout row of the grid preset "A4 60x70" (37 x 42 cells).
    void addSheet(qint64 id, const QString& title = QStringLiteral("Stored"), int type = 1)
    {
        ASSERT_TRUE(
            data.exec("INSERT INTO T600SHEET(SHEETID,SHEETNM,BXWDTH,BXHGHT,SHTWD,SHTHT,BXDISTH,BXDISTV,"
                      "MAXBLOCK,SHEETTYPE,SHEETDPI) VALUES(?,?,70,70,37,42,60,70,0,?,'10,10,10,10;7,7;1')",
                      {id, title, type}));
    }
    void addBlock(qint64 sheet, int number, const QVariant& name, double boxX, double boxY, int hor, int ver,
                  int type, int shape = 0)
    {
        ASSERT_TRUE(
            data.exec("INSERT INTO T600BLOCK(SHEETID,BLOCKID,BLKNM,BOXX,BOXY,HOR,VER,BLOCKTYPE,SHAPE) "
                      "VALUES(?,?,?,?,?,?,?,?,?)",
                      {sheet, number, name, boxX, boxY, hor, ver, type, shape}));
    }
    void addSettingsRow(int kind, qint64 sheet, int id, const QString& name, const QString& descr)
    {
        ASSERT_TRUE(data.exec("INSERT INTO T000MASTER(ID,NAME,MSTID,CRIT1,CRIT2,CRIT3,CRIT4,CRIT5,DESCR) "
                              "VALUES(?,?,?,?,0,0,'r','e',?)",
                              {id, name, kind, double(sheet), descr}));
    }

    DataDatabase data{GetParam()};
    ScriptedMessages messages;
    MessageBoxLayoutOperator who;
};

// The data database as the designer window tests start it: no layouts, the
// site code 1234 and margins of 100 dots, which keep the corner marks clear
// of the paper's edge (a new database has 50, 50).
inline void prepareDesignerWindow(DataDatabase& data)
{
    ASSERT_TRUE(data.ready()) << data.error.toStdString();
    for (const char* table : {"T600BLOCK", "T600DESIGN", "T600SHEET"})
        ASSERT_TRUE(data.exec(QStringLiteral("DELETE FROM ") + QLatin1String(table)));
    runState().install.siteCode = QStringLiteral("1234");
    ASSERT_TRUE(data.exec("UPDATE T000MASTER SET DESCR='100,100' WHERE MSTID=602 AND ID=41"));
}

// An empty new layout of a preset with its grid at these margins, as if
// the index mark had been dropped there: tests that place elements by
// their page positions do not depend on where new layouts are put.
inline LayoutDocument presetLayoutAt(int presetCode, int marginLeft, int marginTop)
{
    LayoutDocument doc = newLayoutDocument(*pagePreset(presetCode), marginLeft, marginTop);
    doc.moveMargins(marginLeft, marginTop);
    doc.newSheetOptions = withMarginsItem(doc.newSheetOptions, marginLeft, marginTop);
    return doc;
}

// A block at a page position given in whole cells of the grid (from the
// grid's top-left corner).
inline DesignBlock blockAtCell(const LayoutDocument& doc, int index, const QString& title, int type,
                               int column, int row, int rows, int columns, int shape = 0)
{
    DesignBlock b;
    b.index = index;
    b.title = title;
    b.blockType = type;
    b.shape = shape;
    b.rows = rows;
    b.columns = columns;
    b.left = doc.geometry.marginLeft + column * double(doc.geometry.spacingX);
    b.top = doc.geometry.marginTop + row * double(doc.geometry.spacingY);
    return b;
}

// Every stored row of a layout in T600SHEET, T600BLOCK and T600DESIGN, each
// cell named, pictures by their digest: two saves that store the same
// layout give the same texts.
inline QStringList storedLayoutRows(const Connection& db, qint64 sheetId)
{
    QStringList out;
    for (const char* table : {"T600SHEET", "T600BLOCK", "T600DESIGN"}) {
        const bool elements = qstrcmp(table, "T600SHEET") != 0;
        auto rs = database().query(
            QStringLiteral("SELECT * FROM %1 WHERE SHEETID=? ORDER BY SHEETID%2")
                .arg(QLatin1String(table), elements ? QStringLiteral(",BLOCKTYPE,BLOCKID") : QString()),
            db, {sheetId});
        EXPECT_TRUE(rs.ok()) << table;
        if (!rs.ok()) return out;
        for (; !rs->eof(); rs->moveNext()) {
            QStringList cells;
            for (int i = 0; i < rs->fieldCount(); ++i) {
                const QVariant v = rs->value(i);
                QString text = v.isNull() ? QStringLiteral("<null>") : v.toString();
                if (v.typeId() == QMetaType::QByteArray)
                    text = QString::fromLatin1(
                        QCryptographicHash::hash(v.toByteArray(), QCryptographicHash::Sha1).toHex());
                cells << rs->fieldName(i).toUpper() + QLatin1Char('=') + text;
            }
            out << QLatin1String(table) + QLatin1Char(':') + cells.join(QLatin1Char('|'));
        }
    }
    return out;
}

} // namespace vendrel::test
