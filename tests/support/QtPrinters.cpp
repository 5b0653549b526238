/*
 * Prints a null string unquoted and an empty one as "", so that a failure message tells the two
 * apart.
 */
#include "support/QtPrinters.h"

void PrintTo(const QString& text, std::ostream* out)
{
    if (text.isNull()) {
        *out << "null QString";
        return;
    }
    *out << '"' << text.toStdString() << '"';
}

void PrintTo(const QStringList& texts, std::ostream* out)
{
    *out << '{';
    for (qsizetype i = 0; i < texts.size(); ++i) {
        if (i > 0) *out << ", ";
        PrintTo(texts[i], out);
    }
    *out << '}';
}
