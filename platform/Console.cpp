// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/Console.h"

#ifdef Q_OS_WIN
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace Console {

#ifdef Q_OS_WIN
namespace {
DWORD handleNameOf(std::FILE* stream) {
    return stream == stderr ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE;
}

// A console, as opposed to a file or a pipe the stream was redirected to.
HANDLE consoleOf(std::FILE* stream) {
    HANDLE handle = ::GetStdHandle(handleNameOf(stream));
    DWORD mode = 0;
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE || !::GetConsoleMode(handle, &mode))
        return nullptr;
    return handle;
}

bool leadsSomewhere(HANDLE handle) {
    return handle != nullptr && handle != INVALID_HANDLE_VALUE &&
           ::GetFileType(handle) != FILE_TYPE_UNKNOWN;
}

bool hasTarget(DWORD name) {
    return leadsSomewhere(::GetStdHandle(name));
}
} // namespace

void AttachToParent() {
    const bool output = hasTarget(STD_OUTPUT_HANDLE);
    const bool error = hasTarget(STD_ERROR_HANDLE);
    HANDLE given[] = {::GetStdHandle(STD_INPUT_HANDLE), ::GetStdHandle(STD_OUTPUT_HANDLE),
                      ::GetStdHandle(STD_ERROR_HANDLE)};
    // Joined even when both streams go elsewhere: Ctrl+C typed in the console
    // reaches only the programs on it, and tessaroon.com hands its console's
    // own handles over, which are usable as a console only from on it.
    if (!::AttachConsole(ATTACH_PARENT_PROCESS))
        return;
    // Joining may point the standard handles at the console; those given
    // to the program stay (`tessaroon --list > tracks.txt` keeps its file).
    const DWORD names[] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
    for (int i = 0; i < 3; ++i)
        if (leadsSomewhere(given[i]))
            ::SetStdHandle(names[i], given[i]);
    // Only the streams that had nowhere to go are opened on the console.
    if (!output && std::freopen("CONOUT$", "w", stdout))
        ::SetStdHandle(STD_OUTPUT_HANDLE,
                       reinterpret_cast<HANDLE>(::_get_osfhandle(::_fileno(stdout))));
    if (!error && std::freopen("CONOUT$", "w", stderr))
        ::SetStdHandle(STD_ERROR_HANDLE,
                       reinterpret_cast<HANDLE>(::_get_osfhandle(::_fileno(stderr))));
}

void write(std::FILE* stream, const QString& text) {
    // A console shows UTF-16 whatever its code page; bytes written to it would
    // be read in the code page (936 on a Chinese system) and come out garbled.
    if (HANDLE console = consoleOf(stream)) {
        std::fflush(stream);
        DWORD written = 0;
        ::WriteConsoleW(console, text.utf16(), DWORD(text.size()), &written, nullptr);
        return;
    }
    std::fputs(text.toUtf8().constData(), stream);
}

bool isTerminal(std::FILE* stream) {
    return consoleOf(stream) != nullptr || ::_isatty(::_fileno(stream)) != 0;
}
#else
void AttachToParent() {}

void write(std::FILE* stream, const QString& text) {
    std::fputs(text.toUtf8().constData(), stream);
}

bool isTerminal(std::FILE* stream) {
    return ::isatty(::fileno(stream)) == 1;
}
#endif

void writeLine(std::FILE* stream, const QString& text) {
    write(stream, text + u'\n');
    std::fflush(stream);
}

} // namespace Console
