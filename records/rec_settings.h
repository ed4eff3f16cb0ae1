// CRecSettings: the recorder's 104-byte recording-settings sub-record (picture size and quality,
// frame rates, event times, overwrite modes, sensitivities, speed pulses, card ID text). It sits
// in the card's format block at bytes 32..135 and in every movie chunk header at 26..129.
#pragma once

#include "platform/core/cstring.h"
#include "platform/core/index_error.h"
#include "records/unit_types.h"

#include <array>
#include <cstddef>
#include <optional>
#include <span>

class CRecSettings {
public:
    static constexpr std::size_t kSize = 104;

    // Offsets of the fields within the 104 bytes; the fields follow one another without gaps.
    enum Field : int {
        kVariant = 0,              // byte: 1 older card-based group, 2 every other family
        kContinuousSize = 1,       // byte: video-size code of continuous recording
        kContinuousQuality = 2,    // word
        kContinuousRateUnit = 4,   // byte: 1 per second, 2 per minute, 3 per hour
        kContinuousFrameRate = 5,  // word: frames per rate unit
        kRaw7 = 7,                 // 2 raw bytes, carried as read
        kPreEventSize = 9,         // byte
        kPreEventQuality = 10,     // word
        kPreEventRateUnit = 12,    // byte
        kEventFrameRate = 13,      // word
        kPreEventFrameCount = 15,  // word
        kPostEventSize = 17,       // byte
        kPostEventQuality = 18,    // word
        kPostEventRateUnit = 20,   // byte
        kPostEventFrameRate = 21,  // word
        kPostEventFrameCount = 23, // word
        kByte25 = 25,
        kContinuousOverwrite = 26, // byte: low two bits 1 or 2, option flags 0x04, 0x08, 0x20
        kEventOverwrite = 27,
        kHistoryOverwrite = 28,
        kContinuousStart = 29,
        kRecordingKinds = 30, // byte: bit 0 continuous, bit 1 event (method + 1)
        kAudio = 31,
        kExtensionSeconds = 32, // word
        kWord34 = 34,           // word
        kByte36 = 36,
        kOptionBits = 37, // word
        kGSensorMode = 39,
        kSensitivity1 = 40,
        kSensitivity2 = 41,
        kSensitivity3 = 42,
        kSecondGSensorMode = 43,
        kSensitivity4 = 44,
        kSensitivity5 = 45,
        kSensitivity6 = 46,
        kCameraBrightness = 47,
        kBeep = 48,
        kByte49 = 49,
        kByte50 = 50,
        kByte51 = 51,
        kByte52 = 52,
        kByte53 = 53,
        kByte54 = 54,
        kByte55 = 55,
        kPulsesPerTurn = 56,
        kPulseInput = 57,
        kWord58 = 58, // word
        kScOptionBits = 60,
        kScValue1 = 61,
        kScValue2 = 62,
        kScValue3 = 63,
        kScValue4 = 64,
        kRaw65 = 65, // 2 raw bytes, carried as read
        kByte67 = 67,
        kByte68 = 68,
        kByte69 = 69,
        kCardIdText = 70, // 24-byte code page 932 text
        kText94 = 94,     // 10-byte code page 932 text
    };

    // Every byte zero.
    CRecSettings();

    // Copies the 104 bytes from buffer[offset] and returns offset + 104; an empty result, and
    // nothing copied, when they do not lie inside the buffer.
    std::optional<std::size_t> ParseUnsummed(std::span<const BYTE> buffer, std::size_t offset);
    // As ParseUnsummed, and adds every copied byte to the running sum (untouched on failure).
    std::optional<std::size_t> ParseWithSum(std::span<const BYTE> buffer, std::size_t offset, WORD& sum);
    // Writes the 104 bytes to buffer[offset] and returns offset + 104; an empty result, and
    // nothing written, when they do not fit.
    std::optional<std::size_t> Serialize(std::span<BYTE> buffer, std::size_t offset) const;
    // Adds all 104 bytes to the running sum; returns true.
    bool AddToSum(WORD& sum) const;

    // Field access by offset (the Field names above). An offset at which no field of that kind
    // starts is a programming error and throws CIndexError.
    BYTE GetByte(int offset) const;
    bool SetByte(int offset, BYTE value);
    WORD GetWord(int offset) const;
    bool SetWord(int offset, WORD value);
    const CUnitTypeVL& GetRawField(int offset) const;
    // Non-zero: the card ID text holds half-width characters only.
    BYTE GetByte69() const { return GetByte(kByte69); }

    // The 24-byte card ID text (code page 932 bytes, up to the first NUL).
    CString GetFirstText() const { return firstText_.GetText(); }
    // Zero-fills the card ID text and stores text; a longer text is cut at a whole character
    // (false then).
    bool SetFirstText(const CString& text) { return firstText_.SetText(text); }
    // The 10-byte text at offset 94.
    CString GetSecondText() const { return secondText_.GetText(); }
    bool SetSecondText(const CString& text) { return secondText_.SetText(text); }
    const CUnitTypeString& GetFirstTextUnit() const { return firstText_; }
    const CUnitTypeString& GetSecondTextUnit() const { return secondText_; }

private:
    static constexpr std::size_t kFieldCount = 58;
    std::array<CUnitType*, kFieldCount> Units();
    std::array<const CUnitType*, kFieldCount> Units() const;

    std::array<CUnitTypeByte, 42> bytes_;
    std::array<CUnitTypeUShort, 12> words_;
    std::array<CUnitTypeVL, 2> raw_;
    CUnitTypeString firstText_;
    CUnitTypeString secondText_;
};
