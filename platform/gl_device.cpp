// The OpenGL device: context, offscreen back buffer, present, reset and lost
// state, clears and viewports, and the stores of the device state that draws
// apply (see gl_draw.cpp).
//
// The back buffer is a framebuffer object of the presentation size, drawn in
// GL's orientation (row 0 at the bottom); a viewport given top-down is turned
// over at this boundary, and read-back returns rows top first. Present scales
// the back buffer by one factor into the window's real client area, centred,
// with black bars where the shapes differ; the pointer maps through the same
// rectangle (PlatformSetPresentation).

#include <cstdlib>
#include <cstring>

#include "platform/gl_device_local.h"
#include "platform/window.h"
#include "platform/window_x11.h"

namespace gfxgl {
namespace {

// The identity matrix is symmetric, so it reads the same in row-major or column-major order.
const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// Float-valued render states are stored in the 32-bit state array as the float's bit pattern, not
// as a converted integer.
uint32_t FloatBits(float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}

}  // namespace

bool g_errorChecks = false;

// Orders keys field by field (vb, first, count, version) so they can key an ordered map. Two keys
// are equivalent only when all four fields match.
bool Device::BoundsKey::operator<(const BoundsKey& o) const {
    if (vb != o.vb) return vb < o.vb;
    if (first != o.first) return first < o.first;
    if (count != o.count) return count < o.count;
    return version < o.version;
}

// Matches whole space-separated names only. A hit must start the list or follow a space, and must
// end at a space or the terminator, so "GL_X" is not found inside "GL_X_more". After a partial hit
// the search resumes n characters further on.
bool GlHasExtension(const char* extensions, const char* name) {
    if (!extensions || !name || !*name) return false;
    const std::size_t n = std::strlen(name);
    for (const char* p = extensions; (p = std::strstr(p, name)) != nullptr; p += n) {
        const bool starts = p == extensions || p[-1] == ' ';
        if (starts && (p[n] == ' ' || p[n] == '\0')) return true;
    }
    return false;
}

// Returns an empty string for a usable context; otherwise one or two sentences joined by a space.
// atoi reads only the leading major number: "2.1 ..." gives 2, and a null version gives 0 and is
// reported as "unknown".
std::string GlContextShortfall(const char* version, const char* extensions, int textureUnits) {
    std::string missing;
    // Core since 3.0; before that only the ARB extension has the entry points used here
    // (the EXT one lacks blits and the depth-stencil attachment).
    const int major = version ? std::atoi(version) : 0;
    if (major < 3 && !GlHasExtension(extensions, "GL_ARB_framebuffer_object"))
        missing = "The OpenGL context (version " + std::string(version ? version : "unknown") +
                  ") lacks framebuffer objects (OpenGL 3.0 or GL_ARB_framebuffer_object).";
    if (textureUnits < 1) {
        if (!missing.empty()) missing += ' ';
        missing += "The OpenGL context has no texture units.";
    }
    return missing;
}

// Matrices start as identity before any context exists. The shared block is handed to every
// resource created here, and it points back to this device.
Device::Device(SDL_Window* focus, D3DFORMAT desktopFormat)
    : shared_(std::make_shared<Shared>()), focus_(focus), desktopFormat_(desktopFormat) {
    shared_->device = this;
    for (auto& w : worlds_) std::memcpy(w, kIdentity, sizeof w);
    std::memcpy(view_, kIdentity, sizeof view_);
    std::memcpy(proj_, kIdentity, sizeof proj_);
    for (auto& t : texm_) std::memcpy(t, kIdentity, sizeof t);
}

// GL objects are deleted while this context is current, since GL calls act on the current context.
// The shared block is then marked dead with a null device, so resources that outlive the device
// can see it is gone.
Device::~Device() {
    if (context_) {
        SDL_GL_MakeCurrent(window_, context_);
        FreeBackBuffer();
        if (white_) glDeleteTextures(1, &white_);
        SDL_GL_MakeCurrent(window_, nullptr);
        SDL_GL_DeleteContext(context_);
        PlatformClearPresentation();
    }
    shared_->alive = false;
    shared_->device = nullptr;
}

// Clears every binding that holds the resource; a texture bound at several stages is cleared at
// each stage. Only texture removals mark the stages dirty.
void Device::Forget(const void* resource) {
    for (Texture*& t : textures_) {
        if (t == resource) {
            t = nullptr;
            stagesDirty_ = true;
        }
    }
    if (stream_ == resource) stream_ = nullptr;
    if (tweenStream_ == resource) tweenStream_ = nullptr;
    if (indices_ == resource) indices_ = nullptr;
}

// Back-buffer sizes must be 1 to 8192. A windowed chain must match the desktop format, except that
// A8R8G8B8 is also accepted on an X8R8G8B8 desktop. Only D16, D24X8 or D24S8 depth is allowed, and
// multisampling is refused.
GfxResult Device::CheckParameters(const GfxPresentParameters& pp) const {
    if (pp.BackBufferWidth == 0 || pp.BackBufferHeight == 0 || pp.BackBufferWidth > 8192 ||
        pp.BackBufferHeight > 8192)
        return D3DERR_INVALIDCALL;
    D3DFORMAT f = pp.BackBufferFormat;
    bool known = f == D3DFMT_X8R8G8B8 || f == D3DFMT_A8R8G8B8 || f == D3DFMT_R5G6B5 || f == D3DFMT_X1R5G5B5 ||
                 f == D3DFMT_A1R5G5B5;
    if (!known) return D3DERR_INVALIDCALL;
    // A windowed swap chain takes the desktop's format.
    if (pp.Windowed && !(f == desktopFormat_ || (desktopFormat_ == D3DFMT_X8R8G8B8 && f == D3DFMT_A8R8G8B8)))
        return D3DERR_INVALIDCALL;
    if (pp.EnableAutoDepthStencil && pp.AutoDepthStencilFormat != D3DFMT_D16 &&
        pp.AutoDepthStencilFormat != D3DFMT_D24X8 && pp.AutoDepthStencilFormat != D3DFMT_D24S8)
        return D3DERR_INVALIDCALL;
    if (pp.MultiSampleType != D3DMULTISAMPLE_NONE) return D3DERR_INVALIDCALL;
    return D3D_OK;
}

// Runs in order: the window check, the parameter check, the context, the shortfall test, the white
// texture, the window mode, the back buffer, then the state. If a step fails after the context
// exists, context_ stays set, so the destructor still releases it. missing_ keeps the shortfall
// text for the caller.
GfxResult Device::Init(const GfxPresentParameters& pp) {
    window_ = pp.DeviceWindow ? pp.DeviceWindow : focus_;
    if (!window_ || !(SDL_GetWindowFlags(window_) & SDL_WINDOW_OPENGL)) return D3DERR_INVALIDCALL;
    GfxResult r = CheckParameters(pp);
    if (r != D3D_OK) return r;
    // Asks for a 2.1 context with no profile bits, so that the fixed-function calls used here are
    // available.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 1);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, 0);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    context_ = SDL_GL_CreateContext(window_);
    if (!context_) return D3DERR_NOTAVAILABLE;
    if (SDL_GL_MakeCurrent(window_, context_) != 0) return D3DERR_NOTAVAILABLE;
    GLint units = 0;
    glGetIntegerv(GL_MAX_TEXTURE_UNITS, &units);
    const char* extensions = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
    missing_ = GlContextShortfall(reinterpret_cast<const char*>(glGetString(GL_VERSION)), extensions, units);
    if (!missing_.empty()) return D3DERR_NOTAVAILABLE;
    // Capped at 8 because the stage arrays that SetDefaultState fills hold eight stages.
    units_ = units < 8 ? uint32_t(units) : 8u;
    auto has = [extensions](const char* name) { return GlHasExtension(extensions, name); };
    // Flat shading takes the colour of a triangle's first vertex, as Direct3D does.
    if (has("GL_EXT_provoking_vertex") || has("GL_ARB_provoking_vertex"))
        glProvokingVertex(GL_FIRST_VERTEX_CONVENTION);
    combine3_ = has("GL_ATI_texture_env_combine3");

    glGenTextures(1, &white_);
    glBindTexture(GL_TEXTURE_2D, white_);
    const uint32_t white = 0xFFFFFFFFu;
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, &white);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glBindTexture(GL_TEXTURE_2D, 0);

