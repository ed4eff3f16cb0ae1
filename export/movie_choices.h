// What the movie conversion offers and decides before it converts a frame: the output rates of a
// recording, the codec choice and the default name of each model, the names of the part files,
// which cameras go through a 3D view and at what size their pictures come out.
#pragma once

#include "cardformat/recorder_models.h"
#include "platform/core/cstring.h"
#include "platform/core/types.h"

#include <string>
#include <vector>

// One entry of the output rate list: its text (UTF-8) and its frames per rate unit.
struct MovieRate {
    const char* label;
    WORD value;
};

// The output rates offered for a recording of `rate` frames per unit of unitSeconds (1, 60 or
// 3600), fastest first. A rate of 0, none a minute and fewer than 6 an hour offer none.
std::vector<MovieRate> MovieRateList(WORD unitSeconds, unsigned rate);

// How a model's movies are coded (MovieCodecs, a column of the model table): the codec radios
// shown with H.264 or Motion JPEG chosen, or hidden (Motion JPEG).
MovieCodecs MovieCodecsOfModel(int model);

// The end of a part file's name: "_%03d.avi" for a recording of one camera, "_%03d_Camera%d.avi"
// with camera + 1 (camera 0 the main camera) for a recording of further cameras.
CString MoviePartSuffix(bool channels, int camera, int part);
// The part file itself: folder (code page 932, either separator) / name + suffix, as a native path.
std::string MoviePartPath(const CString& folder, const CString& name, bool channels, int camera, int part);

// Picture sizes in pixels.
struct MoviePictureSize {
    int width = 0;
    int height = 0;
    friend bool operator==(const MoviePictureSize&, const MoviePictureSize&) = default;
};

// Which cameras of the main window's screen mode the previews render through a 3D view: bit 0 the
// main camera (display type t1), bit 1 the second camera (t2).
BYTE PreviewRenderFlags(BYTE screenMode, BYTE frontCamera, BYTE t1, BYTE t2);

// The size at which a picture of display type t, recorded w x h and read back at rendered, is
// output, and whether its read-back is encoded again (types 0, 4 and 5 are never rendered).
MoviePictureSize ExportPictureSize(BYTE t, int w, int h, MoviePictureSize rendered);
bool ExportReencodes(BYTE t);

// The Motion JPEG conversion's set-up of the views by screen mode and display types: which cameras
// render, the main camera's output size, whether the further cameras come out 4:3, and what the
// main view is set up with for the conversion (and restored with afterwards).
enum class MovieViewSetup : BYTE { kNone, kVrTransform, kQuarterTurn };
struct MotionJpegViews {
    BYTE renderFlags = 0;
    MoviePictureSize mainSize;
    bool subFourThree = false;
    MovieViewSetup setup = MovieViewSetup::kNone;
};
MotionJpegViews MotionJpegViewsOf(BYTE screenMode, BYTE cameraTypes, int frameWidth, int frameHeight);
