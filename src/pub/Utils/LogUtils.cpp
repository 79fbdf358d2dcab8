#include "pub/Utils/LogUtils.h"

#include <windows.h>

#include <log4cplus/fileappender.h>
#include <log4cplus/helpers/loglog.h>
#include <log4cplus/helpers/property.h>
#include <log4cplus/hierarchy.h>
#include <log4cplus/layout.h>
#include <shlwapi.h>

#include <locale>
#include <memory>
#include <utility>

#include "pub/Utils/Paths.h"

LogUtils g_logUtils;

namespace {

std::wstring g_logDir;  // Touched only by the set-up, which runs on one thread.

// A line must also fit into the stream's buffer of 4096 units, or a pair could be cut there.
constexpr size_t kMaxPieceLength = 4000;

// Writes UTF-8 through the system's converter, which turns an unpaired surrogate into U+FFFD. The standard facet
// fails on one: that ends the log for good, and the stream's destructor then aborts the process.
class CUtf8Writer final : public std::codecvt<wchar_t, char, std::mbstate_t> {
    result do_out(state_type&, const wchar_t* from, const wchar_t* fromEnd, const wchar_t*& fromNext, char* to,
                  char* toEnd, char*& toNext) const override {
        fromNext = fromEnd;
        toNext = to + WideCharToMultiByte(CP_UTF8, 0, from, fromEnd - from, to, toEnd - to, nullptr, nullptr);
        return ok;
    }

    // The stream offers this much room for each unit, so do_out always converts everything.
    int do_max_length() const noexcept override { return 3; }
    int do_encoding() const noexcept override { return 0; }
};

std::wstring GetLoggerName() {
    std::wstring path = GetHostExecutablePath();
    wchar_t* baseName = PathFindFileNameW(path.data());
    PathRemoveExtensionW(baseName);
    return FormatText(L"%s.%s", baseName, kModuleName);
}

std::wstring InitLogDirectory() {
    std::wstring installDir = GetInstallDir();
    PathRemoveBackslashW(installDir.data());
    return FormatText(L"%s\\Logs", installDir);
}

log4cplus::SharedAppenderPtr CreateAppender(const std::wstring& name, const std::wstring& file) {
    log4cplus::helpers::Properties properties;
    properties.setProperty(L"File", file);
    properties.setProperty(L"CreateDirs", L"true");
    properties.setProperty(L"ImmediateFlush", L"true");
    properties.setProperty(L"MaxFileSize", L"1048576");
    properties.setProperty(L"MaxBackupIndex", L"5");
    properties.setProperty(L"AsyncAppend", L"false");

    const log4cplus::SharedRollingFileAppenderPtr appender(new log4cplus::RollingFileAppender(properties));
    appender->imbue(std::locale(std::locale(), new CUtf8Writer));
    appender->setName(name);
    appender->setLayout(std::make_unique<log4cplus::PatternLayout>(L"%D{%m/%d/%y %H:%M:%S} %p - %m %n"));
    return log4cplus::SharedAppenderPtr(appender.get());
}

log4cplus::Logger CreateLogger(log4cplus::Hierarchy& hierarchy) {
    const std::wstring name = GetLoggerName();
    if (g_logDir.empty()) {
        g_logDir = InitLogDirectory();
    }
    log4cplus::initialize();
    log4cplus::helpers::LogLog::getLogLog()->setInternalDebugging(true);

    const auto appender = CreateAppender(name, FormatText(L"%s\\%s.log", g_logDir, name));
    log4cplus::Logger logger = hierarchy.getInstance(name);
    logger.addAppender(appender);
    logger.setLogLevel(log4cplus::ALL_LOG_LEVEL);
    return logger;
}

}  // namespace

void LogUtils::Init() {
    // A static's initialiser runs on one thread while the others wait, and again after an exception.
    [[maybe_unused]] static const bool done = [this] {
        auto hierarchy = std::make_unique<log4cplus::Hierarchy>();
        m_logger = CreateLogger(*hierarchy);
        m_pHierarchy = hierarchy.release();
        m_bReady = true;
        return true;
    }();
}

void LogUtils::Close() {
    m_bReady = false;
    delete std::exchange(m_pHierarchy, nullptr);
}

void LogUtils::Write(log4cplus::LogLevel level, std::wstring_view message) {
    for (const std::wstring_view piece : SplitMessage(message)) {
        if (m_logger.isEnabledFor(level)) {
            m_logger.forcedLog(level, std::wstring(piece), __FILE__, __LINE__, __PRETTY_FUNCTION__);
        }
    }
}

// There is always a piece, since even "" is logged. A surrogate pair is never cut.
std::vector<std::wstring_view> LogUtils::SplitMessage(std::wstring_view text) {
    std::vector<std::wstring_view> pieces;
    while (text.size() > kMaxPieceLength) {
        const bool cutsPair = IS_SURROGATE_PAIR(text[kMaxPieceLength - 1], text[kMaxPieceLength]);
        const size_t length = cutsPair ? kMaxPieceLength - 1 : kMaxPieceLength;
        pieces.push_back(text.substr(0, length));
        text.remove_prefix(length);
    }
    pieces.push_back(text);
    return pieces;
}
