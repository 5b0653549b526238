// The wide table built from value rows without a store: its columns, the
// fills of a row, repeat rows, links, the derived columns and the layout
// rules, and the layouts it refuses before building a row.

#include "dataview/WideTable.h"

#include <gtest/gtest.h>

using namespace vendrel;

namespace {

// The default column 0 makes layoutOf() treat the block as an output block with a column of its
// own. A column N above 0 means the block fills the Nth output block's column again, in a further
// row.
ViewBlock block(const QString& id, int type = 0, qint64 column = 0, std::array<QString, 3> repeats = {})
{
    return ViewBlock{id, type, QVariant(column), repeats};
}

// Without a valid raw value the reading holds the translated value twice, so a test that must tell
// raw from translated data has to pass both. Passing QVariant() as raw is the same as leaving it
// out.
ValueRow value(const QString& form, int repeat, const QString& block, const QVariant& translated,
               qint64 reading = 1, const QVariant& raw = {})
{
    ValueRow v;
    v.formId = form;
    v.repeat = repeat;
    v.block = block;
    v.translated = translated;
    v.readValue = raw.isValid() ? raw : translated;
    v.readingId = reading;
    v.fileName = QStringLiteral("/scans/%1.jpg").arg(form);
    return v;
}

// Every block goes into the template, but only those with column 0 into the output order. A null
// column also converts to 0, so a block meant to have no output has to be added to the template
// afterwards.
WideTableLayout layoutOf(std::vector<ViewBlock> blocks)
{
    WideTableLayout l;
    l.sheetId = 123;
    for (const ViewBlock& b : blocks)
        if (b.column.toLongLong() == 0) l.outputBlocks << b.blockId;
    // Moved only after the loop, which still reads the blocks.
    l.templateBlocks = std::move(blocks);
    return l;
}

// Starts from the first row on each call, so several columns of one table can be read in turn;
// afterwards the table stands at its end. Null becomes "<null>" so that it cannot pass for an
// empty text.
QStringList texts(Recordset& table, const QString& column)
{
    QStringList out;
    for (table.moveFirst(); !table.eof(); table.moveNext())
        out << (table.isNull(column) ? QStringLiteral("<null>") : table.text(column));
    return out;
}

// Feeds each run to the builder in order and returns the finished table. Failures are recorded
// without stopping: a refused layout gives a default Recordset, and a refused run does not keep
// the later ones from being added.
Recordset build(const WideTableLayout& layout, const std::vector<std::vector<ValueRow>>& runs,
                WideTableOptions options = {})
{
    auto builder = WideTableBuilder::create(layout, options);
    EXPECT_TRUE(builder) << builder.error().description.toStdString();
    if (!builder) return {};
    for (const auto& run : runs) {
        Status added = builder->addRun(run);
        EXPECT_TRUE(added) << added.error().description.toStdString();
    }
    return builder->finish();
}

} // namespace

