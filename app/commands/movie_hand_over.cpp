#include "app/commands/movie_hand_over.h"

namespace {

// The detached windows' layout of one surround camera, projected.
constexpr BYTE kOneProjectedCamera = 14;
constexpr BYTE kDetachedWindows = 16;

} // namespace

MovieHandOver MovieHandOverFor(const MovieLayoutInput& in) {
    MovieHandOver out;
    switch (in.screenLayout) {
    case 4:
    case 9:
    case 10:
    case 11:
    case 12:
        // Both cameras: the one in the main picture is in front.
        out.screenMode = in.screenLayout;
        out.frontCamera = in.pictureSwap;
        out.cameraTypes = in.surroundTypes;
        out.views = MovieViews::Window;
        break;
    case 5:
    case 13:
    case kOneProjectedCamera:
        // One camera alone: the one shown.
        out.screenMode = in.screenLayout;
        out.frontCamera = in.currentCameraRow;
        out.cameraTypes = in.surroundTypes;
        out.views = MovieViews::Window;
        break;
    case kDetachedWindows:
        if (in.detachedLayout != kOneProjectedCamera) {
            out.opens = false;
            break;
        }
        // The detached window's camera is drawn through that window's view.
        out.screenMode = kOneProjectedCamera;
        out.frontCamera = in.detachedCamera;
        out.cameraTypes = in.surroundTypes;
        out.views = MovieViews::Detached;
        break;
    default:
        break;
    }
    return out;
}
