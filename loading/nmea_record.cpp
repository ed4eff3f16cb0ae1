/*
 * Turns the text lines of a driving log into the values of one sample: clock, acceleration, pulse
 * count, position, speed and satellite data. ParseLine picks the parser by the tag before the
 * first comma. A $QLDRL3 line sets the angle and offsets that later $QLDRL lines are corrected
 * with; an accepted $QLDRL line starts a sample and clears its fix, position and UTC time, which
 * the GPS lines after it fill in. The parsers share the field texts and flags_, so the order of
 * the lines matters. ReadQldrlTime and ParseQldrl3Texts are shorter paths that leave flags_ alone.
 */
#include "loading/nmea_record.h"

#include "records/date_time_units.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <optional>

namespace {

constexpr double kKmhPerKnot = 1.852;
constexpr double kRadiansPerDegree = 0.017453292519943295;

// The decimal value at the start of a text: optional blanks and sign, then digits up to the first
// other character; 0 without digits. Stops growing before it could overflow.
long ToInteger(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) {
        ++i;
    }
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
        negative = text[i] == '-';
        ++i;
    }
    long value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        // The result has at most nine significant digits, which fits even a 32-bit long: 99999999
        // may still grow to 999999999, after which further digits are passed over. "1234567890"
        // therefore gives 123456789.
        if (value < 100000000L) {
            value = value * 10 + (text[i] - '0');
        }
    }
    return negative ? -value : value;
}

long ToInteger(const CString& text) {
    return ToInteger(std::string_view(text.str()));
}

// The decimal fraction at the start of a text, read the same way and in the C locale whatever the
// process locale is; 0 without a number.
double ToReal(const CString& text) {
    const std::string& s = text.str();
    std::size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) {
        ++i;
    }
    // std::from_chars accepts a minus sign but no leading plus or blanks, so those are stepped
    // over first.
    if (i < s.size() && s[i] == '+') {
        ++i;
    }
    double value = 0.0;
    const auto result = std::from_chars(s.data() + i, s.data() + s.size(), value, std::chars_format::fixed);
    // from_chars also reads "inf" and "nan" as numbers; the finite test turns them into 0 like any
    // other text without a usable value.
    if (result.ec != std::errc() || !std::isfinite(value)) {
        return 0.0;
    }
    return value;
}

// Two characters at start as a number (0 for characters that are missing).
int TwoDigits(std::string_view text, std::size_t start) {
    // substr throws when start lies past the end, so a short text has to be caught here. The time
    // "1234" thus gives 0 seconds.
    if (start >= text.size()) {
        return 0;
    }
    return static_cast<int>(ToInteger(text.substr(start, 2)));
}

// Keeps the low 16 bits of the number, where ToByte clamps: 40000 becomes -25536 here, while
// ToByte makes 300 into 255.
std::int16_t ToShort(const CString& text) {
    return static_cast<std::int16_t>(ToInteger(text));
}

BYTE ToByte(const CString& text) {
    const long value = ToInteger(text);
    return static_cast<BYTE>(value < 0 ? 0 : (value > 255 ? 255 : value));
}

// Truncates toward zero into 16 bits; values no 16-bit field can come from give 0.
std::int16_t Truncated16(double value) {
    // The limit lies just below 2^63, so the conversion to 64 bits is defined. Going through 64
    // bits matters because converting a double straight to a 16-bit type is undefined when it does
    // not fit; the second cast then keeps the low 16 bits.
    if (!std::isfinite(value) || std::fabs(value) >= 9.0e18) {
        return 0;
    }
    return static_cast<std::int16_t>(static_cast<std::int64_t>(value));
}

struct ClockFields {
    int hour;
    int minute;
    int second;
    int day;
    int month;
    // Years since 2000, so 24 stands for 2024.
    int year2000;
};