// Checks the column names and link columns straight from the builder, before a value row is added,
// so that only the layout and the options can influence them.
TEST(WideTableColumns, FollowTitlesDataTypeAndLinkSetting)
{
    struct Case
    {
        const char* what;
        std::vector<ViewBlock> blocks;
        QHash<QString, QString> titles;
        DataTypeChoice type;
        int fileLink;
        QStringList blockColumns;
        QStringList links;
    };
    // Block numbers are padded to three digits, so 1 gives F001 while 1234 stays F1234. A title
    // splits when its part list has more than one name: "Q;A,B,,C" gives Q_A, Q_B and Q_C, a blank
    // prefix leaves the bare part names, and "A;B" stays one title. With both kinds of data,
    // ordinary blocks get a second " VAL" column, but Info and split blocks do not.
    const Case cases[] = {
        {"untitled blocks",
         {block("1"), block("2"), block("3")},
         {},
         DataTypeChoice::Replaced,
         0,
         {"F001", "F002", "F003"},
         {}},
        {"both data",
         {block("Info"), block("1"), block("2")},
         {{"F002", "NAME"}},
         DataTypeChoice::Both,
         0,
         {"FINFO", "F001", "F001 VAL", "NAME", "NAME VAL"},
         {}},
        {"info alone", {block("Info")}, {}, DataTypeChoice::Raw, 0, {"FINFO"}, {}},
        {"split titles",
         {block("4"), block("5"), block("6")},
         {{"F004", "Q;A,B,,C"}, {"F005", " ;D,E "}, {"F006", "A;B"}},
         DataTypeChoice::Both,
         0,
         {"Q_A", "Q_B", "Q_C", "D", "E", "A;B", "A;B VAL"},
         {}},
        {"picture links",
         {block("7", 5), block("8"), block("9", 5)},
         {},
         DataTypeChoice::Replaced,
         3,
         {"F007", "F008", "F009", "SHEET_LINK"},
         {"F007", "F009", "SHEET_LINK"}},
        {"sheet links only",
         {block("12", 5)},
         {},
         DataTypeChoice::Replaced,
         2,
         {"F012", "SHEET_LINK"},
         {"SHEET_LINK"}},
        {"a four-digit block", {block("1234")}, {}, DataTypeChoice::Replaced, 0, {"F1234"}, {}},
    };
    for (const Case& c : cases) {
        WideTableLayout layout = layoutOf(c.blocks);
        layout.fieldTitles = c.titles;
        WideTableOptions options;
        options.dataType = c.type;
        options.fileLink = c.fileLink;
        auto builder = WideTableBuilder::create(layout, options);
        ASSERT_TRUE(builder) << c.what << ": " << builder.error().description.toStdString();
        // These seven fixed columns come before the block columns, which is why the first block
        // column has index 7 in the picture test below.
        QStringList expected{"FRMID", "STN", "C1S", "C2S", "C3S", "FILENM", "READTIME"};
        expected << c.blockColumns;
        EXPECT_EQ(builder->columns().names(), expected) << c.what;
        EXPECT_EQ(builder->linkColumns(), c.links) << c.what;
    }
}

// Covers the same picture block in its two forms: without links the cell holds the stored bytes,
// and with links it holds a path text, so the field type changes with the option.
TEST(WideTableColumns, PicturesAreBytesUnlessLinked)
{
    WideTableLayout layout = layoutOf({block("7", 5)});
    WideTableOptions bytes;
    Recordset table = build(layout, {{value("A17", 0, "7", {})}}, bytes);
    EXPECT_EQ(table.field(7).type, FieldType::LongBinary);
    EXPECT_EQ(texts(table, "F007"), QStringList{"<null>"}) << "no picture stored: an empty cell";
    ValueRow stored = value("A18", 0, "7", {});
    stored.picture = QByteArray("\xff\xd8\xff", 3);
    table = build(layout, {{stored}}, bytes);
    // Reading a cell directly needs a current row; texts() moves to the first row by itself.
    table.moveFirst();
    EXPECT_EQ(table.value("F007").toByteArray(), stored.picture.toByteArray());
    WideTableOptions links;
    links.fileLink = PictureLinks;
    links.dataFolder = "/data/";
    // The value row carries no picture, yet the link is still built, from the data folder, form,
    // repeat number and block.
    ValueRow v = value("1234", 2, "7", {});
    table = build(layout, {{v}}, links);
    EXPECT_EQ(table.field(7).type, FieldType::VarWChar);
    EXPECT_EQ(texts(table, "F007"), QStringList{"/data/FRMPHOTO/1234_2-7.jpg"});
}

// Titles are compared without regard to case, so "Name" collides with "NAME" and "stn" with the
// fixed STN. A COLUMN must point at an existing output column: 5 fails where there is one output
// block, and 1 fails where that block is a picture. The message has to contain the listed words,
// so that a user can find the block.
TEST(WideTableColumns, RefusesCollidingOrMisdirectedColumnsNamingTheBlocks)
{
    struct Case
    {
        const char* what;
        std::vector<ViewBlock> blocks;
        QHash<QString, QString> titles;
        QStringList named;
    };
    const Case cases[] = {
        {"two blocks, one title", {block("3"), block("9")}, {{"F003", "Name"}, {"F009", "NAME"}}, {"3", "9"}},
        {"a title equal to a fixed column", {block("4")}, {{"F004", "stn"}}, {"4", "fixed column"}},
        {"COLUMN of a block without a column", {block("1"), block("2", 0, 5)}, {}, {"2", "5"}},
        {"repeat into a picture", {block("1", 5), block("2", 0, 1)}, {}, {"2", "picture"}},
    };
    for (const Case& c : cases) {
        WideTableLayout layout = layoutOf(c.blocks);
        layout.fieldTitles = c.titles;
        auto builder = WideTableBuilder::create(layout, {});
        ASSERT_FALSE(builder) << c.what;
        for (const QString& word : c.named)
            EXPECT_TRUE(builder.error().description.contains(word))
                << c.what << ": " << builder.error().description.toStdString();
    }
}

