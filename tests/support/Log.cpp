#include "support/Log.h"

#include <utility>

#include "pub/Utils/LogUtils.h"

Lines ReadLog(const fs::path& file) {
    size_t offset = 0;
    return ReadLogFrom(file, offset);
}

Lines ReadLogFrom(const fs::path& file, size_t& offset) {
    constexpr size_t kStampLength = std::string_view("12/19/24 14:03:59 ").size();
    constexpr std::string_view kLineEnd = " \r\n";
    const std::string bytes = ReadBytes(file);
    Lines entries;
    for (size_t start = std::exchange(offset, bytes.size()); start < bytes.size();) {
        const size_t end = std::min(bytes.find(kLineEnd, start), bytes.size());
        entries.push_back(bytes.substr(start + kStampLength, end - start - kStampLength));
        start = end + kLineEnd.size();
    }
    return entries;
}

CTestLog::CTestLog() {
    static const fs::path file = [] {
        const CInstallation installation(L"C:\\Velk журнал");
        RegisterInstallDir(installation.Root().native() + L'\\');
        g_logUtils.Init();
        return installation.LogFile();
    }();
    m_pathFile = file;
    while (ReadBytes(file).size() > 900'000) {
        g_logUtils.LogInfo(L"%s", std::wstring(100'000, L'-'));
    }
    Take();
}
