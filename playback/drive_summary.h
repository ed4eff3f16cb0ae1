// The figures of the drive reports, computed from what the frame decoder's complete index and the
// continuous-playback sequence hold: top and average speed, the largest G, the region the positions
// cover and the distance driven (the Hubeny formula on the GRS80 ellipsoid), per recording and per
// segment of a history.
#pragma once

#include "platform/core/types.h"

#include <vector>

class CFrameDecoder;
class CPlaySequence;

// A segment's top speed when it had neither a fix nor a speed above 0.
constexpr WORD kNoSegmentSpeed = 0xFFFF;

struct DriveSummary {
    WORD maxSpeed = 0;
    float averageSpeed = 0.0f;
    BYTE maxG = 0;
    WORD maxAux = 0;
    double centreLatitude = 0.0;
    double centreLongitude = 0.0;
    double halfLatitude = 0.0;
    double halfLongitude = 0.0;
    double distance = 0.0; // metres
    bool hasPosition = false;
};

struct SegmentFigures {
    WORD maxSpeed = kNoSegmentSpeed;
    float averageSpeed = 0.0f;
    double distance = 0.0;
};

// Metres between two positions in degrees.
double HubenyDistance(double latitude1, double longitude1, double latitude2, double longitude2);
// A speed word (hundredths of a metre a second) in whole km/h, or in knots for a unit other than 0,
// cut to an integer and kept to 16 bits.
WORD SpeedInUnit(DWORD value, BYTE unit);
// The largest absolute acceleration in whole G taken upwards (1001 thousandths are 2 G).
BYTE WholeGUpwards(int thousandths);

// The positions of a drive: their bounding box and the distance between consecutive ones.
class CPositionTrack {
public:
    // A position counts when its latitude or longitude is not 0: it widens the box, and the
    // distance from the previous counted position is added when that one lies off (0, 0) on both
    // axes and differs. Returns the metres added.
    double Add(double latitude, double longitude);
    // The next position starts a segment: nothing is added for it.
    void NewSegment();
    bool IsEmpty() const { return !counted_; }
    // Centre and half extents of the box; 0 without any position.
    void Finish(DriveSummary& summary) const;

private:
    bool counted_ = false;
    double minLatitude_ = 91.0;
    double maxLatitude_ = -91.0;
    double minLongitude_ = 181.0;
    double maxLongitude_ = -181.0;
    double previousLatitude_ = 0.0;
    double previousLongitude_ = 0.0;
};

// The figures of a recording from its complete index (CFrameDecoder::IndexRecordingData): speeds
// of the frames with a fix (the average over every frame), the largest acceleration, positions
// and distance when the recording has positions, and with auxTrace the largest auxiliary value.
DriveSummary SummarizeRecording(const CFrameDecoder& decoder, BYTE speedUnit, bool auxTrace);
// The figures of a built sequence, per segment and together, from the records read (a segment's
// average speed is over its records read, the whole's the mean of the segments'). Looks at the
// thread's queue before each index: 1 done, 2 cancelled, 4 aborted.
int SummarizeSequence(const CPlaySequence& sequence, BYTE speedUnit, std::vector<SegmentFigures>& segments,
                      DriveSummary& summary);
