#include <gmock/gmock.h>

#include "pub/Utils/LogUtils.h"
#include "support/Log.h"

using testing::ElementsAre;

TEST(Log, WritesEachMessageOnceInItsLayout) {
    CTestLog log;
    g_logUtils.Init();
    LogUtils().LogInfo(L"dropped, since this one was never set up");

    g_logUtils.LogInfo(L"%s %d %x", std::wstring(L"é%s"), -1, 255);
    EXPECT_THAT(ReadBytes(log.File()),
                testing::ContainsRegex(R"(\d\d/\d\d/\d\d \d\d:\d\d:\d\d INFO - é%s -1 ff \r\n$)"));
    EXPECT_EQ(log.File().filename(), L"unit_tests.Ombrick.log");

    g_logUtils.LogError(L"");
    g_logUtils.LogFatal(L"two\nlines");
    EXPECT_THAT(log.Take(), ElementsAre("INFO - é%s -1 ff", "ERROR - ", "FATAL - two\r\nlines"));
}

TEST(Log, CutsLongMessagesIntoPieces) {
    CTestLog log;
    const std::pair<size_t, std::vector<size_t>> cases[] = {
        {4000, {4000}}, {4001, {4000, 1}}, {8000, {4000, 4000}}, {8001, {4000, 4000, 1}}};
    for (const auto& [length, pieces] : cases) {
        g_logUtils.LogInfo(L"%s", std::wstring(length, L'x'));
        Lines expected;
        for (const size_t piece : pieces) {
            expected.push_back("INFO - " + std::string(piece, 'x'));
        }
        EXPECT_EQ(log.Take(), expected) << length;
    }
}

TEST(Log, KeepsSurrogatePairsWholeWhereverTheyFall) {
    CTestLog log;
    g_logUtils.LogInfo(L"%s😀z", std::wstring(3999, L'x'));
    EXPECT_THAT(log.Take(), ElementsAre("INFO - " + std::string(3999, 'x'), "INFO - 😀z"));

    // Should the stream's buffer ever be smaller than a line, one of these two has a pair across its end.
    for (std::string message : {"", "x"}) {
        for (int i = 0; i < 1999; ++i) {
            message += "😀";
        }
        g_logUtils.LogInfo(L"%s", Utf8ToWideString(message.c_str()));
        EXPECT_THAT(log.Take(), ElementsAre("INFO - " + message));
    }
}

TEST(Log, SurvivesUnpairedSurrogates) {
    CTestLog log;
    g_logUtils.LogInfo(L"%s", L"\xDC00-\xD800-\xD800\xD83D\xDE00\xD800");
    g_logUtils.LogInfo(L"still here");
    EXPECT_THAT(log.Take(), ElementsAre("INFO - \uFFFD-\uFFFD-\uFFFD😀\uFFFD", "INFO - still here"));
}

TEST(Log, RollsOverAndKeepsFiveBackups) {
    CTestLog log;
    g_logUtils.LogInfo(L"%s", std::wstring(3'500'000, L'ж'));
    g_logUtils.LogInfo(L"last ж");

    EXPECT_EQ(ReadLog(log.File()).back(), "INFO - last ж");
    for (const wchar_t* suffix : {L".1", L".2", L".3", L".4", L".5"}) {
        const auto size = fs::file_size(log.File().native() + suffix);
        EXPECT_TRUE(size > 1048576 && size < 1048576 + 8100) << size;
    }
    EXPECT_FALSE(fs::exists(log.File().native() + L".6"));
}
