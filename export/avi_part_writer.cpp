#include "export/avi_part_writer.h"

#include "export/convert_result.h"
#include "platform/core/name_calls.h"
#include "platform/core/paths.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Room left below 4 GiB for the index of a part.
constexpr std::uint64_t kMaxPartBytes = 0xFFFFFFFFull - 0x1000000;
// The bytes held in memory before they are appended to the file, whatever the flush size: a
// buffer this small stays in the processor's cache between the copy into it and the write, and
// costs no fresh pages per movie.
constexpr std::size_t kWriteBlock = 0x100000; // 1 MiB

} // namespace

CAviPartWriter::CAviPartWriter(std::function<std::string(int part)> pathOfPart, const AviStreamFormat& format,
                               CRunFiles& files, const AviPartLimits& limits)
    : pathOfPart_(std::move(pathOfPart)), format_(format), files_(files), limits_(limits),
      width_(format.width), height_(format.height) {
    writer_.SetVideoHandler(format_.handler);
    if (format_.sound) {
        writer_.SetAudioFormat(*format_.sound);
    }
}

CAviPartWriter::~CAviPartWriter() {
    DropPart();
}

void CAviPartWriter::DropPart() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    if (!temporary_.empty()) {
        ::unlink(temporary_.c_str());
        temporary_.clear();
    }
}

BYTE CAviPartWriter::Open() {
    if (part_ != 0 || result_ != kResultDone) {
        return result_ != kResultDone ? result_ : kResultFailed;
    }
    // A stream that cannot declare its rate never starts.
    if (!writer_.SetStreamFormat(0, format_.framesPerUnit, format_.unitSeconds, 0, format_.width,
                                 format_.height)) {
        return result_ = kResultFailed;
    }
    return StartPart();
}

BYTE CAviPartWriter::StartPart() {
    ++part_;
    path_ = pathOfPart_(part_);
    const std::string temporary = path_ + kTemporarySuffix;
    fd_ = CreateFileCall(temporary, O_WRONLY | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd_ < 0) {
        failedCreate_ = true;
        return Fail(LastSysError());
    }
    temporary_ = temporary;
    written_ = 0;
    started_ = 0;
    flushed_ = 0;
    videoChunks_ = 0;
    audioChunks_ = 0;
    largestVideoChunk_ = 0;
    audioBytes_ = 0;
    buffer_.reserve(std::min(limits_.bufferBytes, 2 * kWriteBlock));
    // The header area and the movi list opening stay zero until the part is finished.
    buffer_.assign(kAviFirstChunkPosition, 0);
    unflushed_ = buffer_.size();
    return kResultDone;
}

BYTE CAviPartWriter::AddVideoChunk(std::span<const BYTE> data, bool keyFrame) {
    allKeys_ = allKeys_ && keyFrame;
    if (splitPending_ && keyFrame && result_ == kResultDone) {
        splitPending_ = false;
        if (FinishPart() != kResultDone || StartPart() != kResultDone) {
            return result_;
        }
    }
    return AddChunk(true, data, keyFrame);
}

BYTE CAviPartWriter::GatherAudio(std::span<const BYTE> block) {
    if (result_ != kResultDone || !format_.sound || block.empty()) {
        return result_;
    }
    if (pending_.size() + block.size() > limits_.pendingSoundBytes && WriteAudioChunk() != kResultDone) {
        return result_;
    }
    if (block.size() > limits_.pendingSoundBytes) {
        return AddChunk(false, block, true);
    }
    pending_.insert(pending_.end(), block.begin(), block.end());
    return kResultDone;
}

BYTE CAviPartWriter::WriteAudioChunk() {
    if (result_ != kResultDone || pending_.empty()) {
        return result_;
    }
    if (AddChunk(false, pending_, true) == kResultDone) {
        pending_.clear();
    }
    return result_;
}

BYTE CAviPartWriter::AddChunk(bool video, std::span<const BYTE> data, bool keyFrame) {
    if (result_ != kResultDone) {
        return result_;
    }
    if (fd_ < 0) {
        return result_ = kResultFailed;
    }
    const std::size_t need = 8 + data.size() + (data.size() & 1);
    if (unflushed_ + need > limits_.bufferBytes && Flush() != kResultDone) {
        return result_;
    }
    if (unflushed_ + need > limits_.bufferBytes) {
        // Larger than the whole buffer: no card holds such a frame, and nothing is written past it.
        return Fail(MakeSysError(SysStatus::Other));
    }
    if (flushed_ + buffer_.size() + need > kMaxPartBytes) {
        // Chunk offsets and the RIFF size are 32-bit: no part may reach 4 GiB.
        return Fail(MakeSysError(SysStatus::FileTooLarge));
    }
    const std::size_t entry = videoChunks_ + audioChunks_;
    const auto size = static_cast<DWORD>(data.size());
    if (video) {
        writer_.SetVideoChunk(entry, size, keyFrame);
        ++videoChunks_;
        largestVideoChunk_ = std::max(largestVideoChunk_, size);
    } else {
        writer_.SetAudioChunk(entry, size);
        ++audioChunks_;
        audioBytes_ += size;
    }
    const std::size_t position = buffer_.size();
    writer_.SetChunkOffset(entry, static_cast<DWORD>(flushed_ + position - kAviMoviBase));
    buffer_.resize(position + 8);
    writer_.WriteChunkHeader(entry, buffer_, position);
    buffer_.insert(buffer_.end(), data.begin(), data.end());
    if (data.size() & 1) {
        buffer_.push_back(0);
    }
    unflushed_ += need;
    return buffer_.size() >= kWriteBlock ? WriteOut() : kResultDone;
}