    r = ApplyWindowMode(pp);
    if (r != D3D_OK) return r;
    r = MakeBackBuffer(pp);
    if (r != D3D_OK) return r;
    // pp_ changes only once the back buffer exists. It records the window actually used, even when
    // the caller passed no DeviceWindow.
    pp_ = pp;
    pp_.DeviceWindow = window_;
    UpdatePresentation();
    SetDefaultState();
    return D3D_OK;
}

GfxResult Device::ApplyWindowMode(const GfxPresentParameters& pp) {
    if (!PlatformWindowSetFullScreen(window_, !pp.Windowed)) return D3DERR_NOTAVAILABLE;
    // A missing vertical sync only lets frames run faster: not a failure.
    SDL_GL_SetSwapInterval(pp.PresentationInterval == D3DPRESENT_INTERVAL_ONE ? 1 : 0);
    return D3D_OK;
}

// Any earlier back buffer is freed first. The depth attachment is always 24-bit depth with 8-bit
// stencil, whatever depth format was asked for. An incomplete framebuffer frees everything and is
// reported as out of video memory.
GfxResult Device::MakeBackBuffer(const GfxPresentParameters& pp) {
    FreeBackBuffer();
    glGenFramebuffers(1, &fbo_);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
    glGenRenderbuffers(1, &colourRb_);
    glBindRenderbuffer(GL_RENDERBUFFER, colourRb_);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, GLsizei(pp.BackBufferWidth), GLsizei(pp.BackBufferHeight));
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colourRb_);
    if (pp.EnableAutoDepthStencil) {
        glGenRenderbuffers(1, &depthRb_);
        glBindRenderbuffer(GL_RENDERBUFFER, depthRb_);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, GLsizei(pp.BackBufferWidth),
                              GLsizei(pp.BackBufferHeight));
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depthRb_);
    }
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        FreeBackBuffer();
        return D3DERR_OUTOFVIDEOMEMORY;
    }
    // A new back buffer starts black with depth at the far plane.
    glDisable(GL_SCISSOR_TEST);
    glClearColor(0, 0, 0, 1);
    glClearDepth(1.0);
    glClearStencil(0);
    // The write masks are forced on so the clear reaches every buffer. Init and Reset both run
    // SetDefaultState afterwards, which reapplies the stored render states.
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDepthMask(GL_TRUE);
    glStencilMask(0xFFFFFFFFu);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    return D3D_OK;
}

