// Time from starting the built program to its main window, on an empty
// program folder (the first start, which makes the data database and brings
// it to the current version) and on a folder it has started in before. The
// program runs offscreen with VENDREL_HOME set to a folder of the benchmark's
// own. It is asked to end (SIGTERM) as soon as it has installed its handler
// for that request; it handles the request only once its event loop runs,
// which is after the main window is shown, so a run is timed from the start
// of the process until it has ended in order (the main window, then its exit).
// Prints the median, the fastest and the slowest run of each.

#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

constexpr int kRuns = 9;

std::map<std::string, std::vector<double>> g_seconds;

// Whether the process has a handler of its own for SIGTERM (the "SigCgt"
// mask of its status), false when it cannot be read.
bool catchesTermination(pid_t pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly)) return false;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (!line.startsWith("SigCgt:")) continue;
        bool ok = false;
        const qulonglong mask = line.mid(7).trimmed().toULongLong(&ok, 16);
        return ok && (mask >> (SIGTERM - 1)) & 1;
    }
    return false;
}

struct Outcome
{
    double seconds = 0;
    QString failure; // empty when the program reached its window and ended with status 0
};

// One start of the program on `home`, ended once its main window is shown.
Outcome startAndEnd(const QString& home)
{
    std::vector<std::string> variables;
    for (char** e = environ; *e; ++e) {
        const std::string v = *e;
        if (v.rfind("VENDREL_HOME=", 0) != 0 && v.rfind("QT_QPA_PLATFORM=", 0) != 0) variables.push_back(v);
    }
    variables.push_back("VENDREL_HOME=" + QFile::encodeName(home).toStdString());
    variables.push_back("QT_QPA_PLATFORM=offscreen");
    std::vector<char*> envp;
    for (std::string& v : variables)
        envp.push_back(v.data());
    envp.push_back(nullptr);
    std::string program = VENDREL_PROGRAM;
    char* argv[] = {program.data(), nullptr};

    Outcome outcome;
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, envp.data()) != 0) {
        outcome.failure = QStringLiteral("the program cannot be started");
        return outcome;
    }
    int status = 0;
    bool ended = false;
    while (!catchesTermination(pid)) {
        if (waitpid(pid, &status, WNOHANG) == pid) {
            ended = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    if (!ended) {
        ::kill(pid, SIGTERM);
        waitpid(pid, &status, 0);
    }
    outcome.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        outcome.failure = QStringLiteral("the program did not end in order (status %1)").arg(status);
    else if (!QFileInfo(home + QStringLiteral("/DATA/DBOMR12.mdb")).isFile())
        outcome.failure = QStringLiteral("no data database was made");
    else if (QFileInfo(home + QStringLiteral("/debug.log")).size() > 0)
        outcome.failure = QStringLiteral("the program logged a failure in %1/debug.log").arg(home);
    return outcome;
}

void record(benchmark::State& state, const char* name, const Outcome& outcome)
{
    if (!outcome.failure.isEmpty()) {
        state.SkipWithError(qPrintable(outcome.failure));
        return;
    }
    state.SetIterationTime(outcome.seconds);
    g_seconds[name].push_back(outcome.seconds);
}

void BM_FirstStart(benchmark::State& state)
{
    for (auto _ : state) {
        QTemporaryDir home;
        record(state, "first start", startAndEnd(home.path()));
    }
}

void BM_ExistingFolder(benchmark::State& state)
{
    QTemporaryDir home;
    const Outcome first = startAndEnd(home.path());
    if (!first.failure.isEmpty()) {
        state.SkipWithError(qPrintable(first.failure));
        return;
    }
    for (auto _ : state)
        record(state, "existing folder", startAndEnd(home.path()));
}

} // namespace

BENCHMARK(BM_FirstStart)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(kRuns);
BENCHMARK(BM_ExistingFolder)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(kRuns);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::printf("\n%-16s %6s %10s %10s %10s\n", "start to window", "runs", "median ms", "min ms", "max ms");
    for (auto& [name, seconds] : g_seconds) {
        std::sort(seconds.begin(), seconds.end());
        const std::size_t n = seconds.size();
        const double median = n % 2 ? seconds[n / 2] : (seconds[n / 2 - 1] + seconds[n / 2]) / 2;
        std::printf("%-16s %6zu %10.0f %10.0f %10.0f\n", name.c_str(), n, median * 1000,
                    seconds.front() * 1000, seconds.back() * 1000);
    }
    return 0;
}
