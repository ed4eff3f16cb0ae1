#include "export/avi_part_writer.h"

#include "export/convert_result.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/mman.h>
#include <unistd.h>

namespace {

// Room left below 4 GiB for the index of a part.
constexpr std::uint64_t kMaxPartBytes = 0xFFFFFFFFull - 0x1000000;

// Chunk buffers of finished streams kept for the next ones: a card backup or a batch writes one
// movie after another, each with a buffer of its own per camera.
constexpr std::size_t kSpareBuffers = 4;

class SpareBuffers {
public:
    ~SpareBuffers() {
        for (const Spare& spare : spares_) {
            ::munmap(spare.bytes, spare.size);
        }
    }
    // A kept buffer of exactly size bytes, or null.
    BYTE* Take(std::size_t size) {
        std::lock_guard<std::mutex> lock(mutex_);
        const auto it = std::find_if(spares_.begin(), spares_.end(),
                                     [size](const Spare& spare) { return spare.size == size; });
        if (it == spares_.end()) {
            return nullptr;
        }
        BYTE* bytes = it->bytes;
        spares_.erase(it);
        return bytes;
    }
    // Keeps the buffer when there is room; false when the caller is to unmap it.
    bool Keep(BYTE* bytes, std::size_t size) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (spares_.size() >= kSpareBuffers) {
            return false;
        }
        spares_.push_back({bytes, size});
        return true;
    }

private:
    struct Spare {
        BYTE* bytes;
        std::size_t size;
    };
    std::mutex mutex_;
    std::vector<Spare> spares_;
};

SpareBuffers& Spares() {
    static SpareBuffers spares;
    return spares;
}

} // namespace

CAviPartWriter::Memory::~Memory() {
    if (bytes == nullptr) {
        return;
    }
    // The pages written stay mapped but are the system's to take back whenever it needs memory
    // (a page it took reads as zero again): a spare costs nothing until it is used.
    const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    const std::size_t written = std::min(size, (touched + page - 1) / page * page);
    if (written != 0) {
        ::madvise(bytes, written, MADV_FREE);
    }
    if (!Spares().Keep(bytes, size)) {
        ::munmap(bytes, size);
    }
}

bool CAviPartWriter::Memory::Map(std::size_t count) {
    if (BYTE* spare = Spares().Take(count)) {
        bytes = spare;
        size = count;
        return true;
    }
    void* mapped = ::mmap(nullptr, count, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) {
        return false;
    }
#ifdef MADV_HUGEPAGE
    // Only advice: where large pages are off, the buffer works page by page as before.
    ::madvise(mapped, count, MADV_HUGEPAGE);
#endif
    bytes = static_cast<BYTE*>(mapped);
    size = count;
    return true;
}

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
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

BYTE CAviPartWriter::Open() {
    if (part_ != 0 || result_ != kConvertDone) {
        return result_ != kConvertDone ? result_ : kConvertFailed;
    }
    // A stream that cannot declare its rate never starts.
    if (!writer_.SetStreamFormat(0, format_.framesPerUnit, format_.unitSeconds, 0, format_.width,
                                 format_.height)) {
        return result_ = kConvertFailed;
    }
    // The header area of a part is in the buffer however small a test makes it.
    if (!buffer_.Map(std::max<std::size_t>(limits_.bufferBytes, kAviFirstChunkPosition))) {
        return Fail(MakeSysError(SysStatus::Other));
    }
    return StartPart();
}

BYTE CAviPartWriter::StartPart() {
    ++part_;
    const std::string path = pathOfPart_(part_);
    fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd_ < 0) {
        return Fail(LastSysError());
    }
    files_.Add(path);
    flushed_ = 0;
    videoChunks_ = 0;
    audioChunks_ = 0;
    largestVideoChunk_ = 0;
    audioBytes_ = 0;
    // The header area and the movi list opening stay zero until the part is finished.
    std::memset(buffer_.bytes, 0, kAviFirstChunkPosition);
    used_ = kAviFirstChunkPosition;
    buffer_.touched = std::max(buffer_.touched, used_);
    return kConvertDone;
}

BYTE CAviPartWriter::AddVideoChunk(std::span<const BYTE> data, bool keyFrame) {
    allKeys_ = allKeys_ && keyFrame;
    if (splitPending_ && keyFrame && result_ == kConvertDone) {
        splitPending_ = false;
        if (FinishPart() != kConvertDone || StartPart() != kConvertDone) {
            return result_;
        }
    }
    return AddChunk(true, data, keyFrame);
}

