// libFuzzer target for the Word question documents: the input is the parts
// of a .docx (FuzzInput.h), packed into a valid zip here; the document is
// searched for its questions and shown, as the marking windows do.
//   vendrel_fuzz_question_document -max_total_time=300 corpus/
// With no fuzzing engine (VENDREL_FUZZ_SMOKE), main() runs the hostile
// question documents of the marking tests through it once.

#include "FuzzInput.h"

#include "marking/QuestionDocument.h"

using namespace vendrel;
using namespace vendrel::marking;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const QString path = fuzz::fuzzFile(QStringLiteral("questions.docx"));
    if (!fuzz::writeFuzzFile(path, fuzz::packageOfInput(data, size))) return 0;
    (void)findQuestions(path, BlankCheck::On);
    (void)questionsToShow(path, std::nullopt);
    (void)questionsToShow(path, 101);
    return 0;
}

#ifdef VENDREL_FUZZ_SMOKE
#include "HostileQuestionDocuments.h"

int main(int argc, char** argv)
{
    std::vector<std::pair<QString, QByteArray>> inputs;
    for (const test::HostileDocument& document : test::hostileDocuments())
        inputs.push_back({QString::fromUtf8(document.name), fuzz::inputOfParts(document.parts)});
    return fuzz::runSmoke(inputs, argc, argv);
}
#endif
