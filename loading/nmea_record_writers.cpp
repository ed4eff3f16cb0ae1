// The sentence writers of CNmeaRecord: a raw-layout log record turned into the lines of a
// file-layout log, byte for byte as the recorders write them.
#include "loading/nmea_record.h"
#include "records/log_records.h"

#include <algorithm>
#include <cmath>

namespace {

// Turns km/h into knots: 100 km/h becomes 53.9957, which SetGpsFields writes as "54.0".
constexpr double kKnotsPerKmh = 0.539956803;

// XORs the bytes from index 1 on, so the "$" that opens a tag stays out of the sum. Each half of
// the byte is printed as its own digit, which keeps a leading zero: a sum of 0x0A gives "0a".
// GetChecksumText accepts a checksum only when exactly two characters follow the "*".
CString ChecksumOf(std::string_view sentence) {
    BYTE sum = 0;
    for (std::size_t i = 1; i < sentence.size(); ++i) {
        sum ^= static_cast<BYTE>(sentence[i]);
    }
    return CStringFormat("%x%x", sum >> 4, sum & 0x0F);
}

// ddmm.mmmm of signed degrees, keeping the sign, in the form the line parser reads back.
CString NmeaNumberText(double degrees) {
    // Floor, not truncation, keeps the fraction positive for southern and western values. For
    // -33.5 the whole part is -34 and the fraction 0.5, so the text is 100 * (-34 + 0.3) =
    // "-3370.0000". NmeaToDegrees also uses floor and gets -34 + 0.3 / 0.6 = -33.5 back.
    const double whole = std::floor(degrees);
    return CStringFormat("%.4f", 100.0 * (whole + 0.6 * (degrees - whole)));
}

} // namespace

// Adds to out without clearing it, which lets WriteGpgsv collect several sentences in one string;
// the other writers clear out themselves. An empty field still gets its comma, so the positions of
// the fields after it do not shift.
void CNmeaRecord::AppendSentence(std::string& out, NmeaField tag,
                                 std::initializer_list<const CString*> fields, CString& checksumField) const {
    std::string sentence = Field(tag).str();
    for (const CString* field : fields) {
        sentence += ',';
        sentence += field->str();
    }
    // The sum has to be taken here, while the sentence ends with its last field, because the "*"
    // and what follows it are not part of the checksum.
    checksumField = ChecksumOf(sentence);
    sentence += '*';
    sentence += checksumField.str();
    sentence += "\r\n";
    out += sentence;
}

bool CNmeaRecord::SetQldrl3Texts(const CLogRecord& record) {
    // The texts cross over: the record's second text is the first one in the sentence, and its
    // first text is the second.
    Text(NmeaField::FirstText) = record.GetSecondText().GetText();
    Text(NmeaField::SecondText) = record.GetFirstText().GetText();
    return true;
}

// Call SetQldrl3Texts first, or the texts of an earlier record or parsed line go out again. The
// mounting angle and the three offsets are written as zero_, whatever angle and offsets this
// object holds.
int CNmeaRecord::WriteQldrl3(std::string& out) {
    out.clear();
    AppendSentence(out, NmeaField::Qldrl3Tag,
                   {&Field(NmeaField::Version), &Field(NmeaField::FirstText), &Field(NmeaField::SecondText),
                    &zero_, &zero_, &zero_, &zero_, &empty_, &empty_, &empty_},
                   Text(NmeaField::Qldrl3Checksum));
    return static_cast<int>(out.size());
}