// The hhmmss time at timeAt of time and the ddmmyy date at dateAt of date; none when a value is
// out of range.
std::optional<ClockFields> ReadClock(std::string_view time, std::size_t timeAt, std::string_view date,
                                     std::size_t dateAt) {
    const ClockFields c{TwoDigits(time, timeAt), TwoDigits(time, timeAt + 2), TwoDigits(time, timeAt + 4),
                        TwoDigits(date, dateAt), TwoDigits(date, dateAt + 2), TwoDigits(date, dateAt + 4)};
    // Missing digits read as 0, so an empty date fails on day 0 while an empty time passes as
    // midnight. Signed pairs such as "-5" fail the lower bounds. The last year accepted is 2098.
    // Day 31 passes in any month, so the calendar is left to the conversion that follows.
    const bool valid = c.hour >= 0 && c.hour < 24 && c.minute >= 0 && c.minute < 60 && c.second >= 0 &&
                       c.second < 60 && c.day >= 1 && c.day <= 31 && c.month >= 1 && c.month <= 12 &&
                       c.year2000 >= 0 && c.year2000 + 2000 < 2099;
    return valid ? std::optional<ClockFields>(c) : std::nullopt;
}

// The text before the first comma; empty without one.
std::string_view TagOf(std::string_view line) {
    const std::size_t comma = line.find(',');
    return comma == std::string_view::npos ? std::string_view() : line.substr(0, comma);
}

} // namespace

CNmeaRecord::CNmeaRecord() : zero_("0") {
    // Two real NUL characters, as long as the checksum text of a line; a plain literal would end
    // at the first NUL.
    const CString twoZeros(std::string(2, '\0'));
    Text(NmeaField::Qldrl3Tag) = "$QLDRL3";
    Text(NmeaField::Version) = "1";
    Text(NmeaField::Qldrl3Checksum) = twoZeros;
    Text(NmeaField::QldrlTag) = "$QLDRL";
    Text(NmeaField::Kind) = CString(std::string(1, '\0'));
    Text(NmeaField::QldrlChecksum) = twoZeros;
    Text(NmeaField::GgaTag) = "$GPGGA";
    Text(NmeaField::AltitudeUnit) = "M";
    Text(NmeaField::SeparationUnit) = "M";
    Text(NmeaField::GgaChecksum) = twoZeros;
    Text(NmeaField::RmcTag) = "$GPRMC";
    Text(NmeaField::RmcChecksum) = twoZeros;
    Text(NmeaField::GsvTag) = "$GPGSV";
    Text(NmeaField::Qldrl2Tag) = "$QLDRL2";
    Text(NmeaField::Qldrl2Checksum) = twoZeros;
}

// Returns the position after the delimiter, or -1 when there is none. A -1 passed back in stays
// -1, so callers chain calls unchecked, and after the first missing delimiter the remaining fields
// keep their old text. An empty field also keeps its old text but moves on: in
// "$GPGGA,,4807.038,N" position 7 returns 8 and leaves field alone. Callers that must not see
// older text empty it first.
int CNmeaRecord::ExtractField(std::string_view line, int position, CString& field, char end) {
    if (position < 0 || static_cast<std::size_t>(position) > line.size()) {
        return -1;
    }
    const std::size_t stop = line.find(end, static_cast<std::size_t>(position));
    if (stop == std::string_view::npos) {
        return -1;
    }
    if (stop > static_cast<std::size_t>(position)) {
        field = CString(
            line.substr(static_cast<std::size_t>(position), stop - static_cast<std::size_t>(position)));
    }
    return static_cast<int>(stop + 1);
}

CString CNmeaRecord::GetChecksumText(std::string_view line, std::size_t starPosition) {
    // Exactly two characters must follow the star, so "*47" gives "47", but a carriage return left
    // at the end of the line gives an empty text. The text is kept as read; no sum is computed
    // here.
    if (starPosition == std::string_view::npos || starPosition >= line.size() ||
        line.size() - starPosition - 1 != 2) {
        return CString();
    }
    return CString(line.substr(starPosition + 1, 2));
}

