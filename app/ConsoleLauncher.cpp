// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

// tessaroon.com, beside tessaroon.exe on Windows. tessaroon.exe is a window
// program: started from Explorer or the Start menu it opens with no console
// flashing, but typed at a cmd or PowerShell prompt it is not waited for, so
// the prompt comes back at once, its lines land over the next command's and
// %errorlevel% stays 0. cmd and PowerShell try .COM before .EXE (PATHEXT), so
// `tessaroon --list` finds this console program instead: it starts
// tessaroon.exe with the same arguments on the same console and streams,
// waits for it, and exits with its exit code.
//
// It carries no Qt and no C++ runtime DLL, so it has its own two messages
// here rather than the program's texts.

#include <windows.h>

namespace {

constexpr DWORD kPathCapacity = 32768;
constexpr int kCannotStart = 1;

// Writes a message to standard error: UTF-16 to a console, UTF-8 elsewhere.
void complain(const wchar_t* text) {
    HANDLE error = ::GetStdHandle(STD_ERROR_HANDLE);
    if (error == nullptr || error == INVALID_HANDLE_VALUE)
        return;
    DWORD written = 0;
    DWORD mode = 0;
    if (::GetConsoleMode(error, &mode)) {
        ::WriteConsoleW(error, text, DWORD(::lstrlenW(text)), &written, nullptr);
        return;
    }
    char bytes[1024];
    const int size =
        ::WideCharToMultiByte(CP_UTF8, 0, text, -1, bytes, sizeof bytes, nullptr, nullptr);
    if (size > 1)
        ::WriteFile(error, bytes, DWORD(size - 1), &written, nullptr);
}

// The arguments as typed, after the program's own name, read as Windows
// reads argv[0]: a quoted name runs to the next quote, any other to the first
// blank. What follows (its leading blank included) is passed on untouched, so
// the program parses exactly what the user typed.
const wchar_t* argumentsOf(const wchar_t* line) {
    if (*line == L'"') {
        ++line;
        while (*line != L'\0' && *line != L'"')
            ++line;
        return *line == L'"' ? line + 1 : line;
    }
    while (*line != L'\0' && *line != L' ' && *line != L'\t')
        ++line;
    return line;
}

// Ctrl+C and Ctrl+Break reach every program on the console; the window
// program stops its own work cleanly and exits, and this one waits for it to
// relay its exit code rather than return the prompt under its last lines.
BOOL WINAPI keepWaiting(DWORD event) {
    return event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT;
}

// A standard handle the program is given as it is, made inheritable so the
// program writes where this one would: the console, a file, a pipe.
HANDLE passedOn(DWORD name) {
    HANDLE handle = ::GetStdHandle(name);
    if (handle != nullptr && handle != INVALID_HANDLE_VALUE)
        ::SetHandleInformation(handle, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
    return handle;
}

} // namespace

int main() {
    // tessaroon.exe, beside this file whatever this file is named.
    static wchar_t program[kPathCapacity];
    const DWORD length = ::GetModuleFileNameW(nullptr, program, kPathCapacity);
    DWORD dot = length;
    for (DWORD i = length; i > 0 && program[i - 1] != L'\\' && program[i - 1] != L'/'; --i)
        if (program[i - 1] == L'.') {
            dot = i - 1;
            break;
        }
    if (length == 0 || length >= kPathCapacity || dot + 5 > kPathCapacity - 1) {
        complain(L"无法确定本程序所在的文件夹。\r\n");
        return kCannotStart;
    }
    ::lstrcpyW(program + dot, L".exe");

    // "PROGRAM"ARGUMENTS: the quotes keep a folder with blanks one name.
    const wchar_t* arguments = argumentsOf(::GetCommandLineW());
    const int programLength = ::lstrlenW(program);
    const int argumentsLength = ::lstrlenW(arguments);
    wchar_t* commandLine = static_cast<wchar_t*>(::HeapAlloc(
        ::GetProcessHeap(), 0, sizeof(wchar_t) * (size_t(programLength) + argumentsLength + 3)));
    if (commandLine == nullptr) {
        complain(L"内存不足，无法启动 tessaroon.exe。\r\n");
        return kCannotStart;
    }
    commandLine[0] = L'"';
    ::lstrcpyW(commandLine + 1, program);
    commandLine[programLength + 1] = L'"';
    ::lstrcpyW(commandLine + programLength + 2, arguments);

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = passedOn(STD_INPUT_HANDLE);
    startup.hStdOutput = passedOn(STD_OUTPUT_HANDLE);
    startup.hStdError = passedOn(STD_ERROR_HANDLE);
    PROCESS_INFORMATION started{};
    ::SetConsoleCtrlHandler(keepWaiting, TRUE);
    if (!::CreateProcessW(program, commandLine, nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                          &startup, &started)) {
        complain(L"无法启动 tessaroon.exe：它应当与 tessaroon.com 在同一个文件夹中。\r\n");
        return kCannotStart;
    }
    ::CloseHandle(started.hThread);
    ::WaitForSingleObject(started.hProcess, INFINITE);
    DWORD exitCode = kCannotStart;
    ::GetExitCodeProcess(started.hProcess, &exitCode);
    ::CloseHandle(started.hProcess);
    return int(exitCode);
}