// Unbinds first, so the default framebuffer is bound while the object is deleted. The names are
// then zeroed, so a second call does nothing.
void Device::FreeBackBuffer() {
    if (fbo_) {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glDeleteFramebuffers(1, &fbo_);
    }
    if (colourRb_) glDeleteRenderbuffers(1, &colourRb_);
    if (depthRb_) glDeleteRenderbuffers(1, &depthRb_);
    fbo_ = colourRb_ = depthRb_ = 0;
}

// Resets every stored state to its default and pushes each render state to GL at once. Transforms,
// material, stages and lights are only marked dirty for the next draw to apply. Depth testing
// starts on only when the back buffer has automatic depth.
void Device::SetDefaultState() {
    for (uint32_t& v : rs_) v = 0;
    rs_[D3DRS_ZENABLE] = pp_.EnableAutoDepthStencil ? 1 : 0;
    rs_[D3DRS_FILLMODE] = D3DFILL_SOLID;
    rs_[D3DRS_SHADEMODE] = D3DSHADE_GOURAUD;
    rs_[D3DRS_ZWRITEENABLE] = 1;
    rs_[D3DRS_SRCBLEND] = D3DBLEND_ONE;
    rs_[D3DRS_DESTBLEND] = D3DBLEND_ZERO;
    rs_[D3DRS_CULLMODE] = D3DCULL_CCW;
    rs_[D3DRS_ZFUNC] = D3DCMP_LESSEQUAL;
    rs_[D3DRS_ALPHAFUNC] = D3DCMP_ALWAYS;
    rs_[D3DRS_FOGEND] = FloatBits(1.0f);
    rs_[D3DRS_FOGDENSITY] = FloatBits(1.0f);
    rs_[D3DRS_STENCILFAIL] = rs_[D3DRS_STENCILZFAIL] = rs_[D3DRS_STENCILPASS] = D3DSTENCILOP_KEEP;
    rs_[D3DRS_STENCILFUNC] = D3DCMP_ALWAYS;
    rs_[D3DRS_STENCILMASK] = rs_[D3DRS_STENCILWRITEMASK] = 0xFFFFFFFFu;
    rs_[D3DRS_TEXTUREFACTOR] = 0xFFFFFFFFu;
    rs_[D3DRS_LIGHTING] = 1;
    rs_[D3DRS_COLORVERTEX] = 1;
    rs_[D3DRS_LOCALVIEWER] = 1;
    rs_[D3DRS_POINTSIZE] = FloatBits(1.0f);
    rs_[D3DRS_POINTSIZE_MAX] = FloatBits(64.0f);
    rs_[D3DRS_POINTSCALE_A] = FloatBits(1.0f);
    rs_[D3DRS_BLENDOP] = D3DBLENDOP_ADD;
    for (uint32_t s = 0; s < 8; ++s) {
        uint32_t* t = tss_[s];
        for (uint32_t i = 0; i < D3DTSS_COUNT; ++i) t[i] = 0;
        t[D3DTSS_COLOROP] = s == 0 ? D3DTOP_MODULATE : D3DTOP_DISABLE;
        t[D3DTSS_ALPHAOP] = s == 0 ? D3DTOP_SELECTARG1 : D3DTOP_DISABLE;
        t[D3DTSS_COLORARG1] = t[D3DTSS_ALPHAARG1] = D3DTA_TEXTURE;
        t[D3DTSS_COLORARG2] = t[D3DTSS_ALPHAARG2] = D3DTA_CURRENT;
        t[D3DTSS_TEXCOORDINDEX] = s;
        t[D3DTSS_ADDRESSU] = t[D3DTSS_ADDRESSV] = D3DTADDRESS_WRAP;
        t[D3DTSS_MAGFILTER] = t[D3DTSS_MINFILTER] = D3DTEXF_POINT;
        t[D3DTSS_MIPFILTER] = D3DTEXF_NONE;
        textures_[s] = nullptr;
        std::memcpy(texm_[s], kIdentity, sizeof texm_[s]);
    }
    for (auto& w : worlds_) std::memcpy(w, kIdentity, sizeof w);
    std::memcpy(view_, kIdentity, sizeof view_);
    std::memcpy(proj_, kIdentity, sizeof proj_);
    material_ = GfxMaterial{};
    lights_.clear();
    stream_ = tweenStream_ = nullptr;
    indices_ = nullptr;
    streamStride_ = tweenStride_ = baseVertex_ = fvf_ = 0;
    // The default viewport covers the whole back buffer with the full 0 to 1 depth range.
    viewport_ = GfxViewport{0, 0, pp_.BackBufferWidth, pp_.BackBufferHeight, 0.0f, 1.0f};

    glFrontFace(GL_CW);  // front faces are clockwise as seen on screen
    glDisable(GL_SCISSOR_TEST);
    glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, GL_FALSE);
    for (uint32_t s = D3DRS_ZENABLE; s < D3DRS_COUNT; ++s) ApplyRenderState(D3DRENDERSTATETYPE(s));
    // All eight GL light slots are marked UINT32_MAX and switched off, and the bounds cache is
    // emptied on the next line.
    glLightSlots_.assign(8, UINT32_MAX);
    for (int i = 0; i < 8; ++i) glDisable(GL_LIGHT0 + i);
    transformsDirty_ = materialDirty_ = stagesDirty_ = lightsDirty_ = true;
    colourMaterialOn_ = false;
    boundsCache_.clear();
}

