#pragma once

#include "platform/Error.h"
#include "platform/ProgressObserver.h"
#include "platform/db/Connection.h"

#include <QList>
#include <QString>

// The upload package of a calculated test: OMR_UPLOAD_DATA.mdb (an SQLite
// file, as every .mdb the program writes) with the test's definition, key,
// marking schemes, linked questions, subjects and topic tags, its
// candidates and its read values, zipped as OMR_UPLOAD_DATA.zip for the
// result server. After the upload the test's local read data and results
// can be cleared.
namespace vendrel::online {

inline const QString UploadPackageFile = QStringLiteral("OMR_UPLOAD_DATA.mdb");
inline const QString UploadPackageZip = QStringLiteral("OMR_UPLOAD_DATA.zip");

// The error number of a request none of whose tests has calculated rows.
inline constexpr int NoCalculatedTestData = 1129;
// The error number of a package file that could not be made.
inline constexpr int PackageNotCreated = 1171;

// The tests whose value database holds calculated rows of theirs (a read
// block with its result and mark), in the order given.
Result<QList<qint64>> calculatedTests(const Connection& db, const QString& dataFolder,
                                      const QList<qint64>& testIds);

struct UploadPackageRequest
{
    QList<qint64> testIds;     // the ticked tests
    bool seriesTicked = false; // value rows renumbered into the first test's table
    int rankPattern = 0;       // program setting 29 as a byte, kept as RankPattern
    QString dataFolder;        // ends with "/"
};

struct UploadPackage
{
    QList<qint64> tests;  // the calculated tests it holds
    QString databaseFile; // the .mdb
    QString zipFile;      // the .zip; empty when zipping failed
    Status zipFailure;
};

// Builds the package in the data folder under a temporary name and gives
// it its name only once it is complete and compacted; any older package
// and zip go first, so a failure leaves neither. The tables are copied
// through ATTACH of the data database file (of a server data database,
// of a staging copy of the rows the package needs). Fails with
// NoCalculatedTestData when no ticked test has calculated rows.
Result<UploadPackage> buildUploadPackage(const Connection& db, const UploadPackageRequest& request,
                                         ProgressObserver* steps = nullptr);

// Removes an uploaded test's local data: its read rows in its value
// database and in the data database's TBLDATA, and its results
// (T601DATA). Each database changes in one transaction, the value database
// first; a value database left without rows is deleted. A test without a
// value database is left alone.
Status clearLocalTestData(const Connection& db, const QString& dataFolder, qint64 testId);

} // namespace vendrel::online
