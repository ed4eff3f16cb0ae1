// A 32 GB WLM-63 card at factory settings with recordings, edited the way the FN settings dialog
// will: the person-detection values read at their places in the format block, edited in the
// dialog, packed back into the block and written with its mirror; the standby schedule likewise;
// the wireless IDs written into the card's FAT partition; and a write-protected copy that refuses
// everything and stays as it was.
#include "tests/fixtures/byte_pokes.h"
#include "tests/fixtures/card_image.h"
#include "tests/fixtures/disk_oracles.h"
#include "tests/fixtures/scoped_env.h"
#include "tests/fixtures/temp_dir.h"
// The window layer after the fixtures, whose field names Qt's keyword macros would take over.
#include "cardformat/card_model_table.h"
#include "cardformat/format_block.h"
#include "loading/card_formatter.h"
#include "loading/card_reader.h"
#include "loading/physical_drive.h"
#include "loading/raw_card_data.h"
#include "playback/play_data.h"
#include "settings/dct_cfg_dlg.h"
#include "settings/dct_sel_dlg.h"
#include "settings/nid_cfg_dlg.h"
#include "settings/rw_schedule_dlg.h"
#include "settings/wlan_id_cfg_dlg.h"
#include "tests/app/progress/ui_test_support.h"
#include "tests/settings/dct_test_support.h"

#include <QWidget>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace dct_test;
using fixtures::Bytes;
using D = CDctCfgDLG;

constexpr std::uint64_t k32GB = 62333952;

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

class PersonDetectionCard : public ::testing::Test {
protected:
    PersonDetectionCard() {
        test_progress::EnsureQtApplication();
        fixtures::CardImage::Options options;
        options.sectors = k32GB;
        options.storedModelId = FindCardModelByNumber(63)->storedId;
        options.subBlocks = 1;
        card_ = std::make_unique<fixtures::CardImage>(dir_.file("wlm63.img"), options);
        AddThreeNormalAndTwoEventRecordings(*card_, 2);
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

    static void Apply(CFormatBlock& block, const DctDetectionValues& v) {
        block.ApplyFNPackedOptions(v.v1, v.v2, v.v4, v.v3, v.v5, v.v6, v.v7, v.v8, v.v9, v.v10, v.v11, v.v12,
                                   v.v13, std::uint64_t(v.v14) | std::uint64_t(v.v15) << 32);
    }

    fixtures::TempDir dir_;
    fixtures::ScopedTimeZone tz_{"Asia/Tokyo"};
    std::unique_ptr<fixtures::CardImage> card_;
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

// The reference is chosen among the card's recordings: the lists are read by the progress
// dialog's list job, the chooser offers them. Reading a recording's frames is the data set's
// picture half; until it decodes frames, the chosen recording shows no picture.
TEST_F(PersonDetectionCard, TheReferenceIsChosenAmongTheCardsRecordings) {
    // The reader outlives the data set, which closes its recording through it.
    CCardReader reader;
    CPlayData data;
    data.SetRawSourceInfo(Path(), 1, CRawCardData::kCardSource, &reader);
    D dlg;
    const BYTE notRead = 0;
    dlg.SetSource(&data, &reader, 0x11, 0, 0, &notRead, 0);
    dlg.SetDetectionValues(ValuesOf(fixtures::ReadImageSector(card_->path(), first_)));
    int lines = 0;
    bool back = false;
    Script({[](CDialog& open) {
                open.PostMessage(WM_COMMAND, MAKEWPARAM(D::kIdcChoose, BN_CLICKED), 0);
                return true;
            },
            [&lines](CDialog& open) {
                auto* chooser = dynamic_cast<CDctSelDLG*>(&open);
                if (chooser == nullptr) {
                    return false;
                }
                auto* list = dynamic_cast<CListBox*>(open.GetDlgItem(CDctSelDLG::kIdcList));
                lines = list->GetCount();
                list->SetCurSel(3);
                open.PostMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
                return true;
            },
            [&](CDialog& open) {
                if (&open != &dlg || lines == 0) {
                    return false;
                }
                back = true;
                open.PostMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
                return true;
            }});
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_TRUE(back);
    EXPECT_EQ(data.GetNormalCount(), 3);
    EXPECT_EQ(data.GetEventCount(), 2);
    EXPECT_EQ(lines, 5);
    EXPECT_EQ(dlg.GetReferenceIndex(), 0);
    EXPECT_EQ(dlg.GetReferenceListType(), D::kNoReference);
}

} // namespace
