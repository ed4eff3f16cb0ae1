// Card-area layout of the format block: where on the card the recorder keeps its normal and event
// recordings, its log and the extra areas of the models that have them.
#include "cardformat/format_block.h"
#include "cardformat/recorder_models.h"

#include <array>
#include <span>
#include <utility>

namespace {

// The first sector after the format block's fixed sector 931770. Every percentage split adds it
// to a sector distance, as the recorders compute their layout, so the splits of a card formatted
// from that sector are percentages of the absolute sector numbers.
constexpr std::uint64_t kSplitBase = 931771;
constexpr DWORD kNormalAreaPercent = 71;
constexpr DWORD kExtraAreasPercent = 86;
constexpr DWORD kAreaDPercent = 29;
constexpr DWORD kAreaFSectors = 17;
constexpr DWORD kAreaESectors = 60001;

// Hours of log records (times two) by log period class; class 3 has no log area, classes above 9
// count as class 0.
constexpr std::array<DWORD, 10> kLogAreaHours = {12, 84, 240, 0, 24, 168, 480, 36, 252, 720};

constexpr BYTE kExtraAreasOn = 0x08;  // option 139
constexpr BYTE kExtraRequest = 0x04;  // options 165, 166, 167
constexpr BYTE kWithdrawArea = 0x08;  // options 165 (area C), 166 (area D), 167 (area E)
constexpr BYTE kAreaCSelected = 0x01; // option 164
constexpr BYTE kAreaDSelected = 0x02; // option 164
constexpr BYTE kAreaEReserved = 0x04; // option 164

DWORD Percent(DWORD end, DWORD first, DWORD percent) {
    // 32-bit distance as the recorder computes it, widened before the product.
    const std::uint64_t distance = static_cast<DWORD>(end - first);
    return static_cast<DWORD>((distance + kSplitBase) * percent / 100);
}

// An area's first and last sector; an area left out has both 0.
using AreaFields = std::pair<FormatField, FormatField>;
constexpr std::array<AreaFields, 4> kExtraAreaFields = {{
    {FormatField::areaCStart, FormatField::areaCEnd},
    {FormatField::areaDStart, FormatField::areaDEnd},
    {FormatField::areaEStart, FormatField::areaEEnd},
    {FormatField::areaFStart, FormatField::areaFEnd},
}};
// The recording areas and the log area.
constexpr std::array<AreaFields, 3> kRecordingAreaFields = {{
    {FormatField::normalAreaStart, FormatField::normalAreaEnd},
    {FormatField::eventAreaStart, FormatField::eventAreaEnd},
    {FormatField::logAreaStart, FormatField::logAreaEnd},
}};

// Block sets of another size take sectors of the areas next to them: a layout of the card stays
// only where the sizes agree, else it must make room.
bool BlockSetsOfTheSameSize(const CFormatBlock& block, const CFormatBlock& card) {
    return block.GetValue(FormatField::subBlockCount) == card.GetValue(FormatField::subBlockCount) &&
           block.GetValue(FormatField::extraSetCount) == card.GetValue(FormatField::extraSetCount);
}

// The options that select the extra areas, side by side: the switch of option 139, the areas of
// option 164 and the request and withdrawal bits of options 165 to 167.
DWORD ExtraAreaSelection(const CFormatBlock& block) {
    const auto option = [&block](FormatField field) { return block.GetValue(field) & 0xFF; };
    constexpr DWORD kRequestBits = kExtraRequest | kWithdrawArea;
    return (option(FormatField::option139) & kExtraAreasOn) |
           (option(FormatField::option164) & (kAreaCSelected | kAreaDSelected | kAreaEReserved)) << 8 |
           (option(FormatField::option165) & kRequestBits) << 16 |
           (option(FormatField::option166) & kRequestBits) << 20 |
           (option(FormatField::option167) & kRequestBits) << 24;
}

BoundsRule BoundsRuleOf(int modelNumber) {
    const RecorderModel* model = FindRecorderModel(modelNumber);
    return model != nullptr ? model->bounds : BoundsRule::None;
}

struct FactoryLayout {
    BYTE mode;
    DWORD logSpan;
};

// The factory layout of a stored identifier: recording mode and log area end minus start.
std::optional<FactoryLayout> FactoryLayoutOf(DWORD storedId) {
    switch (storedId) {
    case 0:
    case 2:
    case 3:
    case 5:
    case 6:
    case 9:
    case 10:
    case 11:
    case 13:
    case 14:
    case 15:
    case 20:
    case 23:
    case 28:
    case 30:
    case 33:
    case 34:
    case 35:
    case 39:
    case 40:
    case 45:
    case 48:
        return FactoryLayout{3, 12 * 3600 - 1};
    case 1:
        return FactoryLayout{1, 0};
    case 4:
    case 8:
    case 12:
    case 16:
    case 19:
    case 38:
        return FactoryLayout{3, 0};
    case 7:
    case 17:
    case 18:
        return FactoryLayout{2, 0};
    case 36:
    case 41:
    case 46:
    case 47:
        return FactoryLayout{3, 480 * 3600 - 1};
    case 43:
    case 44:
        return FactoryLayout{3, 24 * 3600 - 1};
    default:
        return std::nullopt;
    }
}

} // namespace

