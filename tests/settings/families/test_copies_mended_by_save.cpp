// A card opened on one copy of its settings (the other garbled, or the two whole but different, as
// a save stopped between its copies leaves them) is told to save its settings again. Every
// dialog that writes the card's block sets does so when the user presses save without changing a
// thing: it asks, and on yes writes both copies of the copy it took, so that the card then opens
// without a word; on no it writes nothing and stays open. A card whose copies are whole and alike
// has nothing to mend: the unchanged save asks nothing and writes nothing.
#include "tests/settings/cfg_dialog_support.h"
#include "tests/settings/families/fn_card.h"
#include "tests/settings/families/mc_card.h"
// The window layer after the fixtures, whose field names Qt's keyword macros would take over.
#include "loading/management_area.h"
#include "loading/physical_drive.h"
#include "loading/raw_card_data.h"
#include "settings/ql_cfg_dlg.h"

#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

// The tests and their helpers keep to a namespace of their own, apart from the other test files.
namespace copies_mended_tests {

namespace {

using fixtures::Bytes;
using settings_test::AnsweringPresenter;
using settings_test::kConfirm;

// What became of the card's settings before the dialog opened.
enum class Spoil { none, mirrorBlock, primaryBlock, mirrorSubBlock, copiesDiffer };

struct SpoilCase {
    const char* what;
    Spoil spoil;
    // The copy the loader takes: the mirror where the primary is the damaged one.
    bool mirrorTaken;
    // Needs a sub-block to spoil.
    bool needsSubBlock;
};

const SpoilCase kSpoilCases[] = {
    {"nothing spoilt", Spoil::none, false, false},
    {"the mirror block garbled", Spoil::mirrorBlock, false, false},
    {"the primary block garbled", Spoil::primaryBlock, true, false},
    {"a mirror sub-block garbled", Spoil::mirrorSubBlock, false, true},
    {"both copies whole but different", Spoil::copiesDiffer, false, false},
};

// The image's management area: its first and last sector and the sub-blocks of each copy.
struct Area {
    std::string image;
    std::uint32_t p;
    std::uint32_t e;
    std::uint8_t subBlocks;

