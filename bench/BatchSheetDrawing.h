#pragma once

#include <QString>

namespace vendrel {

// Writes form `index` of the batch benchmark: the built-in layout 231 at 300
// dpi as a grey JPEG, its "Info" block holding 4700 + index and most of its
// 50 questions answered. (Apart from the benchmark, whose store headers
// share a type name with the layout's drawing options.)
void writeDistinctForm(const QString& path, int index);

} // namespace vendrel
