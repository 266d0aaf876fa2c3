/*
 * Checks how StateWrapper turns values into bytes and back through one set of Do calls that either
 * write or read, depending on the mode. Most tests put a wrapper over a memory stream, run a few
 * calls, then look at the bytes, the values and HasError. A failed read or write latches the
 * error, after which reads give zeros and markers fail, whereas a marker mismatch only returns
 * false. The fixture collects log lines so that tests can check what was reported.
 */
#include "core/StateWrapper/StateWrapper.h"

#include "common/Console.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

namespace {

constexpr u32 kVersion = 0x9A590000;

// Held while a line is added, in case messages arrive from more than one thread. SetUp clears the
// list before it installs the callback.
std::mutex g_lines_mutex;
std::vector<std::string> g_lines;

void capture(LogLevel, LogColour, std::string_view message) {
    std::lock_guard<std::mutex> lock(g_lines_mutex);
    // Copied into a string, since the view need not stay valid after the callback returns.
    g_lines.emplace_back(message);
}

class StateWrapperTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_lines.clear();
        SetHostLogCallback(LogLevel::Debug, capture);
    }
    void TearDown() override { SetHostLogCallback(LogLevel::None, nullptr); }
};

// Builds the stored form of a string by hand: a four-byte length in the machine's own byte order,
// then the characters with no terminator. "Sio2" takes 4 + 4 = 8 bytes.
std::vector<u8> string_bytes(const std::string& s) {
    std::vector<u8> out(4);
    const u32 n = static_cast<u32>(s.size());
    std::memcpy(out.data(), &n, 4);
    out.insert(out.end(), s.begin(), s.end());
    return out;
}

TEST_F(StateWrapperTest, MarkerFromAnEmptyStreamFailsQuietly) {
    StateWrapper::ReadOnlyMemoryStream stream(nullptr, 0);
    StateWrapper sw(&stream, StateWrapper::Mode::Read, kVersion);
    EXPECT_FALSE(sw.DoMarker("Sio0"));
    EXPECT_TRUE(sw.HasError());
    // Running out of data is reported through the error flag alone, with no mismatch line.
    EXPECT_TRUE(g_lines.empty());
}

TEST_F(StateWrapperTest, MarkerMismatchNamesBothAndTheOffsetButKeepsTheStreamGood) {
    const std::vector<u8> bytes = string_bytes("Sio2");
    StateWrapper::ReadOnlyMemoryStream stream(bytes.data(), static_cast<u32>(bytes.size()));
    StateWrapper sw(&stream, StateWrapper::Mode::Read, kVersion);
    EXPECT_FALSE(sw.DoMarker("Sio0"));
    // The caller must check DoMarker's result, since a mismatch does not show in HasError.
    EXPECT_FALSE(sw.HasError());
    ASSERT_EQ(g_lines.size(), 1u);
    // The offset is the position after the marker was read: four length bytes plus four
    // characters.
    EXPECT_EQ(g_lines[0], "Marker mismatch at offset 8: found 'Sio2' expected 'Sio0'");
}

TEST_F(StateWrapperTest, BoolsAreOneByteAndAnyNonZeroReadsTrue) {
    StateWrapper::VectorMemoryStream out;
    StateWrapper w(&out, StateWrapper::Mode::Write, kVersion);
    bool t = true;
    w.DoBool(&t);
    ASSERT_EQ(out.GetBuffer(), std::vector<u8>{0x01});
    const u8 byte = 0x7F;
    StateWrapper::ReadOnlyMemoryStream in(&byte, 1);
    StateWrapper r(&in, StateWrapper::Mode::Read, kVersion);
    bool v = false;
    r.DoBool(&v);
    EXPECT_TRUE(v);
    EXPECT_FALSE(r.HasError());
}

TEST_F(StateWrapperTest, EmbeddedNulCutsTheStringBothWaysButTheLengthCountsAll) {
    StateWrapper::VectorMemoryStream out;
    StateWrapper w(&out, StateWrapper::Mode::Write, kVersion);
    // The explicit length keeps the NUL and what follows; from the literal alone the string would
    // end at "ab".
    std::string s("ab\0cd", 5);
    w.DoString(&s);
    // Writing also shortens the caller's own string, although all five characters went to the
    // stream: 4 + 5 = 9 bytes.
    EXPECT_EQ(s, "ab");
    ASSERT_EQ(out.GetBuffer().size(), 9u);
    EXPECT_EQ(out.GetBuffer()[0], 5u);
    StateWrapper::ReadOnlyMemoryStream in(out.GetBuffer().data(), 9);
    StateWrapper r(&in, StateWrapper::Mode::Read, kVersion);
    std::string back = "xyz";
    r.DoString(&back);
    EXPECT_EQ(back, "ab");
    EXPECT_FALSE(r.HasError());
}

