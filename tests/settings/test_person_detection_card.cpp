// A 32 GB WLM-63 card at factory settings with recordings, edited the way the FN settings dialog
// will: the person-detection values read at their places in the format block, edited in the
// dialog, packed back into the block and written with its mirror; the reference picture taken
// from the card's recordings through the data set; the standby schedule likewise; the wireless IDs
// written into the card's FAT partition; and a write-protected copy that refuses everything and
// stays as it was.
#include "tests/fixtures/byte_pokes.h"
#include "tests/fixtures/card_image.h"
#include "tests/fixtures/disk_oracles.h"
#include "tests/fixtures/numbered_pictures.h"
#include "tests/fixtures/scoped_env.h"
#include "tests/fixtures/temp_dir.h"
// The window layer after the fixtures, whose field names Qt's keyword macros would take over.
#include "cardformat/card_model_table.h"
#include "cardformat/format_block.h"
#include "loading/card_formatter.h"
#include "loading/card_reader.h"
#include "loading/physical_drive.h"
#include "loading/raw_card_data.h"
#include "platform/ui/slider_ctrl.h"
#include "platform/ui/sys_colors.h"
#include "playback/play_data.h"
#include "settings/dct_cfg_dlg.h"
#include "settings/dct_sel_dlg.h"
#include "settings/nid_cfg_dlg.h"
#include "settings/rw_schedule_dlg.h"
#include "settings/wlan_id_cfg_dlg.h"
#include "tests/app/progress/ui_test_support.h"
#include "tests/settings/dct_test_support.h"

#include <QWidget>
#include <cstdlib>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

