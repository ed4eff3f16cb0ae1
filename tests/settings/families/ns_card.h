// Cards of the NS family (VT-51) for its dialog's tests: the block poked byte by byte at the
// recorder's offsets, on a card image with a data set that loaded its settings.
#pragma once

#include "tests/fixtures/byte_pokes.h"
#include "tests/settings/families/format_family_card.h"

#include <functional>

namespace ns_test {

using fixtures::FormatBlockBytes;
using Poke = std::function<void(FormatBlockBytes&)>;

// A VT-51 block as the recorder keeps it, at the real byte offsets of the sector: continuous and
// event recording at 1024x720, 30 frames a second, events 10 s before and after, audio on,
// overwrite on, G-sensor on in the four-level mode at 5 (easy mode), beep on, end-voltage
// monitoring at 12.2 V, parking on, transmission of events at 1024x720 and 5 a second with the
// history sent at 10 frames, card ID "VAN-51" and a password the dialog drops.
inline void NsBlock(FormatBlockBytes& b) {
    constexpr std::size_t r = FormatBlockBytes::kRecSettings;
    b.Poke8(r, 2);
    for (std::size_t k : {1u, 9u, 17u}) {
        b.Poke8(r + k, 18);
    }
    b.Poke16(r + 2, 10000).Poke16(r + 10, 10000).Poke16(r + 18, 10000);
    b.Poke8(r + 4, 1).Poke16(r + 5, 30);
    b.Poke8(r + 12, 1).Poke16(r + 13, 30).Poke16(r + 15, 300);
    b.Poke8(r + 20, 1).Poke16(r + 21, 30).Poke16(r + 23, 300);
    // History overwrite on, sent (0x04) with its frames (0x20); the fixed values a save writes.
    b.Poke8(58, 2).Poke8(59, 2).Poke8(60, 2 | 0x04 | 0x20).Poke8(61, 1).Poke8(81, 1).Poke16(90, 3);
    b.Poke8(140, 1).Poke16(141, 1);
    b.Poke8(62, 3).Poke8(63, 1).Poke16(69, 0x0500);
    b.Poke8(71, 3).Poke8(72, 5).Poke8(73, 5).Poke8(74, 5).Poke8(189, 5).Poke8(190, 5);
    b.Poke8(80, 3).Poke8(84, 0x03).Poke16(391, 1220);
    fixtures::PokeText(b.bytes(), 102, "VAN-51");
    b.Password(1, 0x1234);
    b.Poke8(139, 0x01 | 0x08);
    b.Poke8(158, 18).Poke8(161, 1).Poke16(162, 5).Poke8(164, 2).Poke8(165, 2).Poke8(166, 2).Poke8(167, 2);
    b.Poke16(341, 10);
}

struct NsCard : settings_test::FormatFamilyCard {
    // subBlocks: the block sets' sub-blocks, none as the recorder keeps them.
    explicit NsCard(const Poke& poke = {}, bool newerLogs = false, std::uint8_t subBlocks = 0)
        : FormatFamilyCard(Options{34, subBlocks, 0, newerLogs, 4u << 20}, [&](FormatBlockBytes& b) {
              NsBlock(b);
              if (poke) {
                  poke(b);
              }
          }) {}
};

} // namespace ns_test
