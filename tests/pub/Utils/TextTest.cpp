#include <gmock/gmock.h>

#include "pub/Utils/Text.h"

static_assert(FormatArgument<std::wstring> && FormatArgument<wchar_t[4]> && FormatArgument<unsigned long>);
static_assert(!FormatArgument<std::string> && !FormatArgument<const char*> && !FormatArgument<std::wstring_view>);

TEST(Text, ConvertsBetweenEncodings) {
    std::wstring wide = L"old";
    std::string narrow = "old";
    EXPECT_FALSE(Utf8ToWide(nullptr, wide));
    EXPECT_FALSE(WideToAnsi(nullptr, narrow));
    EXPECT_EQ(wide, L"");
    EXPECT_EQ(narrow, "");
    EXPECT_TRUE(Utf8ToWide("", wide));

    EXPECT_EQ(Utf8ToWideString("aé€😀"), L"a\xE9\x20AC\xD83D\xDE00");
    EXPECT_EQ(Utf8ToWideString("a\xFFz"), L"a\xFFFDz");
    EXPECT_TRUE(WideToAnsi(L"éж", narrow));
    EXPECT_EQ(narrow, "\xE9?");
}

TEST(Text, JudgesUtf8ByShapeAlone) {
    for (const char* text : {"aéz", "€", "😀", "\xC0\x80", "\xED\xA0\x80", "\xF8\x80\x80\x80\x80",
                             "\xFE\x80\x80\x80\x80", "\xFD\x80\x80\x80\x80\x80"}) {
        EXPECT_TRUE(IsUtf8Text(text)) << testing::PrintToString(text);
    }
    for (const char* text :
         {"", "ascii", "\x80", "a\xC3", "\xC3z", "é\xA9", "\xFC\x80\x80\x80\x80z", "\xFF\x80\x80\x80\x80\x80"}) {
        EXPECT_FALSE(IsUtf8Text(text)) << testing::PrintToString(text);
    }
}

TEST(Text, PrintsAPayloadByItsLowestTypeBit) {
    const char number[] = "\xEF\xBE\x0D\x00\x0A\x00\x00\x00";
    EXPECT_EQ(PayloadToText(0xF0000000, L"wide %s"), L"wide %s");
    EXPECT_EQ(PayloadToText(0xE0000000, number), L"0x000dbeef");
    EXPECT_EQ(PayloadToText(0xC0000000, number), L"0x0000000a000dbeef");
    EXPECT_EQ(PayloadToText(0x80000011, number), L"......");
    EXPECT_EQ(PayloadToText(48, "café"), L"café");
    EXPECT_EQ(PayloadToText(48, "caf\xE9s"), L"cafés");
}

TEST(Text, SplitsAtTheDelimiter) {
    const std::pair<const char*, std::vector<std::string>> cases[] = {
        {"", {}}, {"a", {"a"}}, {",", {""}}, {"a, b,c", {"a", " b", "c"}}, {",a,,b,", {"", "a", "", "b"}},
    };
    for (const auto& [text, fields] : cases) {
        EXPECT_EQ(SplitString(',', text), fields) << text;
    }
}
