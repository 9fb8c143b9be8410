// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>

#include <cstdio>

// Where the command line tool writes: standard output and error, in UTF-8, or
// on Windows the console the user typed the command in.
namespace Console {

// On Windows the program is a window program, which starts without a
// console; this joins the one it was started from (so Ctrl+C typed there
// reaches it) and writes there the streams not redirected elsewhere. Does
// nothing on other systems.
void AttachToParent();

// Writes the text as it is; `stream` is stdout or stderr.
void write(std::FILE* stream, const QString& text);

// Writes the text and a line end, and flushes.
void writeLine(std::FILE* stream, const QString& text);

// Whether the stream is a terminal (a console on Windows), where a progress
// line that rewrites itself can be read.
bool isTerminal(std::FILE* stream);

} // namespace Console
