#pragma once

#include "platform/Error.h"

#include <QString>

namespace vendrel {

// How the reading station names an image file after its result: a failed
// sheet gets the three-letter prefix of its issue code, a read sheet the
// test or layout and its read identifier, a sorted sheet its test. No
// rename ever replaces an existing file.

// The prefix of an issue code without its "_" ("IDX" for 101); for a code
// outside the table the first three characters of the issue text; empty
// for 108 (the name stays).
QString issueCodePrefix(int issueCode, const QString& issueText);

// The name a failed file gets: every earlier copy of the prefix and its "_"
// is taken out, wherever it stands, and one is put in front
// ("UNR_a_UNR_b.jpg" with 100 -> "UNR_a_b.jpg", "BOXIDX_1.jpg" with 101 ->
// "IDX_BOX1.jpg"), so prefixes never pile up on a file read again.
QString nameWithIssuePrefix(const QString& fileName, int issueCode, const QString& issueText);

// A read value made fit for a file name: letters, digits, "_" and "-" stay,
// every other character becomes "_", so a read identifier can never name
// another folder or hide an extension.
QString fileNamePart(const QString& value);

// Moves `from` to `to` only when `to` does not exist (atomic on Linux:
// renameat2 with RENAME_NOREPLACE, or a hard link and an unlink where the
// file system lacks it). An existing target is the error FileExists.
Status renameWithoutReplacing(const QString& from, const QString& to);
constexpr int FileExists = 58; // "File already exists"

// Renames the file `fileName` of `folder` by its issue code. The new full
// path (the old one when nothing had to change). A taken name gets the next
// free counter after the prefix: IDX_1_scan01.jpg, IDX_2_scan01.jpg ...
Result<QString> renameByIssue(const QString& folder, const QString& fileName, int issueCode,
                              const QString& issueText);

// The name of a read sheet: prefix (test or layout), "_", read identifier,
// "_" and duplicate number when above 0, and the extension.
struct ReadFileName
{
    qint64 prefix = 0;
    QString readId;
    int duplicate = 0;
};

// The name a good read gives, without renaming (the front page of a duplex
// pair waits for its back page): `imagePath` itself when already so named,
// else the first free of prefix_id[_dup].ext, prefix_id_1.ext, prefix_id_2.ext ...
QString readFilePath(const QString& imagePath, const ReadFileName& name);

// Renames `imagePath` to its read-file name. The new path.
Result<QString> renameAfterRead(const QString& imagePath, const ReadFileName& name);

// Sorting: test_name, or test_1_name ... when taken. The new path.
Result<QString> renameAfterSort(const QString& imagePath, qint64 testId);

} // namespace vendrel
