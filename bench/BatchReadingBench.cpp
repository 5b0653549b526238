// A whole reading batch: 500 generated 300-dpi forms of the built-in layout
// 231 (grey JPEG, quality 85) loaded, read, stored into an SQLite value
// database (one transaction per sheet, one TBLDATA row per value) and
// renamed by their read identifier. Reports sheets per minute, the share of
// the time spent outside loading and the sheet reader (storing, renaming,
// logging), and the peak resident memory after 50 sheets and at the end,
// which should be the same.

#include "layout/BuiltInLayouts.h"
#include "layout/SheetImage.h"
#include "platform/db/Connection.h"
#include "platform/db/TransactionGuard.h"
#include "platform/image/ImageLoader.h"
#include "platform/image/ImageWriter.h"
#include "platform/image/RasterConversion.h"
#include "reading/BatchReader.h"
#include "reading/DuplexPairMove.h"

#include <benchmark/benchmark.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <cstdio>

using namespace vendrel;

namespace {

constexpr int kSheets = 500;
constexpr int kDistinct = 10;

ReadingTemplate builtInTemplate(int sheetId)
{
    TemplateSource src;
    src.readerType = ReaderType::Forms;
    auto sheets = BuiltInLayouts::sheetRows(sheetId);
    for (sheets->moveFirst(); !sheets->eof(); sheets->moveNext()) {
        SheetRow r;
        r.sheetId = sheets->value("SheetID").toLongLong();
        r.sheetName = sheets->value("SheetNm").toString();
        r.bubbleWidth = sheets->value("BxWdth").toDouble();
        r.bubbleHeight = sheets->value("BxHght").toDouble();
        r.gridColumns = sheets->value("ShtWd").toInt();
        r.gridRows = sheets->value("ShtHt").toInt();
        r.spacingH = sheets->value("BxDistH").toDouble();
        r.spacingV = sheets->value("BxDistV").toDouble();
        r.sheetDpi = sheets->value("SheetDPI").toString();
        src.sheets.push_back(r);
    }
    auto blocks = BuiltInLayouts::blockRows(QString::number(sheetId));
    for (blocks->moveFirst(); !blocks->eof(); blocks->moveNext()) {
        BlockRow b;
        b.sheetId = blocks->value("SheetID").toLongLong();
        b.blockId = blocks->value("BlockID").toInt();
        b.name = blocks->value("BLKNM").toString();
        b.boxX = blocks->value("BoxX").toInt();
        b.boxY = blocks->value("BoxY").toInt();
        b.hor = blocks->value("Hor").toInt();
        b.ver = blocks->value("Ver").toInt();
        b.blockType = blocks->value("Blocktype").toInt();
        src.blocks.push_back(b);
    }
    return *buildReadingTemplate(src);
}

// Rows as a per-sheet value database holds them: one TBLDATA row per value.
class SqliteValueStore : public SheetStore
{
public:
    explicit SqliteValueStore(const QString& file) : m_db(Connection::openSqlite(file, nullptr, true))
    {
        ensureValueTables(m_db);
    }
    Result<qint64> storeSheet(const ReadSheet& sheet) override
    {
        TransactionGuard guard(m_db);
        if (!guard.active()) return guard.error();
        const qint64 readId = ++m_lastReadId;
        const QString now = QDateTime::currentDateTime().toString(Qt::ISODate);
        QSqlQuery q(m_db.database());
        q.prepare("INSERT INTO TBLDATA(SHEETID,FRMID,STN,STS,C1N,FILENM,READTIME,BLKNM,READVAL,SHEETREADID) "
                  "VALUES(?,?,?,?,?,?,?,?,?,?)");
        for (const BlockValue& v : sheet.values) {
            const QVariantList params{sheet.sheetId,
                                      sheet.formId,
                                      sheet.duplicateSerial,
                                      QString::number(sheet.testId),
                                      sheet.testId,
                                      sheet.fileName,
                                      now,
                                      v.blockId,
                                      v.value,
                                      readId};
            for (int i = 0; i < params.size(); ++i)
                q.bindValue(i, params[i]);
            if (!q.exec()) return sqlError(q.lastError());
        }
        if (!guard.commit()) return guard.error();
        return readId;
    }

private:
    Connection m_db;
    qint64 m_lastReadId = 0;
};

long statusKb(const char* field)
{
    QFile f("/proc/self/status");
    if (!f.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(int(strlen(field))).trimmed().split(' ').value(0).toLong();
    return 0;
}

class MemoryWatch : public BatchObserver
{
public:
    void sheetFinished(const SheetOutcome& o) override
    {
        ++finished;
        good += o.fate == SheetOutcome::Fate::Read;
        if (finished == 50) peakAfter50 = statusKb("VmHWM:");
    }
    int finished = 0, good = 0;
    long peakAfter50 = 0;
};

void BM_BatchOf500Forms(benchmark::State& state)
{
    keepFreedMemoryForReuse();
    QTemporaryDir sheets;
    for (int i = 0; i < kDistinct; ++i) {
        SheetImageOptions o;
        o.dotsPerInch = 300;
        const QString id = QString::number(4700 + i);
        for (int c = 0; c < id.size(); ++c) {
            const int digit = id.at(c).digitValue();
            o.filledBubbles.push_back({51, 8 - int(id.size()) + c, digit == 0 ? 9 : digit - 1});
        }
        for (int q = 1; q <= 50; ++q)
            if ((q + i) % 5) o.filledBubbles.push_back({q, (q + i) % 4, 0});
        auto drawn = drawBuiltInSheetImage(231, o);
        GreyImage grey = greyFromQImage(drawn->image);
        grey.dpi = 300;
        saveJpeg(grey, sheets.filePath(QStringLiteral("d%1.jpg").arg(i)), {85, 300});
    }
    ReadingSession session;
    session.request = {ReaderType::Forms, 0, 231, {}};
    session.sheetId = session.firstSheetId = 231;
    session.readingTemplate = builtInTemplate(231);
    session.settings.maximumSkew = 40;
    session.backSettings = session.settings;

    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir folder, data;
        QStringList files;
        for (int i = 0; i < kSheets; ++i) {
            const QString name = QStringLiteral("scan%1.jpg").arg(i, 4, 10, QLatin1Char('0'));
            QFile::copy(sheets.filePath(QStringLiteral("d%1.jpg").arg(i % kDistinct)), folder.filePath(name));
            files << name;
        }
        SqliteValueStore store(data.filePath("OMRVALUE_231.mdb"));
        AutoModePrompt prompt;
        EmptyFieldReader fields;
        // VENDREL_BENCH_NO_STORE=1 leaves the store out, to see its share.
        const bool noStore = qEnvironmentVariableIntValue("VENDREL_BENCH_NO_STORE") == 1;
        BatchReader reader(session, prompt, fields, noStore ? nullptr : &store);
        BatchOptions opt;
        opt.folder = folder.path();
        opt.fileList = files;
        opt.logPath = data.filePath("231.log");
        MemoryWatch watch;
        state.ResumeTiming();
        const BatchCounts counts = reader.run(opt, watch);
        state.PauseTiming();
        const long peakEnd = statusKb("VmHWM:");
        const double outside = counts.totalSeconds - counts.loadSeconds - counts.readSeconds;
        state.counters["sheets_per_min"] = kSheets / counts.totalSeconds * 60.0;
        state.counters["good"] = counts.good;
        state.counters["load_s"] = counts.loadSeconds;
        state.counters["reader_s"] = counts.readSeconds;
        state.counters["outside_share"] = outside / counts.totalSeconds;
        state.counters["peak_MB_after_50"] = watch.peakAfter50 / 1024.0;
        state.counters["peak_MB_end"] = peakEnd / 1024.0;
        std::printf("batch: %d sheets (%d good) in %.1f s: %.0f sheets/min; load %.1f s, reader %.1f s, "
                    "storing+renaming+log %.1f s (%.0f %%); peak RSS %.1f MB after 50, %.1f MB after %d\n",
                    counts.done, counts.good, counts.totalSeconds, kSheets / counts.totalSeconds * 60.0,
                    counts.loadSeconds, counts.readSeconds, outside, 100.0 * outside / counts.totalSeconds,
                    watch.peakAfter50 / 1024.0, peakEnd / 1024.0, kSheets);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_BatchOf500Forms)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

BENCHMARK_MAIN();
