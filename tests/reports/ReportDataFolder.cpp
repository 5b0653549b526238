/*
 * Prepares the data database that report tests run on and, on request, keeps the PDFs they render.
 */
#include "ReportDataFolder.h"

#include "schema/BaseSchema.h"
#include "schema/SchemaUpgrader.h"

#include <QDir>
#include <QFile>
#include <QSqlQuery>

#include <gtest/gtest.h>

namespace vendrel::test {

void openUpgradedDataDatabase(TempProgramFolder& folder, Connection& db)
{
    db = Connection::openSqlite(folder.state().GDATAPATH + "DBOMR12.mdb", nullptr, true);
    ASSERT_TRUE(db.isOpen());
    // Without waiting for the disk the many schema statements run faster.
    QSqlQuery(db.database()).exec("PRAGMA synchronous=OFF");
    ASSERT_TRUE(schema::createBaseSchema(db).ok());
    // The upgrader is given no connection, so the run state must hold this one before upgrade() is
    // called.
    folder.state().dataConnection = db;
    schema::SchemaUpgrader upgrader;
    ASSERT_TRUE(upgrader.upgrade()) << upgrader.lastMessage().toStdString();
}

void keepReportForALook(const QString& pdf, const QString& name)
{
    const QString target = qEnvironmentVariable("VENDREL_KEEP_REPORTS");
    if (target.isEmpty()) return;
    QDir().mkpath(target);
    // QFile::copy does not overwrite, so an earlier copy has to go first.
    QFile::remove(target + "/" + name);
    QFile::copy(pdf, target + "/" + name);
}

} // namespace vendrel::test