// Counts down the calls to report. After ForceLost(3), calls one to three return DEVICELOST; the
// third also moves the state to NotReset, so the fourth and later calls return DEVICENOTRESET
// until Reset. ForceLost with 0 or less goes straight to NotReset.
GfxResult Device::TestCooperativeLevel() {
    if (lost_ == Lost::Lost) {
        if (lostTests_ > 0) --lostTests_;
        if (lostTests_ == 0) lost_ = Lost::NotReset;
        return D3DERR_DEVICELOST;
    }
    if (lost_ == Lost::NotReset) return D3DERR_DEVICENOTRESET;
    return D3D_OK;
}

void Device::ForceLost(int lostTests) {
    lost_ = lostTests > 0 ? Lost::Lost : Lost::NotReset;
    lostTests_ = lostTests;
}

// Refused while still Lost, though allowed once NotReset. Also refused while any default-pool
// resource is alive, going by the shared counter. Success leaves any scene, clears the lost state
// and restores every default state.
GfxResult Device::Reset(const GfxPresentParameters& pp) {
    if (lost_ == Lost::Lost) return D3DERR_DEVICELOST;
    if (shared_->defaultPoolResources > 0) return D3DERR_INVALIDCALL;
    GfxResult r = CheckParameters(pp);
    if (r != D3D_OK) return r;
    if (SDL_GL_MakeCurrent(window_, context_) != 0) return D3DERR_NOTAVAILABLE;
    GfxPresentParameters next = pp;
    if (!next.DeviceWindow) next.DeviceWindow = window_;
    r = ApplyWindowMode(next);
    if (r != D3D_OK) return r;
    r = MakeBackBuffer(next);
    if (r != D3D_OK) return r;
    pp_ = next;
    UpdatePresentation();
    lost_ = Lost::None;
    inScene_ = false;
    SetDefaultState();
    return D3D_OK;
}

