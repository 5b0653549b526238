#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <vector>

namespace vendrel::test {

// One reading of a form in a small value database: its form number, its
// duplicate number and the values of blocks 1 and 2 (more when given).
struct FixtureReading
{
    QString form;
    int stn = 0;
    QStringList values;
    QStringList extraBlocks; // further block names, valued "<form>-<name>"
};

// Writes a value database as the reading station makes it (its tables and
// keys), with four rows per reading (Info, Info1, 1, 2 and the extra
// blocks), IDs and SHEETREADIDs counted from 1, and one picture row per
// reading ("pic-<form>-<stn>") unless withPictures is off. Gives the
// reason it failed, empty on success.
QString writeValueFile(const QString& file, qint64 sheet, qint64 test,
                       const std::vector<FixtureReading>& reads, bool withPictures = true);

QByteArray fileBytes(const QString& file);

// Runs statements on an SQLite file (made when missing); the reason the
// first failing one failed, empty when all ran.
QString execInFile(const QString& file, const QStringList& statements);
// Every row a statement gives on an SQLite file, as rowTexts gives them.
QStringList rowsInFile(const QString& file, const QString& sql);

} // namespace vendrel::test