BYTE CFormatBlock::GetRecordingMode() const {
    return m_recSettings.GetByte(CRecSettings::kRecordingKinds);
}

DWORD CFormatBlock::GetLayoutFirst() const {
    const DWORD normalStart = GetValue(FormatField::normalAreaStart);
    return normalStart != 0 ? normalStart : GetValue(FormatField::eventAreaStart);
}

DWORD CFormatBlock::LayoutLogArea(DWORD last) {
    SetUInt(FormatField::logAreaEnd, last);
    DWORD logStart = last;
    const DWORD unit = GetValue(FormatField::logRateUnit);
    if (m_logPeriodClass != kNoLogAreaClass && unit <= 2) {
        const DWORD hours = m_logPeriodClass < kLogAreaHours.size() ? kLogAreaHours[m_logPeriodClass] : 12;
        constexpr std::array<DWORD, 3> kRecordsPerHour = {3600, 60, 1};
        const DWORD size = (GetValue(FormatField::logRateCount) + 1) * hours * kRecordsPerHour[unit];
        // In 32-bit arithmetic, as the recorders compute it: a block laid out without a card
        // (first and last 0, as made from a set.ini) gets a log area that wraps below sector 0
        // and still tells its size, from which the log period class is read back.
        logStart = last - size + 1;
    }
    SetUInt(FormatField::logAreaStart, logStart);
    for (FormatField field :
         {FormatField::areaCStart, FormatField::areaCEnd, FormatField::areaDStart, FormatField::areaDEnd,
          FormatField::areaEStart, FormatField::areaEEnd, FormatField::areaFStart, FormatField::areaFEnd}) {
        SetUInt(field, 0);
    }
    return logStart;
}

void CFormatBlock::LayoutRecordingAreas(DWORD first, DWORD end, BYTE mode) {
    switch (mode) {
    case 1:
        SetUInt(FormatField::normalAreaStart, first);
        SetUInt(FormatField::normalAreaEnd, end - 1);
        SetUInt(FormatField::eventAreaStart, 0);
        SetUInt(FormatField::eventAreaEnd, 0);
        break;
    case 2:
        SetUInt(FormatField::normalAreaStart, 0);
        SetUInt(FormatField::normalAreaEnd, 0);
        SetUInt(FormatField::eventAreaStart, first);
        SetUInt(FormatField::eventAreaEnd, end - 1);
        break;
    case 3: {
        const DWORD split = Percent(end, first, kNormalAreaPercent);
        SetUInt(FormatField::normalAreaStart, first);
        SetUInt(FormatField::normalAreaEnd, split - 1);
        SetUInt(FormatField::eventAreaStart, split);
        SetUInt(FormatField::eventAreaEnd, end - 1);
        break;
    }
    default:
        break;
    }
}

