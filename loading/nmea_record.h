// CNmeaRecord: the GPS sentence set of one sample of the file-layout recorders' logs: every field of
// "$QLDRL3", "$QLDRL", "$GPGGA", "$GPGSV", "$GPRMC" and "$QLDRL2" as text, the values derived from
// them (times, position, speed, corrected accelerations), the line parser that fills it from a log
// and the writers that turn a raw-layout log record into the same sentences.
#pragma once

#include "platform/core/cstring.h"
#include "platform/core/ctime.h"
#include "platform/core/types.h"
#include "records/sat_info.h"

#include <array>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

class CLogRecord;

// The text fields of the sentence set. The GGA and RMC lines share the time, position and
// hemisphere fields; "$QLDRL3" and "$QLDRL" share the version.
enum class NmeaField : int {
    Qldrl3Tag,
    Version,
    FirstText, // UTF-8 bytes
    SecondText,
    MountingAngle,
    OffsetX,
    OffsetY,
    OffsetZ,
    Qldrl3Checksum,
    QldrlTag,
    Kind,
    AccelX,
    AccelY,
    AccelZ,
    LocalTime, // hhmmss
    LocalDate, // ddmmyy
    Signal,    // one hexadecimal digit
    Pulse,
    QldrlChecksum,
    GgaTag,
    FixQuality,
    SatellitesInUse,
    Dilution,
    Altitude,
    AltitudeUnit,
    GeoidSeparation,
    SeparationUnit,
    Station,
    GgaChecksum,
    RmcTag,
    Status,
    Speed, // knots
    Course,
    UtcDate, // ddmmyy
    Variation,
    VariationDirection,
    Mode,
    RmcChecksum,
    GsvTag,
    SentenceCount,
    SentenceNumber,
    SatellitesInView,
    SatelliteNumber,
    Elevation,
    Azimuth,
    SignalToNoise,
    Qldrl2Tag,
    HexData,
    Qldrl2Checksum,
    UtcTime, // hhmmss
    Latitude,
    NorthSouth,
    Longitude,
    EastWest,
    Count
};

// Bits of the sentence flags.
constexpr BYTE kNmeaSeenQldrl3 = 0x1;
constexpr BYTE kNmeaSampleStarted = 0x2;
constexpr BYTE kNmeaSeenGga = 0x4;
constexpr BYTE kNmeaSeenRmc = 0x8;

class CNmeaRecord {
public:
    // Every text at its initial value ("$QLDRL3", "1", "M", ...), every value 0, no "$GPGSV" arrays.
    CNmeaRecord();

    // --- Parsing (log lines without their line end) ---

    // False for an empty line and for a "$QLDRL" line that no "$QLDRL3" line precedes since the last
    // sample (the start of the next sample); true for every other line, recognised or not.
    bool ParseLine(const CString& line, std::uint32_t sampleTag);
    // A complete "$QLDRL" sentence with a valid local date and time starts a sample (flags 0x2) and
    // answers true; anything else answers false (flags 0 when it was a "$QLDRL" line).
    bool ParseQldrl(const CString& line, std::uint32_t sampleTag);
    // The quick reader of the log list: kind and sample time of a "$QLDRL" line; true when valid.
    bool ReadQldrlTime(const CString& line);
    // The quick reader of the log list: tag, version and the two texts of a "$QLDRL3" line.
    bool ParseQldrl3Texts(const CString& line);
    // Forgets the previous load: sample tag, flags, the "$GPGSV" group, fix, mounting angle,
    // offsets and signal bits.
    void ResetForLoad();

    // Reads the field that starts at position up to the next end character into field (an empty
    // field keeps its previous text). The position after that character, or -1 when the position
    // lies outside the line or no end character follows (the field is then unchanged, and every
    // later read from -1 changes nothing either).
    static int ExtractField(std::string_view line, int position, CString& field, char end = ',');
    // The two characters after the "*" at starPosition; empty unless exactly two follow.
    static CString GetChecksumText(std::string_view line, std::size_t starPosition);
    // ddmm.mmmm to signed degrees: d = value / 100, floor(d) + (d - floor(d)) / 0.6.
    static double NmeaToDegrees(double value);
    // Latitude and longitude from the shared texts; a hemisphere letter S or W makes a positive
    // value negative (a value written negative stays negative).
    void SetPositionFromNmea();
    // The local sample time from the "$QLDRL" time and date texts; false when they form no valid
    // time (year 2099 and later included).
    bool SetSampleTimeFromQldrl();
    // The instant of the RMC's UTC date and time; 0 when they form no valid time.
    void SetUtcTimeFromRmc();

    // --- Writing (each writer replaces the contents of out and returns its length) ---

