// What the data set's tests share: a raw-layout card image and a file-layout folder whose lists a
// CPlayData loads through the list job, the opening of an entry through the data-reading job,
// and reading a picture's number back from the data set's pictures.
#pragma once

#include "loading/card_reader.h"
#include "playback/play_data.h"
#include "tests/fixtures/card_image.h"
#include "tests/fixtures/file_card_folder.h"
#include "tests/fixtures/temp_dir.h"
#include "tests/fixtures/thread_queue.h"

#include <memory>
#include <string>
#include <vector>

namespace play_tests {

// A raw-layout card image in a folder of its own.
class RawSource {
public:
    explicit RawSource(fixtures::CardImage::Options options);
    RawSource();
    fixtures::CardImage& image() { return *image_; }
    // Adds the areas as one recording (all but the first continue the one before, one area word).
    std::vector<fixtures::RecordedAreaPlace> AddRecording(std::vector<fixtures::RecordedAreaPlan> areas);
    // Writes the image and loads its lists into data through job 1; false unless it answers 1.
    bool Load(CPlayData& data);
    // Loads the lists of the image file as it stands (after a test changed the written file).
    bool LoadWritten(CPlayData& data);
    CCardReader& reader() { return reader_; }

private:
    fixtures::TempDir dir_;
    std::unique_ptr<fixtures::CardImage> image_;
    CCardReader reader_;
    std::uint32_t nextAreaWord_ = 0x50440001;
};

// A file-layout card folder in a folder of its own.
class FileSource {
public:
    FileSource();
    fixtures::FileCardFolder& folder() { return folder_; }
    // Loads the folder's lists into data through job 1; false unless it answers 1.
    bool Load(CPlayData& data);

private:
    fixtures::TempDir dir_;
    fixtures::FileCardFolder folder_;
};

// Selects entry index of the list of type and runs the data-reading job's body.
int Open(CPlayData& data, BYTE type, WORD index);

// The number painted into a bitmap picture (-1 for none or stored bytes); a JPEG picture is
// decoded first.
int PictureNumber(const std::shared_ptr<const CFramePicture>& picture);

// Metres between two positions by the Hubeny formula on the GRS80 ellipsoid, written out here
// from its constants so that the data set's figures are checked against an independent sum.
double HandHubeny(double lat1, double lon1, double lat2, double lon2);

// Degrees of a position text (" 35°40'50.12"N", "139°45'00.00"E"); NaN when it is not one.
double DegreesOf(const std::string& text);

// Removes every message of the test thread's queue (the export tests call it by this name).
using fixtures::DrainQueue;

} // namespace play_tests
