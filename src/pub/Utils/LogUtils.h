#pragma once

#include <log4cplus/logger.h>

#include <atomic>
#include <string>
#include <string_view>
#include <vector>

#include "pub/Utils/Text.h"

// The module's rolling UTF-8 log, <installation>\Logs\<host>.Ombrick.log. Any thread may log; a line is
// on disk when the call returns. Until Init has completed, messages are dropped.
class LogUtils {
public:
    // Only the first call that completes has an effect. A file that cannot be written is not reported.
    void Init();

    template <FormatArgument... Args>
    void LogInfo(const wchar_t* format, const Args&... args) {
        Log(log4cplus::INFO_LOG_LEVEL, format, args...);
    }

    template <FormatArgument... Args>
    void LogError(const wchar_t* format, const Args&... args) {
        Log(log4cplus::ERROR_LOG_LEVEL, format, args...);
    }

    // Stops nothing; FATAL is only a level.
    template <FormatArgument... Args>
    void LogFatal(const wchar_t* format, const Args&... args) {
        Log(log4cplus::FATAL_LOG_LEVEL, format, args...);
    }

private:
    template <class... Args>
    void Log(log4cplus::LogLevel level, const wchar_t* format, const Args&... args) {
        if (m_bReady) {
            Write(level, FormatText(format, args...));
        }
    }

    void Write(log4cplus::LogLevel level, std::wstring message);
    static std::vector<std::wstring_view> SplitMessage(std::wstring_view text);

    log4cplus::Logger m_logger;
    std::atomic<bool> m_bReady = false;  // Publishes m_logger to the other threads.
};

extern LogUtils g_logUtils;
