// A game that a library ends with exit() in the middle of a frame, as Xlib's default handlers
// do. Every engine object it made says so on stdout when it is destroyed; the loop test runs it
// and expects none of them to be destroyed under the frame.

#include <cstdio>
#include <cstdlib>

#include "engine/app/qnapp.h"
#include "engine/scene/node_chain.h"
#include "engine/scene/scene.h"
#include "engine/scene/view.h"

namespace {

constexpr int kExitStatus = 7;

// A node with a body, so that the physics world holds it too.
class LOUDNODE : public GAMENODE {
public:
    explicit LOUDNODE(QNNODE* parent) : GAMENODE(parent, "LOUD", 0, QNCF_LEVEL_GAME | QNCF_BODY, 0, 0, nullptr, 0) {}
    ~LOUDNODE() override { std::printf("node destroyed\n"); }
};

class EXITINGSCENE : public QNSCENE {
public:
    EXITINGSCENE() : QNSCENE(&QNSCENE::SceneRoot(), "EXITING", 1) {}
    ~EXITINGSCENE() override { std::printf("scene destroyed\n"); }
    void Enter() override { new LOUDNODE(GetView(0)->Root); }
    void Update() override
    {
        if (++frames_ == 3) {
            std::printf("exit in frame %d\n", frames_);
            std::fflush(stdout);
            std::exit(kExitStatus);
        }
    }

private:
    int frames_ = 0;
};

void MakeScenes(QNAPPSETTINGS& settings)
{
    settings.ExclusiveInput = 0;
    QNAPP::CopyDeviceSettings();
    new EXITINGSCENE;
}

}  // namespace

int main()
{
    QNAPP::InstallDefaultHooks();
    return QNAPP::Main(&MakeScenes, "");
}
