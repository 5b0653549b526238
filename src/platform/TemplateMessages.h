#pragma once

namespace vendrel {

// Message numbers of a layout template's failures, as the reader's template
// and the data window's template report them.
namespace TemplateMessage {
constexpr int DuplexTestNotFound = 586; // "DUPLEX TEST NOT FOUND!"
constexpr int SheetDataNotFound = 587;  // "SHEET DATA NOT FOUND!"
constexpr int TestNotComplete = 588;    // "TEST DEFINITION NOT COMPLETE!"
constexpr int BlockCountMismatch = 589; // "INVALID SHEET DATA [BLOCKS COUNT MISMATCH]!"
constexpr int SheetDataInvalid = 590;   // "SHEET DATA IS INVALID!"

// The English text of one of these numbers; nullptr for another number.
inline const char* englishText(int number)
{
    switch (number) {
    case DuplexTestNotFound:
        return "DUPLEX TEST NOT FOUND!";
    case SheetDataNotFound:
        return "SHEET DATA NOT FOUND!";
    case TestNotComplete:
        return "TEST DEFINITION NOT COMPLETE!";
    case BlockCountMismatch:
        return "INVALID SHEET DATA [BLOCKS COUNT MISMATCH]!";
    case SheetDataInvalid:
        return "SHEET DATA IS INVALID!";
    default:
        return nullptr;
    }
}
} // namespace TemplateMessage

} // namespace vendrel