    // The copy's sectors, block first: the primary's sub-blocks follow it, the mirror's precede it.
    std::vector<Bytes> Copy(bool mirror) const {
        std::vector<Bytes> sectors;
        for (std::uint32_t i = 0; i <= subBlocks; ++i) {
            sectors.push_back(fixtures::ReadImageSector(image, mirror ? e - i : p + i));
        }
        return sectors;
    }
};

void SpoilArea(const Area& area, Spoil spoil) {
    const auto garble = [&](std::uint64_t sector) {
        Bytes bytes = fixtures::ReadImageSector(area.image, sector);
        fixtures::PokeFill(bytes, 1, 17, 0x5A);
        fixtures::WriteImageSector(area.image, sector, bytes);
    };
    switch (spoil) {
    case Spoil::none:
        break;
    case Spoil::mirrorBlock:
        garble(area.e);
        break;
    case Spoil::primaryBlock:
        garble(area.p);
        break;
    case Spoil::mirrorSubBlock:
        garble(area.e - 1);
        break;
    case Spoil::copiesDiffer: {
        // A byte of the primary block changed and its checksum made again, as a save that wrote
        // only the primary copy leaves it: each copy whole by itself.
        std::vector<Bytes> primary = area.Copy(false);
        Bytes& block = primary[0];
        block[250] = static_cast<std::uint8_t>(block[250] + 1);
        std::uint16_t sum =
            static_cast<std::uint16_t>(fixtures::ByteSum(block, 0, 18) + fixtures::ByteSum(block, 20, 492));
        for (std::size_t i = 1; i < primary.size(); ++i) {
            sum = static_cast<std::uint16_t>(sum + fixtures::ByteSum(primary[i], 0, 512));
        }
        fixtures::PokeU16(block, 18, static_cast<std::uint16_t>(2 * sum));
        fixtures::WriteImageSector(area.image, area.p, block);
        break;
    }
    }
}

// The card was opened on one of its copies: the loader found the other damaged or different.
bool OnOneCopy(const BlockCopyChoice& choice) {
    return choice.usable && (choice.primary != CopyFault::kNone || choice.mirror != CopyFault::kNone);
}

// The card's data set reads the spoilt card again, as the main window does at the open.
void ReadSpoilt(CPlayData& data, const CString& path, Spoil spoil) {
    ASSERT_TRUE(data.LoadCardFormat(path, true));
    ASSERT_EQ(OnOneCopy(data.GetRawCard().GetAreaChoice()), spoil != Spoil::none);
}

// What the save asks: nothing where there is nothing to write.
std::vector<std::string> Asked(Spoil spoil) {
    return spoil == Spoil::none ? std::vector<std::string>{} : std::vector<std::string>{kConfirm};
}

// After a yes: both copies are the copy the loader took, byte for byte, and a fresh read finds
// them accepted together, with nothing to tell.
void ExpectMended(const Area& area, const std::vector<Bytes>& taken) {
    EXPECT_EQ(area.Copy(false), taken) << "primary copy";
    EXPECT_EQ(area.Copy(true), taken) << "mirror copy";
    CRawCardData again;
    CPhysicalDrive drive;
    ASSERT_TRUE(again.ReadCardSettings(CString(area.image.c_str()), 1, drive));
    EXPECT_FALSE(OnOneCopy(again.GetAreaChoice()));
    EXPECT_TRUE(DamagedCopyText(again.GetAreaChoice().primary, again.GetAreaChoice().mirror).IsEmpty());
}

class CopiesMendedBySave : public ::testing::Test {
protected:
    CopiesMendedBySave() { test_progress::EnsureQtApplication(); }
    fixtures::ScopedTimeZone tz_{"Asia/Tokyo"};
};

// The first card-based family's dialog, on a VT-17 card and on a VT-26 card that keeps a
// sub-block beside its block (as the bundled VT-26 sample does).
TEST_F(CopiesMendedBySave, TheFirstFamilysDialog) {
    struct Model {
        int number;
        std::uint8_t subBlocks;
    };
    for (const Model model : {Model{17, 0}, Model{26, 1}}) {
        for (const SpoilCase& c : kSpoilCases) {
            if (c.needsSubBlock && model.subBlocks == 0) {
                continue;
            }
            for (const bool yes : {true, false}) {
                SCOPED_TRACE(testing::Message()
                             << "VT-" << model.number << ", " << c.what << ", " << (yes ? "yes" : "no"));
                const bool ended = yes || c.spoil == Spoil::none;
                settings_test::FamilyBlock block;
                block.modelNumber = model.number;
                settings_test::FamilyCard::Options options;
                options.subBlocks = model.subBlocks;
                settings_test::FamilyCard card(block, options);
                const Area area{card.card.path(), card.card.AreaFirstSector(), card.card.AreaLastSector(),
                                model.subBlocks};
                SpoilArea(area, c.spoil);
                ReadSpoilt(card.data, card.Path(), c.spoil);
                const std::vector<Bytes> taken = area.Copy(c.mirrorTaken);
                const std::string before = card.ImageBytes();

                AnsweringPresenter prompts({yes ? IDYES : IDNO});
                CQLCfgDLG dlg;
                bool stillOpen = false;
                const INT_PTR result = settings_test::RunOnCard(dlg, card, [&] {
                    dlg.SendMessage(WM_COMMAND, IDOK, 0);
                    stillOpen = settings_test::IsNewest(dlg);
                    if (stillOpen) {
                        dlg.EndDialog(IDCANCEL);
                    }
                });
                EXPECT_EQ(prompts.Texts(), Asked(c.spoil));
                EXPECT_EQ(result, ended ? IDOK : IDCANCEL);
                EXPECT_EQ(stillOpen, !ended);
                if (c.spoil == Spoil::none) {
                    EXPECT_EQ(card.ImageBytes(), before) << "nothing to write";
                } else if (yes) {
                    ExpectMended(area, taken);
                } else {
                    EXPECT_EQ(card.ImageBytes(), before) << "nothing written";
                }
            }
        }
    }
}

// The family frame's dialogs, by the MC dialog on a VT-59 card.
TEST_F(CopiesMendedBySave, TheFamilyFramesDialogs) {
    for (const SpoilCase& c : kSpoilCases) {
        for (const bool yes : {true, false}) {
            SCOPED_TRACE(testing::Message() << c.what << ", " << (yes ? "yes" : "no"));
            const bool ended = yes || c.spoil == Spoil::none;
            mc_test::McCard card(mc_test::McBlock{});
            const Area area{card.card.path(), card.P(), card.E(), 1};
            SpoilArea(area, c.spoil);
            ReadSpoilt(card.data, card.Path(), c.spoil);
            const std::vector<Bytes> taken = area.Copy(c.mirrorTaken);
            const std::string before = card.Snapshot();

            AnsweringPresenter prompts({yes ? IDYES : IDNO});
            CQLMCCfgDLG dlg;
            mc_test::OpenOn(dlg, card);
            dlg.OnBnClickedSaveToCard();
            EXPECT_EQ(prompts.Texts(), Asked(c.spoil));
            EXPECT_EQ(dlg.IsEnding(), ended);
            if (ended) {
                EXPECT_EQ(dlg.GetEndResult(), IDOK);
            }
            if (c.spoil != Spoil::none && yes) {
                ExpectMended(area, taken);
            } else {
                EXPECT_TRUE(card.ChangedSince(before).empty()) << "nothing written";
            }
        }
    }
}

// The FN dialog on a WLM-52 card.
TEST_F(CopiesMendedBySave, TheFNDialog) {
    for (const SpoilCase& c : kSpoilCases) {
        for (const bool yes : {true, false}) {
            SCOPED_TRACE(testing::Message() << c.what << ", " << (yes ? "yes" : "no"));
            const bool ended = yes || c.spoil == Spoil::none;
            fn_test::FNCard card(fn_test::FNSettings{});
            const Area area{card.card.path(), card.P(), card.E(), 1};
            SpoilArea(area, c.spoil);
            ReadSpoilt(card.data, card.Path(), c.spoil);
            const std::vector<Bytes> taken = area.Copy(c.mirrorTaken);
            const std::string before = card.Snapshot();

            AnsweringPresenter prompts({yes ? IDYES : IDNO});
            CQLFNCfgDLG dlg;
            bool stillOpen = false;
            const INT_PTR result = fn_test::RunFN(dlg, card, [&] {
                dlg.SendMessage(WM_COMMAND, IDOK, 0);
                stillOpen = settings_test::IsNewest(dlg);
                if (stillOpen) {
                    dlg.EndDialog(IDCANCEL);
                }
            });
            EXPECT_EQ(prompts.Texts(), Asked(c.spoil));
            EXPECT_EQ(result, ended ? IDOK : IDCANCEL);
            EXPECT_EQ(stillOpen, !ended);
            if (c.spoil != Spoil::none && yes) {
                ExpectMended(area, taken);
            } else {
                EXPECT_TRUE(card.ChangedSince(before).empty()) << "nothing written";
            }
        }
    }
}

} // namespace

} // namespace copies_mended_tests
