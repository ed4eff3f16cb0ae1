/*
 * Gives the playback tests data to open, either from a card image or from a folder of files, and
 * independent ways to check the results. A source's Load hands its path to CPlayData and runs the
 * list job; Open then selects a recording and runs the data job, so it needs a loaded list. The
 * remaining helpers read the number painted into a picture, compute a distance and parse a
 * displayed angle.
 */
#include "tests/playback/play_data_support.h"

#include "platform/core/message_queue.h"
#include "tests/fixtures/numbered_pictures.h"
#include "tests/playback/frame_decoder_support.h"

#include <cmath>
#include <cstdio>

extern "C" {
#include <libavutil/log.h>
}

namespace play_tests {

RawSource::RawSource(fixtures::CardImage::Options options)
    : image_(std::make_unique<fixtures::CardImage>(dir_.file("card.img"), options)) {
    // Damaged frames make the decoders complain; the tests look at the pictures instead.
    av_log_set_level(AV_LOG_QUIET);
}

RawSource::RawSource() : RawSource(decoder_tests::SmallCard()) {}

// Areas passed together become one recording: they share a word, and their two flags chain each to
// its neighbours. The next call takes a new word.
std::vector<fixtures::RecordedAreaPlace>
RawSource::AddRecording(std::vector<fixtures::RecordedAreaPlan> areas) {
    std::vector<fixtures::RecordedAreaPlace> places;
    const std::uint32_t word = nextAreaWord_++;
    for (std::size_t a = 0; a < areas.size(); ++a) {
        fixtures::RecordedAreaPlan& plan = areas[a];
        plan.areaWord = word;
        plan.continuesPrevious = a > 0;
        plan.continuedNext = a + 1 < areas.size();
        places.push_back(image_->AddRecordedArea(plan));
    }
    return places;
}

bool RawSource::Load(CPlayData& data) {
    image_->Write();
    return LoadWritten(data);
}

// Loads the file as it stands on disk, without writing the image again. The data is given the
// address of reader_, so this source must outlive the data's use of it.
bool RawSource::LoadWritten(CPlayData& data) {
    data.SetRawSourceInfo(CString::FromUtf8(image_->path()), 1, CRawCardData::kCardSource, &reader_);
    return data.RunJob(CPlayData::kJobListRead, kFamilyRaw) == 1;
}

FileSource::FileSource() : folder_(dir_.path()) {
    // The folders have to exist before a test puts files into them or Load lists them.
    folder_.MakeFolders();
}

bool FileSource::Load(CPlayData& data) {
    data.SetFileSourceInfo(CString::FromUtf8(dir_.path()), 0, 0, 0, 0, 0);
    return data.RunJob(CPlayData::kJobListRead, kFamilyFile) == 1;
}

// The selection comes first because the job reads what is selected. The family is the upper four
// bits of the type: 0x12 would give 0x10.
int Open(CPlayData& data, BYTE type, WORD index) {
    data.SelectRecording(type, index);
    return data.RunJob(CPlayData::kJobDataRead, static_cast<BYTE>(type & 0xF0));
}

// Bitmaps are read directly and other pictures are decoded as JPEG first. No picture and a failed
// decoding both give -1.
int PictureNumber(const std::shared_ptr<const CFramePicture>& picture) {
    if (!picture) {
        return -1;
    }
    if (picture->IsBitmap()) {
        return fixtures::ReadPictureNumber(picture->PackedRows(), picture->GetWidth(), picture->GetHeight());
    }
    fixtures::Bytes bgr;
    int width = 0;
    int height = 0;
    if (!fixtures::DecodeJpegPicture(picture->GetBytes(), bgr, width, height)) {
        return -1;
    }
    return fixtures::ReadPictureNumber(bgr, width, height);
}

// Works out the distance by Hubeny's formula apart from the program's own code, so that the two
// can be compared. The radii of curvature m and n are taken at the mean latitude, and the result
// is in the unit of a. One degree of longitude on the equator gives a * pi / 180, about 111319.5.
double HandHubeny(double lat1, double lon1, double lat2, double lon2) {
    const double pi = std::acos(-1.0);
    const double a = 6378137.0;
    const double e2 = 0.00669437999019757;
    const double mu = (lat1 + lat2) / 2 * pi / 180;
    const double w = std::sqrt(1 - e2 * std::sin(mu) * std::sin(mu));
    const double m = a * (1 - e2) / (w * w * w);
    const double n = a / w;
    const double dy = (lat2 - lat1) * pi / 180 * m;
    const double dx = std::cos(mu) * (lon2 - lon1) * pi / 180 * n;
    return std::sqrt(dx * dx + dy * dy);
}

double DegreesOf(const std::string& text) {
    int degrees = 0;
    int minutes = 0;
    double seconds = 0.0;
    char hemisphere = 0;
    // All four parts must be read, the hemisphere letter included. The space at the start of the
    // format skips leading blanks if there are some.
    if (std::sscanf(text.c_str(), " %d°%d'%lf\"%c", &degrees, &minutes, &seconds, &hemisphere) != 4) {
        // NaN equals nothing, not even itself, so a text that cannot be read fails an equality
        // check instead of passing as 0.
        return std::nan("");
    }
    // For 35°30'36"N this is 35 + 0.5 + 0.01 = 35.51; with S or W the sign turns negative.
    const double value = degrees + minutes / 60.0 + seconds / 3600.0;
    return hemisphere == 'S' || hemisphere == 'W' ? -value : value;
}

} // namespace play_tests
