/*
 * Builds small SQLite databases for tests and reads back what stands in them. Each database helper
 * opens a connection of its own on the file it is given, so calls share nothing but the file. The
 * value file gets its tables from the value store itself and its rows from two prepared inserts;
 * statements can then be run on it, and its rows or raw bytes read. The two helpers that write
 * give their failure as text, empty when all went well.
 */
#include "ValueFileFixture.h"

#include "platform/db/Connection.h"
#include "reading/ReadSheetStores.h"
#include "support/DataDatabase.h"

#include <QFile>
#include <QSqlError>
#include <QSqlQuery>

namespace vendrel::test {

QString writeValueFile(const QString& file, qint64 sheet, qint64 test,
                       const std::vector<FixtureReading>& reads, bool withPictures)
{
    QString why;
    Connection db = Connection::openSqlite(file, &why, true, false);
    if (!db.isOpen()) return why;
    {
        // The tables must stand before the inserts below are prepared, as SQLite compiles a
        // statement against the tables it names. The store ends with this block.
        ValueDatabaseStore store(db, StoreTemplate{}, SheetPictureOptions{});
        if (Status made = store.ensureTables(); !made) return made.error().description;
    }
    QSqlQuery data(db.database());
    data.prepare(
        QStringLiteral("INSERT INTO TBLDATA (ID,SHEETID,FRMID,STN,STS,C1N,FILENM,READTIME,BLKNM,READVAL,"
                       "SHEETREADID) VALUES (?,?,?,?,?,?,?,'10:00',?,?,?)"));
    QSqlQuery photo(db.database());
    photo.prepare(QStringLiteral(
        "INSERT INTO TBLPHOTO (ID,SHEETID,FRMID,STN,STS,PICTYPE,PIC,SHEETREADID) VALUES (?,?,?,?,?,0,?,?)"));
    qint64 id = 0;
    qint64 readId = 0;
    for (const FixtureReading& r : reads) {
        // Reading numbers and row numbers run apart: without extra blocks the first reading has
        // IDs 1 to 4 with SHEETREADID 1, the second IDs 5 to 8 with SHEETREADID 2.
        ++readId;
        QStringList blocks{QStringLiteral("Info"), QStringLiteral("Info1"), QStringLiteral("1"),
                           QStringLiteral("2")};
        // Runs in step with blocks: the same index gives a block's name and its value. value()
        // gives an empty text where a reading has fewer than two values.
        QStringList values{r.form, QString::number(test), r.values.value(0), r.values.value(1)};
        for (const QString& extra : r.extraBlocks) {
            blocks << extra;
            values << r.form + QLatin1Char('-') + extra;
        }
        for (int b = 0; b < blocks.size(); ++b) {
            // Ten values for ten placeholders, in the order of the column list; READTIME is a
            // literal and takes none. STS holds the block's index here, but the test number in the
            // picture row.
            const QVariantList row{++id,
                                   sheet,
                                   r.form,
                                   r.stn,
                                   QString::number(b),
                                   test,
                                   r.form + QStringLiteral(".jpg"),
                                   blocks[b],
                                   values[b],
                                   readId};
            for (int i = 0; i < row.size(); ++i)
                data.bindValue(i, row[i]);
            if (!data.exec()) return data.lastError().text();
        }
        if (!withPictures) continue;
        const QVariantList row{readId,
                               sheet,
                               r.form,
                               r.stn,
                               QString::number(test),
                               QByteArray("pic-") + r.form.toUtf8() + '-' + QByteArray::number(r.stn),
                               readId};
        for (int i = 0; i < row.size(); ++i)
            photo.bindValue(i, row[i]);
        if (!photo.exec()) return photo.lastError().text();
    }
    // Both statements are reset before the close, since an active one can keep SQLite from closing
    // the file.
    data.finish();
    photo.finish();
    db.close();
    return {};
}

QByteArray fileBytes(const QString& file)
{
    QFile f(file);
    // A file that cannot be opened gives the same empty array as an empty file.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QString execInFile(const QString& file, const QStringList& statements)
{
    QString why;
    Connection db = Connection::openSqlite(file, &why, true, false);
    if (!db.isOpen()) return why;
    {
        // The query ends with this block, before the connection is closed.
        QSqlQuery q(db.database());
        for (const QString& sql : statements)
            if (!q.exec(sql)) {
                why = q.lastError().text() + QStringLiteral(" in ") + sql;
                // Later statements are not run; those before the failing one are not undone here.
                break;
            }
    }
    db.close();
    return why;
}

QStringList rowsInFile(const QString& file, const QString& sql)
{
    Connection db = Connection::openSqlite(file, nullptr, false, false);
    const QStringList rows = rowTexts(db, sql);
    db.close();
    return rows;
}

} // namespace vendrel::test
