// A settings block of the first card-based family, built byte by byte for the settings tests.
#pragma once

#include "cardformat/card_password.h"
#include "cardformat/format_block.h"
#include "tests/fixtures/format_block_bytes.h"

#include <gtest/gtest.h>
#include <string>

namespace settings_test {

using fixtures::FormatBlockBytes;

inline constexpr std::uint32_t kAreaFirst = 931771;
inline constexpr std::uint32_t kAreaLast = 31116287;
// Recording-settings record inside the sector.
inline constexpr std::size_t kRec = FormatBlockBytes::kRecSettings;

// A block of the family as the recorder keeps it, byte by byte: every value one the dialog can
// show and in the form the dialog writes it (continuous and event recording, 32K, 15 frames per
// second, events at 10 frames per second for 12 + 8 s, history 168 h, individual sensitivity
// 3, 4, 6, card ID and password 1234).
struct FamilyBlock {
    int modelNumber = 17;
    std::uint8_t kinds = 3;
    std::uint16_t quality = 32;
    std::uint8_t size = 4;
    std::uint8_t rateUnit = 1;
    std::uint16_t rate = 15;
    std::uint16_t eventRate = 10;
    std::uint16_t before = 12;
    std::uint16_t after = 8;
    std::uint8_t overwrite[3] = {2, 1, 2};
    std::uint8_t start = 1;
    std::uint8_t audio = 1;
    std::uint16_t extension = 0;
    std::uint16_t optionBits = 0x0500;
    std::uint8_t sensitivity[4] = {1, 3, 4, 6};
    std::uint8_t brightness = 2;
    std::uint8_t beep = 6;
    std::uint8_t power = 0;
    std::uint8_t pulses = 0;
    std::uint8_t trigger = 0;
    // The log area's span (sectors - 1) of the log period class.
    std::uint32_t logSpan = 302399;
    std::string cardId = "FLEET-07";
    std::uint16_t password = 1234;

    FormatBlockBytes Bytes() const {
        FormatBlockBytes b;
        b.Areas(kAreaFirst, 1000, 2000, 3000, kAreaLast - logSpan, kAreaLast);
        PokeInto(b);
        return b;
    }

    // Every value but the area table, into a block (of a card image, say).
    void PokeInto(FormatBlockBytes& b) const {
        b.ModelId(static_cast<std::uint32_t>(modelNumber - 15));
        b.LogRate(0, 0);
        b.RecSettingsByte(0, 1);
        for (std::size_t k : {1u, 9u, 17u}) {
            b.RecSettingsByte(k, size);
            b.Poke16(kRec + k + 1, quality);
        }
        b.RecSettingsByte(4, rateUnit).Poke16(kRec + 5, rate);
        b.RecSettingsByte(12, 1).Poke16(kRec + 13, eventRate).Poke16(kRec + 15, eventRate * before);
        b.RecSettingsByte(20, 1).Poke16(kRec + 21, eventRate).Poke16(kRec + 23, eventRate * after);
        for (std::size_t i = 0; i < 3; ++i) {
            b.RecSettingsByte(26 + i, overwrite[i]);
        }
        b.RecSettingsByte(29, start).RecSettingsByte(30, kinds).RecSettingsByte(31, audio);
        b.Poke16(kRec + 32, extension).Poke16(kRec + 37, optionBits);
        for (std::size_t i = 0; i < 4; ++i) {
            b.RecSettingsByte(39 + i, sensitivity[i]);
        }
        b.RecSettingsByte(47, brightness).RecSettingsByte(48, beep).RecSettingsByte(49, 1);
        b.RecSettingsByte(53, power).RecSettingsByte(56, pulses).RecSettingsByte(57, pulses != 0 ? 1 : 0);
        fixtures::PokeText(b.bytes(), kRec + 70, cardId);
        b.Password(password != 0 ? 1 : 0, password != 0 ? EncodeCardPassword(password) : 0);
        b.Poke8(139, static_cast<std::uint8_t>(trigger << 1));
    }

    CFormatBlock Parsed() const {
        CFormatBlock block;
        EXPECT_TRUE(block.Parse(Bytes().bytes()));
        return block;
    }
};

} // namespace settings_test