BYTE CAviPartWriter::CheckBuffer() {
    if (result_ != kResultDone || unflushed_ <= limits_.flushBytes) {
        return result_;
    }
    const std::uint64_t size = flushed_ + buffer_.size();
    if (size <= limits_.splitBytes) {
        return Flush();
    }
    if (!allKeys_ && size <= 2 * limits_.splitBytes) {
        // Pictures that need the ones before them stay in the part of those: the next key frame
        // begins the next part (a stream without one for as long again splits here after all).
        splitPending_ = true;
        return Flush();
    }
    splitPending_ = false;
    if (FinishPart() != kResultDone) {
        return result_;
    }
    return StartPart();
}

BYTE CAviPartWriter::Finish() {
    if (result_ != kResultDone) {
        return result_;
    }
    if (fd_ < 0) {
        return result_ = kResultFailed;
    }
    return FinishPart();
}

BYTE CAviPartWriter::Flush() {
    if (WriteOut() != kResultDone) {
        return result_;
    }
    unflushed_ = 0;
    return kResultDone;
}

BYTE CAviPartWriter::WriteOut() {
    if (WriteAll(buffer_) != kResultDone) {
        return result_;
    }
    flushed_ += buffer_.size();
    buffer_.clear();
    return kResultDone;
}

BYTE CAviPartWriter::FinishPart() {
    // Sound still pending is the part's last chunk, whether or not a picture follows it.
    if (WriteAudioChunk() != kResultDone || Flush() != kResultDone) {
        return result_;
    }
    const std::uint64_t moviEnd = flushed_;
    writer_.SetIndexSize(videoChunks_, audioChunks_);
    std::vector<BYTE> index(writer_.GetIndexTotalSize());
    std::size_t at = writer_.SerializeIndexHeader(index);
    for (std::size_t e = 0; e < videoChunks_ + audioChunks_; ++e) {
        at = *writer_.WriteIndexEntry(e, index, at);
    }
    if (WriteAll(index) != kResultDone) {
        return result_;
    }
    const bool sound = format_.sound.has_value();
    writer_.SetStreamFormat(static_cast<DWORD>(videoChunks_), format_.framesPerUnit, format_.unitSeconds,
                            sound ? 1 : 0, width_, height_);
    writer_.SetAudioLength(audioBytes_);
    writer_.SetSuggestedBufferSize(largestVideoChunk_);
    writer_.SetMoviListSize(static_cast<DWORD>(moviEnd - kAviMoviBase));
    writer_.SetRiffSize(static_cast<DWORD>(moviEnd + index.size() - 8));
    std::vector<BYTE> header(kAviFirstChunkPosition, 0);
    writer_.SerializeHeader(header, sound ? 1 : 0);
    writer_.SerializeMoviListHeader(header);
    if (WriteAll(header, 0) != kResultDone) {
        return result_;
    }
    // The part is whole: on the disk first, then under its name (rename: a conversion replaces a
    // file of that name, as it always has), and the name on the disk.
    if (::fsync(fd_) != 0) {
        return Fail(LastSysError());
    }
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) {
        return Fail(LastSysError());
    }
    if (::rename(temporary_.c_str(), path_.c_str()) != 0) {
        return Fail(LastSysError());
    }
    temporary_.clear();
    files_.Add(path_);
    const std::string folder = PathFolder(path_);
    const int dir = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) {
        return Fail(LastSysError());
    }
    const bool synced = ::fsync(dir) == 0 || errno == EINVAL;
    const SysError error = synced ? SysError{} : LastSysError();
    ::close(dir);
    return synced ? kResultDone : Fail(error);
}

BYTE CAviPartWriter::WriteAll(std::span<const BYTE> bytes, std::optional<off_t> at) {
    if (fault_) {
        if (const int error = fault_(path_, at ? static_cast<std::uint64_t>(*at) : written_); error != 0) {
            return Fail(SysError{StatusFromErrno(error), error});
        }
    }
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n =
            at ? ::pwrite(fd_, bytes.data() + done, bytes.size() - done, *at + static_cast<off_t>(done))
               : ::write(fd_, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return Fail(n < 0 ? LastSysError() : MakeSysError(SysStatus::Other));
        }
        done += static_cast<std::size_t>(n);
    }
    if (!at) {
        written_ += bytes.size();
        // The disk starts on what was written once a stride of it waits, so that the flush of the
        // finished part finds little left to wait for. A file system that cannot start it early is
        // no failure.
        if (written_ - started_ >= kWriteBehindStride) {
            ::sync_file_range(fd_, static_cast<off_t>(started_), static_cast<off_t>(written_ - started_),
                              SYNC_FILE_RANGE_WRITE);
            started_ = written_;
        }
    }
    return kResultDone;
}

BYTE CAviPartWriter::Fail(const SysError& error) {
    error_ = error.ok() ? MakeSysError(SysStatus::Other) : error;
    result_ = ConvertResultOf(error_);
    DropPart();
    files_.DeleteAll();
    return result_;
}
