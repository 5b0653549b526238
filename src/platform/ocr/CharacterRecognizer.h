#pragma once

#include "platform/Error.h"
#include "platform/image/SheetRaster.h"

#include <QString>

#include <optional>

namespace vendrel {

// The install setting (install.ini) naming the folder of the OCR engine's
// language models, and its default: where Debian's tesseract-ocr-eng puts them.
inline constexpr char OcrModelFolderSetting[] = "Recognition/OcrModelFolder";
inline constexpr char DefaultOcrModelFolder[] = "/usr/share/tesseract-ocr/5/tessdata";

// Which characters a hand-printed box may hold. The numbers are the modes the
// box kinds of a layout ask for (41 to 45 give 1 to 5).
enum class HandPrintMode
{
    Letters = 1,
    LettersAndDigits = 2,
    Digits = 3,
    AnyCharacter = 4,
    Listed = 5, // only the characters of the box's own list
};

// The hand-print model a batch loads: digits only when the template's boxes
// are all numeric, else the general one.
enum class HandPrintModel
{
    Numeric,
    General
};

// Reads printed lines and hand-printed characters. A batch loads what it
// needs once, reads its fields and frees the models at its end; a reader that
// is not loaded reads nothing. Implementations need not be thread-safe: one
// recognizer per reading thread.
class CharacterRecognizer
{
public:
    virtual ~CharacterRecognizer() = default;

    // Printed text (one line per field).
    virtual Status loadPrintedText() = 0;
    virtual bool printedTextLoaded() const = 0;
    virtual void freePrintedText() = 0;
    // The text of the one printed line in the field picture (8-bit grey), as
    // the engine read it; empty when nothing was read or nothing is loaded.
    virtual QString readPrintedLine(const GreyImage& field) = 0;

    // Hand-printed characters (one per box).
    virtual Status loadHandPrint(HandPrintModel model) = 0;
    virtual std::optional<HandPrintModel> handPrintModel() const = 0;
    virtual void freeHandPrint() = 0;
    // The character code of the one character in the box picture, or -1 when
    // no character was found or nothing is loaded. `allowedCharacters` is the
    // box's list ("A,B,C": items separated by commas) and counts in mode
    // Listed only.
    virtual int readHandPrintedCharacter(const GreyImage& box, HandPrintMode mode,
                                         const QString& allowedCharacters) = 0;
};

// The characters a hand-printed box may hold in `mode`, as one string without
// separators; empty means any character. A list "A,B,C" gives "ABC"; an item
// of a list stands for its characters, so "," alone can never be listed.
QString handPrintCharacterSet(HandPrintMode mode, const QString& allowedCharacters);

} // namespace vendrel
