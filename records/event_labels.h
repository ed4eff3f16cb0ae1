// The texts and codes of the event flag word that every raw-layout recording and event moment
// carries: one label per trigger bit, the numbered trigger, the plain trigger names that the
// recording lists show, and the one event type code that colours an event marker.
#pragma once

#include "platform/core/cstring.h"
#include "platform/core/types.h"

#include <span>

// One trigger bit of the event flag word with its name (code page 932, without brackets).
struct EventTriggerName {
    DWORD bit;
    CString name;
};

// Bit of the numbered trigger; its number is 15 minus the word's top four bits.
constexpr DWORD kNumberedTriggerBit = 0x8000000;

// The trigger number that word names, as the lists, the frame caption and the names of movies
// and stills show it: 15 minus the word's top four bits when it has the numbered trigger bit;
// otherwise 15 minus the high half of its second trigger byte (bits 12 to 15), where a frame
// block's own trigger bytes keep the number. One rule, so that a picture and its name agree.
constexpr BYTE TriggerNumberOf(DWORD word) {
    const DWORD code = (word & kNumberedTriggerBit) != 0 ? word >> 28 : (word >> 12) & 0x0F;
    return static_cast<BYTE>(15 - code);
}

// The trigger bits that have a name, in the order in which their labels are listed (the
// key-left-on bit 0x100000 follows the two area detections although it is lower).
std::span<const EventTriggerName> EventTriggerNames();

// The bracketed labels of every named bit set in word, joined with ", ", then "[%d]" for the
// numbered trigger; an empty text when no such bit is set.
CString FormatEventFlagLabels(DWORD word);
// The same without the numbered trigger (the history records name none).
CString FormatNamedEventLabels(DWORD word);

// The event type code of word: the code of its first set bit in priority order, 0 when none.
BYTE GetEventTypeCode(DWORD word);
