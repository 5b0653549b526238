// Reads a folder of scans the way the reading window's READ SHEET does in
// AUTO mode with the forms reader of one layout, and writes what became of
// each picture as JSON: the program's own start, session, run and batch,
// so that what it reports is what an operator's batch stores.
//
//     vendrel_read_folder PROGRAM_FOLDER LAYOUT_ID IMAGE_FOLDER OUT.json
//
// The program folder's data database (DATA/DBOMR12.mdb) gives the layout
// and its stored settings; the sheets go into the layout's value database
// in the data folder, and the files are renamed and logged as the batch
// does. Every file of the folder is read, also pictures the window's list
// leaves out (PNG): the batch loads whatever it is given. OUT.json:
//
//     {"sheets": [{"file", "fate", "issueCode", "issueText", "readId",
//                  "values": {block: value}, "multiple": {block: true}}]}
//
// one entry a file in the order read, `file` its name before any rename.
// Exits 0 when the folder was read, whatever the sheets' fate.

#include "core/RunState.h"
#include "core/Startup.h"
#include "reading/BatchReader.h"
#include "reading/ReadingRun.h"
#include "reading/ReadingSession.h"
#include "schema/BaseSchema.h"
#include "schema/SchemaUpgrader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cstdio>

using namespace vendrel;

namespace {

QString fateName(SheetOutcome::Fate fate)
{
    switch (fate) {
    case SheetOutcome::Fate::Read:
        return QStringLiteral("read");
    case SheetOutcome::Fate::Issue:
        return QStringLiteral("issue");
    case SheetOutcome::Fate::PassedOver:
        return QStringLiteral("passedOver");
    case SheetOutcome::Fate::Missing:
        return QStringLiteral("missing");
    case SheetOutcome::Fate::StoredBefore:
        return QStringLiteral("storedBefore");
    }
    return QStringLiteral("unknown");
}

// Keeps each file's fate and, for a sheet stored, the values it was stored with.
class FolderRecord final : public BatchObserver
{
public:
    void sheetFinished(const SheetOutcome& outcome) override
    {
        QJsonObject entry;
        entry.insert(QStringLiteral("file"), outcome.fileName);
        entry.insert(QStringLiteral("fate"), fateName(outcome.fate));
        entry.insert(QStringLiteral("issueCode"), outcome.issueCode);
        // As the window lists it: an issue followed by the identifier read.
        entry.insert(QStringLiteral("issueText"), outcome.fate == SheetOutcome::Fate::Issue
                                                      ? outcome.issueText + outcome.readId
                                                      : outcome.issueText);
        entry.insert(QStringLiteral("readId"), outcome.readId);
        QJsonObject values, multiple;
        if (outcome.fate == SheetOutcome::Fate::Read)
            for (const BlockValue& v : outcome.values) {
                values.insert(v.blockId, v.value);
                if (v.multiple) multiple.insert(v.blockId, true);
            }
        entry.insert(QStringLiteral("values"), values);
        entry.insert(QStringLiteral("multiple"), multiple);
        m_sheets.append(entry);
    }

    QJsonDocument document() const
    {
        return QJsonDocument(QJsonObject{{QStringLiteral("sheets"), m_sheets}});
    }

private:
    QJsonArray m_sheets;
};

int fail(const QString& message)
{
    std::fprintf(stderr, "vendrel_read_folder: %s\n", qPrintable(message));
    return 1;
}

// Every regular file of the folder, in the order the window lists its files.
QStringList folderFiles(const QString& folder)
{
    QStringList files = imageFolderEntries(folder);
    std::sort(files.begin(), files.end(),
              [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    return files;
}

int readFolder(const QString& programFolder, qint64 layoutId, const QString& imageFolder,
               const QString& outPath)
{
    auto state = std::make_unique<RunState>();
    state->setProgramFolder(programFolder);
    installRunState(std::move(state));
    StartupHooks hooks;
    hooks.createDataDatabase = [](const QString& file) { return schema::createDataDatabase(file); };
    hooks.checkSchema = [] {
        schema::SchemaUpgrader upgrader;
        if (upgrader.checkDatabase() && upgrader.upgrade()) return SchemaCheckResult{};
        return SchemaCheckResult{false, upgrader.lastMessage(), upgrader.lastMessageIcon()};
    };
    // What ended the start has been written to stderr by the message box.
    const StartupOutcome started = runStartup(QString(), hooks);
    if (started.kind == StartupOutcome::EndProgram)
        return fail(QStringLiteral("the program could not start"));

    ReadingSessionRequest request;
    request.readerType = ReaderType::Forms;
    request.sheetId = layoutId;
    auto session = openReadingSession(runState().dataConnection, request);
    if (!session) return fail(session.error().description);

    ReadingRunRequest batch;
    batch.folder = QDir(imageFolder).absolutePath() + QLatin1Char('/');
    batch.fileList = folderFiles(batch.folder);
    batch.selected = batch.fileList;
    batch.readMode = ReadMode::Auto;

    ReadingRun run(*session);
    ReadingOperator nobody; // AUTO mode asks no one; a question before the batch ends it
    nobody.notify = [](const Error& notice) {
        std::fprintf(stderr, "vendrel_read_folder: %s\n", qPrintable(notice.description));
    };
    FolderRecord record;
    auto outcome = run.read(readingPlace(runState()), batch, nobody, record);
    if (!outcome) return fail(outcome.error().description);
    if (outcome->endedEarly) return fail(QStringLiteral("the batch asked a question before its first file"));
    const BatchCounts& counts = outcome->counts;
    for (const QString& failure : {counts.storeFailure, counts.logFailure, counts.pairFailure})
        if (!failure.isEmpty()) std::fprintf(stderr, "vendrel_read_folder: %s\n", qPrintable(failure));

    QFile out(outPath);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        out.write(record.document().toJson(QJsonDocument::Indented)) < 0 || !out.flush())
        return fail(QStringLiteral("%1 cannot be written: %2").arg(outPath, out.errorString()));
    std::printf("%d files: %d read, %d with an issue, %.1f s\n", counts.done, counts.good, counts.issues,
                counts.totalSeconds);
    return 0;
}

} // namespace

int main(int argc, char* argv[])
{
    // The batch draws nothing on a screen: no display is needed.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 5) {
        std::fprintf(stderr, "usage: vendrel_read_folder PROGRAM_FOLDER LAYOUT_ID IMAGE_FOLDER OUT.json\n");
        return 2;
    }
    bool numeric = false;
    const qint64 layoutId = args[2].toLongLong(&numeric);
    if (!numeric || layoutId <= 0) return fail(QStringLiteral("%1 is no layout number").arg(args[2]));
    if (!QFileInfo(args[1] + QStringLiteral("/DATA/DBOMR12.mdb")).isFile())
        return fail(QStringLiteral("%1 holds no data database DATA/DBOMR12.mdb").arg(args[1]));
    if (!QFileInfo(args[3]).isDir()) return fail(QStringLiteral("%1 is no folder").arg(args[3]));
    const int exitCode = readFolder(QDir(args[1]).absolutePath(), layoutId, args[3], args[4]);
    releaseRunState();
    return exitCode;
}
