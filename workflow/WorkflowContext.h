// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

struct ProgramGlobals;
struct WindowState;
class AudioFileInspector;
class AudioService;
class FileCopyService;
class FileService;
class OriginalsStore;
class PreferenceStore;
class UserInterfaceService;
class WindowControls;

// The services a running program hands to its handlers.
struct Services {
    UserInterfaceService& ui;
    FileService& files;
    AudioService& audio;
    FileCopyService& copier;
    AudioFileInspector& inspector;
    PreferenceStore& preferences;
};

// Everything a handler works on: the program's two folders, the window's
// controls, the services, the kept originals and the window's state.
struct WorkflowContext {
    ProgramGlobals& globals;
    WindowControls& controls;
    Services services;
    OriginalsStore& originals;
    WindowState& state;
};