    // The "$QLDRL3" texts from a raw-layout log record (its 10-byte and 24-byte texts, as they are).
    bool SetQldrl3Texts(const CLogRecord& record);
    int WriteQldrl3(std::string& out);
    // Every field of "$QLDRL", "$GPGGA", "$GPGSV" and "$GPRMC" from a raw-layout log record.
    bool SetGpsFields(const CLogRecord& record);
    int WriteQldrl(std::string& out);
    int WriteGpgga(std::string& out);
    // All sentences of the satellite group; 0, nothing written, without satellites in view.
    int WriteGpgsv(std::string& out);
    int WriteGprmc(std::string& out);
    // The "$QLDRL2" data field as two lower-case hexadecimal digits per byte.
    bool SetQldrl2HexData(std::span<const BYTE> data);
    int WriteQldrl2(std::string& out);

    // --- Fields and values ---

    const CString& Field(NmeaField field) const { return texts_[static_cast<std::size_t>(field)]; }

    BYTE GetFlags() const { return flags_; }
    std::uint32_t GetSampleTag() const { return sampleTag_; }
    BYTE GetKind() const { return kind_; }
    std::int16_t GetMountingAngle() const { return mountingAngle_; }
    std::int16_t GetOffsetX() const { return offsetX_; }
    std::int16_t GetOffsetY() const { return offsetY_; }
    std::int16_t GetOffsetZ() const { return offsetZ_; }
    std::int16_t GetAccelX() const { return accelX_; }
    std::int16_t GetAccelY() const { return accelY_; }
    std::int16_t GetAccelZ() const { return accelZ_; }
    std::int16_t GetCorrectedX() const { return correctedX_; }
    std::int16_t GetCorrectedY() const { return correctedY_; }
    std::int16_t GetCorrectedZ() const { return correctedZ_; }
    std::int16_t GetCorrectedZNoGravity() const { return correctedZNoGravity_; }
    CTime GetSampleTime() const { return sampleTime_; }
    CTime GetUtcTime() const { return utcTime_; }
    BYTE GetSignalBits() const { return signalBits_; }
    WORD GetPulseCount() const { return pulseCount_; }
    BYTE GetFixQuality() const { return fix_; }
    double GetSpeedKnots() const { return speedKnots_; }
    double GetSpeedKmh() const { return speedKmh_; }
    double GetCourse() const { return course_; }
    double GetLatitude() const { return latitude_; }
    double GetLongitude() const { return longitude_; }
    double GetAltitude() const { return altitude_; }
    BYTE GetSatellitesInUse() const { return satellitesInUse_; }
    // The "$GPGSV" group: sentence count, satellites in view (of the writer's record) and the
    // checksum of each sentence.
    BYTE GetGsvSentenceCount() const { return gsvSentenceCount_; }
    BYTE GetSatellitesInViewCount() const { return satellitesInView_; }
    const std::vector<CString>& GetGsvChecksums() const { return gsvChecksums_; }
    const std::vector<CSatInfo>& GetSatellites() const { return satellites_; }

private:
    CString& Text(NmeaField field) { return texts_[static_cast<std::size_t>(field)]; }
    void ParseQldrl3(std::string_view line);
    void ParseGga(std::string_view line);
    void ParseRmc(std::string_view line);
    void ParseGsv(std::string_view line);
    // Converts or zeroes the position by the fix of the last GGA line.
    void ApplyFixToPosition();
    void SetMountingAngle(std::int16_t degrees);
    // Appends tag, the fields each after a ",", "*", the checksum (kept in checksumField) and CR LF.
    void AppendSentence(std::string& out, NmeaField tag, std::initializer_list<const CString*> fields,
                        CString& checksumField) const;

    std::array<CString, static_cast<std::size_t>(NmeaField::Count)> texts_;
    // The text written for zero values, and the empty fields of the writers.
    CString zero_;
    CString empty_;

    BYTE flags_ = 0;
    std::uint32_t sampleTag_ = 0;
    BYTE kind_ = 0;
    std::int16_t mountingAngle_ = 0;
    double angleCos_ = 1.0;
    double angleSin_ = 0.0;
    std::int16_t offsetX_ = 0;
    std::int16_t offsetY_ = 0;
    std::int16_t offsetZ_ = 0;
    std::int16_t accelX_ = 0;
    std::int16_t accelY_ = 0;
    std::int16_t accelZ_ = 0;
    std::int16_t correctedX_ = 0;
    std::int16_t correctedY_ = 0;
    std::int16_t correctedZ_ = 0;
    std::int16_t correctedZNoGravity_ = 0;
    CTime sampleTime_;
    CTime utcTime_;
    BYTE signalBits_ = 0;
    WORD pulseCount_ = 0;
    BYTE fix_ = 0;
    BYTE satellitesInUse_ = 0;
    double altitude_ = 0.0;
    double speedKnots_ = 0.0;
    double speedKmh_ = 0.0;
    double course_ = 0.0;
    double latitude_ = 0.0;
    double longitude_ = 0.0;
    BYTE gsvSentenceCount_ = 0;
    BYTE satellitesInView_ = 0;
    std::vector<CString> gsvChecksums_;
    std::vector<CSatInfo> satellites_;
};
