// The event-time list of the MC family's settings dialog: the fifteen pairs of seconds recorded
// before and after an event (the event-time codes), the five list kinds that offer them (the
// larger and faster the pictures, the fewer pairs the card can hold: kinds 1 to 4 list a part of
// them, kind 5 all), which kind the recording settings call for, and how the chosen item carries
// over when the list changes kind.
#pragma once

#include <span>
#include <string>
#include <vector>

namespace mc_event_time {

constexpr int kCodeCount = 15;

// The text of each code ("10,10 [20秒]" for code 0), UTF-8.
const std::vector<std::string>& CodeTexts();
// The codes a kind (1 to 5) lists, in order.
std::span<const int> CodesOfKind(int kind);
std::vector<std::string> ItemsOfKind(int kind);
// The item a code selects in a kind's list (a code the kind lacks selects a neighbour).
int IndexOfCode(int kind, int code);
// The code of item index of a kind's list; a negative index (no selection) is passed on as it is.
int CodeAtIndex(int kind, int index);
// The code of a stored pair of seconds; any pair not in the list is code 14.
int CodeOfPair(int before, int after);

// The kind the recording settings call for: method 0 continuous, 1 event, 2 both; the main
// camera's resolution index (3 "1080P") and frame-rate index (0 "30コマ/秒"); whether the sub
// camera records. Kind 5 with the sub camera off.
int KindFor(int method, int mainResolution, int mainRate, bool subCameraOn);
// The item of the list of kind to that takes over item index of the list of kind from (kind 0:
// no list was built before, the index stays).
int CarryOver(int fromKind, int toKind, int index);

} // namespace mc_event_time
