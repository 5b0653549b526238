#pragma once

#include "platform/Error.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QVariantList>

namespace vendrel {

// Marks to a whole number: rounded to 3, 2, 1 and 0 decimals in turn,
// each time after adding 0.00001, halves to even (2.4445 -> 3, -2.5 -> -2).
double roundMarks(double marks);

// Elapsed and remaining time of long work, as "hh:mm:ss".
class ElapsedTime
{
public:
    // The time from start to end; "" when the start is after the end.
    static QString text(const QDateTime& start, const QDateTime& end);
    // The time still needed for total items when done of them took from start to now.
    static QString remaining(const QDateTime& start, const QDateTime& now, int done, int total);
};

// The run's random numbers, seeded once at first use: seeding again from the
// clock at every call would repeat the same draw within one clock tick.
class RandomNumbers
{
public:
    // Shuffles the list in place: each place in turn swaps with a place from
    // itself to the last, the two ends of that range at half the weight of
    // the others. other, when given, gets the same swaps (it must be at
    // least as long).
    static Status shuffle(QVariantList& list, QVariantList* other = nullptr);
    // A whole number from lowest to highest, both included; an overflow of
    // the 16-bit count is an error.
    static Result<qint16> between(qint16 lowest, qint16 highest);
    static void seed(quint32 seed);
};

// The text after the last "." of the name, or "".
QString fileExtension(const QString& fileName);

// Which characters removeCharacters drops (ASCII only).
enum CharacterClass : int
{
    Digits = 1,
    Letters = 2,
    Punctuation = 4
};
QString removeCharacters(const QString& text, int classes);

// Folders kept in the settings are stored relative to the program folder
// when they lie inside it ("RESOURCE/"), so that a copied or moved program
// folder keeps using its own folders; a folder elsewhere is stored as it is.
QString relativeToProgramFolder(const QString& folder, const QString& programFolder);
// A stored folder for use: a relative one lies in the program folder, an
// absolute one (as older versions stored them) stays as it is; ends with "/".
QString resolveInProgramFolder(const QString& stored, const QString& programFolder);

// The bytes of a file; one zero byte for a missing or empty file.
Result<QByteArray> readFileBytes(const QString& file);

// Sorts list[low..high] ascending: numbers by value, texts by their
// character codes, a number before a text.
Status sortRange(QVariantList& list, int low, int high);

} // namespace vendrel
