#pragma once
// One read-back of the screen and the game's picture in it: the 640 x 480 frame scaled to fit and
// centred, in which points of the screens' 1333 x 1000 frame are found.

#include <cstdint>
#include <string>
#include <vector>

namespace xplay {

struct RGB {
    int R = 0, G = 0, B = 0;
};

/// A rectangle of screen pixels.
struct BOX {
    int X = 0, Y = 0, W = 0, H = 0;
};

/// One read-back of the screen, with the game picture's rectangle at that moment.
class SHOT {
public:
    int Width = 0, Height = 0;
    BOX Picture;
    std::vector<std::uint8_t> Pixels;  // RGB rows

    RGB At(int x, int y) const;
    /// Writes the shot as a binary PPM.
    bool Save(const std::string& path) const;
    /// Screen pixel of point (x, y) of the screens' frame (centred, y up).
    void FramePixel(float x, float y, int* px, int* py) const;
    /// Frame point of a screen pixel.
    void PixelFrame(float px, float py, float* x, float* y) const;
    /// Screen rectangle of a frame rectangle given by its centre and size.
    BOX FrameBox(float cx, float cy, float w, float h) const;
    /// Pixels per frame unit.
    float Scale() const { return float(Picture.W) / 1333.0f; }
};

}  // namespace xplay