// Refused when lost or inside a scene. The whole window is cleared black, then the back buffer is
// stretched with linear filtering into the fitted rectangle.
GfxResult Device::Present() {
    if (lost_ != Lost::None) return D3DERR_DEVICELOST;
    if (inScene_) return D3DERR_INVALIDCALL;
    // A lost display shows nothing more; the run loop ends the run with the loss.
    if (PlatformDisplayLoss() || !X11ConnectionOpen(window_)) return D3D_OK;
    const PlatformRect r = UpdatePresentation();
    glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo_);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    glDisable(GL_SCISSOR_TEST);
    glViewport(0, 0, clientW_, clientH_);
    glClearColor(0, 0, 0, 1);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glClear(GL_COLOR_BUFFER_BIT);
    // The rectangle is top-down in client pixels; GL counts rows from the bottom.
    const GLint bottom = GLint(clientH_ - r.y - r.height);
    glBlitFramebuffer(0, 0, GLint(pp_.BackBufferWidth), GLint(pp_.BackBufferHeight), r.x, bottom, r.x + r.width,
                      bottom + r.height, GL_COLOR_BUFFER_BIT, GL_LINEAR);
    SDL_GL_SwapWindow(window_);
    // Binding fbo_ as both read and draw target returns later draws and clears to the back buffer.
    glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
    transformsDirty_ = true;  // the viewport was borrowed
    if (g_errorChecks) {
        bool failed = false;
        // The flag may hold several errors (one per kind): read until it is clear.
        for (int i = 0; i < 16 && glGetError() != GL_NO_ERROR; ++i) failed = true;
        if (failed) return D3DERR_DRIVERINTERNALERROR;
    }
    return D3D_OK;
}

// Runs at init, at reset and on every present, so a resized window is followed at the next frame.
PlatformRect Device::UpdatePresentation() {
    // The real size, not SDL's: a full-screen request may report a size the window never got.
    PlatformRealClientSize(window_, &clientW_, &clientH_);
    PlatformSetPresentation(int(pp_.BackBufferWidth), int(pp_.BackBufferHeight), clientW_, clientH_);
    return PlatformFitPicture(int(pp_.BackBufferWidth), int(pp_.BackBufferHeight), clientW_, clientH_);
}

