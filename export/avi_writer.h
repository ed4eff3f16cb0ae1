// The AVI layout of every movie the program writes: a 2048-byte header area (main header, a video
// stream and optionally a PCM sound stream, filler), the "movi" list of chunks from byte 2048 and
// the "idx1" index after it. The writer holds the header values as typed fields and one entry per
// chunk, and serialises them into the caller's buffers; it touches no file.
#pragma once

#include "platform/core/types.h"
#include "records/unit_types.h"

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <vector>

// Bytes before the first chunk: the header area and the "LIST" size "movi" opening of the movi list.
constexpr std::size_t kAviHeaderAreaBytes = 2048;
constexpr std::size_t kAviFirstChunkPosition = 2060;
// Chunk offsets in the index count from the "movi" code at byte 2056.
constexpr std::size_t kAviMoviBase = 2056;
constexpr DWORD kAviKeyFrameFlag = 16;

// One chunk of the file as the index lists it: id, flags, offset from the "movi" code, size.
class CAviChunkEntry {
public:
    CAviChunkEntry();

    void Set(const char (&id)[5], DWORD size, bool keyFrame);
    void SetOffset(DWORD offset) { offset_.SetValue(offset); }
    DWORD GetSize() const { return size_.GetValue(); }
    DWORD GetOffset() const { return offset_.GetValue(); }
    DWORD GetFlags() const { return flags_.GetValue(); }

    // The 16 index bytes at position; the position after them, or empty (nothing written) when
    // they do not fit.
    std::optional<std::size_t> Serialize(std::span<BYTE> buffer, std::size_t position) const;
    // The 8-byte chunk header (id and size) at position, likewise.
    std::optional<std::size_t> SerializeChunkHeader(std::span<BYTE> buffer, std::size_t position) const;

private:
    CUnitTypeUInt id_;
    CUnitTypeUInt flags_;
    CUnitTypeUInt offset_;
    CUnitTypeUInt size_;
};

// The sound stream's PCM layout.
struct AviSoundFormat {
    WORD channels = 1;
    DWORD samplesPerSec = 8000;
    WORD bitsPerSample = 8;

    WORD BlockAlign() const { return static_cast<WORD>(channels * ((bitsPerSample + 7) / 8)); }
    DWORD AvgBytesPerSec() const { return samplesPerSec * BlockAlign(); }
    // The recorders' sound: 8 kHz, 8-bit, mono.
    bool IsRecorderDefault() const { return channels == 1 && samplesPerSec == 8000 && bitsPerSample == 8; }
};

class CAviWriter {
public:
    CAviWriter();

    // Makes room for the entries of a job (the entries also grow on demand); true.
    bool AllocateChunkEntries(std::size_t videoCount, std::size_t audioCount);
    std::size_t GetChunkEntryCount() const { return entries_.size(); }
    const CAviChunkEntry& GetChunkEntry(std::size_t index) const { return entries_.at(index); }

    // Entry index becomes a video ("00dc") or sound ("01wb") chunk of size bytes; the array grows
    // to hold it. Only key frames carry the key-frame flag; sound chunks always do.
    bool SetVideoChunk(std::size_t index, DWORD size, bool keyFrame = true);
    bool SetAudioChunk(std::size_t index, DWORD size);
    // Stores the offset (chunk header position - 2056) and answers the offset after the chunk's
    // data, rounded up to even.
    DWORD SetChunkOffset(std::size_t index, DWORD offset);
    std::optional<std::size_t> WriteChunkHeader(std::size_t index, std::span<BYTE> buffer,
                                                std::size_t position) const;
    std::optional<std::size_t> WriteIndexEntry(std::size_t index, std::span<BYTE> buffer,
                                               std::size_t position) const;

    // The index of video + audio entries: its 16-byte entries and its 8-byte header.
    bool SetIndexSize(std::size_t videoCount, std::size_t audioCount);
    DWORD GetIndexTotalSize() const { return indexTotalSize_; }
    // "idx1" and the index size at bytes 0 and 4; answers 8, or 0 when the buffer is shorter.
    std::size_t SerializeIndexHeader(std::span<BYTE> buffer) const;

    // The header values of one file: frame count, frames per unit of unit seconds (1, 60 or
    // 3600), with or without sound, picture size. False, and nothing changed, for a rate of 0 or
    // another unit.
    bool SetStreamFormat(DWORD frameCount, WORD framesPerUnit, WORD unitSeconds, BYTE audio, DWORD width,
                         DWORD height);
    // The sound written into the file: its layout and its length in bytes.
    void SetAudioFormat(const AviSoundFormat& format) { sound_ = format; }
    void SetAudioLength(DWORD bytes) { audioBytes_ = bytes; }
    // "MJPG" by default; "H264" for copied H.264 frames.
    void SetVideoHandler(const char (&fourcc)[5]);
    bool SetSuggestedBufferSize(DWORD largestVideoChunk);
    bool SetRiffSize(DWORD value) { return riffSize_.SetValue(value); }
    void SetMoviListSize(DWORD value) { moviListSize_ = value; }

    // Every header value at its offset from byte 0 of a buffer of at least 2048 bytes; the sound
    // stream list only when audio is 1. Bytes the layout does not value are left as they are.
    // False, and nothing written, for a shorter buffer.
    bool SerializeHeader(std::span<BYTE> buffer, BYTE audio) const;
    // "LIST", the movi list size and "movi" at bytes 2048..2059; answers 2060, or 0 (nothing
    // written) for a shorter buffer.
    std::size_t SerializeMoviListHeader(std::span<BYTE> buffer) const;

private:
    std::vector<CAviChunkEntry> entries_;
    DWORD moviListSize_ = 0;
    DWORD indexTotalSize_ = 0;
    CUnitTypeUInt indexSize_;

    CUnitTypeUInt riffSize_;
    CUnitTypeUInt microSecPerFrame_;
    CUnitTypeUInt largestChunk_;    // MaxBytesPerSec and biSizeImage
    CUnitTypeUInt suggestedBuffer_; // main and video stream headers
    CUnitTypeUInt totalFrames_;     // TotalFrames and the video Length
    CUnitTypeUInt streams_;
    CUnitTypeUInt width_;
    CUnitTypeUInt height_;
    CUnitTypeUInt handler_; // fccHandler and biCompression
    CUnitTypeUInt videoRate_;
    CUnitTypeUShort frameRight_;
    CUnitTypeUShort frameBottom_;
    DWORD videoStrlSize_ = 1952;
    AviSoundFormat sound_;
    DWORD audioBytes_ = 0;
};
