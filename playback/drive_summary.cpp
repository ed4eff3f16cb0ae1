/*
 * Turns per-frame speeds, accelerations and positions into report figures, in one pass over a
 * recording and in two passes per segment over a sequence. Both hand the positions of frames with
 * a fix to a CPositionTrack, which returns the metres from the previous position and widens one
 * bounding box; Finish writes that box into the summary, so it comes after the last Add. Speeds
 * are cut to whole units before they are summed, so the averages are means of whole numbers. A
 * sequence run can stop between two indexes when the message queue asks for it.
 */
#include "playback/drive_summary.h"

#include "platform/core/app_messages.h"
#include "playback/frame_decoder.h"
#include "playback/play_sequence.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kEccentricitySquared = 0.00669437999019757;
constexpr double kMeridianNumerator = 6335439.32729246; // a (1 - e²)
constexpr double kSemiMajorAxis = 6378137.0;
// A hundredth of a metre a second is 0.01 x 3.6 km/h.
constexpr double kKmhPerUnit = 0.036;
constexpr double kKnotsPerUnit = 0.019438444;
// The GPS state of a fix.
constexpr BYTE kFix = 2;

} // namespace

double HubenyDistance(double latitude1, double longitude1, double latitude2, double longitude2) {
    // Halves the sum and turns degrees into radians in one step (360 is 2 x 180).
    const double mean = (latitude1 + latitude2) * kPi / 360.0;
    const double sine = std::sin(mean);
    const double w = std::sqrt(1.0 - kEccentricitySquared * sine * sine);
    // m and n are the ellipsoid's radii of curvature at the mean latitude, along the meridian and
    // across it; they turn the angles into metres.
    const double m = kMeridianNumerator / (w * w * w);
    const double n = kSemiMajorAxis / w;
    const double dy = (latitude2 - latitude1) * kPi / 180.0 * m;
    const double dx = std::cos(mean) * (longitude2 - longitude1) * kPi / 180.0 * n;
    return std::sqrt(dx * dx + dy * dy);
}

// 2778 is 100.008 km/h and gives 100; in knots it is just under 54 and gives 53.
WORD SpeedInUnit(DWORD value, BYTE unit) {
    const double speed = static_cast<double>(value) * (unit != 0 ? kKnotsPerUnit : kKmhPerUnit);
    // The step through 64 bits keeps the conversion from floating point defined for values beyond
    // 16 bits, which then lose their upper bits.
    return static_cast<WORD>(static_cast<std::int64_t>(speed));
}

BYTE WholeGUpwards(int thousandths) {
    // 2300 gives 2 + 1 = 3, while 2000 stays 2.
    const int g = thousandths / 1000 + (thousandths % 1000 != 0 ? 1 : 0);
    return static_cast<BYTE>(std::clamp(g, 0, 255));
}

double CPositionTrack::Add(double latitude, double longitude) {
    // The previous position is kept, so the next one is measured across the gap.
    if (latitude == 0.0 && longitude == 0.0) {
        return 0.0;
    }
    counted_ = true;
    minLatitude_ = std::min(minLatitude_, latitude);
    maxLatitude_ = std::max(maxLatitude_, latitude);
    minLongitude_ = std::min(minLongitude_, longitude);
    maxLongitude_ = std::max(maxLongitude_, longitude);
    double added = 0.0;
    // A previous coordinate of 0 stands for no previous position, the state NewSegment restores.
    if (previousLatitude_ != 0.0 && previousLongitude_ != 0.0 &&
        (previousLatitude_ != latitude || previousLongitude_ != longitude)) {
        added = HubenyDistance(previousLatitude_, previousLongitude_, latitude, longitude);
    }
    previousLatitude_ = latitude;
    previousLongitude_ = longitude;
    return added;
}

// The box is left alone, so it goes on covering all segments together.
void CPositionTrack::NewSegment() {
    previousLatitude_ = 0.0;
    previousLongitude_ = 0.0;
}

void CPositionTrack::Finish(DriveSummary& summary) const {
    // Without a position the box is empty: its centre and extents are 0, not the box's starting
    // values.
    if (!counted_) {
        summary.centreLatitude = summary.centreLongitude = 0.0;
        summary.halfLatitude = summary.halfLongitude = 0.0;
        return;
    }
    summary.centreLatitude = (minLatitude_ + maxLatitude_) * 0.5;
    summary.centreLongitude = (minLongitude_ + maxLongitude_) * 0.5;
    // Latitudes from 35.0 to 35.4 give a centre of 35.2 and a half extent of 0.2.
    summary.halfLatitude = maxLatitude_ - summary.centreLatitude;
    summary.halfLongitude = maxLongitude_ - summary.centreLongitude;
}