GfxResult Device::GetDeviceCaps(GfxCaps* caps) {
    if (!caps) return D3DERR_INVALIDCALL;
    FillCaps(caps);
    // The unit count found at Init overrides whatever FillCaps put in these two fields.
    caps->MaxTextureBlendStages = caps->MaxSimultaneousTextures = units_;
    return D3D_OK;
}

// Only a flag: a nested BeginScene or an unmatched EndScene fails.
GfxResult Device::BeginScene() {
    if (inScene_) return D3DERR_INVALIDCALL;
    inScene_ = true;
    return D3D_OK;
}

GfxResult Device::EndScene() {
    if (!inScene_) return D3DERR_INVALIDCALL;
    inScene_ = false;
    return D3D_OK;
}

// A lost device clears nothing yet reports success. Depth and stencil requests are dropped when
// there is no depth buffer.
GfxResult Device::Clear(uint32_t flags, D3DCOLOR colour, float z, uint32_t stencil) {
    if (lost_ != Lost::None) return D3D_OK;
    GLbitfield bits = 0;
    if (flags & D3DCLEAR_TARGET) bits |= GL_COLOR_BUFFER_BIT;
    if ((flags & D3DCLEAR_ZBUFFER) && depthRb_) bits |= GL_DEPTH_BUFFER_BIT;
    if ((flags & D3DCLEAR_STENCIL) && depthRb_) bits |= GL_STENCIL_BUFFER_BIT;
    if (!bits) return D3D_OK;
    glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
    glEnable(GL_SCISSOR_TEST);
    // The scissor keeps the clear inside the viewport, turned over for GL. Example: back buffer
    // 480 high, viewport Y 100 and height 200 gives y = 480 - 100 - 200 = 180.
    GLint y = GLint(pp_.BackBufferHeight) - GLint(viewport_.Y) - GLint(viewport_.Height);
    glScissor(GLint(viewport_.X), y, GLsizei(viewport_.Width), GLsizei(viewport_.Height));
    glClearColor(float((colour >> 16) & 0xFF) / 255.0f, float((colour >> 8) & 0xFF) / 255.0f,
                 float(colour & 0xFF) / 255.0f, float(colour >> 24) / 255.0f);
    // Depth is clamped to the 0 to 1 range; for example, 1.5 clears to 1.0.
    glClearDepth(z < 0.0f ? 0.0 : (z > 1.0f ? 1.0 : double(z)));
    glClearStencil(GLint(stencil));
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDepthMask(GL_TRUE);
    glStencilMask(0xFFFFFFFFu);
    glClear(bits);
    glDisable(GL_SCISSOR_TEST);
    // The clear forced the depth and stencil write masks on; these two calls restore them from the
    // stored render states.
    ApplyRenderState(D3DRS_ZWRITEENABLE);
    ApplyRenderState(D3DRS_STENCILWRITEMASK);
    return D3D_OK;
}

GfxResult Device::SetViewport(const GfxViewport& vp) {
    // The viewport must be non-empty and lie inside the back buffer, with 0 <= MinZ <= MaxZ <= 1.
    if (vp.Width == 0 || vp.Height == 0 || vp.X + vp.Width > pp_.BackBufferWidth ||
        vp.Y + vp.Height > pp_.BackBufferHeight || vp.MinZ < 0.0f || vp.MaxZ > 1.0f || vp.MinZ > vp.MaxZ)
        return D3DERR_INVALIDCALL;
    viewport_ = vp;
    transformsDirty_ = true;
    // With point scaling on, it is reapplied at once, but only when a context exists.
    if (rs_[D3DRS_POINTSCALEENABLE] && context_) ApplyPointScale();
    return D3D_OK;
}

GfxResult Device::GetViewport(GfxViewport* vp) {
    if (!vp) return D3DERR_INVALIDCALL;
    *vp = viewport_;
    return D3D_OK;
}

