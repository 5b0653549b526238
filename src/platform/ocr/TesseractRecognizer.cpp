#include "platform/ocr/TesseractRecognizer.h"

#include <tesseract/baseapi.h>

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <clocale>
#include <cmath>
#include <vector>

namespace vendrel {

namespace {

constexpr char ModelLanguage[] = "eng";

// Tesseract reads text of about 20 to 40 pixels best; a field cut from a
// 100-dpi working image holds characters of 10 to 15. Fields are scaled up
// towards 300 dpi and given a white border, which the engine needs to find
// the line.
constexpr int TargetDpi = 300;
// From 150 dpi on, 10-point capitals are some 15 pixels high and the engine
// reads them as they are; enlarging them only smears the noise and the JPEG
// blocks of a scan into the strokes (12-point lines at 150 and 200 dpi then
// came back with letters changed and junk added).
constexpr int LeastDpiReadAsItIs = 150;
constexpr int MaxScale = 4;
constexpr int Border = 10;
// Anything darker counts as ink when the box frame is taken away.
constexpr int InkLevel = 128;
constexpr int MinContrast = 32;

int scaleFor(const GreyImage& image)
{
    if (image.dpi >= LeastDpiReadAsItIs) return 1;
    if (image.dpi > 0) return std::clamp(int(std::lround(double(TargetDpi) / image.dpi)), 1, MaxScale);
    return image.height < 40 ? 3 : 1;
}

// Bilinear enlargement by a whole factor, with a white border around it.
GreyImage preparedForEngine(const GreyImage& image)
{
    const int factor = scaleFor(image);
    GreyImage out;
    out.width = image.width * factor + 2 * Border;
    out.height = image.height * factor + 2 * Border;
    out.dpi = image.dpi > 0 ? image.dpi * factor : 0;
    out.pixels.assign(std::size_t(out.width) * std::size_t(out.height), 255);
    for (int y = 0; y < image.height * factor; ++y) {
        const double sy = std::max(0.0, (y + 0.5) / factor - 0.5);
        const int y0 = std::min(int(sy), image.height - 1);
        const int y1 = std::min(y0 + 1, image.height - 1);
        const double fy = sy - y0;
        std::uint8_t* dst = out.row(y + Border) + Border;
        for (int x = 0; x < image.width * factor; ++x) {
            const double sx = std::max(0.0, (x + 0.5) / factor - 0.5);
            const int x0 = std::min(int(sx), image.width - 1);
            const int x1 = std::min(x0 + 1, image.width - 1);
            const double fx = sx - x0;
            const double top = image.row(y0)[x0] * (1 - fx) + image.row(y0)[x1] * fx;
            const double bottom = image.row(y1)[x0] * (1 - fx) + image.row(y1)[x1] * fx;
            dst[x] = std::uint8_t(std::lround(top * (1 - fy) + bottom * fy));
        }
    }
    return out;
}

// Dirt of the scan or the paper: ink pieces this small are never part of a
// hand-printed character, but they would widen the box cut around it.
constexpr int LargestSpeck = 3;

// Whitens every piece of ink (pixels touching side or corner) of at most
// LargestSpeck pixels.
void whitenSpecks(GreyImage& image)
{
    const int w = image.width, h = image.height;
    std::vector<std::uint8_t> seen(std::size_t(w) * std::size_t(h), 0);
    std::vector<int> piece, stack;
    for (int start = 0; start < w * h; ++start) {
        if (seen[std::size_t(start)] || image.pixels[std::size_t(start)] >= InkLevel) continue;
        piece.clear();
        stack.assign(1, start);
        seen[std::size_t(start)] = 1;
        while (!stack.empty()) {
            const int at = stack.back();
            stack.pop_back();
            piece.push_back(at);
            const int x = at % w, y = at / w;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    const int nx = x + dx, ny = y + dy;
                    if (nx < 0 || ny < 0 || nx >= w || ny >= h) continue;
                    const std::size_t n = std::size_t(ny) * std::size_t(w) + std::size_t(nx);
                    if (seen[n] || image.pixels[n] >= InkLevel) continue;
                    seen[n] = 1;
                    stack.push_back(int(n));
                }
        }
        if (int(piece.size()) <= LargestSpeck)
            for (int at : piece)
                image.pixels[std::size_t(at)] = 255;
    }
}

// The inside of a box's printed frame, as the rows [top, bottom) and columns
// [left, right) of the cut. The cut holds a margin round the box, so the
// frame need not reach its edge: on each side, the rows (columns) in the
// outer quarter with ink along three fifths of them or more are the frame,
// and up to FrameEdge rows next to them with a quarter or more its blurred
// edge. A side without such a line keeps the cut's edge.
constexpr int FrameEdge = 2;

struct Inside
{
    int left, top, right, bottom;
};

Inside insideOfFrame(const GreyImage& box)
{
    const int w = box.width, h = box.height;
    std::vector<int> rowInk(std::size_t(h), 0), columnInk(std::size_t(w), 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (box.row(y)[x] < InkLevel) {
                ++rowInk[std::size_t(y)];
                ++columnInk[std::size_t(x)];
            }
    // The first line past the frame, counted from one edge inwards.
    auto pastFrame = [](const std::vector<int>& ink, int length, int from, int step) {
        const int reach = int(ink.size()) / 4;
        auto inked = [&](int i) { return ink[std::size_t(from + step * i)]; };
        for (int i = 0; i < reach; ++i) {
            if (5 * inked(i) < 3 * length) continue;
            int j = i + 1;
            while (j < reach && 5 * inked(j) >= 3 * length)
                ++j;
            for (int soft = 0; soft < FrameEdge && j < reach && 4 * inked(j) >= length; ++soft)
                ++j;
            return from + step * j;
        }
        return from;
    };
    Inside in;
    in.top = pastFrame(rowInk, w, 0, 1);
    in.bottom = pastFrame(rowInk, w, h - 1, -1) + 1;
    in.left = pastFrame(columnInk, h, 0, 1);
    in.right = pastFrame(columnInk, h, w - 1, -1) + 1;
    return in;
}

// A box is cut with its printed frame. The frame and what lies outside it
// go, and so does ink that touches the frame's inside (a neighbour's or the
// frame's blurred edge), and specks; the rest is cut down to the character
// with a margin. Returns an empty image when no ink is left.
GreyImage characterOfBox(const GreyImage& box)
{
    GreyImage work = box;
    const int w = work.width, h = work.height;
    const Inside in = insideOfFrame(work);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (y < in.top || y >= in.bottom || x < in.left || x >= in.right) work.row(y)[x] = 255;
    // Ink touching the inside of the frame is whitened unless it reaches
    // across the middle of the box both ways: that is the character, written
    // up to the frame (or past where the cut ends).
    std::vector<std::uint8_t> seen(std::size_t(w) * std::size_t(h), 0);
    std::vector<int> piece, stack;
    auto fromEdge = [&](int x0, int y0) {
        const std::size_t start = std::size_t(y0) * std::size_t(w) + std::size_t(x0);
        if (seen[start] || work.pixels[start] >= InkLevel) return;
        piece.clear();
        stack.assign(1, int(start));
        seen[start] = 1;
        int minX = x0, maxX = x0, minY = y0, maxY = y0;
        while (!stack.empty()) {
            const int at = stack.back();
            stack.pop_back();
            piece.push_back(at);
            const int x = at % w, y = at / w;
            minX = std::min(minX, x);
            maxX = std::max(maxX, x);
            minY = std::min(minY, y);
            maxY = std::max(maxY, y);
            const int next[4][2] = {{x + 1, y}, {x - 1, y}, {x, y + 1}, {x, y - 1}};
            for (const auto& n : next) {
                if (n[0] < 0 || n[1] < 0 || n[0] >= w || n[1] >= h) continue;
                const std::size_t i = std::size_t(n[1]) * std::size_t(w) + std::size_t(n[0]);
                if (seen[i] || work.pixels[i] >= InkLevel) continue;
                seen[i] = 1;
                stack.push_back(int(i));
            }
        }
        const int midX = (in.left + in.right) / 2, midY = (in.top + in.bottom) / 2;
        if (minX <= midX && maxX >= midX && minY <= midY && maxY >= midY) return;
        for (int at : piece)
            work.pixels[std::size_t(at)] = 255;
    };
    for (int x = in.left; x < in.right; ++x) {
        fromEdge(x, in.top);
        fromEdge(x, in.bottom - 1);
    }
    for (int y = in.top; y < in.bottom; ++y) {
        fromEdge(in.left, y);
        fromEdge(in.right - 1, y);
    }
    whitenSpecks(work);
    int left = w, right = -1, top = h, bottom = -1;
    for (int y = 0; y < h; ++y) {
        const std::uint8_t* row = work.row(y);
        for (int x = 0; x < w; ++x) {
            if (row[x] < InkLevel) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
    }
    if (right < 0) return {};
    // The engine takes a character cut tight to its ink for a stroke of a
    // larger one ("1" for "l", or nothing at all): it gets a white margin of
    // a quarter of its size, as it would have on a page.
    const int margin = std::max(2, std::max(right - left + 1, bottom - top + 1) / 4);
    GreyImage out;
    out.width = right - left + 1 + 2 * margin;
    out.height = bottom - top + 1 + 2 * margin;
    out.dpi = box.dpi;
    out.pixels.assign(std::size_t(out.width) * std::size_t(out.height), 255);
    for (int y = top; y <= bottom; ++y)
        std::copy(work.row(y) + left, work.row(y) + right + 1, out.row(y - top + margin) + margin);
    return out;
}

// The engine's text, freed with the engine's own deallocation.
QString recognisedText(tesseract::TessBaseAPI& api, const GreyImage& image)
{
    api.SetImage(image.pixels.data(), image.width, image.height, 1, image.width);
    api.SetSourceResolution(image.dpi > 0 ? image.dpi : TargetDpi);
    std::unique_ptr<char[]> text(api.GetUTF8Text());
    api.Clear();
    return text ? QString::fromUtf8(text.get()) : QString();
}

// The code of the first character that is not a blank, or -1.
int firstCharacter(const QString& text)
{
    for (auto it = text.cbegin(); it != text.cend(); ++it) {
        if (it->isSpace()) continue;
        if (it->isHighSurrogate() && it + 1 != text.cend())
            return int(QChar::surrogateToUcs4(*it, *(it + 1)));
        return it->unicode();
    }
    return -1;
}

// A field of one grey level (all white, all black, all grey) holds no text:
// the engine would read shapes into the edges of its border.
bool withoutContrast(const GreyImage& image)
{
    const auto [low, high] = std::minmax_element(image.pixels.begin(), image.pixels.end());
    return *high - *low < MinContrast;
}

bool tooSmall(const GreyImage& image)
{
    return image.isNull() || image.width < 3 || image.height < 3 ||
           image.pixels.size() < std::size_t(image.width) * std::size_t(image.height);
}

} // namespace

void TesseractEngineDeleter::operator()(tesseract::TessBaseAPI* api) const
{
    if (!api) return;
    api->End();
    delete api;
}

CLocaleScope::CLocaleScope()
{
    if (const char* current = std::setlocale(LC_ALL, nullptr)) m_saved = current;
    std::setlocale(LC_ALL, "C");
}

CLocaleScope::~CLocaleScope()
{
    if (!m_saved.empty()) std::setlocale(LC_ALL, m_saved.c_str());
}

TesseractRecognizer::TesseractRecognizer(QString modelFolder) : m_modelFolder(std::move(modelFolder)) {}

TesseractRecognizer::~TesseractRecognizer() = default;

Result<TesseractEngine> TesseractRecognizer::startEngine(int pageSegmentation) const
{
    const QString model = QDir(m_modelFolder).filePath(QString::fromLatin1(ModelLanguage) + ".traineddata");
    if (m_modelFolder.isEmpty() || !QFileInfo(m_modelFolder).isDir() || !QFileInfo::exists(model)) {
        return Error(53, QStringLiteral("The OCR model folder \"%1\" (install setting %2) does not hold %3. "
                                        "Printed and hand-printed fields are not read.")
                             .arg(m_modelFolder, QString::fromLatin1(OcrModelFolderSetting),
                                  QFileInfo(model).fileName()));
    }
    const QByteArray folder = QFile::encodeName(m_modelFolder);
    CLocaleScope cLocale;
    TesseractEngine api(new tesseract::TessBaseAPI());
    if (api->Init(folder.constData(), ModelLanguage, tesseract::OEM_DEFAULT) != 0) {
        return Error(-1, QStringLiteral("The OCR engine could not load %1 (install setting %2).")
                             .arg(model, QString::fromLatin1(OcrModelFolderSetting)));
    }
    api->SetPageSegMode(tesseract::PageSegMode(pageSegmentation));
    // The engine's guess of the resolution goes to standard error otherwise.
    api->SetVariable("debug_file", "/dev/null");
    return api;
}

Status TesseractRecognizer::loadPrintedText()
{
    if (m_printed) return {};
    auto engine = startEngine(tesseract::PSM_SINGLE_LINE);
    if (!engine) return engine.error();
    m_printed = std::move(*engine);
    return {};
}

void TesseractRecognizer::freePrintedText()
{
    m_printed.reset();
}

QString TesseractRecognizer::readPrintedLine(const GreyImage& field)
{
    if (!m_printed || tooSmall(field) || withoutContrast(field)) return {};
    return recognisedText(*m_printed, preparedForEngine(field)).trimmed();
}

Status TesseractRecognizer::loadHandPrint(HandPrintModel model)
{
    if (!m_handPrint) {
        auto engine = startEngine(tesseract::PSM_SINGLE_CHAR);
        if (!engine) return engine.error();
        m_handPrint = std::move(*engine);
    }
    m_handPrintModel = model;
    return {};
}

std::optional<HandPrintModel> TesseractRecognizer::handPrintModel() const
{
    if (!m_handPrint) return std::nullopt;
    return m_handPrintModel;
}

void TesseractRecognizer::freeHandPrint()
{
    m_handPrint.reset();
}

int TesseractRecognizer::readHandPrintedCharacter(const GreyImage& box, HandPrintMode mode,
                                                  const QString& allowedCharacters)
{
    if (!m_handPrint || tooSmall(box)) return -1;
    const GreyImage character = characterOfBox(box);
    if (character.isNull()) return -1;
    const QString allowed = m_handPrintModel == HandPrintModel::Numeric
                                ? handPrintCharacterSet(HandPrintMode::Digits, {})
                                : handPrintCharacterSet(mode, allowedCharacters);
    // The engine's own first choice when the box may hold it; else its choice
    // among the allowed characters. (With a list alone the engine at times
    // rejects a clear character that is on the list.)
    const GreyImage prepared = preparedForEngine(character);
    m_handPrint->SetVariable("tessedit_char_whitelist", "");
    const int firstChoice = firstCharacter(recognisedText(*m_handPrint, prepared));
    if (firstChoice >= 0) {
        const char32_t code = char32_t(firstChoice);
        if (allowed.isEmpty() || allowed.contains(QString::fromUcs4(&code, 1))) return firstChoice;
    }
    if (allowed.isEmpty()) return -1;
    m_handPrint->SetVariable("tessedit_char_whitelist", allowed.toUtf8().constData());
    return firstCharacter(recognisedText(*m_handPrint, prepared));
}

} // namespace vendrel
