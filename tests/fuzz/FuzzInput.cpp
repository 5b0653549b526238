/*
 * Turns the raw bytes of one fuzzing run into a file for a reader to open, and replays fixed
 * inputs when no engine drives the target. The bytes are split into named parts and zipped, unless
 * they already begin like a zip archive. inputOfParts() reverses the split, so that table entries
 * with parts reach runSmoke() in the form a target takes apart again.
 */
#include "FuzzInput.h"

#include <QDir>
#include <QFile>

#include <chrono>
#include <cstdio>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace vendrel::fuzz {

test::WorkbookParts partsOfInput(const std::uint8_t* data, std::size_t size)
{
    // This wraps the caller's bytes without copying them; the parts returned hold copies of their
    // own.
    const QByteArray input = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    test::WorkbookParts parts;
    qsizetype at = 0;
    const QByteArray separator(Separator);
    // Two pieces of 7 bytes around the 9-byte separator are cut at 0 to 7 and 16 to 23; at then
    // becomes 32, past the size of 23, and the loop ends.
    while (at <= input.size()) {
        qsizetype end = input.indexOf(separator, at);
        if (end < 0) end = input.size();
        const QByteArray piece = input.mid(at, end - at);
        const qsizetype lineEnd = piece.indexOf('\n');
        // A piece with no line break (-1) or with an empty name (0) is dropped, so malformed bytes
        // give fewer parts, not an error.
        if (lineEnd > 0) parts.push_back({QString::fromUtf8(piece.left(lineEnd)), piece.mid(lineEnd + 1)});
        at = end + separator.size();
    }
    return parts;
}

QByteArray inputOfParts(const test::WorkbookParts& parts)
{
    QByteArray input;
    for (const test::WorkbookPart& p : parts) {
        // Content that itself holds the separator would come back from partsOfInput() cut into
        // several pieces.
        if (!input.isEmpty()) input += Separator;
        input += p.name.toUtf8() + '\n' + p.content;
    }
    return input;
}

QByteArray packageOfInput(const std::uint8_t* data, std::size_t size)
{
    if (size >= 2 && data[0] == 'P' && data[1] == 'K')
        return QByteArray(reinterpret_cast<const char*>(data), qsizetype(size));
    return test::xlsxPackage(partsOfInput(data, size));
}

QString fuzzFile(const QString& suffix)
{
    struct Removed
    {
        QStringList paths;
        ~Removed()
        {
            for (const QString& p : paths)
                QFile::remove(p);
        }
    };
    // Built on the first call and destroyed at normal exit, which removes the files; abort() skips
    // that and leaves them.
    static Removed removed;
    const QString path =
        QDir::temp().filePath(QStringLiteral("vendrel-fuzz-%1-%2").arg(getpid()).arg(suffix));
    // The process id in the name keeps targets running side by side off each other's files.
    removed.paths.append(path);
    return path;
}

bool writeFuzzFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

int runSmoke(const std::vector<std::pair<QString, QByteArray>>& inputs, int argc, char** argv)
{
    int slow = 0, written = 0;
    for (const auto& [name, bytes] : inputs) {
        if (argc > 1) {
            QFile seed(
                QDir(QString::fromLocal8Bit(argv[1])).filePath(QStringLiteral("seed%1").arg(written++)));
            // The seed is written before the run, so an input that crashes is already on disk. The
            // folder must exist, since open() does not create it.
            if (seed.open(QIODevice::WriteOnly)) seed.write(bytes);
        }
        const auto start = std::chrono::steady_clock::now();
        LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                               std::size_t(bytes.size()));
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // Under the sanitizers on a busy machine an input may take seconds:
        // the slow ones are named, and a crash fails the run by itself.
        if (seconds >= 10.0) {
            std::fprintf(stderr, "%s: %.2f s\n", qPrintable(name), seconds);
            ++slow;
        }
    }
    std::fprintf(stderr, "%zu inputs, %d slow\n", inputs.size(), slow);
    // Slow inputs are reported but do not change the exit code.
    return 0;
}

std::vector<std::pair<QString, QByteArray>> hostileWorkbookInputs(bool packages)
{
    std::vector<std::pair<QString, QByteArray>> inputs;
    for (const test::HostileWorkbook& book : test::hostileWorkbooks()) {
        // A zip archive made whole (a damaged directory) goes as it is.
        const bool package = !book.parts.empty() || book.file.startsWith("PK");
        if (package != packages) continue;
        inputs.push_back(
            {QString::fromUtf8(book.name), book.parts.empty() ? book.file : inputOfParts(book.parts)});
    }
    return inputs;
}

} // namespace vendrel::fuzz
