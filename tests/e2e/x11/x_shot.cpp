/*
 * Reads and writes one screen read-back. Pixels are taken from the packed RGB rows, and the shot
 * is saved as a binary PPM. Points of the frame (centred, y up) map to screen pixels through the
 * picture's rectangle and Scale, and FrameBox builds on that mapping.
 */
#include "tests/e2e/x11/x_shot.h"

#include <cmath>
#include <cstdio>

namespace xplay {

RGB SHOT::At(int x, int y) const
{
    if (x < 0 || y < 0 || x >= Width || y >= Height || Pixels.empty())
        return {};
    const std::uint8_t* p = &Pixels[(std::size_t(y) * std::size_t(Width) + std::size_t(x)) * 3];
    return {p[0], p[1], p[2]};
}

bool SHOT::Save(const std::string& path) const
{
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    std::fprintf(f, "P6\n%d %d\n255\n", Width, Height);
    const bool ok = std::fwrite(Pixels.data(), 1, Pixels.size(), f) == Pixels.size();
    return std::fclose(f) == 0 && ok;
}

// Frame x spans -666.5 to 666.5 and y runs from 500 at the top down to -500; for Picture at X 0
// with W 1333 (Scale 1), x 0 gives lround(666.5), so pixel 667.
void SHOT::FramePixel(float x, float y, int* px, int* py) const
{
    *px = int(std::lround(float(Picture.X) + (x + 666.5f) * Scale()));
    *py = int(std::lround(float(Picture.Y) + (500.0f - y) * Scale()));
}

void SHOT::PixelFrame(float px, float py, float* x, float* y) const
{
    *x = (px - float(Picture.X)) / Scale() - 666.5f;
    *y = 500.0f - (py - float(Picture.Y)) / Scale();
}

BOX SHOT::FrameBox(float cx, float cy, float w, float h) const
{
    int l = 0, t = 0;
    FramePixel(cx - w / 2, cy + h / 2, &l, &t);
    return {l, t, int(w * Scale()), int(h * Scale())};
}

}  // namespace xplay
