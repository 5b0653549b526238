#include "datacheck/ReadDataMerge.h"

#include "core/Database.h"
#include "core/ValueDatabaseFiles.h"
#include "datacheck/AttachedValueFile.h"
#include "platform/RegularFile.h"
#include "platform/db/FileUseLock.h"
#include "platform/db/OutsideDatabase.h"
#include "platform/db/TransactionGuard.h"

#include <QFile>
#include <QFileInfo>

namespace vendrel {

namespace {

// The messages that name the two files, as each kind words them.
struct FileTexts
{
    std::pair<int, const char*> sourceUnopenable, sourceInvalid, sourceEmpty;
    std::pair<int, const char*> destinationUnopenable, destinationInvalid;
};

const FileTexts& textsOf(ReadDataMergeKind kind)
{
    static const FileTexts tests{{1249, "Unable to open source test value file!"},
                                 {1201, "Invalid source test value file"},
                                 {1210, "No records found in source test value file!"},
                                 {1247, "Unable to open destination test value file!"},
                                 {1197, "Invalid destination test value file"}};
    static const FileTexts files{{1248, "Unable to open source file!"},
                                 {1200, "Invalid source file"},
                                 {1209, "No records found in source file!"},
                                 {1246, "Unable to open destination file!"},
                                 {1196, "Invalid destination file"}};
    return kind == ReadDataMergeKind::TestToTest ? tests : files;
}

MergeOutcome refuse(const std::pair<int, const char*>& text)
{
    return MergeOutcome::refused(text.first, QLatin1String(text.second));
}

// What a value database's rows say about it: how many sheet and block
// pairs it holds, and the sheet of its newest row.
struct BlockSignature
{
    qint64 blocks = 0;
    qint64 newestSheet = 0;
};

// The layouts (SHEETID) a value database's rows were read on.
Result<QList<qint64>> sheetsOf(const Connection& db)
{
    auto rs = database().query(QStringLiteral("SELECT DISTINCT SHEETID FROM TBLDATA ORDER BY SHEETID"), db);
    if (!rs) return rs.error();
    QList<qint64> sheets;
    for (; !rs->eof(); rs->moveNext())
        sheets << rs->value(0).toLongLong();
    return sheets;
}

Result<BlockSignature> signatureOf(const Connection& db)
{
    BlockSignature s;
    auto blocks =
        numberOf(db, QStringLiteral("SELECT COUNT(*) FROM (SELECT DISTINCT SHEETID, BLKNM FROM TBLDATA)"));
    if (!blocks) return blocks.error();
    s.blocks = *blocks;
    auto sheet = numberOf(db, QStringLiteral("SELECT SHEETID FROM TBLDATA ORDER BY ID DESC LIMIT 1"));
    if (!sheet) return sheet.error();
    s.newestSheet = *sheet;
    return s;
}

Result<bool> hasTable(const Connection& db, const QString& schema, const char* table)
{
    auto n = numberOf(
        db, QStringLiteral("SELECT COUNT(*) FROM %1.sqlite_master WHERE type='table' AND name=?").arg(schema),
        {QLatin1String(table)});
    if (!n) return n.error();
    return *n > 0;
}

// The copy of the source's rows into the open destination, in one
// transaction. A copy of a form that the destination's table already holds
// arrives with its STN raised by 900; the others keep theirs. The test kinds
// copy the values only, each with the destination's sheet and test; the
// file kind also copies the pictures when both files have a picture table,
// marked by the forms of the destination's picture table and numbered after
// its highest picture ID. Copied readings are numbered after the highest
// reading number the destination holds (values or pictures), so that no
// copy joins a reading of the destination and each copied picture stays
// with its copied values.
MergeOutcome copyRows(Connection& destination, const QString& sourceFile, ReadDataMergeKind kind,
                      std::optional<MergeTestChoice> intoTest)
{
    const QString schema = QStringLiteral("mergesource");
    AttachedValueFile source(destination, sourceFile, schema);
    if (!source.status()) return MergeOutcome::failed(source.status().error());
    bool copyPictures = false;
    if (kind == ReadDataMergeKind::FileToFile) {
        auto sourcePhotos = hasTable(destination, schema, "TBLPHOTO");
        if (!sourcePhotos) return MergeOutcome::failed(sourcePhotos.error());
        copyPictures = *sourcePhotos;
    }

    auto destinationPhotos = hasTable(destination, QStringLiteral("main"), "TBLPHOTO");
    if (!destinationPhotos) return MergeOutcome::failed(destinationPhotos.error());
    copyPictures = copyPictures && *destinationPhotos;

    TransactionGuard guard(destination, TransactionMode::Immediate);
    if (!guard.active()) return MergeOutcome::failed(guard.error());
    auto idOffset = numberOf(destination, QStringLiteral("SELECT COALESCE(MAX(ID),0) FROM main.TBLDATA"));
    auto readOffset =
        numberOf(destination,
                 *destinationPhotos
                     ? QStringLiteral("SELECT MAX(COALESCE((SELECT MAX(SHEETREADID) FROM main.TBLDATA),0),"
                                      "COALESCE((SELECT MAX(SHEETREADID) FROM main.TBLPHOTO),0))")
                     : QStringLiteral("SELECT COALESCE(MAX(SHEETREADID),0) FROM main.TBLDATA"));
    auto photoOffset =
        copyPictures ? numberOf(destination, QStringLiteral("SELECT COALESCE(MAX(ID),0) FROM main.TBLPHOTO"))
                     : Result<qint64>(0);
    for (const auto* r : {&idOffset, &readOffset, &photoOffset})
        if (!*r) return MergeOutcome::failed(r->error());

    // A copy of a form that the destination's table holds is raised by 900
    // above the destination's copies of that form: the first merge gives
    // STN + 900; the same rows merged again go to + 1800, since two reads of
    // one form may not share a repeat index. The raise is read from the
    // table as it was: SQLite reads the whole selection before it inserts
    // into a table that the selection reads.
    const auto raised = [&schema](const char* table) {
        return QStringLiteral("WITH raise AS (SELECT FRMID, 900*(1+COALESCE(MAX(STN),0)/900) AS R FROM "
                              "main.%1 GROUP BY FRMID) %3 SELECT %4 FROM %2.%1 s LEFT JOIN raise r ON "
                              "r.FRMID=s.FRMID ORDER BY s.ID")
            .arg(QLatin1String(table), schema);
    };
    const QString raisedStn = QStringLiteral("s.STN+COALESCE(r.R,0)");
    if (copyPictures) {
        const QString sql =
            raised("TBLPHOTO")
                .arg(QStringLiteral(
                         "INSERT INTO main.TBLPHOTO (ID,SHEETID,FRMID,STN,STS,PICTYPE,PIC,SHEETREADID)"),
                     QStringLiteral("s.ID+?,s.SHEETID,s.FRMID,%1,s.STS,s.PICTYPE,s.PIC,s.SHEETREADID+?")
                         .arg(raisedStn));
        if (Status st = database().executeDirect(sql, destination, {*photoOffset, *readOffset}); !st)
            return MergeOutcome::failed(st.error());
    }
    const bool retarget = intoTest.has_value();
    QVariantList params{*idOffset};
    if (retarget) params << intoTest->sheetId << intoTest->testId;
    params << *readOffset;
    const QString sql = raised("TBLDATA").arg(
        QStringLiteral("INSERT INTO main.TBLDATA (ID,SHEETID,FRMID,STN,STS,C1N,C1S,C2N,C2S,C3N,C3S,"
                       "FILENM,READTIME,BLKNM,READVAL,SHEETREADID)"),
        QStringLiteral("s.ID+?,%1,s.FRMID,%2,s.STS,%3,s.C1S,s.C2N,s.C2S,s.C3N,s.C3S,s.FILENM,"
                       "s.READTIME,s.BLKNM,s.READVAL,s.SHEETREADID+?")
            .arg(retarget ? QStringLiteral("?") : QStringLiteral("s.SHEETID"), raisedStn,
                 retarget ? QStringLiteral("?") : QStringLiteral("s.C1N")));
    if (Status st = database().executeDirect(sql, destination, params); !st)
        return MergeOutcome::failed(st.error());
    if (!guard.commit()) return MergeOutcome::failed(guard.error());
    return MergeOutcome::done();
}

// A test without a value database: a copy of the source with the test set,
// which takes the final name only when whole.
MergeOutcome copyAsTestFile(const QString& sourceFile, const QString& destinationFile,
                            const MergeTestChoice& test, const FileTexts& texts)
{
    const QString scratch = destinationFile + QStringLiteral(".merging");
    QFile::remove(scratch);
    QFile source(sourceFile);
    if (!source.copy(scratch))
        return MergeOutcome::failed(Error(
            -1,
            QStringLiteral("%1 cannot be copied to %2: %3").arg(sourceFile, scratch, source.errorString())));
    MergeOutcome outcome;
    {
        Connection copy;
        if (openValueFile(scratch, &copy) != ValueFileState::Usable) {
            copy.close();
            QFile::remove(scratch);
            QFile::remove(FileUseLock::companionOf(scratch));
            return refuse(texts.destinationUnopenable);
        }
        outcome = [&] {
            TransactionGuard guard(copy);
            if (!guard.active()) return MergeOutcome::failed(guard.error());
            if (Status st =
                    database().executeDirect(QStringLiteral("UPDATE TBLDATA SET C1N=?"), copy, {test.testId});
                !st)
                return MergeOutcome::failed(st.error());
            if (!guard.commit()) return MergeOutcome::failed(guard.error());
            return MergeOutcome::done();
        }();
        copy.close();
    }
    // Opening the copy marked it in use through a companion file; nobody
    // else ever opened the scratch name, so the companion goes with it.
    QFile::remove(FileUseLock::companionOf(scratch));
    if (outcome.isDone() && !QFile::rename(scratch, destinationFile))
        outcome = MergeOutcome::failed(
            Error(-1, QStringLiteral("%1 cannot be renamed to %2.").arg(scratch, destinationFile)));
    if (!outcome.isDone()) QFile::remove(scratch);
    return outcome;
}

} // namespace

QString testValueFile(const QString& dataFolder, const MergeTestChoice& test)
{
    return valueDatabaseFile(dataFolder, testValueDatabaseName(test.sheetId, test.testId));
}

MergeOutcome mergeReadData(const ReadDataMergeRequest& request)
{
    const ReadDataMergeKind kind = request.kind;
    const FileTexts& texts = textsOf(kind);
    const QString sameFiles = QStringLiteral("Source and Destination files are same!");
    QString sourceFile;
    QString destinationFile;
    if (kind == ReadDataMergeKind::TestToTest) {
        if (!request.sourceTest) return MergeOutcome::refused(1231, QStringLiteral("Select Source Test!"));
        if (!request.destinationTest)
            return MergeOutcome::refused(1217, QStringLiteral("Select destination test!"));
        if (request.sourceTest->testId == request.destinationTest->testId)
            return MergeOutcome::refused(1242,
                                         QStringLiteral("Source and Destination Test Can not be same!"));
        if (request.sourceTest->sheetId != request.destinationTest->sheetId)
            return MergeOutcome::refused(1239, QStringLiteral("Sheets are not same!"));
        sourceFile = testValueFile(request.dataFolder, *request.sourceTest);
    } else {
        if (request.sourceFile.isEmpty())
            return MergeOutcome::refused(1229, QStringLiteral("Select source file!"));
        sourceFile = request.sourceFile;
    }
    if (kind == ReadDataMergeKind::FileToFile) {
        if (request.destinationFile.isEmpty())
            return MergeOutcome::refused(1499, QStringLiteral("Select destination file!"));
        destinationFile = request.destinationFile;
    } else {
        if (!request.destinationTest)
            return MergeOutcome::refused(1217, QStringLiteral("Select destination test!"));
        destinationFile = testValueFile(request.dataFolder, *request.destinationTest);
    }
    if (sourceFile == destinationFile || isSameFile(sourceFile, destinationFile))
        return MergeOutcome::refused(1241, sameFiles);

    // The source is only read: a copy of it is, so that the file and its
    // companions stay as they are and nothing is left beside it.
    OutsideDatabaseCopy sourceCopy;
    QString sourceRead = sourceFile;
    if (fileKindOf(sourceFile) != FileKind::Missing) {
        const Result<QString> copied = sourceCopy.make(sourceFile);
        if (!copied) return refuse(texts.sourceUnopenable);
        sourceRead = *copied;
    }
    Connection source;
    const ValueFileState sourceState = openValueFile(sourceRead, &source);
    if (sourceState == ValueFileState::Unopenable) return refuse(texts.sourceUnopenable);
    Connection destination;
    const bool destinationExists = QFileInfo::exists(destinationFile);
    ValueFileState destinationState = ValueFileState::Unopenable;
    if (kind == ReadDataMergeKind::FileToFile) {
        destinationState = openValueFile(destinationFile, &destination);
        if (destinationState == ValueFileState::Unopenable) return refuse(texts.destinationUnopenable);
    }
    if (sourceState != ValueFileState::Usable) return refuse(texts.sourceInvalid);
    if (kind == ReadDataMergeKind::FileToFile && destinationState != ValueFileState::Usable)
        return refuse(texts.destinationInvalid);
    auto sourceSignature = signatureOf(source);
    auto sourceSheets = sheetsOf(source);
    source.close();
    if (!sourceSignature) return MergeOutcome::failed(sourceSignature.error());
    if (!sourceSheets) return MergeOutcome::failed(sourceSheets.error());
    if (sourceSignature->blocks == 0) return refuse(texts.sourceEmpty);
    // A file read on another layout would become the test's on its layout
    // (the copies take the test's sheet), whether or not the test has read
    // data yet.
    if (kind == ReadDataMergeKind::FileToTest)
        for (const qint64 sheet : *sourceSheets)
            if (sheet != request.destinationTest->sheetId)
                return MergeOutcome::refused(1239, QStringLiteral("Sheets are not same!"));

    std::optional<MergeTestChoice> intoTest;
    if (kind != ReadDataMergeKind::FileToFile) {
        intoTest = request.destinationTest;
        if (!destinationExists) return copyAsTestFile(sourceRead, destinationFile, *intoTest, texts);
        destinationState = openValueFile(destinationFile, &destination);
        if (destinationState == ValueFileState::Unopenable) return refuse(texts.destinationUnopenable);
        if (destinationState != ValueFileState::Usable) return refuse(texts.destinationInvalid);
    }
    auto destinationSignature = signatureOf(destination);
    if (!destinationSignature) return MergeOutcome::failed(destinationSignature.error());
    if (kind == ReadDataMergeKind::FileToFile) {
        if (destinationSignature->blocks == 0)
            return MergeOutcome::refused(1208, QStringLiteral("No records found in Destination file!"));
    } else if (destinationSignature->blocks > 0 && destinationSignature->blocks != sourceSignature->blocks) {
        return MergeOutcome::refused(1211, QStringLiteral("Question/Block count not match!"));
    }
    if (destinationSignature->blocks > 0 && destinationSignature->newestSheet != sourceSignature->newestSheet)
        return MergeOutcome::refused(1239, QStringLiteral("Sheets are not same!"));
    return copyRows(destination, sourceRead, kind, intoTest);
}

} // namespace vendrel