// Sets values and texts together and must run before WriteQldrl, WriteGpgga, WriteGpgsv and
// WriteGprmc, which write the texts as they find them. The corrected accelerations, the flags and
// the sample tag are not touched and keep what an earlier parse left.
bool CNmeaRecord::SetGpsFields(const CLogRecord& record) {
    kind_ = record.GetKind();
    // Only the text is limited to the known kinds: a record of kind 3 is written as "0", while
    // GetKind still answers 3.
    Text(NmeaField::Kind) = (kind_ == 1 || kind_ == 2) ? CStringFormat("%d", kind_) : CString("0");

    accelX_ = record.GetShort(CLogRecord::kAccelX);
    accelY_ = record.GetShort(CLogRecord::kAccelY);
    // The sentence's Z value is 1000 above the record's: -1000 becomes 0 and 20 becomes 1020. The
    // cast wraps a sum above 32767 to a negative number.
    accelZ_ = static_cast<std::int16_t>(record.GetShort(CLogRecord::kAccelZ) + 1000);
    Text(NmeaField::AccelX) = CStringFormat("%d", accelX_);
    Text(NmeaField::AccelY) = CStringFormat("%d", accelY_);
    Text(NmeaField::AccelZ) = CStringFormat("%d", accelZ_);

    sampleTime_ = record.GetTime();
    Text(NmeaField::LocalTime) = sampleTime_.Format("%H%M%S");
    Text(NmeaField::LocalDate) = sampleTime_.Format("%d%m%y");

    // The mask keeps bits 1 to 3, so the value is even and at most 0x0E, which fits the single
    // hexadecimal digit of the field: 0xFF is written as "e".
    signalBits_ = static_cast<BYTE>(record.GetByte(CLogRecord::kByte168) & 0x0E);
    Text(NmeaField::Signal) = CStringFormat("%x", signalBits_);
    pulseCount_ = record.GetWord(CLogRecord::kPulseCount);
    Text(NmeaField::Pulse) = CStringFormat("%u", pulseCount_);

    // The GPS sentences carry the UTC clock of the sample; a time without a valid local calendar
    // form is written as it stands.
    std::tm local{};
    // tm_year counts from 1900, so 2098 is the last year accepted, the same limit that
    // SetSampleTimeFromQldrl applies when reading.
    const bool valid = sampleTime_.GetLocalTm(local) && local.tm_year + 1900 < 2099;
    // Both members hold the same instant; only the texts below differ, by the clock they are
    // formatted in.
    utcTime_ = sampleTime_;
    Text(NmeaField::UtcTime) = valid ? sampleTime_.FormatGmt("%H%M%S") : sampleTime_.Format("%H%M%S");
    Text(NmeaField::UtcDate) = valid ? sampleTime_.FormatGmt("%d%m%y") : sampleTime_.Format("%d%m%y");

    latitude_ = record.GetLatitude();
    longitude_ = record.GetLongitude();
    // The number keeps its minus sign beside the letter, as in "-3370.0000" with "S".
    // SetPositionFromNmea negates only positive values, so the sign is not applied twice. Zero
    // counts as north and east.
    Text(NmeaField::Latitude) = NmeaNumberText(latitude_);
    Text(NmeaField::NorthSouth) = latitude_ < 0 ? "S" : "N";
    Text(NmeaField::Longitude) = NmeaNumberText(longitude_);
    Text(NmeaField::EastWest) = longitude_ < 0 ? "W" : "E";

    // This one bit decides both the GGA fix quality and the RMC status, so the two sentences
    // cannot disagree. The position is written even without a fix.
    const bool hasFix = (record.GetGpsStatus() & 0x02) != 0;
    fix_ = hasFix ? 1 : 0;
    Text(NmeaField::FixQuality) = hasFix ? "1" : "0";
    satellitesInUse_ = record.GetByte(CLogRecord::kSatellitesInUse);
    Text(NmeaField::SatellitesInUse) = CStringFormat("%d", satellitesInUse_);
    // Dilution, geoid separation and station are fixed texts, not taken from the record. The two
    // unit fields are not set here and go out with the text they already hold.
    Text(NmeaField::Dilution) = "1.1";
    Text(NmeaField::GeoidSeparation) = "0.0";
    Text(NmeaField::Station) = "0000";
    altitude_ = record.GetHeightMetres();
    Text(NmeaField::Altitude) = CStringFormat("%.1f", altitude_);

    satellitesInView_ = record.GetSatellitesInView();
    // Seven satellites give 7 / 4 + 1 = 2 sentences, but eight give 3: a multiple of four adds a
    // closing sentence whose four groups are all zero_.
    gsvSentenceCount_ = static_cast<BYTE>(satellitesInView_ / 4 + 1);
    Text(NmeaField::SentenceCount) = CStringFormat("%d", gsvSentenceCount_);
    // One slot for each sentence, which WriteGpgsv indexes by its loop counter; the count and this
    // size must change together.
    gsvChecksums_.assign(gsvSentenceCount_, CString());
    Text(NmeaField::SatellitesInView) = CStringFormat("%d", satellitesInView_);
    satellites_.clear();
    // The record may claim more satellites than its table holds. The claimed number stays in the
    // text and in satellitesInView_, and only the entries that exist are copied.
    const int copied = std::min<int>(satellitesInView_, CLogRecord::kSatelliteCount);
    for (int i = 0; i < copied; ++i) {
        satellites_.push_back(record.GetSatellite(i));
    }

    Text(NmeaField::Status) = hasFix ? "A" : "V";
    Text(NmeaField::Mode) = "A";
    speedKmh_ = record.GetSpeedKmh();
    speedKnots_ = speedKmh_ * kKnotsPerKmh;
    Text(NmeaField::Speed) = CStringFormat("%.1f", speedKnots_);
    course_ = record.GetValue58();
    Text(NmeaField::Course) = CStringFormat("%.1f", course_);
    Text(NmeaField::Variation) = CStringFormat("%.4f", latitude_ + 180.0);
    Text(NmeaField::VariationDirection) = longitude_ < 180.0 ? "W" : "E";
    return true;
}

