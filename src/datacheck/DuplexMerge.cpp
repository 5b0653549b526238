#include "datacheck/DuplexMerge.h"

#include "core/Database.h"
#include "core/ValueDatabaseFiles.h"
#include "datacheck/AttachedValueFile.h"
#include "layout/LayoutRepository.h"
#include "platform/db/SqlDialect.h"
#include "platform/db/TransactionGuard.h"

#include <QFileInfo>

#include <cmath>
#include <limits>

namespace vendrel {

namespace {

// A value database names a header block's rows by the block (Info, Info1,
// Info2 ...) and every other block's rows by its number, which is what the
// merge pairs.
const char* kNumericBlock = "BLKNM<>'' AND BLKNM NOT GLOB '*[^0-9]*'";

// The blocks a side's count holds: all but the form and test identifier
// blocks (Info, Info1, in any case); further header blocks (Info2 ...) are
// counted, though they have no numbered rows to pair.
Result<int> countedBlocks(const Connection& dataDb, qint64 sheet)
{
    auto blocks = LayoutRepository(dataDb).blocks(sheet);
    if (!blocks) return blocks.error();
    int n = 0;
    for (const LayoutBlock& block : *blocks)
        if (!block.name.isNull() && block.name.compare(QLatin1String("Info"), Qt::CaseInsensitive) != 0 &&
            block.name.compare(QLatin1String("Info1"), Qt::CaseInsensitive) != 0)
            ++n;
    return n;
}

// The three tests of one side's value database; nothing when it will do.
std::optional<MergeOutcome> checkSide(const QString& file, const char* side, Connection* db)
{
    const QString name = QLatin1String(side);
    if (!QFileInfo(file).isFile())
        return MergeOutcome::refusedPlain(name + QStringLiteral(" SHEET READ DATA NOT FOUND!"));
    if (openValueFile(file, db) != ValueFileState::Usable)
        return MergeOutcome::refusedPlain(name + QStringLiteral(" SHEET READ DATA NOT VALID!"));
    auto firstBlockRows = numberOf(*db, QStringLiteral("SELECT COUNT(*) FROM TBLDATA WHERE BLKNM='1'"));
    if (!firstBlockRows) return MergeOutcome::failed(firstBlockRows.error());
    if (*firstBlockRows == 0)
        return MergeOutcome::refusedPlain(name + QStringLiteral(" SHEET RECORDS NOT FOUND!"));
    return std::nullopt;
}

} // namespace

std::optional<int> startingBlockOfAnswer(const QString& answer)
{
    const double value = std::nearbyint(std::fabs(SqlDialect::leadingNumberSkippingBlanks(answer)));
    if (!(value >= 1) || value > double(std::numeric_limits<int>::max())) return std::nullopt;
    return int(value);
}

Result<DuplexBlockCounts> duplexBlockCounts(const Connection& dataDb, qint64 firstSheet)
{
    auto first = countedBlocks(dataDb, firstSheet);
    if (!first) return first.error();
    auto second = countedBlocks(dataDb, firstSheet + 1);
    if (!second) return second.error();
    return DuplexBlockCounts{*first, *second};
}

MergeOutcome mergeDuplexSides(const DuplexMergeRequest& request)
{
    const qint64 shift = qint64(request.startingBlock) - 1;
    if (request.blocks.first < request.blocks.second + shift)
        return MergeOutcome::refusedPlain(
            QStringLiteral("SECOND SHEET BLOCKS ARE MORE THAN FIRST SHEET STARTING BLOCK NO.!"));
    const auto fileOf = [&](qint64 sheet) {
        return valueDatabaseFile(request.dataFolder, sheetValueDatabaseName(sheet));
    };
    const QString secondFile = fileOf(request.firstSheet + 1);
    Connection first;
    if (auto stop = checkSide(fileOf(request.firstSheet), "FIRST", &first)) return *stop;
    {
        Connection second;
        auto stop = checkSide(secondFile, "SECOND", &second);
        second.close();
        if (stop) return *stop;
    }

    AttachedValueFile attached(first, secondFile, QStringLiteral("duplexsecond"));
    if (!attached.status()) return MergeOutcome::failed(attached.status().error());
    TransactionGuard guard(first, TransactionMode::Immediate);
    if (!guard.active()) return MergeOutcome::failed(guard.error());
    // The second side's rows are copied whole into the scratch table
    // TBLDATA2 of the first side (a copy an interrupted run left there goes
    // first) and paired from there; the scratch table goes again at the end.
    const QString numeric = QLatin1String(kNumericBlock);
    const auto on = [&](const char* table) {
        QString qualified = numeric;
        return qualified.replace(QStringLiteral("BLKNM"), QLatin1String(table) + QStringLiteral(".BLKNM"));
    };
    const QString statements[] = {
        QStringLiteral("DROP TABLE IF EXISTS main.TBLDATA2"),
        QStringLiteral("CREATE TABLE main.TBLDATA2 AS SELECT * FROM duplexsecond.TBLDATA"),
        QStringLiteral("CREATE INDEX main.TBLDATA2_PAIR ON TBLDATA2 (FRMID, STN)"),
        QStringLiteral("UPDATE main.TBLDATA SET READVAL=T2.READVAL FROM main.TBLDATA2 AS T2 WHERE "
                       "T2.FRMID=TBLDATA.FRMID AND T2.STN=TBLDATA.STN AND "
                       "CAST(TBLDATA.BLKNM AS INTEGER)=CAST(T2.BLKNM AS INTEGER)+%1 AND %2 AND %3")
            .arg(shift)
            .arg(on("T2"), on("TBLDATA")),
        QStringLiteral("DROP TABLE main.TBLDATA2"),
    };
    for (const QString& sql : statements)
        if (Status st = database().executeDirect(sql, first); !st) return MergeOutcome::failed(st.error());
    if (!guard.commit()) return MergeOutcome::failed(guard.error());
    return MergeOutcome::done();
}

} // namespace vendrel