// The tests and their helpers keep to a namespace of their own, apart from the other test files.
namespace person_detection_card_tests {

using fixtures::k32GB;

namespace {

using namespace dct_test;
using fixtures::Bytes;
using D = CDctCfgDLG;

// Every sector of an image that holds data (sectors in holes read as zeros and are left out).
using SectorMap = std::map<std::uint64_t, Bytes>;

SectorMap DataSectors(const std::string& path) {
    SectorMap sectors;
    const int fd = open(path.c_str(), O_RDONLY);
    if (fd < 0) {
        return sectors;
    }
    const off_t end = lseek(fd, 0, SEEK_END);
    Bytes buffer(1 << 20);
    for (off_t at = 0; at < end;) {
        const off_t data = lseek(fd, at, SEEK_DATA);
        if (data < 0) {
            break;
        }
        const off_t hole = lseek(fd, data, SEEK_HOLE);
        for (off_t pos = data; pos < hole;) {
            const auto want =
                static_cast<std::size_t>(std::min<off_t>(hole - pos, static_cast<off_t>(buffer.size())));
            const ssize_t got = pread(fd, buffer.data(), want, pos);
            if (got <= 0) {
                break;
            }
            for (ssize_t i = 0; i + 512 <= got; i += 512) {
                Bytes sector(buffer.begin() + i, buffer.begin() + i + 512);
                if (std::any_of(sector.begin(), sector.end(), [](std::uint8_t b) { return b != 0; })) {
                    sectors.emplace(static_cast<std::uint64_t>(pos + i) / 512, std::move(sector));
                }
            }
            pos += got;
        }
        at = hole;
    }
    close(fd);
    return sectors;
}

// The sectors whose bytes differ between two images.
std::vector<std::uint64_t> ChangedSectors(const SectorMap& before, const SectorMap& after) {
    std::vector<std::uint64_t> changed;
    const Bytes zero(512, 0);
    auto bytesOf = [&zero](const SectorMap& map, std::uint64_t sector) -> const Bytes& {
        const auto it = map.find(sector);
        return it != map.end() ? it->second : zero;
    };
    std::vector<std::uint64_t> all;
    for (const auto& [sector, bytes] : before) {
        all.push_back(sector);
    }
    for (const auto& [sector, bytes] : after) {
        all.push_back(sector);
    }
    std::sort(all.begin(), all.end());
    all.erase(std::unique(all.begin(), all.end()), all.end());
    for (std::uint64_t sector : all) {
        if (bytesOf(before, sector) != bytesOf(after, sector)) {
            changed.push_back(sector);
        }
    }
    return changed;
}

// Percentage bytes of the alarm volumes and the level 1..6 they stand for.
std::uint32_t VolumeLevel(std::uint8_t percent) {
    const std::uint8_t levels[] = {25, 50, 62, 75, 88, 100};
    for (std::uint32_t i = 0; i < 6; ++i) {
        if (levels[i] == percent) {
            return i + 1;
        }
    }
    return 0;
}

std::uint32_t AlarmAt(const Bytes& block, std::size_t first, std::size_t percent) {
    return (block[first] & 0x0Fu) | std::uint32_t(block[first + 1]) << 4 |
           std::uint32_t(block[first + 2]) << 12 | std::uint32_t(block[first + 3]) << 20 |
           VolumeLevel(block[percent]) << 28;
}

std::uint32_t ThreeBytesAt(const Bytes& block, std::size_t first) {
    return block[first] | std::uint32_t(block[first + 1]) << 8 | std::uint32_t(block[first + 2]) << 16;
}

// The person-detection values at their places in the format block sector.
DctDetectionValues ValuesOf(const Bytes& block) {
    using fixtures::PeekU16;
    DctDetectionValues v;
    v.v1 = block[339] == 1 ? 0 : 1;
    v.v2 = block[83];
    v.v3 = block[293];
    v.v4 = std::uint32_t((block[99] >> 3) & 7) << 13 | std::uint32_t((block[100] >> 3) & 7) << 7;
    v.v5 = PeekU16(block, 294) | std::uint32_t(PeekU16(block, 296)) << 16;
    v.v6 = PeekU16(block, 298) | std::uint32_t(PeekU16(block, 300)) << 16;
    v.v7 = PeekU16(block, 302);
    v.v8 = PeekU16(block, 304);
    v.v9 = AlarmAt(block, 310, 326);
    v.v10 = AlarmAt(block, 314, 327);
    v.v11 = AlarmAt(block, 306, 325);
    v.v12 = ThreeBytesAt(block, 318);
    v.v13 = ThreeBytesAt(block, 321);
    v.v14 = PeekU16(block, 328) | std::uint32_t(PeekU16(block, 330)) << 16;
    v.v15 = PeekU16(block, 332) | std::uint32_t(PeekU16(block, 334)) << 16;
    v.height = 200;
    return v;
}

// Twice the 16-bit sum of the block (without its checksum word) and its sub-blocks.
void PutChecksum(Bytes& block, const std::vector<Bytes>& subBlocks) {
    std::uint16_t sum = static_cast<std::uint16_t>(fixtures::ByteSum(block, 0, 512) - block[18] - block[19]);
    for (const Bytes& sub : subBlocks) {
        sum = static_cast<std::uint16_t>(sum + fixtures::ByteSum(sub, 0, 512));
    }
    fixtures::PokeU16(block, 18, static_cast<std::uint16_t>(2 * sum));
}

// The recordings of the card, normal ones first: frames per camera. The event recording the tests
// choose holds a second key frame.
constexpr int kRecordingFrames[] = {4, 4, 4, 40, 4};
constexpr int kNormalCount = 3;
constexpr int kRecordingCount = 5;
constexpr int kGop = 30;

// A picture as the encoder takes it: full-range YUV 4:2:0, each chroma sample the mean of its
// 2 x 2 pixels.
void ToYuv(const QImage& rgb, fixtures::YuvPicture& yuv) {
    const auto at = [&rgb](int x, int y) {
        const QRgb p = rgb.pixel(std::min(x, rgb.width() - 1), std::min(y, rgb.height() - 1));
        return std::array<double, 3>{double(qRed(p)), double(qGreen(p)), double(qBlue(p))};
    };
    const auto byte = [](double v) { return static_cast<std::uint8_t>(std::clamp(v + 0.5, 0.0, 255.0)); };
    for (int y = 0; y < yuv.height; ++y) {
        for (int x = 0; x < yuv.width; ++x) {
            const auto [r, g, b] = at(x, y);
            yuv.y[static_cast<std::size_t>(y * yuv.width + x)] = byte(0.299 * r + 0.587 * g + 0.114 * b);
        }
    }
    for (int y = 0; y < yuv.ChromaHeight(); ++y) {
        for (int x = 0; x < yuv.ChromaWidth(); ++x) {
            double r = 0, g = 0, b = 0;
            for (int k = 0; k < 4; ++k) {
                const auto p = at(2 * x + k % 2, 2 * y + k / 2);
                r += p[0] / 4;
                g += p[1] / 4;
                b += p[2] / 4;
            }
            const auto i = static_cast<std::size_t>(y * yuv.ChromaWidth() + x);
            yuv.u[i] = byte(128 - 0.168736 * r - 0.331264 * g + 0.5 * b);
            yuv.v[i] = byte(128 + 0.5 * r - 0.418688 * g - 0.081312 * b);
        }
    }
}

// The main camera of recording r, 640 x 360 (size code 13): the floor under the forklift with a
// person walking across it, a row of its own for each recording.
const fixtures::H264Clip& WalkClip(int recording) {
    static std::map<int, fixtures::H264Clip> clips;
    auto found = clips.find(recording);
    if (found == clips.end()) {
        fixtures::H264Settings settings;
        settings.gop = kGop;
        found = clips
                    .emplace(recording,
                             fixtures::EncodeH264Pictures(
                                 640, 360, kRecordingFrames[recording],
                                 [recording](int i, fixtures::YuvPicture& picture) {
                                     ToYuv(SceneImage(640, 360, QPointF(100 + 11 * i, 80 + 40 * recording)),
                                           picture);
                                 },
                                 settings))
                    .first;
    }
    return found->second;
}

// The second camera of recording r, 320 x 240 (size code 2): pictures numbered from 1000 + 100 r.
const fixtures::H264Clip& SubClip(int recording) {
    static std::map<int, fixtures::H264Clip> clips;
    auto found = clips.find(recording);
    if (found == clips.end()) {
        found = clips
                    .emplace(recording, fixtures::NumberedH264Clip(320, 240, kRecordingFrames[recording],
                                                                   kGop, 1000 + 100 * recording))
                    .first;
    }
    return found->second;
}

// A camera picture of the data set (a bitmap) as the dialog's view places it: scaled to 480
// lines with its aspect kept and centred, the rest black. Null without a bitmap.
QImage ViewOf(const std::shared_ptr<const CFramePicture>& picture) {
    if (!picture || !picture->IsBitmap() || picture->GetWidth() <= 0 || picture->GetHeight() <= 0) {
        return QImage();
    }
    const int w = picture->GetWidth();
    const int h = picture->GetHeight();
    const int scaled = w * 480 / h;
    const int overhang = (scaled - 640) / 2;
    const std::span<const BYTE> bytes = picture->GetBytes();
    QImage view(640, 480, QImage::Format_RGB32);
    for (int y = 0; y < 480; ++y) {
        auto* row = reinterpret_cast<QRgb*>(view.scanLine(y));
        const std::size_t line = static_cast<std::size_t>(y * h / 480) * picture->GetStride();
        for (int x = 0; x < 640; ++x) {
            const int px = (x + overhang) * w / scaled;
            row[x] = qRgb(0, 0, 0);
            if (px >= 0 && px < w) {
                const std::size_t i = line + static_cast<std::size_t>(px) * 3;
                row[x] = qRgb(bytes[i + 2], bytes[i + 1], bytes[i]);
            }
        }
    }
    return view;
}

// Mean difference per channel between two views.
double Difference(const QImage& first, const QImage& second) {
    if (first.size() != second.size() || first.isNull()) {
        return 1e9;
    }
    const QImage a = first.convertToFormat(QImage::Format_RGB32);
    const QImage b = second.convertToFormat(QImage::Format_RGB32);
    std::int64_t sum = 0;
    for (int y = 0; y < a.height(); ++y) {
        const auto* p = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const auto* q = reinterpret_cast<const QRgb*>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            sum += std::abs(qRed(p[x]) - qRed(q[x])) + std::abs(qGreen(p[x]) - qGreen(q[x])) +
                   std::abs(qBlue(p[x]) - qBlue(q[x]));
        }
    }
    return static_cast<double>(sum) / (3.0 * a.width() * a.height());
}

// What the frame decoder gives for every frame of every recording of the card, through a data set
// and card reader of its own: each camera's picture as the dialog's view would place it.
struct DecodedCard {
    // [recording][frame], recordings in the chooser's order.
    std::vector<std::vector<QImage>> main;
    std::vector<std::vector<QImage>> sub;

