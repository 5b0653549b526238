// libFuzzer target for the image loader and the sheet reader: the input is
// an image file; what loads is read as an answer sheet of 200 questions. A
// JPEG's stream for the image library is checked on the way.
// Built only with clang (tests/fuzz/CMakeLists.txt):
//   vendrel_fuzz_sheet_image -max_total_time=60 corpus/
// With no fuzzing engine linked in (VENDREL_FUZZ_SMOKE), main() instead runs
// the hostile files of the image tests through it once.

#include "JpegStreamCheck.h"
#include "RecognitionTestSupport.h"
#include "platform/image/ImageLoader.h"
#include "recognition/SheetReader.h"

#include <QByteArray>
#include <QDir>
#include <QFile>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

using namespace vendrel;
using namespace vendrel::testing;

namespace {

struct Reader
{
    TestLayout layout = answerSheetLayout(200);
    ReadingTemplate tmpl;
    ReadingSettings settings;
    std::vector<TemplateRow> rows;
    AutoModePrompt prompt;
    EmptyFieldReader fields;
    QString path;

    Reader()
    {
        tmpl = *templateOfLayout(layout);
        rows = tmpl.rowsOfPage(layout.sheet.sheetId);
        settings.dpi = 100;
        // One file a process: the loader reads from a path.
        path = QDir::temp().filePath(QStringLiteral("vendrel-fuzz-%1").arg(getpid()));
    }
    ~Reader() { QFile::remove(path); }
};

Reader& reader()
{
    static Reader r;
    return r;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Reader& r = reader();
    // The stream a JPEG is handed to the image library as holds the
    // segments decoding needs alone, however the file was made.
    if (const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
        bytes.startsWith("\xFF\xD8")) {
        if (const std::string fault = vendrel::test::builtJpegStreamFault(bytes); !fault.empty()) {
            std::fprintf(stderr, "JPEG stream for the decoder: %s\n", fault.c_str());
            std::abort();
        }
    }
    {
        QFile file(r.path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return 0;
        file.write(reinterpret_cast<const char*>(data), qint64(size));
    }
    SheetLoadOptions load;
    load.workingDpi = r.settings.dpi;
    load.keepGreyCopy = true;
    Result<LoadedSheet> sheet = loadSheetImage(r.path, load);
    if (!sheet) return 0;
    SheetReader sheetReader(r.prompt, r.fields);
    sheetReader.readSheet(sheet->raster, r.rows, readRequest(r.settings, r.tmpl, ReadMode::Auto, r.path));
    return 0;
}

#ifdef VENDREL_FUZZ_SMOKE
#include "HostileImageFiles.h"

#include <cstdio>
#include <ctime>

// Each hostile file, damaged scan, file that crashed the image library and
// file of a converter's the library read wrong through the target once;
// fails when one takes a second of processor time.
// With a folder as argument, also writes the files there as a seed corpus.
int main(int argc, char** argv)
{
    int slow = 0, written = 0;
    std::vector<vendrel::test::HostileFile> files = vendrel::test::hostileImageFiles();
    for (vendrel::test::HostileFile& damaged : vendrel::test::damagedScans())
        files.push_back(std::move(damaged));
    for (vendrel::test::HostileFile& crasher : vendrel::test::libraryCrashers())
        files.push_back(std::move(crasher));
    for (vendrel::test::HostileFile& converted : vendrel::test::convertersFiles())
        files.push_back(std::move(converted));
    for (const vendrel::test::HostileFile& f : files) {
        if (argc > 1) {
            QFile seed(
                QDir(QString::fromLocal8Bit(argv[1])).filePath(QStringLiteral("seed%1").arg(written++)));
            if (seed.open(QIODevice::WriteOnly)) seed.write(f.bytes);
        }
        // Processor time, not the clock: on a busy machine (the other tests
        // beside it) the clock would tell the load, not the file.
        const std::clock_t start = std::clock();
        LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(f.bytes.constData()),
                               std::size_t(f.bytes.size()));
        const double seconds = double(std::clock() - start) / CLOCKS_PER_SEC;
        if (seconds >= 1.0) {
            std::fprintf(stderr, "%s: %.2f s\n", f.name, seconds);
            ++slow;
        }
    }
    return slow == 0 ? 0 : 1;
}
#endif
