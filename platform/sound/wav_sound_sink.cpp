/*
 * Records the sound a sink plays as a PCM WAV file. Open writes a header with a data size of 0 and
 * starts the base sink; OnBytesPassed then appends and counts the played bytes. Close ends the
 * consuming before Finish writes the header again with the real sizes. The first error is kept,
 * and it stops further appending.
 */
#include "platform/sound/wav_sound_sink.h"

#include <array>

namespace {

constexpr std::size_t kWavHeaderBytes = 44;

void PutU16(std::uint8_t* p, std::uint32_t v) {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}

void PutU32(std::uint8_t* p, std::uint32_t v) {
    PutU16(p, v & 0xFFFF);
    PutU16(p + 2, v >> 16);
}

std::array<std::uint8_t, kWavHeaderBytes> WavHeader(const SoundFormat& format, std::uint32_t dataBytes) {
    std::array<std::uint8_t, kWavHeaderBytes> h{};
    std::copy_n("RIFF", 4, h.begin());
    // The RIFF size leaves out its own first 8 bytes: 1000 sound bytes give 1036.
    PutU32(&h[4], static_cast<std::uint32_t>(kWavHeaderBytes - 8 + dataBytes));
    std::copy_n("WAVEfmt ", 8, h.begin() + 8);
    PutU32(&h[16], 16);
    PutU16(&h[20], 1); // PCM
    PutU16(&h[22], format.channels);
    PutU32(&h[24], format.samplesPerSec);
    PutU32(&h[28], format.AvgBytesPerSec());
    PutU16(&h[32], format.BlockAlign());
    PutU16(&h[34], format.bitsPerSample);
    std::copy_n("data", 4, h.begin() + 36);
    PutU32(&h[40], dataBytes);
    return h;
}

} // namespace

CWavSoundSink::CWavSoundSink(std::string path, Pacing pacing)
    : CNullSoundSink(pacing), path_(std::move(path)) {}

CWavSoundSink::~CWavSoundSink() {
    // Called here because a base destructor can no longer reach this class's Finish or its file.
    Close();
}

bool CWavSoundSink::Open(std::shared_ptr<CSoundBuffer> buffer) {
    if (!buffer || !buffer->IsValid() || file_ != nullptr) {
        return false;
    }
    const SoundFormat format = buffer->GetFormat();
    error_ = SysError{};
    // The count and the error are reset before the base sink starts, since bytes may arrive from
    // then on.
    dataBytes_ = 0;
    file_ = std::fopen(path_.c_str(), "wb");
    if (file_ == nullptr) {
        error_ = LastSysError();
        return false;
    }
    const auto header = WavHeader(format, 0);
    if (std::fwrite(header.data(), 1, header.size(), file_) != header.size()) {
        Fail();
    }
    if (!error_.ok() || !CNullSoundSink::Open(std::move(buffer))) {
        // Closed without Finish, so a failed start leaves the created file on disk.
        std::fclose(file_);
        file_ = nullptr;
        return false;
    }
    format_ = format;
    return true;
}

void CWavSoundSink::Close() {
    CloseSink();
    if (file_ != nullptr) {
        Finish();
    }
}

void CWavSoundSink::OnBytesPassed(std::span<const std::uint8_t> bytes) {
    if (!error_.ok()) {
        return;
    }
    if (std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size()) {
        Fail();
        return;
    }
    dataBytes_ += static_cast<std::uint32_t>(bytes.size());
}

void CWavSoundSink::Fail() {
    if (error_.ok()) {
        error_ = LastSysError();
        // A short write may leave no system error behind; a general status then makes sure that
        // error_ still shows a failure.
        if (error_.ok()) {
            error_ = MakeSysError(SysStatus::Other);
        }
    }
}

void CWavSoundSink::Finish() {
    const auto header = WavHeader(format_, dataBytes_);
    if (std::fflush(file_) != 0 || std::fseek(file_, 0, SEEK_SET) != 0 ||
        std::fwrite(header.data(), 1, header.size(), file_) != header.size()) {
        Fail();
    }
    // The new header may still sit in the stream's buffer, so a write error can first appear here.
    // The pointer is cleared either way, which makes a second Close harmless and lets Open run
    // again.
    if (std::fclose(file_) != 0) {
        Fail();
    }
    file_ = nullptr;
}
