// The format block's record counters, its format id (the generation of the card's recordings) and
// the area fields a format stores.
#include "cardformat/format_block.h"

using F = FormatField;

bool CFormatBlock::SetRecordCounters(DWORD normal, DWORD event, DWORD log) {
    SetUInt(F::normalPassCounter, normal);
    SetUInt(F::eventPassCounter, event);
    SetUInt(F::logPassCounter, log);
    return true;
}

// The id is kept in two fields of the block, and writing both here keeps them equal.
void CFormatBlock::SetFormatId(BYTE id) {
    SetByte(F::formatId, id);
    SetByte(F::tailFormatId, id);
}

bool CFormatBlock::ResetGeneration() {
    SetFormatId(0);
    return SetRecordCounters(0, 0, 0);
}

// Each id copy steps from its own stored value and wraps from 255 to 0. The three counters go up
// in the same call, so the id and the counters move together.
bool CFormatBlock::AdvanceGeneration() {
    SetByte(F::formatId, static_cast<BYTE>(GetValue(F::formatId) + 1));
    SetByte(F::tailFormatId, static_cast<BYTE>(GetValue(F::tailFormatId) + 1));
    return SetRecordCounters(GetNormalCounter() + 1, GetEventCounter() + 1, GetLogCounter() + 1);
}

bool CFormatBlock::SetAreaLayout(DWORD first, DWORD fallbackFirst, DWORD last, BYTE subBlockCount,
                                 BYTE extraSetCount) {
    SetByte(F::subBlockCount, subBlockCount);
    SetByte(F::extraSetCount, extraSetCount);
    // A first of 0 stands for no start given, so 0 itself can only be stored when fallbackFirst is
    // 0 too.
    SetUInt(F::normalAreaStart, first != 0 ? first : fallbackFirst);
    SetUInt(F::logAreaEnd, last);
    return true;
}
