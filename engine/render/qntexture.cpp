/*
 * Loads DDS textures into the device's managed pool, either straight from a disk file or through a
 * temporary copy exported from the archive. Load resolves the numbered member name and the
 * temporary file, then hands the disk path to LoadFile, which turns each loader failure into a
 * QNTEXTURE_EXC. The two statics hold the level-0 byte total and the texture count: LoadFile
 * raises them and Release lowers them. Both loaders call Release first, so a reload takes back the
 * old texture's share before adding the new one.
 */
#include "engine/render/qntexture.h"

#include "engine/render/qndisplay.h"
#include "engine/resource/qndisk.h"
#include "engine/resource/qntempfile.h"
#include "platform/dds.h"

#include <string>

std::uint32_t QNTEXTURE::LoadedBytes = 0;
std::uint32_t QNTEXTURE::LoadedCount = 0;

// Example: 4 columns and 2 rows over 1 by 1 give cells of 0.25 by 0.5. A zero or negative count
// leaves the cell size at 0 by 0.
void QNTEXGRID::SetGrid(float columns, float rows, float width, float height) {
    Cells = QNVEC3(columns, rows, 0.0f);
    if (columns > 0.0f && rows > 0.0f)
        CellSize = QNVEC3(width / columns, height / rows, 0.0f);
    else
        CellSize = QNVEC3(0.0f, 0.0f, 0.0f);
}

void QNTEXGRID::SelectCell(const QNTEXGRID& grid, std::uint32_t n, QNTEXTURESTAGES::STAGE& stage) {
    if (!(grid.Cells.x >= 1.0f)) return;  // no column: no cell to pick (and no division by zero)
    const std::uint32_t columns = std::uint32_t(grid.Cells.x);
    // Example: with 4 columns and 0.25 by 0.5 cells, n = 6 gives column 2 and row 1, so the
    // translation is (0.5, 0.5). Rows are not wrapped, so n past the last row moves off the grid.
    const std::uint32_t column = n % columns, row = n / columns;
    // Two-coordinate texture transforms take their translation from the third row.
    stage.Matrix[8] = float(column) * grid.CellSize.x;
    stage.Matrix[9] = float(row) * grid.CellSize.y;
}

QNTEXTURE::QNTEXTURE() { Grid.SetGrid(1.0f, 1.0f, 1.0f, 1.0f); }

std::uint32_t QNTEXTURE::TextureFormat(std::uint32_t kind) {
    const QNDISPLAYMODE& m = *QNGRFDEV::CurrentMode;
    const bool sixteen = m.Bits == 16;
    // Without DXT1 support, kinds 3 and 4 fall back to the uncompressed kinds 1 and 2, and the
    // switch then picks a 16-bit or 32-bit format for them.
    if (kind == 3 && !m.Granted.Dxt1Textures) kind = 1;
    if (kind == 4 && !m.Granted.Dxt1Textures) kind = 2;
    switch (kind) {
    case 1: return sixteen ? D3DFMT_A1R5G5B5 : D3DFMT_A8R8G8B8;
    case 2: return sixteen ? D3DFMT_A4R4G4B4 : D3DFMT_A8R8G8B8;
    case 3: return D3DFMT_DXT1;
    case 4: return D3DFMT_DXT3;
    default: return D3DFMT_UNKNOWN;
    }
}

void QNTEXTURE::LoadFile(const char* path, std::uint32_t mipLevels, std::uint32_t kind, const char* shownName) {
    Release();
    std::string reason;
    GfxResult r = GfxLoadTexture(QNDISPLAY::Device, path, GFX_DEFAULT, GFX_DEFAULT, mipLevels, 0,
                                 D3DFORMAT(TextureFormat(kind)), D3DPOOL_MANAGED, 0, &Texture, &reason);
    const char* shown = shownName ? shownName : path;
    // The checks run from most to least specific: a decoder reason first, then any device error
    // other than not-found, and a plain not-found last.
    if (r != D3D_OK && !reason.empty())
        throw EXC(r, "Unable to open texture '%s'. It is not DDS format (%s).", shown, reason.c_str());
    if (r != D3D_OK && r != D3DERR_NOTFOUND)
        throw EXC(r, "Unable to open texture '%s'. The graphics device refused it (result 0x%08X).", shown, r);
    if (r != D3D_OK) throw EXC(r, "Unable to open texture '%s'.", shown);
    // Only level 0's size is added and kept in level0Size_, so Release can subtract exactly what
    // was added here.
    GfxSurfaceDesc desc;
    Texture->GetLevelDesc(0, &desc);
    level0Size_ = desc.Size;
    LoadedBytes += desc.Size;
    ++LoadedCount;
    Box = QNBOX(QNVEC3(0, 0, 0), QNVEC3(float(desc.Width), float(desc.Height), 0));
    Grid.SetGrid(1.0f, 1.0f, 1.0f, 1.0f);
}

void QNTEXTURE::Load(const char* fileName, std::uint32_t mipLevels, int index, std::uint32_t kind,
                     std::uint32_t exportOption) {
    Release();
    QNTEMPFILE temp;
    const QNSTRING medium = QNDISK::NumberedName(QNSTRING(fileName), index);
    const QNSTRING path = QNDISK::MakeTempFile(temp, medium, exportOption != 0);
    if (temp.Missing() && temp.Failure().IsEmpty())
        throw EXC(0, "Unable to open texture '%s'. It is not in the archive.", medium.Text());
    if (temp.Missing())
        throw EXC(temp.FailureCode(), "Unable to open texture '%s'. %s", medium.Text(), temp.Failure().Text());
    LoadFile(QNDISK::DiskPath(path).Text(), mipLevels, kind, temp.Shown(path).Text());
    temp.Close();
}

void QNTEXTURE::Release() {
    ForgetTexture(this);
    if (Second) Second->Release();
    Second = nullptr;
    if (Texture) {
        Texture->Release();
        // The subtraction is clamped so the unsigned total stops at zero instead of wrapping.
        LoadedBytes -= level0Size_ <= LoadedBytes ? level0Size_ : LoadedBytes;
        if (LoadedCount) --LoadedCount;
    }
    Texture = nullptr;
    level0Size_ = 0;
}