// Value parts are separated by hyphens and matched to the title's parts by position. The letters
// P, Q, R and S decode to 1 to 4, so PQ gives 12 and S gives 4, while XX gives 0 and "xp" passes
// through unchanged. An unnamed title part still uses up its value: "T;A,,B" with "P-Q-R" drops
// the Q and gives T_B=3. Title parts beyond the value make no cell, and a null value makes none at
// all.
TEST(WideTableRows, SplitTitlesDecodeTheirParts)
{
    struct Case
    {
        const char* title;
        QVariant value;
        QStringList cells; // column=value
    };
    const Case cases[] = {
        {"DOB;D,M,Y", "PQ-XX-S", {"DOB_D=12", "DOB_M=0", "DOB_Y=4"}},
        {"T;A,,B", "P-Q-R", {"T_A=1", "T_B=3"}},
        {"T;A,B,C", "P-Q", {"T_A=1", "T_B=2"}},
        {";A,B", "R-xp", {"A=3", "B=xp"}},
        {"T;A,B", "-S", {"T_A=", "T_B=4"}},
        {"T;A,B", QVariant(), {}},
    };
    for (const Case& c : cases) {
        QStringList got;
        for (const SplitCell& cell : splitCells(c.title, c.value))
            got << cell.column + "=" + cell.value;
        EXPECT_EQ(got, c.cells) << c.title;
    }
}

// Block 1 has raw "A" and translated "1", so each data type shows a different result: Both puts
// the raw value in F001 and the translated one in "F001 VAL", Raw gives "A" and Replaced gives
// "1". The split block 2 shows its decoded parts, with "P-Q" giving DOB_M=2.
TEST(WideTableRows, FillTranslatedRawOrBothValues)
{
    WideTableLayout layout = layoutOf({block("Info"), block("1"), block("2")});
    layout.fieldTitles = {{"F002", "DOB;D,M"}};
    const std::vector<ValueRow> run{value("1001", 0, "Info", "1001"), value("1001", 0, "1", "1", 1, "A"),
                                    value("1001", 0, "2", "P-Q")};
    WideTableOptions options;
    options.dataType = DataTypeChoice::Both;
    Recordset table = build(layout, {run}, options);
    EXPECT_EQ(texts(table, "FINFO"), QStringList{"1001"});
    EXPECT_EQ(texts(table, "F001"), QStringList{"A"});
    EXPECT_EQ(texts(table, "F001 VAL"), QStringList{"1"});
    EXPECT_EQ(texts(table, "DOB_M"), QStringList{"2"});
    options.dataType = DataTypeChoice::Raw;
    table = build(layout, {run}, options);
    EXPECT_EQ(texts(table, "F001"), QStringList{"A"});
    options.dataType = DataTypeChoice::Replaced;
    table = build(layout, {run}, options);
    EXPECT_EQ(texts(table, "F001"), QStringList{"1"});
    // With no REPEAT 3 setting, C3S holds the row's number within its form.
    EXPECT_EQ(texts(table, "C3S"), QStringList{"1"});
}

