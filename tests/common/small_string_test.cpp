/*
 * Checks that SmallString keeps short text in an array inside the object and moves it to the heap
 * once it no longer fits. The tests watch this through on_heap() and buffer_size(), then check
 * views, comparison, formatting and copying on both sides of that limit.
 */
#include "common/SmallString.h"

#include <gtest/gtest.h>

#include <string>

TEST(SmallString, InlineFormsStartInTheirArray) {
    SmallString64 s64;
    SmallString256 s256;
    SmallString512 s512;
    EXPECT_EQ(s64.buffer_size(), 65u);
    EXPECT_EQ(s256.buffer_size(), 257u);
    EXPECT_EQ(s512.buffer_size(), 513u);
    EXPECT_FALSE(s256.on_heap());
    EXPECT_STREQ(s256.c_str(), "");
}

struct SpillCase {
    u32 inline_chars;
    u32 heap_size_after_spill;
};

// Fills the array exactly, which must not yet use the heap, then adds one character. For N = 64
// the 65-byte buffer is full, and the 'y' doubles it to 130.
template <u32 N>
void CheckSpill(u32 expected_heap_size) {
    SmallStackString<N> s;
    for (u32 i = 0; i < N; i++)
        s.append('x');
    EXPECT_FALSE(s.on_heap()) << N;
    EXPECT_EQ(s.length(), N);
    s.append('y');
    EXPECT_TRUE(s.on_heap()) << N;
    EXPECT_EQ(s.buffer_size(), expected_heap_size) << N;
    EXPECT_EQ(s.length(), N + 1);
    EXPECT_EQ(s.view(), std::string(N, 'x') + "y");
}

TEST(SmallString, SpillsToTheHeapAtTheFirstCharacterPastTheArray) {
    // The array holds N characters and the NUL; growth doubles the buffer size.
    CheckSpill<64>(130);
    CheckSpill<256>(514);
    CheckSpill<512>(1026);
}

TEST(SmallString, GrowthByALongAppendTakesWhatIsNeeded) {
    SmallString64 s;
    const std::string big(1000, 'a');
    s.append(big);
    EXPECT_TRUE(s.on_heap());
    // Doubling 65 gives 130, too little for 1000 characters and the NUL, so the buffer gets
    // exactly 1001 bytes.
    EXPECT_EQ(s.buffer_size(), 1001u);
    EXPECT_EQ(s.view(), big);
}

TEST(SmallString, ViewOfEmptyIsNullAndEqualsEmpty) {
    SmallString256 s;
    // Unlike c_str(), which gives an empty text, the view of an empty string has a null pointer;
    // code that passes data() on must allow for it.
    EXPECT_EQ(s.view().data(), nullptr);
    EXPECT_EQ(s.view().size(), 0u);
    EXPECT_TRUE(s.equals(""));
    EXPECT_TRUE(s.equals(std::string_view()));
    EXPECT_FALSE(s.equals("a"));
    s.assign("abc");
    EXPECT_TRUE(s.equals("abc"));
    EXPECT_TRUE(s.equals(std::string("abc")));
    EXPECT_FALSE(s.equals(std::string_view("ab")));
}

TEST(SmallString, AssignToItselfKeepsTheText) {
    SmallString64 s("hello");
    // Source and target are one buffer here, so an assign that emptied the target before copying
    // would lose the text.
    s.assign(static_cast<const SmallString&>(s));
    EXPECT_EQ(s.view(), "hello");
}

TEST(SmallString, SprintfFormatsLongTextsWhole) {
    SmallString64 s;
    const std::string long_text(5000, 'z');
    s.sprintf("%s-%d", long_text.c_str(), 42);
    EXPECT_EQ(s.view(), long_text + "-42");
    s.append_sprintf("%c", '!');
    // 5000 letters, the three characters of "-42" and the '!' make 5004.
    EXPECT_EQ(s.length(), 5004u);
    EXPECT_EQ(s.count('z'), 5000u);
}

TEST(SmallString, CopyCopiesTextNotStorage) {
    SmallString64 a;
    a.append(std::string(100, 'q'));
    SmallString64 b(a);
    // 100 characters are past the inline array, so a shared pointer would give one heap buffer two
    // owners.
    EXPECT_NE(a.c_str(), b.c_str());
    EXPECT_TRUE(a.equals(b));
}
