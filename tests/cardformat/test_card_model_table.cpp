/*
 * Checks the card model table for consistency, then checks that the lookups and the identifier
 * parser agree with it. Walking the entries covers uniqueness, number ranges and extra code bits;
 * probing from outside covers identifiers and numbers that have no entry. Parsing a stored
 * identifier yields the model number and the model code with the extra bits merged in. The set of
 * unused identifiers has to change together with the table.
 */
#include "cardformat/card_model_table.h"

#include <gtest/gtest.h>
#include <set>

namespace {

// Stored identifiers that belong to no model.
const std::set<UINT> kIdsWithoutModel = {21, 22, 24, 25, 26, 27, 29, 31, 32, 37, 42};

TEST(CardModelTable, NumbersAndIdentifiersAreUnique) {
    std::set<int> numbers;
    std::set<UINT> ids;
    for (const CardModelEntry& entry : CardModelTable()) {
        // On a duplicate, insert returns false in second, so the failure message names the
        // repeated value.
        EXPECT_TRUE(numbers.insert(entry.modelNumber).second) << entry.modelNumber;
        EXPECT_TRUE(ids.insert(entry.storedId).second) << entry.storedId;
    }
}

// The 49 identifiers minus 11 gaps leave 38 models, which agrees with the 50 numbers from 15 to 64
// minus the 12 absent ones listed in the next test.
TEST(CardModelTable, IdentifiersZeroTo48AllBelongToAModelButTheGaps) {
    for (UINT id = 0; id <= 48; ++id) {
        const bool hasModel = FindCardModelByStoredId(id) != nullptr;
        EXPECT_EQ(hasModel, kIdsWithoutModel.count(id) == 0) << id;
    }
    for (UINT id : {49u, 50u, 255u, 0x10000u, 0xFFFFFFFEu, 0xFFFFFFFFu}) {
        EXPECT_EQ(FindCardModelByStoredId(id), nullptr) << id;
    }
}

// Up to model 48 the identifier is the model number minus 15; the later models took the
// identifiers 34 to 48 that the earlier ones left, so the rule does not give theirs.
TEST(CardModelTable, IdentifierRuleHoldsUpToModel48Only) {
    for (const CardModelEntry& entry : CardModelTable()) {
        EXPECT_GE(entry.modelNumber, 15);
        EXPECT_LE(entry.modelNumber, 64);
        if (entry.modelNumber <= 48) {
            EXPECT_EQ(entry.storedId, static_cast<UINT>(entry.modelNumber - 15)) << entry.modelNumber;
        } else {
            EXPECT_GE(entry.storedId, 34u) << entry.modelNumber;
            EXPECT_LE(entry.storedId, 48u) << entry.modelNumber;
        }
    }
    // By the rule model 49 would get 49 - 15 = 34, but that identifier belongs to model 51.
    EXPECT_EQ(FindCardModelByNumber(49)->storedId, 35u);
    EXPECT_EQ(FindCardModelByNumber(51)->storedId, 34u);
    EXPECT_EQ(FindCardModelByNumber(53)->storedId, 41u);
    for (int model : {36, 37, 39, 40, 41, 42, 44, 46, 47, 50, 57, 61}) {
        EXPECT_EQ(FindCardModelByNumber(model), nullptr) << model;
    }
}

TEST(CardModelTable, ReadingAddsBitsForFourIdentifiersOnly) {
    for (const CardModelEntry& entry : CardModelTable()) {
        EXPECT_NE(entry.modelCode, 0u) << entry.modelNumber;
        EXPECT_EQ(entry.modelCode & entry.parseExtraBits, 0u) << "added bits are new bits";
        const bool adds =
            entry.storedId == 23 || entry.storedId == 38 || entry.storedId == 39 || entry.storedId == 40;
        EXPECT_EQ(entry.parseExtraBits != 0, adds) << entry.storedId;
        // Bit 7 and bit 15 are the permitted extra bits.
        EXPECT_EQ(entry.parseExtraBits & ~0x8080u, 0u);
        const ParsedCardModel parsed = ParseCardModelId(entry.storedId);
        EXPECT_EQ(parsed.modelNumber, entry.modelNumber);
        EXPECT_EQ(parsed.modelCode, entry.modelCode | entry.parseExtraBits);
    }
}

TEST(CardModelTable, LookupByNumberAndByIdentifierAgree) {
    for (int model = -3; model <= 70; ++model) {
        const CardModelEntry* entry = FindCardModelByNumber(model);
        if (entry != nullptr) {
            EXPECT_EQ(FindCardModelByStoredId(entry->storedId), entry);
        }
    }
    // Negative numbers report failure: -2 for the all-ones identifier, -1 for a gap such as 21,
    // whose code is then 0.
    EXPECT_EQ(ParseCardModelId(0xFFFFFFFF).modelNumber, -2);
    EXPECT_EQ(ParseCardModelId(21).modelNumber, -1);
    EXPECT_EQ(ParseCardModelId(21).modelCode, 0u);
}

} // namespace
