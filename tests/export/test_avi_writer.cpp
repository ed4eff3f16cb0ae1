/*
 * Tests drive a CAviWriter through its setters, have it serialize into byte vectors, and compare
 * the result with values at fixed byte offsets. The header tests read the 2048-byte area in front
 * of the movie data, either byte by byte against a list of pokes or at a few chosen fields. The
 * chunk test follows the order a movie is written in: describe each chunk, give it its offset,
 * write its header, then size and write the index. Each case builds a new writer, so no state
 * passes between cases.
 */
#include "export/avi_writer.h"

#include <cstring>
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <vector>

namespace {

// A value the layout puts at an offset: a four-character code, or a number of 2 or 4 bytes.
struct Poke {
    std::size_t offset;
    std::size_t size;
    std::uint32_t value;
    // When set, the code decides the comparison and value is not looked at; that is how
    // ExpectPokes tells text from numbers.
    const char* code = nullptr;
};

Poke Code(std::size_t offset, const char* code) {
    // Size 4 matters even for text, since ExpectPokes uses it to mark the bytes as accounted for.
    return {offset, 4, 0, code};
}

std::uint32_t ReadLe(const std::vector<BYTE>& b, std::size_t at, std::size_t size) {
    std::uint32_t v = 0;
    for (std::size_t i = 0; i < size; ++i) {
        // The lowest byte comes first: bytes 10 09 00 00 (hex) give 0x10 | 0x09 << 8 = 0x910. The
        // cast comes before the shift because a BYTE would be promoted to signed int, and a shift
        // by 24 could then reach the sign bit. A size above 4 would not fit the result.
        v |= static_cast<std::uint32_t>(b[at + i]) << (8 * i);
    }
    return v;
}

// Checks every poke, and that every byte no poke names kept the filler the buffer had.
void ExpectPokes(const std::vector<BYTE>& bytes, const std::vector<Poke>& pokes, std::size_t end,
                 BYTE filler) {
    // Collects the offsets that pokes claim. A field expected to be zero still needs a poke, or
    // the second loop would demand the filler there.
    std::set<std::size_t> touched;
    for (const Poke& p : pokes) {
        SCOPED_TRACE(testing::Message() << "offset " << p.offset);
        if (p.code != nullptr) {
            EXPECT_EQ(std::string(bytes.begin() + p.offset, bytes.begin() + p.offset + 4), p.code);
        } else {
            EXPECT_EQ(ReadLe(bytes, p.offset, p.size), p.value);
        }
        for (std::size_t i = 0; i < p.size; ++i) {
            touched.insert(p.offset + i);
        }
    }
    // The scan catches writes at places nobody listed. ASSERT leaves the function at the first
    // stray byte, so one misplaced block gives one message rather than hundreds. Here end limits
    // only this scan; the pokes themselves must lie inside the buffer.
    for (std::size_t i = 0; i < end; ++i) {
        if (!touched.contains(i)) {
            ASSERT_EQ(bytes[i], filler) << "byte " << i << " is not part of the layout";
        }
    }
}

// The header area of a 640 x 480 movie of 90 frames at 30 a second, largest chunk 5000 bytes,
// as a player reads it; the video part is the same with and without sound.
std::vector<Poke> VideoPokes(bool audio) {
    // List sizes count from just after the size field, so they can be checked by adding: 20 + 2028
    // = 2048, the end of the area. Without sound the stream list at 88 also reaches it, 96 + 1952
    // = 2048, and takes in the JUNK chunk. With sound it stops at 96 + 116 = 212, where the second
    // stream list starts.
    return {
        Code(0, "RIFF"),
        {4, 4, 123456},
        Code(8, "AVI "),
        Code(12, "LIST"),
        {16, 4, 2028},
        Code(20, "hdrl"),
        Code(24, "avih"),
        {28, 4, 56},
        {32, 4, 33333},
        {36, 4, 5000},
        {44, 4, 0x910},
        {48, 4, 90},
        {56, 4, audio ? 2u : 1u},
        {60, 4, 10000},
        {64, 4, 640},
        {68, 4, 480},
        Code(88, "LIST"),
        {92, 4, audio ? 116u : 1952u},
        Code(96, "strl"),
        Code(100, "strh"),
        {104, 4, 56},
        Code(108, "vids"),
        Code(112, "MJPG"),
        {128, 4, 1001},
        {132, 4, 30000},
        {140, 4, 90},
        {144, 4, 10000},
        {148, 4, 10000},
        {156, 2, 0},
        {158, 2, 0},
        {160, 2, 640},
        {162, 2, 480},
        Code(164, "strf"),
        {168, 4, 40},
        {172, 4, 40},
        {176, 4, 640},
        {180, 4, 480},
        {184, 2, 1},
        {186, 2, 24},
        Code(188, "MJPG"),
        {192, 4, 5000},
    };
}

TEST(AviWriter, HeaderAreaHasEveryValueAtItsOffsetAndLeavesTheRestAlone) {
    struct Case {
        const char* what;
        bool audio;
        std::vector<Poke> tail;
    };
    // The JUNK size changes so that the area ends at 2048 either way: 220 + 1828 without sound,
    // 320 + 1728 with it. A new field in front of JUNK must be taken off that size.
    const Case cases[] = {
        {"without sound", false, {Code(212, "JUNK"), {216, 4, 1828}}},
        {"with the recorders' sound",
         true,
         {Code(212, "LIST"), {216, 4, 1828}, Code(220, "strl"), Code(224, "strh"), {228, 4, 56},
          Code(232, "auds"), {252, 4, 1},    {256, 4, 7980},    {264, 4, 24000},   {268, 4, 8317},
          {272, 4, 10000},   {276, 4, 1},    Code(288, "strf"), {292, 4, 16},      {296, 2, 1},
          {298, 2, 1},       {300, 4, 8000}, {304, 4, 8000},    {308, 2, 1},       {310, 2, 8},
          Code(312, "JUNK"), {316, 4, 1728}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CAviWriter writer;
        // SetAudioFormat is not called here, so the sound tail pins the writer's default format.
        // The length set next must leave no trace in the silent case, where its offsets are
        // expected to keep the filler.
        ASSERT_TRUE(writer.SetStreamFormat(90, 30, 1, c.audio ? 1 : 0, 640, 480));
        writer.SetAudioLength(24000); // 3 s of 8 kHz 8-bit mono
        ASSERT_TRUE(writer.SetSuggestedBufferSize(5000));
        ASSERT_TRUE(writer.SetRiffSize(123456));
        writer.SetMoviListSize(99999);
        // The buffer is 52 bytes longer than the header area, which shows that the header stops at
        // 2048 and leaves room for the 12 bytes of the movi list header.
        std::vector<BYTE> bytes(2100, 0xEE);
        ASSERT_TRUE(writer.SerializeHeader(bytes, c.audio ? 1 : 0));
        std::vector<Poke> pokes = VideoPokes(c.audio);
        pokes.insert(pokes.end(), c.tail.begin(), c.tail.end());
        ExpectPokes(bytes, pokes, 2100, 0xEE);

        // This has to follow ExpectPokes, because it overwrites filler from 2048 on. The returned
        // 2060 is the position after the list header, 2048 + 12.
        EXPECT_EQ(writer.SerializeMoviListHeader(bytes), 2060u);
        EXPECT_EQ(std::string(bytes.begin() + 2048, bytes.begin() + 2052), "LIST");
        EXPECT_EQ(ReadLe(bytes, 2052, 4), 99999u);
        EXPECT_EQ(std::string(bytes.begin() + 2056, bytes.begin() + 2060), "movi");
        // One byte too few must be refused before anything is written, so the filler has to
        // survive whole.
        std::vector<BYTE> shortBuffer(2047, 0xEE);
        EXPECT_FALSE(writer.SerializeHeader(shortBuffer, 0));
        EXPECT_EQ(shortBuffer, std::vector<BYTE>(2047, 0xEE));
    }
}

// Sound other than the recorders' is declared as what it is, with its true length in samples.
TEST(AviWriter, TheSoundStreamDeclaresTheSoundWritten) {
    struct Case {
        const char* what;
        AviSoundFormat format;
        DWORD bytes;
        DWORD rate, length, suggested, sampleSize, avg;
    };
    // The sample size is channels times bytes per sample, and the length is the byte count divided
    // by it: 176400 / (2 * 2) = 44100. Of these formats only 8 kHz 8-bit mono declares a rate,
    // 7980, that differs from its samples per second.
    const Case cases[] = {
        {"8 kHz 8-bit mono, odd length", {1, 8000, 8}, 8001, 7980, 8001, 8317, 1, 8000},
        {"8 kHz 16-bit mono", {1, 8000, 16}, 16000, 8000, 8000, 16000, 2, 16000},
        {"44.1 kHz 16-bit stereo", {2, 44100, 16}, 176400, 44100, 44100, 176400, 4, 176400},
        {"16 kHz 8-bit mono", {1, 16000, 8}, 500, 16000, 500, 16000, 1, 16000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CAviWriter writer;
        ASSERT_TRUE(writer.SetStreamFormat(1, 30, 1, 1, 320, 240));
        writer.SetAudioFormat(c.format);
        writer.SetAudioLength(c.bytes);
        std::vector<BYTE> bytes(2048);
        ASSERT_TRUE(writer.SerializeHeader(bytes, 1));
        EXPECT_EQ(ReadLe(bytes, 256, 4), c.rate);
        EXPECT_EQ(ReadLe(bytes, 264, 4), c.length);
        EXPECT_EQ(ReadLe(bytes, 268, 4), c.suggested);
        EXPECT_EQ(ReadLe(bytes, 276, 4), c.sampleSize);
        EXPECT_EQ(ReadLe(bytes, 298, 2), c.format.channels);
        EXPECT_EQ(ReadLe(bytes, 300, 4), c.format.samplesPerSec);
        EXPECT_EQ(ReadLe(bytes, 304, 4), c.avg);
        EXPECT_EQ(ReadLe(bytes, 308, 2), c.sampleSize);
        EXPECT_EQ(ReadLe(bytes, 310, 2), c.format.bitsPerSample);
    }
}

TEST(AviWriter, RateAndFrameTimeFollowFramesPerUnit) {
    struct Case {
        const char* what;
        WORD frames;
        WORD unit;
        BYTE audio;
        bool ok;
        DWORD rate;
        DWORD microSec;
    };
    // The rate is frames * 1000 / unit, rounded down, over a scale of 1001: 2 a minute gives 2000
    // / 60 = 33. One a second is the exception at 1001, and 1 an hour would round to 0 but is
    // raised to 1. Frame time is unit * 1000000 / frames; with sound, 2 a minute shows 1000000
    // instead of 30000000. The longest, 3600000000, fits only an unsigned 32-bit field.
    const Case cases[] = {
        {"1 a second is exactly 1001/1001", 1, 1, 0, true, 1001, 1000000},
        {"15 a second", 15, 1, 1, true, 15000, 66666},
        {"30 a second", 30, 1, 0, true, 30000, 33333},
        {"2 a minute", 2, 60, 0, true, 33, 30000000},
        {"2 a minute with sound", 2, 60, 1, true, 33, 1000000},
        {"60 an hour", 60, 3600, 0, true, 16, 60000000},
        {"1 an hour still declares a rate", 1, 3600, 0, true, 1, 3600000000u},
        {"rate 0", 0, 1, 0, false, 0, 0},
        {"unknown unit", 30, 2, 0, false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CAviWriter writer;
        ASSERT_EQ(writer.SetStreamFormat(10, c.frames, c.unit, c.audio, 640, 480), c.ok);
        if (!c.ok) {
            continue;
        }
        std::vector<BYTE> bytes(2048);
        ASSERT_TRUE(writer.SerializeHeader(bytes, c.audio));
        EXPECT_EQ(ReadLe(bytes, 128, 4), 1001u);
        EXPECT_EQ(ReadLe(bytes, 132, 4), c.rate);
        EXPECT_EQ(ReadLe(bytes, 32, 4), c.microSec);
    }
}

TEST(AviWriter, ChunkEntriesPadOddSizesAndIndexOnlyKeyFramesAsKeys) {
    CAviWriter writer;
    ASSERT_TRUE(writer.AllocateChunkEntries(1, 1)); // grows past this on demand
    struct Chunk {
        bool video;
        DWORD size;
        bool key;
        DWORD offset; // as the caller passes it
        DWORD next;   // offset after the chunk
        const char* id;
        DWORD flags;
    };
    // Each offset is the previous next plus 8 for the chunk header: 104 + 8 = 112. Next adds the
    // size rounded up to even, so 112 + 8002 = 8114 for the 8001 bytes of sound.
    const Chunk chunks[] = {
        {true, 100, true, 4, 104, "00dc", 16},
        {false, 8001, true, 112, 8114, "01wb", 16},
        {true, 7, false, 8122, 8130, "00dc", 0},
        {true, 6, true, 8138, 8144, "00dc", 16},
    };
    std::vector<BYTE> headers(4 * 8);
    for (std::size_t e = 0; e < std::size(chunks); ++e) {
        const Chunk& c = chunks[e];
        ASSERT_TRUE(c.video ? writer.SetVideoChunk(e, c.size, c.key) : writer.SetAudioChunk(e, c.size));
        EXPECT_EQ(writer.SetChunkOffset(e, c.offset), c.next) << "entry " << e;
        EXPECT_EQ(writer.WriteChunkHeader(e, headers, e * 8), e * 8 + 8);
        EXPECT_EQ(std::string(headers.begin() + e * 8, headers.begin() + e * 8 + 4), c.id);
        // The header keeps the true size, 8001 or 7; padding shows only in the offsets.
        EXPECT_EQ(ReadLe(headers, e * 8 + 4, 4), c.size);
    }
    EXPECT_EQ(writer.GetChunkEntryCount(), 4u);
    // Starting at 32 - 7 = 25 leaves 7 bytes, one short of a chunk header.
    EXPECT_FALSE(writer.WriteChunkHeader(0, headers, headers.size() - 7)) << "does not fit";

    // Three video chunks and one sound chunk make four 16-byte entries, 64 bytes, which is the
    // size stored in the index; the total adds its 8-byte header.
    ASSERT_TRUE(writer.SetIndexSize(3, 1));
    EXPECT_EQ(writer.GetIndexTotalSize(), 16u * 4 + 8);
    std::vector<BYTE> index(writer.GetIndexTotalSize());
    std::size_t at = writer.SerializeIndexHeader(index);
    ASSERT_EQ(at, 8u);
    for (std::size_t e = 0; e < 4; ++e) {
        at = *writer.WriteIndexEntry(e, index, at);
    }
    EXPECT_EQ(at, index.size());
    EXPECT_EQ(std::string(index.begin(), index.begin() + 4), "idx1");
    EXPECT_EQ(ReadLe(index, 4, 4), 64u);
    for (std::size_t e = 0; e < 4; ++e) {
        SCOPED_TRACE(e);
        const std::size_t p = 8 + 16 * e;
        EXPECT_EQ(std::string(index.begin() + p, index.begin() + p + 4), chunks[e].id);
        // Sound chunks carry the key flag 16 too; only the video chunk set with key false has 0.
        EXPECT_EQ(ReadLe(index, p + 4, 4), chunks[e].flags);
        EXPECT_EQ(ReadLe(index, p + 8, 4), chunks[e].offset);
        EXPECT_EQ(ReadLe(index, p + 12, 4), chunks[e].size);
    }
    std::vector<BYTE> shortIndex(7);
    EXPECT_EQ(writer.SerializeIndexHeader(shortIndex), 0u);
}

TEST(AviWriter, TheH264HandlerStandsInTheStreamHeaderAndTheBitmapHeader) {
    CAviWriter writer;
    writer.SetVideoHandler("H264");
    // No sound is declared, yet the handler must replace the default MJPG at both 112 and 188,
    // since a reader may pick its decoder from either place.
    ASSERT_TRUE(writer.SetStreamFormat(1, 30, 1, 0, 1280, 720));
    std::vector<BYTE> bytes(2048);
    ASSERT_TRUE(writer.SerializeHeader(bytes, 0));
    EXPECT_EQ(std::string(bytes.begin() + 112, bytes.begin() + 116), "H264");
    EXPECT_EQ(std::string(bytes.begin() + 188, bytes.begin() + 192), "H264");
}

} // namespace
