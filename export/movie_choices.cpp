/*
 * Turns a recording's properties into the settings for its conversion: selectable rates, part file
 * names, view flags and picture sizes. The functions keep no state between calls, so they can be
 * called in any order. The camera type number drives most of the results: it selects a size,
 * decides about encoding again and sets the render bits, where 0x01 stands for the main camera and
 * 0x02 for the second. The same type numbers recur in several separate lists, so a change to one
 * type has to be checked in each function.
 */
#include "export/movie_choices.h"

#include "cardformat/recorder_models.h"
#include "export/one_of.h"
#include "platform/core/paths.h"
#include "views/screen_modes.h"

#include <algorithm>
#include <initializer_list>

std::vector<MovieRate> MovieRateList(WORD unitSeconds, unsigned rate) {
    if (unitSeconds == 60) {
        if (rate >= 2) {
            return {{"2コマ/分", 2}, {"1コマ/分", 1}};
        }
        return rate == 1 ? std::vector<MovieRate>{{"1コマ/分", 1}} : std::vector<MovieRate>{};
    }
    if (unitSeconds == 3600) {
        if (rate >= 12) {
            return {{"12コマ/時", 12}, {"6コマ/時", 6}};
        }
        return rate >= 6 ? std::vector<MovieRate>{{"6コマ/時", 6}} : std::vector<MovieRate>{};
    }
    static const MovieRate kPerSecond[] = {
        {"30コマ/秒", 30}, {"15コマ/秒", 15}, {"10コマ/秒", 10}, {"5コマ/秒", 5}, {"1コマ/秒", 1},
    };
    std::vector<MovieRate> rates;
    for (const MovieRate& entry : kPerSecond) {
        // Keeps the fixed rates that don't exceed the recording's own: 12 frames a second gives
        // 10, 5 and 1, and 0 gives an empty list.
        if (rate >= entry.value) {
            rates.push_back(entry);
        }
    }
    return rates;
}

MovieCodecs MovieCodecsOfModel(int model) {
    const RecorderModel* row = FindRecorderModel(model);
    // A model that isn't in the table gets the hidden codec choice.
    return row != nullptr ? row->movies : MovieCodecs::kHidden;
}

// The number is padded to three digits but not cut, so part 3 of camera 1 ends in
// "_003_Camera2.avi" and part 1000 takes four digits.
CString MoviePartSuffix(bool channels, int camera, int part) {
    return channels ? CStringFormat("_%03d_Camera%d.avi", part, camera + 1)
                    : CStringFormat("_%03d.avi", part);
}

std::string MoviePartPath(const CString& folder, const CString& name, bool channels, int camera, int part) {
    return JoinPath(ToNativePath(folder.ToUtf8()), (name + MoviePartSuffix(channels, camera, part)).ToUtf8());
}

BYTE PreviewRenderFlags(BYTE screenMode, BYTE frontCamera, BYTE t1, BYTE t2) {
    const auto projected = [](BYTE t) { return In(t, {2, 3, 6, 7, 9, 10, 14, 15}); };
    BYTE flags = 0;
    // A projected type sets the bit in every screen mode, while type 1 depends on the mode and
    // mostly on frontCamera. Modes 10 and 13 compare frontCamera with 1 here and with 0 for the
    // second camera; kScreenSurroundFrontProjected has the two comparisons the other way round.
    if (projected(t1) ||
        (t1 == 1 && (In(screenMode, {4, 9}) || (In(screenMode, {5, 10, 13}) && frontCamera != 1) ||
                     (screenMode == kScreenSurroundFrontProjected && frontCamera != 0)))) {
        flags |= 0x01;
    }
    if (projected(t2) ||
        (t2 == 1 && (screenMode == kScreenSurroundPlain || (In(screenMode, {10, 13}) && frontCamera != 0) ||
                     (screenMode == kScreenSurroundFrontProjected && frontCamera != 1)))) {
        flags |= 0x02;
    }
    return flags;
}

MoviePictureSize ExportPictureSize(BYTE t, int w, int h, MoviePictureSize rendered) {
    switch (t) {
    case 0:
    case 4:
    case 5:
        return {w, h};
    case 6:
    case 14: {
        const int height = std::clamp(h, 480, 1080);
        // Multiplying first matters in integer arithmetic, as 640 / 480 alone would be 1. A height
        // of 720 gives 960x720, and 240 is raised to 640x480.
        return {height * 640 / 480, height};
    }
    case 7:
        return {1920, 960};
    case 9:
    case 10:
    case 15:
        return w >= 1080 ? MoviePictureSize{1536, 1080} : MoviePictureSize{w, h};
    default:
        return rendered;
    }
}

bool ExportReencodes(BYTE t) {
    // These three are the types for which ExportPictureSize returns the recorded size
    // unconditionally.
    return t != 0 && t != 4 && t != 5;
}

MotionJpegViews MotionJpegViewsOf(BYTE screenMode, BYTE cameraTypes, int frameWidth, int frameHeight) {
    MotionJpegViews views;
    views.mainSize = {frameWidth, frameHeight};
    if (!In(screenMode, {4, 5, 9, 10, 11, 12, 13, 14})) {
        return views;
    }
    // The low four bits hold the main camera's type and the high four the second's: 0x61 with
    // frames 1080 high gives 1440x1080, both render bits and 4:3.
    const BYTE t = cameraTypes & 0x0F;
    switch (t) {
    case 1:
    case 2:
    case 3:
        views.mainSize = {frameHeight * 640 / 480, frameHeight};
        views.renderFlags |= 0x01;
        break;
    case 6:
    case 14: {
        const int height = std::clamp(frameHeight, 480, 1080);
        views.mainSize = {height * 640 / 480, height};
        views.renderFlags |= 0x01;
        views.setup = MovieViewSetup::kVrTransform;
        break;
    }
    case 7:
        views.mainSize = {1920, 960};
        views.renderFlags |= 0x01;
        break;
    case 9:
    case 10:
    case 15:
        if (frameHeight >= 1080) {
            views.mainSize = {1536, 1080};
        } else if (frameHeight < 480) {
            // Only the height is raised, so 704x240 becomes 704x480; heights from 480 to 1079 keep
            // the frame size.
            views.mainSize = {frameWidth, 480};
        }
        views.renderFlags |= 0x01;
        views.setup = MovieViewSetup::kQuarterTurn;
        break;
    default:
        break;
    }
    if (In(cameraTypes >> 4, {1, 2, 3, 6, 7, 10, 14})) {
        views.renderFlags |= 0x02;
        views.subFourThree = true;
    }
    return views;
}
