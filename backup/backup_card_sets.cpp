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

void AddArea(const CQLAreaDat& area, std::vector<SectorRange>& ranges, std::vector<CString>& files) {
    ranges.push_back({area.GetFirstSector(), std::max(area.GetFirstSector(), area.GetLastSector())});
    files.push_back(area.GetFileName());
}

// One chosen recording or log with the card sectors it covers and the files that hold them.
struct Item {
    BYTE kind = 0; // 0 normal, 1 event, 2 log
    WORD index = 0;
    std::vector<SectorRange> ranges;
    std::vector<CString> files;
};

std::vector<Item> ItemsOf(const CPlayData& data, const BackupSelection& chosen) {
    std::vector<Item> items;
    const auto recording = [&](BYTE kind, WORD i, const CQLRecList& r) {
        Item item{kind, i, {}, {}};
        if (kind == 1 && r.HasPrecedingArea()) {
            AddArea(r.GetPrecedingArea(), item.ranges, item.files);
        }
        for (const CQLAreaDat& area : r.GetAreas()) {
            AddArea(area, item.ranges, item.files);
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
        items.push_back(Item{2, i, {}, {log.GetFirstName()}});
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

    // The system sectors of every image file the chosen items are read from, and the card (the
    // first image with the same system sectors) each image belongs to.
    std::vector<BackupSystemSectors> cards;
    std::map<std::string, std::size_t> cardOfFile;
    const auto cardOf = [&](const CString& file, std::size_t& card) {
        if (const auto known = cardOfFile.find(file.ToUtf8()); known != cardOfFile.end()) {
            card = known->second;
            return true;
        }
        const CString image = BackupImageOfFile(file);
        BackupSystemSectors system;
        if (image.IsEmpty() || !ReadBackupSystemSectors(image, system)) {
            failure = CString::FromUtf8(
                          "バックアップ元の管理領域を読み込めなかったため、バックアップできません。\n") +
                      (image.IsEmpty() ? file : image);
            return false;
        }
        const auto same = std::find(cards.begin(), cards.end(), system);
        card = static_cast<std::size_t>(same - cards.begin());
        if (same == cards.end()) {
            cards.push_back(std::move(system));
        }
        cardOfFile[file.ToUtf8()] = card;
        return true;
    };

    struct Set {
        std::size_t card = 0;
        std::vector<std::vector<SectorRange>> taken;
        BackupSelection items;
    };
    std::vector<Set> sets;
    for (Item& item : ItemsOf(data, chosen)) {
        std::size_t card = 0;
        for (std::size_t k = 0; k < item.files.size(); ++k) {
            std::size_t other = 0;
            if (!cardOf(item.files[k], other)) {
                return {};
            }
            if (k != 0 && other != card) {
                const CTime start = item.kind == 0   ? data.GetNormalRecording(item.index).GetStartTime()
                                    : item.kind == 1 ? data.GetEventRecording(item.index).GetStartTime()
                                                     : data.GetLog(item.index).GetStartTime();
                failure = CString::FromUtf8("次の記録は複数のSDカードのバックアップファイルにまたがるため、"
                                            "バックアップできません。\n") +
                          start.Format("%Y/%m/%d %H:%M:%S");
                return {};
            }
            card = other;
        }
        if (item.kind == 2) {
            item.ranges = LogRanges(data.GetLog(item.index), cards[card]);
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

    std::vector<BackupCardSet> out;
    for (Set& set : sets) {
        out.push_back(BackupCardSet{std::move(set.items), cards[set.card]});
    }
    return out;
}
