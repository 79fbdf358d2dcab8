#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

// The conversions give false, and an empty destination, only for a null source. What cannot be
// converted becomes the system's replacement character.
bool Utf8ToWide(const char* source, std::wstring& destination);
bool AnsiToWide(const char* source, std::wstring& destination);
bool WideToAnsi(const wchar_t* source, std::string& destination);
bool WideToUtf8(const wchar_t* source, std::string& destination);
std::wstring Utf8ToWideString(const char* source);

// True when the bytes have the shape of UTF-8 and are not all ASCII. Code points are not checked.
bool IsUtf8Text(std::string_view bytes);

// The printable form of a host message's payload (not null), by the type bits 28 to 31 of its identifier.
std::wstring PayloadToText(std::uint32_t messageId, const void* payload);

// A to Z only, whatever the host's locale: other bytes may be parts of UTF-8 sequences.
std::string ToLowerAscii(std::string text);

// Keeps empty fields, except one after a final delimiter.
std::vector<std::string> SplitString(char delimiter, std::string_view text);

// What a wide format can take. A narrow text would be read as a wide one, so it is refused.
template <class T>
concept FormatArgument =
    std::is_integral_v<T> || std::is_same_v<T, std::wstring> || std::is_convertible_v<const T&, const wchar_t*>;

namespace detail {

std::wstring FormatUnchecked(const wchar_t* format, ...);

template <class T>
auto ToVararg(const T& argument) {
    if constexpr (std::is_same_v<T, std::wstring>) {
        return argument.c_str();
    } else {
        return argument;
    }
}

}  // namespace detail

// Wide printf in the Windows convention ("%s" is a wide text), of any length.
template <FormatArgument... Args>
std::wstring FormatText(const wchar_t* format, const Args&... args) {
    return detail::FormatUnchecked(format, detail::ToVararg(args)...);
}
