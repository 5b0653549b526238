#pragma once

// What the document fuzz targets share: an input made into the parts of a
// zip package (so that mutations reach the XML, not the zip's checksums),
// the process's own file to hand a reader, and the smoke run.

#include "HostileWorkbookFiles.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace vendrel::fuzz {

// Pieces separated by Separator, each its part name, a line break and the
// part's content. An input that starts as a zip archive is none of that.
inline constexpr char Separator[] = "\n@@part@@";
test::WorkbookParts partsOfInput(const std::uint8_t* data, std::size_t size);
QByteArray inputOfParts(const test::WorkbookParts& parts);
// The parts made a package; a zip archive as it is.
QByteArray packageOfInput(const std::uint8_t* data, std::size_t size);

// A file of this process in the temporary folder, removed at exit.
QString fuzzFile(const QString& suffix);
bool writeFuzzFile(const QString& path, const QByteArray& bytes);

// Each input once through the target, naming those that take ten seconds
// or more; a crash ends the run. With a
// folder as argument, also writes the inputs there as a seed corpus.
int runSmoke(const std::vector<std::pair<QString, QByteArray>>& inputs, int argc, char** argv);
// The workbook table as inputs: the packages as their parts (a zip archive
// made whole as it is), or else the other files (compound files) whole.
std::vector<std::pair<QString, QByteArray>> hostileWorkbookInputs(bool packages);

} // namespace vendrel::fuzz
