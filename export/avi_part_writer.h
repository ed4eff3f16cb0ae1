// One camera's movie as a series of AVI part files: chunks are appended to the part file through a
// small memory buffer; each time the bytes since the last flush point pass the flush size, a part
// that has passed the split size is closed with its index and header and the next part begins;
// the sound of a group is held until it becomes a chunk. A part is written under its temporary
// name and takes its own only once it has its index and header and is on the disk, so that no
// movie under its name is ever cut short or without its header. Every file call is checked; a
// failure deletes every file of the run.
#pragma once

#include "export/avi_writer.h"
#include "export/convert_result.h"
#include "export/run_files.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <sys/types.h>
#include <vector>

// The sizes that shape the parts; a test passes small ones to split a short recording.
struct AviPartLimits {
    std::size_t bufferBytes = 0x8000000;      // 128 MiB between flush points at most
    std::size_t flushBytes = 0x7800000;       // a flush point once past 120 MiB
    std::uint64_t splitBytes = 0x40000000;    // a part is closed once past 1 GiB at a flush
    std::size_t pendingSoundBytes = 0xF00000; // 15 MiB of sound waiting for its chunk
};

// What a stream's parts declare: picture size, rate and codec, and the sound if any.
struct AviStreamFormat {
    char handler[5] = "MJPG";
    DWORD width = 0;
    DWORD height = 0;
    WORD framesPerUnit = 0;
    WORD unitSeconds = 1; // 1, 60 or 3600
    std::optional<AviSoundFormat> sound;
};

class CAviPartWriter {
public:
    // What a part is called until it is whole: its name followed by this.
    static constexpr const char* kTemporarySuffix = ".corvane-tmp";
    // Bytes of a part written before the disk is asked to start on them.
    static constexpr std::uint64_t kWriteBehindStride = 8u << 20;
    // What tests put in place of the disk: an errno that a write of a part fails with, asked
    // before each one with the part's name and the file position it writes at (0: it goes through).
    using WriteFault = std::function<int(const std::string& path, std::uint64_t offset)>;

    // pathOfPart gives the file name of part n (from 1). Finished parts are recorded in files,
    // which the run's streams may share.
    CAviPartWriter(std::function<std::string(int part)> pathOfPart, const AviStreamFormat& format,
                   CRunFiles& files, const AviPartLimits& limits = {});
    // Closes and removes a part still open without finishing it (the run failed or was cancelled).
    ~CAviPartWriter();
    CAviPartWriter(const CAviPartWriter&) = delete;
    CAviPartWriter& operator=(const CAviPartWriter&) = delete;

    // Every operation answers a result code: kResultDone, or the code of the failure (disk full,
    // write-protected, other), after which every file of the run is deleted and every later call
    // answers the same code.

    void SetWriteFault(WriteFault fault) { fault_ = std::move(fault); }

    // Creates the temporary file of part 1. A rate of 0 or an unknown unit fails with
    // kResultFailed before any file exists. A finished part replaces a file of its name.
    BYTE Open();
    // One picture; keyFrame marks a picture that decodes on its own.
    BYTE AddVideoChunk(std::span<const BYTE> data, bool keyFrame);
    // Adds a frame's sound to the pending sound (nothing without a sound format); when it would not
    // fit the pending room, the pending sound becomes a chunk first.
    BYTE GatherAudio(std::span<const BYTE> block);
    // The pending sound becomes a chunk (nothing when none is pending).
    BYTE WriteAudioChunk();
    // Past the flush size the buffer goes to the file; past the split size the part is finished
    // and the next one created. A stream with pictures that are not key frames splits just before
    // its next key frame instead, so that every part plays from its first picture.
    BYTE CheckBuffer();
    // Finishes the last part: pending sound, the rest of the buffer, the index, the header; then
    // it goes to the disk and takes its name.
    BYTE Finish();

    // The picture size the part headers declare from now on, in place of the format's (a
    // converter learns it from its first encoded picture).
    void SetPictureSize(DWORD width, DWORD height) {
        width_ = width;
        height_ = height;
    }

    int GetPartNumber() const { return part_; }
    // After a failure: the system's answer, the part it befell (its name, not the temporary one),
    // and whether it was the creation of that part's file.
    const SysError& GetFailure() const { return error_; }
    const std::string& GetFailedPart() const { return path_; }
    bool FailedToCreate() const { return failedCreate_; }
    std::size_t GetPendingAudioBytes() const { return pending_.size(); }

private:
    BYTE AddChunk(bool video, std::span<const BYTE> data, bool keyFrame);
    BYTE StartPart();
    BYTE FinishPart();
    // A flush point: the buffer goes to the file and the count towards the flush size restarts.
    BYTE Flush();
    // The buffer goes to the file.
    BYTE WriteOut();
    // Writes all of bytes at the end of the file, or at offset at.
    BYTE WriteAll(std::span<const BYTE> bytes, std::optional<off_t> at = std::nullopt);
    BYTE Fail(const SysError& error);
    // Closes the open part and removes its temporary file.
    void DropPart();

    const std::function<std::string(int)> pathOfPart_;
    const AviStreamFormat format_;
    CRunFiles& files_;
    const AviPartLimits limits_;
    CAviWriter writer_;
    DWORD width_;
    DWORD height_;

    WriteFault fault_;
    BYTE result_ = kResultDone;
    SysError error_;
    bool failedCreate_ = false;
    int fd_ = -1;
    int part_ = 0;
    std::string path_;          // the open part's name
    std::string temporary_;     // and the name it is written under
    std::uint64_t written_ = 0; // bytes appended to the open part's file
    std::uint64_t started_ = 0; // of them, the bytes the disk was asked to start on
    std::vector<BYTE> buffer_;  // the part's bytes from flushed_ on
    std::uint64_t flushed_ = 0; // bytes of the part already in its file
    // The part's bytes since its last flush point (in the file or in the buffer): what the flush,
    // buffer and split sizes are measured by, so that parts end where they always did however
    // often the buffer reaches the file.
    std::size_t unflushed_ = 0;
    bool splitPending_ = false; // past the split size: the next key frame begins the next part
    bool allKeys_ = true;       // every picture so far decodes on its own
    std::size_t videoChunks_ = 0;
    std::size_t audioChunks_ = 0;
    DWORD largestVideoChunk_ = 0;
    DWORD audioBytes_ = 0; // sound bytes in the part's chunks
    std::vector<BYTE> pending_;
};
