#include "tests/e2e/x11/x_money.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/resource/media_manifest.h"
#include "tools/stand_in.h"

namespace xplay {

namespace {

/// The glyphs compared on a common grid, each stretched to its ink's bounds.
constexpr int kGridW = 12, kGridH = 16;
/// Glyphs that only their size and place tell apart are not compared by shape.
constexpr const char* kShapes = "0123456789$M";
/// The HUD draws the font's cells at 25 x 33.75 units.
constexpr float kCellW = 25.0f, kCellH = 33.75f;

/// Ink of a glyph (0-1 per pixel, rows top down) and its bounds.
struct INK {
    int W = 0, H = 0;
    std::vector<float> Level;
    float At(int x, int y) const
    {
        return x < 0 || y < 0 || x >= W || y >= H ? 0.0f : Level[std::size_t(y) * std::size_t(W) + std::size_t(x)];
    }
};

struct BOUNDS {
    int L = 0, T = 0, R = -1, B = -1;  // inclusive
    bool Empty() const { return R < L; }
    int W() const { return R - L + 1; }
    int H() const { return B - T + 1; }
};

/// Bounds of the ink at half strength or more.
BOUNDS Bounds(const INK& ink)
{
    BOUNDS b{ink.W, ink.H, -1, -1};
    for (int y = 0; y < ink.H; ++y)
        for (int x = 0; x < ink.W; ++x)
            if (ink.At(x, y) >= 0.5f) {
                b.L = std::min(b.L, x);
                b.R = std::max(b.R, x);
                b.T = std::min(b.T, y);
                b.B = std::max(b.B, y);
            }
    return b;
}

/// The ink within `b` sampled on the common grid (bilinear, each grid cell at its centre), less
/// its mean and scaled to unit length: shapes compare by their correlation, whatever the ink's
/// strength.
std::array<float, kGridW * kGridH> Grid(const INK& ink, const BOUNDS& b)
{
    std::array<float, kGridW * kGridH> g{};
    for (int gy = 0; gy < kGridH; ++gy)
        for (int gx = 0; gx < kGridW; ++gx) {
            const float x = float(b.L) - 0.5f + (float(gx) + 0.5f) * float(b.W() + 1) / kGridW;
            const float y = float(b.T) - 0.5f + (float(gy) + 0.5f) * float(b.H() + 1) / kGridH;
            const int x0 = int(std::floor(x)), y0 = int(std::floor(y));
            const float fx = x - float(x0), fy = y - float(y0);
            g[std::size_t(gy * kGridW + gx)] =
                (ink.At(x0, y0) * (1 - fx) + ink.At(x0 + 1, y0) * fx) * (1 - fy) +
                (ink.At(x0, y0 + 1) * (1 - fx) + ink.At(x0 + 1, y0 + 1) * fx) * fy;
        }
    float mean = 0;
    for (const float v : g)
        mean += v / float(g.size());
    float length = 0;
    for (float& v : g) {
        v -= mean;
        length += v * v;
    }
    length = std::sqrt(length);
    for (float& v : g)
        v = length > 0 ? v / length : 0.0f;
    return g;
}

struct TEMPLATE {
    char Code = 0;
    std::array<float, kGridW * kGridH> Shape{};
    float Aspect = 0;  ///< the ink's width over its height as drawn on the screen
};

/// The shapes of the HUD font's glyphs, from the same picture the game draws them from.
const std::vector<TEMPLATE>& Templates()
{
    static const std::vector<TEMPLATE> templates = [] {
        std::vector<TEMPLATE> out;
        const QNMEDIAENTRY* font = nullptr;
        for (const QNMEDIAENTRY& e : MediaManifest())
            if (std::strcmp(e.Path, "media\\general\\textures\\ruvuzev_font.dds") == 0)
                font = &e;
        if (!font)
            return out;
        const Image atlas = PaintTexture(*font, 0);
        const int gw = int(std::lround(font->GridWidth * float(atlas.Width)));
        const int gh = int(std::lround(font->GridHeight * float(atlas.Height)));
        const int cols = font->Columns, rows = font->Rows;
        for (const char* c = kShapes; *c; ++c) {
            const int code = static_cast<unsigned char>(*c), k = code % cols, r = code / cols;
            const int x0 = gw * k / cols, y0 = gh * r / rows;
            INK ink;
            ink.W = gw * (k + 1) / cols - x0;
            ink.H = gh * (r + 1) / rows - y0;
            for (int y = 0; y < ink.H; ++y)
                for (int x = 0; x < ink.W; ++x) {
                    // White glyph over a black rim: what shows is the colour times its alpha.
                    const std::uint32_t p = atlas.At(x0 + x, y0 + y);
                    ink.Level.push_back(float((p >> 16) & 0xFF) / 255.0f * float(p >> 24) / 255.0f);
                }
            const BOUNDS b = Bounds(ink);
            if (b.Empty())
                continue;
            TEMPLATE t;
            t.Code = *c;
            t.Shape = Grid(ink, b);
            t.Aspect = (float(b.W()) * kCellW / float(ink.W)) / (float(b.H()) * kCellH / float(ink.H));
            out.push_back(t);
        }
        return out;
    }();
    return templates;
}

/// How strongly a pixel shows the money's colours (orange at zero or more, red below): the red
/// over the blue, which the station's blue, white stars and grey rock lack.
int Strength(RGB c)
{
    return c.G > c.R ? 0 : std::max(0, c.R - c.B);
}

}  // namespace

std::string ReadMoneyText(const SHOT& s)
{
    const std::vector<TEMPLATE>& templates = Templates();
    // The text stands right-aligned at the upper right, in cells of 25 x 33.75 units.
    const BOX box = s.FrameBox(420.0f, 452.0f, 260.0f, 48.0f);
    int peak = 0;
    for (int y = box.Y; y < box.Y + box.H; ++y)
        for (int x = box.X; x < box.X + box.W; ++x)
            peak = std::max(peak, Strength(s.At(x, y)));
    if (peak < 100 || templates.empty())
        return {};
    INK ink;
    ink.W = box.W;
    ink.H = box.H;
    for (int y = 0; y < box.H; ++y)
        for (int x = 0; x < box.W; ++x)
            ink.Level.push_back(std::min(1.0f, float(Strength(s.At(box.X + x, box.Y + y))) / float(peak)));
    // Glyphs are runs of columns with ink, apart from each other.
    const auto inked = [&](int col) {
        for (int y = 0; y < ink.H; ++y)
            if (ink.At(col, y) >= 0.5f)
                return true;
        return false;
    };
    std::vector<BOUNDS> glyphs;
    for (int x = 0; x < ink.W;) {
        if (!inked(x)) {
            ++x;
            continue;
        }
        BOUNDS b{x, ink.H, x, -1};
        while (x < ink.W && inked(x))
            b.R = x++;
        for (int y = 0; y < ink.H; ++y)
            for (int col = b.L; col <= b.R; ++col)
                if (ink.At(col, y) >= 0.5f) {
                    b.T = std::min(b.T, y);
                    b.B = std::max(b.B, y);
                }
        glyphs.push_back(b);
    }
    if (glyphs.empty())
        return {};
    // The digits' height (the minus and the point are the short glyphs) and their middle.
    std::vector<int> heights;
    for (const BOUNDS& b : glyphs)
        heights.push_back(b.H());
    std::sort(heights.begin(), heights.end());
    const float line = float(heights[heights.size() * 3 / 4]);
    std::vector<float> centres;
    for (const BOUNDS& b : glyphs)
        if (float(b.H()) >= 0.6f * line)
            centres.push_back(0.5f * float(b.T + b.B));
    std::sort(centres.begin(), centres.end());
    const float centre = centres.empty() ? 0.0f : centres[centres.size() / 2];
    const float unit = s.Scale();
    std::string text;
    for (const BOUNDS& b : glyphs) {
        if (float(b.H()) < 0.4f * line) {
            // The point sits on the base line, the minus in the middle of the digits.
            text += 0.5f * float(b.T + b.B) - centre > 0.25f * line ? '.' : '-';
            continue;
        }
        // A shape wider than two cells is no glyph of the money.
        if (float(b.W()) > 2.0f * kCellW * unit)
            return {};
        const auto shape = Grid(ink, b);
        const float aspect = float(b.W()) / float(b.H());
        char best = '?';
        float bestScore = 1e9f, second = 1e9f;
        for (const TEMPLATE& t : templates) {
            float correlation = 0;
            for (std::size_t i = 0; i < shape.size(); ++i)
                correlation += shape[i] * t.Shape[i];
            const float d = 1.0f - correlation + 0.5f * std::fabs(std::log(aspect / t.Aspect));
            if (d < bestScore) {
                second = bestScore;
                bestScore = d;
                best = t.Code;
            } else {
                second = std::min(second, d);
            }
        }
        // A glyph like none, or like two, is not read.
        text += bestScore < 0.45f && second - bestScore > 0.05f ? best : '?';
    }
    return text;
}

bool ReadMoney(const SHOT& s, float* millions)
{
    const std::string text = ReadMoneyText(s);
    // As the HUD writes it: an optional minus, "$", digits, a point, one digit and "M".
    std::size_t i = 0;
    const bool negative = i < text.size() && text[i] == '-';
    i += negative ? 1 : 0;
    if (i >= text.size() || text[i++] != '$')
        return false;
    const std::size_t digits = i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9')
        ++i;
    if (i == digits || i + 3 != text.size() || text[i] != '.' || text[i + 1] < '0' || text[i + 1] > '9' ||
        text[i + 2] != 'M')
        return false;
    const float value = float(std::atof(text.substr(digits, i + 2 - digits).c_str()));
    *millions = negative ? -value : value;
    return true;
}

}  // namespace xplay
