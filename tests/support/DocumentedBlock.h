#pragma once

#include <QString>

namespace vendrel::test {

// The first code block of a language ("json", "sql") after a heading of a
// document in docs/ ("report-templates.md", "## A complete example"): what
// the document tells its reader to write, for the tests that keep the
// document true. Empty when the document, the heading or the block is missing.
QString documentedBlock(const QString& document, const QString& heading, const QString& language);

} // namespace vendrel::test
