#pragma once

// How failures print Qt's texts: as quoted UTF-8, a list as {"a", "b"}.
// Without these GoogleTest walks a QString as a container of QChar and
// prints raw bytes. Every test program includes this header through its
// compile options (vendrel_testsupport), so all of them print texts alike.

#include <QString>
#include <QStringList>

#include <ostream>

void PrintTo(const QString& text, std::ostream* out);
void PrintTo(const QStringList& texts, std::ostream* out);
