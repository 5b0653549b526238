// Loads what the sample sheets need into a program folder: starts as the
// program does (the data database of the folder's installation settings,
// made and upgraded when new), then writes the sample test, its subjects,
// marking scheme and key, and the registered candidates.
//
//     vendrel_load_samples <program folder> <marks.csv>

#include "SampleData.h"

#include "core/RunState.h"
#include "core/Startup.h"
#include "schema/BaseSchema.h"
#include "schema/SchemaUpgrader.h"

#include <QCoreApplication>
#include <QDir>

#include <cstdio>

using namespace vendrel;

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 3) {
        std::fprintf(stderr, "usage: vendrel_load_samples <program folder> <marks.csv>\n");
        return 2;
    }
    auto marks = samples::readSampleMarks(args[2]);
    if (!marks) {
        std::fprintf(stderr, "%s\n", qPrintable(marks.error().description));
        return 1;
    }

    int exitCode = 0;
    {
        auto state = std::make_unique<RunState>();
        QDir().mkpath(args[1]);
        state->setProgramFolder(args[1]);
        installRunState(std::move(state));
        StartupHooks hooks;
        hooks.createDataDatabase = [](const QString& file) { return schema::createDataDatabase(file); };
        hooks.checkSchema = [] {
            schema::SchemaUpgrader upgrader;
            if (upgrader.checkDatabase() && upgrader.upgrade()) return SchemaCheckResult{};
            return SchemaCheckResult{false, upgrader.lastMessage(), upgrader.lastMessageIcon()};
        };
        // Failures of the start have been written to stderr by the message box.
        const StartupOutcome started = runStartup(QString(), hooks);
        if (started.kind == StartupOutcome::EndProgram) {
            exitCode = started.exitCode != 0 ? started.exitCode : 1;
        } else {
            auto loaded =
                samples::loadSamples(runState().dataConnection, withSlash(runState().GDATAPATH), *marks);
            if (!loaded) {
                std::fprintf(stderr, "The samples could not be loaded: %s\n",
                             qPrintable(loaded.error().description));
                exitCode = 1;
            } else if (loaded->alreadyLoaded) {
                std::printf("Test %lld is in the data database already; nothing was loaded.\n",
                            static_cast<long long>(marks->testId));
            } else {
                std::printf(
                    "Loaded test %lld \"%s\" (layout %lld, %d questions), marking scheme %lld and %d "
                    "candidates into %s.\n",
                    static_cast<long long>(marks->testId), qPrintable(samples::SampleTestTitle),
                    static_cast<long long>(samples::SampleLayout), int(marks->key.size()),
                    static_cast<long long>(loaded->schemeId), loaded->candidatesAdded,
                    // A server office's data database is on the server, not in DATA/.
                    qPrintable(
                        runState().dataConnection.isServer()
                            ? QStringLiteral("the data database %1").arg(runState().dataConnection.source())
                            : runState().GDATAPATH));
            }
        }
    }
    releaseRunState();
    return exitCode;
}
