#pragma once

#include "platform/Error.h"
#include "platform/db/BulkStatement.h"
#include "platform/db/Connection.h"
#include "platform/db/TransactionGuard.h"
#include "reading/SheetPictures.h"
#include "reading/SheetStore.h"
#include "recognition/ReadingTemplate.h"

#include <QString>

#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace vendrel {

// What the stores take from the reading template: the rows of each page and
// which header blocks the front page holds (its duplex header flags).
struct StoreTemplate
{
    qint64 firstSheetId = 0;
    bool duplex = false; // DUPLEX was ticked when the template was built
    std::vector<TemplateRow> rows;

    static StoreTemplate from(const ReadingTemplate& readingTemplate, bool duplex);
    std::vector<TemplateRow> rowsOfPage(qint64 sheetId) const;
};

// The common course of storing one sheet: in one transaction, the value
// rows, then the pictures (files first, under temporary names renamed when
// complete; then their rows). A sheet that fails anywhere leaves neither a
// row nor a picture file: the transaction is rolled back and the files
// written for it are removed. The error names what failed.
class TransactionalSheetStore : public SheetStore
{
public:
    Result<qint64> storeSheet(const ReadSheet& sheet) final;
    QString lastStoredFormId() const final { return m_lastFormId; }
    bool needsWorkingImage() const final { return m_images.anything(); }
    bool canGroupSheets() const final { return !m_images.anything(); }
    Status beginGroup() final;
    Status commitGroup() final;

    // The picture files the last stored sheet left in the picture folder.
    const QStringList& lastPictureFiles() const { return m_lastFiles; }
    // Makes the store's tables when missing (storeSheet does it before its first sheet).
    virtual Status ensureTables() = 0;

protected:
    TransactionalSheetStore(Connection db, StoreTemplate storeTemplate, SheetPictureOptions images);
    Result<qint64> storeWhole(const ReadSheet& sheet);
    // The store's tables made once, before the first sheet or group.
    Status tablesReady();
    // A failure the next sheet would meet too: a full disk, a store that
    // is gone or cannot be written.
    bool failureWillRepeat(const Error& failure) const;
    // The failure as SheetStoreUnusable, a lost server named as such.
    Error unusable(const Error& failure) const;
    // Writes the sheet's value rows; the read number.
    virtual Result<qint64> writeValues(const ReadSheet& sheet, const std::vector<TemplateRow>& rows) = 0;
    virtual Status writePictureRows(const ReadSheet& sheet, qint64 readNumber,
                                    const std::vector<SheetPicture>& pictures) = 0;
    // The next automatic form number, read inside the open transaction.
    virtual Result<QString> nextFormNumberInTransaction(qint64 lowest) = 0;

    // The value of a template row as read ("" when it has none), at most 255 characters.
    static QString valueOf(const ReadSheet& sheet, const TemplateRow& row);
    // The current local date and time as the stores write it (READTIME).
    static QString readTime();
    // The statement prepared once for the store's connection and run for
    // every row of every sheet, inside the sheet's one transaction.
    BulkStatement& statement(const QString& sql);
    // Rows inserted a few hundred a statement: `insert` names the table and
    // columns, `rowValues` is one row's "(?,?,…)".
    Status insertRows(const QString& insert, const QString& rowValues, const std::vector<QVariantList>& rows);
    // One more than the number a "SELECT MAX(...)" statement gives; 1 when
    // it gives none.
    Result<qint64> nextNumber(const QString& maximumSql);

    Connection m_db;
    StoreTemplate m_template;
    SheetPictureOptions m_images;

private:
    bool m_tablesReady = false;
    std::optional<TransactionGuard> m_group; // the open group's transaction
    QStringList m_lastFiles;
    QString m_lastFormId;
    std::map<QString, std::unique_ptr<BulkStatement>> m_statements;
};

// The per-batch value database (an SQLite file, or the data database of a
// reading station): TBLDATA rows per read block, TBLPHOTO rows per picture.
class ValueDatabaseStore : public TransactionalSheetStore
{
public:
    ValueDatabaseStore(Connection valueDb, StoreTemplate storeTemplate, SheetPictureOptions images);
    // TBLDATA and TBLPHOTO when missing; SHEETREADID added to older tables.
    Status ensureTables() override;

protected:
    Result<qint64> writeValues(const ReadSheet& sheet, const std::vector<TemplateRow>& rows) override;
    Status writePictureRows(const ReadSheet& sheet, qint64 readNumber,
                            const std::vector<SheetPicture>& pictures) override;
    Result<QString> nextFormNumberInTransaction(qint64 lowest) override;
};

// The server's read-data tables TBLDATA, TBLVALUES and TBLPHOTOS under the
// batch's suffix ("_" sheet [ "(" test ")" | "_" series ]); in online-test
// mode also the online-test rows T6004DATA and T6005VALUES.
struct ServerStoreOptions
{
    QString suffix;
    bool onlineTest = false; // answer sheets, reading store on the server, setting 57 first number 2
};

class ServerSheetStore : public TransactionalSheetStore
{
public:
    ServerSheetStore(Connection serverDb, StoreTemplate storeTemplate, SheetPictureOptions images,
                     ServerStoreOptions options);
    // The three read-data tables under the suffix (a suffix that is no safe
    // name is refused), and in online-test mode the online-test tables.
    Status ensureTables() override;

protected:
    Result<qint64> writeValues(const ReadSheet& sheet, const std::vector<TemplateRow>& rows) override;
    Status writePictureRows(const ReadSheet& sheet, qint64 readNumber,
                            const std::vector<SheetPicture>& pictures) override;
    Result<QString> nextFormNumberInTransaction(qint64 lowest) override;

private:
    Status writeOnlineTestRows(const QString& formId, qint64 testId, qint64 readNumber);
    QString table(const char* base) const;
    ServerStoreOptions m_options;
};

} // namespace vendrel