// Converts degrees and minutes run together (ddmm.mmm) to decimal degrees. 4807.038 becomes
// 48.07038; the whole part is 48 and 0.07038 / 0.6 is 0.1173, giving 48.1173. The value is
// expected without a sign, since the hemisphere letter supplies it.
double CNmeaRecord::NmeaToDegrees(double value) {
    const double d = value * 0.01;
    const double whole = std::floor(d);
    return whole + (d - whole) / 0.6;
}

void CNmeaRecord::SetPositionFromNmea() {
    latitude_ = NmeaToDegrees(ToReal(Field(NmeaField::Latitude)));
    longitude_ = NmeaToDegrees(ToReal(Field(NmeaField::Longitude)));
    // The test for a positive value keeps a zero coordinate from becoming negative zero.
    if (Field(NmeaField::NorthSouth) == "S" && latitude_ > 0) {
        latitude_ = -latitude_;
    }
    if (Field(NmeaField::EastWest) == "W" && longitude_ > 0) {
        longitude_ = -longitude_;
    }
}

// fix_ comes from the $GPGGA line and is cleared by ParseQldrl. A $GPRMC line that precedes the
// sample's $GPGGA therefore yields position 0, 0, and the $GPGGA line then sets it.
void CNmeaRecord::ApplyFixToPosition() {
    if (fix_ != 0) {
        SetPositionFromNmea();
    } else {
        latitude_ = 0.0;
        longitude_ = 0.0;
    }
}

bool CNmeaRecord::SetSampleTimeFromQldrl() {
    const std::optional<ClockFields> c =
        ReadClock(Field(NmeaField::LocalTime).str(), 0, Field(NmeaField::LocalDate).str(), 0);
    if (!c) {
        return false;
    }
    const CTime t = MakeCheckedTime(c->year2000 + 2000, c->month, c->day, c->hour, c->minute, c->second);
    // A time of 0 counts as a failed conversion; sampleTime_ then keeps its earlier value.
    if (t.GetTime() == 0) {
        return false;
    }
    sampleTime_ = t;
    return true;
}

void CNmeaRecord::SetUtcTimeFromRmc() {
    // Cleared first, so that a line with a bad clock does not leave the UTC time of an earlier
    // one.
    utcTime_ = CTime();
    const std::optional<ClockFields> c =
        ReadClock(Field(NmeaField::UtcTime).str(), 0, Field(NmeaField::UtcDate).str(), 0);
    if (!c) {
        return;
    }
    std::tm tm{};
    // tm counts years from 1900 and months from 0: 2024 is 24 + 100 = 124.
    tm.tm_year = c->year2000 + 100;
    tm.tm_mon = c->month - 1;
    tm.tm_mday = c->day;
    tm.tm_hour = c->hour;
    tm.tm_min = c->minute;
    tm.tm_sec = c->second;
    // timegm reads the fields as UTC, where mktime would apply the local time zone.
    const std::time_t t = timegm(&tm);
    if (t != static_cast<std::time_t>(-1)) {
        utcTime_ = CTime(static_cast<std::int64_t>(t));
    }
}

// The sine and cosine are kept with the angle, so that ParseQldrl can rotate a sample without
// computing them again. Change the angle through this method, or the three disagree.
void CNmeaRecord::SetMountingAngle(std::int16_t degrees) {
    mountingAngle_ = degrees;
    angleCos_ = std::cos(degrees * kRadiansPerDegree);
    angleSin_ = std::sin(degrees * kRadiansPerDegree);
}

// Field texts, times and position stay as they were. With flags_ at 0, ParseLine refuses $QLDRL
// lines until a $QLDRL3 line has been read, and the zero sentence count lets the next $GPGSV line
// size the checksum list.
void CNmeaRecord::ResetForLoad() {
    sampleTag_ = 0;
    flags_ = 0;
    gsvSentenceCount_ = 0;
    satellitesInView_ = 0;
    fix_ = 0;
    SetMountingAngle(0);
    offsetX_ = 0;
    offsetY_ = 0;
    offsetZ_ = 0;
    signalBits_ = 0;
    gsvChecksums_.clear();
    satellites_.clear();
}