    static DecodedCard Of(const std::string& image) {
        DecodedCard out;
        // The reader outlives the data set, which closes its recording through it.
        CCardReader reader;
        CPlayData data;
        data.SetRawSourceInfo(CString::FromUtf8(image), 1, CRawCardData::kCardSource, &reader);
        EXPECT_EQ(data.RunJob(CPlayData::kJobListRead, kFamilyRaw), 1);
        for (int r = 0; r < kRecordingCount; ++r) {
            const BYTE type = r < kNormalCount ? CPlayData::kTypeRawNormal : CPlayData::kTypeRawEvent;
            const auto index = static_cast<WORD>(r < kNormalCount ? r : r - kNormalCount);
            data.SelectRecording(type, index);
            EXPECT_EQ(data.RunJob(CPlayData::kJobDataRead, kFamilyRaw), 1) << "recording " << r;
            out.main.emplace_back();
            out.sub.emplace_back();
            for (DWORD k = 0; k < data.GetFrameCount(); ++k) {
                DWORD at = k;
                data.SeekFrameAllCameras(at, type, 0);
                // Both cameras as bitmaps of their own sizes.
                EXPECT_EQ(data.DecodeFrameAllCamerasForExport(k, type, 0x03), 1) << r << " " << k;
                out.main.back().push_back(ViewOf(data.GetFrameBitmap()));
                out.sub.back().push_back(ViewOf(data.GetSubPictureBitmap(0)));
            }
        }
        return out;
    }

