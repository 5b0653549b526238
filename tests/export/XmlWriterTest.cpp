/*
 * Checks the XML export by writing small recordsets to a temporary folder and reading the result
 * back. Files that should be well formed go through QXmlStreamReader, so the comparison is of
 * elements and texts, not of raw bytes. Where an export fails or is stopped, the tests look at the
 * folder instead: the earlier file must be unchanged and alone. The character filter is also
 * tested directly, without a file.
 */
#include "export/XmlWriter.h"

#include "ExportTestSupport.h"

#include <QFile>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

using namespace vendrel;
using namespace vendrel::exports;
using namespace vendrel::test;

namespace {

// The DATA elements of a document as lists of (element, text), read by a
// reader that stops at the first fault of well-formedness.
QList<QList<QPair<QString, QString>>> readRecords(const QString& path, QString* error)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    QXmlStreamReader xml(&f);
    QList<QList<QPair<QString, QString>>> records;
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement()) continue;
        // Each DATA start opens a new list and the elements after it fill it. readElementText
        // reads on to the end tag, so the next readNext is already past that column; an element
        // nested in a column counts as an error.
        if (xml.name() == QLatin1String("DATA"))
            records.append(QList<QPair<QString, QString>>());
        else if (xml.name() != QLatin1String("DATAROOT") && !records.isEmpty())
            records.last().append(qMakePair(xml.name().toString(), xml.readElementText()));
    }
    // Written only on a fault, so the caller has to pass in an empty string to tell the two apart.
    if (xml.hasError()) *error = xml.errorString();
    return records;
}

} // namespace

TEST(XmlWriter, OneElementPerColumnNamedSafelyValuesTrimmedForbiddenCharactersDropped)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("out.xml");
    // The "a", "b" and "c" literals are split because a hex escape takes in every hex digit that
    // follows: "\x01b" would be a single character.
    const Recordset rs = exportTable({{"Roll No.", FieldType::Integer, 4, true},
                                      {"XML", FieldType::VarWChar, 50, true},
                                      {"2nd", FieldType::VarWChar, 50, true},
                                      {"PIC", FieldType::VarBinary, 100, true},
                                      {"NOTE", FieldType::LongText, UnlimitedFieldSize, true}},
                                     {{1, "  padded  ", QVariant(), QByteArray("xx"),
                                       "a\x01"
                                       "b\x0b"
                                       "c <&> ✓"},
                                      {QVariant(), "two\nlines", "x", QVariant(), QString(5000, 'y')}});
    NoProgress none;
    auto written = writeXml(rs, path, none);
    ASSERT_TRUE(written) << written.error().description.toStdString();
    ASSERT_EQ(*written, ExportOutcome::Written);
    EXPECT_TRUE(readFileBytes(path).startsWith("<?xml version='1.0' encoding='UTF-8'?><DATAROOT>"));

    QString error;
    const auto records = readRecords(path, &error);
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    ASSERT_EQ(records.size(), 2);
    using Pair = QPair<QString, QString>;
    // Names are put in capitals, with the space as an underscore and the final dot gone. F_ goes
    // before XML, a reserved beginning, and before 2ND, as no name may start with a digit. The
    // binary PIC gets no element even where it holds bytes, and a Null gives an empty one.
    EXPECT_EQ(
        records[0],
        (QList<Pair>{
            {"ROLL_NO", "1"}, {"F_XML", "padded"}, {"F_2ND", ""}, {"NOTE", QString::fromUtf8("abc <&> ✓")}}));
    // Trimming touches only the ends, so the line break inside the text stays.
    EXPECT_EQ(records[1],
              (QList<Pair>{
                  {"ROLL_NO", ""}, {"F_XML", "two\nlines"}, {"F_2ND", "x"}, {"NOTE", QString(5000, 'y')}}));
}

TEST(XmlWriter, ColumnWithoutAnElementNameFailsByNameAndLeavesTheOldFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("out.xml");
    writeFileBytes(path, "<old/>");
    const Recordset rs = exportTable(
        {{"NAME", FieldType::VarWChar, 50, true}, {"%!?", FieldType::Integer, 4, true}}, {{"a", 1}});
    NoProgress none;
    auto written = writeXml(rs, path, none);
    ASSERT_FALSE(written);
    EXPECT_TRUE(written.error().description.contains("%!?")) << written.error().description.toStdString();
    EXPECT_EQ(readFileBytes(path), "<old/>");
    // The old file is the only entry, so the failed export left no partial file beside it.
    EXPECT_EQ(folderEntries(dir.path()), QStringList{"out.xml"});
}

TEST(XmlWriter, NoRowsMakesNoFileAndAStopLeavesTheOldOne)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("out.xml");
    NoProgress none;
    auto empty = writeXml(exportTable({{"A", FieldType::Integer, 4, true}}, {}), path, none);
    ASSERT_TRUE(empty);
    // No rows is a successful result with its own outcome, while the stop below is a failed
    // result.
    EXPECT_EQ(*empty, ExportOutcome::NothingToWrite);
    EXPECT_FALSE(QFile::exists(path));

    writeFileBytes(path, "<old/>");
    QList<QVariantList> rows;
    for (int i = 0; i < 10; ++i)
        rows << QVariantList{i};
    // Ten rows and a stop at 5, so the export is broken off part way.
    StopAfter halfWay(5);
    EXPECT_FALSE(writeXml(exportTable({{"A", FieldType::Integer, 4, true}}, rows), path, halfWay));
    EXPECT_EQ(readFileBytes(path), "<old/>");
    EXPECT_EQ(folderEntries(dir.path()), QStringList{"out.xml"});
}

TEST(XmlSafeText, DropsWhatXmlForbidsKeepsTheRest)
{
    // Tab, line feed and carriage return are the only characters below the space that XML 1.0
    // allows.
    EXPECT_EQ(xmlSafeText(QString::fromUtf8("a\tb\nc\rd")), QString::fromUtf8("a\tb\nc\rd"));
    EXPECT_EQ(xmlSafeText(QString::fromUtf8("x\x01y\x1fz")), "xyz");
    // Built piece by piece because half a surrogate pair has no valid UTF-8 form to write in a
    // literal. Both it and U+FFFE must go, leaving "ab".
    QString lone = "a";
    lone.append(QChar(0xD800));
    lone.append("b");
    lone.append(QChar(0xFFFE));
    EXPECT_EQ(xmlSafeText(lone), "ab");
    // This character is a surrogate pair in a QString, so dropping surrogates one by one would
    // lose it.
    EXPECT_EQ(xmlSafeText(QString::fromUtf8("😀")), QString::fromUtf8("😀"));
}