// True means that the line was taken, not that it parsed well: an unknown tag and a rejected
// $QLDRL line also give true. After a rejected one flags_ is 0.
bool CNmeaRecord::ParseLine(const CString& line, std::uint32_t sampleTag) {
    const std::string_view s = line.str();
    if (s.empty()) {
        return false;
    }
    const std::string_view tag = TagOf(s);
    if (tag == "$QLDRL3") {
        ParseQldrl3(s);
    } else if (tag == "$QLDRL") {
        if ((flags_ & kNmeaSeenQldrl3) == 0) {
            return false;
        }
        ParseQldrl(line, sampleTag);
    } else if (tag == "$GPGGA") {
        ParseGga(s);
    } else if (tag == "$GPRMC") {
        ParseRmc(s);
    } else if (tag == "$GPGSV") {
        ParseGsv(s);
    }
    return true;
}

void CNmeaRecord::ParseQldrl3(std::string_view line) {
    // The head of each log carries its own texts, angle and offsets: nothing of an earlier log stays.
    for (NmeaField field : {NmeaField::FirstText, NmeaField::SecondText, NmeaField::MountingAngle,
                            NmeaField::OffsetX, NmeaField::OffsetY, NmeaField::OffsetZ}) {
        // Needed because ExtractField leaves the text alone when a field is empty or missing.
        Text(field).Empty();
    }
    int p = 0;
    for (NmeaField field :
         {NmeaField::Qldrl3Tag, NmeaField::Version, NmeaField::FirstText, NmeaField::SecondText,
          NmeaField::MountingAngle, NmeaField::OffsetX, NmeaField::OffsetY, NmeaField::OffsetZ}) {
        p = ExtractField(line, p, Text(field));
    }
    // An empty text converts to 0, so a head without these fields means no rotation and no
    // offsets.
    SetMountingAngle(ToShort(Field(NmeaField::MountingAngle)));
    offsetX_ = ToShort(Field(NmeaField::OffsetX));
    offsetY_ = ToShort(Field(NmeaField::OffsetY));
    offsetZ_ = ToShort(Field(NmeaField::OffsetZ));
    Text(NmeaField::Qldrl3Checksum) = GetChecksumText(line, line.rfind('*'));
    // Assigned rather than added, so the bits of an earlier sample are dropped.
    flags_ = kNmeaSeenQldrl3;
}