    // The recording and frame among all of a camera's pictures that a view is nearest to, and how
    // near.
    struct Nearest {
        int recording = -1;
        int frame = -1;
        double difference = 1e9;
        friend bool operator==(const Nearest& a, const Nearest& b) {
            return a.recording == b.recording && a.frame == b.frame;
        }
    };
    static Nearest NearestOf(const std::vector<std::vector<QImage>>& pictures, const QImage& view) {
        Nearest best;
        for (int r = 0; r < static_cast<int>(pictures.size()); ++r) {
            for (int k = 0; k < static_cast<int>(pictures[r].size()); ++k) {
                const double d = Difference(view, pictures[r][k]);
                if (d < best.difference) {
                    best = Nearest{r, k, d};
                }
            }
        }
        return best;
    }
};

// Zeroes sectors first..last of an image: a recording lost after the lists were read.
void ZeroSectors(const std::string& image, std::uint32_t first, std::uint32_t last) {
    const int fd = open(image.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    const std::vector<char> zeros(512, 0);
    for (std::uint32_t s = first; s <= last; ++s) {
        ASSERT_EQ(pwrite(fd, zeros.data(), zeros.size(), static_cast<off_t>(s) * 512), 512);
    }
    close(fd);
}

std::ostream& operator<<(std::ostream& out, const DecodedCard::Nearest& n) {
    return out << "recording " << n.recording << " frame " << n.frame << " (difference " << n.difference
               << ")";
}

class PersonDetectionCard : public ::testing::Test {
protected:
    PersonDetectionCard() {
        test_progress::EnsureQtApplication();
        fixtures::CardImage::Options options;
        options.sectors = k32GB;
        options.storedModelId = FindCardModelByNumber(63)->storedId;
        options.subBlocks = 1;
        card_ = std::make_unique<fixtures::CardImage>(dir_.file("wlm63.img"), options);
        // Three normal and two event recordings of two cameras.
        for (int r = 0; r < kRecordingCount; ++r) {
            fixtures::RecordedAreaPlan plan;
            plan.kind = r < kNormalCount ? 1 : 2;
            plan.frames = kRecordingFrames[r];
            plan.cameras = 2;
            plan.sizeCode = 13;
            plan.clip = &WalkClip(r);
            plan.subSizeCode = 2;
            plan.subClip = &SubClip(r);
            places_.push_back(card_->AddRecordedArea(plan));
        }
        card_->Write();
        // The recorder's FAT partition as the formatter makes it, and the factory settings.
        CCardFormatter formatter;
        EXPECT_TRUE(formatter.FormatFirstPartition(Path(), kRawCardFatBytes));
        CRawCardData raw;
        CPhysicalDrive drive;
        EXPECT_TRUE(raw.ReadCardSettings(Path(), CRawCardData::kCardSource, drive));
        CFormatBlock block = raw.GetPrimaryBlock();
        EXPECT_EQ(block.GetModelNumber(), 63);
        EXPECT_TRUE(block.SetFactoryDefaults());
        std::vector<CFormatSubBlock> subs = raw.GetPrimarySubBlocks();
        for (std::size_t i = 0; i < subs.size(); ++i) {
            subs[i].SetFactoryDefaults(63, static_cast<BYTE>(i + 1));
        }
        EXPECT_EQ(raw.WriteCardSettings(drive, block, subs), RAW_WRITE_DONE);
        first_ = raw.GetAreaFirstSector();
        last_ = raw.GetAreaLastSector();
        const Bytes table = fixtures::ReadImageSector(card_->path(), 0);
        fatFirst_ = fixtures::PeekU32(table, 446 + 8);
        recorderFirst_ = fixtures::PeekU32(table, 446 + 16 + 8);
        recorderCount_ = fixtures::PeekU32(table, 446 + 16 + 12);
    }

    CString Path() const { return CString::FromUtf8(card_->path()); }

    // Reads the settings, lets edit change the block, writes it back; the result of the write.
    BYTE Rewrite(const std::string& image, const std::function<void(CFormatBlock&, const Bytes&)>& edit) {
        CRawCardData raw;
        CPhysicalDrive drive;
        EXPECT_TRUE(raw.ReadCardSettings(CString::FromUtf8(image), CRawCardData::kCardSource, drive));
        CFormatBlock block = raw.GetPrimaryBlock();
        edit(block, fixtures::ReadImageSector(image, first_));
        std::vector<CFormatSubBlock> subs = raw.GetPrimarySubBlocks();
        return raw.WriteCardSettings(drive, block, subs);
    }

    // The person-detection dialog on the values read from the card; act edits, OK.
    DctDetectionValues EditInDialog(const DctDetectionValues& in,
                                    const std::function<void(D&, QWidget*)>& act) {
        D dlg;
        FakeReference::Log log;
        auto reference = std::make_unique<FakeReference>(log);
        dlg.SetReferenceSource(std::move(reference));
        const BYTE read = 1;
        dlg.SetSource(nullptr, nullptr, 0x11, 0, 0, &read, 0);
        dlg.SetDetectionValues(in);
        DctDetectionValues out = in;
        EXPECT_EQ(RunDialog(dlg, [&](CDialog&) { act(dlg, dlg.GetPictureWindow()->GetWidget()); }), IDOK);
        dlg.GetDetectionValues(out);
        return out;
    }

    // The dialog as the owner hands it over: the data set with the card's lists read and one
    // recording read (by the bodies of the list and data-reading jobs), the frame shown there, the
    // owner's recordings-read flag, and the values read from the card.
    void SetUpAsOwner(D& dlg, CPlayData& data, CCardReader& reader, BYTE type, WORD index, WORD frameIndex,
                      const BYTE& recordingsRead) {
        data.SetRawSourceInfo(Path(), 1, CRawCardData::kCardSource, &reader);
        ASSERT_EQ(data.RunJob(CPlayData::kJobListRead, kFamilyRaw), 1);
        data.SelectRecording(type, index);
        ASSERT_EQ(data.RunJob(CPlayData::kJobDataRead, kFamilyRaw), 1);
        dlg.SetSource(&data, &reader, type, index, frameIndex, &recordingsRead, 0);
        dlg.SetDetectionValues(ValuesOf(fixtures::ReadImageSector(card_->path(), first_)));
    }

    static void Apply(CFormatBlock& block, const DctDetectionValues& v) {
        block.ApplyFNPackedOptions(v.v1, v.v2, v.v4, v.v3, v.v5, v.v6, v.v7, v.v8, v.v9, v.v10, v.v11, v.v12,
                                   v.v13, std::uint64_t(v.v14) | std::uint64_t(v.v15) << 32);
    }

    fixtures::TempDir dir_;
    fixtures::ScopedTimeZone tz_{"Asia/Tokyo"};
    std::unique_ptr<fixtures::CardImage> card_;
    std::vector<fixtures::RecordedAreaPlace> places_;
    DWORD first_ = 0;
    DWORD last_ = 0;
    DWORD fatFirst_ = 0;
    DWORD recorderFirst_ = 0;
    DWORD recorderCount_ = 0;
    Answers answers_;
};

TEST_F(PersonDetectionCard, EditedValuesChangeOnlyTheirFieldsOfTheBlockAndItsMirror) {
    const SectorMap before = DataSectors(card_->path());
    const Bytes factory = before.at(first_);
    const DctDetectionValues read = ValuesOf(factory);
    // The factory settings of the WLM-63 as its table gives them.
    EXPECT_EQ(read.v3, 7);
    EXPECT_EQ(read.v4, 0x300u);
    EXPECT_EQ(read.v7, 0x838D);
    EXPECT_EQ(read.v10, 0x22101032u);

    // Untouched: the same path leaves the card as it was.
    ASSERT_EQ(
        Rewrite(card_->path(), [&](CFormatBlock& block,
                                   const Bytes&) { Apply(block, EditInDialog(read, [](D&, QWidget*) {})); }),
        RAW_WRITE_DONE);
    EXPECT_EQ(ChangedSectors(before, DataSectors(card_->path())), std::vector<std::uint64_t>{});

    DctDetectionValues edited;
    ASSERT_EQ(Rewrite(card_->path(),
                      [&](CFormatBlock& block, const Bytes&) {
                          edited = EditInDialog(read, [](D& d, QWidget* picture) {
                              Choose(d, D::kIdcSound + D::kAreaA, 4);
                              Type(d, D::kIdcMetresAEdit, "4");
                              Type(d, D::kIdcMetresBEdit, "5");
                              Click(d, D::kIdcFigureDriver);
                              Press(picture, QPoint(100, 100));
                              Drag(picture, QPoint(300, 200));
                              Release(picture, QPoint(300, 200));
                              Click(d, D::kIdcKindAlarm);
                              Click(d, D::kIdcOutputCheck + D::kAreaA);
                              Type(d, D::kIdcOutputOnEdit, "5");
                              Type(d, D::kIdcOutputOnEdit + 1, "10");
                          });
                          Apply(block, edited);
                      }),
              RAW_WRITE_DONE);

    // What the card must hold: the factory sector with the edited fields and a new checksum.
    Bytes expected = factory;
    expected[310] = 5; // メロディA
    expected[311] = 1; // 3 s, kept as a third
    expected[312] = 3; // ON + OFF
    fixtures::PokeU16(expected, 302, D::CircleFromDistance(200, 448));
    fixtures::PokeU16(expected, 304, D::CircleFromDistance(200, 548));
    const std::uint16_t drawn[4] = {10342, 13789, 30821, 27442};
    for (int i = 0; i < 4; ++i) {
        fixtures::PokeU16(expected, 328 + 2 * i, drawn[i]);
        // Far from the centre the adjusted rectangle is the drawn one.
        fixtures::PokeU16(expected, 294 + 2 * i, drawn[i]);
    }
    expected[83] = 1;
    expected[318] = 0x02;
    expected[319] = 5;
    expected[320] = 15;
    PutChecksum(expected, {before.at(first_ + 1)});

    const SectorMap after = DataSectors(card_->path());
    EXPECT_EQ(ChangedSectors(before, after), (std::vector<std::uint64_t>{first_, last_}));
    const Bytes primary = after.at(first_);
    for (std::size_t i = 0; i < 512; ++i) {
        EXPECT_EQ(primary[i], expected[i]) << "byte " << i;
    }
    EXPECT_EQ(after.at(last_), primary);
    EXPECT_EQ(ValuesOf(primary), edited);
}

TEST_F(PersonDetectionCard, TheScheduleOfSundayNightIsItsLastBit) {
    const SectorMap before = DataSectors(card_->path());
    std::array<BYTE, 21> schedule{};
    ASSERT_EQ(Rewrite(card_->path(),
                      [&](CFormatBlock& block, const Bytes& sector) {
                          std::array<BYTE, 21> stored{};
                          std::copy(sector.begin() + 370, sector.begin() + 391, stored.begin());
                          CRWScheduleDLG dlg;
                          dlg.SetSchedule(stored.data());
                          EXPECT_EQ(
                              RunDialog(dlg,
                                        [](CDialog& d) {
                                            QWidget* cell =
                                                d.GetDlgItem(CRWScheduleDLG::CellId(6, 23))->GetWidget();
                                            Press(cell, QPoint(3, 3));
                                            Release(cell, QPoint(3, 3));
                                        }),
                              IDOK);
                          std::copy(dlg.GetSchedule().begin(), dlg.GetSchedule().end(), schedule.begin());
                          block.SetBytes(FormatField::optionBlock370, schedule);
                      }),
              RAW_WRITE_DONE);
    Bytes expected = before.at(first_);
    fixtures::PokeFill(expected, 370, 20, 0);
    expected[390] = 0x80;
    PutChecksum(expected, {before.at(first_ + 1)});
    const SectorMap after = DataSectors(card_->path());
    EXPECT_EQ(ChangedSectors(before, after), (std::vector<std::uint64_t>{first_, last_}));
    EXPECT_EQ(after.at(first_), expected);
    EXPECT_EQ(after.at(last_), expected);
}

TEST_F(PersonDetectionCard, WirelessIdsGoIntoTheFatPartitionOnly) {
    const SectorMap before = DataSectors(card_->path());
    CWLANIDCfgDLG note;
    note.m_strSourcePath = Path();
    note.m_nModelNumber = 63;
    const auto save = [](int button, const char* id, const char* password) {
        return std::vector<std::function<bool(CDialog&)>>{
            [button](CDialog& open) {
                if (dynamic_cast<CWLANIDCfgDLG*>(&open) == nullptr) {
                    return false;
                }
                open.PostMessage(WM_COMMAND, MAKEWPARAM(button, BN_CLICKED), 0);
                return true;
            },
            [id, password](CDialog& open) {
                if (dynamic_cast<CNIDCfgDLG*>(&open) == nullptr) {
                    return false;
                }
                Type(open, CNIDCfgDLG::kIdcId, id);
                Type(open, CNIDCfgDLG::kIdcPassword, password);
                open.PostMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
                return true;
            }};
    };
    std::vector<std::function<bool(CDialog&)>> steps =
        save(CWLANIDCfgDLG::kIdcConnectAuth, "truck-07", "pass07");
    for (auto& step : save(CWLANIDCfgDLG::kIdcSsid, "WLM63-AP", "secret-ap")) {
        steps.push_back(step);
    }
    steps.push_back([&note](CDialog& open) {
        if (&open != &note) {
            return false;
        }
        open.PostMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
        return true;
    });
    Script(steps);
    EXPECT_EQ(note.DoModal(), IDCANCEL);
    EXPECT_TRUE(answers_.Texts().empty());
    EXPECT_EQ(fixtures::RunMtools("mtype", card_->path(), fatFirst_, "::/config/connectauth.ini").output,
              "ID=truck-07\r\nPW=pass07\r\n");
    EXPECT_EQ(fixtures::RunMtools("mtype", card_->path(), fatFirst_, "::/config/localssid.ini").output,
              "ID=WLM63-AP\r\nPW=secret-ap\r\n");
    for (std::uint64_t sector : ChangedSectors(before, DataSectors(card_->path()))) {
        EXPECT_FALSE(sector >= recorderFirst_ && sector < std::uint64_t(recorderFirst_) + recorderCount_)
            << "recorder sector " << sector;
    }
}

TEST_F(PersonDetectionCard, AWriteProtectedCopyRefusesEveryWrite) {
    const std::string copy = dir_.file("protected.img");
    ASSERT_TRUE(fixtures::CutVolume(card_->path(), 0, k32GB, copy));
    ASSERT_EQ(chmod(copy.c_str(), 0444), 0);
    const SectorMap before = DataSectors(copy);

    CNIDCfgDLG ids;
    ids.m_strSourcePath = CString::FromUtf8(copy);
    ids.m_nMode = CNIDCfgDLG::kModeConnectAuth;
    const INT_PTR result = RunDialog(
        ids,
        [](CDialog& open) {
            Type(open, CNIDCfgDLG::kIdcId, "truck-07");
            Type(open, CNIDCfgDLG::kIdcPassword, "pass07");
            open.SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
        },
        IDCANCEL);
    // The message, and the dialog open for another try.
    EXPECT_EQ(result, IDCANCEL);
    ASSERT_EQ(answers_.Texts().size(), 1u);
    EXPECT_EQ(answers_.Texts()[0],
              "SDカードが書き込み禁止状態です。\nライトプロテクトスイッチをOFFにしてください。");

    const DctDetectionValues read = ValuesOf(before.at(first_));
    EXPECT_EQ(Rewrite(copy,
                      [&](CFormatBlock& block, const Bytes&) {
                          DctDetectionValues edited = read;
                          edited.v7 = D::CircleFromDistance(200, 348);
                          Apply(block, edited);
                      }),
              RAW_WRITE_PROTECTED);
    EXPECT_EQ(ChangedSectors(before, DataSectors(copy)), std::vector<std::uint64_t>{});
}

// A reference frame comes only from the recording the data set has read from that list: its
// frame (the last for one beyond the end), with each camera's JPEG picture and size; the data set
// keeps no picture of it afterwards.
TEST_F(PersonDetectionCard, AReferenceFrameIsTheReadRecordingsOwn) {
    struct Case {
        const char* what;
        std::optional<BYTE> read; // the event recording 0 is read, or nothing
        BYTE asked;
        WORD frame;
        std::optional<WORD> given; // the frame given, or none
    };
    const Case cases[] = {
        {"nothing read", std::nullopt, CPlayData::kTypeRawEvent, 0, std::nullopt},
        {"a recording of the other list", CPlayData::kTypeRawEvent, CPlayData::kTypeRawNormal, 0,
         std::nullopt},
        {"a list without frames", CPlayData::kTypeRawEvent, CPlayData::kTypeRawLog, 0, std::nullopt},
        {"a frame of it", CPlayData::kTypeRawEvent, CPlayData::kTypeRawEvent, 17, 17},
        {"beyond its end", CPlayData::kTypeRawEvent, CPlayData::kTypeRawEvent, 500, 39},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CCardReader reader;
        CPlayData data;
        data.SetRawSourceInfo(Path(), 1, CRawCardData::kCardSource, &reader);
        ASSERT_EQ(data.RunJob(CPlayData::kJobListRead, kFamilyRaw), 1);
        if (c.read) {
            data.SelectRecording(*c.read, 0);
            ASSERT_EQ(data.RunJob(CPlayData::kJobDataRead, kFamilyRaw), 1);
        }
        for (const DctFrameMove move : {DctFrameMove::seek, DctFrameMove::move}) {
            const std::optional<DctReferenceFrame> frame = FetchReferenceFrame(data, c.asked, c.frame, move);
            ASSERT_EQ(frame.has_value(), c.given.has_value());
            EXPECT_FALSE(data.HasFrame());
            if (!frame) {
                continue;
            }
            EXPECT_EQ(frame->frameCount, 40);
            EXPECT_EQ(frame->frameIndex, *c.given);
            EXPECT_TRUE(frame->hasSubCamera);
            // The sizes given are those the pictures decode to; the second camera's picture is
            // the frame's own.
            fixtures::Bytes bgr;
            int width = 0;
            int height = 0;
            ASSERT_TRUE(fixtures::DecodeJpegPicture(frame->mainJpeg, bgr, width, height));
            EXPECT_EQ(std::pair(width, height), std::pair(frame->mainWidth, frame->mainHeight));
            EXPECT_EQ(std::pair(width, height), std::pair(640, 360));
            ASSERT_TRUE(fixtures::DecodeJpegPicture(frame->subJpeg, bgr, width, height));
            EXPECT_EQ(std::pair(width, height), std::pair(frame->subWidth, frame->subHeight));
            EXPECT_EQ(std::pair(width, height), std::pair(320, 240));
            EXPECT_EQ(fixtures::ReadPictureNumber(bgr, width, height), 1300 + *c.given);
        }
    }
}

// The recording the owner's data set has read, as the FN dialog hands it over, shows in the
// dialog the pictures the frame decoder gives for its frames: at the frame handed over (kept
// within the recording), where the trackbar or a typed number takes it, of the camera chosen, and
// under the figures.
TEST_F(PersonDetectionCard, TheOwnersRecordingShowsTheDecodersFramesUnderTheFigures) {
    const DecodedCard decoded = DecodedCard::Of(card_->path());
    ASSERT_EQ(decoded.main.size(), std::size_t{kRecordingCount});
    ASSERT_EQ(decoded.main[3].size(), 40u);

    // The reader outlives the data set, which closes its recording through it.
    CCardReader reader;
    CPlayData data;
    D dlg;
    // A frame beyond the recording's end shows its last frame.
    SetUpAsOwner(dlg, data, reader, CPlayData::kTypeRawEvent, 0, 99, 1);

    struct Shown {
        const char* what;
        WORD frame = 0;
        int barPos = 0;
        int edit = 0;
        QImage view;
    };
    std::vector<Shown> shown;
    int barLow = 0;
    int barHigh = 0;
    std::string caption;
    bool framePending = false;
    QImage figures;
    const auto look = [&shown](D& d, const char* what) {
        auto* bar = dynamic_cast<CSliderCtrl*>(d.GetDlgItem(D::kIdcFrameBar));
        shown.push_back(
            Shown{what, d.GetFrameNumber(), bar->GetPos(), Number(d, D::kIdcFrameEdit), d.ComposeView()});
    };
    const INT_PTR result = RunDialog(dlg, [&](CDialog&) {
        auto* bar = dynamic_cast<CSliderCtrl*>(dlg.GetDlgItem(D::kIdcFrameBar));
        bar->GetRange(barLow, barHigh);
        caption = test_progress::ItemText(dlg, D::kIdcReferenceCaption);
        look(dlg, "opened beyond the end");
        // The trackbar let go at frame 35, past the second key frame.
        bar->SetPos(35);
        dlg.SendMessage(WM_HSCROLL, MAKEWPARAM(TB_ENDTRACK, 0), static_cast<LPARAM>(bar->m_hWnd));
        look(dlg, "trackbar at 35");
        // A typed frame waits for its redraw timer, whose expiry is sent here.
        Type(dlg, D::kIdcFrameEdit, "12");
        framePending = dlg.IsRedrawPending(D::Redraw::frame);
        dlg.SendMessage(WM_TIMER, static_cast<WPARAM>(D::Redraw::frame), 0);
        look(dlg, "typed 12");
        Click(dlg, D::kIdcCameraSub);
        look(dlg, "second camera");
        Click(dlg, D::kIdcCameraMain);
        // A driver rectangle drawn over the picture, with both circles.
        Click(dlg, D::kIdcFigureDriver);
        QWidget* picture = dlg.GetPictureWindow()->GetWidget();
        Press(picture, QPoint(100, 100));
        Drag(picture, QPoint(300, 200));
        Release(picture, QPoint(300, 200));
        figures = dlg.ComposeView();
        test_progress::SaveScreenshot(dlg, "person_detection_reference.png");
    });
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(caption, data.GetEventEntryCaption(0).ToUtf8());
    EXPECT_EQ(barLow, 1);
    EXPECT_EQ(barHigh, 40);
    EXPECT_TRUE(framePending);

    struct Expected {
        WORD frame;
        bool sub;
    };
    const Expected expected[] = {{40, false}, {35, false}, {12, false}, {12, true}};
    ASSERT_EQ(shown.size(), std::size(expected));
    for (std::size_t i = 0; i < shown.size(); ++i) {
        SCOPED_TRACE(shown[i].what);
        const Expected& e = expected[i];
        EXPECT_EQ(shown[i].frame, e.frame);
        EXPECT_EQ(shown[i].barPos, e.frame);
        EXPECT_EQ(shown[i].edit, e.frame);
        // The view is the decoder's picture of that frame of event recording 0 and of no other
        // frame of the card, of the camera chosen.
        const DecodedCard::Nearest nearest =
            DecodedCard::NearestOf(e.sub ? decoded.sub : decoded.main, shown[i].view);
        EXPECT_EQ(nearest, (DecodedCard::Nearest{3, e.frame - 1})) << nearest;
        EXPECT_LT(nearest.difference, 6.0) << nearest;
    }

    // The figures over the picture: each circle's right edge, a pen two pixels wide, and the top
    // edge of the rectangle drawn; the rest is the picture of frame 12.
    const auto colourAt = [&figures](int x, int y) { return QColor(figures.pixel(x, y)); };
    const int radiusA = dlg.GetDisplayCircle(D::kAreaA) * 240 / 65535;
    const int radiusB = dlg.GetDisplayCircle(D::kAreaB) * 240 / 65535;
    ASSERT_NE(radiusA, radiusB);
    EXPECT_EQ(colourAt(320 + radiusA - 1, 240), QColor(255, 0, 0));
    EXPECT_EQ(colourAt(320 + radiusB - 1, 240), QColor(255, 255, 0));
    const QColor green(10, 255, 10);
    EXPECT_TRUE(colourAt(200, 100) == green || colourAt(200, 101) == green);
    EXPECT_LT(Difference(figures, decoded.main[3][11]), 8.0);
    EXPECT_EQ(DecodedCard::NearestOf(decoded.main, figures), (DecodedCard::Nearest{3, 11}));
    EXPECT_EQ(dlg.GetDrawnRect(), (DctRect{15903, 13789, 31269, 27442}));
}

// The reference is chosen among the card's recordings: the lists are read by the progress
// dialog's list job, the chooser offers them, the data-reading job reads the chosen recording in
// place of the one read before, and its first frame shows. A recording lost after the lists were
// read leaves no reference.
TEST_F(PersonDetectionCard, TheReferenceIsChosenAmongTheCardsRecordings) {
    const DecodedCard decoded = DecodedCard::Of(card_->path());
    ASSERT_EQ(decoded.main.size(), std::size_t{kRecordingCount});

    CCardReader reader;
    CPlayData data;
    D dlg;
    // The owner shows frame 3 of normal recording 0; its flag says the card's lists are not read.
    SetUpAsOwner(dlg, data, reader, CPlayData::kTypeRawNormal, 0, 2, 0);

    struct Reference {
        BYTE listType = 0;
        WORD index = 0;
        WORD frame = 0;
        std::string caption;
        bool figuresEnabled = false;
        QImage view;
    };
    std::vector<Reference> references;
    const auto look = [&references](D& d) {
        references.push_back(Reference{d.GetReferenceListType(), d.GetReferenceIndex(), d.GetFrameNumber(),
                                       test_progress::ItemText(d, D::kIdcReferenceCaption),
                                       IsEnabled(d, D::kIdcFigureA), d.ComposeView()});
    };
    std::vector<std::vector<std::string>> lines;
    const auto choose = [&lines](int line) {
        return [&lines, line](CDialog& open) {
            auto* chooser = dynamic_cast<CDctSelDLG*>(&open);
            if (chooser == nullptr) {
                return false;
            }
            auto* list = dynamic_cast<CListBox*>(open.GetDlgItem(CDctSelDLG::kIdcList));
            lines.emplace_back();
            for (int i = 0; i < list->GetCount(); ++i) {
                CString text;
                list->GetText(i, text);
                lines.back().push_back(text.ToUtf8());
            }
            list->SetCurSel(line);
            open.PostMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
            return true;
        };
    };
    // Back in the dialog after the chooser and the read: look, then act.
    const auto back = [&dlg, &lines, &look](std::size_t chosen, std::function<void()> then) {
        return [&dlg, &lines, &look, chosen, then](CDialog& open) {
            if (&open != &dlg || lines.size() != chosen) {
                return false;
            }
            look(dlg);
            then();
            return true;
        };
    };
    const auto pressChoose = [&dlg] {
        dlg.PostMessage(WM_COMMAND, MAKEWPARAM(D::kIdcChoose, BN_CLICKED), 0);
    };
    const fixtures::RecordedAreaPlace lost = places_[1];
    Script({[&](CDialog& open) {
                if (&open != &dlg) {
                    return false;
                }
                look(dlg);
                pressChoose();
                return true;
            },
            // The fourth line: event recording 0.
            choose(3), back(1, pressChoose),
            // Normal recording 0 again: the same index in the other list starts at frame 1.
            choose(0),
            back(2,
                 [&] {
                     // Normal recording 1 loses its sectors after the lists were read.
                     ZeroSectors(card_->path(), lost.firstSector, lost.lastSector);
                     pressChoose();
                 }),
            choose(1), back(3, [&dlg] { dlg.PostMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0); })});
    EXPECT_EQ(dlg.DoModal(), IDOK);

    // The lists were read once, by the dialog's list job, and the chooser offered them.
    EXPECT_EQ(data.GetNormalCount(), 3);
    EXPECT_EQ(data.GetEventCount(), 2);
    std::vector<std::string> captions;
    for (WORD i = 0; i < 3; ++i) {
        captions.push_back(data.GetNormalEntryCaption(i).ToUtf8());
    }
    for (WORD i = 0; i < 2; ++i) {
        captions.push_back(data.GetEventEntryCaption(i).ToUtf8());
    }
    ASSERT_EQ(lines.size(), 3u);
    for (const auto& offered : lines) {
        EXPECT_EQ(offered, captions);
    }

    struct Expected {
        const char* what;
        BYTE listType;
        WORD index;
        WORD frame;
        int recording; // -1: no reference
    };
    const Expected expected[] = {
        {"the owner's recording at its frame", 0x11, 0, 3, 0},
        {"event recording 0 from its first frame", 0x12, 0, 1, 3},
        {"normal recording 0 from its first frame", 0x11, 0, 1, 0},
        {"a recording that cannot be read is no reference", D::kNoReference, 1, 1, -1},
    };
    ASSERT_EQ(references.size(), std::size(expected));
    for (std::size_t i = 0; i < references.size(); ++i) {
        const Expected& e = expected[i];
        const Reference& r = references[i];
        SCOPED_TRACE(e.what);
        EXPECT_EQ(r.listType, e.listType);
        EXPECT_EQ(r.index, e.index);
        if (e.recording < 0) {
            EXPECT_EQ(r.caption, "");
            EXPECT_FALSE(r.figuresEnabled);
            const COLORREF face = GetSysColor(COLOR_BTNFACE);
            EXPECT_EQ(QColor(r.view.pixel(320, 240)),
                      QColor(GetRValue(face), GetGValue(face), GetBValue(face)));
            continue;
        }
        EXPECT_EQ(r.frame, e.frame);
        EXPECT_EQ(r.caption, captions[static_cast<std::size_t>(e.recording)]);
        EXPECT_TRUE(r.figuresEnabled);
        const DecodedCard::Nearest nearest = DecodedCard::NearestOf(decoded.main, r.view);
        EXPECT_EQ(nearest, (DecodedCard::Nearest{e.recording, e.frame - 1})) << nearest;
    }
}

} // namespace

} // namespace person_detection_card_tests
