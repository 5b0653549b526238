#pragma once

#include "datacheck/ValueStoreAccess.h"
#include "platform/db/Connection.h"

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

namespace vendrel::test {

// Five reads of a sheet (231 unless said) for test 12, written by the reading station's own
// stores: a value database (SQLite) or the server's read-data tables under
// the suffix "_231(12)". Each read was made from dataFolder + "scans/" +
// form + ".jpg". Per read (form / repeat), read identifiers 1 to 5:
//   read  Info   Info1  1(Q)  2(Q)  3 NAME    4 GENDER
//   1     1001   12     A     BD    O'NE      M
//   2     1001/1 12     ""    C     K         M
//   3     1002   12     B     D     "A B"     F
//   4     99999  12     C     ""    L         ""
//   5     1003   12     D     A     "A   B"   MF
struct ReadStoreFixture
{
    static constexpr qint64 Sheet = 231;
    static constexpr qint64 Test = 12;

    // The value database is made in dataFolder when given (else in a folder
    // of its own), the server tables under "_" sheet "(12)".
    explicit ReadStoreFixture(SqlEngine engine, qint64 sheet = Sheet, const QString& dataFolder = {});

    // The filled store, as the data window opens it.
    OpenedValueStore store;
    // The registered candidates 1001, 1002, 1003 and one row without an
    // identifier, and an empty T000MASTER: a database of its own for the
    // SQLite store, the server itself for the server store.
    Connection registered;
    QString error;
    QString dataFolder;
    QString serverDatabase; // the server's database, or empty

private:
    std::unique_ptr<QTemporaryDir> m_dir;
};

} // namespace vendrel::test
