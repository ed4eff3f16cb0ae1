// The bundled WLM-34 (two cameras) and VT-59 samples' first continuous recordings as their intact
// cards lay them out, the stretches of sectors the outputs' tests make unreadable from before the
// open (2, 64 and 1,024 sectors from the block of a frame inside a group of pictures, 2 in its
// picture, and 2, 64 and 1,024 ending in the head of a key frame's picture), and the frames of each
// camera the card cannot give with such a stretch unreadable: worked out from the intact layout
// alone, as the oracle of every output.
#pragma once

#include "platform/core/ctime.h"
#include "platform/core/types.h"

#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace lost_pictures {

// A sample's recording on the intact card: where the frame blocks of each camera (0 the main
// camera, 1 the second) lie, their pictures' lengths and key distances, and the frames' times.
struct Layout {
    DWORD frames = 0;
    bool twoCameras = false;
    std::vector<DWORD> lba[2];
    std::vector<DWORD> size[2];
    std::vector<WORD> keyDistance[2];
    std::vector<CTime> times;
    CTime start;
    WORD rate = 1;
};

// Reads the layout of the first continuous recording of the card image at path.
Layout ReadLayout(const std::string& path);

// Card sectors [first, last].
struct Stretch {
    std::uint32_t first = 0;
    std::uint32_t last = 0;
    bool Holds(std::uint64_t from, std::uint64_t to) const { return from <= last && to >= first; }
};

struct Sample {
    const char* what;
    const char* image; // in the samples' folder
    // A frame inside a group of pictures, at whose block the first stretches begin, and the key
    // frame in the head of whose picture the others end.
    DWORD inside;
    DWORD key;
};
extern const Sample kSamples[2];

// The stretches of the cases: sectors long from the inside frame's block, or from the third
// sector of its unit (its picture, the block read), or up to the key frame's block and the first
// sector of its picture.
enum class Place { kBlock, kPicture, kKeyHead };
struct Case {
    std::uint32_t sectors;
    Place place;
};
extern const Case kCases[7];
Stretch StretchOf(const Layout& layout, const Sample& sample, const Case& c);
// What a failure's message calls the case.
std::string CaseName(const Case& c, const Stretch& stretch);

// The frames of camera c whose pictures the card cannot give with the stretch unreadable: those
// whose frame block lies in it (with which the card gives no picture of the frame) or whose
// picture of c does, and, decoded from one of them since their key frame, those after it.
std::set<DWORD> LostFrames(const Layout& layout, const Stretch& stretch, int c);
// The same for an output that reads each camera's chunks on their own (the ZIP): a picture of the
// second camera stands on its own chunk's head, not on the frame block of the main camera's chunk.
std::set<DWORD> LostChunkFrames(const Layout& layout, const Stretch& stretch, int c);

// The lines with which a message names the runs of frames: "\n常時録画 <start>（<label>：<from>～<to>、
// <seconds>秒）".
std::string PartLines(const Layout& layout, const std::set<DWORD>& frames, const char* label);

// The frames, for a failure's message.
std::string Frames(const std::set<DWORD>& frames);

} // namespace lost_pictures
