#include "backup/backup_card_sets.h"

#include "loading/raw_card_data.h"
#include "playback/play_data.h"
#include "records/ql_log_list.h"
#include "records/ql_rec_list.h"

#include <algorithm>
#include <map>
#include <string>
#include <utility>

namespace {

// A run of card sectors [first, last] of a chosen recording or log.
struct SectorRange {
    DWORD first = 0;
    DWORD last = 0;
};

bool Overlap(const std::vector<SectorRange>& a, const std::vector<SectorRange>& b) {
    for (const SectorRange& x : a) {
        for (const SectorRange& y : b) {
            if (x.first <= y.last && y.first <= x.last) {
                return true;
            }
        }
    }
    return false;
}

void AddArea(const CQLAreaDat& area, std::vector<SectorRange>& ranges, std::vector<CString>& files,
             std::vector<DWORD>& passes) {
    ranges.push_back({area.GetFirstSector(), std::max(area.GetFirstSector(), area.GetLastSector())});
    files.push_back(area.GetFileName());
    passes.push_back(area.GetEndSequence());
}

// One chosen recording or log with the card sectors it covers, the pass each run of them was
// written in, the files that hold them and the images of those files (one per run; a log's one
// file holds all its runs).
struct Item {
    BYTE kind = 0; // 0 normal, 1 event, 2 log
    WORD index = 0;
    std::vector<SectorRange> ranges;
    std::vector<CString> files;
    std::vector<DWORD> passes;
    std::vector<std::size_t> images;
};

std::vector<Item> ItemsOf(const CPlayData& data, const BackupSelection& chosen) {
    std::vector<Item> items;
    const auto recording = [&](BYTE kind, WORD i, const CQLRecList& r) {
        Item item{kind, i, {}, {}, {}, {}};
        if (kind == 1 && r.HasPrecedingArea()) {
            AddArea(r.GetPrecedingArea(), item.ranges, item.files, item.passes);
        }
        for (const CQLAreaDat& area : r.GetAreas()) {
            AddArea(area, item.ranges, item.files, item.passes);
        }
        items.push_back(std::move(item));
    };
    for (WORD i : chosen.normal) {
        recording(0, i, data.GetNormalRecording(i));
    }
    for (WORD i : chosen.events) {
        recording(1, i, data.GetEventRecording(i));
    }
    for (WORD i : chosen.logs) {
        const CQLLogList& log = data.GetLog(i);
        items.push_back(Item{2, i, {}, {log.GetFirstName()}, {}, {}});
    }
    return items;
}

// The log's card sectors, both pieces of one that wraps round the end of its card's log area.
std::vector<SectorRange> LogRanges(const CQLLogList& log, const BackupSystemSectors& system) {
    const auto first = static_cast<DWORD>(log.GetFirstRecordCheckValue());
    const auto last = static_cast<DWORD>(log.GetEndIndex());
    if (first <= last) {
        return {{first, last}};
    }
    return {{first, std::max(first, system.logAreaLast)}, {std::min(system.logAreaFirst, last), last}};
}

// The runs of one image by the pass they were written in, each pass's runs in sector order.
using RunsByPass = std::map<DWORD, std::vector<SectorRange>>;

// Whether two images hold runs of one pass at the same card sectors. A card's ring holds one area
// at a sector in each pass: images that differ there are two cards (two recorders formatted alike
// and started together write the same places in the same passes), and images of one card that
// agree there could give a set the runs only once. Either way the two never share a card's sets.
bool HoldTheSamePlaces(const RunsByPass& a, const RunsByPass& b) {
    for (const auto& [pass, runs] : a) {
        const auto other = b.find(pass);
        if (other == b.end()) {
            continue;
        }
        const std::vector<SectorRange>& theirs = other->second;
        std::size_t j = 0;
        for (const SectorRange& x : runs) {
            while (j < theirs.size() && theirs[j].last < x.first) {
                ++j;
            }
            for (std::size_t k = j; k < theirs.size() && theirs[k].first <= x.last; ++k) {
                if (theirs[k].last >= x.first) {
                    return true;
                }
            }
        }
    }
    return false;
}

} // namespace

