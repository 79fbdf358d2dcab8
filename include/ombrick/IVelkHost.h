#pragma once

#include <windows.h>

#include <cstdint>

// Delivers one message and returns 0. `payload` ends in a zero byte; null makes the module ignore the message.
// `*replySize` holds the capacity of `reply`. With a reply it becomes the reply's size, terminator included;
// without one, or when the reply does not fit, neither is touched. Both may be null.
using RouterMessageCallback = int(__stdcall*)(std::int32_t type, const wchar_t* sender, const wchar_t* receiver,
                                              std::uint32_t unused1, std::uint32_t messageId, const char* payload,
                                              std::uint32_t payloadLength, std::uint32_t unused2, char* reply,
                                              std::uint32_t* replySize);

// What the module calls on its host. It must stay valid until the last release and the calls then under way.
class IVelkHost {
public:
    virtual HRESULT __stdcall UnregisterModule(const wchar_t* module) = 0;
    virtual HRESULT __stdcall SubscribeRouterMessage(const wchar_t* module, std::uint32_t messageId,
                                                     RouterMessageCallback callback) = 0;

    // `payloadLength` counts the terminator. `flag` is 1 for the status report, which has no receiver, else 0.
    virtual HRESULT __stdcall SendRouterMessage(const wchar_t* sender, const wchar_t* receiver, std::uint32_t messageId,
                                                const char* payload, std::uint32_t payloadLength,
                                                std::uint32_t flag) = 0;

    // A failure code means that the module does not run. `*value` is not read.
    virtual HRESULT __stdcall QueryModule(const wchar_t* module, std::uint32_t* value) = 0;

protected:
    ~IVelkHost() = default;
};
