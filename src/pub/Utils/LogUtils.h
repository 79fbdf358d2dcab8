#pragma once

#include <log4cplus/logger.h>

#include <atomic>
#include <string_view>
#include <vector>

#include "pub/Utils/Text.h"

// The module's rolling UTF-8 log, <installation>\Logs\<host>.Ombrick.log. Any thread may log; a line is
// flushed when the call returns. Until Init has completed, and when memory runs out, messages are dropped.
class LogUtils {
public:
    // Opens the log; once that has worked, further calls do nothing. An unwritable file is not reported.
    void Init();

    // Closes the file, for the DLL's unloading. Not for the process's exit: a thread that was ended in the middle
    // of a line still holds the appender's lock.
    void Close();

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
    void Log(log4cplus::LogLevel level, const wchar_t* format, const Args&... args) noexcept {
        try {
            if (m_bReady) {
                Write(level, FormatText(format, args...));
            }
        } catch (...) {
            // A line that is lost must not cut short the teardown that it reports.
        }
    }

    void Write(log4cplus::LogLevel level, std::wstring_view message);
    static std::vector<std::wstring_view> SplitMessage(std::wstring_view text);

    // Our own, and not freed by a destructor: the library closes its default hierarchy at the process's exit too.
    log4cplus::Hierarchy* m_pHierarchy = nullptr;
    log4cplus::Logger m_logger;
    std::atomic<bool> m_bReady = false;  // Publishes m_logger to the other threads.
};

extern LogUtils g_logUtils;