TEST_F(StateWrapperTest, ALengthBeyondTheStreamIsRefusedBeforeAnyAllocation) {
    // The first four bytes are the length 0x7FFFFFFF in little-endian order, with only two
    // characters behind it.
    std::vector<u8> bytes = {0xFF, 0xFF, 0xFF, 0x7F, 'a', 'b'};
    StateWrapper::ReadOnlyMemoryStream in(bytes.data(), static_cast<u32>(bytes.size()));
    StateWrapper r(&in, StateWrapper::Mode::Read, kVersion);
    std::string s;
    r.DoString(&s);
    EXPECT_TRUE(r.HasError());
    EXPECT_TRUE(s.empty());
    u32 later = 0x1234;
    r.Do(&later);
    EXPECT_EQ(later, 0u); // every later read delivers zeros
}

TEST_F(StateWrapperTest, ShortReadZeroesTheWholeDestination) {
    const u8 bytes[3] = {1, 2, 3};
    StateWrapper::ReadOnlyMemoryStream in(bytes, 3);
    StateWrapper r(&in, StateWrapper::Mode::Read, kVersion);
    // Starts with every bit set, so a partial copy of the three available bytes would show.
    u32 v = 0xFFFFFFFF;
    r.Do(&v);
    EXPECT_TRUE(r.HasError());
    EXPECT_EQ(v, 0u);
}

TEST_F(StateWrapperTest, Seeks) {
    const u8 bytes[4] = {};
    StateWrapper::ReadOnlyMemoryStream in(bytes, 4);
    EXPECT_FALSE(in.SeekRelative(-1));
    EXPECT_TRUE(in.SeekAbsolute(4));
    EXPECT_FALSE(in.SeekAbsolute(5));
    EXPECT_FALSE(in.SeekRelative(1));
    // Succeeds only because the refused seeks left the position at 4, from which -4 leads back to
    // the start.
    EXPECT_TRUE(in.SeekRelative(-4));
    StateWrapper::VectorMemoryStream v;
    const u8 x = 9;
    v.Write(&x, 1);
    EXPECT_TRUE(v.SeekAbsolute(1));
    // Seeking past the single written byte is refused; it does not grow the buffer.
    EXPECT_FALSE(v.SeekAbsolute(2));
}

TEST_F(StateWrapperTest, WritingOverAReadOnlyStreamLatchesTheError) {
    const u8 bytes[4] = {};
    StateWrapper::ReadOnlyMemoryStream in(bytes, 4);
    StateWrapper w(&in, StateWrapper::Mode::Write, kVersion);
    u32 v = 5;
    w.Do(&v);
    EXPECT_TRUE(w.HasError());
    EXPECT_FALSE(w.DoMarker("PadBase"));
}

TEST_F(StateWrapperTest, MarkersAndValuesRoundTrip) {
    StateWrapper::VectorMemoryStream out(16384);
    StateWrapper w(&out, StateWrapper::Mode::Write, kVersion);
    u64 a = 0x1122334455667788ull;
    float f = 1.5f;
    ASSERT_TRUE(w.DoMarker("PadBase"));
    w.Do(&a);
    w.Do(&f);
    ASSERT_FALSE(w.HasError());
    StateWrapper::ReadOnlyMemoryStream in(out.GetBuffer().data(), static_cast<u32>(out.GetBuffer().size()));
    StateWrapper r(&in, StateWrapper::Mode::Read, kVersion);
    u64 a2 = 0;
    float f2 = 0;
    // Reads must follow the order of the writes.
    EXPECT_TRUE(r.DoMarker("PadBase"));
    r.Do(&a2);
    r.Do(&f2);
    EXPECT_EQ(a2, a);
    EXPECT_EQ(f2, f);
    EXPECT_FALSE(r.HasError());
}

} // namespace