// Each block is looked for from where the previous one was found, within
// the reading's own value rows; a miss starts the next search over. A block
// placed in the output order after one that follows it in the reading is
// not found.
TEST(WideTableRows, BlocksAreFoundInOneForwardPassOverTheReading)
{
    const std::vector<ValueRow> reading{value("1001", 0, "1", "a"), value("1001", 0, "2", "b"),
                                        value("1001", 0, "3", "c")};
    // The second form has the same blocks in the same order, so both rows must show the same
    // pattern of hits and misses. A search position left over from the first reading would change
    // the second row.
    const std::vector<ValueRow> next{value("1002", 0, "1", "x", 2), value("1002", 0, "2", "y", 2),
                                     value("1002", 0, "3", "z", 2)};
    const struct
    {
        QStringList outputOrder;
        QStringList f001, f002, f003;
    } cases[] = {
        {{"1", "2", "3"}, {"a", "x"}, {"b", "y"}, {"c", "z"}},
        // 3 is found last in the reading: 2, after it, is not; 1 after the miss is.
        {{"3", "2", "1"}, {"a", "x"}, {"<null>", "<null>"}, {"c", "z"}},
        // 3 first; 1 missed from there; the search starts over and finds 2.
        {{"3", "1", "2"}, {"<null>", "<null>"}, {"b", "y"}, {"c", "z"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.outputOrder.join(',').toStdString());
        WideTableLayout layout = layoutOf({block("1"), block("2"), block("3")});
        // Only the search order changes; the template and the value rows keep the order 1, 2, 3.
        layout.outputBlocks = c.outputOrder;
        Recordset table = build(layout, {reading, next});
        EXPECT_EQ(texts(table, "F001"), c.f001);
        EXPECT_EQ(texts(table, "F002"), c.f002);
        EXPECT_EQ(texts(table, "F003"), c.f003);
    }
}

TEST(WideTableRows, ReadingsAndRepeatGroupsMakeRows)
{
    // COLUMN 0,0,0,1,2,1,2: blocks 4, 5 fill 1, 2 and blocks 6, 7 fill them again.
    WideTableLayout layout = layoutOf({block("1"), block("2"), block("3"), block("4", 0, 1), block("5", 0, 2),
                                       block("6", 0, 1), block("7", 0, 2)});
    std::vector<ValueRow> reading;
    const char* values[] = {"a", "b", "c", "d", "e", "f", "g"};
    for (int i = 0; i < 7; ++i)
        reading.push_back(value("1001", 0, QString::number(i + 1), values[i]));
    // A second reading of the form (repeat 1) follows, then another form.
    const std::vector<ValueRow> second{value("1001", 1, "1", "x", 2), value("1001", 1, "2", "y", 2)};
    const std::vector<ValueRow> other{value("1002", 0, "1", "z", 3)};
    // The first reading gives three rows: a, b, c from blocks 1 to 3, then d, e from blocks 4 and
    // 5, then f, g, because block 6 returns to COLUMN 1.
    Recordset table = build(layout, {reading, second, other});
    EXPECT_EQ(texts(table, "F001"), (QStringList{"a", "d", "f", "x", "z"}));
    EXPECT_EQ(texts(table, "F002"), (QStringList{"b", "e", "g", "y", "<null>"}));
    // Repeat rows take over c from the first row, since no repeat block fills F003. The later
    // readings have no block 3, so nothing is carried over to them.
    EXPECT_EQ(texts(table, "F003"), (QStringList{"c", "c", "c", "<null>", "<null>"}));
    // C3S counts the rows of one form across its repeat numbers, so the second reading of 1001
    // goes on with 4, and form 1002 starts again at 1. STN holds the repeat number itself.
    EXPECT_EQ(texts(table, "C3S"), (QStringList{"1", "2", "3", "4", "1"}));
    EXPECT_EQ(texts(table, "STN"), (QStringList{"0", "0", "0", "1", "0"}));
}

// The position in the repeats array picks the target: the first entry fills C1S and the third
// fills C3S, in place of the row number. The looked-up value has to come from the reading that the
// naming block belongs to, even when two readings share a row.
TEST(WideTableRows, RepeatSettingsTakeTheValueOfTheSameReading)
{
    // Block 3, the last of a reading, names block 2 as REPEAT 1 and block 1 as REPEAT 3.
    WideTableLayout layout = layoutOf({block("1"), block("2"), block("3", 0, 0, {"2", "", "1"})});
    const std::vector<ValueRow> first{value("1001", 0, "1", "a1", 1), value("1001", 0, "2", "B1", 1),
                                      value("1001", 0, "3", "c", 1)};
    // The same form read again under the same repeat number stays one row; the
    // second reading's own values count.
    std::vector<ValueRow> again = first;
    // The reading id 2 is what separates these rows from the first three; form and repeat number
    // are the same.
    for (const ValueRow& v :
         {value("1001", 0, "1", "a2", 2), value("1001", 0, "2", "B2", 2), value("1001", 0, "3", "c", 2)})
        again.push_back(v);
    Recordset table = build(layout, {first});
    EXPECT_EQ(texts(table, "C1S"), QStringList{"B1"});
    EXPECT_EQ(texts(table, "C3S"), QStringList{"a1"});
    table = build(layout, {again});
    EXPECT_EQ(texts(table, "C1S"), QStringList{"B2"});
    EXPECT_EQ(texts(table, "C3S"), QStringList{"a2"});
    EXPECT_EQ(texts(table, "F001"), QStringList{"a1"}); // the block columns are the first reading's
}

TEST(WideTableRows, StopsAtABlockOutsideTheTemplateOrWithoutOutputRow)
{
    WideTableLayout layout = layoutOf({block("1")});
    // Added after layoutOf(), which would have put a null column into the output order. The block
    // is therefore known to the template but has no output.
    layout.templateBlocks.push_back(ViewBlock{"2", 0, QVariant(), {}});
    auto builder = WideTableBuilder::create(layout, {});
    ASSERT_TRUE(builder);
    // Creating the builder succeeds; the problem shows only when a value row arrives. Block 9 is
    // not in the template and gives 1238, while block 2 is in it without an output column and
    // gives 1199.
    EXPECT_EQ(builder->addRun({value("1", 0, "9", "a")}).error().number, 1238);
    EXPECT_EQ(builder->addRun({value("1", 0, "2", "a")}).error().number, 1199);
}

// A null form and repeat number must not cost the row its values: FRMID stays null and F001 is
// still filled.
TEST(WideTableRows, NullFormNumbersShowEmpty)
{
    WideTableLayout layout = layoutOf({block("1")});
    ValueRow v = value("1001", 0, "1", "a");
    v.formId = QVariant();
    v.repeat = QVariant();
    Recordset table = build(layout, {{v}});
    EXPECT_EQ(texts(table, "FRMID"), QStringList{"<null>"});
    EXPECT_EQ(texts(table, "F001"), QStringList{"a"});
}

// The link keeps the folder and extension of the scan and replaces the name by sheet, form and
// repeat number; repeat 0 leaves out the last part. Both a folder and a non-empty extension are
// required, otherwise the link is null. The dot in "/scans.d/IMG01" belongs to the folder and does
// not count as an extension.
TEST(WideTableLinks, SheetLinkNeedsAFolderAndAnExtension)
{
    EXPECT_EQ(sheetLink(123, "A17", 2, "/scans/IMG01.JPG").toString(), "/scans/123_A17_2.JPG");
    EXPECT_EQ(sheetLink(123, "A17", 0, "/scans/IMG01.JPG").toString(), "/scans/123_A17.JPG");
    for (const char* file : {"IMG01", "IMG01.JPG", "/scans/IMG01", "/scans.d/IMG01", "/scans/IMG01."})
        EXPECT_TRUE(sheetLink(123, "A17", 2, QString::fromLatin1(file)).isNull()) << file;
    EXPECT_TRUE(sheetLink(123, "A17", 2, QVariant()).isNull());
    EXPECT_EQ(pictureLink("/data/", "1234", 0, "7"), "/data/FRMPHOTO/1234-7.jpg");
    EXPECT_EQ(pictureLink("/data/", "1234", 2, "7"), "/data/FRMPHOTO/1234_2-7.jpg");
}

// The number is read from the start of the text, skipping blanks and stopping at the first
// character that cannot continue it. So "1 2" is 12, "12A" is 12, and "1,5" is 1 because a comma
// is no decimal sign here. Text with no leading number and null both give 0.
TEST(DerivedColumns, ReadNumbersWhateverTheText)
{
    struct Case
    {
        QVariant value;
        double number;
    };
    const Case cases[] = {{"12A", 12}, {"A", 0},        {"1,5", 1}, {"1 2", 12}, {"2.5", 2.5},
                          {"-2", -2},  {QVariant(), 0}, {"", 0},    {"x", 0}};
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(numericReading(c.value), c.number) << c.value.toString().toStdString();
    // A whole number is written without decimals, so sums such as 37 do not turn into "37.0".
    EXPECT_EQ(plainNumberText(3.5), "3.5");
    EXPECT_EQ(plainNumberText(37), "37");
}

TEST(DerivedColumns, LayoutRuleComputations)
{
    WideColumns columns;
    // The order matters: the rows below are filled by index, from A1 at 0 over AVG at 4, T and U
    // at 5 and 6, to NUM at 7 and S at 8.
    for (const char* name :
         {"A1", "A2", "A3", "A4", "AVG", "T", "U", "NUM", "S", "p12", "a0", "INFO", "A1 VAL"})
        columns.add(QString::fromLatin1(name));
    LayoutRule rule;
    rule.derived = {{DerivedComputation::Kind::GroupAverage, "AVG", {"A1", "A2", "A3", "A4"}, {}},
                    {DerivedComputation::Kind::JoinedNumber, "NUM", {"T", "U"}, {}},
                    {DerivedComputation::Kind::GroupSum, "S", {"T", "U"}, {}}};
    auto derived = DerivedColumns::resolve(columns, &rule, {}, {});
    ASSERT_TRUE(derived) << derived.error().description.toStdString();
    struct Case
    {
        const char* t;
        const char* u;
        const char* joined;
        const char* sum;
    };
    // Joining puts the texts together before reading the number, while summing reads each source
    // first: "34" and "5" give 345 and 39, and "2.5" and "1" give 2.51 and 3.5. "12A" and "A" give
    // 12 both ways, since the letters add nothing.
    const Case cases[] = {{"", "", "0", "0"},  {"3", "", "3", "3"},      {"34", "5", "345", "39"},
                          {"", "7", "7", "7"}, {"12A", "A", "12", "12"}, {"2.5", "1", "2.51", "3.5"}};
    for (const Case& c : cases) {
        WideRow row(size_t(columns.size()));
        row[0] = "4";
        row[1] = "3";
        row[2] = "";
        row[3] = "x";
        row[5] = QString::fromLatin1(c.t);
        row[6] = QString::fromLatin1(c.u);
        derived->apply(row);
        // The average divides by the number of sources, not by the number of filled ones: A3 and
        // A4 hold no number and count as 0, so (4 + 3) / 4 = 1.75.
        EXPECT_EQ(row[4].toString(), "1.75");
        EXPECT_EQ(row[7].toString(), QString::fromLatin1(c.joined)) << c.t << "+" << c.u;
        EXPECT_EQ(row[8].toString(), QString::fromLatin1(c.sum)) << c.t << "+" << c.u;
        WideRow again = row;
        derived->apply(again);
        EXPECT_EQ(again, row); // no target is a source: a second evaluation changes nothing
    }
    // A group of only Null and blank sources still averages over all four.
    WideRow blank(size_t(columns.size()));
    blank[1] = "";
    blank[3] = " ";
    derived->apply(blank);
    // The average keeps two decimals even for zero, unlike the sum and the joined number, which
    // give "0".
    EXPECT_EQ(blank[4].toString(), "0.00");

    LayoutRule clearing;
    // The text "ap" lists the column letters to clear. A column qualifies when its name is one of
    // them, in either case, followed by a number other than 0, with or without " VAL".
    clearing.derived = {{DerivedComputation::Kind::MultiMarkClearing, {}, {}, "ap"}};
    auto clear = DerivedColumns::resolve(columns, &clearing, {}, {});
    ASSERT_TRUE(clear);
    // Every column starts with the two marks "AB", so a column that still holds them afterwards
    // was not cleared by the rule.
    WideRow row(size_t(columns.size()), QVariant("AB"));
    row[1] = "C";
    row[2] = "";
    row[3] = QVariant();
    clear->apply(row);
    EXPECT_TRUE(row[0].isNull());        // A1
    EXPECT_EQ(row[1].toString(), "C");   // a single mark stays
    EXPECT_EQ(row[2].toString(), "");    // so does an empty text
    EXPECT_TRUE(row[9].isNull());        // p12
    EXPECT_EQ(row[10].toString(), "AB"); // a0 does not qualify
    EXPECT_EQ(row[11].toString(), "AB"); // nor INFO
    EXPECT_TRUE(row[12].isNull());       // A1 VAL does
}

TEST(DerivedColumns, MergeAndAddDefinitions)
{
    auto merges = parseColumnDefinitions("M=A,B,C", "MERGE");
    auto adds = parseColumnDefinitions("S=A,B,C", "ADD");
    ASSERT_TRUE(merges);
    ASSERT_TRUE(adds);
    WideColumns columns;
    for (const char* name : {"A", "B", "C", "M", "S"})
        columns.add(QString::fromLatin1(name));
    auto derived = DerivedColumns::resolve(columns, nullptr, *merges, *adds);
    ASSERT_TRUE(derived);
    // A null source adds nothing to a MERGE, so A, null and B join to "AB". The same holds for ADD
    // below: 2, null and 3 give 5.
    WideRow row{"A", QVariant(), "B", QVariant(), QVariant()};
    derived->apply(row);
    EXPECT_EQ(row[3].toString(), "AB");
    row = {"2", QVariant(), "3", QVariant(), QVariant()};
    derived->apply(row);
    derived->apply(row); // evaluated after every value row: the same again
    EXPECT_EQ(row[4].toString(), "5");
    row = {QVariant(), QVariant(), QVariant(), "old", QVariant()};
    derived->apply(row);
    // With all sources null the target becomes null too; the earlier "old" must not survive.
    EXPECT_TRUE(row[3].isNull());

    // A layout rule with computations replaces the configured columns.
    LayoutRule rule;
    // The rule writes to C, which is a source of both configured columns, and gives 1 + 2 = 3. M
    // would hold a merged text if the MERGE definition still ran; it has to stay null.
    rule.derived = {{DerivedComputation::Kind::GroupSum, "C", {"A", "B"}, {}}};
    auto ruled = DerivedColumns::resolve(columns, &rule, *merges, *adds);
    ASSERT_TRUE(ruled);
    row = {"1", "2", QVariant(), QVariant(), QVariant()};
    ruled->apply(row);
    EXPECT_EQ(row[2].toString(), "3");
    EXPECT_TRUE(row[3].isNull());
}

// Parsing refuses a target that is among its own sources, also when only the case differs, as well
// as a definition without "=" or without a target name. Definitions are separated by semicolons
// and their sources by commas.
TEST(DerivedColumns, RefusesDefinitionsThatCannotHold)
{
    EXPECT_FALSE(parseColumnDefinitions("T=A,T", "MERGE"));
    EXPECT_FALSE(parseColumnDefinitions("T=t", "ADD"));
    EXPECT_FALSE(parseColumnDefinitions("T", "ADD"));
    EXPECT_FALSE(parseColumnDefinitions("=A", "ADD"));
    auto definitions = parseColumnDefinitions("ID=F004;NAME=F002,F003", "MERGE");
    ASSERT_TRUE(definitions);
    ASSERT_EQ(definitions->size(), 2u);
    EXPECT_EQ((*definitions)[1].sources, (QStringList{"F002", "F003"}));
    WideColumns columns;
    columns.add("ID");
    // Whether the columns exist is checked only on resolving. ID is known here but its source F004
    // is not, and the error has to name it.
    auto missing = DerivedColumns::resolve(columns, nullptr, *definitions, {});
    ASSERT_FALSE(missing);
    EXPECT_TRUE(missing.error().description.contains("F004"));
}

TEST(LayoutRules, AnswerCodesAndRepeatCopyColumns)
{
    LayoutRule rule;
    rule.answerCodes = AnswerCodeRange{2, 3};
    rule.repeatCopyColumns = {"F001"};
    WideTableLayout layout =
        layoutOf({block("1"), block("2"), block("3"), block("4"), block("5", 0, 2), block("6", 0, 2)});
    // The layout keeps a pointer to the rule, so the rule must outlive the building of the table.
    layout.rule = &rule;
    WideTableOptions options;
    options.dataType = DataTypeChoice::Both;
    std::vector<ValueRow> run{value("9", 0, "1", "k"), value("9", 0, "2", " "), value("9", 0, "3", "AB"),
                              value("9", 0, "4", "C"), value("9", 0, "5", "D"), value("9", 0, "6", "E")};
    Recordset table = build(layout, {run}, options);
    // Blocks 2 and 3 lie in the code range: a blank gives "$" and more than one mark gives ">". In
    // the second row blocks 5 and 6 both fill COLUMN 2, so E replaces D and no third row starts.
    EXPECT_EQ(texts(table, "F002"), (QStringList{"$", "E"}));
    EXPECT_EQ(texts(table, "F003"), (QStringList{">", "<null>"})); // the repeat row copies F001 alone
    // An answer code goes into the main column alone; the " VAL" column stays null even when both
    // kinds of data are asked for.
    EXPECT_EQ(texts(table, "F003 VAL"), (QStringList{"<null>", "<null>"}));
    EXPECT_EQ(texts(table, "F004"), (QStringList{"C", "<null>"}));
    EXPECT_EQ(texts(table, "F001"), (QStringList{"k", "k"}));
    EXPECT_EQ(answerCode("C"), "C");
}

// Derived columns computed on the built table: a target that is a read field
// shows the computed value under every data type, from all the value rows
// of its row (a repeat group's row from its own); a Null first part of a
// MERGE gives the next part's value; ADD alone runs without MERGE
// definitions, and no definitions leave the read value.
TEST(DerivedColumns, TargetsShowTheComputedValueOfTheirWholeRow)
{
    // COLUMN 0,0,0,0,1,2: blocks 5 and 6 fill 1 and 2 again in a second row.
    WideTableLayout layout =
        layoutOf({block("1"), block("2"), block("3"), block("4"), block("5", 0, 1), block("6", 0, 2)});
    layout.fieldTitles = {{"F003", "M"}, {"F004", "S"}};
    const std::vector<ValueRow> run{value("9", 0, "1", QVariant(), 1, QVariant()),
                                    value("9", 0, "2", "x", 1, "X"),
                                    value("9", 0, "3", "read", 1, "READ"),
                                    value("9", 0, "4", "40", 1, "40"),
                                    value("9", 0, "5", "2", 1, "2"),
                                    value("9", 0, "6", "-5", 1, "-5")};
    // In the first row F001 is null and F002 is no number, so M takes the x alone and S is 0. The
    // second row has 2 and -5, which merge to "2-5" and add up to -3. A source named twice counts
    // twice: -5 + 2 - 5 = -8.
    const struct
    {
        const char* merges;
        const char* adds;
        DataTypeChoice dataType;
        QStringList m, s;
    } cases[] = {
        {"M=F001,F002", "S=F001,F002", DataTypeChoice::Replaced, {"x", "2-5"}, {"0", "-3"}},
        {"M=F001,F002", "S=F001,F002", DataTypeChoice::Raw, {"X", "2-5"}, {"0", "-3"}},
        {"M=F001,F002", "S=F001,F002", DataTypeChoice::Both, {"X", "2-5"}, {"0", "-3"}},
        {"", "S=F002,F001,F002", DataTypeChoice::Replaced, {"read", "read"}, {"0", "-8"}},
        {"", "", DataTypeChoice::Replaced, {"read", "read"}, {"40", "40"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.merges) + " | " + c.adds + " | " + std::to_string(int(c.dataType)));
        auto merges = parseColumnDefinitions(QString::fromLatin1(c.merges), "MERGE");
        auto adds = parseColumnDefinitions(QString::fromLatin1(c.adds), "ADD");
        ASSERT_TRUE(merges && adds);
        // The definitions are the only part of the layout that changes between cases, and both are
        // set again each time, so none carries over from the case before.
        layout.merges = *merges;
        layout.adds = *adds;
        WideTableOptions options;
        options.dataType = c.dataType;
        Recordset table = build(layout, {run}, options);
        EXPECT_EQ(texts(table, "M"), c.m);
        EXPECT_EQ(texts(table, "S"), c.s);
    }
}

// Answer codes come from the translated value under every data type; a
// block outside the range keeps the value its data type gives.
TEST(LayoutRules, AnswerCodesWhateverTheDataType)
{
    LayoutRule rule;
    // Both ends of the range are included: blocks 2 and 4 get codes, blocks 1 and 5 do not.
    rule.answerCodes = AnswerCodeRange{2, 4};
    WideTableLayout layout = layoutOf({block("1"), block("2"), block("3"), block("4"), block("5")});
    layout.rule = &rule;
    // Raw and translated values differ on purpose. Block 2 has raw "r" but a null translation and
    // must give "$"; block 3 has the single raw mark "q" but translates to "AB" and must give ">";
    // block 4 must show C and not its raw 2.
    const std::vector<ValueRow> run{value("9", 0, "1", "k", 1, "K"), value("9", 0, "2", QVariant(), 1, "r"),
                                    value("9", 0, "3", "AB", 1, "q"), value("9", 0, "4", "C", 1, "2"),
                                    value("9", 0, "5", "D", 1, "4")};
    const struct
    {
        DataTypeChoice dataType;
        const char* outside; // F001 and F005
        const char* last;
    } cases[] = {{DataTypeChoice::Replaced, "k", "D"},
                 {DataTypeChoice::Raw, "K", "4"},
                 {DataTypeChoice::Both, "K", "4"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.dataType));
        WideTableOptions options;
        options.dataType = c.dataType;
        Recordset table = build(layout, {run}, options);
        EXPECT_EQ(texts(table, "F001"), QStringList{c.outside});
        EXPECT_EQ(texts(table, "F002"), QStringList{"$"});
        EXPECT_EQ(texts(table, "F003"), QStringList{">"});
        EXPECT_EQ(texts(table, "F004"), QStringList{"C"});
        EXPECT_EQ(texts(table, "F005"), QStringList{c.last});
    }
}