bool CFormatBlock::LayoutAreas(DWORD first, DWORD last) {
    return LayoutAreasModeOverride(first, last, 0);
}

bool CFormatBlock::LayoutAreasModeOverride(DWORD first, DWORD last, BYTE modeBits) {
    const DWORD logStart = LayoutLogArea(last);
    LayoutRecordingAreas(first, logStart, static_cast<BYTE>(GetRecordingMode() | modeBits));
    return true;
}

bool CFormatBlock::LayoutAreasWithExtraAreas(DWORD first, DWORD last, BYTE extraRequest) {
    const DWORD logStart = LayoutLogArea(last);
    LayoutRecordingAreas(first, LayoutExtraAreas(first, logStart, extraRequest), GetRecordingMode());
    return true;
}

DWORD CFormatBlock::LayoutExtraAreas(DWORD first, DWORD logStart, BYTE extraRequest) {
    DWORD recordingEnd = logStart;
    const auto option = [this](FormatField field) { return static_cast<BYTE>(GetValue(field)); };
    const bool requested = (option(FormatField::option165) & kExtraRequest) != 0 ||
                           (option(FormatField::option166) & kExtraRequest) != 0 ||
                           (option(FormatField::option167) & kExtraRequest) != 0 || extraRequest != 0;
    if ((option(FormatField::option139) & kExtraAreasOn) != 0 && requested) {
        SetUInt(FormatField::areaFStart, logStart - kAreaFSectors);
        SetUInt(FormatField::areaFEnd, logStart - 1);
        DWORD reservedStart = logStart - kAreaFSectors;
        if ((option(FormatField::option164) & kAreaEReserved) != 0 &&
            (option(FormatField::option167) & kWithdrawArea) == 0) {
            SetUInt(FormatField::areaEStart, reservedStart - kAreaESectors);
            SetUInt(FormatField::areaEEnd, reservedStart - 1);
            reservedStart -= kAreaESectors;
        }
        BYTE selection = option(FormatField::option164) & (kAreaCSelected | kAreaDSelected);
        if ((option(FormatField::option165) & kWithdrawArea) != 0) {
            selection &= ~kAreaCSelected;
        }
        if ((option(FormatField::option166) & kWithdrawArea) != 0) {
            selection &= ~kAreaDSelected;
        }
        if (selection == 0 && extraRequest == 0) {
            // The recording areas end below the lowest reserved area, so that they never run into
            // area E when it is reserved.
            recordingEnd = reservedStart;
        } else {
            const DWORD extraStart = Percent(logStart, first, kExtraAreasPercent);
            recordingEnd = extraStart;
            if (selection == kAreaCSelected) {
                SetUInt(FormatField::areaCStart, extraStart);
                SetUInt(FormatField::areaCEnd, reservedStart - 1);
            } else if (selection == kAreaDSelected) {
                SetUInt(FormatField::areaDStart, extraStart);
                SetUInt(FormatField::areaDEnd, reservedStart - 1);
            } else if (selection != 0) {
                const auto shareD = static_cast<DWORD>(
                    std::uint64_t{static_cast<DWORD>(reservedStart - extraStart)} * kAreaDPercent / 100);
                SetUInt(FormatField::areaCStart, extraStart);
                SetUInt(FormatField::areaCEnd, reservedStart - shareD - 2);
                SetUInt(FormatField::areaDStart, reservedStart - shareD - 1);
                SetUInt(FormatField::areaDEnd, reservedStart - 1);
            }
        }
    }
    return recordingEnd;
}