bool CNmeaRecord::ParseQldrl(const CString& line, std::uint32_t sampleTag) {
    const std::string_view s = line.str();
    if (TagOf(s) != "$QLDRL") {
        return false;
    }
    int p = 0;
    for (NmeaField field :
         {NmeaField::QldrlTag, NmeaField::Version, NmeaField::Kind, NmeaField::AccelX, NmeaField::AccelY,
          NmeaField::AccelZ, NmeaField::LocalTime, NmeaField::LocalDate}) {
        p = ExtractField(s, p, Text(field));
    }
    kind_ = ToByte(Field(NmeaField::Kind));
    accelX_ = ToShort(Field(NmeaField::AccelX));
    accelY_ = ToShort(Field(NmeaField::AccelY));
    accelZ_ = ToShort(Field(NmeaField::AccelZ));
    // By now the kind and accelerations are already overwritten, so a rejected line leaves mixed
    // values behind; the cleared flags_ is what marks them as no sample.
    if (!SetSampleTimeFromQldrl()) {
        flags_ = 0;
        return false;
    }
    p = ExtractField(s, p, Text(NmeaField::Signal));
    p = ExtractField(s, p, Text(NmeaField::Pulse));
    // The signal text is hexadecimal: "1F" gives 31. The low eight bits are kept.
    signalBits_ = static_cast<BYTE>(std::strtoul(Field(NmeaField::Signal).GetString(), nullptr, 16));
    pulseCount_ = static_cast<WORD>(ToInteger(Field(NmeaField::Pulse)));
    // Two empty fields follow the pulse count: the second character after its comma is the "*".
    if (p < 0 || static_cast<std::size_t>(p) + 1 >= s.size() || s[static_cast<std::size_t>(p) + 1] != '*') {
        flags_ = 0;
        return false;
    }
    Text(NmeaField::QldrlChecksum) = GetChecksumText(s, static_cast<std::size_t>(p) + 1);

    // Without X and Z offsets the axes pass through unrotated, whatever the mounting angle, and
    // 1000 is taken off Z for the value without gravity: a raw Z of 1000 gives 0.
    if (offsetX_ == 0 && offsetZ_ == 0) {
        correctedX_ = accelX_;
        correctedZ_ = accelZ_;
        correctedZNoGravity_ = static_cast<std::int16_t>(accelZ_ - 1000);
    } else {
        // Offsets come off before the rotation in the X-Z plane. At 90 degrees, dx = 100 and dz =
        // 0 give X = 0 and Z = 100. No further 1000 is subtracted in this branch.
        const double dx = accelX_ - offsetX_;
        const double dz = accelZ_ - offsetZ_;
        correctedX_ = Truncated16(dx * angleCos_ - dz * angleSin_);
        correctedZ_ = Truncated16(dz * angleCos_ + dx * angleSin_);
        correctedZNoGravity_ = correctedZ_;
    }
    // The rotation is about the Y axis, so Y needs its offset alone.
    correctedY_ = offsetY_ != 0 ? static_cast<std::int16_t>(accelY_ - offsetY_) : accelY_;

    flags_ = kNmeaSampleStarted;
    sampleTag_ = sampleTag;
    // Cleared so that a sample without GPS lines does not show the position of the one before.
    // Speed, course and altitude are not cleared here.
    fix_ = 0;
    latitude_ = 0.0;
    longitude_ = 0.0;
    utcTime_ = CTime();
    return true;
}

void CNmeaRecord::ParseGga(std::string_view line) {
    int p = 0;
    for (NmeaField field : {NmeaField::GgaTag, NmeaField::UtcTime, NmeaField::Latitude, NmeaField::NorthSouth,
                            NmeaField::Longitude, NmeaField::EastWest, NmeaField::FixQuality,
                            NmeaField::SatellitesInUse, NmeaField::Dilution, NmeaField::Altitude}) {
        p = ExtractField(line, p, Text(field));
    }
    // The unit letters go into a local, so the "M" texts set by the constructor stay.
    CString unit;
    p = ExtractField(line, p, unit);
    p = ExtractField(line, p, Text(NmeaField::GeoidSeparation));
    p = ExtractField(line, p, unit);
    ExtractField(line, p, Text(NmeaField::Station));
    fix_ = ToByte(Field(NmeaField::FixQuality));
    satellitesInUse_ = ToByte(Field(NmeaField::SatellitesInUse));
    altitude_ = ToReal(Field(NmeaField::Altitude));
    Text(NmeaField::GgaChecksum) = GetChecksumText(line, line.rfind('*'));
    // Must follow both the coordinate texts and fix_, since it reads them.
    ApplyFixToPosition();
    flags_ |= kNmeaSeenGga;
}

void CNmeaRecord::ParseRmc(std::string_view line) {
    int p = 0;
    for (NmeaField field :
         {NmeaField::RmcTag, NmeaField::UtcTime, NmeaField::Status, NmeaField::Latitude,
          NmeaField::NorthSouth, NmeaField::Longitude, NmeaField::EastWest, NmeaField::Speed,
          NmeaField::Course, NmeaField::UtcDate, NmeaField::Variation, NmeaField::VariationDirection}) {
        p = ExtractField(line, p, Text(field));
    }
    // The mode is the last field and ends at the star instead of a comma.
    ExtractField(line, p, Text(NmeaField::Mode), '*');
    speedKnots_ = ToReal(Field(NmeaField::Speed));
    speedKmh_ = speedKnots_ * kKmhPerKnot;
    course_ = ToReal(Field(NmeaField::Course));
    SetUtcTimeFromRmc();
    Text(NmeaField::RmcChecksum) = GetChecksumText(line, line.rfind('*'));
    ApplyFixToPosition();
    flags_ |= kNmeaSeenRmc;
}

