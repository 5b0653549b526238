#pragma once

#include "platform/db/Connection.h"

#include <QString>
#include <QStringList>

#include <vector>

namespace vendrel::e2e {

// A bubble of the designed sheet: its centre on the page in dots (300 an inch).
struct BubbleCentre
{
    double x = 0, y = 0;
};

// What the designer made of the sheet and what its exports hold.
struct DesignedLayout
{
    QString failure; // empty when every step went as the operator saw it
    qint64 sheetId = 0;
    int bubbleWidth = 0, bubbleHeight = 0; // dots
    // Candidate number: idDigits[column][digit]; questions: options[question][option].
    std::vector<std::vector<BubbleCentre>> idDigits;
    std::vector<std::vector<BubbleCentre>> options;
    QStringList rowsSavedFirst, rowsSavedAgain; // every stored row after each save
    QStringList labelTexts;
    QString svgFile;  // exported in the print mode asked for
    QString wordFile; // the Word document of the same layout
};

// Builds a sheet on the preset "A4 60x60" the way the designer window does,
// at the data database's own margins: a FORM ID block of 7 numeric columns,
// 30 questions of five options (two question blocks and 14 copies of
// each), two labels (one with every option, one as the element bar places
// it) and a picture, titled with quotes and an apostrophe. It is saved,
// opened again as the window opens it and saved again, then exported as
// SVG and as a Word document into the data folder, both with the window's
// "Text Label" and "Two Color" boxes as given.
DesignedLayout designLayoutAsTheWindowDoes(const Connection& db, const QString& dataFolder, bool textLabel,
                                           bool twoColour);

} // namespace vendrel::e2e
