#pragma once

#include "HostileWorkbookFiles.h"

#include <vector>

namespace vendrel::test {

// Question documents (.docx) that attack their reader, made in code from
// their parts: each is refused with a message naming what is wrong, or
// read so that its questions show with their pictures. The question
// document tests and their fuzz target share them.
struct HostileDocument
{
    const char* name;
    WorkbookParts parts;
    const char* refusal; // a part of the message; null when it reads
    int questions = 0;   // every question shown ...
    int pictures = 0;    // ... with this many pictures in all
    // A part of the note on a question shown without a picture over a
    // limit; null when every picture is shown.
    const char* note = nullptr;
};

// Each is refused or read within seconds and 300 MB.
std::vector<HostileDocument> hostileDocuments();
// The same for those whose parts are tens or hundreds of megabytes (they
// take seconds to make).
std::vector<HostileDocument> largeHostileDocuments();

// The parts of a question document whose body is the given XML, with the
// relationships given (none when null).
WorkbookParts questionDocumentParts(const QByteArray& body, const QByteArray& relationships = {});

// One picture a question shows: its part's bytes and the extension of its
// name; null bytes for a relationship that the document does not hold.
struct QuestionPicture
{
    QByteArray extension;
    QByteArray bytes;
};
// A document whose question 101 + i shows picture i.
WorkbookParts questionsShowing(const std::vector<QuestionPicture>& pictures);

} // namespace vendrel::test