// View and world changes mark the lights dirty. Texture matrices are accepted only for stages
// below units_. The texture range is tested before the extra world-matrix range.
GfxResult Device::SetTransform(uint32_t state, const float* m) {
    if (!m) return D3DERR_INVALIDCALL;
    if (state == D3DTS_VIEW) {
        std::memcpy(view_, m, sizeof view_);
        lightsDirty_ = true;
    } else if (state == D3DTS_PROJECTION) {
        std::memcpy(proj_, m, sizeof proj_);
    } else if (state == D3DTS_WORLD) {
        std::memcpy(world_, m, sizeof world_);
        lightsDirty_ = true;  // range tests depend on where the mesh is
    } else if (state >= D3DTS_TEXTURE0 && state < D3DTS_TEXTURE0 + units_) {
        std::memcpy(texm_[state - D3DTS_TEXTURE0], m, sizeof texm_[0]);
        stagesDirty_ = true;
        return D3D_OK;
    } else if (state > D3DTS_WORLD && state < D3DTS_WORLD + 256) {
        // Extra world matrices leave transformsDirty_ untouched.
        std::memcpy(worlds_[state - D3DTS_WORLD], m, sizeof worlds_[0]);
        return D3D_OK;  // read by blended draws only, which blend on every draw
    } else {
        return D3DERR_INVALIDCALL;
    }
    transformsDirty_ = true;
    return D3D_OK;
}

GfxResult Device::SetRenderState(D3DRENDERSTATETYPE state, uint32_t value) {
    if (state >= D3DRS_COUNT) return D3DERR_INVALIDCALL;
    rs_[state] = value;
    // Render states take effect in GL immediately, while stage states below wait for the next
    // draw.
    ApplyRenderState(state);
    return D3D_OK;
}

GfxResult Device::SetTextureStageState(uint32_t stage, D3DTEXTURESTAGESTATETYPE type, uint32_t value) {
    if (stage >= units_ || type >= D3DTSS_COUNT) return D3DERR_INVALIDCALL;
    tss_[stage][type] = value;
    stagesDirty_ = true;
    return D3D_OK;
}

GfxResult Device::SetTexture(uint32_t stage, GfxTexture* texture) {
    if (stage >= units_) return D3DERR_INVALIDCALL;
    textures_[stage] = static_cast<Texture*>(texture);
    stagesDirty_ = true;
    return D3D_OK;
}

GfxResult Device::SetMaterial(const GfxMaterial& material) {
    material_ = material;
    materialDirty_ = true;
    return D3D_OK;
}

GfxResult Device::SetLight(uint32_t index, const GfxLight& light) {
    if (light.Type != D3DLIGHT_POINT && light.Type != D3DLIGHT_SPOT && light.Type != D3DLIGHT_DIRECTIONAL)
        return D3DERR_INVALIDCALL;
    // Replaces only the light data, so an existing record keeps its enabled setting.
    lights_[index].light = light;
    lightsDirty_ = true;
    return D3D_OK;
}

GfxResult Device::LightEnable(uint32_t index, bool enable) {
    auto it = lights_.find(index);
    if (it == lights_.end()) {
        // Enabling a light never set gives the default light, as the original API does.
        GfxLight def;
        // A light never set becomes white, directional and pointing along +z.
        def.Type = D3DLIGHT_DIRECTIONAL;
        def.Diffuse = {1, 1, 1, 0};
        def.Direction = {0, 0, 1};
        it = lights_.emplace(index, LightRecord{def, false}).first;
    }
    it->second.enabled = enable;
    lightsDirty_ = true;
    return D3D_OK;
}

GfxResult Device::SetGammaRamp(const GfxGammaRamp& ramp) {
    // Only a full-screen window can change the ramp; elsewhere the request is ignored.
    if (!pp_.Windowed) SDL_SetWindowGammaRamp(window_, ramp.red, ramp.green, ramp.blue);
    return D3D_OK;
}

GfxResult Device::CreateVertexBuffer(uint32_t length, uint32_t usage, uint32_t, D3DPOOL pool,
                                     GfxVertexBuffer** out) {
    if (!out) return D3DERR_INVALIDCALL;
    *out = nullptr;
    // The cap is 256 << 20 = 268435456 bytes. The third argument, the vertex format, is ignored.
    if (length == 0 || length > (256u << 20)) return D3DERR_INVALIDCALL;
    *out = new VertexBuffer(shared_, length, usage, pool);
    return D3D_OK;
}