bool CFormatBlock::SetAreaBoundsForModel(DWORD first, DWORD last, BYTE periodClass, int modelNumber) {
    const DWORD subBlocks = GetValue(FormatField::subBlockCount);
    const DWORD extraSets = GetValue(FormatField::extraSetCount);
    SetUInt(FormatField::normalAreaStart, first);
    SetUInt(FormatField::logAreaEnd, last);
    m_logPeriodClass = periodClass;
    DWORD inset = 0;
    switch (BoundsRuleOf(modelNumber)) {
    case BoundsRule::PerSetWithSubBlocks:
        inset = (subBlocks + 1) * (extraSets + 1) - 1;
        break;
    case BoundsRule::PerExtraSet:
        inset = (subBlocks + 1) * extraSets;
        break;
    case BoundsRule::Unchanged:
        break;
    case BoundsRule::None:
        return true;
    }
    return LayoutAreasModeOverride(first + inset, last - inset, 3);
}

bool CFormatBlock::KeepAreasOf(const CFormatBlock& card) {
    if (!BlockSetsOfTheSameSize(*this, card)) {
        return false;
    }
    for (const auto& areas :
         {std::span<const AreaFields>(kExtraAreaFields), std::span<const AreaFields>(kRecordingAreaFields)}) {
        for (const AreaFields& area : areas) {
            SetUInt(area.first, card.GetValue(area.first));
            SetUInt(area.second, card.GetValue(area.second));
        }
    }
    m_logPeriodClass = card.m_logPeriodClass;
    return true;
}

bool CFormatBlock::KeepRecordingAreasOf(const CFormatBlock& card, BYTE extraRequest) {
    const auto laidOut = [](const CFormatBlock& block, const AreaFields& area) {
        return block.GetValue(area.first) != 0 || block.GetValue(area.second) != 0;
    };
    if (ExtraAreaSelection(*this) == ExtraAreaSelection(card)) {
        // The card's settings select the same extra areas: where the recorder put them stays.
        return KeepAreasOf(card);
    }
    if (!BlockSetsOfTheSameSize(*this, card)) {
        return false;
    }
    // The selected extra areas laid out again below the log area the card keeps, on a copy until
    // they are known to lie clear of the recording areas the card keeps too.
    CFormatBlock laid = *this;
    for (const AreaFields& area : kExtraAreaFields) {
        laid.SetUInt(area.first, 0);
        laid.SetUInt(area.second, 0);
    }
    const DWORD cardLogStart = card.GetValue(FormatField::logAreaStart);
    laid.LayoutExtraAreas(GetLayoutFirst(),
                          cardLogStart != 0 ? cardLogStart : GetValue(FormatField::logAreaStart),
                          extraRequest);
    for (const AreaFields& extra : kExtraAreaFields) {
        if (!laidOut(laid, extra)) {
            continue;
        }
        const DWORD start = laid.GetValue(extra.first);
        const DWORD end = laid.GetValue(extra.second);
        for (const AreaFields& kept : kRecordingAreaFields) {
            if (laidOut(card, kept) && start <= card.GetValue(kept.second) &&
                end >= card.GetValue(kept.first)) {
                return false;
            }
        }
    }
    for (const AreaFields& area : kExtraAreaFields) {
        SetUInt(area.first, laid.GetValue(area.first));
        SetUInt(area.second, laid.GetValue(area.second));
    }
    for (const AreaFields& area : kRecordingAreaFields) {
        SetUInt(area.first, card.GetValue(area.first));
        SetUInt(area.second, card.GetValue(area.second));
    }
    m_logPeriodClass = card.m_logPeriodClass;
    return true;
}

bool CFormatBlock::HasNonDefaultLayout() const {
    const std::optional<FactoryLayout> factory = FactoryLayoutOf(GetValue(FormatField::cardModelId));
    if (!factory) {
        return false;
    }
    const DWORD span = GetValue(FormatField::logAreaEnd) - GetValue(FormatField::logAreaStart);
    return GetRecordingMode() != factory->mode || span != factory->logSpan;
}