DriveSummary SummarizeRecording(const CFrameDecoder& decoder, BYTE speedUnit, bool auxTrace) {
    DriveSummary summary;
    // Bounded by the speed array as well, so that no index runs past it.
    const long long frames =
        std::min<long long>(decoder.GetFrameCount(), static_cast<long long>(decoder.GetSpeedRaw().size()));
    const bool positions = decoder.HasPosition();
    CPositionTrack track;
    std::int64_t speedSum = 0;
    int maxAcceleration = 0;
    for (long long i = 0; i < frames; ++i) {
        const auto k = static_cast<std::size_t>(i);
        const bool fix = decoder.GetFixStates()[k] == kFix;
        if (fix) {
            const WORD speed = SpeedInUnit(decoder.GetSpeedRaw()[k], speedUnit);
            speedSum += speed;
            summary.maxSpeed = std::max(summary.maxSpeed, speed);
        }
        // Taken from every frame, with or without a fix, unlike speed and distance.
        maxAcceleration = std::max({maxAcceleration, std::abs(int{decoder.GetAccX(i)}),
                                    std::abs(int{decoder.GetAccY(i)}), std::abs(int{decoder.GetAccZ(i)})});
        if (positions && fix) {
            summary.distance += track.Add(decoder.GetLatitudes()[k], decoder.GetLongitudes()[k]);
        }
        if (auxTrace) {
            // The word is read as signed: 0xFFFE is -2 and counts as 2.
            const int aux = std::abs(int{static_cast<std::int16_t>(decoder.GetFrameWord(i))});
            summary.maxAux = static_cast<WORD>(std::max<int>(summary.maxAux, aux));
        }
    }
    summary.hasPosition = positions;
    if (positions) {
        track.Finish(summary);
        // Every frame counts in the divisor; a recording without frames has no average.
        summary.averageSpeed = frames != 0 ? static_cast<float>(speedSum) / static_cast<float>(frames) : 0.0f;
    } else {
        // A recording without positions reports no speeds either; its average is still the initial
        // 0.
        summary.maxSpeed = 0;
        summary.distance = 0.0;
    }
    summary.maxG = WholeGUpwards(maxAcceleration);
    return summary;
}

int SummarizeSequence(const CPlaySequence& sequence, BYTE speedUnit, std::vector<SegmentFigures>& segments,
                      DriveSummary& summary) {
    // The segments are the sequence's own, whatever the list's ticks say now.
    const int count = sequence.GetSegmentCount();
    segments.assign(static_cast<std::size_t>(count), SegmentFigures{});
    // maxG is not computed here and keeps the caller's value.
    summary.maxSpeed = 0;
    summary.maxAux = 0;
    summary.distance = 0.0;
    CPositionTrack track;
    double averageSum = 0.0;
    for (int c = 0; c < count; ++c) {
        SegmentFigures& segment = segments[static_cast<std::size_t>(c)];
        const long long first = sequence.GetSegmentStart(c);
        const long long end = sequence.GetSegmentStart(c + 1);
        // Keeps the way from the last segment's end to this one's start out of the distance.
        track.NewSegment();
        for (long long i = first; i < end; ++i) {
            if (const int poll = PollCancelMessage(); poll != kPollContinue) {
                // Leaves segments and summary partly filled, so they count only when the result is
                // 1.
                return poll;
            }
            if (sequence.GetGpsState(i) == kFix) {
                segment.distance += track.Add(sequence.GetLatitude(i), sequence.GetLongitude(i));
            }
        }
        WORD maximum = 0;
        std::int64_t sum = 0;
        long long records = 0;
        bool fix = false;
        for (long long i = first; i < end; ++i) {
            // An index whose record the card did not give has no speed, not a speed of 0.
            if (!sequence.HasRecord(i)) {
                continue;
            }
            ++records;
            const WORD speed = SpeedInUnit(static_cast<DWORD>(sequence.GetSpeed(i)), speedUnit);
            maximum = std::max(maximum, speed);
            sum += speed;
            // State 1 is enough to make a top speed of 0 a real one, though the distance above
            // takes kFix alone.
            fix = fix || sequence.GetGpsState(i) == 1 || sequence.GetGpsState(i) == kFix;
        }
        segment.maxSpeed = fix || maximum != 0 ? maximum : kNoSegmentSpeed;
        segment.averageSpeed = records != 0 ? static_cast<float>(sum) / static_cast<float>(records) : 0.0f;
        summary.distance += segment.distance;
        if (segment.maxSpeed != kNoSegmentSpeed) {
            summary.maxSpeed = std::max(summary.maxSpeed, segment.maxSpeed);
        }
        // Segments weigh the same whatever their length: averages of 60 and 20 give 40. One
        // without records adds 0 and still counts in the divisor.
        averageSum += segment.averageSpeed;
    }
    summary.hasPosition = sequence.HasPosition();
    track.Finish(summary);
    summary.averageSpeed = count != 0 ? static_cast<float>(averageSum / count) : 0.0f;
    return 1;
}