int CNmeaRecord::WriteQldrl(std::string& out) {
    out.clear();
    AppendSentence(out, NmeaField::QldrlTag,
                   {&Field(NmeaField::Version), &Field(NmeaField::Kind), &Field(NmeaField::AccelX),
                    &Field(NmeaField::AccelY), &Field(NmeaField::AccelZ), &Field(NmeaField::LocalTime),
                    &Field(NmeaField::LocalDate), &Field(NmeaField::Signal), &Field(NmeaField::Pulse),
                    &empty_, &empty_},
                   Text(NmeaField::QldrlChecksum));
    return static_cast<int>(out.size());
}

int CNmeaRecord::WriteGpgga(std::string& out) {
    out.clear();
    AppendSentence(out, NmeaField::GgaTag,
                   {&Field(NmeaField::UtcTime), &Field(NmeaField::Latitude), &Field(NmeaField::NorthSouth),
                    &Field(NmeaField::Longitude), &Field(NmeaField::EastWest), &Field(NmeaField::FixQuality),
                    &Field(NmeaField::SatellitesInUse), &Field(NmeaField::Dilution),
                    &Field(NmeaField::Altitude), &Field(NmeaField::AltitudeUnit),
                    &Field(NmeaField::GeoidSeparation), &Field(NmeaField::SeparationUnit), &empty_,
                    &Field(NmeaField::Station)},
                   Text(NmeaField::GgaChecksum));
    return static_cast<int>(out.size());
}