std::vector<BackupCardSet> SplitBackupByCard(const CPlayData& data, const BackupSelection& chosen,
                                             CString& failure) {
    failure = CString();
    if (chosen.Count() == 0) {
        return {};
    }
    if (data.GetRawSourceKind() != CRawCardData::kBackupSource) {
        return {BackupCardSet{chosen, std::nullopt}};
    }

    // The image (and its system sectors) of every file the chosen items are read from, in the
    // order the items meet them.
    std::vector<BackupSystemSectors> systems;
    std::vector<std::string> images;
    std::map<std::string, std::size_t> imageOfFile;
    const auto imageOf = [&](const CString& file, std::size_t& index) {
        if (const auto known = imageOfFile.find(file.ToUtf8()); known != imageOfFile.end()) {
            index = known->second;
            return true;
        }
        const CString image = BackupImageOfFile(file);
        if (const auto listed = std::find(images.begin(), images.end(), image.ToUtf8());
            !image.IsEmpty() && listed != images.end()) {
            index = static_cast<std::size_t>(listed - images.begin());
            imageOfFile[file.ToUtf8()] = index;
            return true;
        }
        BackupSystemSectors system;
        if (image.IsEmpty() || !ReadBackupSystemSectors(image, system)) {
            failure = CString::FromUtf8(
                          "バックアップ元の管理領域を読み込めなかったため、バックアップできません。\n") +
                      (image.IsEmpty() ? file : image);
            return false;
        }
        index = images.size();
        images.push_back(image.ToUtf8());
        systems.push_back(std::move(system));
        imageOfFile[file.ToUtf8()] = index;
        return true;
    };
    std::vector<Item> items = ItemsOf(data, chosen);
    for (Item& item : items) {
        for (const CString& file : item.files) {
            std::size_t image = 0;
            if (!imageOf(file, image)) {
                return {};
            }
            item.images.push_back(image);
        }
        if (item.kind == 2) {
            const CQLLogList& log = data.GetLog(item.index);
            item.ranges = LogRanges(log, systems[item.images[0]]);
            item.passes.assign(item.ranges.size(), log.GetStartRecord().GetSequence());
            item.images.assign(item.ranges.size(), item.images[0]);
        }
    }

    // The card of every image: the first card met before whose images carry the same system
    // sectors and hold none of its places (HoldTheSamePlaces), else a card of its own.
    std::vector<RunsByPass> runs(images.size());
    for (const Item& item : items) {
        for (std::size_t k = 0; k < item.ranges.size(); ++k) {
            runs[item.images[k]][item.passes[k]].push_back(item.ranges[k]);
        }
    }
    for (RunsByPass& image : runs) {
        for (auto& [pass, ranges] : image) {
            std::sort(ranges.begin(), ranges.end(),
                      [](const SectorRange& a, const SectorRange& b) { return a.first < b.first; });
        }
    }
    std::vector<std::vector<std::size_t>> cards; // the images of each card
    std::vector<std::size_t> cardOfImage(images.size());
    for (std::size_t image = 0; image < images.size(); ++image) {
        const auto card = std::find_if(cards.begin(), cards.end(), [&](const std::vector<std::size_t>& held) {
            return systems[held.front()] == systems[image] &&
                   std::none_of(held.begin(), held.end(), [&](std::size_t other) {
                       return HoldTheSamePlaces(runs[other], runs[image]);
                   });
        });
        cardOfImage[image] = static_cast<std::size_t>(card - cards.begin());
        if (card == cards.end()) {
            cards.push_back({image});
        } else {
            card->push_back(image);
        }
    }

    struct Set {
        std::size_t card = 0;
        std::vector<std::vector<SectorRange>> taken;
        BackupSelection items;
    };
    std::vector<Set> sets;
    for (const Item& item : items) {
        const std::size_t card = item.images.empty() ? 0 : cardOfImage[item.images[0]];
        if (!std::all_of(item.images.begin(), item.images.end(),
                         [&](std::size_t image) { return cardOfImage[image] == card; })) {
            const CTime start = item.kind == 0   ? data.GetNormalRecording(item.index).GetStartTime()
                                : item.kind == 1 ? data.GetEventRecording(item.index).GetStartTime()
                                                 : data.GetLog(item.index).GetStartTime();
            failure = CString::FromUtf8("次の記録は複数のSDカードのバックアップファイルにまたがるため、"
                                        "バックアップできません。\n") +
                      start.Format("%Y/%m/%d %H:%M:%S");
            return {};
        }
        // The first set of the item's card where it overlaps nothing taken already.
        auto set = std::find_if(sets.begin(), sets.end(), [&](const Set& s) {
            return s.card == card && std::none_of(s.taken.begin(), s.taken.end(), [&](const auto& ranges) {
                       return Overlap(ranges, item.ranges);
                   });
        });
        if (set == sets.end()) {
            sets.push_back(Set{card, {}, {}});
            set = std::prev(sets.end());
        }
        set->taken.push_back(item.ranges);
        std::vector<WORD>& list = item.kind == 0   ? set->items.normal
                                  : item.kind == 1 ? set->items.events
                                                   : set->items.logs;
        list.push_back(item.index);
    }

    // The cards numbered in the order their first sets come.
    std::vector<std::size_t> number(cards.size() + 1, cards.size() + 1);
    std::size_t numbered = 0;
    std::vector<BackupCardSet> out;
    for (Set& set : sets) {
        std::optional<BackupSystemSectors> system;
        if (set.card < cards.size()) {
            system = systems[cards[set.card].front()];
        }
        const std::size_t card = std::min(set.card, cards.size());
        if (number[card] > cards.size()) {
            number[card] = numbered++;
        }
        out.push_back(BackupCardSet{std::move(set.items), std::move(system), number[card]});
    }
    return out;
}
