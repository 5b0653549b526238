#pragma once

#include "platform/ocr/CharacterRecognizer.h"

#include <memory>
#include <string>

namespace tesseract {
class TessBaseAPI;
}

namespace vendrel {

// Owns one Tesseract engine and frees it with its owner.
struct TesseractEngineDeleter
{
    void operator()(tesseract::TessBaseAPI* api) const;
};
using TesseractEngine = std::unique_ptr<tesseract::TessBaseAPI, TesseractEngineDeleter>;

// CharacterRecognizer over Tesseract 5 with its English model: a printed field
// is read as one text line, a hand-printed box as one character limited to
// the characters the box may hold. The hand-print "models" are the same
// English model; the numeric one limits every box to digits.
class TesseractRecognizer final : public CharacterRecognizer
{
public:
    explicit TesseractRecognizer(QString modelFolder = QString::fromLatin1(DefaultOcrModelFolder));
    ~TesseractRecognizer() override;

    const QString& modelFolder() const { return m_modelFolder; }

    Status loadPrintedText() override;
    bool printedTextLoaded() const override { return bool(m_printed); }
    void freePrintedText() override;
    QString readPrintedLine(const GreyImage& field) override;

    Status loadHandPrint(HandPrintModel model) override;
    std::optional<HandPrintModel> handPrintModel() const override;
    void freeHandPrint() override;
    int readHandPrintedCharacter(const GreyImage& box, HandPrintMode mode,
                                 const QString& allowedCharacters) override;

private:
    Result<TesseractEngine> startEngine(int pageSegmentation) const;

    QString m_modelFolder;
    TesseractEngine m_printed;
    TesseractEngine m_handPrint;
    HandPrintModel m_handPrintModel = HandPrintModel::General;
};

// Changes to the "C" locale while it lives and puts the caller's back: the
// engine reads its model files with the C library's number parsing.
class CLocaleScope
{
public:
    CLocaleScope();
    ~CLocaleScope();
    CLocaleScope(const CLocaleScope&) = delete;
    CLocaleScope& operator=(const CLocaleScope&) = delete;

private:
    std::string m_saved;
};

} // namespace vendrel