GfxResult Device::CreateIndexBuffer(uint32_t length, uint32_t usage, D3DFORMAT format, D3DPOOL pool,
                                    GfxIndexBuffer** out) {
    if (!out) return D3DERR_INVALIDCALL;
    *out = nullptr;
    // Only 16-bit indices are accepted.
    if (format != D3DFMT_INDEX16 || length == 0 || length > (256u << 20)) return D3DERR_INVALIDCALL;
    *out = new IndexBuffer(shared_, length, usage, pool);
    return D3D_OK;
}

GfxResult Device::CreateTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage, D3DFORMAT format,
                                D3DPOOL pool, GfxTexture** out) {
    if (!out) return D3DERR_INVALIDCALL;
    *out = nullptr;
    if (width == 0 || height == 0 || width > 4096 || height > 4096) return D3DERR_INVALIDCALL;
    if (GfxFormatBits(format) == 0) return D3DERR_INVALIDCALL;
    uint32_t full = 1;
    // Counts the levels down to 1 x 1. Example: 256 x 64 steps through (128,32) … (2,1), (1,1),
    // giving full = 9. A request of 0, or of more levels than that, gets the full chain.
    for (uint32_t w = width, h = height; w > 1 || h > 1; w = w > 1 ? w / 2 : 1, h = h > 1 ? h / 2 : 1) ++full;
    if (levels == 0 || levels > full) levels = full;
    *out = new Texture(shared_, width, height, levels, usage, format, pool);
    return D3D_OK;
}

GfxResult Device::SetStreamSource(uint32_t stream, GfxVertexBuffer* vb, uint32_t stride) {
    // Stream 1 is the tween stream; any stream other than 0 or 1 is refused.
    if (stream == 1) {
        tweenStream_ = static_cast<VertexBuffer*>(vb);
        tweenStride_ = stride;
        return D3D_OK;
    }
    if (stream != 0) return D3DERR_INVALIDCALL;
    stream_ = static_cast<VertexBuffer*>(vb);
    streamStride_ = stride;
    return D3D_OK;
}

GfxResult Device::SetIndices(GfxIndexBuffer* ib, uint32_t baseVertex) {
    indices_ = static_cast<IndexBuffer*>(ib);
    baseVertex_ = baseVertex;
    return D3D_OK;
}

GfxResult Device::SetVertexShader(uint32_t fvf) {
    // Only a changed code marks stages and material for reapplication; setting the same code again
    // marks nothing.
    if (fvf_ != fvf) stagesDirty_ = materialDirty_ = true;
    fvf_ = fvf;
    return D3D_OK;
}

// Works without checking the lost state. BGRA with the 8_8_8_8_REV type packs each texel as a
// 0xAARRGGBB word. GL returns rows bottom first, so output row y copies GL row h - 1 - y.
GfxResult Device::ReadBackBuffer(std::vector<uint32_t>* argb, uint32_t* width, uint32_t* height) {
    if (!argb || !fbo_) return D3DERR_INVALIDCALL;
    uint32_t w = pp_.BackBufferWidth, h = pp_.BackBufferHeight;
    std::vector<uint32_t> rows(size_t(w) * h);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadPixels(0, 0, GLsizei(w), GLsizei(h), GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, rows.data());
    argb->resize(rows.size());
    for (uint32_t y = 0; y < h; ++y)
        std::memcpy(argb->data() + size_t(y) * w, rows.data() + size_t(h - 1 - y) * w, size_t(w) * 4);
    if (width) *width = w;
    if (height) *height = h;
    return D3D_OK;
}

}  // namespace gfxgl

// Turns on the GL error check that Present runs after each swap.
void GfxSetErrorChecks(bool on) { gfxgl::g_errorChecks = on; }

bool GfxErrorChecks() { return gfxgl::g_errorChecks; }
