// Drives the shipped DLL through one whole use and tells what each step did. Usage: demo.exe PAYLOAD_FOLDER

#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <iostream>

#include "sandbox/Host.h"

namespace {

void Require(bool condition, const char* failure) {
    if (!condition) {
        throw std::runtime_error(failure);
    }
}

void Tell(const char* subject, const std::vector<std::string>& items) {
    constexpr size_t kIndent = 14;
    constexpr size_t kWidth = 110;
    std::string line = "    " + std::string(subject) + ':';
    line.resize(kIndent, ' ');
    for (const std::string& item : items) {
        if (line.size() > kIndent && line.size() + item.size() > kWidth) {
            std::cout << std::exchange(line, std::string(kIndent, ' ')) << '\n';
        }
        line += (line.size() > kIndent ? " " : "") + item + (&item != &items.back() ? "," : "");
    }
    std::cout << line << (items.empty() ? "none\n" : "\n");
}

class CDemo {
public:
    explicit CDemo(fs::path payloads) : m_pathPayloads(std::move(payloads)) {}

    void Run() {
        BringUp();
        Work();
        TakeDown();
        Require(m_host.Tunnel().m_nTextsOut == 0 && m_host.Tunnel().m_nMisuses == 0, "the tunnel library was misused");
        std::cout << "\nThe module's log: " << m_host.Installation().LogFile().string() << '\n';
    }

private:
    void BringUp() {
        Step("Install the driver", [&] { Require(m_host.Exports().m_pfnInstall() == S_OK, "Install failed"); });
        Step("Initialise", [&] { Require(m_host.Acquire()->Init(&m_host) == S_OK, "Init failed"); });
        Step("Start", [&] { Require(m_host.Plugin()->Start() == S_OK, "Start failed"); });
        Step("Application start", [&] {
            m_host.Deliver(ROUTER_MSG_APP_START);
            Require(!m_host.FilterEngine().Objects().empty(), "no filters were added");
        });
    }

    void Work() {
        Step("Policy, kept until the tunnel is up (policy.json)",
             [&] { Send(ROUTER_MSG_CONFIG_UPDATE, L"policy.json"); });
        Step("Sign-in (sign-in.json)", [&] {
            Send(ROUTER_MSG_AUTH_INFO, L"sign-in.json");
            Require(m_host.Tunnel().m_bRunning, "no tunnel was started");
            m_host.Journal().WaitFor("WaitOmbrick");
            Require(!ReadDriverNetworks().empty(), "the policy put no network into the driver");
        });
        Step("Status query", [&] {
            const std::string reply = m_host.Deliver(ROUTER_MSG_OMBRICK_QUERY);
            Require(!reply.empty(), "no reply");
            Tell("reply", {reply});
        });
        Step("PoP selection (select-pop.json)", [&] {
            Send(ROUTER_MSG_OMBRICK_SET_POP, L"select-pop.json");
            const fs::path settings = m_host.Installation().PluginDir() / L"Ombrick.json";
            Require(fs::exists(settings), "the choice was not saved");
            Tell("saved", {settings.string()});
        });
        Step("Second policy, applied at once (policy-pa-only.json)", [&] {
            const auto before = ReadDriverBlock();
            Send(ROUTER_MSG_CONFIG_UPDATE, L"policy-pa-only.json");
            Require(ReadDriverBlock() != before, "the policy changed nothing in the driver");
        });
    }

    void TakeDown() {
        Step("Sign-out (sign-out.json)", [&] {
            Send(ROUTER_MSG_AUTH_INFO, L"sign-out.json");
            Require(!m_host.Tunnel().m_bRunning, "the tunnel was not closed");
            m_host.WaitForWorker();
            Require(ReadDriverNetworks().empty() && m_host.FilterEngine().Objects().empty(),
                    "traffic is still steered");
        });
        Step("Stop", [&] { Require(m_host.Plugin()->Stop() == S_OK, "Stop failed"); });
        Step("Release and unload", [&] {
            m_host.Plugin()->ReleaseSettings();
            m_host.Release();
            Require(m_host.Exports().m_pfnPluginCanUnloadNow() == S_OK, "a reference is left");
            m_host.Unload();
            Require(GetModuleHandleW(L"Ombrick.dll") == nullptr, "the DLL is still loaded");
        });
        Step("Uninstall the driver", [&] {
            const CLoadedModule module(m_host.Installation().PluginDir() / L"Ombrick.dll");
            Require(module.Export<decltype(&Uninstall)>("_Uninstall@0")() == S_OK, "Uninstall failed");
        });
    }

    void Send(RouterMessageId id, const wchar_t* file) { m_host.Deliver(id, ReadBytes(m_pathPayloads / file)); }

    void Step(const char* title, const std::function<void()>& action) {
        std::cout << ++m_nSteps << ". " << title << std::endl;
        action();
        TellCalls();
        TellChange("filters", m_vecFilters, DescribeFilters());
        TellChange("driver", m_vecDriver, DescribeDriver());
    }

    // The tunnel library's functions begin with a capital. Its two long JSON texts are left to the log.
    void TellCalls() {
        std::vector<std::string> host;
        std::vector<std::string> tunnel;
        std::vector<std::string> subscriptions;
        for (const std::string& entry : m_host.Journal().Take()) {
            if (entry.starts_with("subscribe")) {
                subscriptions.push_back(entry.substr(entry.rfind(' ') + 1));
            } else if (entry.starts_with("send") || entry.starts_with("unregister")) {
                host.push_back(entry.substr(0, entry.rfind(" [")));
            } else if (entry.front() >= 'A' && entry.front() <= 'Z') {
                const size_t json = entry.find("{\n");
                tunnel.push_back(json == std::string::npos ? entry : entry.substr(0, json) + "{...}");
            }
        }
        for (const auto& [subject, items] : {std::pair{"listens", subscriptions}, {"host", host}, {"tunnel", tunnel}}) {
            if (!items.empty()) {
                Tell(subject, items);
            }
        }
    }

    static void TellChange(const char* subject, std::vector<std::string>& known, std::vector<std::string> current) {
        if (current != known) {
            known = std::move(current);
            Tell(subject, known);
        }
    }

    std::vector<std::string> DescribeFilters() {
        const std::vector<std::string> objects = m_host.FilterEngine().Objects();
        std::vector<std::string> counts;
        for (const std::string kind : {"callout", "sublayer", "filter"}) {
            if (const auto count = std::ranges::count_if(objects, [&](auto& text) { return text.starts_with(kind); })) {
                counts.push_back(std::to_string(count) + ' ' + kind + (count > 1 ? "s" : ""));
            }
        }
        return counts;
    }

    static std::vector<std::string> DescribeDriver() {
        const std::optional<std::string> block = ReadDriverBlock();
        if (block && !block->empty()) {
            return ReadDriverNetworks();
        }
        return {block ? "running, holds no networks" : "gone"};
    }

    fs::path m_pathPayloads;
    CHost m_host;
    int m_nSteps = 0;
    std::vector<std::string> m_vecFilters;
    std::vector<std::string> m_vecDriver;
};

}  // namespace

int main(int argc, char** argv) {
    _setmode(_fileno(stdout), _O_BINARY);  // Its reader is a Unix terminal.
    try {
        Require(argc == 2, "usage: demo.exe PAYLOAD_FOLDER");
        CDemo(argv[1]).Run();
        return 0;
    } catch (const std::exception& error) {
        std::cout << "FAILED: " << error.what() << std::endl;
        return 1;
    }
}