int CNmeaRecord::WriteGpgsv(std::string& out) {
    out.clear();
    // The sentence count is tested too because a zero count may come with an empty gsvChecksums_,
    // which the loop would index at once.
    if (satellitesInView_ == 0 || gsvSentenceCount_ == 0) {
        return 0;
    }
    for (int i = 0;; ++i) {
        Text(NmeaField::SentenceNumber) = CStringFormat("%d", i + 1);
        // Four groups of four fields; satellites beyond those in view, or beyond the record's
        // table, are written as "0".
        std::array<CString, 16> groups;
        for (int j = 0; j < 4; ++j) {
            const int satellite = 4 * i + j;
            if (satellite < satellitesInView_ && satellite < static_cast<int>(satellites_.size())) {
                const CSatInfo& info = satellites_[static_cast<std::size_t>(satellite)];
                // Group j fills four neighbouring slots: j = 2 writes groups[8] to groups[11].
                groups[4 * j] = CStringFormat("%d", info.number.GetValue());
                groups[4 * j + 1] = CStringFormat("%d", info.elevation.GetValue());
                groups[4 * j + 2] = CStringFormat("%d", info.azimuth.GetValue());
                groups[4 * j + 3] = CStringFormat("%d", info.snr.GetValue());
            } else {
                for (int k = 0; k < 4; ++k) {
                    groups[4 * j + k] = zero_;
                }
            }
        }
        // The single fields keep the fourth group, so after the loop Field() answers with the last
        // group of the last sentence. The sentence itself is written from groups.
        Text(NmeaField::SatelliteNumber) = groups[12];
        Text(NmeaField::Elevation) = groups[13];
        Text(NmeaField::Azimuth) = groups[14];
        Text(NmeaField::SignalToNoise) = groups[15];
        AppendSentence(out, NmeaField::GsvTag,
                       {&Field(NmeaField::SentenceCount),
                        &Field(NmeaField::SentenceNumber),
                        &Field(NmeaField::SatellitesInView),
                        &groups[0],
                        &groups[1],
                        &groups[2],
                        &groups[3],
                        &groups[4],
                        &groups[5],
                        &groups[6],
                        &groups[7],
                        &groups[8],
                        &groups[9],
                        &groups[10],
                        &groups[11],
                        &groups[12],
                        &groups[13],
                        &groups[14],
                        &groups[15],
                        &empty_},
                       gsvChecksums_[static_cast<std::size_t>(i)]);
        // With six in view the loop stops at i = 1, as 8 > 6; with eight it goes on to i = 2, as 8
        // > 8 is false. The second test keeps i inside gsvChecksums_ if the two counts do not
        // match.
        if (4 * i + 4 > satellitesInView_ || i + 1 >= gsvSentenceCount_) {
            break;
        }
    }
    return static_cast<int>(out.size());
}

// Time and position are the same texts that WriteGpgga uses, so both lines of a sample agree to
// the last digit; only this one carries the UTC date.
int CNmeaRecord::WriteGprmc(std::string& out) {
    out.clear();
    AppendSentence(out, NmeaField::RmcTag,
                   {&Field(NmeaField::UtcTime), &Field(NmeaField::Status), &Field(NmeaField::Latitude),
                    &Field(NmeaField::NorthSouth), &Field(NmeaField::Longitude), &Field(NmeaField::EastWest),
                    &Field(NmeaField::Speed), &Field(NmeaField::Course), &Field(NmeaField::UtcDate),
                    &Field(NmeaField::Variation), &Field(NmeaField::VariationDirection),
                    &Field(NmeaField::Mode)},
                   Text(NmeaField::RmcChecksum));
    return static_cast<int>(out.size());
}

// The high half of each byte comes first: 0x3C becomes "3c". Empty data leaves an empty field.
bool CNmeaRecord::SetQldrl2HexData(std::span<const BYTE> data) {
    std::string hex;
    hex.reserve(data.size() * 2);
    static constexpr char kDigits[] = "0123456789abcdef";
    for (BYTE byte : data) {
        hex += kDigits[byte >> 4];
        hex += kDigits[byte & 0x0F];
    }
    Text(NmeaField::HexData) = CString(std::move(hex));
    return true;
}

// Writes the data of the latest SetQldrl2HexData call. The empty second field puts a comma between
// the last digit and the "*".
int CNmeaRecord::WriteQldrl2(std::string& out) {
    out.clear();
    AppendSentence(out, NmeaField::Qldrl2Tag, {&Field(NmeaField::HexData), &empty_},
                   Text(NmeaField::Qldrl2Checksum));
    return static_cast<int>(out.size());
}
