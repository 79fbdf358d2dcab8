#include "pub/Utils/Text.h"

#include <windows.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <cwchar>

namespace {

constexpr std::uint32_t kWideTextBit = 0x10000000;
constexpr std::uint32_t kNumber32Bit = 0x20000000;
constexpr std::uint32_t kNumber64Bit = 0x40000000;
constexpr std::uint32_t kRawBytesBit = 0x80000000;

int Recode(UINT codePage, std::string_view source, wchar_t* output, int room) {
    return MultiByteToWideChar(codePage, 0, source.data(), static_cast<int>(source.size()), output, room);
}

int Recode(UINT codePage, std::wstring_view source, char* output, int room) {
    return WideCharToMultiByte(codePage, 0, source.data(), static_cast<int>(source.size()), output, room, nullptr,
                               nullptr);
}

template <class From, class To>
bool Convert(UINT codePage, const From* source, std::basic_string<To>& destination) {
    destination.clear();
    if (source == nullptr) {
        return false;
    }
    const std::basic_string_view<From> text(source);
    const int length = Recode(codePage, text, nullptr, 0);
    destination.resize(static_cast<size_t>(length));
    destination.resize(static_cast<size_t>(Recode(codePage, text, destination.data(), length)));
    return true;
}

// How many continuation bytes follow a byte of 0xC0 or more.
int ContinuationCount(unsigned char lead) {
    if (lead < 0xE0) {
        return 1;
    }
    if (lead < 0xF0) {
        return 2;
    }
    if (lead < 0xF8) {
        return 3;
    }
    return lead == 0xFC || lead == 0xFD ? 5 : 4;
}

template <class Number>
Number ReadUnaligned(const void* bytes) {
    Number number = 0;
    std::memcpy(&number, bytes, sizeof number);
    return number;
}

}  // namespace

bool Utf8ToWide(const char* source, std::wstring& destination) {
    return Convert(CP_UTF8, source, destination);
}

bool AnsiToWide(const char* source, std::wstring& destination) {
    return Convert(CP_ACP, source, destination);
}

bool WideToAnsi(const wchar_t* source, std::string& destination) {
    return Convert(CP_ACP, source, destination);
}

bool WideToUtf8(const wchar_t* source, std::string& destination) {
    return Convert(CP_UTF8, source, destination);
}

std::wstring Utf8ToWideString(const char* source) {
    std::wstring text;
    Utf8ToWide(source, text);
    return text;
}

bool IsUtf8Text(std::string_view bytes) {
    bool allAscii = true;
    int pending = 0;
    for (const char character : bytes) {
        const auto byte = static_cast<unsigned char>(character);
        const bool continuation = (byte & 0xC0) == 0x80;
        if (continuation != (pending > 0)) {
            return false;
        }
        if (continuation) {
            --pending;
        } else if (byte >= 0xC0) {
            allAscii = false;
            pending = ContinuationCount(byte);
        }
    }
    return pending == 0 && !allAscii;
}

std::wstring PayloadToText(std::uint32_t messageId, const void* payload) {
    if (messageId & kWideTextBit) {
        return static_cast<const wchar_t*>(payload);
    }
    if (messageId & kNumber32Bit) {
        return FormatText(L"0x%08x", ReadUnaligned<std::uint32_t>(payload));
    }
    if (messageId & kNumber64Bit) {
        return FormatText(L"0x%016I64x", ReadUnaligned<std::uint64_t>(payload));
    }
    if (messageId & kRawBytesBit) {
        return L"......";
    }
    const auto* narrow = static_cast<const char*>(payload);
    std::wstring text;
    if (IsUtf8Text(narrow)) {
        Utf8ToWide(narrow, text);
    } else {
        AnsiToWide(narrow, text);
    }
    return text;
}

std::string ToLowerAscii(std::string text) {
    for (char& letter : text) {
        if (letter >= 'A' && letter <= 'Z') {
            letter = static_cast<char>(letter - 'A' + 'a');
        }
    }
    return text;
}

std::vector<std::string> SplitString(char delimiter, std::string_view text) {
    std::vector<std::string> fields;
    for (size_t start = 0; start < text.size();) {
        const size_t end = std::min(text.find(delimiter, start), text.size());
        fields.emplace_back(text.substr(start, end - start));
        start = end + 1;
    }
    return fields;
}

// The system runtime's own functions: MinGW's vswprintf would read "%s" as a narrow text.
std::wstring detail::FormatUnchecked(const wchar_t* format, ...) {
    va_list args;
    va_start(args, format);
    const int length = _vscwprintf(format, args);
    va_end(args);

    std::wstring text(static_cast<size_t>(std::max(length, 0)), L'\0');
    va_start(args, format);
    const int written = _vsnwprintf(text.data(), text.size(), format, args);
    va_end(args);
    if (written < 0) {
        text.resize(std::wcslen(text.c_str()));  // Keeps what it did write, without the zeros behind it.
    }
    return text;
}
