/*
 * Builds the member data that the candidate tests read, either in a database the caller has opened
 * or in a new one on the test server. The server path picks a site code, creates the database
 * through an admin connection, then reconnects to it and runs the same fill as for a file. The SQL
 * therefore has to suit both SQLite and PostgreSQL.
 */
#include "MemberTestDatabase.h"

#include "candidates/MemberFetch.h"
#include "support/PgServer.h"

#include <QFile>
#include <QRandomGenerator>
#include <QSqlError>
#include <QSqlQuery>

#include <gtest/gtest.h>

namespace vendrel::test {

// The member tables as the sibling product keeps them, with two branches,
// class rows of MSTID 243 and members of both modules.
void fillMemberDatabase(const Connection& db)
{
    // Order matters: the tables come before their rows. Mira's class 99 matches no class row,
    // unlike the 7 and 8 of the others.
    const char* statements[] = {
        "CREATE TABLE T000MASTER (ID INTEGER, NAME VARCHAR(100), MSTID INTEGER, CRIT1 DOUBLE PRECISION, "
        "CRIT2 DOUBLE PRECISION, CRIT3 DOUBLE PRECISION, CRIT4 VARCHAR(255), CRIT5 VARCHAR(255), "
        "CRIT6 VARCHAR(255), DESCR TEXT)",
        "CREATE TABLE T007MEMBER (MID INTEGER, REFID INTEGER, MODID INTEGER, MEMTYPID INTEGER, STATUSID "
        "INTEGER, "
        "NAME VARCHAR(100), FNM VARCHAR(100), MCODE VARCHAR(20), PH1 VARCHAR(20), PH2 VARCHAR(20), C3N "
        "INTEGER)",
        "INSERT INTO T000MASTER (ID, NAME, MSTID) VALUES (1, 'West Campus', 100), (2, 'East Campus', 100)",
        "INSERT INTO T000MASTER (ID, NAME, MSTID) VALUES (7, 'Grade 7', 243), (8, 'Grade 8', 243)",
        // REFID, MODID, branch, status, name, father, roll, phone, class
        "INSERT INTO T007MEMBER VALUES (11, 6, 2, 1, 6, 'Ravi', 'Om', 'R6', '600', '', 7), "
        "(12, 2, 2, 2, 1, 'Asha', 'Dev', 'R2', '200', '', 8), "
        "(13, 4, 2, 1, 3, 'Tara', 'Raj', 'R4', '400', '', 7), "
        "(14, 1, 2, 2, 4, 'Mira', 'Ajay', 'R1', '100', '', 99), "
        "(15, 21, 1, 1, 2, 'Kiran', 'Ved', 'E1', '210', '', 7), "
        "(16, 22, 1, 1, 4, 'Nila', 'Sam', 'E2', '220', '', 8)",
    };
    for (const char* sql : statements) {
        QSqlQuery q(db.database());
        ASSERT_TRUE(q.exec(QString::fromLatin1(sql))) << sql << ": " << q.lastError().text().toStdString();
    }
}

void writeAccessLookalike(const QString& file)
{
    QFile fake(file);
    ASSERT_TRUE(fake.open(QIODevice::WriteOnly));
    QByteArray page(4096, '\0');
    // The length is explicit because the header holds NUL bytes: 4 bytes plus 15 letters make 19.
    page.replace(0, 19, QByteArray("\x00\x01\x00\x00Standard Jet DB", 19));
    fake.write(page);
}

QString createMemberServerDatabase()
{
    PgServer& pg = PgServer::instance();
    // bounded() excludes its limit, so codes run from 100000 to 899999, six digits each.
    const QString siteCode = QString::number(100000 + QRandomGenerator::global()->bounded(800000));
    Connection admin = pg.connect(QStringLiteral("postgres"));
    EXPECT_TRUE(admin.isOpen());
    {
        // The inner scope destroys the query before its connection is closed.
        QSqlQuery create(admin.database());
        // Quoting keeps the name's capitals, which PostgreSQL would otherwise fold to lower case.
        const bool made = create.exec(
            QStringLiteral("CREATE DATABASE \"%1\"").arg(candidates::memberDatabaseName(siteCode)));
        EXPECT_TRUE(made) << create.lastError().text().toStdString();
        if (!made) return {};
    }
    admin.close();
    Connection members = pg.connect(candidates::memberDatabaseName(siteCode));
    EXPECT_TRUE(members.isOpen());
    fillMemberDatabase(members);
    members.close();
    return siteCode;
}

} // namespace vendrel::test