void CNmeaRecord::ParseGsv(std::string_view line) {
    int p = 0;
    p = ExtractField(line, p, Text(NmeaField::GsvTag));
    p = ExtractField(line, p, Text(NmeaField::SentenceCount));
    // The first $GPGSV line with a nonzero count sizes the list; later lines fill in their own
    // entry. ResetForLoad sets the count back to 0.
    if (gsvSentenceCount_ == 0) {
        gsvSentenceCount_ = ToByte(Field(NmeaField::SentenceCount));
        gsvChecksums_.assign(gsvSentenceCount_, CString());
    }
    CString number;
    p = ExtractField(line, p, number);
    // Reads the first satellite group of the sentence; further groups in the line are not read.
    for (NmeaField field : {NmeaField::SatellitesInView, NmeaField::SatelliteNumber, NmeaField::Elevation,
                            NmeaField::Azimuth, NmeaField::SignalToNoise}) {
        p = ExtractField(line, p, Text(field));
    }
    // Sentence numbers start at 1. A missing number reads as 0, gives index -1 and is skipped, as
    // is one beyond the announced count.
    const long index = ToInteger(number) - 1;
    if (index >= 0 && static_cast<std::size_t>(index) < gsvChecksums_.size()) {
        gsvChecksums_[static_cast<std::size_t>(index)] = GetChecksumText(line, line.rfind('*'));
    }
}

// Gets kind and time without touching the field texts or flags_, and needs no $QLDRL3 line first.
// kind_ is changed even when the time turns out invalid.
bool CNmeaRecord::ReadQldrlTime(const CString& line) {
    const std::string_view s = line.str();
    if (TagOf(s) != "$QLDRL") {
        return false;
    }
    // Index 9 holds the kind when the version is one character long: in "$QLDRL,1,3," the commas
    // are at 6, 8 and 10. Anything but a digit there gives 0.
    kind_ = (s.size() > 9 && s[9] >= '0' && s[9] <= '9') ? static_cast<BYTE>(s[9] - '0') : 0;
    std::size_t comma = std::string_view::npos;
    int commas = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        // Six commas close the tag, version, kind and three accelerations, so the time starts
        // right after the sixth.
        if (s[i] == ',' && ++commas == 6) {
            comma = i;
            break;
        }
    }
    if (comma == std::string_view::npos) {
        return false;
    }
    // After the sixth comma: hhmmss, one separator, ddmmyy.
    const std::optional<ClockFields> c = ReadClock(s, comma + 1, s, comma + 8);
    if (!c) {
        return false;
    }
    const CTime t = MakeCheckedTime(c->year2000 + 2000, c->month, c->day, c->hour, c->minute, c->second);
    if (t.GetTime() == 0) {
        return false;
    }
    sampleTime_ = t;
    return true;
}

// Takes just the version and the two texts of a log's head. Angle, offsets and flags_ stay as they
// were, so this call does not prepare ParseLine for $QLDRL lines.
bool CNmeaRecord::ParseQldrl3Texts(const CString& line) {
    const std::string_view s = line.str();
    if (TagOf(s) != "$QLDRL3") {
        return false;
    }
    Text(NmeaField::FirstText).Empty();
    Text(NmeaField::SecondText).Empty();
    int p = 0;
    for (NmeaField field :
         {NmeaField::Qldrl3Tag, NmeaField::Version, NmeaField::FirstText, NmeaField::SecondText}) {
        p = ExtractField(s, p, Text(field));
    }
    return true;
}
