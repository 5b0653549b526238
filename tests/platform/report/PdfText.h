#pragma once

#include <QString>

namespace vendrel::test {

// Reads PDF files back with poppler's command-line tools.
int pdfPageCount(const QString& pdfPath); // -1 when pdfinfo fails
// The text of one page (1-based), or of all pages when page is 0.
QString pdfText(const QString& pdfPath, int page = 0);
// Renders one page (1-based) to <pngPrefix>.png at a low resolution; true when done.
bool pdfPageToPng(const QString& pdfPath, int page, const QString& pngPrefix);

} // namespace vendrel::test