BYTE CAviPartWriter::GatherAudio(std::span<const BYTE> block) {
    if (result_ != kConvertDone || !format_.sound || block.empty()) {
        return result_;
    }
    if (pending_.size() + block.size() > limits_.pendingSoundBytes && WriteAudioChunk() != kConvertDone) {
        return result_;
    }
    if (block.size() > limits_.pendingSoundBytes) {
        return AddChunk(false, block, true);
    }
    pending_.insert(pending_.end(), block.begin(), block.end());
    return kConvertDone;
}

BYTE CAviPartWriter::WriteAudioChunk() {
    if (result_ != kConvertDone || pending_.empty()) {
        return result_;
    }
    if (AddChunk(false, pending_, true) == kConvertDone) {
        pending_.clear();
    }
    return result_;
}

BYTE CAviPartWriter::AddChunk(bool video, std::span<const BYTE> data, bool keyFrame) {
    if (result_ != kConvertDone) {
        return result_;
    }
    if (fd_ < 0) {
        return result_ = kConvertFailed;
    }
    const std::size_t need = 8 + data.size() + (data.size() & 1);
    if (used_ + need > limits_.bufferBytes && Flush() != kConvertDone) {
        return result_;
    }
    if (used_ + need > limits_.bufferBytes) {
        // Larger than the whole buffer: no card holds such a frame, and nothing is written past it.
        return Fail(MakeSysError(SysStatus::Other));
    }
    if (flushed_ + used_ + need > kMaxPartBytes) {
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
    const std::size_t position = used_;
    writer_.SetChunkOffset(entry, static_cast<DWORD>(flushed_ + position - kAviMoviBase));
    writer_.WriteChunkHeader(entry, std::span<BYTE>(buffer_.bytes, position + 8), position);
    if (!data.empty()) {
        std::memcpy(buffer_.bytes + position + 8, data.data(), data.size());
    }
    used_ = position + 8 + data.size();
    if (data.size() & 1) {
        buffer_.bytes[used_++] = 0;
    }
    buffer_.touched = std::max(buffer_.touched, used_);
    return kConvertDone;
}

BYTE CAviPartWriter::CheckBuffer() {
    if (result_ != kConvertDone || used_ <= limits_.flushBytes) {
        return result_;
    }
    const std::uint64_t size = flushed_ + used_;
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
    if (FinishPart() != kConvertDone) {
        return result_;
    }
    return StartPart();
}

BYTE CAviPartWriter::Finish() {
    if (result_ != kConvertDone) {
        return result_;
    }
    if (fd_ < 0) {
        return result_ = kConvertFailed;
    }
    return FinishPart();
}

BYTE CAviPartWriter::Flush() {
    if (WriteAll(std::span<const BYTE>(buffer_.bytes, used_)) != kConvertDone) {
        return result_;
    }
    flushed_ += used_;
    used_ = 0;
    return kConvertDone;
}

BYTE CAviPartWriter::FinishPart() {
    // Sound still pending is the part's last chunk, whether or not a picture follows it.
    if (WriteAudioChunk() != kConvertDone || Flush() != kConvertDone) {
        return result_;
    }
    const std::uint64_t moviEnd = flushed_;
    writer_.SetIndexSize(videoChunks_, audioChunks_);
    std::vector<BYTE> index(writer_.GetIndexTotalSize());
    std::size_t at = writer_.SerializeIndexHeader(index);
    for (std::size_t e = 0; e < videoChunks_ + audioChunks_; ++e) {
        at = *writer_.WriteIndexEntry(e, index, at);
    }
    if (WriteAll(index) != kConvertDone) {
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
    if (WriteAll(header, 0) != kConvertDone) {
        return result_;
    }
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) {
        return Fail(LastSysError());
    }
    return kConvertDone;
}

BYTE CAviPartWriter::WriteAll(std::span<const BYTE> bytes, std::optional<off_t> at) {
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
    return kConvertDone;
}

BYTE CAviPartWriter::Fail(const SysError& error) {
    result_ = ConvertResultOf(error.ok() ? MakeSysError(SysStatus::Other) : error);
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    files_.DeleteAll();
    return result_;
}
