// Runs the Windows program as a user would, case after case, inside the one Wine desktop: starts
// it in a folder, answers its message boxes (reading them first), asks it to close when a case
// says so, and notes how each run ended.
//   wine_launcher PLAN RESULTS
// Each line of PLAN: EXE|FOLDER|ENDING|PLAY|BOUND|ANSWER|ENVIRONMENT, in UTF-8, so that a folder of
// any name can be given.
//   ENDING "close": after PLAY seconds the window gets a close request; "wait": it is left alone.
//   BOUND: seconds after which the run is ended by force. ANSWER: "yes" or "no" to a question
//   box; other boxes are answered OK. ENVIRONMENT: NAME=VALUE for the program, or nothing.
// RESULTS gets, per case: "window S WxH popup|overlapped" when its window first shows (S seconds
// after the start, its client size and style), "box CAPTION|TEXT|WINDOW" per box (WINDOW: 1 when
// the program's window was still there), then "end CODE S" (CODE -1: killed at the bound).

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

const char* const programTitle = "tarn - VORTIQ greetings";

struct Search {
    DWORD process;
    bool box;
    HWND found;
};

BOOL CALLBACK matchWindow(HWND window, LPARAM parameter) {
    auto* search = reinterpret_cast<Search*>(parameter);
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    if (process != search->process || !IsWindowVisible(window)) return TRUE;
    char text[256] = {};
    if (search->box) {
        GetClassNameA(window, text, sizeof(text));
        if (std::string(text) != "#32770") return TRUE;
    } else {
        GetWindowTextA(window, text, sizeof(text));
        if (std::string(text) != programTitle) return TRUE;
    }
    search->found = window;
    return FALSE;
}

HWND findWindow(DWORD process, bool box) {
    Search search{process, box, nullptr};
    EnumWindows(matchWindow, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

std::string oneLine(std::string text) {
    for (size_t at = 0; (at = text.find('\n', at)) != std::string::npos;) text.replace(at, 1, "\\n");
    for (size_t at = 0; (at = text.find('\r', at)) != std::string::npos;) text.erase(at, 1);
    return text;
}

std::vector<std::string> fields(const std::string& line) {
    std::vector<std::string> parts;
    std::istringstream in(line);
    for (std::string part; std::getline(in, part, '|');) parts.push_back(part);
    while (parts.size() < 7) parts.emplace_back();
    return parts;
}

std::wstring wide(const std::string& text) {
    const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring result(static_cast<size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), result.data(), length);
    return result;
}

double secondsSince(ULONGLONG start) { return static_cast<double>(GetTickCount64() - start) / 1000.0; }

void runCase(const std::string& line, std::FILE* results) {
    const std::vector<std::string> f = fields(line);
    const std::string& exe = f[0];
    const std::string& folder = f[1];
    const bool closeAfterPlay = f[2] == "close";
    const double play = std::atof(f[3].c_str());
    const double bound = std::atof(f[4].c_str());
    const int answer = f[5] == "yes" ? IDYES : IDNO;
    const std::string& environment = f[6];

    std::string name, value;
    if (const size_t equals = environment.find('='); equals != std::string::npos) {
        name = environment.substr(0, equals);
        value = environment.substr(equals + 1);
        SetEnvironmentVariableA(name.c_str(), value.c_str());
    }
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process{};
    std::wstring commandLine = L"\"" + wide(exe) + L"\"";
    const ULONGLONG start = GetTickCount64();
    const BOOL started = CreateProcessW(wide(exe).c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                                        wide(folder).c_str(), &startup, &process);
    if (!name.empty()) SetEnvironmentVariableA(name.c_str(), nullptr);
    if (!started) {
        std::fprintf(results, "end -2 0\n");
        return;
    }
    bool windowSeen = false;
    bool closeSent = false;
    DWORD code = 0;
    for (;;) {
        if (WaitForSingleObject(process.hProcess, 10) == WAIT_OBJECT_0) {
            GetExitCodeProcess(process.hProcess, &code);
            std::fprintf(results, "end %lu %.2f\n", code, secondsSince(start));
            break;
        }
        if (secondsSince(start) > bound) {
            TerminateProcess(process.hProcess, 255);
            WaitForSingleObject(process.hProcess, 5000);
            std::fprintf(results, "end -1 %.2f\n", secondsSince(start));
            break;
        }
        const HWND window = findWindow(process.dwProcessId, false);
        if (window && !windowSeen) {
            windowSeen = true;
            RECT client{};
            GetClientRect(window, &client);
            const bool popup = (GetWindowLongA(window, GWL_STYLE) & WS_POPUP) != 0;
            std::fprintf(results, "window %.2f %ldx%ld %s\n", secondsSince(start), client.right, client.bottom,
                         popup ? "popup" : "overlapped");
            std::fflush(results);
        }
        if (HWND box = findWindow(process.dwProcessId, true)) {
            char caption[256] = {}, text[4096] = {};
            GetWindowTextA(box, caption, sizeof(caption));
            GetDlgItemTextA(box, 0xFFFF, text, sizeof(text));
            const bool question = GetDlgItem(box, IDYES) != nullptr;
            std::fprintf(results, "box %s|%s|%d\n", caption, oneLine(text).c_str(), window ? 1 : 0);
            std::fflush(results);
            const int button = question ? answer : IDOK;
            PostMessageA(box, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(box, button)));
            while (IsWindow(box) && WaitForSingleObject(process.hProcess, 10) == WAIT_TIMEOUT) {
            }
            continue;
        }
        if (closeAfterPlay && !closeSent && window && secondsSince(start) > play) {
            PostMessageA(window, WM_CLOSE, 0, 0);
            closeSent = true;
        }
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR commandLine, int) {
    std::istringstream arguments(commandLine);
    std::string planPath, resultsPath;
    arguments >> planPath >> resultsPath;
    std::ifstream plan(planPath);
    std::FILE* results = std::fopen(resultsPath.c_str(), "w");
    if (!plan || !results) return 2;
    for (std::string line; std::getline(plan, line);) {
        if (line.empty()) continue;
        runCase(line, results);
        std::fflush(results);
    }
    std::fclose(results);
    return 0;
}
